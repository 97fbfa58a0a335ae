/*
 * Checks how player and enemy shots become per-instance render data. Small factories build shots
 * with just the fields a test needs, and single-shot conversions are compared with tables of
 * expected values. The list builders are then run on mixed input, where the two kinds differ: a
 * player shot of unknown weapon keeps its slot with zero radius, while a spent enemy shot is
 * removed.
 */
#include "render/passes/shot_instances.h"

#include <cmath>
#include <limits>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace zelvo {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

Projectile shot(WeaponType weapon, float life, glm::vec3 position = glm::vec3(0.0f)) {
  Projectile p;
  p.weapon = weapon;
  p.life = life;
  p.position = position;
  return p;
}

// The fraction is life over the weapon's lifetime, held to 0..1. Orbital lasts 8, so 2 left gives
// 0.25; Beam at 0.175 gives 0.5, so it lasts 0.35. A NaN life counts as 0.
TEST(ProjectileInstance, LifeFractionOfTheWeaponsLifetime) {
  struct Case {
    WeaponType weapon;
    float life;
    float fraction;
  };
  const Case cases[] = {
      {WeaponType::Orbital, 8.0f, 1.0f},   // just fired
      {WeaponType::Orbital, 20.0f, 1.0f},  // a rapid-fire shot outlives the table's lifetime
      {WeaponType::Orbital, 2.0f, 0.25f},
      {WeaponType::Beam, 0.175f, 0.5f},
      {WeaponType::Shock, 0.5f, 1.0f},
      {WeaponType::Shock, 0.0f, 0.0f},
      {WeaponType::Beam, -1.0f, 0.0f},
      {WeaponType::Beam, kNaN, 0.0f},
  };
  for (const Case& c : cases) {
    const ProjectileInstance inst = make_projectile_instance(glm::mat4(1.0f), shot(c.weapon, c.life));
    EXPECT_FLOAT_EQ(inst.life_fraction, c.fraction)
        << "weapon " << static_cast<int>(c.weapon) << " life " << c.life;
  }
}

TEST(ProjectileInstance, RadiusAndColourByWeaponAndNothingForAnUnknownOne) {
  struct Case {
    WeaponType weapon;
    float radius;
    glm::vec3 color;
  };
  const Case cases[] = {
      {WeaponType::Orbital, 0.035f, {3.0f, 1.8f, 0.6f}},
      {WeaponType::Beam, 0.03f, {3.4f, 0.8f, 0.35f}},
      {WeaponType::Shock, 0.055f, {0.6f, 2.4f, 3.0f}},
      {static_cast<WeaponType>(3), 0.0f, {0.0f, 0.0f, 0.0f}},
      {static_cast<WeaponType>(255), 0.0f, {0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    const ProjectileInstance inst = make_projectile_instance(glm::mat4(1.0f), shot(c.weapon, 0.3f));
    EXPECT_EQ(inst.radius, c.radius) << static_cast<int>(c.weapon);
    EXPECT_EQ(inst.color, c.color) << static_cast<int>(c.weapon);
  }
  // The unknown weapon keeps its slot (no shot is skipped) but is invisible.
  std::vector<ProjectileInstance> out;
  const Projectile shots[] = {shot(WeaponType::Beam, 0.1f), shot(static_cast<WeaponType>(9), 1.0f),
                              shot(WeaponType::Shock, 0.1f)};
  // Output index must equal input index here, so the middle entry is the unknown weapon.
  build_projectile_instances(glm::mat4(1.0f), shots, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].radius, 0.0f);
  EXPECT_EQ(out[1].life_fraction, 0.0f);
}

TEST(ProjectileInstance, PositionGoesThroughTheTreadmill) {
  // A quarter turn about Z carries +X to +Y, so (2.48, 0, 0) should arrive at (0, 2.48, 0).
  const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 0, 1));
  const ProjectileInstance inst =
      make_projectile_instance(turn, shot(WeaponType::Orbital, 1.0f, {2.48f, 0.0f, 0.0f}));
  EXPECT_NEAR(inst.position.x, 0.0f, 1e-6f);
  EXPECT_NEAR(inst.position.y, 2.48f, 1e-6f);
  EXPECT_NEAR(inst.position.z, 0.0f, 1e-6f);
}

