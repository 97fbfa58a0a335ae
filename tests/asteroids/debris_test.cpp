/*
 * Runs the particle emitters on seeded generators and checks the particles they add, their order
 * and the random draws they make. A std::mt19937 is copied before a call and compared after it:
 * equal states show that nothing was drawn, and discard(n) on the copy gives the state expected
 * after n draws. Draw counts matter because everything later in a seeded run takes its values from
 * the same stream.
 */
#include "asteroids/debris.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "sim/random.h"

namespace zelvo {
namespace {

// Lies on +Y, so outward is exactly (0, 1, 0) here and tangents lie in the XZ plane.
const glm::vec3 kOnShell{0.0f, 2.48f, 0.0f};

TEST(EmitImpactBurst, NothingForNoSparksOrAtTheCentre) {
  std::mt19937 rng(1);
  const std::mt19937 before = rng;
  ParticlePool particles;
  emit_impact_burst(particles, kOnShell, {1, 1, 1}, 0, 0.4f, 0.3f, rng);
  // At 0.00005 from the centre there is no usable outward direction, so the burst has to give up
  // before its first draw, as it does for zero sparks.
  emit_impact_burst(particles, {0.0f, 0.0f, 0.00005f}, {1, 1, 1}, 10, 0.4f, 0.3f, rng);
  EXPECT_TRUE(particles.items.empty());
  EXPECT_TRUE(rng == before);
}

TEST(EmitImpactBurst, SparksFlyAlongTheTangentPlane) {
  std::mt19937 rng(2);
  ParticlePool particles;
  const glm::vec3 pos{1.0f, 2.0f, -1.5f};
  emit_impact_burst(particles, pos, {4, 2, 0.5f}, 200, 0.4f, 0.3f, rng);
  // Fewer than the 200 requested may arrive, since a spark whose direction is close to radial is
  // dropped.
  ASSERT_GT(particles.items.size(), 150u);
  ASSERT_LE(particles.items.size(), 200u);
  for (const Particle& p : particles.items) {
    ASSERT_NEAR(glm::dot(p.velocity, glm::normalize(pos)), 0.0f, 1e-5f);
    const float speed = glm::length(p.velocity);
    // Speed runs from 0.6 to 1 times the 0.4 asked for, so 0.24 to 0.4, and life from 0.7 to 1
    // times 0.3, so 0.21 to 0.3.
    ASSERT_GE(speed, 0.4f * 0.6f - 1e-5f);
    ASSERT_LE(speed, 0.4f + 1e-5f);
    ASSERT_GE(p.life, 0.3f * 0.7f - 1e-6f);
    ASSERT_LE(p.life, 0.3f);
    EXPECT_EQ(p.size, 0.04f);
    EXPECT_EQ(p.color, glm::vec3(4, 2, 0.5f));
    EXPECT_EQ(p.max_life, p.life);
  }
}

TEST(EmitImpactBurst, RadialDirectionIsDroppedAfterItsTwoDraws) {
  // Emit at the very direction the first two draws will produce: that spark
  // has no tangential part and is dropped before its speed and life draws.
  std::mt19937 rng(21);
  // Draws from a copy, so rng still stands before those two draws and the burst gets the same
  // direction.
  std::mt19937 peek = rng;
  const glm::vec3 radial = random_unit_direction(peek);
  const std::mt19937 start = rng;
  ParticlePool particles;
  emit_impact_burst(particles, 2.48f * radial, {1, 1, 1}, 1, 0.4f, 0.3f, rng);
  EXPECT_TRUE(particles.items.empty());
  std::mt19937 expected = start;
  expected.discard(2);
  EXPECT_TRUE(rng == expected) << "a dropped spark makes only its two direction draws";
}

TEST(EmitKillBurst, TiersAndFlashesLast) {
  struct Case {
    float radius;
    std::size_t sparks, flashes;
  };
  // The limit at 0.26 is inclusive: that radius still gets 24 sparks, while 0.2599 drops to 12.
  for (const Case c : {Case{0.43f, 40, 6}, Case{0.26f, 24, 4}, Case{0.2599f, 12, 3}}) {
    SCOPED_TRACE(c.radius);
    std::mt19937 rng(5);
    ParticlePool particles;
    // Far from the planet the radial part matters little; count sizes instead
    // of assuming no spark was dropped.
    emit_kill_burst(particles, kOnShell, AsteroidMaterial::Gold, c.radius, rng);
    std::size_t sparks = 0, flashes = 0;
    bool flash_seen = false;
    for (const Particle& p : particles.items) {
      if (p.size == 0.1f) {
        ++flashes;
        flash_seen = true;
        EXPECT_EQ(p.color, glm::vec3(5.0f, 4.5f, 3.5f));
        EXPECT_EQ(p.life, 0.3f);
      } else {
        EXPECT_FALSE(flash_seen) << "all sparks come before the flashes";
        EXPECT_EQ(p.color, asteroid_glow_colour(AsteroidMaterial::Gold));
        ++sparks;
      }
    }
    EXPECT_LE(sparks, c.sparks);
    // Allows two dropped sparks: at least 38 of 40, 22 of 24 or 10 of 12.
    EXPECT_GE(sparks + 2, c.sparks);
    EXPECT_LE(flashes, c.flashes);
  }
}

TEST(EmitDustCloudAndChips, ValuesAndCounts) {
  std::mt19937 rng(8);
  ParticlePool particles;
  emit_dust_cloud(particles, kOnShell, AsteroidMaterial::Ice, 0.3f, rng);
  EXPECT_LE(particles.items.size(), 16u);
  EXPECT_GE(particles.items.size(), 14u);
  for (const Particle& p : particles.items) {
    EXPECT_GE(p.extra, 0.2f);
    EXPECT_LT(p.extra, 0.26f);
    EXPECT_GE(p.life, 0.95f);
    EXPECT_LT(p.life, 1.5f);
  }

  ParticlePool chips;
  emit_rock_chips(chips, kOnShell, {0, 0, 0}, AsteroidMaterial::Rock, 0, 0.55f, 0.7f, rng);
  EXPECT_TRUE(chips.items.empty());
  const std::mt19937 before = rng;
  // A zero normal asks for a random one; with the chips' own draws that makes 2 + 49 = 51 engine
  // steps.
  emit_rock_chips(chips, kOnShell, {0, 0, 0}, AsteroidMaterial::Rock, 7, 0.55f, 0.7f, rng);
  ASSERT_EQ(chips.items.size(), 7u);
  std::mt19937 expected = before;
  expected.discard(2 + 7 * 7);  // the random normal, then seven draws per chip
  EXPECT_TRUE(rng == expected);
  for (const Particle& p : chips.items) {
    EXPECT_EQ(p.flag_b, 1);
    EXPECT_EQ(p.flag_a, 0);
  }

  ParticlePool along;
  emit_rock_chips(along, kOnShell, {0, 3, 0}, AsteroidMaterial::Gold, 20, 0.55f, 0.7f, rng);
  for (const Particle& p : along.items) EXPECT_GT(p.velocity.y, 0.0f) << "thrown out around the normal";
}

AsteroidPool drifting_fragment(float trail, glm::vec3 impulse = glm::vec3(0.0f)) {
  AsteroidPool pool;
  Asteroid a;
  a.state = AsteroidState::Drifting;
  a.position = kOnShell;
  a.radius = 0.1f;
  a.trail_timer = trail;
  a.impulse = impulse;
  pool.push_back(a);
  return pool;
}

TEST(EmitFragmentTrails, StochasticCountAndCountdown) {
  std::mt19937 rng(4);
  ParticlePool particles;
  AsteroidPool still = drifting_fragment(0.5f);
  const std::mt19937 before = rng;
  emit_fragment_trails(still, particles, 0.0f, rng);
  EXPECT_EQ(still.trail_timer[0], 0.5f);
  EXPECT_TRUE(rng == before);

  emit_fragment_trails(still, particles, 1.0f / 60.0f, rng);
  EXPECT_LE(particles.items.size(), 1u);
  EXPECT_FLOAT_EQ(still.trail_timer[0], 0.5f - 1.0f / 60.0f);

  particles.items.clear();
  AsteroidPool strong = drifting_fragment(3.0f, {0.5f, 0.0f, 0.0f});
  emit_fragment_trails(strong, particles, 0.2f, rng);
  // Five particles in 0.2 s is 25 a second for this body. They start behind its motion along +X,
  // 0.6 of the radius back, so 0.06 from the centre.
  ASSERT_EQ(particles.items.size(), 5u);
  for (const Particle& p : particles.items) {
    EXPECT_EQ(p.position, kOnShell + glm::vec3(-1, 0, 0) * 0.6f * 0.1f);
    EXPECT_EQ(p.flag_b, 1);
  }

  // A timer at zero ends the trail, and without a trail no draw is made.
  AsteroidPool spent = drifting_fragment(0.0f);
  const std::mt19937 untouched = rng;
  emit_fragment_trails(spent, particles, 0.1f, rng);
  EXPECT_TRUE(rng == untouched);
}

TEST(EmitHomingChips, OnlyOrbitingHomersAtTheirRate) {
  AsteroidPool pool;
  Asteroid a;
  a.position = kOnShell;
  a.velocity_or_axis = {1, 0, 0};
  a.radius = 0.2f;
  // The first three bodies each miss one condition: two carry Homing but are Approaching or
  // Drifting, the third orbits without the flag. Only the fourth, pushed later, has both.
  a.flags = asteroid_flag(AsteroidFlags::Homing);
  a.state = AsteroidState::Approaching;
  pool.push_back(a);
  a.state = AsteroidState::Drifting;
  pool.push_back(a);
  a.state = AsteroidState::Orbiting;
  a.flags = 0;
  pool.push_back(a);
  std::mt19937 rng(6);
  ParticlePool particles;
  const std::mt19937 before = rng;
  emit_homing_chips(pool, particles, 0.25f, rng);
  EXPECT_TRUE(particles.items.empty());
  EXPECT_TRUE(rng == before);

  a.flags = asteroid_flag(AsteroidFlags::Homing);
  pool.push_back(a);
  emit_homing_chips(pool, particles, 0.25f, rng);
  EXPECT_EQ(particles.items.size(), 1u);
  // The orbit carries the body along axis x position = (1,0,0)x(0,2.48,0) = +Z; chips trail behind.
  EXPECT_EQ(particles.items[0].position, kOnShell + glm::vec3(0, 0, -1) * 0.7f * 0.2f);
  emit_homing_chips(pool, particles, 1.0f, rng);
  // The first chip is still in the list, so three means this step added two.
  EXPECT_EQ(particles.items.size(), 3u);
}

TEST(Emitters, FullRingStaysFull) {
  ParticlePool particles;
  for (int i = 0; i < 1024; ++i) particles.spawn(ParticleSpawn{});
  std::mt19937 rng(10);
  emit_kill_burst(particles, kOnShell, AsteroidMaterial::Rock, 0.5f, rng);
  EXPECT_EQ(particles.items.size(), 1024u);
  // With the ring full, new particles overwrite old ones and the list stays at 1024; the cursor is
  // what moves on.
  EXPECT_GT(particles.cursor, 30u);
}

}  // namespace
}  // namespace zelvo
