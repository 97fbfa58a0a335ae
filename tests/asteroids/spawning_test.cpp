/*
 * Checks how new bodies are filled in, from a whole spec turned into a pool entry down to the
 * lobes, hidden pickups, mines and random axes made by their own functions. Several tests fix how
 * many engine outputs a call takes as well as the range of its results, because one extra draw
 * would shift what later calls get from the same seed. They copy the engine before the call,
 * advance the copy and compare states. Orbiting bodies are expected 2.48 from the origin,
 * approaching ones at the spec's distance.
 */
#include "asteroids/spawning.h"

#include <set>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "sim/random.h"

namespace zelvo {
namespace {

// direction has to be unit length because positions are computed as a distance times it. The 15
// matters to approaching bodies; orbiting ones sit at 2.48 regardless. Leaving orbit_axis and
// orbit_speed at their defaults asks for a random orbit.
AsteroidSpec orbiting_spec(float radius) {
  AsteroidSpec s;
  s.state = AsteroidState::Orbiting;
  s.material = AsteroidMaterial::Rock;
  s.radius = radius;
  s.direction = glm::normalize(glm::vec3(0.3f, 0.8f, -0.2f));
  s.distance = 15.0f;
  s.toughness = 1.0f;
  return s;
}

// Outputs taken between two engine states (small counts only).
int outputs_between(std::mt19937 before, const std::mt19937& after) {
  for (int n = 0; n < 10000; ++n) {
    if (before == after) return n;
    before.discard(1);
  }
  return -1;
}

TEST(SpawnAsteroid, SmallOrbitingRequestTakesElevenOutputs) {
  // shape 1, cut variant 1, tint 1, orientation 4, spin axis 2, spin rate 1,
  // the single lobe's shape draw 1 (no count draw below 0.1275).
  for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    std::mt19937 rng(seed);
    const std::mt19937 before = rng;
    AsteroidSpec spec = orbiting_spec(0.1f);
    // Giving both axis and speed spares the draws for a random orbit, so the total stays 1 + 1 + 1
    // + 4 + 2 + 1 + 1 = 11. The axis has length 2 to show that it gets normalised.
    spec.orbit_axis = {0.0f, 0.0f, 2.0f};
    spec.orbit_speed = 0.05f;
    AsteroidPool pool;
    spawn_asteroid(pool, spec, rng);
    EXPECT_EQ(outputs_between(before, rng), 11) << "seed " << seed;
    ASSERT_EQ(pool.size(), 1u);
    EXPECT_EQ(pool.velocity_or_axis[0], glm::vec3(0, 0, 1));
    EXPECT_EQ(pool.orbit_speed[0], 0.05f);
    EXPECT_EQ(pool.position[0], 2.48f * spec.direction);
    ASSERT_EQ(pool.lobes[0].size(), 1u);
    EXPECT_EQ(pool.lobes[0][0].radius, 0.1f);
    EXPECT_EQ(pool.lobes[0][0].offset, glm::vec3(0.0f));
    EXPECT_EQ(pool.lobes[0][0].shape, pool.shape[0]);
    EXPECT_EQ(pool.lobes[0][0].tint, pool.tint[0]);
    EXPECT_EQ(pool.radius[0], 0.1f);
    EXPECT_EQ(pool.hp[0], 3.0f);
    EXPECT_LT(pool.shape[0], 6);
  }
}

TEST(SpawnAsteroid, StatesFlagsAndRandomOrbit) {
  std::mt19937 rng(42);
  AsteroidPool pool;
  AsteroidSpec approach = orbiting_spec(0.26f);
  approach.state = AsteroidState::Approaching;
  approach.material = AsteroidMaterial::Ice;
  approach.toughness = 2.0f;
  approach.flags = asteroid_flag(AsteroidFlags::Shielded) | asteroid_flag(AsteroidFlags::Homing);
  spawn_asteroid(pool, approach, rng);
  EXPECT_EQ(pool.position[0], 15.0f * approach.direction);
  EXPECT_EQ(pool.velocity_or_axis[0], -0.9f * approach.direction);
  EXPECT_EQ(pool.orbit_speed[0], 0.0f);
  EXPECT_EQ(pool.shield_charges[0], 5.0f);
  EXPECT_EQ(pool.flags[0], approach.flags);
  EXPECT_EQ(pool.hp[0], 6.0f);
  // Shape numbers run in blocks of six by material: rock below 6, gold 6 to 11, ice 12 to 17.
  EXPECT_GE(pool.shape[0], 12);
  EXPECT_LE(pool.shape[0], 17);
  EXPECT_EQ(pool.state[0], AsteroidState::Approaching);

  for (int k = 0; k < 50; ++k) spawn_asteroid(pool, orbiting_spec(0.2f), rng);
  for (std::size_t i = 1; i < pool.size(); ++i) {
    EXPECT_EQ(pool.shield_charges[i], 0.0f);
    EXPECT_NEAR(glm::dot(pool.velocity_or_axis[i], orbiting_spec(0.2f).direction), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(pool.velocity_or_axis[i]), 1.0f, 1e-5f);
    EXPECT_GE(pool.orbit_speed[i], 0.03f);
    EXPECT_LT(pool.orbit_speed[i], 0.09f);
    EXPECT_NEAR(glm::length(pool.orientation[i]), 1.0f, 1e-5f);
    EXPECT_NEAR(glm::dot(pool.spin_axis[i], orbiting_spec(0.2f).direction), 0.0f, 1e-5f);
    EXPECT_GE(pool.spin_rate[i], 0.18f);
    EXPECT_LT(pool.spin_rate[i], 0.42f);
  }
}

TEST(SpawnCompoundLobes, CountsByRadiusAndLayoutInvariants) {
  struct Case {
    float radius;
    std::size_t min_lobes, max_lobes;
  };
  const Case cases[] = {{0.12f, 1, 1}, {0.15f, 1, 2}, {0.26f, 3, 4}, {0.43f, 5, 7}, {0.6f, 5, 7}};
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    for (int trial = 0; trial < 60; ++trial) {
      SCOPED_TRACE(c.radius);
      float bound = -1.0f;
      const auto lobes =
          spawn_compound_asteroid_lobes(c.radius, AsteroidMaterial::Gold, 7, 1, rng, &bound);
      ASSERT_GE(lobes.size(), c.min_lobes);
      ASSERT_LE(lobes.size(), c.max_lobes);
      // The bound is never less than the body's radius, even where the lobes reach less far. It is
      // compared with the returned offsets, so it has to be measured after recentring.
      float extent = c.radius;
      glm::vec3 weighted(0.0f);
      float weight = 0.0f;
      std::set<std::uint8_t> shapes;
      for (std::size_t k = 0; k < lobes.size(); ++k) {
        const AsteroidLobe& l = lobes[k];
        EXPECT_EQ(l.id, k + 1);
        EXPECT_EQ(l.hp, 3.0f);
        EXPECT_GE(l.shape, 6);
        EXPECT_LE(l.shape, 11);
        shapes.insert(l.shape);
        if (k > 0) {
          EXPECT_LE(l.radius, lobes[k - 1].radius) << "largest first";
        }
        extent = std::max(extent, glm::length(l.offset) + l.radius);
        // Volume grows with the cube of the radius, so this builds the centre of mass for lobes of
        // equal density.
        weighted += l.offset * (l.radius * l.radius * l.radius);
        weight += l.radius * l.radius * l.radius;
        for (std::uint32_t id : l.neighbours) {
          ASSERT_GE(id, 1u);
          ASSERT_LE(id, lobes.size());
          const auto& back = lobes[id - 1].neighbours;
          EXPECT_NE(std::find(back.begin(), back.end(), l.id), back.end()) << "links go both ways";
        }
      }
      EXPECT_EQ(lobes[0].shape, 7) << "the body's shape goes to lobe 0";
      EXPECT_EQ(lobes[0].tint, 1);
      EXPECT_EQ(bound, extent);
      EXPECT_LE(glm::length(weighted / weight), 1e-4f) << "recentred";
      // A material has six shapes, so seven lobes must repeat one and are left out here. Otherwise
      // one repeat is allowed: four lobes need at least three distinct shapes.
      if (lobes.size() <= 6) {
        EXPECT_GE(shapes.size() + 1, lobes.size());  // all but rare draws distinct
      }
      if (lobes.size() == 2) {
        EXPECT_EQ(lobes[0].neighbours, std::vector<std::uint32_t>{2});
        EXPECT_EQ(lobes[1].neighbours, std::vector<std::uint32_t>{1});
      }
    }
  }
}

