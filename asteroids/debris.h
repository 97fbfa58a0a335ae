#pragma once
// Debris emitters: the particles that asteroid hits, breakage, kills and
// fragments shed. They only add particles to the ring (and count the trail
// timer down); the order and number of random draws is part of their output.

#include <random>

#include <glm/vec3.hpp>

#include "asteroids/asteroid_pool.h"
#include "sim/effects.h"

namespace zelvo {

// Kill sparks and the kill shockwaves of hits, breakage and area kills.
glm::vec3 asteroid_glow_colour(AsteroidMaterial material);
// Rock chips, fragment trails and homing chips.
glm::vec3 asteroid_chip_colour(AsteroidMaterial material);
// Dust puffs.
glm::vec3 asteroid_dust_colour(AsteroidMaterial material);

// n sparks flying along the plane tangent to the planet sphere at `position`.
void emit_impact_burst(ParticlePool& particles, glm::vec3 position, glm::vec3 colour, int n, float speed,
                       float life, std::mt19937& rng);

// The sparks, then the hot flashes, of a destroyed body of this radius.
void emit_kill_burst(ParticlePool& particles, glm::vec3 position, AsteroidMaterial material, float radius,
                     std::mt19937& rng);

// Slow dust puffs of a destroyed body of this radius.
void emit_dust_cloud(ParticlePool& particles, glm::vec3 position, AsteroidMaterial material, float radius,
                     std::mt19937& rng);

// Exactly `count` chips thrown out around `normal` (a zero normal becomes a
// random one).
void emit_rock_chips(ParticlePool& particles, glm::vec3 position, glm::vec3 normal, AsteroidMaterial material,
                     int count, float speed, float life, std::mt19937& rng);

// Chips behind drifting fragments that still have trail time; counts the
// trail time down. Nothing when dt <= 0.
void emit_fragment_trails(AsteroidPool& pool, ParticlePool& particles, float dt, std::mt19937& rng);

// Chips behind orbiting Homing asteroids. Nothing when dt <= 0.
void emit_homing_chips(AsteroidPool& pool, ParticlePool& particles, float dt, std::mt19937& rng);

}  // namespace zelvo
