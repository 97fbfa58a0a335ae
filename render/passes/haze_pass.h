#pragma once
// The atmosphere seen from outside: a glow around the planet's limb, drawn
// additively on a sphere of radius 2.16 centred on the planet, brightened a
// little where the ship crossed the shield recently. Writes no depth.
//
// Construct once with the GL context current; render() once per frame with
// the planet mesh, only while the camera is outside the haze sphere.

#include "assets_io/asset_store.h"
#include "render/gl.h"
#include "render/gl_objects.h"
#include "render/mesh.h"
#include "sim/shield_cells.h"

namespace zelvo {

class HazePass {
 public:
  explicit HazePass(const AssetStore& assets);

  // The packet's count is clamped to [0, 24]; its render-space cells are used.
  void render(const Mesh& sphere, const ActiveCellsPacket& cells);

  GlProgram program;
  GLint model_location = -1;
  GLint inner_color_location = -1;
  GLint outer_color_location = -1;
  GLint power_location = -1;
  GLint planet_radius_location = -1;
  GLint atmo_radius_location = -1;
  GLint intensity_location = -1;
  GLint bloom_boost_location = -1;
  GLint bloom_concentration_location = -1;
  GLint active_count_location = -1;
  GLint active_cells_world_location = -1;
};

}  // namespace zelvo