TEST(AddHiddenPickup, WeighsLobesByVolumeAboveTheFloor) {
  std::mt19937 rng(3);
  std::vector<AsteroidLobe> none;
  EXPECT_FALSE(add_hidden_pickup_to_lobes(none, PickupKind::Bomb, rng));

  std::vector<AsteroidLobe> tiny(3);
  for (auto& l : tiny) l.radius = 0.07f;
  const std::mt19937 before = rng;
  EXPECT_FALSE(add_hidden_pickup_to_lobes(tiny, PickupKind::Bomb, rng));
  EXPECT_TRUE(rng == before) << "no lobe qualifies: nothing drawn";

  // Lobe 1 alone qualifies, as 0.079 is still under the floor, so the choice is certain even
  // though the draws vary. The limit of 0.12 is 0.6 of its radius, which keeps the pickup well
  // inside.
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<AsteroidLobe> mixed(3);
    mixed[0].radius = 0.05f;
    mixed[1].radius = 0.2f;
    mixed[2].radius = 0.079f;
    ASSERT_TRUE(add_hidden_pickup_to_lobes(mixed, PickupKind::Rapid, rng));
    ASSERT_EQ(mixed[1].hidden_pickups.size(), 1u);
    const HiddenPickup& h = mixed[1].hidden_pickups[0];
    EXPECT_EQ(h.kind, PickupKind::Rapid);
    EXPECT_LE(glm::length(h.inner_position), 0.12f + 1e-6f);
    EXPECT_EQ(h.exposed, 0);
    EXPECT_GE(h.phase, 0.0f);
    EXPECT_LT(h.phase, 6.2831855f);
  }

  // One lobe: no weighted draw, then f, the direction (2) and the phase.
  std::vector<AsteroidLobe> one(1);
  one[0].radius = 0.3f;
  std::mt19937 copy = rng;
  ASSERT_TRUE(add_hidden_pickup_to_lobes(one, PickupKind::Bomb, rng));
  copy.discard(4);
  EXPECT_TRUE(rng == copy);
}

