#include <cstring>
#include <memory>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "sim/game_simulation.h"
#include "support/log_capture.h"

namespace zelvo {
namespace {

// A fresh run with an empty field and no particles whose director has started.
std::unique_ptr<GameSimulation> started_empty_run(unsigned seed) {
  auto sim = std::make_unique<GameSimulation>();
  sim->rng.seed(seed);
  sim->reset();
  sim->asteroids.clear();
  sim->particles.items.clear();
  sim->director.started = true;
  return sim;
}

// A run whose director has just finished nine phases and sits in a phase whose
// field is already clear, so its next step completes the tenth.
std::unique_ptr<GameSimulation> sim_at_last_phase() {
  auto sim = started_empty_run(31337);
  LevelDirector& d = sim->director;
  d.phases_completed = 9;
  d.difficulty = 1.2f;
  d.runtime = PhaseRuntime{};
  d.runtime.phase_index = 9;
  d.runtime.phase_start = 50.0f;
  d.runtime.spec.duration = 30.0f;
  return sim;
}

void set_all_states(AsteroidPool& pool, AsteroidState state) {
  for (AsteroidState& s : pool.state) s = state;
}

TEST(Finale, BeginsInTheFrameTheTenthPhaseEnds) {
  test::LogCapture log;
  auto sim = sim_at_last_phase();
  GameOutcome outcome{};
  sim->step_director_and_finale(60.0f, outcome);

  EXPECT_EQ(sim->director.phases_completed, 10);
  EXPECT_TRUE(sim->finale_active);
  EXPECT_FALSE(sim->finale_cleared);
  EXPECT_STREQ(sim->banner, "FINALE");
  EXPECT_FLOAT_EQ(sim->banner_until, 64.0f);
  EXPECT_TRUE(log.contains("info|finale begins"));
  EXPECT_FALSE(outcome.run_over);
  EXPECT_FALSE(outcome.victory);

  // Eight big rocks from evenly spaced points of one great circle, then two skimmers.
  ASSERT_EQ(sim->asteroids.size(), 8u);
  const AsteroidMaterial order[] = {AsteroidMaterial::Rock, AsteroidMaterial::Gold, AsteroidMaterial::Ice,
                                    AsteroidMaterial::Rock, AsteroidMaterial::Gold, AsteroidMaterial::Ice,
                                    AsteroidMaterial::Rock, AsteroidMaterial::Gold};
  const glm::vec3 normal = glm::normalize(glm::cross(sim->asteroids.position[0], sim->asteroids.position[2]));
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(sim->asteroids.material[i], order[i]);
    EXPECT_EQ(sim->asteroids.state[i], AsteroidState::Approaching);
    EXPECT_NEAR(glm::length(sim->asteroids.position[i]), 15.0f, 1e-3f);
    EXPECT_GT(sim->asteroids.radius[i], 0.55f);  // a compound body: the bound of its lobes
    EXPECT_NEAR(glm::dot(glm::normalize(sim->asteroids.position[i]), normal), 0.0f, 1e-4f);
    const std::size_t next = (i + 1) % 8;
    EXPECT_NEAR(glm::dot(glm::normalize(sim->asteroids.position[i]), glm::normalize(sim->asteroids.position[next])),
                0.70710678f, 1e-4f);
  }
  ASSERT_EQ(sim->enemies.items.size(), 2u);
  EXPECT_EQ(sim->enemies.items[0].archetype, EnemyArchetype::Skimmer);
  EXPECT_EQ(sim->enemies.items[0].material, AsteroidMaterial::Rock);
  EXPECT_EQ(sim->enemies.items[1].archetype, EnemyArchetype::Skimmer);
  EXPECT_EQ(sim->enemies.items[1].material, AsteroidMaterial::Ice);

