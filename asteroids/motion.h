#pragma once
// Asteroid motion: approach and capture onto the orbit shell, orbiting and
// drifting, homing, lifetimes, decaying pushes, visual spin and cooling.

#include <cstddef>
#include <random>

#include <glm/vec3.hpp>

#include "asteroids/asteroid_pool.h"

namespace zelvo {

// One motion step of the whole pool; `target` is the ship's position in
// simulation space. Nothing happens (and nothing is drawn) unless dt > 0.
void update_asteroids(AsteroidPool& pool, float dt, std::mt19937& rng, glm::vec3 target);

// The impulse and shell-keeping step of entry i (i must be an entry).
void apply_asteroid_split_impulse(AsteroidPool& pool, std::size_t i, float dt);

// The flash and wound-freshness timers and the visual spin of entry i.
void spin_asteroid_visual(AsteroidPool& pool, std::size_t i, float dt);

}  // namespace zelvo
