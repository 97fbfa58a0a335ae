#pragma once

#include <cstdint>
#include <random>

#include <glm/vec3.hpp>

#include "asteroids/asteroid_pool.h"
#include "sim/records.h"

namespace zelvo {

enum class PhaseKind : std::uint8_t { Calm = 0, HeavyRocks = 1, Hostiles = 2, SmallRocks = 3, Chaos = 4 };

enum class Front : std::uint8_t {
  NearCluster = 0,
  HorizonRing = 1,
  OppositeMirror = 2,
  RotatingBelt = 3,
  PolarColumn = 4,
  LowSweep = 5,
};

enum class WavePattern : std::uint8_t { UniformSphere = 0 };

struct FrontParams {
  glm::vec3 axis{0.0f, 1.0f, 0.0f};
  float spread = 0.3f;
  float angle = 0.0f;
  float span = 1.0f;
};

// The ship's frame in simulation space, rebuilt by the playing step every tick.
struct ShipFrame {
  glm::vec3 forward{0.0f, 0.0f, -1.0f};
  glm::vec3 up{0.0f, 1.0f, 0.0f};
};

struct SpawnBatch {
  Front front = Front::NearCluster;
  FrontParams params{};
  ShipFrame frame{};
  std::int32_t count = 0;
  float size = 0.26f;
  AsteroidMaterial material{};
  float delay = 0.0f;
  float toughness = 1.0f;
  std::uint32_t seed = 0;
};

struct PhaseSpec {
  PhaseKind kind = PhaseKind::Calm;
  std::uint8_t scenario = 0;
  std::uint8_t extra_flags = 0;
  float duration = 30.0f;
  float intermission = 0.4f;
  float spawn_distance = 15.0f;
  float telegraph_lead = 1.0f;
  SpawnBatch batches[12] = {};
  std::int32_t batch_count = 0;
  std::int32_t enemy_groups = 0;
};

struct PhaseRuntime {
  PhaseSpec spec{};
  std::int32_t phase_index = 0;
  std::int32_t next_batch = 0;
  std::uint16_t telegraphed = 0;
  bool enemies_spawned = false;
  bool between_phases = false;
  float phase_start = 0.0f;
  float next_phase_time = 0.0f;
};

struct LevelDirector {
  PhaseRuntime runtime{};
  // Rolls phases only; reseeded from the simulation's engine when the run starts.
  std::mt19937 rng{std::random_device{"default"}()};
  std::int32_t phases_completed = 0;
  float difficulty = 0.0f;
  bool started = false;
};

// Appends `count` approaching asteroids of one material scattered by the pattern.
void spawn_pattern(AsteroidPool& pool, WavePattern pattern, int count, float radius, AsteroidMaterial material,
                   float distance, std::mt19937& rng);

}  // namespace zelvo
