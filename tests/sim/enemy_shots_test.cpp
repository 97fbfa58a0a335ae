/*
 * Checks two stages of shot handling: how enemy shots fly, and what the player's shots do to
 * enemies. The flight tests push hand-built shots into a pool, step them with
 * update_enemy_projectiles and compare position, life and trail particles. The damage table is
 * tested alone, and the hit tests then use its numbers through resolve_projectile_enemy_hits,
 * which changes the shots, enemies and particles it is handed. Random draws come from generators
 * with fixed seeds, so each run repeats.
 */
#include "sim/enemy_shots.h"

#include <cmath>
#include <random>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "sim/effects.h"
#include "sim/enemies.h"
#include "sim/random.h"
#include "sim/records.h"

namespace zelvo {
namespace {

// Radius of the sphere the test shots orbit on; dividing a linear speed by it gives the angular
// speed.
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
  // A hold of 1e9 is so large that a 0.1 step does not change it as a float, so the shot stays in
  // its orbit phase.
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
  // The trail particle sits at the position after the move, not where the step began.
  EXPECT_EQ(p.position, s.position);
  EXPECT_EQ(p.velocity, glm::vec3(0.0f));
  EXPECT_EQ(p.color, glm::vec3(1.92f, 0.36f, 1.56f));
  EXPECT_FLOAT_EQ(p.life, 0.16f);
  EXPECT_FLOAT_EQ(p.max_life, 0.16f);
  EXPECT_FLOAT_EQ(p.size, 0.035f);
}

// On tilted orbits the step is a turn about the shot's own axis by its angular
// speed times the step: the length and the height along the axis stay, the
// part across the axis turns by exactly that angle, right-handed. The same
// step from the same state gives the same bits, so replays cannot drift apart.
TEST(EnemyShots, OrbitStepTurnsAboutTiltedAxesAndRepeatsExactly) {
  std::mt19937 rng(2024);
  const float dt = 0.05f;
  for (int i = 0; i < 200; ++i) {
    EnemyProjectile s = orbiting_shot(1e9f);
    // One draw per statement fixes the order of the draws. As arguments of a single constructor
    // call their order would be up to the compiler, and the cases could differ between builds.
    const float kx = uniform_float(rng, -1.0f, 1.0f);
    const float ky = uniform_float(rng, -1.0f, 1.0f);
    const float kz = uniform_float(rng, -1.0f, 1.0f);
    const float px = uniform_float(rng, -1.0f, 1.0f);
    const float py = uniform_float(rng, -1.0f, 1.0f);
    const float pz = uniform_float(rng, -1.0f, 1.0f);
    const float w = uniform_float(rng, 0.1f, 3.0f);
    s.orbit_axis = glm::normalize(glm::vec3(kx, ky, kz));
    // The start point need not be square to the axis, so the shot may circle on a ring smaller
    // than the shell. That is why height along the axis is checked as well as length.
    s.position = kShell * glm::normalize(glm::vec3(px, py, pz));
    s.angular_speed = w;

    // Pushes a copy of s into a fresh pool each time, so both calls start from the same state.
    // EXPECT is used because a fatal ASSERT cannot sit in a lambda that returns a value; the zero
    // vector covers an empty pool.
    const auto step = [&] {
      EnemyProjectilePool shots;
      ParticlePool particles;
      shots.items.push_back(s);
      update_enemy_projectiles(shots, particles, dt);
      EXPECT_EQ(shots.items.size(), 1u);
      return shots.items.empty() ? glm::vec3(0.0f) : shots.items[0].position;
    };
    const glm::vec3 moved = step();
    EXPECT_EQ(step(), moved) << "case " << i;

    const glm::vec3 k = s.orbit_axis;
    EXPECT_NEAR(glm::length(moved), kShell, 1e-5f) << "case " << i;
    EXPECT_NEAR(glm::dot(k, moved), glm::dot(k, s.position), 1e-5f) << "case " << i;
    // Removing the part along the axis leaves the two arms that turn. The atan2 of their cross
    // product along k and their dot product is a signed angle, positive when right-handed. The
    // largest turn is 3.0 * 0.05 = 0.15 rad, far from the wrap at pi.
    const glm::vec3 u = s.position - k * glm::dot(k, s.position);
    const glm::vec3 v = moved - k * glm::dot(k, moved);
    // A position error of 1e-5 on an arm of 0.1 is already an angle error of 1e-4, the tolerance
    // used below.
    if (glm::length(u) < 0.1f) continue;  // too near the axis to measure the angle
    const float turned = std::atan2(glm::dot(k, glm::cross(u, v)), glm::dot(u, v));
    EXPECT_NEAR(turned, w * dt, 1e-4f) << "case " << i;
  }
}

// A hold of 0.05 ends inside the first 0.1 step. That step must leave a velocity tangent to the
// new position at the full 1.6, since the second step moves in a straight line by velocity times
// dt.
TEST(EnemyShots, WhenTheHoldRunsOutTheyFlyOnAlongTheTangent) {
  EnemyProjectilePool shots;
  ParticlePool particles;
  shots.items.push_back(orbiting_shot(0.05f));
  update_enemy_projectiles(shots, particles, 0.1f);
  // Taken by value, because the next update overwrites the shot in the pool and the old state is
  // needed to predict the new one.
  const EnemyProjectile s = shots.items[0];
  EXPECT_LE(s.gravity_hold, 0.0f);
  EXPECT_NEAR(glm::length(s.velocity), 1.6f, 1e-5f);
  EXPECT_NEAR(glm::dot(s.velocity, s.position), 0.0f, 1e-4f);
  update_enemy_projectiles(shots, particles, 0.1f);
  EXPECT_NEAR(glm::distance(shots.items[0].position, s.position + 0.1f * s.velocity), 0.0f, 1e-6f);
}

// Lives 1.0, 0.05, 2.0 and 0.1 become 0.9, below zero, 1.9 and 0. The two survivors keep their
// relative order, and only they add a particle.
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
  // Made different from position so that a step copying position into previous_position would show
  // up.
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
  // A material given by number, to reach the damage used when no material bonus applies: 1.0 for
  // Orbital, 0.01875 for Beam and 1.0 for Shock.
  const auto other = static_cast<AsteroidMaterial>(5);
  // Turret rows ignore the material bonus: Shock on an Ice turret deals 1.0, while on an Ice
  // swarmer it deals 3.0. Weapon value 3 deals nothing to a turret but 1.0 to a skimmer.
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
    // Exact comparison, so the function must return the very same float as the literal.
    EXPECT_EQ(enemy_shot_damage(c.weapon, c.archetype, c.material), c.damage);
  }
}

