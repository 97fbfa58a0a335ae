#pragma once
// Enemy shots in flight: one additive quad per live shot, stretched along its
// direction of flight by the shader so that danger reads at a glance.
//
// Constructed once with the renderer; `render` once per frame after the
// player shots. Reads the camera from the frame uniform block.

#include <cstdint>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>

#include "assets_io/asset_store.h"
#include "render/gl_objects.h"
#include "render/passes/shot_instances.h"
#include "sim/enemies.h"

namespace zelvo {

struct EnemyProjectileInstancePool {
  GlVertexArray vao;
  GlBuffer quad;
  GlBuffer instances;
  std::int64_t instance_capacity = 0;  // bytes; only grows
  std::vector<EnemyProjectileInstance> staging;
};

class EnemyProjectilePass {
 public:
  explicit EnemyProjectilePass(const AssetStore& assets);

  void render(const glm::mat4& treadmill, std::span<const EnemyProjectile> shots);

  // The quad (corners at +-1 in x and y, a 4-vertex strip) and the instance
  // stream with their vertex array.
  static EnemyProjectileInstancePool build_pool();

  GlProgram program;
  EnemyProjectileInstancePool pool;
};

}  // namespace zelvo
