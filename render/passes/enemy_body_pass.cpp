/*
 * Draws the enemies as instanced solids, one instance list per solid. Each frame the enemies are
 * moved to render space and sorted into the lists, then each non-empty list is streamed to its own
 * buffer and drawn. The value of EnemyBodyMesh is the common index of the staging lists, meshes
 * and entries, so their order must stay the same. Drawing also marks the covered pixels in the
 * stencil buffer.
 */
#include "render/passes/enemy_body_pass.h"

#include <glm/geometric.hpp>

#include "profile/profile.h"
#include "render/gl_bindings.h"
#include "render/gl_objects.h"
#include "render/mesh.h"
#include "render/mesh_builders.h"
#include "render/passes/stream_buffer.h"
#include "render/shader_program.h"

namespace zelvo {

std::optional<EnemyBodyMesh> enemy_body_mesh_for(EnemyArchetype archetype) {
  // Values outside the archetype table leave here, before the switch.
  if (enemy_archetype_info(archetype) == nullptr) return std::nullopt;
  switch (archetype) {
    case EnemyArchetype::Skimmer: return EnemyBodyMesh::Dodecahedron;
    case EnemyArchetype::Driller: return EnemyBodyMesh::Icosahedron;
    case EnemyArchetype::Hunter: return EnemyBodyMesh::Octahedron;
    case EnemyArchetype::Turret: return EnemyBodyMesh::Tetrahedron;
    case EnemyArchetype::Swarmer: return EnemyBodyMesh::Tetrahedron;
    case EnemyArchetype::Minelayer: return EnemyBodyMesh::Icosahedron;
  }
  return std::nullopt;
}

EnemyBodyInstance make_enemy_body_instance(const glm::mat4& treadmill, const EnemyRender& enemy) {
  EnemyBodyInstance inst;
  // The w of 1 lets the matrix's translation act on the position.
  inst.position = glm::vec3(treadmill * glm::vec4(enemy.position, 1.0f));
  inst.hit_radius = enemy.hit_radius;
  inst.color = enemy.color;
  inst.phase = enemy.phase;
  inst.hit_flash = enemy.hit_flash;
  return inst;
}

void stage_enemy_bodies(const glm::mat4& treadmill, std::span<const EnemyRender> enemies,
                        EnemyBodyStaging& staging) {
  for (auto& list : staging) list.clear();
  for (const EnemyRender& e : enemies) {
    const std::optional<EnemyBodyMesh> mesh = enemy_body_mesh_for(e.archetype);
    if (!mesh) continue;
    staging[static_cast<std::size_t>(*mesh)].push_back(make_enemy_body_instance(treadmill, e));
  }
}

SphereMeshData make_enemy_tetrahedron() {
  // 1 / sqrt(3), which puts each corner (+-s, +-s, +-s) at distance 1 from the centre.
  constexpr float s = 0.57735026f;
  const glm::vec3 c[4] = {{s, s, s}, {-s, -s, s}, {-s, s, -s}, {s, -s, -s}};
  constexpr int faces[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
  constexpr glm::vec2 uvs[3] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}};
  SphereMeshData out;
  for (const auto& f : faces) {
    // The corners of a face add up to the negative of the opposite corner, so the sum points
    // straight out of the face. Faces 0, 1, 2 give (-s, s, s), which is -c[3].
    const glm::vec3 n = glm::normalize(c[f[0]] + c[f[1]] + c[f[2]]);
    for (int k = 0; k < 3; ++k) {
      // Corners are repeated for each face, 12 vertices in all, because shared ones could not
      // carry a separate flat normal per face.
      out.indices.push_back(static_cast<std::uint32_t>(out.vertices.size()));
      out.vertices.push_back(Vertex{c[f[k]], n, uvs[k]});
    }
  }
  return out;
}

EnemyBodyPass::EnemyBodyPass(const AssetStore& store) : program(build_shader_program(store, "enemy_body")) {
  pulse_rate = required_uniform(program.id, "enemy_body", "uPulseRate");
  pulse_amp = required_uniform(program.id, "enemy_body", "uPulseAmp");
  // The slots follow the enum: a swapped pair would draw enemies with the wrong solid.
  meshes[0].emplace(upload_mesh(make_dodecahedron(1.0f)));
  meshes[1].emplace(upload_mesh(make_icosphere(1.0f, 0)));
  meshes[2].emplace(upload_mesh(make_octahedron(1.0f)));
  meshes[3].emplace(upload_mesh(make_enemy_tetrahedron()));
  for (std::size_t k = 0; k < kEnemyBodyMeshCount; ++k) {
    // Three groups of four floats from the 48-byte record: position with hit_radius at 0, color
    // with phase at 16, hit_flash with padding at 32. They must match the struct's layout.
    set_up_instanced_mesh(entries[k], *meshes[k], static_cast<GLsizei>(sizeof(EnemyBodyInstance)),
                          {{3, 4, 0}, {4, 4, 16}, {5, 4, 32}});
  }
  glUseProgram(program.id);
  glUniform1i(required_uniform(program.id, "enemy_body", "uShadowMap"), binding::kUnitShadowMap);
}

void EnemyBodyPass::render(const glm::mat4& treadmill, std::span<const EnemyRender> enemies) {
  if (enemies.empty()) return;
  profile::CpuScope cpu("render.enemies");
  profile::GpuScope gpu("render.enemies");
  stage_enemy_bodies(treadmill, enemies, staging);
  bool any = false;
  for (const auto& list : staging) any = any || !list.empty();
  // Enemies of unknown archetype only leave the lists empty; returning here avoids touching GL
  // state for nothing.
  if (!any) return;

  gl_state_cache().apply(PassState{true, true, 0, 0});
  StencilRestore restore;
  glEnable(GL_STENCIL_TEST);
  // Only the bit of value 2: a pixel the ship marked 3 keeps its 3.
  glStencilMask(kEnemyStencilBit);
  glStencilFunc(GL_ALWAYS, kEnemyStencilBit, 0xFF);
  // Writes only where the depth test passes, so hidden parts leave no mark. With the mask at 2, a
  // stencil value of 0 becomes 2 and 1 becomes 3.
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glUseProgram(program.id);
  glUniform1f(pulse_rate, 2.0f);
  glUniform1f(pulse_amp, 0.1f);
  for (std::size_t k = 0; k < kEnemyBodyMeshCount; ++k) draw_bucket(entries[k], staging[k]);
}

void EnemyBodyPass::draw_bucket(InstancedMesh& entry, const std::vector<EnemyBodyInstance>& instances) {
  if (instances.empty()) return;
  // The instances must be in the buffer before the draw reads them; the capacity is kept per solid
  // from frame to frame.
  stream_to_buffer(entry.instance_buffer, entry.capacity, instances.data(),
                   instances.size() * sizeof(EnemyBodyInstance));
  draw_instanced_mesh(entry, instances.size(), "enemy_body_instanced_draw_count");
}

}  // namespace zelvo
