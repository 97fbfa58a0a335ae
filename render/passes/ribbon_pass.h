#pragma once
// Polyline effects (bomb rings, pickup beacons, the hitbox view's rings) as
// additive triangle strips, one draw per ribbon with its own thickness,
// wobble, colour and intensity.
//
// Constructed once with the renderer; `render` after the particles, and a
// second time for the hitbox rings while that view is on. The second call
// overwrites the first call's vertices after its draws were issued.
//
// At the limit: 32 ribbons per call (ribbons of fewer than 2 points do not
// count); later ones are dropped for that call. A ribbon reads at most the 64
// points it holds.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "assets_io/asset_store.h"
#include "render/gl_objects.h"
#include "render/passes/ribbon_geometry.h"
#include "sim/render_scene.h"

namespace zelvo {

class RibbonPass {
 public:
  explicit RibbonPass(const AssetStore& assets);

  // Ribbons arrive in render space; no matrix is applied.
  void render(std::span<const Ribbon> ribbons);

  GlProgram program;
  GLint thickness_location = -1;
  GLint wobble_amp_location = -1;
  GLint wobble_freq_location = -1;
  GLint wobble_seed_location = -1;
  GLint color_location = -1;
  GLint intensity_location = -1;
  GlVertexArray vao;
  GlBuffer vbo;
  std::int64_t capacity = 0;  // bytes; only grows
  std::vector<RibbonVertex> staging;
  std::vector<RibbonBatch> batches;
};

}  // namespace zelvo
