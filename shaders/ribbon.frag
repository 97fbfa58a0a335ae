#version 450 core
// #include "common/frame.glsl"

// A bright core line inside a soft glow, shimmering a little along the arc.

uniform vec3 uColor;
uniform float uIntensity;

in float vSide;
in float vArc;

out vec4 fragColor;

void main() {
  float x = abs(vSide);
  float core = exp(-x * x * 9.0);
  float glow = 1.0 - x;
  float shimmer = 0.88 + 0.12 * sin(vArc * 3.0 - frame.time * 6.0);
  vec3 color = max(uColor, vec3(0.0)) * max(uIntensity, 0.0) * shimmer * (0.45 * glow + 1.3 * core);
  fragColor = vec4(color, clamp(glow + core, 0.0, 1.0));
}
