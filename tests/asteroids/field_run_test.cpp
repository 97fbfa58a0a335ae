// A whole asteroid field driven headless: spawn, fire, break apart, drift and
// expire, watching the invariants the other passes rely on.

#include <cmath>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "asteroids/asteroid_breakage.h"
#include "asteroids/asteroid_chunks.h"
#include "asteroids/debris.h"
#include "asteroids/hits.h"
#include "asteroids/motion.h"
#include "asteroids/spawning.h"
#include "sim/random.h"

namespace zelvo {
namespace {

// std::isfinite rejects NaN as well as both infinities.
bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Run once a frame after hits, motion and ageing. The lengths are asserted first because the loop
// indexes those arrays; a failed ASSERT ends this helper, not the test.
void expect_sound(const AsteroidPool& p) {
  const std::size_t n = p.size();
  ASSERT_EQ(p.velocity_or_axis.size(), n);
  ASSERT_EQ(p.lobes.size(), n);
  ASSERT_EQ(p.heat.size(), n);
  ASSERT_EQ(p.shield_charges.size(), n);
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_TRUE(finite(p.position[i])) << i;
    ASSERT_TRUE(finite(p.velocity_or_axis[i])) << i;
    ASSERT_TRUE(finite(p.impulse[i])) << i;
    ASSERT_NEAR(glm::length(p.orientation[i]), 1.0f, 1e-3f) << i;
    ASSERT_GT(p.radius[i], 0.0f) << "killed bodies never survive a pass";
    ASSERT_GE(p.heat[i], 0.0f);
    ASSERT_EQ(p.piece[i], 0);
    // Approaching bodies keep a velocity of any length in this array; in the other states it holds
    // an orbit axis, which has to stay unit length over many steps.
    if (p.state[i] != AsteroidState::Approaching) {
      ASSERT_NEAR(glm::length(p.velocity_or_axis[i]), 1.0f, 1e-3f) << i;
    }
    for (const AsteroidLobe& l : p.lobes[i]) ASSERT_TRUE(finite(l.offset));
  }
}

TEST(AsteroidFieldRun, FiringBreaksTheFieldApartWithoutNaNOrGrowth) {
  for (std::uint32_t seed : {11u, 22u, 33u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    AsteroidPool live, staging;
    live.reserve(256);
    staging.reserve(64);
    ParticlePool particles;
    ShockwavePool shockwaves;
    std::vector<PickupSpawn> drops;
    for (int k = 0; k < 40; ++k) {
      // The moduli mix the traits: k = 0 is Approaching with radius 0.43 and all three flags; k =
      // 15 orbits with radius 0.26, Shielded and SplitsOnKill but not Homing.
      AsteroidSpec spec;
      spec.state = k % 4 == 0 ? AsteroidState::Approaching : AsteroidState::Orbiting;
      spec.material = static_cast<AsteroidMaterial>(k % 3);
      spec.radius = k % 2 == 0 ? 0.43f : 0.26f;
      spec.direction = random_unit_direction(rng);
      spec.distance = 6.0f;
      spec.toughness = 1.0f;
      spec.may_hide_pickup = 1;
      std::uint32_t flags = 0;
      if (k % 3 == 0) flags |= asteroid_flag(AsteroidFlags::SplitsOnKill);
      if (k % 5 == 0) flags |= asteroid_flag(AsteroidFlags::Shielded);
      if (k % 7 == 0) flags |= asteroid_flag(AsteroidFlags::Homing);
      spec.flags = flags;
      spawn_asteroid(live, spec, rng);
    }
    const glm::vec3 ship{0.0f, 2.48f, 0.0f};
    std::size_t kills = 0;
    std::size_t most = 0;
    const float dt = 1.0f / 60.0f;
    // 1200 steps of 1/60 s make 20 simulated seconds per seed.
    for (int frame = 0; frame < 1200; ++frame) {
      // Every frame a few shots of each weapon aimed straight through bodies.
      std::vector<Projectile> shots;
      // The empty check guards the draw below: with no bodies left, size() - 1 would wrap around.
      for (int k = 0; k < 6 && !live.empty(); ++k) {
        const auto target = static_cast<std::size_t>(uniform_int(rng, 0, static_cast<std::int32_t>(live.size() - 1)));
        Projectile p;
        p.weapon = static_cast<WeaponType>(k % 3);
        // The shot starts 0.8 from the body's centre and covers 1.6 times that distance, so its
        // segment runs through the centre and ends 0.48 beyond it.
        const glm::vec3 from = live.position[target] + 0.8f * random_unit_direction(rng);
        p.previous_position = from;
        p.position = from + 1.6f * (live.position[target] - from);
        p.life = 1.0f;
        p.pierce = static_cast<std::int8_t>(k % 2);
        shots.push_back(p);
      }
      kills += resolve_projectile_asteroid_hits(shots, live, particles, shockwaves, rng, staging, drops,
                                                frame % 2 == 0 ? 3.0f : 5.0f, false);
      // Kills around the ship on frames 100, 300, 500, 700, 900 and 1100.
      if (frame % 200 == 100) kills += kill_asteroids_in_radius(live, particles, shockwaves, ship, 1.0f, rng, staging, drops);
      update_asteroids(live, dt, rng, ship);
      // Runs after the move, so trails start from the new positions.
      emit_fragment_trails(live, particles, dt, rng);
      emit_homing_chips(live, particles, dt, rng);
      age_effects(particles, shockwaves, dt);
      expect_sound(live);
      ASSERT_LE(particles.items.size(), kParticleCapacity);
      ASSERT_LE(shockwaves.items.size(), kShockwaveCapacity);
      for (const Particle& p : particles.items) ASSERT_TRUE(finite(p.position) && finite(p.velocity));
      for (const PickupSpawn& d : drops) ASSERT_TRUE(finite(d.position));
      most = std::max(most, live.size());
    }
    // The field starts with 40 bodies, so more than 40 kills means pieces broken off earlier were
    // killed too.
    EXPECT_GT(kills, 40u);
    EXPECT_LT(most, 400u) << "fragments and chunks expire instead of piling up";
    EXPECT_LT(live.size(), 40u);
    // An infinite or NaN step moves nothing.
    const AsteroidPool before = live;
    // NaN is unequal to itself, so the comparison below also fails if a position turns into NaN.
    update_asteroids(live, std::numeric_limits<float>::infinity(), rng, ship);
    update_asteroids(live, std::nanf(""), rng, ship);
    EXPECT_EQ(live.position, before.position);
  }
}

}  // namespace
}  // namespace zelvo
