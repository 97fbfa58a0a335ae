#pragma once

#include <cstddef>
#include <cstdint>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "sim/enemies.h"
#include "asteroids/asteroid_pool.h"
#include "sim/effects.h"
#include "sim/records.h"
#include "sim/shield_cells.h"

namespace zelvo {

// A read-only window onto a simulation container; valid until the next tick or
// reset of the simulation that produced it.
template <class T>
struct SceneView {
  const T* data = nullptr;
  std::uint64_t count = 0;

  const T* begin() const { return data; }
  const T* end() const { return data + count; }
  std::size_t size() const { return static_cast<std::size_t>(count); }
  bool empty() const { return count == 0; }
  const T& operator[](std::size_t i) const { return data[i]; }
};

template <class Container>
SceneView<typename Container::value_type> view_of(const Container& c) {
  return {c.data(), static_cast<std::uint64_t>(c.size())};
}

struct PickupRender {
  glm::vec3 position{0.0f};  // simulation space
  glm::vec3 color{0.0f};
  float seed = 0.0f;
  float fade = 0.0f;  // 0..1
  glm::mat3 rotation{1.0f};
  bool rapid = false;
};

struct EnemyRender {
  glm::vec3 position{0.0f};  // simulation space
  glm::vec3 color{0.0f};
  float hit_radius = 0.0f;
  float phase = 0.0f;
  float hit_flash = 0.0f;
  EnemyArchetype archetype{};
};

// A polyline effect, already in render space. Unset fields stay zero.
struct Ribbon {
  static constexpr std::size_t kMaxPoints = 64;
  glm::vec3 points[kMaxPoints] = {};
  std::uint16_t count = 0;
  glm::vec3 color{0.0f};
  float thickness = 0.0f;
  float intensity = 0.0f;
  float wobble_amplitude = 0.0f;
  float wobble_frequency = 0.0f;
  float wobble_seed = 0.0f;
  bool closed = false;
};

struct PopupText {
  glm::vec3 position{0.0f};  // simulation space
  float age = 0.0f;
  glm::vec3 color{0.0f};
  char text[24] = {};  // always NUL-terminated
};

// Uploaded byte for byte into the renderer's light buffer.
struct SceneLight {
  glm::vec3 position{0.0f};  // render space
  float radius = 0.0f;
  glm::vec3 color{0.0f};
  float intensity = 0.0f;
};
static_assert(sizeof(SceneLight) == 32, "SceneLight is a 32-byte GPU record");
static_assert(offsetof(SceneLight, position) == 0);
static_assert(offsetof(SceneLight, radius) == 12);
static_assert(offsetof(SceneLight, color) == 16);
static_assert(offsetof(SceneLight, intensity) == 28);

inline constexpr std::size_t kMaxSceneLights = 256;

// The simulation's per-frame hand-over to the renderer.
struct RenderScene {
  float time = 0.0f;
  glm::mat4 treadmill{1.0f};  // simulation space -> render space
  glm::mat4 sky_rotation{1.0f};
  float ship_heading = 0.0f;
  float ship_roll = 0.0f;  // bank plus contact spin
  ActiveCellsPacket active_cells{};
  float shield_danger = 0.0f;
  float invulnerability = 0.0f;
  float death_time = 0.0f;
  float boost = 0.0f;
  glm::vec3 aim_point{0.0f};
  bool overlays = false;
  SceneView<glm::vec3> threats{};
  SceneView<Projectile> projectiles{};
  SceneView<EnemyProjectile> enemy_shots{};
  const AsteroidPool* asteroids = nullptr;
  SceneView<Particle> particles{};
  SceneView<Shockwave> shockwaves{};
  SceneView<PickupRender> lobe_pickups{};
  SceneView<PickupRender> pickups{};
  SceneView<EnemyRender> enemies{};
  SceneView<PopupText> popups{};
  SceneView<Ribbon> ribbons{};
  SceneView<SceneLight> lights{};
};

}  // namespace zelvo
