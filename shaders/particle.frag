#version 450 core

// Mode 1 (alpha blended): debris chips, a solid speck with a hot centre.
// Mode 0 (additive): sparks with white-hot cores, flare rings, and the big
// soft markers of telegraphs and warnings.

uniform int uMode;

in vec2 vLocal;
in float vHalfLength;
in vec3 vColor;
in float vEnergy;
flat in uint vKind;

out vec4 fragColor;

const uint kSpark = 0u;
const uint kFlare = 2u;
const uint kGlow = 4u;
const uint kDust = 5u;

void main() {
  float segment = max(vHalfLength - 1.0, 0.0);
  vec2 q = vec2(max(abs(vLocal.x) - segment, 0.0), vLocal.y);
  float d = length(q);
  if (d >= 1.0) discard;
  float peak = max(vColor.r, max(vColor.g, vColor.b));
  if (uMode == 1) {
    float body = 1.0 - smoothstep(0.5, 1.0, d);
    float hot = exp(-d * d * 6.0);
    vec3 color = vColor * (1.5 + 1.8 * hot) + vec3(0.6 * peak * hot * hot);
    fragColor = vec4(color, body * clamp(vEnergy * 1.5, 0.0, 1.0));
    return;
  }
  vec3 color;
  if (vKind == kSpark) {
    float core = exp(-d * d * 5.0);
    float soft = (1.0 - d) * (1.0 - d);
    color = vColor * (0.35 * soft + 1.4 * core) + vec3(0.3 * peak * core * core);
  } else if (vKind == kGlow) {
    color = vColor * (exp(-d * d * 6.0) - 0.0025);
  } else if (vKind == kDust) {
    float soft = 1.0 - d * d;
    color = vColor * soft * soft;
  } else if (vKind == kFlare) {
    // Squared by hand: GLSL leaves pow() of a negative base undefined.
    float off = (d - 0.7) / 0.13;
    float ring = exp(-off * off);
    float glow = exp(-d * d * 4.0);
    color = vColor * (1.1 * ring + 0.45 * glow);
  } else {
    float off = (d - 0.62) / 0.2;
    float ring = exp(-off * off);
    float glow = exp(-d * d * 3.0);
    float edge = 1.0 - smoothstep(0.75, 1.0, d);
    color = vColor * (0.55 * ring + 0.6 * glow) * edge;
  }
  fragColor = vec4(color * vEnergy, 1.0);
}
