#pragma once
// Ship contact with mines, asteroids and enemies.

#include <optional>
#include <random>

#include <glm/vec3.hpp>

#include "asteroids/asteroid_pool.h"
#include "sim/effects.h"

namespace zelvo {

struct EnemyPool;

// The burst an unshielded contact hit shows instead of the enemy-shot burst.
inline constexpr glm::vec3 kShipContactBurstColor{4.0f, 2.4f, 1.2f};
inline constexpr int kShipContactBurstCount = 14;
inline constexpr float kShipContactBurstSpeed = 0.6f;
inline constexpr float kShipContactBurstLife = 0.35f;

// Finds and resolves at most one contact of the ship at `ship` (simulation
// space) with, in this priority, an orbiting Mine (detonates), an approaching
// or orbiting asteroid (pushed out and shoved) or a living enemy (destroyed, or
// pushed out while `shielded`). Dead enemies are swept when no asteroid or mine
// was handled. Returns the contact normal for the ship hit rule (pointing from
// the obstacle toward the ship), or nothing when the ship touches nothing.
std::optional<glm::vec3> resolve_ship_obstacles(bool shielded, glm::vec3 ship, AsteroidPool& asteroids,
                                                EnemyPool& enemies, ParticlePool& particles,
                                                ShockwavePool& shockwaves, std::mt19937& rng);

}  // namespace zelvo
