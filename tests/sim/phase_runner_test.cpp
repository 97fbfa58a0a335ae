/*
 * Steps update_phase at chosen absolute times and checks what it leaves in the director's runtime,
 * the asteroid, enemy and particle pools, and the random engines. A test enters either through a
 * fresh fixture, whose first step rolls the opening phase, or through start_with, which installs a
 * hand-made plan and bypasses that roll. Nothing else updates the pools between steps, so a test
 * must itself land asteroids or remove enemies before a phase can count as cleared. Batch times
 * are measured from phase_start.
 */
#include <cstdint>
#include <random>
#include <set>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "sim/enemies.h"
#include "sim/effects.h"
#include "sim/level_director.h"
#include "sim/spawn_batches.h"
#include "support/log_capture.h"

namespace zelvo {
namespace {

// The director with everything it touches, stepped at chosen times.
struct RunnerFixture {
  LevelDirector director{};
  AsteroidPool asteroids{};
  EnemyPool enemies{};
  ParticlePool particles{};
  // A fixed seed makes the rolled phases repeat exactly from run to run.
  std::mt19937 rng{2024};
  ShipFrame ship{};

  void step(float now) { update_phase(director, asteroids, enemies, particles, now, rng, ship); }

  // Every approaching asteroid reaches the shell.
  void land_all() {
    // Overwrites the state of each asteroid in the pool, orbiting ones included. Positions stay
    // put, which is enough here because the runner looks for asteroids still approaching.
    for (AsteroidState& s : asteroids.state) s = AsteroidState::Orbiting;
  }

