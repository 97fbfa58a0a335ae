/*
 * Turns sizes, driver limits and shockwaves into the plain values that steer the post-processing
 * passes. The functions keep no state between calls, so they can be called in any order. Larger
 * results build on small rules: a level size is repeated halving, and a denoise plan chains each
 * output into the next input.
 */
#include "render/postfx/post_fx_plan.h"

#include <algorithm>
#include <cmath>

namespace zelvo::postfx {

int choose_msaa_samples(int max_color_samples, int max_depth_samples) {
  const int samples = std::min({max_color_samples, max_depth_samples, 4});
  return samples < 2 ? 1 : samples;
}

int chain_half(int side) { return side < 4 ? 1 : side >> 1; }

// For 1280 x 720, level 0 is 640 x 360 and level 4 is 40 x 22, because 45 halves to 22.
glm::ivec2 chain_level_size(int width, int height, int level) {
  glm::ivec2 size{chain_half(width), chain_half(height)};
  for (int i = 0; i < level; ++i) size = {chain_half(size.x), chain_half(size.y)};
  return size;
}

// The shorter side decides: 1280 x 720 goes 720, 360, 180, 90, 45 and stops at five levels, while
// 5 x 3 gives two.
int depth_mip_count(int width, int height) {
  int side = std::min(width, height);
  int levels = 1;
  while (side > 1 && levels < kMaxDepthMips) {
    side >>= 1;
    ++levels;
  }
  return levels;
}

int dispatch_groups(int side, int group) {
  if (side < 1) return 1;
  return (side + group - 1) / group;
}

int bloom_level_count(int mips) { return std::clamp(mips, 1, kBloomLevels); }

// Three passes run working to ping, ping to pong, pong to final; two run working to ping, ping to
// final. No pass reads the image it writes, and the last alone sets final_apply.
DenoisePlan denoise_plan(int denoise_passes) {
  DenoisePlan plan;
  plan.count = denoise_passes > 2 ? 3 : (denoise_passes == 2 ? 2 : 1);
  AoImage input = AoImage::working;
  for (int k = 0; k < plan.count; ++k) {
    const bool last = k == plan.count - 1;
    const AoImage output = last ? AoImage::final : (k % 2 == 1 ? AoImage::pong : AoImage::ping);
    plan.steps[static_cast<std::size_t>(k)] = {input, output, last ? 1 : 0};
    input = output;
  }
  return plan;
}

ShimmerSelection select_shimmer_rings(std::span<const Shockwave> shockwaves,
                                      const glm::mat4& scene, const glm::mat4& view_proj,
                                      glm::vec3 right) {
  ShimmerSelection sel;
  for (const Shockwave& wave : shockwaves) {
    // The negated forms also drop NaN ages and lifetimes.
    if (!(wave.age < wave.lifetime) || !(wave.lifetime > 0.0f)) continue;
    const glm::vec4 p = scene * glm::vec4(wave.position, 1.0f);
    const glm::vec4 c = view_proj * p;
    if (!(c.w > 0.0f)) continue;
    const float ndc_x = c.x / c.w;
    if (!(ndc_x >= -1.4f && ndc_x <= 1.4f)) continue;
    const float ndc_y = c.y / c.w;
    if (!(ndc_y >= -1.4f && ndc_y <= 1.4f)) continue;
    const float t = wave.age / wave.lifetime;
    const float r = wave.start_radius + (wave.end_radius - wave.start_radius) * t;
    const glm::vec4 e{p.x + right.x * r, p.y + right.y * r, p.z + right.z * r, 1.0f};
    const glm::vec4 ce = view_proj * e;
    if (!(ce.w > 0.0f)) continue;
    // Normalised device coordinates span 2 and texture coordinates span 1, hence the half: an edge
    // 0.2 away from the centre gives a radius of 0.1.
    const float s = std::fabs(ce.x / ce.w - ndc_x) * 0.5f;
    if (!(s >= 0.001f) || !std::isfinite(s)) continue;
    const glm::vec4 record{ndc_x * 0.5f + 0.5f, ndc_y * 0.5f + 0.5f, s, t};
    if (sel.count < kMaxShimmerRings) {
      sel.rings[static_cast<std::size_t>(sel.count)] = record;
      sel.strength[static_cast<std::size_t>(sel.count)] = wave.strength;
      ++sel.count;
      continue;
    }
    // Reached only with all slots filled, so scanning the whole array is valid.
    std::size_t weakest = 0;
    for (std::size_t i = 1; i < sel.strength.size(); ++i) {
      if (sel.strength[i] < sel.strength[weakest]) weakest = i;
    }
    if (wave.strength > sel.strength[weakest]) {
      sel.rings[weakest] = record;
      sel.strength[weakest] = wave.strength;
    }
  }
  return sel;
}

}  // namespace zelvo::postfx
