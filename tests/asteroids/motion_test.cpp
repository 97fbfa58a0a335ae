/*
 * Steps pools of one to five bodies through time and checks capture onto the shell 2.48 from the
 * origin, ageing and removal, homing, split impulses, cooling and spin. A body is filled in as a
 * single record, pushed into the pool and read back by index from per-field arrays.
 * velocity_or_axis is a straight-line velocity while a body approaches and a unit turning axis
 * once it orbits, so state must be known before reading it. Engines get constant seeds, which
 * makes runs repeatable and lets a test detect draws by comparing engine states.
 */
#include "asteroids/motion.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

namespace zelvo {
namespace {

Asteroid orbiter(glm::vec3 position, glm::vec3 axis, float speed, float radius = 0.2f) {
  Asteroid a;
  a.state = AsteroidState::Orbiting;
  a.position = position;
  a.velocity_or_axis = axis;
  a.orbit_speed = speed;
  a.radius = radius;
  return a;
}

TEST(UpdateAsteroids, ZeroOrNegativeStepChangesNothing) {
  AsteroidPool pool;
  Asteroid a = orbiter({0, 2.48f, 0}, {1, 0, 0}, 0.05f);
  a.hit_flash = 0.1f;
  a.spin_rate = 1.0f;
  pool.push_back(a);
  // At speed 100 this body needs just 0.0002 s to get from 2.5 to 2.48, and capture draws from the
  // engine, so an unchanged engine shows that no capture was tried.
  Asteroid in;
  in.position = {0, 2.5f, 0};
  in.velocity_or_axis = {0, -100, 0};
  pool.push_back(in);
  pool.heat[0] = 2.0f;
  // NaN fails every ordered comparison, so a guard written as dt <= 0 would let it through; the
  // step may run only when dt > 0 holds.
  for (float dt : {0.0f, -0.5f, std::nanf("")}) {
    std::mt19937 rng(1);
    const std::mt19937 before = rng;
    AsteroidPool copy = pool;
    update_asteroids(copy, dt, rng, {0, 2.48f, 0});
    EXPECT_TRUE(rng == before);
    EXPECT_EQ(copy.position, pool.position);
    EXPECT_EQ(copy.heat, pool.heat);
    EXPECT_EQ(copy.hit_flash, pool.hit_flash);
    EXPECT_EQ(copy.state, pool.state);
  }
}

TEST(UpdateAsteroids, ApproachingBodyIsCapturedAndDrawnToTheShell) {
  AsteroidPool pool;
  Asteroid a;
  a.state = AsteroidState::Approaching;
  a.position = {0, 0, 2.5f};
  a.velocity_or_axis = {0, 0, -0.9f};
  a.radius = 0.2f;
  pool.push_back(a);
  std::mt19937 rng(5);
  std::mt19937 expected = rng;
  // The step carries the body 0.9 * 0.05 = 0.045 inward, from 2.5 to 2.455, which is inside the
  // shell. Capture and the first pull outward share this step: 0.125 of the 0.025 gap closes,
  // giving 2.458125.
  update_asteroids(pool, 0.05f, rng, {0, 2.48f, 0});
  expected.discard(3);  // two for the axis direction, one for the speed
  EXPECT_TRUE(rng == expected);
  EXPECT_EQ(pool.state[0], AsteroidState::Orbiting);
  EXPECT_EQ(pool.age[0], 0.0f);
  EXPECT_NEAR(pool.position[0].z, 2.455f + 0.025f * 0.125f, 1e-5f);
  EXPECT_NEAR(glm::dot(pool.velocity_or_axis[0], glm::vec3(0, 0, 1)), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::length(pool.velocity_or_axis[0]), 1.0f, 1e-5f);
  EXPECT_GE(pool.orbit_speed[0], 0.03f);
  EXPECT_LT(pool.orbit_speed[0], 0.09f);
}

// A body whose straight line passes outside the shell (a part split off an
// approaching body from an off-axis point) is captured where it stops coming
// closer, instead of flying out for ever.
TEST(UpdateAsteroids, ApproachingBodyThatMissesTheShellIsCapturedAtItsNearestPoint) {
  // No row enters 2.48 within the single step, so the outcome hangs on dot(position, velocity):
  // capture comes once it is zero or more, when the distance stops shrinking. In the third row z
  // goes from 0.01 to -0.005, past the nearest point at 2.6; in the last row the product is
  // already about +0.008.
  struct Case {
    glm::vec3 position;
    glm::vec3 velocity;
    bool captured;
  };
  const Case cases[] = {
      {{0, 0, 15.0f}, {0, 0, -0.9f}, false},           // straight in from the spawn distance
      {{2.0f, 0, 9.0f}, {0, 0, -0.9f}, false},         // off-axis but still closing in
      {{2.6f, 0, 0.01f}, {0, 0, -0.9f}, true},         // passes its nearest point in this step
      {{2.6f, 0, 0}, {0, 0.9f, 0}, true},              // tangential
      {{-1.95f, -0.2f, -1.91f}, {-0.34f, 0.79f, 0.26f}, true},  // already moving away
  };
  for (const Case& c : cases) {
    AsteroidPool pool;
    Asteroid a;
    a.state = AsteroidState::Approaching;
    a.position = c.position;
    a.velocity_or_axis = c.velocity;
    a.radius = 0.14f;
    pool.push_back(a);
    std::mt19937 rng(9);
    update_asteroids(pool, 1.0f / 60.0f, rng, {0, 2.48f, 0});
    EXPECT_EQ(pool.state[0] == AsteroidState::Orbiting, c.captured)
        << c.position.x << " " << c.position.y << " " << c.position.z;
    if (c.captured) {
      EXPECT_NEAR(glm::length(pool.velocity_or_axis[0]), 1.0f, 1e-5f);
      // Drawn toward the shell from there on.
      const float before = glm::length(pool.position[0]);
      for (int k = 0; k < 120; ++k) update_asteroids(pool, 1.0f / 60.0f, rng, {0, 2.48f, 0});
      EXPECT_LT(std::abs(glm::length(pool.position[0]) - 2.48f), std::abs(before - 2.48f) + 1e-6f);
    }
  }
}

TEST(UpdateAsteroids, LifetimesByFlagRadiusAndState) {
  struct Case {
    const char* what;
    AsteroidState state;
    std::uint32_t flags;
    float radius;
    float age_before;
    float dt;
    bool removed;
  };
  const auto mine = asteroid_flag(AsteroidFlags::Mine);
  const Case cases[] = {
      {"mine reaches 12 s", AsteroidState::Orbiting, mine, 0.5f, 11.9f, 0.1f, true},
      {"mine just short", AsteroidState::Orbiting, mine, 0.5f, 11.8f, 0.1f, false},
      {"small orbiter at 60 s", AsteroidState::Orbiting, 0, 0.26f, 59.9f, 0.1f, true},
      {"large orbiter never", AsteroidState::Orbiting, 0, 0.43f, 1000.0f, 0.1f, false},
      {"drifting at 8 s", AsteroidState::Drifting, 0, 0.43f, 7.9f, 0.1f, true},
      {"approaching has no lifetime", AsteroidState::Approaching, mine, 0.1f, 100.0f, 0.1f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AsteroidPool pool;
    Asteroid a = orbiter({0, 2.48f, 0}, {1, 0, 0}, 0.05f, c.radius);
    a.state = c.state;
    // Ten units out, one step moves the body 0.09, so it cannot be captured and stays approaching.
    // Its mine flag, small radius and age of 100 would each end it if it were orbiting.
    if (c.state == AsteroidState::Approaching) {
      a.position = {0, 10, 0};
      a.velocity_or_axis = {0, -0.9f, 0};
    }
    a.flags = c.flags;
    a.age = c.age_before;
    pool.push_back(a);
    std::mt19937 rng(2);
    update_asteroids(pool, c.dt, rng, {});
    EXPECT_EQ(pool.empty(), c.removed);
  }
}

// Entry 3 reaches 7.99 + 0.25 = 8.24 s and is dropped, and the last entry takes its slot. The loop
// must look at index 3 again: moving on would leave that flash at 1.0 and a double pass would give
// 0.5, where one pass gives 0.75.
TEST(UpdateAsteroids, RemovalRevisitsTheSameIndex) {
  AsteroidPool pool;
  for (int k = 0; k < 5; ++k) {
    Asteroid a = orbiter({0, 2.48f, 0}, {1, 0, 0}, 0.0f, 0.5f);
    a.hit_flash = 1.0f;
    a.trail_timer = static_cast<float>(k);  // tags the entry
    if (k == 3) {
      a.state = AsteroidState::Drifting;
      a.age = 7.99f;
    }
    pool.push_back(a);
  }
  std::mt19937 rng(3);
  update_asteroids(pool, 0.25f, rng, {});
  ASSERT_EQ(pool.size(), 4u);
  EXPECT_EQ(pool.trail_timer[3], 4.0f) << "the former last entry now sits at 3";
  for (float flash : pool.hit_flash) EXPECT_EQ(flash, 0.75f) << "every staying entry processed once";
}

TEST(UpdateAsteroids, HomingSteersAndSpeedsUpOnlyWithATarget) {
  const glm::vec3 pos{2.48f, 0, 0};
  AsteroidPool pool;
  Asteroid a = orbiter(pos, {0, 1, 0}, 0.04f, 0.5f);
  a.flags = asteroid_flag(AsteroidFlags::Homing);
  pool.push_back(a);

  // A target at the origin means there is none. The copy is taken first so that both runs start
  // from the same state.
  AsteroidPool no_target = pool;
  std::mt19937 rng(4);
  update_asteroids(no_target, 0.1f, rng, {0, 0, 0});
  EXPECT_EQ(no_target.velocity_or_axis[0], glm::vec3(0, 1, 0));
  EXPECT_EQ(no_target.orbit_speed[0], 0.04f);

  // Target at +Y: the wanted axis is n x T = X x Y = +Z, 90 degrees away.
  const glm::vec3 target{0, 2.48f, 0};
  update_asteroids(pool, 0.1f, rng, target);
  EXPECT_EQ(pool.orbit_speed[0], 0.09f);
  const float turned = std::acos(glm::dot(pool.velocity_or_axis[0], glm::vec3(0, 1, 0)));
  EXPECT_NEAR(turned, 0.08f, 1e-4f) << "at most 0.8 rad/s";
  // Four more seconds at 0.8 rad/s allow 3.2 rad of turning, well over the quarter turn needed, so
  // the axis has time to settle.
  for (int k = 0; k < 40; ++k) update_asteroids(pool, 0.1f, rng, target);
  // The body has moved; the axis now carries it toward the target along the shell.
  const glm::vec3 n = glm::normalize(pool.position[0]);
  // Taking away the part along n leaves the tangent that points at the target; n cross that
  // tangent is the axis whose turn carries the body there.
  const glm::vec3 toward = glm::normalize(glm::normalize(target) - glm::dot(glm::normalize(target), n) * n);
  EXPECT_NEAR(glm::dot(pool.velocity_or_axis[0], glm::cross(n, toward)), 1.0f, 1e-3f);
  EXPECT_GT(pool.position[0].y, 0.3f);
}

TEST(ApplySplitImpulse, PushAlongTheShellDecaysThenStops) {
  AsteroidPool pool;
  Asteroid a = orbiter({0, 2.48f, 0}, {1, 0, 0}, 0.0f, 0.5f);
  a.impulse = {1.8f, 0.5f, 0.0f};
  pool.push_back(a);
  apply_asteroid_split_impulse(pool, 0, 0.1f);
  EXPECT_NEAR(glm::length(pool.position[0]), 2.48f, 1e-5f);
  EXPECT_GT(pool.position[0].x, 0.17f);
  const glm::vec3 n = pool.position[0] / 2.48f;
  EXPECT_NEAR(glm::dot(pool.impulse[0], n), 0.0f, 1e-3f) << "radial part removed";
  int steps = 0;
  // Speed falls by a factor of about 0.942 a step, so some 48 steps bring 1.8 down to 0.1. The
  // step cap turns an impulse that never stops into a failed check instead of an endless loop.
  while (glm::length(pool.impulse[0]) > 0.0f && steps < 10000) {
    const float before = glm::length(pool.impulse[0]);
    apply_asteroid_split_impulse(pool, 0, 0.1f);
    if (glm::length(pool.impulse[0]) > 0.0f) {
      // Decay, less the bit that turns radial as the body moves round the shell.
      EXPECT_LE(glm::length(pool.impulse[0]), before * std::exp(-0.06f) + 1e-5f);
      // The fastest step goes about 0.18 / 2.48 = 0.073 rad round the shell, and cos(0.073) is
      // about 0.997, so the radial loss stays within the 1 percent allowed.
      EXPECT_GT(glm::length(pool.impulse[0]), 0.99f * before * std::exp(-0.06f));
    }
    ++steps;
  }
  EXPECT_LT(steps, 10000);
  EXPECT_EQ(pool.impulse[0], glm::vec3(0.0f)) << "zeroed once 0.1 or slower";

  // An approaching body is pushed but not held to the shell.
  AsteroidPool approach;
  Asteroid b;
  b.position = {0, 10, 0};
  b.impulse = {0, 1, 0};
  approach.push_back(b);
  apply_asteroid_split_impulse(approach, 0, 0.5f);
  EXPECT_EQ(approach.position[0], glm::vec3(0, 10.5f, 0));
}

TEST(UpdateAsteroids, HeatCoolsAndTimersRunWithoutSpin) {
  AsteroidPool pool;
  Asteroid a = orbiter({0, 2.48f, 0}, {1, 0, 0}, 0.0f, 0.5f);
  a.orientation = glm::normalize(glm::quat(0.9f, 0.1f, 0.2f, 0.3f));
  a.hit_flash = 0.3f;
  a.wounds = {AsteroidWound{{0, 1, 0}, 0.2f, 0.1f, 1.0f, 0.2f}};
  AsteroidLobe lobe;
  lobe.flash = 0.05f;
  lobe.wounds = {AsteroidWound{{0, 1, 0}, 0.2f, 0.1f, 1.0f, 0.2f}};
  a.lobes = {lobe};
  pool.push_back(a);
  pool.heat[0] = 3.0f;
  const glm::quat q0 = pool.orientation[0];
  std::mt19937 rng(8);
  // Heat of 3 lasts 4.5 s: 44 steps leave a little, and the 45th lands on zero give or take
  // rounding, hence the tolerance. One further step must clamp to an exact zero.
  for (int k = 0; k < 44; ++k) update_asteroids(pool, 0.1f, rng, {});
  EXPECT_GT(pool.heat[0], 0.0f);
  update_asteroids(pool, 0.1f, rng, {});
  EXPECT_NEAR(pool.heat[0], 0.0f, 1e-5f);
  update_asteroids(pool, 0.1f, rng, {});
  EXPECT_EQ(pool.heat[0], 0.0f) << "never negative";
  EXPECT_EQ(pool.orientation[0], q0);
  EXPECT_EQ(pool.hit_flash[0], 0.0f);
  EXPECT_EQ(pool.wounds[0][0].fresh, 0.0f);
  EXPECT_EQ(pool.lobes[0][0].flash, 0.0f);
  EXPECT_EQ(pool.lobes[0][0].wounds[0].fresh, 0.0f);
}

TEST(SpinAsteroidVisual, TurnsAboutTheWorldSpinAxis) {
  AsteroidPool pool;
  Asteroid a;
  a.spin_axis = {0, 0, 2};  // not unit: divided by its length
  a.spin_rate = 1.0f;
  pool.push_back(a);
  // A turn of 1.0 * 0.5 = 0.5 rad about +Z takes X to about (0.878, 0.479).
  spin_asteroid_visual(pool, 0, 0.5f);
  const glm::vec3 x = pool.orientation[0] * glm::vec3(1, 0, 0);
  EXPECT_NEAR(x.x, std::cos(0.5f), 1e-5f);
  EXPECT_NEAR(x.y, std::sin(0.5f), 1e-5f);
  EXPECT_NEAR(glm::length(pool.orientation[0]), 1.0f, 1e-6f);
}

}  // namespace
}  // namespace zelvo
