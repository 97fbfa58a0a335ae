#pragma once
// TEMPORARY: the asteroid field operations the playing step calls, declared
// here until the asteroid field's own headers land (then this file and its
// block in pending_stubs.cpp are deleted and the includes switched).

#include <cstddef>
#include <random>
#include <vector>

#include <glm/vec3.hpp>

#include "asteroids/asteroid_chunks.h"
#include "asteroids/asteroid_pool.h"
#include "asteroids/debris.h"
#include "asteroids/motion.h"
#include "asteroids/spawning.h"
#include "sim/effects.h"
#include "sim/records.h"

namespace zelvo {

std::size_t resolve_projectile_asteroid_hits(std::vector<Projectile>& projectiles, AsteroidPool& pool,
                                             ParticlePool& particles, ShockwavePool& shockwaves, std::mt19937& rng,
                                             AsteroidPool& staging, std::vector<PickupSpawn>& drops, float heat_cap,
                                             bool no_damage);

struct AsteroidSweptHit {
  bool hit = false;
  glm::vec3 point{0.0f};
  glm::vec3 normal{1.0f, 0.0f, 0.0f};
};
AsteroidSweptHit swept_projectile_asteroid_hit(glm::vec3 a, glm::vec3 b, glm::vec3 centre, float radius);

}  // namespace zelvo
