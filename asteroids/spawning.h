#pragma once
// Asteroid spawning: compound bodies of one to seven lobes built from a spawn
// request. Every draw comes from the simulation's engine in a fixed order, so
// the same seed and the same calls give the same asteroids.

#include <cstdint>
#include <random>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "asteroids/asteroid_pool.h"

namespace zelvo {

// Builds one asteroid from the request and appends it (the pool grows by one).
// The request's direction must be a unit vector and its state Approaching or
// Orbiting.
void spawn_asteroid(AsteroidPool& pool, const AsteroidSpec& spec, std::mt19937& rng);

// The lobes of a body of radius `radius`, largest first; `shape` and `tint`
// are the body's and go to lobe 0. When `radius_out` is not null it receives
// the radius that bounds all lobes (at least `radius`).
std::vector<AsteroidLobe> spawn_compound_asteroid_lobes(float radius, AsteroidMaterial material,
                                                        std::uint8_t shape, std::uint8_t tint,
                                                        std::mt19937& rng, float* radius_out);

// Hides one pickup of `kind` in a lobe picked by volume (lobes below 0.08
// weigh nothing); false when no lobe qualifies.
bool add_hidden_pickup_to_lobes(std::vector<AsteroidLobe>& lobes, PickupKind kind, std::mt19937& rng);

// The first row of the shape table that belongs to a material: rock 0, gold
// 6, ice 12; every material owns six rows.
std::uint8_t asteroid_shape_base(AsteroidMaterial material);

// A uniformly random unit quaternion-like orientation (four draws).
glm::quat random_asteroid_orientation(std::mt19937& rng);

// A random unit vector perpendicular to `dir` (a random direction when `dir`
// is too short); always exactly two draws.
glm::vec3 random_tangent_axis(glm::vec3 dir, std::mt19937& rng);

namespace detail {
// A small gold asteroid (a Mine when `mine` is set) on the orbit shell above
// `point`; nothing when the point is at the planet centre. Used by the
// drilling and mine-laying enemies.
void spawn_mine_asteroid(AsteroidPool& pool, glm::vec3 point, std::mt19937& rng, bool mine);
}  // namespace detail

}  // namespace zelvo