TEST(SpawnMineAsteroid, OnTheShellAboveThePoint) {
  std::mt19937 rng(9);
  AsteroidPool pool;
  const std::mt19937 before = rng;
  // A point 0.00005 from the centre is too close to give a direction, so the call has to return
  // before it draws or adds anything.
  detail::spawn_mine_asteroid(pool, {0.0f, 0.0f, 0.00005f}, rng, true);
  EXPECT_TRUE(pool.empty());
  EXPECT_TRUE(rng == before);

  detail::spawn_mine_asteroid(pool, {0.0f, 5.0f, 0.0f}, rng, true);
  detail::spawn_mine_asteroid(pool, {3.0f, 0.0f, 4.0f}, rng, false);
  ASSERT_EQ(pool.size(), 2u);
  EXPECT_EQ(pool.position[0], glm::vec3(0.0f, 2.48f, 0.0f));
  // Above +Y, a right-handed turn about -Z carries the body toward +X. The other point has length
  // 5, so it lands at (3, 0, 4) * 2.48 / 5 = (1.488, 0, 1.984).
  EXPECT_EQ(pool.velocity_or_axis[0], glm::vec3(0.0f, 0.0f, -1.0f));
  EXPECT_EQ(pool.flags[0], asteroid_flag(AsteroidFlags::Mine));
  EXPECT_EQ(pool.flags[1], 0u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(pool.state[i], AsteroidState::Orbiting);
    EXPECT_EQ(pool.material[i], AsteroidMaterial::Gold);
    EXPECT_EQ(pool.hp[i], 1.0f);
    EXPECT_EQ(pool.radius[i], 0.15f);
    EXPECT_EQ(pool.orbit_speed[i], 0.04f);
    EXPECT_EQ(pool.spin_rate[i], 0.42f);
    EXPECT_GE(pool.shape[i], 6);
    EXPECT_LE(pool.shape[i], 11);
    EXPECT_FALSE(pool.lobes[i].empty());
    for (const auto& l : pool.lobes[i]) EXPECT_TRUE(l.hidden_pickups.empty());
  }
  EXPECT_NEAR(glm::length(pool.position[1]), 2.48f, 1e-5f);
  EXPECT_NEAR(glm::dot(pool.velocity_or_axis[1], pool.position[1]), 0.0f, 1e-5f);
}

TEST(RandomTangentAxis, AlwaysTwoDrawsAndPerpendicular) {
  std::mt19937 rng(11);
  // The last two directions are too short to normalise. They must still cost two outputs and yield
  // a unit vector, but there is nothing to be perpendicular to, so that check is skipped for them.
  for (const glm::vec3 dir : {glm::vec3(0, 1, 0), glm::vec3(1, 2, 3), glm::vec3(0), glm::vec3(0, 0, 1e-6f)}) {
    std::mt19937 copy = rng;
    const glm::vec3 t = random_tangent_axis(dir, rng);
    copy.discard(2);
    EXPECT_TRUE(rng == copy);
    EXPECT_NEAR(glm::length(t), 1.0f, 1e-5f);
    if (glm::length(dir) >= 1e-5f) {
      EXPECT_NEAR(glm::dot(t, glm::normalize(dir)), 0.0f, 1e-5f);
    }
  }
}

TEST(RandomAsteroidOrientation, FourDrawsUnitQuaternion) {
  std::mt19937 rng(12);
  for (int k = 0; k < 100; ++k) {
    std::mt19937 copy = rng;
    const glm::quat q = random_asteroid_orientation(rng);
    // Checking the count on each pass rules out a method that rejects and redraws, since its
    // number of outputs would vary.
    copy.discard(4);
    ASSERT_TRUE(rng == copy);
    ASSERT_NEAR(glm::length(q), 1.0f, 1e-5f);
  }
}

}  // namespace
}  // namespace zelvo
