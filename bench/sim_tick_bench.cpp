// One playing frame of the whole simulation under the stress load: the
// thousand asteroids of the developer stress key, every enemy kind, a full
// particle ring, the weapon firing every frame.

#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "sim/game_simulation.h"
#include "asteroids/spawning.h"
#include "sim/level_director.h"
#include "sim/random.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

enum class Crowd { Approaching, Orbiting };

// The stress key's load: `count` asteroids either coming in from the far
// spawn radius (three scatters, as the key spawns them) or already orbiting on
// the shell, every enemy kind, a full particle ring.
std::unique_ptr<zelvo::GameSimulation> stressed_sim(int count, Crowd crowd) {
  auto sim = std::make_unique<zelvo::GameSimulation>();
  sim->rng.seed(1234u);
  sim->reset();
  sim->lives = 1000000;  // the load must not end the run
  sim->no_weapon_cooldown = true;
  if (crowd == Crowd::Approaching) {
    const int third = count / 3;
    zelvo::spawn_pattern(sim->asteroids, zelvo::WavePattern::UniformSphere, third, 0.26f,
                         zelvo::AsteroidMaterial::Rock, 15.0f, sim->rng);
    zelvo::spawn_pattern(sim->asteroids, zelvo::WavePattern::UniformSphere, third, 0.26f,
                         zelvo::AsteroidMaterial::Gold, 15.0f, sim->rng);
    zelvo::spawn_pattern(sim->asteroids, zelvo::WavePattern::UniformSphere, count - 2 * third, 0.26f,
                         zelvo::AsteroidMaterial::Ice, 15.0f, sim->rng);
  } else {
    sim->asteroids.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      zelvo::AsteroidSpec spec;
      spec.state = zelvo::AsteroidState::Orbiting;
      spec.material = static_cast<zelvo::AsteroidMaterial>(i % 3);
      spec.radius = zelvo::uniform_float(sim->rng, 0.12f, 0.3f);
      spec.direction = zelvo::random_unit_direction(sim->rng);
      spec.toughness = 1.0f;
      zelvo::spawn_asteroid(sim->asteroids, spec, sim->rng);
    }
  }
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

// Both benchmarks play exactly the same frames (same state, same inputs), so
// the difference of their figures is the cost of the render-scene hand-over.
// The stressed state is rebuilt (outside the timing) every four seconds of
// play, so the figure stays the cost of a crowded field rather than of an
// emptied one.
template <bool kWithScene>
void tick_stress(benchmark::State& state, Crowd crowd) {
  const int count = static_cast<int>(state.range(0));
  auto sim = stressed_sim(count, crowd);
  zelvo::TickInputs in{};
  in.dt = kFrame;
  in.playing = true;
  in.fire = true;
  in.aim_point = glm::vec3(0.5f, 2.48f, -0.3f);
  int frames = 0;
  std::size_t bodies = 0;
  for (auto _ : state) {
    in.time += kFrame;
    sim->aim_point = in.aim_point;
    benchmark::DoNotOptimize(sim->tick(in));
    if constexpr (kWithScene) benchmark::DoNotOptimize(sim->build_render_scene(in.time, true));
    bodies += sim->asteroids.size();
    if (++frames == 240) {
      state.PauseTiming();
      sim = stressed_sim(count, crowd);
      frames = 0;
      state.ResumeTiming();
    }
  }
  state.counters["asteroids"] = benchmark::Counter(static_cast<double>(bodies), benchmark::Counter::kAvgIterations);
  // Time per asteroid body and frame: the figure that must not grow with the crowd.
  state.counters["per_body"] = benchmark::Counter(static_cast<double>(bodies),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GameSimulationTickStress(benchmark::State& state) { tick_stress<false>(state, Crowd::Approaching); }
BENCHMARK(BM_GameSimulationTickStress)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_GameSimulationTickAndSceneStress(benchmark::State& state) { tick_stress<true>(state, Crowd::Approaching); }
BENCHMARK(BM_GameSimulationTickAndSceneStress)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A crowded shell: every body orbits from the first frame on.
void BM_GameSimulationTickCrowdedShell(benchmark::State& state) { tick_stress<false>(state, Crowd::Orbiting); }
BENCHMARK(BM_GameSimulationTickCrowdedShell)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
