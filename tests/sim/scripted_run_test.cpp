/*
 * Plays whole runs from a fixed script and a seeded simulation, to catch faults that show only
 * when the systems interact. play feeds scripted_frame's inputs through tick and
 * build_render_scene, injects weapon changes and pickups, and condenses the run into a RunSummary.
 * One test checks bounds and finite values frame by frame, and the other requires two runs from
 * one seed to match exactly. The script depends only on the frame number and the accumulated time,
 * so the seed is the sole source of randomness.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "sim/game_simulation.h"
#include "tests/sim/sim_test_util.h"

namespace zelvo {
namespace {

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Frame k of a scripted pilot: weaving, firing in bursts, cycling weapons,
// bombing, dashing and pausing now and then. Frame times vary like a real clock.
TickInputs scripted_frame(int k, float app_time) {
  TickInputs in = test::playing_frame(k % 17 == 0 ? 0.033f : 0.0167f, app_time);
  // Pauses cover the first 5 frames of every seventh block of 40, starting in block 3: frames 120
  // to 124, then 400 to 404.
  in.paused = (k / 40) % 7 == 3 && k % 40 < 5;
  in.input.move_x = std::sin(static_cast<float>(k) * 0.05f);
  in.input.move_y = std::cos(static_cast<float>(k) * 0.031f);
  const float len = std::sqrt(in.input.move_x * in.input.move_x + in.input.move_y * in.input.move_y);
  // Two independent waves can reach a length of about 1.41, so longer vectors are scaled back to 1
  // and shorter ones keep their reduced strength.
  if (len > 1.0f) {
    in.input.move_x /= len;
    in.input.move_y /= len;
  }
  in.input.has_aim_heading = k % 3 == 0;
  in.input.aim_heading = static_cast<float>(k) * 0.02f;
  in.input.dash = k % 90 < 12;
  in.fire = k % 50 < 35;
  in.bomb = k % 75 == 10;
  const float a = static_cast<float>(k) * 0.07f;
  in.aim_point = glm::vec3(std::cos(a), 2.48f, std::sin(a) * 1.3f);
  return in;
}

struct RunSummary {
  std::uint64_t score = 0;
  std::size_t shots = 0;
  glm::vec3 first_shot{0.0f};
  glm::quat orientation{};
  // The next output of the simulation's engine reveals a differing number of draws even where the
  // visible state agrees.
  std::uint32_t next_draw = 0;
  std::size_t most_shots = 0;
  std::size_t most_blasts = 0;
  std::size_t most_popups = 0;
};

RunSummary play(unsigned seed, int frames, bool check_invariants) {
  auto sim = test::seeded_sim(seed);
  sim->lives = 100;  // the developer panel's grant: the script plays through contacts
  float app_time = 0.0f;
  std::uint64_t last_score = 0;
  RunSummary s;
  for (int k = 0; k < frames; ++k) {
    TickInputs in = scripted_frame(k, app_time);
    if (k % 120 == 60) {
      // The modulo wraps around the three weapon values. Clearing the cooldown below lets the new
      // weapon fire without waiting for the old one.
      sim->weapon = static_cast<WeaponType>((static_cast<int>(sim->weapon) + 1) % 3);
      sim->fire_cooldown = 0.0f;
    }
    if (k % 150 == 20) {
      // The pool keeps one array per property and an index ties them together, so all six arrays
      // must grow in step. The pickup lands on the ship to be collected: Rapid at frames 20 and
      // 320, Bomb at 170 and 470.
      sim->pickups.positions.push_back(sim->ship_position());
      sim->pickups.drift_axes.push_back(glm::vec3(1.0f, 0.0f, 0.0f));
      sim->pickups.drift_speeds.push_back(0.03f);
      sim->pickups.seeds.push_back(0.0f);
      sim->pickups.ages.push_back(0.0f);
      sim->pickups.kinds.push_back(k % 300 == 20 ? PickupKind::Rapid : PickupKind::Bomb);
    }
    sim->aim_point = in.aim_point;
    const GameOutcome out = sim->tick(in);
    const RenderScene scene = sim->build_render_scene(app_time, true);
    // The clock stands still during a pause and moves only after the scene is built, so the tick
    // and its scene see the same time.
    if (!in.paused) app_time += in.dt;
    s.most_shots = std::max(s.most_shots, sim->projectiles.size());
    s.most_blasts = std::max(s.most_blasts, sim->bomb_blasts.size());
    s.most_popups = std::max(s.most_popups, sim->popups.size());

    // After the first failure the run continues without further checks, which keeps one bad frame
    // from flooding the report. The peaks above are still recorded.
    if (!check_invariants || ::testing::Test::HasFailure()) continue;
    EXPECT_FALSE(out.run_over);
    EXPECT_GE(sim->score, last_score);
    last_score = sim->score;
    EXPECT_GE(sim->multiplier, 1);
    EXPECT_LE(sim->multiplier, 8);
    EXPECT_GE(sim->lives, 0);
    EXPECT_GE(sim->bombs, 0);
    EXPECT_LE(sim->bombs, 5);
    EXPECT_GE(sim->fire_cooldown, 0.0f);
    EXPECT_LE(sim->particles.items.size(), kParticleCapacity);
    EXPECT_LE(sim->shockwaves.items.size(), kShockwaveCapacity);
    EXPECT_LE(sim->projectiles.size(), 64u);
    EXPECT_LE(scene.lights.size(), kMaxSceneLights);
    EXPECT_NEAR(glm::length(sim->player.orientation), 1.0f, 1e-4f);
    EXPECT_TRUE(finite(sim->ship_position()));
    for (const Projectile& p : sim->projectiles) {
      EXPECT_TRUE(finite(p.position)) << "frame " << k;
      EXPECT_TRUE(finite(p.velocity)) << "frame " << k;
      // Expired shots must be gone by the end of the tick, not merely marked with zero life.
      EXPECT_GT(p.life, 0.0f);
    }
    for (const Particle& p : sim->particles.items) EXPECT_TRUE(finite(p.position)) << "frame " << k;
    for (std::size_t i = 0; i < sim->asteroids.size(); ++i) {
      EXPECT_TRUE(finite(sim->asteroids.position[i])) << "frame " << k;
    }
    for (const glm::vec3& p : sim->pickups.positions) EXPECT_TRUE(finite(p));
    for (const Ribbon& r : sim->ribbons) {
      for (int i = 0; i < r.count; ++i) EXPECT_TRUE(finite(r.points[i]));
    }
  }
  s.score = sim->score;
  s.shots = sim->projectiles.size();
  s.first_shot = sim->projectiles.empty() ? glm::vec3(0.0f) : sim->projectiles[0].position;
  s.orientation = sim->player.orientation;
  // Reading this output advances the engine, so it belongs after the last tick.
  s.next_draw = static_cast<std::uint32_t>(sim->rng());
  return s;
}

// 600 frames cover five weapon changes, four injected pickups and both pauses. The peaks checked
// at the end guard against a run that passes because nothing happened.
TEST(ScriptedRun, InvariantsHoldThroughAPlayedRun) {
  const RunSummary s = play(2024u, 600, true);
  // The script really exercised the weapons, bombs and pickups.
  EXPECT_GT(s.most_shots, 0u);
  EXPECT_GT(s.most_blasts, 0u);
  EXPECT_GT(s.most_popups, 0u);
  EXPECT_GT(s.score, 0u);  // shots and bombs killed something
}

TEST(ScriptedRun, SameSeedSameRun) {
  const RunSummary a = play(77u, 400, false);
  const RunSummary b = play(77u, 400, false);
  // Floats are compared exactly on purpose: with equal inputs and seed, even a last-bit difference
  // means that something outside them influenced the run.
  EXPECT_EQ(a.score, b.score);
  EXPECT_EQ(a.shots, b.shots);
  EXPECT_EQ(a.first_shot, b.first_shot);
  EXPECT_EQ(a.orientation, b.orientation);
  EXPECT_EQ(a.next_draw, b.next_draw);
}

}  // namespace
}  // namespace zelvo