// ------------------------------------------------------------------ the player's shots against enemies

struct HitFixture : ::testing::Test {
  std::vector<Projectile> shots;
  EnemyPool enemies;
  ParticlePool particles;
  std::mt19937 rng{42u};

  // An enemy at x on the +X axis, standing still.
  Enemy& enemy(EnemyArchetype a, AsteroidMaterial m, float x) {
    // The velocity set at spawn is cleared so the enemy stays at x. The reference points into the
    // pool, so use it before adding another enemy.
    enemies.items.push_back(spawn_enemy(a, {x, 0.0f, 0.0f}, m, rng));
    enemies.items.back().velocity = glm::vec3(0.0f);
    return enemies.items.back();
  }
  // A shot that swept along the +X axis from `from` to `to` this step.
  Projectile& shot(WeaponType w, float from, float to, int pierce = 0) {
    Projectile p{};
    p.weapon = w;
    p.previous_position = {from, 0.0f, 0.0f};
    p.position = {to, 0.0f, 0.0f};
    p.life = 1.0f;
    p.pierce = static_cast<std::int8_t>(pierce);
    shots.push_back(p);
    return shots.back();
  }
  // Returns the number of enemies killed by shots in this call.
  std::size_t resolve() { return resolve_projectile_enemy_hits(shots, enemies, particles, rng); }
};

// Orbital deals 3.0 to Rock and the skimmer has 3.0 hp, so reaching exactly 0 counts as a kill.
TEST_F(HitFixture, OrbitalShotKillsARockSkimmerInOneHitAndIsSpent) {
  enemy(EnemyArchetype::Skimmer, AsteroidMaterial::Rock, 2.0f);
  shot(WeaponType::Orbital, 1.5f, 2.5f);
  EXPECT_EQ(resolve(), 1u);
  EXPECT_TRUE(enemies.items.empty());
  EXPECT_TRUE(shots.empty());
  // Hit burst (8) and kill burst (24).
  EXPECT_EQ(particles.items.size(), 32u);
}

TEST_F(HitFixture, SurvivingEnemyFlashesAndSpendsTheShotEvenWithPierceLeft) {
  Enemy& h = enemy(EnemyArchetype::Hunter, AsteroidMaterial::Rock, 2.0f);
  shot(WeaponType::Beam, 1.5f, 2.5f, 2);
  EXPECT_EQ(resolve(), 0u);
  ASSERT_EQ(enemies.items.size(), 1u);
  EXPECT_FLOAT_EQ(h.hp, 20.0f - 0.01875f);
  EXPECT_FLOAT_EQ(h.hit_flash, 0.35f);
  EXPECT_TRUE(shots.empty());
  EXPECT_EQ(particles.items.size(), 8u);
}

