#pragma once
// The GL-free arithmetic of the post-processing chain: sample count, chain
// level sizes, depth mip count, compute dispatch sizes, the denoise ping-pong
// plan and the choice of shockwave rings to shimmer. Kept apart from the GL
// code so that it can be checked without a context.

#include <array>
#include <cstdint>
#include <span>

#include <glm/glm.hpp>

#include "sim/effects.h"

namespace zelvo::postfx {

inline constexpr int kBloomLevels = 5;
inline constexpr int kSceneBlurLevels = 3;
inline constexpr int kMaxDepthMips = 5;
inline constexpr int kMaxShimmerRings = 8;

// Samples for the HDR target: at most 4, and 1 when the driver cannot give 2.
int choose_msaa_samples(int max_color_samples, int max_depth_samples);

// Half a chain side, never below 1 (a side under 4 halves to 1).
int chain_half(int side);

// Size of chain level i for a render size: level 0 is half the render size.
glm::ivec2 chain_level_size(int width, int height, int level);

// min(5, 1 + floor(log2(min(w, h)))), at least 1.
int depth_mip_count(int width, int height);

// Work groups covering `side` with groups of `group` (ceil, at least 1).
int dispatch_groups(int side, int group);

// The bloom chain levels a run_bloom call uses.
int bloom_level_count(int mips);

enum class AoImage : std::uint8_t { working, ping, pong, final };

struct DenoiseStep {
  AoImage input = AoImage::working;
  AoImage output = AoImage::final;
  int final_apply = 0;
};

struct DenoisePlan {
  std::array<DenoiseStep, 3> steps{};
  int count = 0;
};

// 1 to 3 edge-aware passes from the working image to the final one; counts
// outside 1..3 clamp (0 and negatives give one pass).
DenoisePlan denoise_plan(int denoise_passes);

// The shockwaves that shimmer this frame: x, y = centre in texture
// coordinates, z = screen radius in the same units, w = age / lifetime.
struct ShimmerSelection {
  std::array<glm::vec4, kMaxShimmerRings> rings{};
  std::array<float, kMaxShimmerRings> strength{};
  int count = 0;
};

// Keeps the strongest visible rings; a newcomer replaces the weakest kept
// ring (lowest slot among equals) only when strictly stronger.
ShimmerSelection select_shimmer_rings(std::span<const Shockwave> shockwaves,
                                      const glm::mat4& scene, const glm::mat4& view_proj,
                                      glm::vec3 right);

}  // namespace zelvo::postfx
