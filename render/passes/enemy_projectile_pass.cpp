/*
 * Draws enemy shots as instances of a single quad. The vertex array, quad and instance buffer are
 * set up once; each frame the shots are converted into the staging list, streamed to the instance
 * buffer and drawn in one call. The staging list and buffer capacity live in the pool and are
 * reused between frames.
 */
#include "render/passes/enemy_projectile_pass.h"

#include "profile/profile.h"
#include "render/passes/stream_buffer.h"
#include "render/shader_program.h"

namespace zelvo {

EnemyProjectileInstancePool EnemyProjectilePass::build_pool() {
  static constexpr float kQuad[12] = {
      -1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, -1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f,
  };
  static_assert(sizeof(kQuad) == 48);
  EnemyProjectileInstancePool pool;
  glNamedBufferData(pool.quad.id, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
  // Location 0 reads a quad corner, 12 bytes apart; locations 1 to 3 read the shot's record, the
  // same for its four corners.
  bind_vao_buffer(pool.vao.id, 0, pool.quad.id, 12, 0, {{0, 3, 0}});
  bind_vao_buffer(pool.vao.id, 1, pool.instances.id, sizeof(EnemyProjectileInstance), 1,
                  {{1, 4, 0}, {2, 4, 16}, {3, 4, 32}});
  pool.staging.reserve(64);
  return pool;
}

EnemyProjectilePass::EnemyProjectilePass(const AssetStore& assets)
    : program(build_shader_program(assets, "enemy_projectile")), pool(build_pool()) {}

void EnemyProjectilePass::render(const glm::mat4& treadmill,
                                 std::span<const EnemyProjectile> shots) {
  if (shots.empty()) return;
  profile::CpuScope cpu_scope("render.enemy_projectiles");
  profile::GpuScope gpu_scope("render.enemy_projectiles");
  build_enemy_projectile_instances(treadmill, shots, pool.staging);
  // The conversion can yield no instances even from a non-empty span, so the list is tested again.
  if (pool.staging.empty()) return;
  // The count comes from the staging list, not from shots, since the two sizes may differ.
  const GLsizei count = gl_to_sizei(pool.staging.size(), "enemy_projectile_instanced_draw_count");
  stream_to_buffer(pool.instances, pool.instance_capacity, pool.staging.data(),
                   pool.staging.size() * sizeof(EnemyProjectileInstance));
  gl_state_cache().apply(PassState{true, false, 3, 0});
  glUseProgram(program.id);
  glBindVertexArray(pool.vao.id);
  // The strip's four corners form two triangles that share the edge between corners 1 and 2.
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, count);
}

}  // namespace zelvo
