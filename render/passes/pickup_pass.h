#pragma once
// Pickups as small lit solids, one instanced draw per kind: bombs as an
// icosphere, rapid fire as a corner cube. The frame draws it twice: the
// pickups still inside asteroid lobes (motion 0), then the free ones
// (motion 1, spinning and bobbing).
//
// Life cycle: construct; per frame `render` twice; destroy. The second call
// refills the instance buffers after the first call's draws were issued.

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
#include "render/passes/instanced_mesh.h"
#include "sim/render_scene.h"

namespace zelvo {

struct PickupInstance {
  glm::vec3 position{0.0f};  // render space
  float seed = 0.0f;
  glm::vec3 color{0.0f};
  float fade = 0.0f;
  glm::vec3 axis0{1.0f, 0.0f, 0.0f};  // the pickup's rotation, turned into render space
  float pad0 = 0.0f;
  glm::vec3 axis1{0.0f, 1.0f, 0.0f};
  float pad1 = 0.0f;
  glm::vec3 axis2{0.0f, 0.0f, 1.0f};
  float pad2 = 0.0f;
};
static_assert(sizeof(PickupInstance) == 80);
static_assert(offsetof(PickupInstance, color) == 16);
static_assert(offsetof(PickupInstance, axis0) == 32);
static_assert(offsetof(PickupInstance, axis1) == 48);
static_assert(offsetof(PickupInstance, axis2) == 64);

PickupInstance make_pickup_instance(const glm::mat4& treadmill, const PickupRender& pickup);

// Spin rate, bob rate and bob amplitude of one pool for a motion factor.
struct PickupMotion {
  float spin_rate = 0.0f;
  float bob_rate = 0.0f;
  float bob_amp = 0.0f;
};
PickupMotion bomb_pickup_motion(float motion);
PickupMotion rapid_pickup_motion(float motion);

// Clears both lists and sorts the pickups into bombs and rapid fire, in order.
void stage_pickups(const glm::mat4& treadmill, std::span<const PickupRender> pickups,
                   std::vector<PickupInstance>& bombs, std::vector<PickupInstance>& rapids);

class PickupPass {
 public:
  explicit PickupPass(const AssetStore& store);

  // `motion` scales spin and bob: 0 for pickups held still, 1 for free ones.
  void render(const glm::mat4& treadmill, std::span<const PickupRender> pickups, float motion);

  GlProgram program;  // "pickup"
  GLint spin_rate = -1;
  GLint bob_rate = -1;
  GLint bob_amp = -1;
  std::optional<Mesh> bomb_mesh;
  std::optional<Mesh> rapid_mesh;
  InstancedMesh bomb_pool;
  InstancedMesh weapon_pool;
  std::vector<PickupInstance> bomb_staging;
  std::vector<PickupInstance> weapon_staging;
};

}  // namespace zelvo
