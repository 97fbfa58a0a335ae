#version 450 core
// 13-tap down-sample (a 6x6 footprint built from overlapping 4x4 boxes):
// wide enough that small bright shapes do not pop between chain levels.
in vec2 vUv;

uniform sampler2D uSrc;
uniform vec2 uTexel;  // one texel of the source level

layout(location = 0) out vec4 oColor;

vec3 tap(vec2 offset) {
  vec3 c = texture(uSrc, vUv + offset * uTexel).rgb;
  if (any(isnan(c)) || any(isinf(c))) return vec3(0.0);
  return max(c, vec3(0.0));
}

void main() {
  vec3 a = tap(vec2(-2.0, 2.0));
  vec3 b = tap(vec2(0.0, 2.0));
  vec3 c = tap(vec2(2.0, 2.0));
  vec3 d = tap(vec2(-2.0, 0.0));
  vec3 e = tap(vec2(0.0, 0.0));
  vec3 f = tap(vec2(2.0, 0.0));
  vec3 g = tap(vec2(-2.0, -2.0));
  vec3 h = tap(vec2(0.0, -2.0));
  vec3 i = tap(vec2(2.0, -2.0));
  vec3 j = tap(vec2(-1.0, 1.0));
  vec3 k = tap(vec2(1.0, 1.0));
  vec3 l = tap(vec2(-1.0, -1.0));
  vec3 m = tap(vec2(1.0, -1.0));

  vec3 result = e * 0.125;
  result += (a + c + g + i) * 0.03125;
  result += (b + d + f + h) * 0.0625;
  result += (j + k + l + m) * 0.125;
  oColor = vec4(result, 1.0);
}