  // Puts the director inside a started phase with a hand-made plan.
  void start_with(const PhaseSpec& spec, float now) {
    // With started already true, the next step uses this plan instead of rolling one. Replacing
    // the whole runtime also resets next_batch, telegraphed and phase_index, so a test that wants
    // another index must set it after this call.
    director.started = true;
    director.runtime = PhaseRuntime{};
    director.runtime.spec = spec;
    director.runtime.phase_start = now;
  }
};

SpawnBatch batch(Front front, int count, float delay, std::uint32_t seed) {
  SpawnBatch b{};
  b.front = front;
  b.count = count;
  b.delay = delay;
  b.seed = seed;
  return b;
}

// Packs the batches in argument order, with batch_count serving as the write index, so the list
// must fit in spec.batches. Enemy groups and flags keep their initial values; tests that need them
// set them on the result.
PhaseSpec plan(std::initializer_list<SpawnBatch> batches, float lead = 1.0f, float duration = 30.0f) {
  PhaseSpec spec{};
  spec.telegraph_lead = lead;
  spec.duration = duration;
  for (const SpawnBatch& b : batches) spec.batches[static_cast<std::size_t>(spec.batch_count++)] = b;
  return spec;
}

TEST(PhaseRunner, FirstCallRollsTheOpeningPhaseAndReleasesItsFirstBatchAtOnce) {
  RunnerFixture f;
  // Draws from a copy, so the fixture's own engine is still untouched when the step makes the real
  // draw.
  std::mt19937 peek = f.rng;
  const auto director_seed = static_cast<std::uint32_t>(peek());

  f.step(10.0f);
  const PhaseRuntime& rt = f.director.runtime;
  EXPECT_TRUE(f.director.started);
  EXPECT_EQ(rt.phase_index, 0);
  EXPECT_FLOAT_EQ(rt.phase_start, 10.0f);
  EXPECT_EQ(rt.spec.scenario, 0);
  ASSERT_EQ(rt.spec.batch_count, 1);

  // The director's engine was reseeded from one output of the shared one and
  // then used for the opening roll (one seed draw).
  std::mt19937 expect_director(director_seed);
  const auto first_batch_seed = static_cast<std::uint32_t>(expect_director());
  EXPECT_EQ(rt.spec.batches[0].seed, first_batch_seed);
  // Comparing whole engine states also catches surplus draws, which a matching seed alone would
  // not reveal.
  EXPECT_TRUE(f.director.rng == expect_director);

  EXPECT_EQ(rt.next_batch, 1);
  // Bit i of telegraphed stands for batch i, so 1u means only batch 0 has been marked.
  EXPECT_EQ(rt.telegraphed, 1u);
  EXPECT_EQ(f.particles.items.size(), 10u);
  ASSERT_EQ(f.asteroids.size(), 10u);
  // Particle i marks the spot of asteroid i, so the two pools can be compared index by index.
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_NEAR(glm::length(f.asteroids.position[i]), 3.0f, 1e-4f);
    EXPECT_NEAR(glm::length(f.particles.items[i].position - f.asteroids.position[i]), 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(f.particles.items[i].life, 0.4f);
  }
  EXPECT_FALSE(rt.between_phases) << "its asteroids are still approaching";
  EXPECT_EQ(f.director.phases_completed, 0);
}

TEST(PhaseRunner, ClearedPhaseRaisesDifficultyAndTheNextStartsAfterTheIntermission) {
  RunnerFixture f;
  f.step(0.0f);
  f.step(0.5f);
  EXPECT_FALSE(f.director.runtime.between_phases);

  f.land_all();
  f.step(1.0f);
  EXPECT_TRUE(f.director.runtime.between_phases);
  EXPECT_EQ(f.director.phases_completed, 1);
  EXPECT_FLOAT_EQ(f.director.difficulty, 0.15f);
  // Cleared at 1.0 plus an intermission of 0.4 gives 1.4.
  EXPECT_FLOAT_EQ(f.director.runtime.next_phase_time, 1.4f);
  EXPECT_FLOAT_EQ(phase_timer_pressure(f.director.runtime, 1.2f), 0.0f);

  // The intermission: nothing happens.
  const std::size_t particles = f.particles.items.size();
  const std::size_t asteroids = f.asteroids.size();
  // A copy of the engine exposes a stray draw during the intermission even if it left no mark in
  // the pools.
  const std::mt19937 shared = f.rng;
  f.step(1.3f);
  EXPECT_TRUE(f.director.runtime.between_phases);
  EXPECT_EQ(f.particles.items.size(), particles);
  EXPECT_EQ(f.asteroids.size(), asteroids);
  EXPECT_TRUE(f.rng == shared);
  EXPECT_EQ(f.director.phases_completed, 1);

  // Stepping to exactly next_phase_time shows that the bound is inclusive.
  f.step(1.4f);
  const PhaseRuntime& rt = f.director.runtime;
  EXPECT_FALSE(rt.between_phases);
  EXPECT_EQ(rt.phase_index, 1);
  EXPECT_FLOAT_EQ(rt.phase_start, 1.4f);
  EXPECT_FLOAT_EQ(rt.spec.spawn_distance, 15.0f);
  EXPECT_FLOAT_EQ(rt.spec.telegraph_lead, 1.0f);
  EXPECT_GT(f.particles.items.size(), particles) << "batches of delay 0 telegraph at once";
}

TEST(PhaseRunner, PhaseTimesOutWhileItsAsteroidsStillApproach) {
  RunnerFixture f;
  f.step(0.0f);
  const float duration = f.director.runtime.spec.duration;
  EXPECT_FLOAT_EQ(duration, 35.0f);
  f.step(duration - 0.01f);
  EXPECT_FALSE(f.director.runtime.between_phases);
  // Pressure is elapsed time over duration: 17.5 / 35 = 0.5, while 38 / 35 is capped at 1.
  EXPECT_FLOAT_EQ(phase_timer_pressure(f.director.runtime, duration * 0.5f), 0.5f);
  EXPECT_FLOAT_EQ(phase_timer_pressure(f.director.runtime, duration + 3.0f), 1.0f);
  f.step(duration);
  EXPECT_TRUE(f.director.runtime.between_phases);
  EXPECT_EQ(f.director.phases_completed, 1);
  // A timeout adds 0.06, less than the 0.15 earned by clearing the phase.
  EXPECT_FLOAT_EQ(f.director.difficulty, 0.06f);
}

TEST(PhaseRunner, BatchesTelegraphOneLeadAheadAndReleaseOnTheirDelay) {
  RunnerFixture f;
  // With the default lead of 1.0, batch 1 is marked at 101 and released at 102, and batch 2 is
  // marked at 104 and released at 105. Starting at 100 shows that delays count from phase_start,
  // not from zero.
  f.start_with(plan({batch(Front::NearCluster, 3, 0.0f, 1), batch(Front::PolarColumn, 4, 2.0f, 2),
                     batch(Front::HorizonRing, 5, 5.0f, 3)}),
               100.0f);
  f.step(100.5f);
  EXPECT_EQ(f.director.runtime.telegraphed, 0b001u);
  EXPECT_EQ(f.director.runtime.next_batch, 1);
  EXPECT_EQ(f.asteroids.size(), 3u);

  // Batch 1's telegraph shows at elapsed 1.0 with the ship's frame of that moment.
  ShipFrame then;
  then.up = glm::normalize(glm::vec3(1.0f, 1.0f, 0.0f));
  then.forward = glm::normalize(glm::vec3(-1.0f, 1.0f, 0.0f));
  f.ship = then;
  f.step(101.0f);
  EXPECT_EQ(f.director.runtime.telegraphed, 0b011u);
  EXPECT_EQ(f.director.runtime.next_batch, 1);
  EXPECT_EQ(f.particles.items.size(), 3u + 4u);

  // The ship turns away; the asteroids still come from the marked points.
  f.ship = ShipFrame{};
  // Just short of the release time, with the ship's frame already changed back, so a release that
  // read the current frame would miss the markers.
  f.step(101.99f);
  EXPECT_EQ(f.asteroids.size(), 3u);
  f.step(102.0f);
  ASSERT_EQ(f.asteroids.size(), 7u);
  // Batch 0 filled indices 0 to 2 in both pools, so batch 1 holds 3 to 6 in each.
  for (std::size_t i = 3; i < 7; ++i) {
    EXPECT_NEAR(glm::length(f.asteroids.position[i] - f.particles.items[i].position), 0.0f, 1e-4f);
    // Inside the 0.3-radian cap around the zenith of the frame they were marked with.
    EXPECT_GT(glm::dot(glm::normalize(f.asteroids.position[i]), then.up), 0.955f);
  }
  EXPECT_EQ(f.director.runtime.spec.batches[1].frame.up, then.up);
}

TEST(PhaseRunner, BatchesAreReleasedStrictlyInListOrder) {
  RunnerFixture f;
  f.start_with(plan({batch(Front::HorizonRing, 2, 3.0f, 1), batch(Front::HorizonRing, 6, 0.0f, 2)}), 0.0f);
  f.step(0.0f);
  // Batch 0 holds the telegraph loop too: the first untelegraphed batch whose time has not come stops it.
  EXPECT_EQ(f.director.runtime.telegraphed, 0u);
  EXPECT_EQ(f.asteroids.size(), 0u);
  // Batch 0 is marked at 3 - 1 = 2, which unblocks batch 1, already overdue, in the same step.
  // Release still waits for batch 0's delay at 3.0, when both come out together: 2 + 6 = 8.
  f.step(2.0f);
  EXPECT_EQ(f.director.runtime.telegraphed, 0b11u);
  EXPECT_EQ(f.asteroids.size(), 0u);
  f.step(3.0f);
  EXPECT_EQ(f.asteroids.size(), 8u);
  EXPECT_EQ(f.director.runtime.next_batch, 2);
}

TEST(PhaseRunner, TimeoutDropsUnreleasedBatchesAndTheNextPhaseStartsFresh) {
  RunnerFixture f;
  // The second batch's delay of 50 lies beyond the duration of 12, so the phase must end without
  // it.
  f.start_with(plan({batch(Front::HorizonRing, 2, 0.0f, 1), batch(Front::HorizonRing, 2, 50.0f, 2)}, 1.0f, 12.0f),
               0.0f);
  f.step(0.0f);
  f.land_all();
  f.step(6.0f);
  EXPECT_FALSE(f.director.runtime.between_phases) << "a batch is still to come";
  EXPECT_EQ(pending_batches(f.director.runtime), 1);
  f.step(12.0f);
  EXPECT_TRUE(f.director.runtime.between_phases);
  EXPECT_FLOAT_EQ(f.director.difficulty, 0.06f);
  EXPECT_EQ(f.asteroids.size(), 2u);

  f.step(12.4f);
  const PhaseRuntime& rt = f.director.runtime;
  EXPECT_EQ(rt.phase_index, 1);
  EXPECT_FALSE(rt.between_phases);
  // The mask keeps only bits at or above batch_count: with three batches, (1 << 3) - 1 = 7 and ~7
  // drops bits 0 to 2. A bit left there would come from the previous phase.
  EXPECT_EQ(rt.telegraphed & ~((1u << rt.spec.batch_count) - 1u), 0u);
  EXPECT_LE(rt.next_batch, rt.spec.batch_count);
}

TEST(PhaseRunner, LiveEnemiesHoldThePhaseOpen) {
  RunnerFixture f;
  PhaseSpec spec = plan({batch(Front::HorizonRing, 1, 0.0f, 1)});
  spec.enemy_groups = 1;
  spec.extra_flags = static_cast<std::uint8_t>(ScenarioFlag::Hunters);
  f.start_with(spec, 0.0f);
  f.step(0.0f);
  ASSERT_EQ(f.enemies.items.size(), 1u);
  EXPECT_TRUE(f.director.runtime.enemies_spawned);
  // Landing the asteroid leaves the hunter as the only thing holding the phase open.
  f.land_all();
  f.step(1.0f);
  EXPECT_EQ(f.enemies.items.size(), 1u) << "groups spawn once per phase";
  EXPECT_FALSE(f.director.runtime.between_phases);
  f.enemies.items.clear();
  f.step(2.0f);
  EXPECT_TRUE(f.director.runtime.between_phases);
  EXPECT_FLOAT_EQ(f.director.difficulty, 0.15f);
}

TEST(PhaseRunner, EnemyGroupsFollowTheScenarioFlags) {
  struct Case {
    std::uint8_t flags;
    int groups;
    int phase_index;
    std::set<EnemyArchetype> archetypes;
  };
  const Case cases[] = {
      {static_cast<std::uint8_t>(ScenarioFlag::Hunters), 2, 4, {EnemyArchetype::Hunter}},
      {static_cast<std::uint8_t>(ScenarioFlag::Turrets), 1, 4, {EnemyArchetype::Turret}},
      {static_cast<std::uint8_t>(ScenarioFlag::Minelayers), 1, 4, {EnemyArchetype::Minelayer}},
      {static_cast<std::uint8_t>(ScenarioFlag::Swarmers), 1, 4, {EnemyArchetype::Swarmer}},
      {0, 2, 4, {EnemyArchetype::Skimmer, EnemyArchetype::Driller}},
  };
  for (const Case& c : cases) {
    RunnerFixture f;
    PhaseSpec spec = plan({batch(Front::HorizonRing, 1, 0.0f, 1)});
    spec.enemy_groups = c.groups;
    spec.extra_flags = c.flags;
    f.start_with(spec, 0.0f);
    // Set after start_with, which resets the runtime. The expected gold material depends on this
    // index.
    f.director.runtime.phase_index = c.phase_index;
    f.step(0.0f);
    std::set<EnemyArchetype> seen;
    for (const Enemy& e : f.enemies.items) {
      seen.insert(e.archetype);
      const float want_radius = e.archetype == EnemyArchetype::Driller ? 15.0f : 2.48f;
      EXPECT_NEAR(glm::length(e.position), want_radius, 1e-4f);
      // phase 4: m = gold; the driller and minelayer are gold by their own rule.
      if (e.archetype != EnemyArchetype::Swarmer) {
        EXPECT_EQ(e.material, AsteroidMaterial::Gold);
      }
    }
    EXPECT_EQ(seen, c.archetypes) << "flags " << int{c.flags};
    // One swarmer group makes several enemies, while the other flags give one enemy per group.
    if (c.flags == static_cast<std::uint8_t>(ScenarioFlag::Swarmers)) {
      EXPECT_GE(f.enemies.items.size(), 4u);
      EXPECT_LE(f.enemies.items.size(), 6u);
      // A swarm is bunched around one point.
      for (const Enemy& e : f.enemies.items) {
        EXPECT_GT(glm::dot(glm::normalize(e.position), glm::normalize(f.enemies.items[0].position)), 0.8f);
      }
    } else {
      EXPECT_EQ(f.enemies.items.size(), static_cast<std::size_t>(c.groups));
    }
  }
}

TEST(PhaseRunner, TimerPressureAndPendingCounts) {
  PhaseRuntime rt{};
  rt.spec.duration = 20.0f;
  rt.phase_start = 5.0f;
  EXPECT_FLOAT_EQ(phase_timer_pressure(rt, 5.0f), 0.0f);
  EXPECT_FLOAT_EQ(phase_timer_pressure(rt, 15.0f), 0.5f);
  EXPECT_FLOAT_EQ(phase_timer_pressure(rt, 25.0f), 1.0f);
  EXPECT_FLOAT_EQ(phase_timer_pressure(rt, 99.0f), 1.0f);
  // A time before phase_start gives a negative elapsed time, -4 here, which is clamped to 0.
  EXPECT_FLOAT_EQ(phase_timer_pressure(rt, 1.0f), 0.0f);
  // A zero duration must yield 0 rather than a division by zero.
  rt.spec.duration = 0.0f;
  EXPECT_FLOAT_EQ(phase_timer_pressure(rt, 15.0f), 0.0f);
  rt.spec.duration = 20.0f;
  rt.between_phases = true;
  EXPECT_FLOAT_EQ(phase_timer_pressure(rt, 15.0f), 0.0f);

  rt.spec.batch_count = 3;
  rt.next_batch = 1;
  EXPECT_EQ(pending_batches(rt), 2);
  // A next_batch past the end counts as nothing pending: 3 - 5 is held at 0, not -2.
  rt.next_batch = 5;
  EXPECT_EQ(pending_batches(rt), 0);

  const AsteroidPool empty{};
  EXPECT_EQ(count_approaching(empty), 0);
}

TEST(PhaseRunner, BatchReleaseIsLoggedAtDebugLevel) {
  // The capture has to exist before the step, since the lines are written during it.
  test::LogCapture log(spdlog::level::debug);
  RunnerFixture f;
  f.start_with(plan({batch(Front::LowSweep, 4, 0.0f, 1), batch(Front::OppositeMirror, 2, 0.0f, 2)}), 0.0f);
  f.director.runtime.phase_index = 6;
  f.step(0.0f);
  EXPECT_TRUE(log.contains("debug|phase 6 batch 0 front=LowSweep count=4"));
  EXPECT_TRUE(log.contains("debug|phase 6 batch 1 front=OppositeMirror count=2"));
}

TEST(PhaseRunner, TenClearedPhasesFollowOneAnother) {
  RunnerFixture f;
  float now = 0.0f;
  int phases_seen = 0;
  std::set<int> indices;
  // The tick limit, 20000 * 0.05 = 1000 seconds, ends the loop if a phase never completes.
  for (int tick = 0; tick < 20000 && f.director.phases_completed < 10; ++tick) {
    now += 0.05f;
    f.step(now);
    indices.insert(f.director.runtime.phase_index);
    // The pilot clears the field instantly: approaching rocks land, enemies die.
    f.land_all();
    f.enemies.items.clear();
    // Counts ticks spent in an intermission, not phases, so only a value above zero is expected
    // below.
    if (f.director.runtime.between_phases) ++phases_seen;
  }
  EXPECT_EQ(f.director.phases_completed, 10);
  EXPECT_EQ(indices.size(), 10u);
  // Ten distinct indices with 9 as the largest means none was skipped; the loop stops before phase
  // 10 can start.
  EXPECT_EQ(*indices.rbegin(), 9);
  // All ten phases were cleared: 10 * 0.15 (in float steps).
  EXPECT_NEAR(f.director.difficulty, 1.5f, 1e-4f);
  EXPECT_GT(phases_seen, 0);
}

}  // namespace
}  // namespace zelvo
