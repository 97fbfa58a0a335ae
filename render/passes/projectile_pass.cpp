/*
 * Draws every shot as an instance of one small sphere. The constructor ties the sphere and the
 * instance buffer to one vertex array; render() rebuilds the instances from the projectiles,
 * uploads them and draws them in a single call.
 */
#include "render/passes/projectile_pass.h"

#include "profile/profile.h"
#include "render/mesh_builders.h"
#include "render/passes/stream_buffer.h"
#include "render/shader_program.h"

namespace zelvo {

namespace {

Mesh make_shot_sphere() {
  const SphereMeshData data = make_uv_sphere(6, 8);
  return Mesh(data.vertices.data(), data.vertices.size(), data.indices.data(),
              data.indices.size());
}

}  // namespace

ProjectilePass::ProjectilePass(const AssetStore& assets)
    : program(build_shader_program(assets, "projectile")), sphere(make_shot_sphere()) {
  glVertexArrayElementBuffer(vao.id, sphere.ebo.id);
  // Only the position is read from each Vertex; the stride still steps over its normal and uv.
  bind_vao_buffer(vao.id, 0, sphere.vbo.id, sizeof(Vertex), 0, {{0, 3, 0}});
  // Divisor 1 moves to the next record once per shot, not once per vertex; each record is two
  // vec4s.
  bind_vao_buffer(vao.id, 1, instances.id, sizeof(ProjectileInstance), 1,
                  {{1, 4, 0}, {2, 4, 16}});
  index_count = sphere.index_count;
  staging.reserve(256);
}

void ProjectilePass::render(const glm::mat4& treadmill, std::span<const Projectile> projectiles) {
  if (projectiles.empty()) return;
  profile::CpuScope cpu_scope("render.projectiles");
  profile::GpuScope gpu_scope("render.projectiles");
  build_projectile_instances(treadmill, projectiles, staging);
  // Counted after the rebuild, so the draw matches what was staged rather than the size of the
  // span.
  const GLsizei count = gl_to_sizei(staging.size(), "projectile_instanced_draw_count");
  stream_to_buffer(instances, instance_capacity, staging.data(),
                   staging.size() * sizeof(ProjectileInstance));
  // Shots add their light and write no depth, so overlapping ones do not cut each other off.
  gl_state_cache().apply(PassState{true, false, 3, 0});
  glUseProgram(program.id);
  glBindVertexArray(vao.id);
  glDrawElementsInstanced(GL_TRIANGLES, index_count, GL_UNSIGNED_INT, nullptr, count);
}

}  // namespace zelvo
