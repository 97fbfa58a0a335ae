#pragma once
// Player shots in flight: one small additive glow sphere per shot, sized and
// coloured by its weapon and faded by the life it has left.
//
// Constructed once with the renderer; `render` once per frame after the
// pickup glow. Reads the camera from the frame uniform block, sets no uniform.

#include <cstdint>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>

#include "assets_io/asset_store.h"
#include "render/gl_objects.h"
#include "render/mesh.h"
#include "render/passes/shot_instances.h"
#include "sim/records.h"

namespace zelvo {

class ProjectilePass {
 public:
  explicit ProjectilePass(const AssetStore& assets);

  // `treadmill` turns the shots' simulation positions into render space.
  void render(const glm::mat4& treadmill, std::span<const Projectile> projectiles);

  GlProgram program;
  Mesh sphere;  // radius 1, 6 stacks x 8 slices
  GlVertexArray vao;
  GlBuffer instances;
  std::int64_t instance_capacity = 0;  // bytes; only grows
  std::int32_t index_count = 0;
  std::vector<ProjectileInstance> staging;
};

}  // namespace zelvo
