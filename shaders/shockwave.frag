#version 450 core

in vec2 vLocal;
in vec4 vColorStrength;

out vec4 fragColor;

void main() {
  float d = length(vLocal);
  // Squared by hand: GLSL leaves pow() of a negative base undefined.
  float off = (d - 1.0) / 0.06;
  float ring = exp(-off * off);
  vec3 color = max(vColorStrength.rgb, vec3(0.0)) * clamp(vColorStrength.a, 0.0, 2.0) * ring;
  fragColor = vec4(color, ring);
}
