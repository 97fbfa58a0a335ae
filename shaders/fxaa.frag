#version 450 core
// Edge-walking anti-aliasing on the encoded picture: find the local edge,
// walk along it to both ends, and blend across it by how far this pixel
// sits from the nearer end. Flat areas and weak gradients are left alone,
// so the sky and the dithered ramps stay sharp.
in vec2 vUv;

uniform sampler2D uSource;
uniform vec2 uTexel;

layout(location = 0) out vec4 oColor;

const float kEdgeThreshold = 0.125;
const float kEdgeThresholdMin = 0.0312;
const float kSubpixelQuality = 0.75;
const int kSteps = 6;
const float kStepSizes[kSteps] = float[](1.0, 1.5, 2.0, 2.0, 4.0, 8.0);

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
float luma_at(vec2 uv) { return luma(textureLod(uSource, uv, 0.0).rgb); }
// Offsets must be constant expressions, hence a macro.
#define LUMA_OFF(ox, oy) luma(textureLodOffset(uSource, vUv, 0.0, ivec2(ox, oy)).rgb)

void main() {
  vec3 centre_rgb = textureLod(uSource, vUv, 0.0).rgb;
  float lc = luma(centre_rgb);
  float ld = LUMA_OFF(0, -1);
  float lu = LUMA_OFF(0, 1);
  float ll = LUMA_OFF(-1, 0);
  float lr = LUMA_OFF(1, 0);
  float lmin = min(lc, min(min(ld, lu), min(ll, lr)));
  float lmax = max(lc, max(max(ld, lu), max(ll, lr)));
  float range = lmax - lmin;
  if (range < max(kEdgeThresholdMin, lmax * kEdgeThreshold)) {
    oColor = vec4(centre_rgb, 1.0);
    return;
  }

  float ldl = LUMA_OFF(-1, -1);
  float lur = LUMA_OFF(1, 1);
  float lul = LUMA_OFF(-1, 1);
  float ldr = LUMA_OFF(1, -1);
  float ldu = ld + lu;
  float llr = ll + lr;
  float lleft = ldl + lul;
  float ldown = ldl + ldr;
  float lright = ldr + lur;
  float lup = lur + lul;

  float edge_h = abs(-2.0 * ll + lleft) + abs(-2.0 * lc + ldu) * 2.0 + abs(-2.0 * lr + lright);
  float edge_v = abs(-2.0 * lu + lup) + abs(-2.0 * lc + llr) * 2.0 + abs(-2.0 * ld + ldown);
  bool horizontal = edge_h >= edge_v;

  float l1 = horizontal ? ld : ll;
  float l2 = horizontal ? lu : lr;
  float g1 = l1 - lc;
  float g2 = l2 - lc;
  bool steeper1 = abs(g1) >= abs(g2);
  float gscaled = 0.25 * max(abs(g1), abs(g2));

  float step_len = horizontal ? uTexel.y : uTexel.x;
  float local_avg;
  if (steeper1) {
    step_len = -step_len;
    local_avg = 0.5 * (l1 + lc);
  } else {
    local_avg = 0.5 * (l2 + lc);
  }

  vec2 uv = vUv;
  if (horizontal) uv.y += step_len * 0.5; else uv.x += step_len * 0.5;

  vec2 along = horizontal ? vec2(uTexel.x, 0.0) : vec2(0.0, uTexel.y);
  vec2 uv1 = uv - along * kStepSizes[0];
  vec2 uv2 = uv + along * kStepSizes[0];
  float end1 = luma_at(uv1) - local_avg;
  float end2 = luma_at(uv2) - local_avg;
  bool reached1 = abs(end1) >= gscaled;
  bool reached2 = abs(end2) >= gscaled;
  for (int i = 1; i < kSteps && !(reached1 && reached2); ++i) {
    if (!reached1) {
      uv1 -= along * kStepSizes[i];
      end1 = luma_at(uv1) - local_avg;
      reached1 = abs(end1) >= gscaled;
    }
    if (!reached2) {
      uv2 += along * kStepSizes[i];
      end2 = luma_at(uv2) - local_avg;
      reached2 = abs(end2) >= gscaled;
    }
  }

  float d1 = horizontal ? vUv.x - uv1.x : vUv.y - uv1.y;
  float d2 = horizontal ? uv2.x - vUv.x : uv2.y - vUv.y;
  bool nearer1 = d1 < d2;
  float dmin = min(d1, d2);
  float edge_len = d1 + d2;
  float pixel_offset = -dmin / edge_len + 0.5;

  bool centre_smaller = lc < local_avg;
  bool correct = ((nearer1 ? end1 : end2) < 0.0) != centre_smaller;
  float final_offset = correct ? pixel_offset : 0.0;

  float lavg = (1.0 / 12.0) * (2.0 * (ldu + llr) + lleft + lright);
  float sub1 = clamp(abs(lavg - lc) / range, 0.0, 1.0);
  float sub2 = (-2.0 * sub1 + 3.0) * sub1 * sub1;
  float sub = sub2 * sub2 * kSubpixelQuality;
  final_offset = max(final_offset, sub);

  vec2 final_uv = vUv;
  if (horizontal) final_uv.y += final_offset * step_len;
  else final_uv.x += final_offset * step_len;
  oColor = vec4(textureLod(uSource, final_uv, 0.0).rgb, 1.0);
}
