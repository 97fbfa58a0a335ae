#pragma once
// Every enemy as an instanced platonic solid chosen by its archetype, setting
// the stencil bit of value 2 under it (the bloom mask of post-processing).
//
// Life cycle: construct; per frame `render` with the scene's enemy list;
// destroy. The stencil test is off again when `render` returns.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "assets_io/asset_store.h"
#include "render/gl.h"
#include "render/gl_objects.h"
#include "render/mesh.h"
#include "render/mesh_data.h"
#include "render/passes/instanced_mesh.h"
#include "sim/render_scene.h"

namespace zelvo {

struct EnemyBodyInstance {
  glm::vec3 position{0.0f};  // render space
  float hit_radius = 0.0f;
  glm::vec3 color{0.0f};
  float phase = 0.0f;
  float hit_flash = 0.0f;
  float pad[3] = {0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(EnemyBodyInstance) == 48);
static_assert(offsetof(EnemyBodyInstance, color) == 16);
static_assert(offsetof(EnemyBodyInstance, hit_flash) == 32);

// The four solids, in draw order.
enum class EnemyBodyMesh : std::uint8_t { Dodecahedron = 0, Icosahedron = 1, Octahedron = 2, Tetrahedron = 3 };
inline constexpr std::size_t kEnemyBodyMeshCount = 4;
inline constexpr int kEnemyStencilBit = 2;

// The solid of an archetype; none for a value outside the archetype table.
std::optional<EnemyBodyMesh> enemy_body_mesh_for(EnemyArchetype archetype);

EnemyBodyInstance make_enemy_body_instance(const glm::mat4& treadmill, const EnemyRender& enemy);

using EnemyBodyStaging = std::array<std::vector<EnemyBodyInstance>, kEnemyBodyMeshCount>;

// Clears the four lists and sorts the enemies into them in list order; an
// archetype outside the table is skipped.
void stage_enemy_bodies(const glm::mat4& treadmill, std::span<const EnemyRender> enemies,
                        EnemyBodyStaging& staging);

// The flat-shaded tetrahedron of radius 1 the turrets and swarmers use.
SphereMeshData make_enemy_tetrahedron();

class EnemyBodyPass {
 public:
  explicit EnemyBodyPass(const AssetStore& store);

  void render(const glm::mat4& treadmill, std::span<const EnemyRender> enemies);
  // Streams and draws one solid's instances; an empty list draws nothing.
  void draw_bucket(InstancedMesh& entry, const std::vector<EnemyBodyInstance>& instances);

  GlProgram program;  // "enemy_body"
  GLint pulse_rate = -1;
  GLint pulse_amp = -1;
  std::array<std::optional<Mesh>, kEnemyBodyMeshCount> meshes;
  std::array<InstancedMesh, kEnemyBodyMeshCount> entries;
  EnemyBodyStaging staging;
};

}  // namespace zelvo
