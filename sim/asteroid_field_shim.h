#pragma once
// TEMPORARY: the asteroid field operations the playing step calls, declared
// here until the asteroid field's own headers land (then this file and its
// block in pending_stubs.cpp are deleted and the includes switched).

#include <cstddef>
#include <random>
#include <vector>

#include <glm/vec3.hpp>

#include "asteroids/asteroid_pool.h"
#include "sim/effects.h"
#include "sim/records.h"

namespace zelvo {

void spawn_asteroid(AsteroidPool& pool, const AsteroidSpec& spec, std::mt19937& rng);
std::size_t resolve_projectile_asteroid_hits(std::vector<Projectile>& projectiles, AsteroidPool& pool,
                                             ParticlePool& particles, ShockwavePool& shockwaves, std::mt19937& rng,
                                             AsteroidPool& staging, std::vector<PickupSpawn>& drops, float heat_cap,
                                             bool no_damage);
std::size_t kill_asteroids_in_radius(AsteroidPool& pool, ParticlePool& particles, ShockwavePool& shockwaves,
                                     glm::vec3 centre, float radius, std::mt19937& rng, AsteroidPool& staging,
                                     std::vector<PickupSpawn>& drops);
void update_asteroids(AsteroidPool& pool, float dt, std::mt19937& rng, glm::vec3 target);
void emit_fragment_trails(AsteroidPool& pool, ParticlePool& particles, float dt, std::mt19937& rng);
void emit_homing_chips(AsteroidPool& pool, ParticlePool& particles, float dt, std::mt19937& rng);
void emit_impact_burst(ParticlePool& particles, glm::vec3 position, glm::vec3 color, int count, float speed,
                       float life, std::mt19937& rng);
void emit_kill_burst(ParticlePool& particles, glm::vec3 position, AsteroidMaterial material, float radius,
                     std::mt19937& rng);

struct AsteroidSweptHit {
  bool hit = false;
  glm::vec3 point{0.0f};
  glm::vec3 normal{1.0f, 0.0f, 0.0f};
};
AsteroidSweptHit swept_projectile_asteroid_hit(glm::vec3 a, glm::vec3 b, glm::vec3 centre, float radius);
namespace detail {
void spawn_mine_asteroid(AsteroidPool& pool, glm::vec3 point, std::mt19937& rng, bool mine);
}  // namespace detail

}  // namespace zelvo
