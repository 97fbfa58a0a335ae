#pragma once
// Small helpers shared by the simulation tests.

#include <memory>

#include "sim/game_simulation.h"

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

}  // namespace zelvo::test
