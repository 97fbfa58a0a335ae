// The hit pass of one playing step against a crowded field: 1000 asteroids on
// the orbit shell and 300 live shots, most of them near some asteroid.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include <glm/geometric.hpp>

#include "asteroids/hits.h"
#include "asteroids/spawning.h"
#include "sim/random.h"

namespace {

using namespace zelvo;

struct Field {
  AsteroidPool live;
  std::vector<Projectile> shots;
};

Field make_field(std::size_t asteroid_count, std::size_t shot_count) {
  std::mt19937 rng(1234);
  Field f;
  f.live.reserve(asteroid_count);
  for (std::size_t i = 0; i < asteroid_count; ++i) {
    AsteroidSpec spec;
    spec.state = AsteroidState::Orbiting;
    spec.material = static_cast<AsteroidMaterial>(i % 3);
    spec.radius = uniform_float(rng, 0.12f, 0.45f);
    spec.direction = random_unit_direction(rng);
    spec.toughness = 1.0f;
    spec.flags = i % 7 == 0 ? asteroid_flag(AsteroidFlags::Shielded) : 0u;
    spawn_asteroid(f.live, spec, rng);
  }
  for (std::size_t k = 0; k < shot_count; ++k) {
    Projectile p;
    p.weapon = static_cast<WeaponType>(k % 3);
    const glm::vec3 start = 2.48f * random_unit_direction(rng);
    const glm::vec3 step = 0.08f * random_unit_direction(rng);
    p.previous_position = start;
    p.position = start + step;
    p.life = 1.0f;
    f.shots.push_back(p);
  }
  return f;
}

void BM_ResolveProjectileAsteroidHits(benchmark::State& state) {
  const Field field = make_field(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  AsteroidPool staging;
  staging.reserve(64);
  ParticlePool particles;
  particles.items.reserve(kParticleCapacity);
  ShockwavePool shockwaves;
  std::vector<PickupSpawn> drops;
  std::mt19937 rng(99);
  std::size_t kills = 0;
  // The copies live outside the loop: assigning into them reuses their storage,
  // so neither the copy nor its release lands in the timed region.
  AsteroidPool live;
  std::vector<Projectile> shots;
  for (auto _ : state) {
    state.PauseTiming();
    live = field.live;
    shots = field.shots;
    drops.clear();
    state.ResumeTiming();
    kills += resolve_projectile_asteroid_hits(shots, live, particles, shockwaves, rng, staging, drops, 3.0f, false);
    benchmark::DoNotOptimize(live.position.data());
  }
  state.counters["kills_per_pass"] =
      benchmark::Counter(static_cast<double>(kills), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ResolveProjectileAsteroidHits)->Args({1000, 300})->Unit(benchmark::kMicrosecond);

}  // namespace
