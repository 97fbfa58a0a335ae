#pragma once
// The planet's faceted shield: a sphere of 1280 triangular cells that glows
// faintly at its rim, lights up the cells the ship crossed recently and turns
// from blue to red as danger rises. Additive; writes no depth.
//
// Construct once with the GL context current; render() once per frame with
// the shield mesh (the three-times subdivided icosphere, whose triangle k is
// cell k).

#include <glm/mat4x4.hpp>

#include "assets_io/asset_store.h"
#include "render/gl.h"
#include "render/gl_objects.h"
#include "render/mesh.h"
#include "sim/shield_cells.h"

namespace zelvo {

class ShieldPass {
 public:
  explicit ShieldPass(const AssetStore& assets);

  // `danger` is clamped to [0, 1]; the packet's count to [0, 24]. With no
  // active cell the cell arrays are left as they were: the count tells the
  // shader how many entries are valid.
  void render(const Mesh& sphere, const glm::mat4& world, float danger, const ActiveCellsPacket& cells);

  GlProgram program;
  GLint model_location = -1;
  GLint normal_location = -1;
  GLint color_location = -1;
  GLint thickness_location = -1;
  GLint danger_location = -1;
  GLint active_count_location = -1;
  GLint active_ids_location = -1;
  GLint active_cells_location = -1;
};

}  // namespace zelvo
