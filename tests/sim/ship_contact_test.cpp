/*
 * Checks how one simulation step settles contact between the ship and nearby mines, asteroids and
 * enemies. Each test places its obstacles relative to the ship, calls resolve, and reads back the
 * returned normal and the changed pools. Mines come before asteroids and asteroids before enemies,
 * and a step that settles one contact leaves the later groups for the next call; an asteroid
 * contact also puts off the sweep of dead enemies. The normal points from the obstacle toward the
 * ship.
 */
#include "sim/ship_contact.h"

#include <optional>
#include <random>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "asteroids/asteroid_pool.h"
#include "asteroids/debris.h"
#include "sim/effects.h"
#include "sim/enemies.h"

namespace zelvo {
namespace {

constexpr float kShell = 2.48f;

// GoogleTest builds a new fixture for each test, so the pools start empty and the engine restarts
// from seed 99. The ship sits on +Y, and obstacle offsets are relative to it.
struct ContactFixture : ::testing::Test {
  glm::vec3 ship{0.0f, kShell, 0.0f};
  AsteroidPool asteroids;
  EnemyPool enemies;
  ParticlePool particles;
  ShockwavePool shockwaves;
  std::mt19937 rng{99u};

  void asteroid(AsteroidState state, glm::vec3 offset, float radius, std::uint32_t flags = 0,
                AsteroidMaterial material = AsteroidMaterial::Rock) {
    Asteroid a{};
    a.state = state;
    a.position = ship + offset;
    a.radius = radius;
    a.flags = flags;
    a.material = material;
    asteroids.push_back(a);
  }
  void mine(glm::vec3 offset, AsteroidMaterial material = AsteroidMaterial::Gold) {
    asteroid(AsteroidState::Orbiting, offset, 0.15f, asteroid_flag(AsteroidFlags::Mine), material);
  }
  void enemy(EnemyArchetype a, glm::vec3 offset, float hp = 5.0f) {
    Enemy e{};
    e.archetype = a;
    e.position = ship + offset;
    e.hp = hp;
    enemies.items.push_back(e);
  }
  std::optional<glm::vec3> resolve(bool shielded = false) {
    return resolve_ship_obstacles(shielded, ship, asteroids, enemies, particles, shockwaves, rng);
  }
};

TEST_F(ContactFixture, NothingAroundMeansNoContact) {
  EXPECT_FALSE(resolve().has_value());
  EXPECT_TRUE(particles.items.empty());
  EXPECT_TRUE(shockwaves.items.empty());
}

TEST_F(ContactFixture, MineDetonatesFirstAndTheAsteroidWaitsForTheNextStep) {
  asteroid(AsteroidState::Orbiting, {0.2f, 0.0f, 0.0f}, 0.26f);
  // The asteroid at 0.2 already overlaps the ship and comes first in the pool, yet the mine is
  // handled before it, so pool order does not decide.
  mine({0.0f, 0.0f, 0.4f}, AsteroidMaterial::Ice);  // reach 0.15 + 0.36 = 0.51
  const auto normal = resolve();
  ASSERT_TRUE(normal.has_value());
  EXPECT_NEAR(glm::distance(*normal, glm::vec3(0.0f, 0.0f, -1.0f)), 0.0f, 1e-6f);
  ASSERT_EQ(asteroids.size(), 1u);
  EXPECT_FALSE(has_asteroid_flag(asteroids.flags[0], AsteroidFlags::Mine));
  EXPECT_EQ(asteroids.position[0], ship + glm::vec3(0.2f, 0.0f, 0.0f));  // not pushed yet
  ASSERT_EQ(shockwaves.items.size(), 1u);
  const Shockwave& w = shockwaves.items[0];
  EXPECT_EQ(w.color, glm::vec3(1.0f, 2.8f, 3.5f));
  // 0.85 * 0.15 is 0.1275, so the 0.05 floor has no effect at this radius.
  EXPECT_FLOAT_EQ(w.start_radius, std::max(0.05f, 0.85f * 0.15f));
  EXPECT_FLOAT_EQ(w.strength, 0.8f);
  EXPECT_FALSE(particles.items.empty());  // kill burst

  EXPECT_TRUE(resolve().has_value());  // the asteroid, next step
  EXPECT_GT(glm::distance(asteroids.position[0], ship), 0.26f + 0.06f);
}

TEST_F(ContactFixture, MineDetonatesOnAShieldedShipToo) {
  mine({0.3f, 0.0f, 0.0f});
  EXPECT_TRUE(resolve(true).has_value());
  EXPECT_TRUE(asteroids.empty());
}

TEST_F(ContactFixture, MineOutOfReachOrNotOrbitingStaysPut) {
  mine({0.52f, 0.0f, 0.0f});
  // At 0.3 this one is inside the 0.51 mine reach, so its state is what keeps it from detonating;
  // the first, at 0.52, is just outside.
  asteroid(AsteroidState::Approaching, {0.0f, 0.0f, 0.3f}, 0.15f, asteroid_flag(AsteroidFlags::Mine));
  EXPECT_FALSE(resolve().has_value());  // an approaching Mine is neither a mine contact nor an asteroid one
  EXPECT_EQ(asteroids.size(), 2u);
}

TEST_F(ContactFixture, AsteroidIsPushedOutAndShoved) {
  asteroid(AsteroidState::Orbiting, {0.3f, 0.0f, 0.0f}, 0.26f);
  const auto normal = resolve(true);  // pushed whether or not the ship is shielded
  ASSERT_TRUE(normal.has_value());
  EXPECT_NEAR(glm::distance(*normal, glm::vec3(-1.0f, 0.0f, 0.0f)), 0.0f, 1e-6f);
  // Contact reaches to 0.26 + 0.06 = 0.32, so 0.3 touches. The push ends at 0.26 + 0.08 = 0.34,
  // and the 0.02 gap keeps the same asteroid from touching again straight away.
  EXPECT_NEAR(glm::distance(asteroids.position[0], ship), 0.34f, 1e-5f);
  EXPECT_NEAR(glm::distance(asteroids.impulse[0], glm::vec3(0.6f, 0.0f, 0.0f)), 0.0f, 1e-6f);
}

TEST_F(ContactFixture, DriftingChunksPassThrough) {
  asteroid(AsteroidState::Drifting, {0.05f, 0.0f, 0.0f}, 0.26f);
  EXPECT_FALSE(resolve().has_value());
  EXPECT_EQ(asteroids.position[0], ship + glm::vec3(0.05f, 0.0f, 0.0f));
}

TEST_F(ContactFixture, ObstacleRightOnTheShipIsPushedAlongX) {
  // With zero offset there is no direction to normalise, so +X is used: the asteroid ends 0.2 +
  // 0.08 along +X and the normal is -X.
  asteroid(AsteroidState::Approaching, glm::vec3(0.0f), 0.2f);
  const auto normal = resolve();
  ASSERT_TRUE(normal.has_value());
  EXPECT_EQ(*normal, glm::vec3(-1.0f, 0.0f, 0.0f));
  EXPECT_NEAR(glm::distance(asteroids.position[0], ship + glm::vec3(0.28f, 0.0f, 0.0f)), 0.0f, 1e-6f);
}

TEST_F(ContactFixture, UnshieldedShipDestroysATouchingEnemyWhichIsSweptAtOnce) {
  enemy(EnemyArchetype::Hunter, {0.0f, 0.0f, 0.25f});  // contact radius 0.22: ring up to 0.28
  const auto normal = resolve(false);
  ASSERT_TRUE(normal.has_value());
  EXPECT_NEAR(glm::distance(*normal, glm::vec3(0.0f, 0.0f, -1.0f)), 0.0f, 1e-6f);
  EXPECT_TRUE(enemies.items.empty());
}

TEST_F(ContactFixture, ShieldedShipPushesATouchingEnemyOut) {
  enemy(EnemyArchetype::Hunter, {0.0f, 0.0f, 0.25f});
  const auto normal = resolve(true);
  ASSERT_TRUE(normal.has_value());
  ASSERT_EQ(enemies.items.size(), 1u);
  // 0.22 + 0.08 leaves the same 0.02 clearance past the contact ring as for asteroids. The shield
  // spares the enemy, so its hp stays as it was.
  EXPECT_NEAR(glm::distance(enemies.items[0].position, ship), 0.30f, 1e-5f);
  EXPECT_FLOAT_EQ(enemies.items[0].hp, 5.0f);
}

TEST_F(ContactFixture, AsteroidBeforeEnemyAndNoSweepInThatStep) {
  asteroid(AsteroidState::Orbiting, {0.3f, 0.0f, 0.0f}, 0.26f);
  enemy(EnemyArchetype::Hunter, {0.0f, 0.0f, 0.25f});
  // It would be removed if this step reached the sweep; still finding two enemies shows that the
  // asteroid contact ended the step first.
  enemy(EnemyArchetype::Skimmer, {0.0f, 0.0f, -1.0f}, -1.0f);  // dead, not yet swept
  ASSERT_TRUE(resolve().has_value());
  ASSERT_EQ(enemies.items.size(), 2u);
  EXPECT_FLOAT_EQ(enemies.items[0].hp, 5.0f);
}

TEST_F(ContactFixture, WithoutEnemyContactTheDeadAreStillSwept) {
  enemy(EnemyArchetype::Skimmer, {0.0f, 0.0f, -1.0f}, -1.0f);
  enemy(EnemyArchetype::Turret, {0.0f, 0.0f, 1.0f});
  enemy(EnemyArchetype::Swarmer, {0.0f, 0.0f, 0.05f}, -1.0f);  // spent itself on the ship this step
  EXPECT_FALSE(resolve().has_value());
  ASSERT_EQ(enemies.items.size(), 1u);
  EXPECT_EQ(enemies.items[0].archetype, EnemyArchetype::Turret);
}

TEST_F(ContactFixture, OnlyTheRingOutsideTheContactRadiusTouches) {
  // 0.17 misses the 0.16 limit by 0.01. Both enemies have positive hp, so the sweep keeps them
  // too.
  enemy(EnemyArchetype::Swarmer, {0.17f, 0.0f, 0.0f});  // contact radius 0.1: ring up to 0.16
  enemy(static_cast<EnemyArchetype>(8), {0.01f, 0.0f, 0.0f});  // no table row: never touches
  EXPECT_FALSE(resolve().has_value());
  EXPECT_EQ(enemies.items.size(), 2u);
}

// A detonating mine rings in its material's glow colour.
TEST(MineShockwaveColor, ByMaterial) {
  EXPECT_EQ(asteroid_glow_colour(AsteroidMaterial::Rock), glm::vec3(3.5f, 2.2f, 1.2f));
  EXPECT_EQ(asteroid_glow_colour(AsteroidMaterial::Gold), glm::vec3(4.5f, 1.4f, 0.5f));
  EXPECT_EQ(asteroid_glow_colour(AsteroidMaterial::Ice), glm::vec3(1.0f, 2.8f, 3.5f));
  // A value without a colour of its own gets 2.5 in each channel.
  EXPECT_EQ(asteroid_glow_colour(static_cast<AsteroidMaterial>(4)), glm::vec3(2.5f));
}

}  // namespace
}  // namespace zelvo
