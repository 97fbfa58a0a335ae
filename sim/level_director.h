#pragma once
// The level director: a run is a sequence of rolled phases, each a set of
// timed asteroid batches (laid out by a front) plus optional enemy groups.

#include <array>
#include <cstdint>
#include <random>

#include <glm/vec3.hpp>

#include "asteroids/asteroid_pool.h"

namespace zelvo {

struct AsteroidPool;
struct EnemyPool;
struct ParticlePool;

enum class PhaseKind : std::uint8_t {
  Calm = 0,
  HeavyRocks = 1,
  Hostiles = 2,
  SmallRocks = 3,
  Chaos = 4,
};

// Spatial layout of a batch; the layouts live in sim/spawn_batches.cpp.
enum class Front : std::uint8_t {
  NearCluster = 0,
  HorizonRing = 1,
  OppositeMirror = 2,
  RotatingBelt = 3,
  PolarColumn = 4,
  LowSweep = 5,
};

// Name used by the spawn-batch debug log; "?" for a value outside the enum.
const char* front_name(Front front);

// Bits of `ScenarioDef::extra_flags` / `PhaseSpec::extra_flags`.
enum class ScenarioFlag : std::uint8_t {
  RingBatch = 1,
  Hunters = 2,
  Turrets = 4,
  Swarmers = 8,
  Minelayers = 16,
};

constexpr bool has_flag(std::uint8_t flags, ScenarioFlag flag) {
  return (flags & static_cast<std::uint8_t>(flag)) != 0;
}

struct ScenarioDef {
  std::uint8_t id;
  PhaseKind kind;
  bool has_enemies;
  std::uint8_t extra_flags;
  bool fixed_front;
  Front front;  // only meaningful with fixed_front
  const char* name;
  float min_difficulty;
  std::int32_t weight;
};

inline constexpr std::array<ScenarioDef, 12> kScenarios{{
    {0, PhaseKind::Calm, false, 0, false, Front::NearCluster, "DRIFT", 0.0f, 30},
    {1, PhaseKind::SmallRocks, false, 0, false, Front::NearCluster, "CASCADE", 0.0f, 20},
    {2, PhaseKind::SmallRocks, false, static_cast<std::uint8_t>(ScenarioFlag::RingBatch), false,
     Front::NearCluster, "DEBRIS FIELD", 0.5f, 15},
    {3, PhaseKind::HeavyRocks, false, 0, false, Front::NearCluster, "STANDOFF", 0.0f, 20},
    {4, PhaseKind::HeavyRocks, false, 0, true, Front::OppositeMirror, "ENCIRCLEMENT", 0.5f, 15},
    {5, PhaseKind::Hostiles, true, 0, false, Front::NearCluster, "PACK", 0.0f, 25},
    {6, PhaseKind::Hostiles, false, 0, false, Front::NearCluster, "QUARRY", 0.0f, 12},
    {7, PhaseKind::Hostiles, true, static_cast<std::uint8_t>(ScenarioFlag::Hunters), false,
     Front::NearCluster, "STALKERS", 0.0f, 30},
    {8, PhaseKind::Hostiles, true, static_cast<std::uint8_t>(ScenarioFlag::Turrets), false,
     Front::NearCluster, "WATCHTOWER", 0.0f, 22},
    {9, PhaseKind::Hostiles, true, static_cast<std::uint8_t>(ScenarioFlag::Swarmers), false,
     Front::NearCluster, "SWARM RUSH", 0.5f, 22},
    {10, PhaseKind::Hostiles, true, static_cast<std::uint8_t>(ScenarioFlag::Minelayers), false,
     Front::NearCluster, "MINE FIELD", 0.4f, 22},
    {11, PhaseKind::Chaos, false, 0, false, Front::NearCluster, "MAELSTROM", 0.0f, 30},
}};

struct FrontParams {
  glm::vec3 axis{0.0f, 1.0f, 0.0f};  // great-circle axis of RotatingBelt
  float spread = 0.3f;               // cap half-angle (radians)
  float angle = 0.0f;                // arc centre (radians)
  float span = 1.0f;                 // arc length (radians)
};

// The ship's frame in simulation space: heading and zenith.
struct ShipFrame {
  glm::vec3 forward{0.0f, 0.0f, -1.0f};
  glm::vec3 up{0.0f, 1.0f, 0.0f};
};

inline constexpr int kMaxBatches = 12;

struct SpawnBatch {
  Front front = Front::NearCluster;
  FrontParams params{};
  ShipFrame frame{};  // copied in when the batch is telegraphed
  std::int32_t count = 0;
  float size = 0.26f;
  AsteroidMaterial material = AsteroidMaterial::Rock;
  float delay = 0.0f;  // seconds after the phase start
  float toughness = 1.0f;
  std::uint32_t seed = 0;  // seed of the batch's layout engine
};

struct PhaseSpec {
  PhaseKind kind = PhaseKind::Calm;
  std::uint8_t scenario = 0;
  std::uint8_t extra_flags = 0;
  float duration = 30.0f;
  float intermission = 0.4f;
  float spawn_distance = 15.0f;
  float telegraph_lead = 1.0f;
  std::array<SpawnBatch, kMaxBatches> batches{};
  std::int32_t batch_count = 0;
  std::int32_t enemy_groups = 0;
};

PhaseSpec roll_phase(int phase, float difficulty, std::mt19937& rng);

enum class WavePattern : std::uint8_t {
  UniformSphere = 0,  // directions uniform over the whole sphere
};

// Appends `count` approaching asteroids of one material scattered by the
// pattern, `radius` in size, starting at `distance` from the planet's centre
// (the developer spawns and the stress key). Defined with the batch emitters.
void spawn_pattern(AsteroidPool& pool, WavePattern pattern, int count, float radius,
                   AsteroidMaterial material, float distance, std::mt19937& rng);

namespace detail {
PhaseKind roll_kind(int phase, float difficulty, std::mt19937& rng);
std::uint8_t roll_scenario(PhaseKind kind, int phase, float difficulty, std::mt19937& rng);
// The difficulty is not used; it is part of the signature for symmetry with the other rolls.
Front pick_front(PhaseKind kind, float difficulty, std::mt19937& rng);
FrontParams default_params_for(Front front, std::mt19937& rng);
void plan_batches(PhaseSpec& spec, int phase, float difficulty, std::mt19937& rng);
AsteroidMaterial pick_material(int phase);
int scaled_count(int base, float difficulty);
}  // namespace detail

// State of the phase being run.
struct PhaseRuntime {
  PhaseSpec spec{};
  std::int32_t phase_index = 0;
  std::int32_t next_batch = 0;  // batches are emitted strictly in list order
  std::uint16_t telegraphed = 0;  // bit i: batch i has shown its telegraph
  bool enemies_spawned = false;
  bool between_phases = false;
  float phase_start = 0.0f;
  float next_phase_time = 0.0f;
};

std::uint32_t director_seed_from_device();

struct LevelDirector {
  PhaseRuntime runtime{};
  // Serves only the phase rolls; reseeded from the simulation's engine on the first update.
  std::mt19937 rng{director_seed_from_device()};
  std::int32_t phases_completed = 0;
  float difficulty = 0.0f;
  bool started = false;
};

// One step of the director. `now` is the pause-aware app time; `rng` is the
// simulation's shared engine (enemy groups, asteroid flags and bodies).
void update_phase(LevelDirector& director, AsteroidPool& asteroids, EnemyPool& enemies,
                  ParticlePool& particles, float now, std::mt19937& rng, const ShipFrame& ship);

std::int32_t count_approaching(const AsteroidPool& asteroids);
bool phase_clear_pending(const PhaseRuntime& runtime, const AsteroidPool& asteroids,
                         const EnemyPool& enemies);
float phase_timer_pressure(const PhaseRuntime& runtime, float now);
// Batches of the current phase not yet emitted, never negative.
std::int32_t pending_batches(const PhaseRuntime& runtime);

}  // namespace zelvo
