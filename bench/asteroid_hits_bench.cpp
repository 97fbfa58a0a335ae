// The hit pass of one playing step against a crowded field (1000 asteroids on
// the orbit shell and 300 live shots, most of them near some asteroid), and its
// broad phase alone against a full scan at several field sizes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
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

// ------------------------------------------------------------ broad phase
// The grid against a full scan of the live pool that keeps the centres inside
// the same cell box, at several field sizes, with the bodies on the orbit shell
// or spread through the space around it. Only the broad phase is timed (one
// rebuild, then every shot's candidate list); before timing, both sides must
// give the same lists and the same swept hits. The scan keeps the cells of the
// centres per axis (computed once per pass, like the grid's rebuild) and
// compacts without branches, so it is a fair plain rival.

enum Layout : std::int64_t { kShell = 0, kSpread = 1 };

Field make_broad_field(std::size_t asteroid_count, Layout layout) {
  Field f = make_field(asteroid_count, 300);
  if (layout == kSpread) {
    std::mt19937 rng(4321);
    for (glm::vec3& p : f.live.position) p = uniform_float(rng, 1.2f, 6.0f) * random_unit_direction(rng);
    for (Projectile& p : f.shots) {
      const glm::vec3 start = uniform_float(rng, 1.2f, 6.0f) * random_unit_direction(rng);
      p.previous_position = start;
      p.position = start + 0.08f * random_unit_direction(rng);
    }
  }
  return f;
}

struct CellBox {
  float lo[3];
  float hi[3];
};

CellBox cell_box(glm::vec3 a, glm::vec3 b, float max_radius) {
  const float m = kAsteroidHitMargin + max_radius;
  const glm::vec3 lo = glm::floor(2.0f * (glm::min(a, b) - m));
  const glm::vec3 hi = glm::floor(2.0f * (glm::max(a, b) + m));
  return {{lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}};
}

struct ScanState {
  std::vector<float> cx, cy, cz;
  std::vector<std::uint32_t> index;
  float max_radius = 0.0f;
};

void rebuild_scan(ScanState& s, const AsteroidPool& live) {
  s.cx.clear();
  s.cy.clear();
  s.cz.clear();
  s.index.clear();
  s.max_radius = 0.0f;
  for (std::size_t i = 0; i < live.size(); ++i) {
    if (!(live.radius[i] > 0.0f)) continue;
    s.max_radius = std::max(s.max_radius, live.radius[i]);
    const glm::vec3 c = glm::floor(2.0f * live.position[i]);
    s.cx.push_back(c.x);
    s.cy.push_back(c.y);
    s.cz.push_back(c.z);
    s.index.push_back(static_cast<std::uint32_t>(i));
  }
}

// Branch-free: every index is written and the end moves on only for those
// inside, so the loop costs the same whatever the field looks like.
// `out` keeps the size of the pool; the candidates are its first n entries.
std::size_t scan_candidates(const ScanState& s, glm::vec3 a, glm::vec3 b, std::vector<std::uint32_t>& out) {
  const CellBox box = cell_box(a, b, s.max_radius);
  if (out.size() < s.index.size()) out.resize(s.index.size());
  std::uint32_t* dst = out.data();
  std::size_t n = 0;
  // Bitwise and of the comparisons' 0 or 1: no branch per bound.
  const auto within = [](auto v, auto lo, auto hi) {
    return static_cast<unsigned>(v >= lo) & static_cast<unsigned>(v <= hi);
  };
  for (std::size_t k = 0; k < s.index.size(); ++k) {
    const unsigned inside = within(s.cx[k], box.lo[0], box.hi[0]) & within(s.cy[k], box.lo[1], box.hi[1]) &
                            within(s.cz[k], box.lo[2], box.hi[2]);
    dst[n] = s.index[k];
    n += inside;
  }
  return n;
}

std::size_t test_candidates(const AsteroidPool& live, const Projectile& shot, const std::uint32_t* c, std::size_t n) {
  std::size_t hits = 0;
  for (const std::uint32_t i : std::span(c, n))
    hits += swept_projectile_asteroid_hit(shot.previous_position, shot.position, live.position[i], live.radius[i]).hit;
  return hits;
}

// Both sides must see the same candidates in the same order, or the figures
// compare different work.
bool same_candidates(const Field& f, std::size_t& tested, std::size_t& hits) {
  AsteroidSpatialHash hash;
  detail::rebuild_asteroid_grid(hash, f.live);
  ScanState scan;
  rebuild_scan(scan, f.live);
  std::vector<std::uint32_t> g, s;
  for (const Projectile& shot : f.shots) {
    detail::gather_asteroid_candidates(hash, shot.previous_position, shot.position, g);
    const std::size_t n = scan_candidates(scan, shot.previous_position, shot.position, s);
    if (!std::equal(g.begin(), g.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n))) return false;
    const std::size_t grid_hits = test_candidates(f.live, shot, g.data(), g.size());
    if (grid_hits != test_candidates(f.live, shot, s.data(), n)) return false;
    tested += n;
    hits += grid_hits;
  }
  return true;
}

void BM_BroadPhaseGrid(benchmark::State& state) {
  const Field f = make_broad_field(static_cast<std::size_t>(state.range(0)), static_cast<Layout>(state.range(1)));
  std::size_t tested = 0, hits = 0;
  if (!same_candidates(f, tested, hits)) {
    state.SkipWithError("grid and scan disagree");
    return;
  }
  auto hash = std::make_unique<AsteroidSpatialHash>();
  std::vector<std::uint32_t> candidates;
  for (auto _ : state) {
    detail::rebuild_asteroid_grid(*hash, f.live);
    for (const Projectile& shot : f.shots) {
      detail::gather_asteroid_candidates(*hash, shot.previous_position, shot.position, candidates);
      benchmark::DoNotOptimize(candidates.data());
    }
  }
  state.counters["candidates"] = static_cast<double>(tested);
  state.counters["hits"] = static_cast<double>(hits);
}

void BM_BroadPhaseScan(benchmark::State& state) {
  const Field f = make_broad_field(static_cast<std::size_t>(state.range(0)), static_cast<Layout>(state.range(1)));
  std::size_t tested = 0, hits = 0;
  if (!same_candidates(f, tested, hits)) {
    state.SkipWithError("grid and scan disagree");
    return;
  }
  ScanState scan;
  std::vector<std::uint32_t> candidates;
  for (auto _ : state) {
    rebuild_scan(scan, f.live);
    for (const Projectile& shot : f.shots) {
      benchmark::DoNotOptimize(scan_candidates(scan, shot.previous_position, shot.position, candidates));
      benchmark::DoNotOptimize(candidates.data());
    }
  }
  state.counters["candidates"] = static_cast<double>(tested);
  state.counters["hits"] = static_cast<double>(hits);
}

void broad_phase_args(benchmark::internal::Benchmark* b) {
  b->ArgNames({"bodies", "spread"});
  for (const std::int64_t layout : {kShell, kSpread})
    for (const std::int64_t n : {70, 1000, 3000, 10000}) b->Args({n, layout});
  b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_BroadPhaseGrid)->Apply(broad_phase_args);
BENCHMARK(BM_BroadPhaseScan)->Apply(broad_phase_args);

}  // namespace
