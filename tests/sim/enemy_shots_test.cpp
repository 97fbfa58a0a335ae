#include "sim/enemy_shots.h"

#include <cmath>
#include <random>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "sim/effects.h"
#include "sim/enemies.h"
#include "sim/records.h"

namespace zelvo {
namespace {

constexpr float kShell = 2.48f;

EnemyProjectile orbiting_shot(float hold, float life = 2.6f) {
  EnemyProjectile s{};
  s.position = {kShell, 0.0f, 0.0f};
  s.previous_position = s.position;
  s.orbit_axis = {0.0f, 1.0f, 0.0f};
  s.angular_speed = 1.6f / kShell;
  s.velocity = {0.0f, 0.0f, -1.6f};
  s.life = life;
  s.gravity_hold = hold;
  return s;
}

// ------------------------------------------------------------------ enemy shot flight

TEST(EnemyShots, OrbitAlongTheShellAndTrailPink) {
  EnemyProjectilePool shots;
  ParticlePool particles;
  shots.items.push_back(orbiting_shot(1e9f));
  const float dt = 0.1f;
  update_enemy_projectiles(shots, particles, dt);
  ASSERT_EQ(shots.items.size(), 1u);
  const EnemyProjectile& s = shots.items[0];
  EXPECT_EQ(s.previous_position, glm::vec3(kShell, 0.0f, 0.0f));
  EXPECT_NEAR(glm::length(s.position), kShell, 1e-5f);
  const float theta = 1.6f / kShell * dt;  // right-handed about +Y: +X turns toward -Z
  EXPECT_NEAR(glm::distance(s.position, kShell * glm::vec3(std::cos(theta), 0.0f, -std::sin(theta))), 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(s.life, 2.5f);
  ASSERT_EQ(particles.items.size(), 1u);
  const Particle& p = particles.items[0];
  EXPECT_EQ(p.position, s.position);
  EXPECT_EQ(p.velocity, glm::vec3(0.0f));
  EXPECT_EQ(p.color, glm::vec3(1.92f, 0.36f, 1.56f));
  EXPECT_FLOAT_EQ(p.life, 0.16f);
  EXPECT_FLOAT_EQ(p.max_life, 0.16f);
  EXPECT_FLOAT_EQ(p.size, 0.035f);
}

TEST(EnemyShots, WhenTheHoldRunsOutTheyFlyOnAlongTheTangent) {
  EnemyProjectilePool shots;
  ParticlePool particles;
  shots.items.push_back(orbiting_shot(0.05f));
  update_enemy_projectiles(shots, particles, 0.1f);
  const EnemyProjectile s = shots.items[0];
  EXPECT_LE(s.gravity_hold, 0.0f);
  EXPECT_NEAR(glm::length(s.velocity), 1.6f, 1e-5f);
  EXPECT_NEAR(glm::dot(s.velocity, s.position), 0.0f, 1e-4f);
  update_enemy_projectiles(shots, particles, 0.1f);
  EXPECT_NEAR(glm::distance(shots.items[0].position, s.position + 0.1f * s.velocity), 0.0f, 1e-6f);
}

TEST(EnemyShots, SpentShotsLeaveNoTrailAndAreDroppedInOrder) {
  EnemyProjectilePool shots;
  ParticlePool particles;
  for (const float life : {1.0f, 0.05f, 2.0f, 0.1f}) shots.items.push_back(orbiting_shot(1e9f, life));
  update_enemy_projectiles(shots, particles, 0.1f);  // 0.1 - 0.1 reaches exactly 0: spent
  ASSERT_EQ(shots.items.size(), 2u);
  EXPECT_FLOAT_EQ(shots.items[0].life, 0.9f);
  EXPECT_FLOAT_EQ(shots.items[1].life, 1.9f);
  EXPECT_EQ(particles.items.size(), 2u);
}

TEST(EnemyShots, ZeroStepNeitherMovesNorAgesNorTrails) {
  EnemyProjectilePool shots;
  ParticlePool particles;
  shots.items.push_back(orbiting_shot(1e9f));
  shots.items[0].previous_position = glm::vec3(1.0f);
  const EnemyProjectile before = shots.items[0];
  update_enemy_projectiles(shots, particles, 0.0f);
  EXPECT_EQ(shots.items[0].position, before.position);
  EXPECT_EQ(shots.items[0].previous_position, before.previous_position);
  EXPECT_EQ(shots.items[0].life, before.life);
  EXPECT_TRUE(particles.items.empty());
}

// ------------------------------------------------------------------ damage table

TEST(EnemyShotDamage, EachWeaponIsStrongAgainstOneMaterial) {
  struct Case {
    WeaponType weapon;
    EnemyArchetype archetype;
    AsteroidMaterial material;
    float damage;
  };
  const auto other = static_cast<AsteroidMaterial>(5);
  const Case cases[] = {
      {WeaponType::Orbital, EnemyArchetype::Turret, AsteroidMaterial::Gold, 2.0f},
      {WeaponType::Beam, EnemyArchetype::Turret, AsteroidMaterial::Gold, 0.31f},
      {WeaponType::Shock, EnemyArchetype::Turret, AsteroidMaterial::Ice, 1.0f},
      {WeaponType::Orbital, EnemyArchetype::Skimmer, AsteroidMaterial::Rock, 3.0f},
      {WeaponType::Beam, EnemyArchetype::Skimmer, AsteroidMaterial::Rock, 0.01875f},
      {WeaponType::Shock, EnemyArchetype::Hunter, AsteroidMaterial::Rock, 1.0f},
      {WeaponType::Orbital, EnemyArchetype::Driller, AsteroidMaterial::Gold, 1.0f},
      {WeaponType::Beam, EnemyArchetype::Driller, AsteroidMaterial::Gold, 0.075f},
      {WeaponType::Shock, EnemyArchetype::Minelayer, AsteroidMaterial::Gold, 1.0f},
      {WeaponType::Orbital, EnemyArchetype::Swarmer, AsteroidMaterial::Ice, 1.0f},
      {WeaponType::Beam, EnemyArchetype::Swarmer, AsteroidMaterial::Ice, 0.01875f},
      {WeaponType::Shock, EnemyArchetype::Swarmer, AsteroidMaterial::Ice, 3.0f},
      {WeaponType::Orbital, EnemyArchetype::Hunter, other, 1.0f},
      {WeaponType::Beam, EnemyArchetype::Hunter, other, 0.01875f},
      {WeaponType::Shock, EnemyArchetype::Hunter, other, 1.0f},
      {static_cast<WeaponType>(3), EnemyArchetype::Turret, AsteroidMaterial::Rock, 0.0f},
      {static_cast<WeaponType>(3), EnemyArchetype::Skimmer, AsteroidMaterial::Rock, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.weapon) << "/" << static_cast<int>(c.archetype)
                                      << "/" << static_cast<int>(c.material));
    EXPECT_EQ(enemy_shot_damage(c.weapon, c.archetype, c.material), c.damage);
  }
}

}  // namespace
}  // namespace zelvo
