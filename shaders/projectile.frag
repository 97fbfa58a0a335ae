#version 450 core

// Hot, nearly white centre fading to the weapon's colour at the rim: the
// sphere reads as a glowing bolt, and the HDR core feeds the bloom.

in vec3 vColor;
in vec3 vNormal;
in vec3 vToEye;
in float vFade;

out vec4 fragColor;

vec3 safe_normalize(vec3 v, vec3 fallback) {
  float len = length(v);
  return len > 1e-6 ? v / len : fallback;
}

void main() {
  vec3 n = safe_normalize(vNormal, vec3(0.0, 0.0, 1.0));
  vec3 v = safe_normalize(vToEye, n);
  float facing = abs(dot(n, v));
  float core = facing * facing * facing * facing;
  float peak = max(vColor.r, max(vColor.g, vColor.b));
  vec3 hot = mix(vColor, vec3(peak), 0.55 * core);
  vec3 color = hot * (0.45 + 2.4 * core);
  fragColor = vec4(color, vFade * (0.3 + 0.7 * facing));
}
