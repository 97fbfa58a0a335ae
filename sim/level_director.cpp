/*
 * Plans the phases of a run and plays them out over time. roll_phase chooses a kind, then a
 * scenario, then the asteroid batches, in that order because each choice reads the ones before.
 * update_phase moves between a running phase and the pause after it: it spawns enemies, announces
 * batches, launches them, and ends the phase when the field is clear or time is up, raising the
 * difficulty that the next roll reads. Planning draws from director.rng and spawning from the
 * shared generator, so the number of draws made in play does not shift the plan.
 */
#include "sim/level_director.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <spdlog/spdlog.h>

#include "asteroids/spawning.h"
#include "sim/enemies.h"
#include "sim/random.h"
#include "sim/spawn_batches.h"

namespace zelvo {

namespace detail {
namespace {

constexpr std::size_t kFrontCount = 6;

// Relative chance of each front (columns, in `Front` order) per phase kind (rows).
constexpr std::array<std::array<std::int32_t, kFrontCount>, 6> kFrontWeights{{
    {40, 15, 5, 5, 20, 15},   // Calm
    {10, 30, 20, 25, 5, 10},  // HeavyRocks
    {50, 5, 5, 0, 20, 20},    // Hostiles
    {30, 20, 15, 10, 15, 10}, // SmallRocks
    {15, 25, 20, 15, 15, 10}, // Chaos
    {0, 0, 0, 0, 0, 0},
}};

}  // namespace
}  // namespace detail

namespace {

constexpr float kTwoPi = glm::two_pi<float>();

// First scenario of a kind in table order; DRIFT when the kind has none.
std::uint8_t first_scenario_of(PhaseKind kind) {
  for (const ScenarioDef& row : kScenarios) {
    if (row.kind == kind) return row.id;
  }
  return 0;
}

const ScenarioDef* scenario_row(std::uint8_t scenario) {
  // The id is used as an index, so a row's id must equal its place in kScenarios. An id past the
  // end gives null, which callers treat as no flags, no enemies and no fixed front.
  return scenario < kScenarios.size() ? &kScenarios[scenario] : nullptr;
}

struct GroupPlan {
  int base_count;
  float size;
  AsteroidMaterial material;
  float base_delay;
};

void append_batch(PhaseSpec& spec, Front front, const FrontParams& params, int count,
                  const GroupPlan& group, float delay, std::mt19937& rng) {
  if (spec.batch_count < 0 || spec.batch_count >= kMaxBatches) return;
  SpawnBatch& b = spec.batches[static_cast<std::size_t>(spec.batch_count)];
  b = SpawnBatch{};
  b.front = front;
  b.params = params;
  b.count = count;
  b.size = group.size;
  b.material = group.material;
  b.delay = delay;
  b.toughness = 1.0f;
  b.seed = static_cast<std::uint32_t>(rng());
  ++spec.batch_count;
}

void add_group(PhaseSpec& spec, Front front, const FrontParams& params, int n,
               const GroupPlan& group, std::mt19937& rng) {
  if (front == Front::RotatingBelt) {
    // The belt splits n over eight steps, rounding down but with at least one each: 18 gives 2 per
    // step, 16 in all, while 9 gives 1 per step, 8 in all.
    const int per_batch = n >= 16 ? n / 8 : 1;
    for (int j = 0; j < 8; ++j) {
      if (spec.batch_count >= kMaxBatches) break;
      FrontParams step = params;
      // Steps of 45 degrees close the circle after eight, and they come 0.4 s apart, the last 2.8
      // s after the first.
      step.angle = params.angle + static_cast<float>(j) * glm::pi<float>() / 4.0f;
      append_batch(spec, front, step, per_batch, group,
                   group.base_delay + 0.4f * static_cast<float>(j), rng);
    }
  } else {
    append_batch(spec, front, params, n, group, group.base_delay, rng);
  }
}

}  // namespace

const char* front_name(Front front) {
  switch (front) {
    case Front::NearCluster: return "NearCluster";
    case Front::HorizonRing: return "HorizonRing";
    case Front::OppositeMirror: return "OppositeMirror";
    case Front::RotatingBelt: return "RotatingBelt";
    case Front::PolarColumn: return "PolarColumn";
    case Front::LowSweep: return "LowSweep";
  }
  return "?";
}

namespace detail {

int scaled_count(int base, float difficulty) {
  float n = static_cast<float>(base) * (1.0f + 0.25f * difficulty);
  // Clamp before converting: an out-of-range float-to-int conversion is undefined.
  n = n >= 1.0f ? n : 1.0f;
  n = n <= 32.0f ? n : 32.0f;
  return static_cast<int>(n);
}

AsteroidMaterial pick_material(int phase) {
  // C++ keeps the sign of a negative remainder, so 3 is added before the second modulo: phase -1
  // gives 2, not -1.
  const int m = ((phase % 3) + 3) % 3;
  return static_cast<AsteroidMaterial>(m);
}

PhaseKind roll_kind(int phase, float difficulty, std::mt19937& rng) {
  // Phases 0 and 2 are fixed, and so is every fourth one from 3 on (3, 7, 11), which turns from
  // HeavyRocks to Chaos at difficulty 1. None of these uses a draw.
  if (phase == 0) return PhaseKind::Calm;
  if (phase == 2) return PhaseKind::Hostiles;
  if (phase % 4 == 3) return difficulty >= 1.0f ? PhaseKind::Chaos : PhaseKind::HeavyRocks;

  // One draw is read against running totals: at difficulty 1, u = 0.6 passes 0.25 and 0.5 but is
  // below 0.8, so the phase is Hostiles. Chaos can be drawn only from difficulty 1.5, with a
  // chance of 10%.
  const float u = zelvo::uniform_float(rng);
  if (difficulty < 0.5f) {
    if (u < 0.55f) return PhaseKind::Calm;
    if (u < 0.75f) return PhaseKind::SmallRocks;
    return PhaseKind::Hostiles;
  }
  if (difficulty < 1.5f) {
    if (u < 0.25f) return PhaseKind::Calm;
    if (u < 0.5f) return PhaseKind::HeavyRocks;
    if (u < 0.8f) return PhaseKind::Hostiles;
    return PhaseKind::SmallRocks;
  }
  if (u < 0.2f) return PhaseKind::Calm;
  if (u < 0.5f) return PhaseKind::HeavyRocks;
  if (u < 0.75f) return PhaseKind::Hostiles;
  if (u < 0.9f) return PhaseKind::SmallRocks;
  return PhaseKind::Chaos;
}

std::uint8_t roll_scenario(PhaseKind kind, int phase, float difficulty, std::mt19937& rng) {
  if (phase == 0 && kind == PhaseKind::Calm) return 0;
  if (phase == 2 && kind == PhaseKind::Hostiles) return 7;
  if (difficulty < 0.0f) return first_scenario_of(kind);

  std::int32_t total = 0;
  for (const ScenarioDef& row : kScenarios) {
    if (row.kind == kind && difficulty >= row.min_difficulty) total += row.weight;
  }
  // Nothing eligible (an unknown kind, a NaN difficulty): no draw.
  if (total <= 0) return first_scenario_of(kind);

  // r walks down the eligible weights, so the loop below must accept exactly the rows counted
  // above. With weights 3 and 2 the total is 5: r = 2 drops to -1 on the first row, while r = 3
  // drops to 0 there and to -2 on the second.
  std::int32_t r = zelvo::uniform_int(rng, 0, total - 1);
  for (const ScenarioDef& row : kScenarios) {
    if (row.kind != kind || !(difficulty >= row.min_difficulty)) continue;
    r -= row.weight;
    if (r < 0) return row.id;
  }
  return 0;
}

Front pick_front(PhaseKind kind, float difficulty, std::mt19937& rng) {
  (void)difficulty;
  const auto row_index = static_cast<std::size_t>(kind);
  if (row_index >= kFrontWeights.size()) return Front::NearCluster;
  const auto& row = kFrontWeights[row_index];
  std::int32_t total = 0;
  for (std::int32_t w : row) total += w;
  if (total <= 0) return Front::NearCluster;

  std::int32_t r = zelvo::uniform_int(rng, 0, total - 1);
  for (std::size_t f = 0; f < kFrontCount; ++f) {
    // The Calm row totals 100; r = 57 becomes 17, 2 and then -3, so the third column wins. A
    // weight of 0 leaves r as it was, not negative, so that front is never chosen.
    r -= row[f];
    if (r < 0) return static_cast<Front>(f);
  }
  return Front::NearCluster;
}

FrontParams default_params_for(Front front, std::mt19937& rng) {
  FrontParams params{};
  switch (front) {
    case Front::NearCluster:
      params.spread = 0.35f;
      break;
    case Front::PolarColumn:
      params.spread = 0.12f;
      break;
    case Front::RotatingBelt: {
      const float y = zelvo::uniform_float(rng, -1.0f, 1.0f);
      const float phi = zelvo::uniform_float(rng, 0.0f, kTwoPi);
      // A uniform height y with a uniform turn phi spreads the axis evenly over the sphere. The
      // max keeps rounding from handing sqrt a negative number.
      const float r = std::sqrt(std::max(0.0f, 1.0f - y * y));
      params.axis = glm::vec3(r * std::cos(phi), y, r * std::sin(phi));
      params.span = 0.6f;
      params.angle = zelvo::uniform_float(rng, 0.0f, kTwoPi);
      break;
    }
    case Front::LowSweep:
      params.span = 1.6f;
      params.angle = zelvo::uniform_float(rng, 0.0f, kTwoPi);
      break;
    case Front::HorizonRing:
    case Front::OppositeMirror:
      break;
  }
  return params;
}

// Reads spec.kind, spec.scenario and spec.extra_flags, so roll_phase must fill these first. Within
// a group the draws go front, parameters, then one seed per batch; another order would change the
// plan that a given seed yields.
void plan_batches(PhaseSpec& spec, int phase, float difficulty, std::mt19937& rng) {
  spec.batch_count = 0;
  const AsteroidMaterial m = pick_material(phase);
  const ScenarioDef* row = scenario_row(spec.scenario);

  auto group_front = [&](PhaseKind kind) {
    if (row != nullptr && row->fixed_front) return row->front;
    return pick_front(kind, difficulty, rng);
  };
  auto plan_one = [&](Front front, const GroupPlan& group) {
    const FrontParams params = default_params_for(front, rng);
    const int n = scaled_count(group.base_count, difficulty);
    add_group(spec, front, params, n, group, rng);
  };

  switch (spec.kind) {
    case PhaseKind::Calm:
      if (phase == 0) {
        // The opening wave is always NearCluster, whatever front its scenario names.
        plan_one(Front::NearCluster, {10, 0.26f, m, 0.0f});
      } else {
        const Front front = group_front(spec.kind);
        plan_one(front, {9, 0.26f, m, 0.0f});
      }
      break;
    case PhaseKind::HeavyRocks: {
      const Front front = group_front(spec.kind);
      plan_one(front, {12, 0.43f, m, 0.0f});
      break;
    }
    case PhaseKind::Hostiles: {
      const Front front = group_front(spec.kind);
      plan_one(front, {8, 0.26f, m, 0.0f});
      break;
    }
    case PhaseKind::SmallRocks: {
      const Front front = group_front(spec.kind);
      plan_one(front, {18, 0.15f, m, 0.0f});
      break;
    }
    case PhaseKind::Chaos: {
      constexpr std::array<float, 3> kSizes{0.26f, 0.26f, 0.15f};
      for (int i = 0; i < 3; ++i) {
        // Each Chaos group rolls a front of its own and ignores a fixed one. The groups start 1.5
        // s apart and take the three materials in turn, for example 2, 0, 1 when m is 2.
        const Front front = pick_front(PhaseKind::Chaos, difficulty, rng);
        const auto material = static_cast<AsteroidMaterial>((static_cast<int>(m) + i) % 3);
        plan_one(front, {8, kSizes[static_cast<std::size_t>(i)], material, 1.5f * static_cast<float>(i)});
      }
      break;
    }
  }

  // The ring comes on top of the kind's own groups and keeps its 10 rocks at every difficulty. It
  // is left out when the plan is already full.
  if (has_flag(spec.extra_flags, ScenarioFlag::RingBatch) && spec.batch_count < kMaxBatches) {
    SpawnBatch& b = spec.batches[static_cast<std::size_t>(spec.batch_count)];
    b = SpawnBatch{};
    b.front = Front::HorizonRing;
    b.count = 10;
    b.size = 0.15f;
    b.material = AsteroidMaterial::Rock;
    b.delay = 0.0f;
    b.toughness = 1.0f / 3.0f;
    b.seed = static_cast<std::uint32_t>(rng());
    ++spec.batch_count;
  }
}

}  // namespace detail

PhaseSpec roll_phase(int phase, float difficulty, std::mt19937& rng) {
  PhaseSpec spec{};
  spec.kind = detail::roll_kind(phase, difficulty, rng);
  spec.scenario = detail::roll_scenario(spec.kind, phase, difficulty, rng);
  const ScenarioDef* row = scenario_row(spec.scenario);
  spec.extra_flags = row != nullptr ? row->extra_flags : 0;
  // Each point of difficulty takes 4 s off: 23 s at 3, and the floor of 12 s from 5.75 on. The
  // latest delay planned is the last belt step of the third Chaos group, 3.0 + 2.8 = 5.8 s, which
  // fits in the shortest phase.
  spec.duration = std::clamp(35.0f - 4.0f * difficulty, 12.0f, 35.0f);
  if (phase == 0) {
    spec.spawn_distance = 3.0f;
    spec.telegraph_lead = 0.4f;
  } else {
    spec.telegraph_lead = 1.0f;
  }
  const bool has_enemies = row != nullptr && row->has_enemies;
  spec.enemy_groups = has_enemies ? (difficulty >= 2.0f ? 2 : 1) : 0;
  detail::plan_batches(spec, phase, difficulty, rng);
  return spec;
}

// ---------------------------------------------------------------------------
// Phase runner

std::uint32_t director_seed_from_device() {
  std::random_device device("default");
  return device();
}

namespace {

struct GroupMember {
  EnemyArchetype archetype;
  AsteroidMaterial material;
};


void spawn_one_enemy(EnemyPool& enemies, ParticlePool& particles, EnemyArchetype archetype,
                     const glm::vec3& position, AsteroidMaterial material, std::mt19937& rng) {
  Enemy e = spawn_enemy(archetype, position, material, rng);
  enemy_spawn_flash(particles, e.position, e.material);
  enemies.items.push_back(e);
}

void spawn_enemy_group(const PhaseRuntime& runtime, int group, EnemyPool& enemies,
                       ParticlePool& particles, std::mt19937& rng) {
  const std::uint8_t flags = runtime.spec.extra_flags;
  const AsteroidMaterial m = detail::pick_material(runtime.phase_index);

  const bool swarm = has_flag(flags, ScenarioFlag::Swarmers);
  GroupMember member{EnemyArchetype::Skimmer, m};
  // When a scenario carries several of these flags, the first match wins. With none of them, even
  // groups are Skimmers and odd ones Drillers, so a second group differs from the first.
  if (swarm) {
    member = {EnemyArchetype::Swarmer, m};
  } else if (has_flag(flags, ScenarioFlag::Minelayers)) {
    member = {EnemyArchetype::Minelayer, AsteroidMaterial::Gold};
  } else if (has_flag(flags, ScenarioFlag::Turrets)) {
    member = {EnemyArchetype::Turret, m};
  } else if (has_flag(flags, ScenarioFlag::Hunters)) {
    member = {EnemyArchetype::Hunter, m};
  } else if (group % 2 == 0) {
    member = {EnemyArchetype::Skimmer, m};
  } else {
    const EnemyArchetypeInfo* driller = enemy_archetype_info(EnemyArchetype::Driller);
    member = {EnemyArchetype::Driller, static_cast<AsteroidMaterial>(driller->material)};
  }

  const glm::vec3 d = zelvo::random_unit_direction(rng);
  const float radius = enemy_archetype_info(member.archetype)->spawn_radius;

  if (!swarm) {
    spawn_one_enemy(enemies, particles, member.archetype, d * radius, member.material, rng);
    return;
  }
  const int count = 4 + zelvo::uniform_int(rng, 0, 2);
  const auto [t1, t2] = detail::tangent_basis(d);
  for (int i = 0; i < count; ++i) {
    const float a = zelvo::uniform_float(rng, -0.18f, 0.18f);
    const float b = zelvo::uniform_float(rng, -0.18f, 0.18f);
    const auto material = static_cast<AsteroidMaterial>(zelvo::uniform_int(rng, 0, 2));
    // The sideways offsets leave the sphere; normalize brings the point back to it, so the four to
    // six swarmers stay close together at one spawn radius.
    const glm::vec3 position = glm::normalize(d + a * t1 + b * t2) * radius;
    spawn_one_enemy(enemies, particles, EnemyArchetype::Swarmer, position, material, rng);
  }
}

int planned_batches(const PhaseSpec& spec) { return std::clamp(spec.batch_count, 0, kMaxBatches); }

}  // namespace

std::int32_t count_approaching(const AsteroidPool& asteroids) {
  std::int32_t n = 0;
  for (const AsteroidState state : asteroids.state) {
    if (state == AsteroidState::Approaching) ++n;
  }
  return n;
}

bool phase_clear_pending(const PhaseRuntime& runtime, const AsteroidPool& asteroids,
                         const EnemyPool& enemies) {
  // Orbiting asteroids and fragments do not hold a phase open, and an empty field with batches
  // still to come does not end it.
  return runtime.next_batch >= runtime.spec.batch_count && count_approaching(asteroids) == 0 &&
         enemies.items.empty();
}

float phase_timer_pressure(const PhaseRuntime& runtime, float now) {
  // A duration of zero would be a zero divisor, so it reads as no pressure. Seven seconds into a
  // 35 s phase gives 0.2.
  if (runtime.between_phases || runtime.spec.duration <= 0.0f) return 0.0f;
  return std::clamp((now - runtime.phase_start) / runtime.spec.duration, 0.0f, 1.0f);
}

std::int32_t pending_batches(const PhaseRuntime& runtime) {
  return std::max(0, runtime.spec.batch_count - runtime.next_batch);
}

void update_phase(LevelDirector& director, AsteroidPool& asteroids, EnemyPool& enemies,
                  ParticlePool& particles, float now, std::mt19937& rng, const ShipFrame& ship) {
  PhaseRuntime& rt = director.runtime;
  float elapsed = 0.0f;

  if (!director.started) {
    director.rng.seed(static_cast<std::uint32_t>(rng()));
    rt = PhaseRuntime{};
    rt.spec = roll_phase(0, director.difficulty, director.rng);
    director.started = true;
    rt.phase_start = now;
  } else if (rt.between_phases) {
    if (now < rt.next_phase_time) return;
    rt.spec = roll_phase(rt.phase_index + 1, director.difficulty, director.rng);
    rt.phase_index += 1;
    rt.next_batch = 0;
    // Old bits would make the new batches skip their warning, and with it the ship frame that is
    // stored there.
    rt.telegraphed = 0;
    rt.enemies_spawned = false;
    rt.between_phases = false;
    rt.phase_start = now;
  } else {
    elapsed = now - rt.phase_start;
  }

  PhaseSpec& spec = rt.spec;
  if (!rt.enemies_spawned && spec.enemy_groups > 0) {
    for (int g = 0; g < spec.enemy_groups; ++g) spawn_enemy_group(rt, g, enemies, particles, rng);
    rt.enemies_spawned = true;
  }

  const int batch_count = planned_batches(spec);
  for (int i = std::max(0, rt.next_batch); i < batch_count; ++i) {
    // One bit per batch in a 16-bit mask, so batch indices must stay below 16.
    const auto bit = static_cast<std::uint16_t>(1u << i);
    if ((rt.telegraphed & bit) != 0) continue;
    SpawnBatch& batch = spec.batches[static_cast<std::size_t>(i)];
    if (elapsed < batch.delay - spec.telegraph_lead) break;
    // The ship's frame is frozen at the warning and reused at launch, so both work from the same
    // frame even if the ship has moved since.
    batch.frame = ship;
    detail::emit_batch_telegraph(particles, batch, spec.spawn_distance, spec.telegraph_lead);
    rt.telegraphed = static_cast<std::uint16_t>(rt.telegraphed | bit);
  }

  // Runs after the telegraph loop, which sets batch.frame, so a batch with delay 0 has its frame
  // when it goes out in the same call. Several due batches may go out at once, but strictly in
  // index order.
  while (rt.next_batch < batch_count) {
    const SpawnBatch& batch = spec.batches[static_cast<std::size_t>(rt.next_batch)];
    if (elapsed < batch.delay) break;
    detail::emit_batch_asteroids(asteroids, batch, spec.spawn_distance, rng);
    spdlog::debug("phase {} batch {} front={} count={}", rt.phase_index, rt.next_batch,
                  front_name(batch.front), batch.count);
    ++rt.next_batch;
  }

  // Clearing the field raises difficulty by 0.15 and running out of time by only 0.06, so a player
  // who clears phases meets harder ones sooner.
  if (phase_clear_pending(rt, asteroids, enemies)) {
    director.phases_completed += 1;
    director.difficulty += 0.15f;
  } else if (elapsed >= spec.duration) {
    director.phases_completed += 1;
    director.difficulty += 0.06f;
  } else {
    return;
  }
  rt.between_phases = true;
  rt.next_phase_time = now + std::max(0.0f, spec.intermission);
}

}  // namespace zelvo
