#include "render/passes/enemy_body_pass.h"

#include <glm/geometric.hpp>

namespace zelvo {

std::optional<EnemyBodyMesh> enemy_body_mesh_for(EnemyArchetype archetype) {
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
  constexpr float s = 0.57735026f;
  const glm::vec3 c[4] = {{s, s, s}, {-s, -s, s}, {-s, s, -s}, {s, -s, -s}};
  constexpr int faces[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
  constexpr glm::vec2 uvs[3] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}};
  SphereMeshData out;
  for (const auto& f : faces) {
    const glm::vec3 n = glm::normalize(c[f[0]] + c[f[1]] + c[f[2]]);
    for (int k = 0; k < 3; ++k) {
      out.indices.push_back(static_cast<std::uint32_t>(out.vertices.size()));
      out.vertices.push_back(Vertex{c[f[k]], n, uvs[k]});
    }
  }
  return out;
}

EnemyBodyPass::EnemyBodyPass(const AssetStore&) {}

void EnemyBodyPass::render(const glm::mat4&, std::span<const EnemyRender>) {}

void EnemyBodyPass::draw_bucket(EnemyBodyPoolEntry&, const std::vector<EnemyBodyInstance>&) {}

}  // namespace zelvo
