#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <glm/geometric.hpp>

#include "sim/game_simulation.h"
#include "sim/pickups.h"
#include "sim/random.h"
#include "tests/sim/sim_test_util.h"

namespace zelvo {
namespace {

using test::add_pickup;
using test::playing_frame;
using test::seeded_sim;

const glm::vec3 kShip(0.0f, 2.48f, 0.0f);

// A point on the shell `distance` (chord) away from the ship at +Y.
glm::vec3 near_ship(float distance) {
  const float angle = 2.0f * std::asin(distance / (2.0f * 2.48f));
  return 2.48f * glm::vec3(std::sin(angle), std::cos(angle), 0.0f);
}

TEST(SpawnPickup, DrawsAndDriftAxis) {
  std::mt19937 rng(5);
  PickupPool pool;
  const std::mt19937 before = rng;
  spawn_pickup(pool, PickupSpawn{glm::vec3(0.0f), PickupKind::Bomb}, rng);
  EXPECT_TRUE(pool.empty());
  EXPECT_EQ(rng, before);  // ignored requests draw nothing

  for (int i = 0; i < 50; ++i) {
    std::mt19937 expected = rng;
    const glm::vec3 p = 2.48f * glm::normalize(glm::vec3(0.3f, 1.0f, static_cast<float>(i) * 0.1f - 2.0f));
    // The drift axis is the tangent part of the first direction draw divided by its length.
    std::mt19937 direction_rng = rng;
    const glm::vec3 v = random_unit_direction(direction_rng);
    const glm::vec3 n = p / glm::length(p);
    const glm::vec3 a = v - glm::dot(v, n) * n;
    spawn_pickup(pool, PickupSpawn{p, PickupKind::Rapid}, rng);
    expected.discard(4);
    ASSERT_EQ(rng, expected);
    const std::size_t k = pool.size() - 1;
    EXPECT_EQ(pool.positions[k], p);
    EXPECT_EQ(pool.drift_axes[k], a / glm::length(a)) << i;
    EXPECT_NEAR(glm::length(pool.drift_axes[k]), 1.0f, 1e-5f);
    EXPECT_NEAR(glm::dot(pool.drift_axes[k], p), 0.0f, 1e-4f);
    EXPECT_GE(pool.drift_speeds[k], 0.02f);
    EXPECT_LT(pool.drift_speeds[k], 0.05f);
    EXPECT_GE(pool.seeds[k], 0.0f);
    EXPECT_LT(pool.seeds[k], 6.2831855f);
    EXPECT_EQ(pool.ages[k], 0.0f);
    EXPECT_EQ(pool.kinds[k], PickupKind::Rapid);
  }
}

TEST(UpdatePickups, DriftOnTheShellAndExpireAtTwelveSeconds) {
  PickupPool pool;
  add_pickup(pool, glm::vec3(2.48f, 0.0f, 0.0f), PickupKind::Bomb, 11.9f);
  add_pickup(pool, glm::vec3(0.0f, 2.48f, 0.0f), PickupKind::Rapid, 0.0f);
  pool.drift_speeds[1] = 0.05f;
  update_pickups(pool, 0.0f);
  EXPECT_EQ(pool.size(), 2u);
  EXPECT_EQ(pool.ages[1], 0.0f);

  update_pickups(pool, 0.1f);  // the first reaches 12 s; the second moves into its slot and is handled
  ASSERT_EQ(pool.size(), 1u);
  EXPECT_EQ(pool.kinds[0], PickupKind::Rapid);
  EXPECT_FLOAT_EQ(pool.ages[0], 0.1f);
  EXPECT_NEAR(glm::length(pool.positions[0]), 2.48f, 1e-5f);
  // Rotated by 0.005 rad about +Z.
  EXPECT_NEAR(pool.positions[0].x, -2.48f * std::sin(0.005f), 1e-5f);
}

TEST(CollectPickups, DistanceDelayAndEffects) {
  auto sim = seeded_sim();
  add_pickup(sim->pickups, near_ship(0.2199f), PickupKind::Bomb, 0.2f);
  add_pickup(sim->pickups, near_ship(0.2201f), PickupKind::Bomb, 0.2f);
  add_pickup(sim->pickups, kShip, PickupKind::Rapid, 0.13f);  // too young
  sim->collect_pickups();
  EXPECT_EQ(sim->bombs, 3);
  ASSERT_EQ(sim->popups.size(), 1u);
  EXPECT_STREQ(sim->popups[0].text, "BOMB +1");
  EXPECT_EQ(sim->popups[0].color, glm::vec3(1.0f, 0.78f, 0.3f));
  EXPECT_EQ(sim->popups[0].age, 0.0f);
  EXPECT_EQ(sim->pickups.size(), 2u);

  sim->rapid_remaining = 3.2f;
  // Removal moved the last pickup (the young rapid one) into the freed slot.
  ASSERT_EQ(sim->pickups.kinds[0], PickupKind::Rapid);
  sim->pickups.ages[0] = 0.14f;
  sim->collect_pickups();
  EXPECT_EQ(sim->rapid_remaining, 4.0f);  // set, not added
  ASSERT_EQ(sim->popups.size(), 2u);
  EXPECT_STREQ(sim->popups[1].text, "RAPID +4s");
  EXPECT_EQ(sim->popups[1].color, glm::vec3(0.45f, 0.95f, 1.0f));
  EXPECT_EQ(sim->pickups.size(), 1u);
}

TEST(CollectPickups, FullBombBayStillTakesThePickup) {
  auto sim = seeded_sim();
  sim->bombs = 5;
  add_pickup(sim->pickups, kShip, PickupKind::Bomb, 1.0f);
  add_pickup(sim->pickups, kShip, PickupKind::Bomb, 1.0f);
  add_pickup(sim->pickups, kShip, static_cast<PickupKind>(7), 1.0f);  // unknown: no effect, no popup
  sim->collect_pickups();
  EXPECT_EQ(sim->bombs, 5);
  EXPECT_TRUE(sim->pickups.empty());
  EXPECT_EQ(sim->popups.size(), 2u);
}

TEST(CollectPickups, InThePlayingStepPopupsAgeTheSameFrame) {
  auto sim = seeded_sim();
  add_pickup(sim->pickups, kShip, PickupKind::Rapid, 1.0f);
  sim->tick(playing_frame(0.05f, 1.0f));
  ASSERT_EQ(sim->popups.size(), 1u);
  EXPECT_FLOAT_EQ(sim->popups[0].age, 0.05f);
  // Collected before the rapid timer runs down in the same step.
  EXPECT_FLOAT_EQ(sim->rapid_remaining, 3.95f);
}

TEST(CollectPickups, ZeroStepCollectsButAPausedFrameDoesNot) {
  auto sim = seeded_sim();
  add_pickup(sim->pickups, kShip, PickupKind::Bomb, 1.0f);
  TickInputs paused = playing_frame(0.05f, 1.0f);
  paused.paused = true;
  sim->tick(paused);
  EXPECT_EQ(sim->bombs, 2);
  EXPECT_EQ(sim->pickups.ages[0], 1.0f);

  sim->tick(playing_frame(0.0f, 1.0f));  // unpaused, but no time passed
  EXPECT_EQ(sim->bombs, 3);
}

}  // namespace
}  // namespace zelvo
