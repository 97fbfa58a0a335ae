#pragma once
// Turning a planned spawn batch into telegraph particles and approaching
// asteroids (spawn_pattern, declared with the director, lives here too).

#include <random>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "sim/effects.h"
#include "sim/level_director.h"

namespace zelvo {

namespace detail {

// t1 = normalize(n × r), t2 = n × t1 with r = +Y unless n is near the poles, else +X.
std::pair<glm::vec3, glm::vec3> tangent_basis(const glm::vec3& n);

// The batch's n unit directions, from the batch record alone (front, params,
// frame, count, seed). `out` is cleared first. Both emitters use it, so the
// asteroids start exactly where the telegraph marked them.
void layout_batch(const SpawnBatch& batch, std::vector<glm::vec3>& out);

void emit_batch_asteroids(AsteroidPool& pool, const SpawnBatch& batch, float spawn_distance,
                          std::mt19937& rng);

// The still flash that marks where a rock will come in (a batch's telegraph,
// the finale's rocks): coloured by `material`, white for a value outside it;
// max life is `life`, or 1 when that is not above 0.
Particle spawn_marker(glm::vec3 position, AsteroidMaterial material, float life, float size);

void emit_batch_telegraph(ParticlePool& particles, const SpawnBatch& batch, float spawn_distance,
                          float lead);

}  // namespace detail
}  // namespace zelvo
