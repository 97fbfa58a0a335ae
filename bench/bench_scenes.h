#pragma once
// Seeded inputs shared by the benchmarks (GL-free): a fight in progress and
// a pool of orbiting asteroids. The same seed gives the same scene on every
// run, so figures of different builds compare.

#include <cstdint>
#include <memory>
#include <random>

#include <glm/geometric.hpp>

#include "asteroids/asteroid_pool.h"
#include "asteroids/spawning.h"
#include "sim/game_simulation.h"
#include "sim/level_director.h"

namespace zelvo::bench {

struct CombatRun {
  std::unique_ptr<GameSimulation> sim;
  float time = 0.0f;  // game seconds played
};

// `asteroids` rocks spread over the sphere, one enemy of each kind, then
// `ticks` frames of play at 60 Hz with the trigger held: shots, hits,
// explosions and the director's own spawns are all in flight. The ship
// cannot run out of lives.
inline CombatRun combat_run(std::uint32_t seed, int asteroids, int ticks) {
  CombatRun run{std::make_unique<GameSimulation>(), 0.0f};
  GameSimulation& sim = *run.sim;
  sim.rng.seed(seed);
  sim.reset();
  sim.lives = 1000000;
  if (asteroids > 0) {
    spawn_pattern(sim.asteroids, WavePattern::UniformSphere, asteroids, 0.26f,
                  AsteroidMaterial::Rock, 15.0f, sim.rng);
  }
  for (int kind = 0; kind < 6; ++kind) {
    sim.spawn_enemy(static_cast<EnemyArchetype>(kind), AsteroidMaterial::Rock);
  }
  TickInputs in{};
  in.dt = 1.0f / 60.0f;
  in.playing = true;
  in.fire = true;
  for (int k = 0; k < ticks; ++k) {
    in.time += in.dt;
    sim.tick(in);
  }
  run.time = in.time;
  return run;
}

// `count` orbiting asteroids of every material, radii from 0.12 up to
// 0.12 + radius_spread, directions uniform in a cube (then normalised).
inline AsteroidPool orbiting_pool(int count, std::uint32_t seed, float radius_spread) {
  AsteroidPool pool;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int i = 0; i < count; ++i) {
    AsteroidSpec spec;
    spec.state = AsteroidState::Orbiting;
    spec.material = static_cast<AsteroidMaterial>(i % 3);
    spec.radius = 0.12f + radius_spread * (0.5f + 0.5f * u(rng));
    glm::vec3 d(u(rng), u(rng), u(rng));
    if (glm::length(d) < 1e-3f) d = {0.0f, 1.0f, 0.0f};
    spec.direction = glm::normalize(d);
    spawn_asteroid(pool, spec, rng);
  }
  return pool;
}

}  // namespace zelvo::bench