// Each kill uses up one pierce: 2 goes to 1, then 0, and the third kill spends the shot. The enemy
// at x = 4 lies on the path too but is never reached.
TEST_F(HitFixture, PiercingBeamPassesThroughTwoKillsAndIsSpentByTheThirdEnemy) {
  for (const float x : {1.0f, 2.0f, 3.0f, 4.0f}) {
    Enemy& s = enemy(EnemyArchetype::Swarmer, AsteroidMaterial::Rock, x);
    s.hp = 0.01f;  // one beam hit kills
  }
  shot(WeaponType::Beam, 0.5f, 4.5f, 2);
  EXPECT_EQ(resolve(), 3u);
  ASSERT_EQ(enemies.items.size(), 1u);
  EXPECT_EQ(enemies.items[0].position.x, 4.0f);
  EXPECT_TRUE(shots.empty());
}

// At 0.075 a hit, 53 hits deal 3.975 and 54 deal 4.05, so the driller's spawn hp has to lie
// between those. A change to either number moves the count.
TEST_F(HitFixture, BeamNeedsFiftyFourHitsOnAGoldDriller) {
  enemy(EnemyArchetype::Driller, AsteroidMaterial::Gold, 2.0f);
  std::size_t kills = 0;
  int hits = 0;
  // The cap ends the loop if the damage ever becomes too small to kill. A new shot is needed each
  // round because a surviving enemy spends the last one.
  while (!enemies.items.empty() && hits < 100) {
    shot(WeaponType::Beam, 1.5f, 2.5f, 1);
    kills += resolve();
    ++hits;
  }
  EXPECT_EQ(hits, 54);
  EXPECT_EQ(kills, 1u);
}

// Beam deals 0.31 here, not the 0.075 it deals to a Gold driller: for a turret the archetype
// decides before the material.
TEST_F(HitFixture, GoldTurretTakesTheTurretColumn) {
  Enemy& t = enemy(EnemyArchetype::Turret, AsteroidMaterial::Gold, 2.0f);
  shot(WeaponType::Beam, 1.5f, 2.5f);
  resolve();
  EXPECT_FLOAT_EQ(t.hp, 10.0f - 0.31f);
}

TEST_F(HitFixture, SecondShotTestsTheEnemyOnlyWhileItLives) {
  enemy(EnemyArchetype::Swarmer, AsteroidMaterial::Rock, 2.0f);
  shot(WeaponType::Orbital, 1.5f, 2.5f);
  shot(WeaponType::Orbital, 1.5f, 2.5f);
  EXPECT_EQ(resolve(), 1u);
  ASSERT_EQ(shots.size(), 1u);  // the second shot found nothing alive to hit
  // Life is unchanged at 1.0, so resolving hits neither ages a shot nor charges it for crossing a
  // dead enemy.
  EXPECT_EQ(shots[0].life, 1.0f);
}

// The enemy at 2.0 can be hit out to 2.19, and the first shot starts at 2.3 moving away. The
// second crosses the enemy but has no life left, so it deals no damage.
TEST_F(HitFixture, MissesAndSpentShotsChangeNothing) {
  Enemy& s = enemy(EnemyArchetype::Skimmer, AsteroidMaterial::Rock, 2.0f);
  shot(WeaponType::Orbital, 2.3f, 3.0f);  // starts beyond hit radius 0.15 + 0.04
  Projectile& spent = shot(WeaponType::Orbital, 1.5f, 2.5f);
  spent.life = 0.0f;
  EXPECT_EQ(resolve(), 0u);
  EXPECT_FLOAT_EQ(s.hp, 3.0f);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_TRUE(particles.items.empty());
}

// Shock deals 3.0 to Ice, just enough for the hunter's 3.0 hp. The skimmer at -2 is removed in the
// same sweep but not counted, so the result is 1, not 2.
TEST_F(HitFixture, ShockShredsIceAndTheSweepTakesEarlierDeadToo) {
  enemy(EnemyArchetype::Hunter, AsteroidMaterial::Ice, 2.0f).hp = 3.0f;
  enemy(EnemyArchetype::Skimmer, AsteroidMaterial::Rock, -2.0f).hp = -1.0f;  // died on contact earlier
  shot(WeaponType::Shock, 1.5f, 2.5f);
  EXPECT_EQ(resolve(), 1u);
  EXPECT_TRUE(enemies.items.empty());
}

// With either list empty the call returns before its sweep, so a dead enemy stays in the pool
// until a call that has both shots and enemies.
TEST_F(HitFixture, WithoutShotsOrEnemiesNothingIsSwept) {
  enemy(EnemyArchetype::Skimmer, AsteroidMaterial::Rock, 2.0f).hp = -1.0f;
  EXPECT_EQ(resolve(), 0u);
  EXPECT_EQ(enemies.items.size(), 1u);

  enemies.items.clear();
  shot(WeaponType::Orbital, 1.5f, 2.5f).life = -1.0f;
  EXPECT_EQ(resolve(), 0u);
  EXPECT_EQ(shots.size(), 1u);  // spent shots stay for the shot step to drop
}

}  // namespace
}  // namespace zelvo
