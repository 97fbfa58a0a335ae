#version 450 core
// A soft pulsing pool of the pickup's light on the ground, added over the
// planet.
// #include "common/frame.glsl"

uniform float uPulseRate;

in vec2 vCorner;
flat in vec4 vColorSeed;

layout(location = 0) out vec4 oColor;

void main() {
  float r = length(vCorner);
  float core = exp(-r * r * 9.0);
  float halo = (1.0 - smoothstep(0.3, 1.0, r)) * 0.35;
  float pulse = 0.7 + 0.3 * sin(frame.time * uPulseRate + vColorSeed.w * 6.2831853);
  // Squared by hand: GLSL leaves pow() of a negative base undefined.
  float off = (r - 0.55 - 0.25 * fract(frame.time * uPulseRate * 0.16 + vColorSeed.w)) * 9.0;
  float ring = exp(-off * off) * 0.4;
  vec3 c = max(vColorSeed.rgb, vec3(0.0)) * (core + halo + ring) * pulse;
  oColor = vec4(c, 1.0);
}