  // The spawn flashes stand where the rocks start.
  ASSERT_GE(sim->particles.items.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    const Particle& p = sim->particles.items[i];
    EXPECT_NEAR(glm::length(p.position - sim->asteroids.position[i]), 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(p.life, 1.5f);
    EXPECT_FLOAT_EQ(p.max_life, 1.5f);
    EXPECT_FLOAT_EQ(p.size, 0.6f);
    EXPECT_EQ(p.flag_b, 2);
  }
}

TEST(Finale, ClearingTheFieldWinsOnceAndFreezesTheDirector) {
  test::LogCapture log;
  auto sim = sim_at_last_phase();
  GameOutcome outcome{};
  sim->step_director_and_finale(60.0f, outcome);
  ASSERT_TRUE(sim->finale_active);
  const PhaseRuntime runtime = sim->director.runtime;

  // Rocks still flying in (or orbiting) and live enemies hold the finale open.
  sim->step_director_and_finale(60.1f, outcome);
  EXPECT_FALSE(outcome.run_over);
  set_all_states(sim->asteroids, AsteroidState::Orbiting);
  sim->enemies.items.clear();
  sim->step_director_and_finale(60.2f, outcome);
  EXPECT_FALSE(outcome.run_over);
  set_all_states(sim->asteroids, AsteroidState::Drifting);
  sim->spawn_enemy(EnemyArchetype::Hunter, AsteroidMaterial::Rock);
  sim->step_director_and_finale(60.3f, outcome);
  EXPECT_FALSE(outcome.run_over);

  // Drifting fragments do not count.
  sim->enemies.items.clear();
  sim->step_director_and_finale(60.4f, outcome);
  EXPECT_TRUE(outcome.run_over);
  EXPECT_TRUE(outcome.victory);
  EXPECT_TRUE(sim->finale_cleared);
  EXPECT_TRUE(log.contains("info|finale cleared"));

  GameOutcome later{};
  sim->step_director_and_finale(61.0f, later);
  EXPECT_FALSE(later.run_over);
  EXPECT_EQ(sim->director.phases_completed, 10);
  EXPECT_EQ(sim->director.runtime.phase_index, runtime.phase_index);
  EXPECT_EQ(sim->director.runtime.next_phase_time, runtime.next_phase_time);
}

TEST(Finale, LosingTheLastLifeInTheClearingFrameIsADefeat) {
  auto sim = sim_at_last_phase();
  GameOutcome outcome{};
  sim->step_director_and_finale(60.0f, outcome);
  set_all_states(sim->asteroids, AsteroidState::Drifting);
  sim->enemies.items.clear();
  sim->game_over = true;  // the ship hit rule ran earlier in this playing step
  sim->step_director_and_finale(60.1f, outcome);
  EXPECT_FALSE(outcome.run_over);
  EXPECT_FALSE(outcome.victory);
  EXPECT_FALSE(sim->finale_cleared);
}

TEST(Finale, ClearedFinaleEndsTheRunThroughTick) {
  auto sim = sim_at_last_phase();
  TickInputs in{};
  in.playing = true;
  in.dt = 1.0f / 60.0f;
  in.time = 60.0f;
  GameOutcome outcome = sim->tick(in);
  ASSERT_TRUE(sim->finale_active);
  EXPECT_FALSE(outcome.run_over);
  set_all_states(sim->asteroids, AsteroidState::Drifting);
  sim->enemies.items.clear();
  in.time += in.dt;
  outcome = sim->tick(in);
  EXPECT_TRUE(outcome.run_over);
  EXPECT_TRUE(outcome.victory);
}

// The runner inside the playing step: a field that is cleared as soon as it
// appears ends each phase early; after the tenth the finale starts, and
// clearing it ends the run in victory in that very tick.
TEST(Finale, TenClearedPhasesThroughTickLeadToTheFinaleAndVictory) {
  auto sim = std::make_unique<GameSimulation>();
  sim->rng.seed(777);
  sim->reset();
  sim->lives = 100;
  TickInputs in{};
  in.playing = true;
  in.dt = 1.0f / 60.0f;
  int finale_frame = -1;
  int phases_seen = 0;
  int last_phase = -1;
  GameOutcome outcome{};
  for (int k = 0; k < 60 * 600 && !outcome.run_over; ++k) {
    in.time += in.dt;
    outcome = sim->tick(in);
    if (sim->director.runtime.phase_index != last_phase) {
      last_phase = sim->director.runtime.phase_index;
      ++phases_seen;
    }
    if (sim->finale_active && finale_frame < 0) {
      finale_frame = k;
      EXPECT_EQ(sim->director.phases_completed, 10);
      EXPECT_FALSE(outcome.run_over) << "no clear test in the frame the finale starts";
    }
    // Clear the field after every tick: rocks reach the shell and break, enemies die.
    sim->asteroids.clear();
    sim->enemies.items.clear();
  }
  EXPECT_EQ(phases_seen, 10);
  EXPECT_GE(finale_frame, 0);
  EXPECT_TRUE(outcome.run_over);
  EXPECT_TRUE(outcome.victory);
  EXPECT_TRUE(sim->finale_cleared);
  EXPECT_EQ(sim->director.phases_completed, 10);
  // Ten cleared phases raise the difficulty by 0.15 each.
  EXPECT_NEAR(sim->director.difficulty, 1.5f, 1e-4f);
}

TEST(DangerUpdate, FollowsTheFieldWhilePlayingAndSettlesOutsideIt) {
  auto sim = started_empty_run(5);
  LevelDirector& d = sim->director;
  d.runtime.phase_start = 0.0f;
  d.runtime.spec.duration = 20.0f;
  d.runtime.spec.batch_count = 3;
  d.runtime.next_batch = 1;  // two batches to come: threat 10

  sim->update_danger(true, 1.0f);
  EXPECT_EQ(sim->danger, DangerState::Alert);
  EXPECT_TRUE(sim->particles.items.empty());

  // Ten rocks flying in (8) and the phase timer at its end (8): 26, Danger and the ring.
  spawn_pattern(sim->asteroids, WavePattern::UniformSphere, 10, 0.26f, AsteroidMaterial::Rock, 15.0f, sim->rng);
  sim->update_danger(true, 20.0f);
  EXPECT_EQ(sim->danger, DangerState::Danger);
  EXPECT_EQ(sim->particles.items.size(), 14u);
  sim->update_danger(true, 20.0f);
  EXPECT_EQ(sim->particles.items.size(), 14u) << "the ring fires only on the rise";

  // Between phases the inputs are suppressed.
  d.runtime.between_phases = true;
  sim->update_danger(true, 21.0f);
  EXPECT_EQ(sim->danger, DangerState::Quiet);
  d.runtime.between_phases = false;

  sim->update_danger(true, 20.0f);
  EXPECT_EQ(sim->danger, DangerState::Danger);
  EXPECT_EQ(sim->particles.items.size(), 28u);
  sim->update_danger(false, 20.0f);
  EXPECT_EQ(sim->danger, DangerState::Quiet) << "outside play the level falls back within one tick";

  // During the finale there are no batches to come but the timer counts in full.
  sim->asteroids.clear();
  sim->finale_active = true;
  sim->update_danger(true, 0.0f);
  EXPECT_EQ(sim->danger, DangerState::Alert);
}

}  // namespace
}  // namespace zelvo
