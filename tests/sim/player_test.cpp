/*
 * Feeds Player fixed steps of input and checks its orientation, velocity, dash meter, bank and
 * contact recoil. The ship sits at a fixed point above the planet while orientation turns the
 * world beneath it, so its travel has to be read by undoing that rotation. Velocity is an angular
 * rate whose axis lies across the direction of travel: flying toward +X shows up in the z
 * component.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "sim/game_simulation.h"
#include "sim/player.h"

namespace zelvo {
namespace {

// The ship's simulation-space position for a world rotation.
glm::vec3 ship_of(const Player& p) {
  // The transpose of a rotation matrix is its inverse, so this holds only while orientation stays
  // a unit quaternion.
  return glm::transpose(glm::mat3_cast(p.orientation)) * glm::vec3(0.0f, 2.48f, 0.0f);
}

// The absolute value treats q and -q as the same rotation, and the cap keeps a w rounded slightly
// above 1 from turning acos into NaN.
float rotation_angle(const glm::quat& q) { return 2.0f * std::acos(std::min(1.0f, std::abs(q.w))); }

TEST(Player, ZeroStepChangesNothing) {
  Player p{};
  // A part-filled meter and a running timer would both change under any real step, and 0.2 is
  // enough to start a dash, so only the zero step can hold them still.
  p.dash_meter = 0.2f;
  p.invulnerability = 1.0f;
  p.velocity = glm::vec3(0.3f, 0.0f, 0.1f);
  const Player before = p;
  PlayerInput in{};
  in.move_y = 1.0f;
  in.dash = true;
  p.update(0.0f, in);
  EXPECT_EQ(p.dash_meter, before.dash_meter);
  EXPECT_EQ(p.invulnerability, before.invulnerability);
  EXPECT_EQ(p.velocity, before.velocity);
  EXPECT_EQ(p.orientation, before.orientation);
  EXPECT_FALSE(p.dashing);
}

TEST(Player, SteeringCarriesTheShipAcrossTheShell) {
  struct Case {
    float move_x, move_y;
    glm::vec3 expected_dir;  // simulation space, from the start at +Y
  };
  const Case cases[] = {
      {0.0f, 1.0f, {0.0f, 0.0f, -1.0f}},  // forward = -Z at heading 0
      {0.0f, -1.0f, {0.0f, 0.0f, 1.0f}},
      {1.0f, 0.0f, {1.0f, 0.0f, 0.0f}},
      {-1.0f, 0.0f, {-1.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    Player p{};
    PlayerInput in{};
    in.move_x = c.move_x;
    in.move_y = c.move_y;
    // One second at no more than 0.8 rad/s stays under a quarter turn, so the horizontal heading
    // is still well defined.
    for (int i = 0; i < 60; ++i) p.update(1.0f / 60.0f, in);
    const glm::vec3 s = ship_of(p);
    EXPECT_NEAR(glm::length(s), 2.48f, 1e-4f);
    EXPECT_NEAR(glm::length(p.velocity), 0.8f, 1e-5f);  // cruising rate reached
    // The great-circle path dips toward the planet; compare its horizontal heading.
    const glm::vec3 moved = glm::normalize(glm::vec3(s.x, 0.0f, s.z));
    EXPECT_GT(glm::dot(moved, c.expected_dir), 0.99f) << c.move_x << "," << c.move_y;
  }
}

TEST(Player, ComesToRestAndTheWorldStops) {
  Player p{};
  p.velocity = glm::vec3(0.8f, 0.0f, 0.0f);
  p.update(0.02f, PlayerInput{});
  EXPECT_NEAR(glm::length(p.velocity), 0.3f, 1e-5f);  // 25 rad/s^2 for 0.02 s
  // Braking could remove 0.5 in this step but only 0.3 is left, so the velocity must stop at
  // exactly zero instead of reversing.
  p.update(0.02f, PlayerInput{});
  EXPECT_EQ(p.velocity, glm::vec3(0.0f));
  const glm::quat still = p.orientation;
  p.update(0.02f, PlayerInput{});
  EXPECT_EQ(p.orientation, still);
}

TEST(Player, SkyTurnsAtASixthOfTheWorldRate) {
  Player p{};
  PlayerInput in{};
  in.move_x = 0.6f;
  in.move_y = 0.8f;
  for (int i = 0; i < 10; ++i) p.update(0.01f, in);
  const float world = rotation_angle(p.orientation);
  const float sky = rotation_angle(p.sky_orientation);
  EXPECT_GT(world, 0.0f);
  // The input direction is constant, so both rotations build up about one axis and their total
  // angles can be compared directly.
  EXPECT_NEAR(sky, 0.15f * world, 1e-4f);
  EXPECT_NEAR(glm::length(p.orientation), 1.0f, 1e-6f);
}

TEST(Player, BankLeansIntoTheTurnAndLevelsWhileDashing) {
  Player p{};
  PlayerInput in{};
  in.move_x = 1.0f;
  for (int i = 0; i < 60; ++i) p.update(1.0f / 60.0f, in);
  EXPECT_NEAR(p.bank, 0.4f, 1e-3f);  // target 0.4 * (move across the heading)
  in.move_x = -1.0f;
  for (int i = 0; i < 60; ++i) p.update(1.0f / 60.0f, in);
  EXPECT_NEAR(p.bank, -0.4f, 1e-3f);
  in.dash = true;
  // These 0.2 seconds are shorter than a full meter's dash, so the ship is still dashing when the
  // bank is checked.
  for (int i = 0; i < 20; ++i) p.update(0.01f, in);
  EXPECT_NEAR(p.bank, 0.0f, 0.1f);
}

TEST(Player, DashNeedsATenthOfTheMeterAndLastsAtMostItsFill) {
  Player p{};
  p.dash_meter = 0.09f;
  PlayerInput in{};
  in.dash = true;
  p.update(0.001f, in);  // refilled to 0.09033: still short
  EXPECT_FALSE(p.dashing);
  // The refill of about 0.33 per second adds 0.00033, giving 0.10003, so it must be applied before
  // the threshold is tested.
  p.dash_meter = 0.0997f;
  p.update(0.001f, in);  // refill lifts it over 0.1 in this step
  EXPECT_TRUE(p.dashing);

  Player full{};
  int steps = 0;
  full.update(0.01f, in);
  ASSERT_TRUE(full.dashing);
  // The step limit keeps a dash that never ends from hanging the test.
  while (full.dashing && steps < 100) {
    full.update(0.01f, in);
    ++steps;
  }
  EXPECT_EQ(full.dash_meter, 0.0f);
  EXPECT_NEAR(static_cast<float>(steps), 40.0f, 1.0f);

  // Releasing the key ends the dash at once.
  Player released{};
  released.update(0.01f, in);
  in.dash = false;
  released.update(0.01f, in);
  EXPECT_FALSE(released.dashing);
  // One dash step takes 0.4 to 0.39, and the step that ends the dash neither drains nor refills
  // the meter.
  EXPECT_NEAR(released.dash_meter, 0.39f, 1e-6f);
}

TEST(Player, DashFliesAlongTheHeadingWhateverTheKeys) {
  Player p{};
  PlayerInput in{};
  in.dash = true;
  in.has_aim_heading = true;
  in.aim_heading = -1.5707964f;  // forward = (+1, 0, 0)
  // Steers directly against the heading, so movement toward +X can only come from the dash.
  in.move_x = -1.0f;
  for (int i = 0; i < 10; ++i) p.update(0.01f, in);
  EXPECT_TRUE(p.dashing);
  // T = 4.4 * (cos h, 0, -sin h) = (0, 0, 4.4)
  EXPECT_NEAR(p.velocity.z, 4.4f, 1e-3f);
  const glm::vec3 s = ship_of(p);
  EXPECT_GT(s.x, 0.0f);
}

TEST(Player, ContactRecoil) {
  Player tiny{};
  tiny.velocity = glm::vec3(0.5f, 0.0f, 0.0f);
  // A push this short has no reliable direction and is ignored entirely, leaving even the velocity
  // alone.
  tiny.apply_contact_recoil(glm::vec3(5e-5f, 0.0f, 0.0f));
  EXPECT_EQ(tiny.stun_timer, 0.0f);
  EXPECT_EQ(tiny.velocity, glm::vec3(0.5f, 0.0f, 0.0f));

  Player vertical{};
  vertical.velocity = glm::vec3(0.5f, 0.0f, 0.0f);
  // A push straight along the ship's up axis has no sideways part, so it stops and stuns the ship
  // without impulse or spin.
  vertical.apply_contact_recoil(glm::vec3(0.0f, 3.0f, 0.0f));
  EXPECT_EQ(vertical.velocity, glm::vec3(0.0f));
  EXPECT_FLOAT_EQ(vertical.stun_timer, 0.24f);
  EXPECT_EQ(vertical.impulse, glm::vec3(0.0f));
  EXPECT_EQ(vertical.spin, 0.0f);

  // An obstacle at -X pushes the ship toward +X.
  Player side{};
  // The push has length 2 but the impulse is 1.5, so only its direction counts.
  side.apply_contact_recoil(glm::vec3(2.0f, 0.0f, 0.0f));
  EXPECT_NEAR(side.impulse.z, 1.5f, 1e-6f);  // (-r.z, 0, r.x) with r = +X
  EXPECT_NEAR(side.spin, 0.85f, 1e-6f);
  const PlayerInput none{};
  // Ten steps use 0.1 of the 0.24 second stun.
  for (int i = 0; i < 10; ++i) side.update(0.01f, none);
  EXPECT_GT(ship_of(side).x, 0.0f);
  // Stunned: no steering toward a target while the stun lasts.
  EXPECT_GT(side.stun_timer, 0.0f);
}

TEST(Player, ShipPositionMatchesTheTreadmill) {
  GameSimulation sim;
  PlayerInput in{};
  in.move_x = 0.3f;
  in.move_y = 0.7f;
  // Turns the world away from its starting orientation first, since an unrotated one would hide a
  // mismatch between the two conversions.
  for (int i = 0; i < 50; ++i) sim.player.update(0.02f, in);
  const glm::vec3 s = sim.ship_position();
  const glm::vec4 render = sim.treadmill() * glm::vec4(s, 1.0f);
  EXPECT_NEAR(render.x, 0.0f, 1e-5f);
  EXPECT_NEAR(render.y, 2.48f, 1e-5f);
  EXPECT_NEAR(render.z, 0.0f, 1e-5f);
}

}  // namespace
}  // namespace zelvo
