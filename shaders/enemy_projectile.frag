#version 450 core
// #include "common/frame.glsl"

// Magenta danger: a white-hot pulsing core inside a saturated halo.

in vec2 vUv;
in vec3 vColor;
in float vBrightness;
in float vPhase;

out vec4 fragColor;

void main() {
  float d2 = dot(vUv, vUv);
  if (d2 >= 1.0) discard;
  float core = exp(-d2 * 10.0);
  float halo = (1.0 - d2) * (1.0 - d2);
  float pulse = 0.8 + 0.2 * sin(frame.time * 16.0 + fract(vPhase) * 6.2831853);
  vec3 color = vColor * vBrightness * pulse * (0.55 * halo + 1.6 * core) + vec3(2.2 * core * core);
  fragColor = vec4(color, clamp(halo + core, 0.0, 1.0));
}
