/*
 * Drives GameSimulation one tick at a time and checks the rules of a playing frame: firing, bombs,
 * scoring, ship hits, the end of a run, popups and spawns. Most tests take a seeded simulation,
 * write the fields they need straight into it, build a TickInputs with a step length and a time,
 * call tick() and read the fields back. Results depend on the order inside a tick: the cooldown
 * runs down before the gun is tried, and a ship hit resets the multiplier before kills are scored.
 * State stays in the simulation between ticks, so a further tick in a test builds on the ones
 * before it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "asteroids/spawning.h"
#include "sim/game_simulation.h"
#include "sim/weapons.h"
#include "support/log_capture.h"
#include "tests/sim/sim_test_util.h"

namespace zelvo {
namespace {

using test::playing_frame;
using test::seeded_sim;

// An enemy shot resting on the ship's simulation-space position.
EnemyProjectile shot_at(glm::vec3 p) {
  EnemyProjectile s{};
  // Both ends of the last movement are the same point, so the swept touch test sees a shot that
  // stands still and hits by distance alone.
  s.position = p;
  s.previous_position = p;
  s.life = 2.0f;
  s.gravity_hold = 0.0f;
  return s;
}

// Fields are first set to values that differ from the opening ones, so a field that reset()
// skipped would still show the old value below.
TEST(GameSimulationReset, OpeningState) {
  auto sim = seeded_sim();
  sim->asteroids_invulnerable = true;
  sim->no_weapon_cooldown = true;
  sim->score = 900;
  sim->lives = 0;
  sim->bombs = 0;
  sim->multiplier = 5;
  sim->combo_window = 1.0f;
  sim->weapon = WeaponType::Shock;
  sim->game_over = true;
  sim->finale_active = true;
  sim->set_banner("FINALE");
  sim->player.heading = 1.0f;
  sim->director.phases_completed = 7;
  sim->director.started = true;
  // One ribbon is enough to tell a kept list from a cleared one; its size is checked after the
  // reset.
  sim->ribbons.emplace_back();
  sim->reset();

  EXPECT_EQ(sim->score, 0u);
  EXPECT_EQ(sim->lives, 2);
  EXPECT_EQ(sim->bombs, 2);
  EXPECT_EQ(sim->multiplier, 1);
  EXPECT_EQ(sim->combo_window, 3.5f);
  EXPECT_EQ(sim->combo_timer, 0.0f);
  EXPECT_EQ(sim->weapon, WeaponType::Orbital);
  EXPECT_FALSE(sim->game_over);
  EXPECT_FALSE(sim->finale_active);
  EXPECT_STREQ(sim->banner, "");
  EXPECT_EQ(sim->player.heading, 0.0f);
  EXPECT_EQ(sim->player.dash_meter, 0.4f);
  EXPECT_EQ(sim->director.phases_completed, 0);
  EXPECT_FALSE(sim->director.started);
  // The aim starts on the shell of radius 2.48, straight up the Y axis, which is also where the
  // ship starts.
  EXPECT_EQ(sim->aim_point, glm::vec3(0.0f, 2.48f, 0.0f));
  // Developer switches and the per-tick lists survive a reset.
  EXPECT_TRUE(sim->asteroids_invulnerable);
  EXPECT_TRUE(sim->no_weapon_cooldown);
  EXPECT_EQ(sim->ribbons.size(), 1u);
  EXPECT_TRUE(sim->projectiles.empty());
  EXPECT_TRUE(sim->particles.items.empty());
}

// The shell is cut into five azimuth slices of 2 pi / 5 = 1.2566371 rad, and asteroid i lies in
// slice i, so the opening rocks can't bunch up. The polar angle, measured from +Y where the ship
// starts, stays between 1.05 and 1.35 rad, which keeps the nearest rock more than 1 rad away from
// the ship.
TEST(GameSimulationReset, OpeningFieldIsFiveShuffledAsteroidsOnTheShell) {
  auto sim = seeded_sim(7);
  ASSERT_EQ(sim->asteroids.size(), 5u);
  std::map<AsteroidMaterial, int> materials;
  for (std::size_t i = 0; i < sim->asteroids.size(); ++i) {
    const glm::vec3 p = sim->asteroids.position[i];
    EXPECT_NEAR(glm::length(p), 2.48f, 1e-4f);
    EXPECT_EQ(sim->asteroids.state[i], AsteroidState::Orbiting);
    const float polar = std::acos(p.y / glm::length(p));
    EXPECT_GE(polar, 1.05f - 1e-4f);
    EXPECT_LE(polar, 1.35f + 1e-4f);
    // One asteroid in each fifth of the azimuth, in order.
    float azimuth = std::atan2(p.z, p.x);
    // atan2 returns values from -pi to pi, so the negative half is moved up by a full turn to
    // compare with slices counted from 0. An angle of -1.0 becomes 5.28 and falls in the last
    // slice.
    if (azimuth < 0.0f) azimuth += 6.2831855f;
    EXPECT_GE(azimuth, static_cast<float>(i) * 1.2566371f - 1e-4f) << i;
    EXPECT_LE(azimuth, static_cast<float>(i + 1) * 1.2566371f + 1e-4f) << i;
    ++materials[sim->asteroids.material[i]];
  }
  // The materials are shuffled over the slices, so only their totals are fixed and no index can be
  // tied to a material.
  EXPECT_EQ(materials[AsteroidMaterial::Rock], 2);
  EXPECT_EQ(materials[AsteroidMaterial::Gold], 2);
  EXPECT_EQ(materials[AsteroidMaterial::Ice], 1);

  // The engine is not reseeded: the next run opens differently.
  const glm::vec3 first = sim->asteroids.position[0];
  // `first` is a copy, so it still holds the old position after the reset has refilled the pool.
  sim->reset();
  ASSERT_EQ(sim->asteroids.size(), 5u);
  EXPECT_NE(sim->asteroids.position[0], first);
}

// The fire flag is set and the clock runs, yet only the cooldown may change: 0.2 - 0.05 = 0.15.
// Run time, shots and the threat list stay as they were.
TEST(GameSimulationTick, OutsidePlayNothingMovesButCooldownDecays) {
  auto sim = seeded_sim();
  sim->fire_cooldown = 0.2f;
  TickInputs in{};
  in.dt = 0.05f;
  in.time = 1.0f;
  in.fire = true;
  const GameOutcome out = sim->tick(in);
  EXPECT_FALSE(out.run_over);
  EXPECT_FLOAT_EQ(sim->fire_cooldown, 0.15f);
  EXPECT_EQ(sim->run_time, 0.0f);
  EXPECT_TRUE(sim->projectiles.empty());
  EXPECT_TRUE(sim->threat_positions.empty());
}

// Fire, bomb and movement are all requested in one paused frame, so a rule that forgets the pause
// check shows up in its own field: bombs, blasts, the jam time or the ship's orientation.
TEST(GameSimulationTick, PausedFrameDoesNothingButCooldown) {
  auto sim = seeded_sim();
  sim->fire_cooldown = 0.2f;
  TickInputs in = playing_frame(0.05f, 3.0f);
  in.paused = true;
  in.fire = true;
  in.bomb = true;
  in.input.move_y = 1.0f;
  sim->tick(in);
  EXPECT_FLOAT_EQ(sim->fire_cooldown, 0.15f);
  EXPECT_EQ(sim->run_time, 0.0f);
  EXPECT_EQ(sim->bombs, 2);
  EXPECT_TRUE(sim->bomb_blasts.empty());
  EXPECT_EQ(sim->bomb_jam_until, 0.0f);
  EXPECT_EQ(sim->player.orientation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));

  // Even with a ready weapon a paused frame fires nothing.
  sim->fire_cooldown = 0.0f;
  // The first tick could not prove this, because 0.15 s of cooldown would have blocked the shot
  // anyway. With the cooldown at zero only the pause can hold it back.
  sim->tick(in);
  EXPECT_TRUE(sim->projectiles.empty());
}

struct FireGateCase {
  WeaponType weapon;
  bool rapid;
  float expected_cooldown;
  std::size_t shots;
};

class FireGate : public ::testing::TestWithParam<FireGateCase> {};

// The full table value is expected after the tick, so the cooldown must be reduced by dt before
// the shot sets it, not after. The step of 0.001 s is shorter than the smallest cooldown of
// 0.00625 s, which keeps the gun blocked in the second tick for each row.
TEST_P(FireGate, SetsCooldownFromTheWeaponTable) {
  const FireGateCase c = GetParam();
  auto sim = seeded_sim();
  sim->weapon = c.weapon;
  sim->rapid_remaining = c.rapid ? 3.0f : 0.0f;
  TickInputs in = playing_frame(0.001f, 1.0f);
  in.fire = true;
  in.aim_point = glm::vec3(1.0f, 2.48f, 0.0f);
  sim->tick(in);
  EXPECT_FLOAT_EQ(sim->fire_cooldown, c.expected_cooldown);
  EXPECT_EQ(sim->projectiles.size(), c.shots);

  // While the cooldown runs, the fire flag fires nothing.
  sim->tick(in);
  EXPECT_EQ(sim->projectiles.size(), c.shots);
}

// The generator gives each case a readable name such as Shock_rapid. Google Test accepts only
// letters, digits and underscores here, and the names must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Weapons, FireGate,
                         ::testing::Values(FireGateCase{WeaponType::Orbital, false, 0.06f, 1},
                                           FireGateCase{WeaponType::Orbital, true, 0.03f, 1},
                                           FireGateCase{WeaponType::Beam, false, 0.0125f, 1},
                                           FireGateCase{WeaponType::Beam, true, 0.00625f, 1},
                                           FireGateCase{WeaponType::Shock, false, 0.25f, 5},
                                           FireGateCase{WeaponType::Shock, true, 0.125f, 5}),
                         [](const ::testing::TestParamInfo<FireGateCase>& case_info) {
                           const FireGateCase& c = case_info.param;
                           const std::string weapon = c.weapon == WeaponType::Orbital ? "Orbital"
                                                      : c.weapon == WeaponType::Beam  ? "Beam"
                                                                                      : "Shock";
                           return weapon + (c.rapid ? "_rapid" : "");
                         });

// Twelve ticks of 1 ms would give a single shot under the normal 0.06 s cooldown, so twelve shots
// show that neither the cooldown nor the cap applied.
TEST(GameSimulationFire, NoCooldownSwitchFiresEveryFrame) {
  auto sim = seeded_sim();
  sim->no_weapon_cooldown = true;
  TickInputs in = playing_frame(0.001f, 1.0f);
  in.fire = true;
  in.aim_point = glm::vec3(0.0f, 2.48f, -1.0f);
  for (int i = 0; i < 12; ++i) {
    sim->tick(in);
    EXPECT_EQ(sim->fire_cooldown, 0.0f);
  }
  // The orbital cap of six live shots is off as well.
  EXPECT_EQ(sim->projectiles.size(), 12u);
}

// A step of 0.07 s outlasts the 0.06 s cooldown, so the gun is ready in each of the ten ticks. Six
// shots fill the cap and the last four are refused. The cooldown still reads 0.06 at the end, so
// the refused attempt in the last tick set it again.
TEST(GameSimulationFire, CooldownIsSpentEvenWhenTheOrbitalCapRefuses) {
  auto sim = seeded_sim();
  TickInputs in = playing_frame(0.07f, 1.0f);
  in.fire = true;
  in.aim_point = glm::vec3(0.0f, 2.48f, -1.0f);
  for (int i = 0; i < 10; ++i) sim->tick(in);
  EXPECT_EQ(sim->projectiles.size(), 6u);
  EXPECT_FLOAT_EQ(sim->fire_cooldown, 0.06f);
}

// The aim point lies only 0.00005 from the ship, too close to give a usable direction, so the shot
// has to fall back to the ship's forward vector. The tiny step keeps ship and shots almost still
// while this is measured.
TEST(GameSimulationFire, DegenerateAimFiresAlongTheHeading) {
  auto sim = seeded_sim();
  sim->weapon = WeaponType::Shock;  // no jitter: the middle shot flies along the aim
  TickInputs in = playing_frame(1e-6f, 1.0f);
  in.fire = true;
  in.aim_point = glm::vec3(0.0f, 2.48f, 0.00005f);
  in.input.has_aim_heading = true;
  in.input.aim_heading = 1.5707964f;  // forward = (-1, 0, 0)
  sim->tick(in);
  ASSERT_EQ(sim->projectiles.size(), 5u);
  // The five shots form a fan, and index 2 is its centre.
  const Projectile& middle = sim->projectiles[2];
  const glm::vec3 v = glm::normalize(middle.velocity);
  EXPECT_NEAR(v.x, -1.0f, 1e-3f);
  // previous_position holds the place before this step's movement, which for a new shot is the
  // muzzle.
  EXPECT_NEAR(middle.previous_position.x, -0.1f, 1e-4f);  // muzzle 0.1 ahead of the ship
}

// A blast ages in the tick that creates it, so one tick of 0.1 s already leaves an age of 0.1.
// Four more bring it to 0.5 and it is still listed; the sixth reaches 0.6 and removes it.
TEST(GameSimulationBomb, DetonatesAndExpiresWithTheBlast) {
  auto sim = seeded_sim();
  TickInputs in = playing_frame(0.1f, 2.0f);
  in.bomb = true;
  sim->tick(in);
  EXPECT_EQ(sim->bombs, 1);
  ASSERT_EQ(sim->bomb_blasts.size(), 1u);
  EXPECT_FLOAT_EQ(sim->bomb_blasts[0].age, 0.1f);
  EXPECT_NEAR(glm::length(sim->bomb_blasts[0].position), 2.48f, 1e-4f);

  // The flag is dropped so that the second bomb isn't spent and no new blast hides the expiry of
  // the first.
  in.bomb = false;
  for (int i = 0; i < 4; ++i) sim->tick(in);
  ASSERT_EQ(sim->bomb_blasts.size(), 1u);
  sim->tick(in);  // age reaches 0.6: gone in the same step
  EXPECT_TRUE(sim->bomb_blasts.empty());
}

// One orbiting asteroid `angle` radians from the ship (at +Y) along +X.
void add_orbiting_asteroid(GameSimulation& sim, float angle) {
  AsteroidSpec spec{};
  spec.state = AsteroidState::Orbiting;
  spec.material = AsteroidMaterial::Rock;
  spec.radius = 0.26f;
  // Sine and cosine of the same angle make this a unit vector, measured from +Y towards +X. An
  // angle of 0.6 gives about (0.56, 0.83, 0).
  spec.direction = glm::vec3(std::sin(angle), std::cos(angle), 0.0f);
  spec.distance = 15.0f;
  spec.toughness = 1.0f;
  spawn_asteroid(sim.asteroids, spec, sim.rng);
}

// One bomb and two rocks: the near one dies and scores 100 at multiplier 1, which then climbs to
// 2. Thirteen ticks of 0.05 s make 0.65 s, long enough for the blast to expire but short of the
// 3.5 s combo window, so the multiplier is still up when it is read.
TEST(GameSimulationBomb, BlastKillsWhatItReachesAndScoresIt) {
  auto sim = seeded_sim();
  // The opening five asteroids have to go, or they would be counted among the whole bodies and
  // might add to the score.
  sim->asteroids.clear();
  // Hold the level director in an endless intermission so that no wave joins the field.
  sim->director.started = true;
  sim->director.runtime.between_phases = true;
  sim->director.runtime.next_phase_time = 1e9f;
  add_orbiting_asteroid(*sim, 0.6f);  // inside the 1 rad cap
  add_orbiting_asteroid(*sim, 2.0f);  // far outside it
  TickInputs in = playing_frame(0.05f, 1.0f);
  in.bomb = true;
  sim->tick(in);
  in.bomb = false;
  for (int i = 0; i < 12; ++i) sim->tick(in);
  EXPECT_TRUE(sim->bomb_blasts.empty());
  std::size_t whole_bodies = 0;
  for (std::size_t i = 0; i < sim->asteroids.size(); ++i) {
    // A destroyed rock can leave drifting fragments in the same pool, so the pool size says
    // nothing about kills. Only bodies in another state count as whole.
    if (sim->asteroids.state[i] != AsteroidState::Drifting) ++whole_bodies;
  }
  EXPECT_EQ(whole_bodies, 1u);
  EXPECT_EQ(sim->score, 100u);
  EXPECT_EQ(sim->multiplier, 2);
}

// The jam is stored as a point in time and not as a countdown: 7.0 + 0.35 = 7.35. The bomb count
// stays at 0 and doesn't go negative.
TEST(GameSimulationBomb, EmptyBombBayJams) {
  auto sim = seeded_sim();
  sim->bombs = 0;
  TickInputs in = playing_frame(0.016f, 7.0f);
  in.bomb = true;
  sim->tick(in);
  EXPECT_TRUE(sim->bomb_blasts.empty());
  EXPECT_FLOAT_EQ(sim->bomb_jam_until, 7.35f);
  EXPECT_EQ(sim->bombs, 0);
}

// Each kill adds 100 times the current multiplier and then raises the multiplier by one, up to 8.
// Three kills from 7 give 700 + 800 + 800 = 2300, and three from 1 give 100 + 200 + 300 = 600.
struct ScoreCase {
  std::int32_t multiplier_before;
  std::size_t kills;
  std::uint64_t score_added;
  std::int32_t multiplier_after;
};

class Scoring : public ::testing::TestWithParam<ScoreCase> {};

// The score starts at 1000 to show that kills add to it, and dt is 0 so that the combo timer can't
// interfere.
TEST_P(Scoring, KillsClimbTheMultiplierUpToEight) {
  const ScoreCase c = GetParam();
  auto sim = seeded_sim();
  sim->multiplier = c.multiplier_before;
  sim->score = 1000;
  sim->score_kills(c.kills, 0.0f);
  EXPECT_EQ(sim->score, 1000u + c.score_added);
  EXPECT_EQ(sim->multiplier, c.multiplier_after);
}

// The rows cover no kill, one kill, a climb within range, a climb that meets the limit on the way,
// and a start at the limit.
INSTANTIATE_TEST_SUITE_P(Combos, Scoring,
                         ::testing::Values(ScoreCase{1, 0, 0, 1}, ScoreCase{1, 1, 100, 2},
                                           ScoreCase{1, 3, 600, 4}, ScoreCase{7, 3, 2300, 8},
                                           ScoreCase{8, 2, 1600, 8}),
                         [](const ::testing::TestParamInfo<ScoreCase>& case_info) {
                           return "x" + std::to_string(case_info.param.multiplier_before) + "_kills" +
                                  std::to_string(case_info.param.kills);
                         });

// A kill refills the timer to the full window before the same step's dt is taken off. After that
// 2.9 s leaves about 0.1 s, and the next 0.1 s uses it up: the multiplier falls to 1 and the timer
// is held at exactly 0.
TEST(GameSimulationScoring, ComboWindowRunsOutToMultiplierOne) {
  auto sim = seeded_sim();
  sim->score_kills(2, 0.5f);
  EXPECT_EQ(sim->multiplier, 3);
  EXPECT_FLOAT_EQ(sim->combo_timer, 3.0f);  // window 3.5 less this step's dt
  sim->score_kills(0, 2.9f);
  EXPECT_EQ(sim->multiplier, 3);
  sim->score_kills(0, 0.1f);
  EXPECT_EQ(sim->multiplier, 1);
  EXPECT_EQ(sim->combo_timer, 0.0f);
  // A paused step (dt 0) leaves the combo running.
  sim->score_kills(1, 0.0f);
  sim->score_kills(0, 0.0f);
  EXPECT_EQ(sim->multiplier, 2);
  EXPECT_FLOAT_EQ(sim->combo_timer, 3.5f);
}

// Two shots rest on the ship, but one step may cost only one life. The timers are read at their
// full 1.5 and 0.24, so the hit sets them after any countdown in that step.
TEST(GameSimulationShipHit, EnemyShotTakesALifeThenTheShipIsShielded) {
  auto sim = seeded_sim();
  sim->multiplier = 5;
  sim->combo_timer = 2.0f;
  const glm::vec3 ship = sim->ship_position();
  sim->enemy_projectiles.items.push_back(shot_at(ship));
  sim->enemy_projectiles.items.push_back(shot_at(ship));
  sim->tick(playing_frame(0.01f, 1.0f));

  EXPECT_EQ(sim->lives, 1);
  EXPECT_EQ(sim->multiplier, 1);
  EXPECT_EQ(sim->combo_timer, 0.0f);
  EXPECT_FLOAT_EQ(sim->player.invulnerability, 1.5f);
  EXPECT_FLOAT_EQ(sim->player.stun_timer, 0.24f);
  // Only the first touching shot is consumed in a step.
  ASSERT_EQ(sim->enemy_projectiles.items.size(), 2u);
  // A life of -1 marks the shot as used up. The entry stays in the list for this step, which is
  // why the size is still 2.
  EXPECT_EQ(sim->enemy_projectiles.items[0].life, -1.0f);
  EXPECT_GT(sim->enemy_projectiles.items[1].life, 0.0f);

  // Next step: the second shot is consumed by the shielded ship.
  sim->tick(playing_frame(0.01f, 1.01f));
  // The shield from the first hit is still running, so the second shot costs nothing.
  EXPECT_EQ(sim->lives, 1);
  EXPECT_FALSE(sim->game_over);
}

// A skimmer away from the ship and an orbital shot that crosses it in the next step.
void add_doomed_skimmer(GameSimulation& sim, float dt) {
  // The point lies on the shell a quarter turn from the ship, so neither the skimmer nor the shot
  // can touch it.
  const glm::vec3 at(2.48f, 0.0f, 0.0f);
  sim.enemies.items.push_back(spawn_enemy(EnemyArchetype::Skimmer, at, AsteroidMaterial::Rock, sim.rng));
  Projectile shot{};
  shot.weapon = WeaponType::Orbital;
  shot.velocity = glm::vec3(0.0f, 0.0f, 2.0f);
  // The shot starts half a step's travel before the target, so the tick carries it through the
  // centre. With dt 0.01 and speed 2 it goes from z = -0.01 to z = 0.01. The dt passed here must
  // therefore match the dt of the tick that follows.
  shot.position = at - shot.velocity * (0.5f * dt);
  shot.previous_position = shot.position;
  shot.life = 5.0f;
  sim.projectiles.push_back(shot);
}

TEST(GameSimulationScoring, ShotKillScoresInThePlayingStep) {
  auto sim = seeded_sim();
  add_doomed_skimmer(*sim, 0.01f);
  sim->tick(playing_frame(0.01f, 1.0f));
  EXPECT_TRUE(sim->enemies.items.empty());
  EXPECT_EQ(sim->score, 100u);
  EXPECT_EQ(sim->multiplier, 2);
  EXPECT_FLOAT_EQ(sim->combo_timer, 3.5f - 0.01f);
}

// If the kill were scored before the hit, it would earn 500 and the later reset would leave the
// multiplier at 1. The result of 100 points and multiplier 2 is possible only with the hit first.
TEST(GameSimulationScoring, KillsInTheFrameOfAShipHitScoreAtMultiplierOne) {
  auto sim = seeded_sim();
  sim->multiplier = 5;
  sim->combo_timer = 2.0f;
  add_doomed_skimmer(*sim, 0.01f);
  sim->enemy_projectiles.items.push_back(shot_at(sim->ship_position()));
  sim->tick(playing_frame(0.01f, 1.0f));
  EXPECT_EQ(sim->lives, 1);
  EXPECT_EQ(sim->score, 100u);  // not 500: the hit reset the multiplier first
  EXPECT_EQ(sim->multiplier, 2);
}

// Losing the last life doesn't cut the current step short: the kill made in it still counts.
TEST(GameSimulationScoring, TheFrameThatLosesTheRunStillScoresItsKills) {
  auto sim = seeded_sim();
  sim->lives = 1;
  add_doomed_skimmer(*sim, 0.01f);
  sim->enemy_projectiles.items.push_back(shot_at(sim->ship_position()));
  sim->tick(playing_frame(0.01f, 1.0f));
  EXPECT_TRUE(sim->game_over);
  EXPECT_EQ(sim->score, 100u);
  // From the next frame on nothing is scored or moved.
  add_doomed_skimmer(*sim, 0.01f);
  sim->tick(playing_frame(0.01f, 1.01f));
  EXPECT_EQ(sim->score, 100u);
  // The first skimmer was removed in the losing frame. The one left is the second, which its shot
  // never reached because the playing step no longer ran.
  EXPECT_EQ(sim->enemies.items.size(), 1u);
}

TEST(GameSimulationShipHit, ShotTouchTestSweepsTheLastMovement) {
  const glm::vec3 ship(0.0f, 2.48f, 0.0f);
  struct Case {
    glm::vec3 previous;
    glm::vec3 position;
    bool touches;
  };
  // The last row is on a line through the ship but ends 0.2 before it, so the closest point must
  // be limited to the segment and not taken from the endless line.
  const Case cases[] = {
      {ship, ship + glm::vec3(0.059f, 0.0f, 0.0f), true},  // resting inside the radius
      {ship + glm::vec3(0.061f, 0.0f, 0.0f), ship + glm::vec3(0.061f, 0.0f, 0.0f), false},
      {ship + glm::vec3(0.5f, 0.0f, 0.0f), ship + glm::vec3(-0.5f, 0.0f, 0.0f), true},  // crossed it
      {ship + glm::vec3(0.5f, 0.05f, 0.0f), ship + glm::vec3(-0.5f, 0.05f, 0.0f), true},
      {ship + glm::vec3(0.5f, 0.07f, 0.0f), ship + glm::vec3(-0.5f, 0.07f, 0.0f), false},
      {ship + glm::vec3(0.5f, 0.0f, 0.0f), ship + glm::vec3(0.2f, 0.0f, 0.0f), false},  // stopped short
  };
  for (const Case& c : cases) {
    EnemyProjectile s{};
    s.previous_position = c.previous;
    s.position = c.position;
    EXPECT_EQ(enemy_shot_touches_ship(s, ship), c.touches) << c.position.x << "," << c.position.y;
  }
}

// The dash input is held as well as the state, so that the ship is still dashing when the tick
// tests for hits. An untouched invulnerability timer shows that no hit was applied at all.
TEST(GameSimulationShipHit, DashingShipKeepsItsLives) {
  auto sim = seeded_sim();
  sim->player.dashing = true;
  sim->player.dash_meter = 0.4f;
  sim->enemy_projectiles.items.push_back(shot_at(sim->ship_position()));
  TickInputs in = playing_frame(0.01f, 1.0f);
  in.input.dash = true;
  sim->tick(in);
  EXPECT_EQ(sim->lives, 2);
  EXPECT_EQ(sim->player.invulnerability, 0.0f);
}

TEST(GameSimulationShipHit, LastLifeEndsTheRunAfterTheDelay) {
  test::LogCapture log;
  auto sim = seeded_sim();
  sim->lives = 1;
  sim->enemy_projectiles.items.push_back(shot_at(sim->ship_position()));
  GameOutcome out = sim->tick(playing_frame(0.5f, 1.0f));
  EXPECT_TRUE(sim->game_over);
  EXPECT_EQ(sim->lives, 0);
  EXPECT_TRUE(log.contains("info|game over"));
  // The frame in which the run is lost already counts toward the delay.
  EXPECT_FLOAT_EQ(sim->game_over_delay, 0.5f);
  EXPECT_FALSE(out.run_over);

  // A lost run is frozen: the playing step no longer runs.
  const float run_time = sim->run_time;
  TickInputs in = playing_frame(0.5f, 1.5f);
  in.bomb = true;
  out = sim->tick(in);
  EXPECT_EQ(sim->run_time, run_time);
  // The bomb was requested but not used, since input is no longer handled after the run is lost.
  EXPECT_EQ(sim->bombs, 2);
  EXPECT_FALSE(out.run_over);  // 1.0 s

  TickInputs paused = in;
  paused.paused = true;
  out = sim->tick(paused);
  EXPECT_FALSE(out.run_over);
  EXPECT_FLOAT_EQ(sim->game_over_delay, 1.0f);

  out = sim->tick(playing_frame(0.5f, 2.0f));
  EXPECT_FALSE(out.run_over);  // 1.5 s
  out = sim->tick(playing_frame(0.3f, 2.3f));
  EXPECT_TRUE(out.run_over);  // 1.8 s
  EXPECT_FALSE(out.victory);

  // Every later unpaused tick reports it again, whatever the mode, until reset.
  TickInputs title{};
  title.dt = 0.016f;
  // These inputs don't ask for play, yet the finished run is still reported. Only a pause silences
  // it, and a reset ends it.
  EXPECT_TRUE(sim->tick(title).run_over);
  title.paused = true;
  EXPECT_FALSE(sim->tick(title).run_over);
  sim->reset();
  EXPECT_FALSE(sim->tick(playing_frame(0.016f, 3.0f)).run_over);
}

// Calls the hit rule directly, without a shot or a tick, to check the step from 100 to 99 as well
// as the one from 1 to 0 that ends the run.
TEST(GameSimulationShipHit, ManyLivesAreSpentOneAtATime) {
  auto sim = seeded_sim();
  sim->lives = 100;
  sim->apply_ship_hit(sim->ship_position(), glm::vec3(1.0f, 0.0f, 0.0f), kEnemyShotHitBurst);
  EXPECT_EQ(sim->lives, 99);
  // The shield given by the first hit is removed so that it can't influence the second.
  sim->player.invulnerability = 0.0f;
  sim->lives = 1;
  sim->apply_ship_hit(sim->ship_position(), glm::vec3(1.0f, 0.0f, 0.0f), kEnemyShotHitBurst);
  EXPECT_EQ(sim->lives, 0);
  EXPECT_TRUE(sim->game_over);
}

// One tick of 0.1 s turns the ages into 0.1, 1.1, 1.25 and 0.6. Only the third has passed the
// limit of 1.2 and is dropped.
TEST(GameSimulationPopups, AgeAndExpireAtOnePointTwoSeconds) {
  auto sim = seeded_sim();
  for (float age : {0.0f, 1.0f, 1.15f, 0.5f}) {
    PopupText p{};
    p.age = age;
    sim->popups.push_back(p);
  }
  sim->tick(playing_frame(0.1f, 1.0f));
  ASSERT_EQ(sim->popups.size(), 3u);
  std::vector<float> ages;
  for (const PopupText& p : sim->popups) ages.push_back(p.age);
  // Sorting keeps the test independent of the order in which removal leaves the remaining popups.
  std::sort(ages.begin(), ages.end());
  EXPECT_FLOAT_EQ(ages[0], 0.1f);
  EXPECT_FLOAT_EQ(ages[1], 0.6f);
  EXPECT_FLOAT_EQ(ages[2], 1.1f);
}

// A text of 200 characters is cut to 95 in the banner and to 23 in a popup, each followed by the
// terminating zero that strlen relies on. A null banner text counts as empty.
TEST(GameSimulationText, BannerAndPopupCopiesAreBoundedAndTerminated) {
  GameSimulation sim;
  const std::string long_text(200, 'x');
  sim.set_banner(long_text.c_str());
  EXPECT_EQ(std::strlen(sim.banner), 95u);
  sim.set_banner(nullptr);
  EXPECT_STREQ(sim.banner, "");
  PopupText p{};
  set_popup_text(p, long_text.c_str());
  EXPECT_EQ(std::strlen(p.text), 23u);
}

// The new rock joins the five of the opening field, so it has index 5 and the logged total is 6.
// Unlike those, it starts far out at 15 and flies in.
TEST(GameSimulationDev, SpawnAsteroidLogsTheNewTotal) {
  test::LogCapture log;
  auto sim = seeded_sim();
  sim->dev_spawn_asteroid(AsteroidMaterial::Gold, "gold");
  ASSERT_EQ(sim->asteroids.size(), 6u);
  EXPECT_TRUE(log.contains("info|spawned gold asteroid, total 6"));
  EXPECT_EQ(sim->asteroids.state[5], AsteroidState::Approaching);
  EXPECT_EQ(sim->asteroids.material[5], AsteroidMaterial::Gold);
  EXPECT_NEAR(glm::length(sim->asteroids.position[5]), 15.0f, 1e-3f);
}

// The start distance depends on the archetype: a Driller begins at 15, a Hunter directly on the
// shell at 2.48.
TEST(GameSimulationDev, SpawnEnemyUsesTheArchetypeRadius) {
  auto sim = seeded_sim();
  sim->spawn_enemy(EnemyArchetype::Driller, AsteroidMaterial::Gold);
  sim->spawn_enemy(EnemyArchetype::Hunter, AsteroidMaterial::Rock);
  ASSERT_EQ(sim->enemies.items.size(), 2u);
  EXPECT_NEAR(glm::length(sim->enemies.items[0].position), 15.0f, 1e-3f);
  EXPECT_NEAR(glm::length(sim->enemies.items[1].position), 2.48f, 1e-4f);
}

}  // namespace
}  // namespace zelvo