EnemyProjectile enemy_shot(float life, glm::vec3 velocity = {1.0f, 0.0f, 0.0f}) {
  EnemyProjectile s;
  s.life = life;
  s.velocity = velocity;
  return s;
}

// Brightness is 0.7 + 0.3 * life / 2.6, with the ratio capped at 1. Life 1.3 is half, giving 0.85,
// and life 10 stays at 1.
TEST(EnemyProjectileInstance, BrightnessRisesWithLifeLeftUpToOne) {
  struct Case {
    float life;
    float brightness;
  };
  const Case cases[] = {{2.6f, 1.0f}, {10.0f, 1.0f}, {1.3f, 0.85f}, {0.26f, 0.73f}};
  for (const Case& c : cases) {
    const EnemyProjectileInstance inst = make_enemy_projectile_instance(glm::mat4(1.0f), enemy_shot(c.life));
    EXPECT_FLOAT_EQ(inst.brightness, c.brightness) << c.life;
    EXPECT_EQ(inst.size, 0.085f);
    EXPECT_EQ(inst.color, glm::vec3(3.2f, 0.6f, 2.6f));
    EXPECT_EQ(inst.pad, 0.0f);
  }
}

TEST(EnemyProjectileInstance, DirectionIsTheTurnedUnitVelocityOrUpWhenTooSlow) {
  const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 0, 1));
  // The velocity along -Z exposes a leaked translation: treated as a point it would gain 5 along
  // +Y and tilt. The slow cases expect plain +Y, not a turned one, which would be -X.
  const glm::mat4 moved = glm::translate(turn, glm::vec3(5.0f, 0.0f, 0.0f));  // translation ignored
  struct Case {
    glm::vec3 velocity;
    glm::vec3 direction;
  };
  const Case cases[] = {
      {{3.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
      {{0.0f, 0.0f, -0.5f}, {0.0f, 0.0f, -1.0f}},
      {{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
      {{5e-5f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    const glm::vec3 d = make_enemy_projectile_instance(moved, enemy_shot(1.0f, c.velocity)).direction;
    EXPECT_NEAR(glm::length(d - c.direction), 0.0f, 1e-6f)
        << c.velocity.x << " " << c.velocity.y << " " << c.velocity.z;
  }
}

// Zero, negative and NaN lives all count as spent. The survivors close up and keep their order, so
// output indices do not match input indices.
TEST(EnemyProjectileInstance, SpentShotsAreLeftOutInOrder) {
  const EnemyProjectile shots[] = {enemy_shot(1.0f), enemy_shot(0.0f), enemy_shot(2.0f),
                                   enemy_shot(-0.5f), enemy_shot(kNaN)};
  std::vector<EnemyProjectileInstance> out(7);  // stale contents are dropped
  build_enemy_projectile_instances(glm::mat4(1.0f), shots, out);
  ASSERT_EQ(out.size(), 2u);
  // Lives 1 and 2 add 0.3 / 2.6 and 0.6 / 2.6, which identifies the survivors as the first and
  // third shots.
  EXPECT_FLOAT_EQ(out[0].brightness, 0.7f + 0.3f / 2.6f);
  EXPECT_FLOAT_EQ(out[1].brightness, 0.7f + 0.6f / 2.6f);

  // The vector still holds two instances from the call above, so an all-spent list must clear it.
  const EnemyProjectile spent[] = {enemy_shot(0.0f), enemy_shot(-1.0f)};
  build_enemy_projectile_instances(glm::mat4(1.0f), spent, out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace zelvo
