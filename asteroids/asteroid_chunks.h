#pragma once
// Destroyed bodies that fall apart into drifting chunks, and the bomb blast
// that destroys every approaching or orbiting body it touches.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "asteroids/asteroid_pool.h"
#include "sim/effects.h"
#include "sim/records.h"

namespace zelvo {

// Appends up to three drifting chunks of a destroyed body to `out`, flying
// apart around `wound_dir` (body frame; zero picks a random direction). Chunks
// that would be smaller than 0.1 become rock chip sprays instead. A body at
// the planet centre leaves nothing.
void emit_split_chunks(AsteroidPool& out, ParticlePool& particles, glm::vec3 position, float radius,
                       std::uint8_t shape, std::uint8_t cut_variant, std::uint8_t tint, AsteroidMaterial material,
                       std::mt19937& rng, glm::quat orientation, glm::vec3 wound_dir);

// Bomb blast: destroys every approaching or orbiting body whose sphere touches
// the blast sphere, releasing its hidden pickups and splitting it into chunks,
// which join the end of the pool. Returns the number destroyed. `staging` is
// emptied and holds this call's chunks while the pool is walked.
std::size_t kill_asteroids_in_radius(AsteroidPool& pool, ParticlePool& particles, ShockwavePool& shockwaves,
                                     glm::vec3 centre, float radius, std::mt19937& rng, AsteroidPool& staging,
                                     std::vector<PickupSpawn>& pickups);

}  // namespace zelvo
