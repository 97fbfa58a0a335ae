#version 450 core
// Scene plus bloom, exposed, tone mapped, graded and encoded for the RGBA8
// presented image (framebuffer sRGB conversion is off, so encoding is ours).
in vec2 vUv;

uniform sampler2D uHdr;
uniform sampler2D uBloom;
uniform float uBloomIntensity;
uniform float uExposure;
uniform int uTonemap;  // 0 Reinhard, 1 Hable, 2 ACES, 3 AgX
uniform float uSaturation;
uniform float uContrast;

layout(location = 0) out vec4 oColor;

const vec3 kLumaWeights = vec3(0.2126, 0.7152, 0.0722);

vec3 sanitize(vec3 c) {
  if (any(isnan(c)) || any(isinf(c))) return vec3(0.0);
  return clamp(c, vec3(0.0), vec3(65000.0));
}

vec3 tonemap_reinhard(vec3 c) {
  // Extended Reinhard on luminance with a white point of 8, hue kept.
  float l = dot(c, kLumaWeights);
  float mapped = l * (1.0 + l / 64.0) / (1.0 + l);
  return c * (mapped / max(l, 1e-6));
}

vec3 hable_curve(vec3 x) {
  const float A = 0.15, B = 0.50, C = 0.10, D = 0.20, E = 0.02, F = 0.30;
  return ((x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F)) - E / F;
}

vec3 tonemap_hable(vec3 c) {
  const float white = 11.2;
  return hable_curve(c * 2.0) / hable_curve(vec3(white));
}

vec3 tonemap_aces(vec3 c) {
  // sRGB -> ACES-like working space, RRT+ODT fit, and back.
  const mat3 kIn = mat3(0.59719, 0.07600, 0.02840,
                        0.35458, 0.90834, 0.13383,
                        0.04823, 0.01566, 0.83777);
  const mat3 kOut = mat3(1.60475, -0.10208, -0.00327,
                         -0.53108, 1.10813, -0.07276,
                         -0.07367, -0.00605, 1.07602);
  vec3 v = kIn * c;
  vec3 a = v * (v + 0.0245786) - 0.000090537;
  vec3 b = v * (0.983729 * v + 0.4329510) + 0.238081;
  return kOut * (a / b);
}

vec3 agx_contrast(vec3 x) {
  // Sixth-order fit of the AgX base contrast curve.
  vec3 x2 = x * x;
  vec3 x4 = x2 * x2;
  return 15.5 * x4 * x2 - 40.14 * x4 * x + 31.96 * x4 - 6.868 * x2 * x + 0.4298 * x2 +
         0.1191 * x - 0.00232;
}

vec3 tonemap_agx(vec3 c) {
  const mat3 kInset = mat3(0.842479062253094, 0.0423282422610123, 0.0423756549057051,
                           0.0784335999999992, 0.878468636469772, 0.0784336,
                           0.0792237451477643, 0.0791661274605434, 0.879142973793104);
  const mat3 kOutset = mat3(1.19687900512017, -0.0528968517574562, -0.0529716355144438,
                            -0.0980208811401368, 1.15190312990417, -0.0980434501171241,
                            -0.0990297440797205, -0.0989611768448433, 1.15107367264116);
  const float min_ev = -12.47393;
  const float max_ev = 4.026069;
  vec3 v = kInset * c;
  v = clamp(log2(max(v, vec3(1e-10))), min_ev, max_ev);
  v = (v - min_ev) / (max_ev - min_ev);
  v = agx_contrast(v);
  // A little punch: the game wants saturated threats and clean highlights.
  v = pow(max(v, vec3(0.0)), vec3(1.3));
  float l = dot(v, kLumaWeights);
  v = max(l + 1.2 * (v - l), vec3(0.0));
  v = kOutset * v;
  return pow(max(v, vec3(0.0)), vec3(2.2));
}

vec3 linear_to_srgb(vec3 c) {
  c = clamp(c, 0.0, 1.0);
  vec3 lo = c * 12.92;
  vec3 hi = 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055;
  return mix(hi, lo, lessThanEqual(c, vec3(0.0031308)));
}

// Triangular noise of one 8-bit step: smooth gradients (sky, planet limb)
// must not band. Fixed per pixel, so a still scene renders identically.
vec3 dither() {
  vec2 p = gl_FragCoord.xy;
  float a = fract(52.9829189 * fract(dot(p, vec2(0.06711056, 0.00583715))));
  float b = fract(52.9829189 * fract(dot(p + vec2(17.0, 59.0), vec2(0.06711056, 0.00583715))));
  return vec3((a + b - 1.0) / 255.0);
}

void main() {
  vec3 hdr = sanitize(texture(uHdr, vUv).rgb);
  vec3 bloom = sanitize(texture(uBloom, vUv).rgb);
  vec3 c = (hdr + bloom * uBloomIntensity) * max(uExposure, 0.0);

  vec3 mapped;
  if (uTonemap == 0) {
    mapped = tonemap_reinhard(c);
  } else if (uTonemap == 1) {
    mapped = tonemap_hable(c);
  } else if (uTonemap == 2) {
    mapped = tonemap_aces(c);
  } else {
    mapped = tonemap_agx(c);
  }
  mapped = clamp(mapped, 0.0, 1.0);

  // Grade in display-linear light: saturation about the pixel's luminance,
  // contrast as a power curve pivoting on mid grey (no clipped blacks).
  float l = dot(mapped, kLumaWeights);
  mapped = max(mix(vec3(l), mapped, max(uSaturation, 0.0)), vec3(0.0));
  const float pivot = 0.18;
  mapped = pivot * pow(mapped / pivot, vec3(max(uContrast, 0.01)));
  mapped = clamp(mapped, 0.0, 1.0);

  vec3 encoded = linear_to_srgb(mapped) + dither();
  oColor = vec4(clamp(encoded, 0.0, 1.0), 1.0);
}
