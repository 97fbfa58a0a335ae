/*
 * Resolves what the ship touches in a step and passes the resulting normal to the ship hit rule.
 * resolve_ship_obstacles goes through mines, then other asteroids, then enemies, and stops at the
 * first contact, so one call yields at most one hit. GameSimulation::resolve_ship_contact supplies
 * the shield state and the pools, and applies the hit.
 */
#include "sim/ship_contact.h"

#include <glm/geometric.hpp>

#include "asteroids/debris.h"
#include "sim/enemies.h"
#include "sim/game_simulation.h"

namespace zelvo {

namespace {

constexpr float kMineReach = 0.36f;
constexpr float kContactReach = 0.06f;
// How far beyond touching distance a pushed obstacle ends up.
constexpr float kPushClearance = 0.02f;
constexpr float kAsteroidShove = 0.6f;
constexpr float kDegenerate = 1e-4f;

bool has_state(const AsteroidPool& pool, std::size_t i, AsteroidState state) { return pool.state[i] == state; }

bool is_mine(const AsteroidPool& pool, std::size_t i) { return has_asteroid_flag(pool.flags[i], AsteroidFlags::Mine); }

// Unit direction from the ship toward the obstacle; +X when they coincide.
glm::vec3 away_from_ship(glm::vec3 obstacle, glm::vec3 ship, float distance) {
  // Coinciding centres give no direction, and dividing by such a small distance would blow up; a
  // fixed axis keeps the normal at unit length.
  if (distance <= kDegenerate) {
    return {1.0f, 0.0f, 0.0f};
  }
  return (obstacle - ship) / distance;
}

}  // namespace

std::optional<glm::vec3> resolve_ship_obstacles(bool shielded, glm::vec3 ship, AsteroidPool& asteroids,
                                                EnemyPool& enemies, ParticlePool& particles,
                                                ShockwavePool& shockwaves, std::mt19937& rng) {
  const std::size_t count = asteroids.position.size();

  // A Mine in reach detonates, shielded ship or not.
  for (std::size_t i = 0; i < count; ++i) {
    if (!has_state(asteroids, i, AsteroidState::Orbiting) || !is_mine(asteroids, i)) {
      continue;
    }
    const glm::vec3 pos = asteroids.position[i];
    const float radius = asteroids.radius[i];
    const float distance = glm::length(pos - ship);
    // Reach is measured from the mine's surface: a radius of 0.3 triggers at centre distances
    // below 0.66.
    if (!(distance < radius + kMineReach)) {
      continue;
    }
    const glm::vec3 n = away_from_ship(pos, ship, distance);
    const AsteroidMaterial material = asteroids.material[i];
    emit_shockwave(shockwaves, pos, radius, asteroid_glow_colour(material), 0.8f);
    emit_kill_burst(particles, pos, material, radius, rng);
    // Removal comes last because the effects need the mine's position, radius and material, copied
    // above. The pool is now shorter than `count`, so the loop must not go on; the return ends it.
    asteroids.swap_pop(i);
    return -n;
  }

  // An asteroid in reach is pushed out of the ship and shoved away.
  for (std::size_t i = 0; i < count; ++i) {
    const bool moving_in_or_orbiting =
        has_state(asteroids, i, AsteroidState::Approaching) || has_state(asteroids, i, AsteroidState::Orbiting);
    if (!moving_in_or_orbiting || is_mine(asteroids, i)) {
      continue;
    }
    const float radius = asteroids.radius[i];
    const float distance = glm::length(asteroids.position[i] - ship);
    if (!(distance < radius + kContactReach)) {
      continue;
    }
    const glm::vec3 n = away_from_ship(asteroids.position[i], ship, distance);
    // With radius 0.3 and distance 0.3 the overlap is 0.06, so the push is 0.08 and the asteroid
    // ends at 0.38, which is 0.02 beyond its reach of 0.36. Without the clearance, rounding could
    // leave it touching.
    asteroids.position[i] += n * ((radius + kContactReach - distance) + kPushClearance);
    asteroids.impulse[i] += kAsteroidShove * n;
    return -n;
  }

  // An enemy in the thin ring outside its contact radius: those further in
  // have already destroyed themselves in the enemy step.
  std::optional<glm::vec3> normal;
  for (Enemy& enemy : enemies.items) {
    if (!(enemy.hp > 0.0f)) {
      continue;
    }
    const EnemyArchetypeInfo* row = enemy_archetype_info(enemy.archetype);
    if (row == nullptr) {
      continue;
    }
    const float distance = glm::length(enemy.position - ship);
    if (!(distance < row->contact_radius + kContactReach)) {
      continue;
    }
    const glm::vec3 n = away_from_ship(enemy.position, ship, distance);
    if (shielded) {
      enemy.position += n * ((row->contact_radius + kContactReach - distance) + kPushClearance);
    } else {
      // Any value not above 0 marks the enemy dead; the sweep after the loop removes it, so the
      // list does not change while it is being walked.
      enemy.hp = -1.0f;  // dies without scoring
    }
    normal = -n;
    break;
  }
  sweep_dead_enemies(enemies);
  return normal;
}

void GameSimulation::resolve_ship_contact(const glm::vec3& ship) {
  // Dashing protects like invulnerability. The flag only decides whether an enemy is pushed or
  // destroyed; mines and asteroids react the same either way.
  const bool shielded = player.invulnerability > 0.0f || player.dashing;
  const std::optional<glm::vec3> normal =
      resolve_ship_obstacles(shielded, ship, asteroids, enemies, particles, shockwaves, rng);
  if (normal) {
    apply_ship_hit(ship, *normal,
                   ShipHitBurst{kShipContactBurstColor, kShipContactBurstCount, kShipContactBurstSpeed,
                                kShipContactBurstLife});
  }
}

}  // namespace zelvo
