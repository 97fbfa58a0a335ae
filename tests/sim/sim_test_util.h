#pragma once
// Small helpers shared by the simulation tests.

#include <memory>

#include "sim/game_simulation.h"
#include "sim/pickups.h"

namespace zelvo::test {

// A simulation with a fixed seed, already reset, so runs are reproducible.
inline std::unique_ptr<GameSimulation> seeded_sim(unsigned seed = 12345u) {
  auto sim = std::make_unique<GameSimulation>();
  sim->rng.seed(seed);
  sim->reset();
  return sim;
}

// Inputs of one unpaused playing frame.
inline TickInputs playing_frame(float dt, float app_time) {
  TickInputs in{};
  in.dt = dt;
  in.time = app_time;
  in.playing = true;
  return in;
}

// A pickup of `age` seconds resting at `p`: no drift, the given seed.
inline void add_pickup(PickupPool& pool, glm::vec3 p, PickupKind kind, float age, float seed = 0.0f) {
  pool.positions.push_back(p);
  pool.drift_axes.push_back(glm::vec3(0.0f, 0.0f, 1.0f));
  pool.drift_speeds.push_back(0.0f);
  pool.seeds.push_back(seed);
  pool.ages.push_back(age);
  pool.kinds.push_back(kind);
}

}  // namespace zelvo::test
