#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include <glm/vec3.hpp>

#include "asteroids/asteroid_pool.h"
#include "sim/effects.h"
#include "sim/records.h"

namespace zelvo {

// One enemy on (or descending toward) the orbit shell, simulation space.
struct Enemy {
  EnemyArchetype archetype{};
  AsteroidMaterial material{};
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
  float hp = 0.0f;  // 0 or less: dead, removed by the next sweep
  float hit_radius = 0.0f;
  float trail_timer = 0.0f;
  float drop_timer = 0.0f;
  bool landed = false;
  bool drop_warning_pending = false;
  float phase = 0.0f;  // [0, 2pi), for the renderer
  float aim = 0.0f;  // turret aim angle
  float fire_timer = 0.0f;
  float hit_flash = 0.0f;
};

// Removal moves the last record into the gap, so order is not stable.
struct EnemyPool {
  std::vector<Enemy> items;
};

struct EnemyProjectile {
  glm::vec3 position{0.0f};
  glm::vec3 previous_position{0.0f};
  glm::vec3 velocity{0.0f};
  glm::vec3 orbit_axis{0.0f, 1.0f, 0.0f};
  float angular_speed = 0.0f;
  float life = 0.0f;
  float gravity_hold = 0.0f;
};

// Firing order; removals keep it.
struct EnemyProjectilePool {
  std::vector<EnemyProjectile> items;
};

// A new enemy record at `position`; the caller appends it.
Enemy spawn_enemy(EnemyArchetype archetype, glm::vec3 position, AsteroidMaterial material, std::mt19937& rng);
void enemy_spawn_flash(ParticlePool& particles, glm::vec3 position, AsteroidMaterial material);
void update_enemies(EnemyPool& enemies, AsteroidPool& asteroids, EnemyProjectilePool& shots, ParticlePool& particles,
                    glm::vec3 ship, float dt, std::mt19937& rng);
void update_enemy_projectiles(EnemyProjectilePool& shots, ParticlePool& particles, float dt);
// Returns the number of enemies killed.
std::size_t resolve_projectile_enemy_hits(std::vector<Projectile>& projectiles, EnemyPool& enemies,
                                          ParticlePool& particles, std::mt19937& rng);

}  // namespace zelvo
