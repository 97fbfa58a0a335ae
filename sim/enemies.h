#pragma once
// Enemies: the six archetypes that share the orbit shell with the ship.
//
// A record is built by spawn_enemy (callers place and append it), moved by
// update_enemies once per playing step, damaged by the player's shots
// (sim/enemy_shots.h) and removed by sweep_dead_enemies once its hp falls to 0
// or below.

#include <cstdint>
#include <random>
#include <vector>

#include <glm/vec3.hpp>

#include "asteroids/asteroid_pool.h"
#include "sim/effects.h"
#include "sim/records.h"

namespace zelvo {

// The orbit shell every enemy but a descending driller lives on.
inline constexpr float kEnemyShellRadius = 2.48f;

struct Enemy {
  EnemyArchetype archetype{};
  AsteroidMaterial material{};
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
  float hp = 0.0f;
  float hit_radius = 0.0f;
  float trail_timer = 0.0f;         // seconds toward the next trail or glow emission
  float drop_timer = 0.0f;          // seconds until the next drop (landed driller, minelayer)
  bool landed = false;              // the driller has reached the orbit shell
  bool drop_warning_pending = false;
  float phase = 0.0f;               // random phase for the renderer
  float aim = 0.0f;                 // turret aim angle; grows without bound, only sin/cos matter
  float fire_timer = 0.0f;
  float hit_flash = 0.0f;
};

// Records are removed by moving the last one into the gap: order is not stable.
struct EnemyPool {
  std::vector<Enemy> items;
};

// One turret shot. It orbits like the player's shots while its hold lasts.
struct EnemyProjectile {
  glm::vec3 position{0.0f};
  glm::vec3 previous_position{0.0f};  // before this step's movement; the ship test sweeps from it
  glm::vec3 velocity{0.0f};           // straight-flight velocity once the hold has run out
  glm::vec3 orbit_axis{0.0f, 1.0f, 0.0f};
  float angular_speed = 0.0f;
  float life = 0.0f;                  // <= 0 means spent
  float gravity_hold = 0.0f;          // seconds of orbiting left
};

// In firing order; removals keep that order.
struct EnemyProjectilePool {
  std::vector<EnemyProjectile> items;
};

// The HDR colour of a material, shared by every enemy effect and hit burst.
glm::vec3 enemy_material_color(AsteroidMaterial material);

// A new enemy of the archetype at `position`; the caller appends it.
// An archetype outside the table yields a record with no hit points and no
// motion (the next sweep drops it); the same draws are made either way.
Enemy spawn_enemy(EnemyArchetype archetype, glm::vec3 position, AsteroidMaterial material,
                  std::mt19937& rng);

// The arrival effect: a ring of eight flashes around the point.
void enemy_spawn_flash(ParticlePool& particles, glm::vec3 position, AsteroidMaterial material);

// One step of every enemy. `ship` is the ship's simulation-space position.
// Nothing happens when dt <= 0.
void update_enemies(EnemyPool& enemies, AsteroidPool& asteroids, EnemyProjectilePool& shots,
                    ParticlePool& particles, glm::vec3 ship, float dt, std::mt19937& rng);

// Removes every record whose hp is 0 or less, walking from the last record to
// the first and moving the current last record into each gap.
void sweep_dead_enemies(EnemyPool& enemies);

namespace detail {

// Tangent basis at a point off the centre: t1, t2 span the plane tangent to
// the sphere through the point.
struct TangentBasis {
  glm::vec3 n;
  glm::vec3 t1;
  glm::vec3 t2;
};
TangentBasis enemy_tangent_basis(glm::vec3 p);

void emit_enemy_spawn_flash(ParticlePool& particles, glm::vec3 position, AsteroidMaterial material);

}  // namespace detail
}  // namespace zelvo
