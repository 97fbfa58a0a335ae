// One playing frame of the whole simulation under the stress load: the
// thousand asteroids of the developer stress key, every enemy kind, a full
// particle ring, the weapon firing every frame.

#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "sim/game_simulation.h"
#include "sim/level_director.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

std::unique_ptr<zelvo::GameSimulation> stressed_sim() {
  auto sim = std::make_unique<zelvo::GameSimulation>();
  sim->rng.seed(1234u);
  sim->reset();
  sim->lives = 1000000;  // the load must not end the run
  sim->no_weapon_cooldown = true;
  // The stress key: three scatters, 1000 approaching asteroids in all.
  zelvo::spawn_pattern(sim->asteroids, zelvo::WavePattern::UniformSphere, 333, 0.26f, zelvo::AsteroidMaterial::Rock,
                       15.0f, sim->rng);
  zelvo::spawn_pattern(sim->asteroids, zelvo::WavePattern::UniformSphere, 333, 0.26f, zelvo::AsteroidMaterial::Gold,
                       15.0f, sim->rng);
  zelvo::spawn_pattern(sim->asteroids, zelvo::WavePattern::UniformSphere, 334, 0.26f, zelvo::AsteroidMaterial::Ice,
                       15.0f, sim->rng);
  for (int kind = 0; kind < 6; ++kind) {
    sim->spawn_enemy(static_cast<zelvo::EnemyArchetype>(kind), zelvo::AsteroidMaterial::Rock);
  }
  while (sim->particles.items.size() < zelvo::kParticleCapacity) {
    zelvo::Particle p{};
    p.position = glm::vec3(0.0f, 3.0f, 0.0f);
    p.life = 30.0f;
    p.max_life = 30.0f;
    p.size = 0.05f;
    sim->particles.push(p);
  }
  return sim;
}

// The stressed state is rebuilt (outside the timing) every few seconds of play,
// so the figure stays the cost of a crowded field rather than of an emptied one.
void BM_GameSimulationTickStress(benchmark::State& state) {
  auto sim = stressed_sim();
  zelvo::TickInputs in{};
  in.dt = kFrame;
  in.playing = true;
  in.fire = true;
  in.aim_point = glm::vec3(0.5f, 2.48f, -0.3f);
  int frames = 0;
  for (auto _ : state) {
    in.time += kFrame;
    sim->aim_point = in.aim_point;
    benchmark::DoNotOptimize(sim->tick(in));
    if (++frames == 240) {
      state.PauseTiming();
      sim = stressed_sim();
      frames = 0;
      state.ResumeTiming();
    }
  }
  state.counters["asteroids"] = static_cast<double>(sim->asteroids.size());
}
BENCHMARK(BM_GameSimulationTickStress)->Unit(benchmark::kMicrosecond);

// The same frame followed by the render-scene hand-over the shell asks for.
void BM_GameSimulationTickAndSceneStress(benchmark::State& state) {
  auto sim = stressed_sim();
  zelvo::TickInputs in{};
  in.dt = kFrame;
  in.playing = true;
  in.fire = true;
  int frames = 0;
  for (auto _ : state) {
    in.time += kFrame;
    benchmark::DoNotOptimize(sim->tick(in));
    benchmark::DoNotOptimize(sim->build_render_scene(in.time, true));
    if (++frames == 240) {
      state.PauseTiming();
      sim = stressed_sim();
      frames = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_GameSimulationTickAndSceneStress)->Unit(benchmark::kMicrosecond);

}  // namespace
