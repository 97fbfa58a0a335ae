/*
 * Checks enemies from spawning through their per-step update to the sweep that removes the dead,
 * first the shared rules and then each archetype's behaviour. World bundles the pools, a seeded
 * random engine and a fixed ship; its step runs update_enemies, and the tests read the outcome
 * from the enemy records and from the particles, shots and asteroids they leave behind. Updating
 * only marks an enemy dead through its hit points, and it does not age particles, so both dead
 * records and old particles stay in their pools between steps. Many tests also count random draws,
 * since enemies share one engine.
 */
#include "sim/enemies.h"

#include <cmath>
#include <random>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "asteroids/asteroid_pool.h"
#include "sim/effects.h"
#include "sim/records.h"

namespace zelvo {
namespace {

constexpr float kShell = 2.48f;

// Engine outputs consumed between `before` and `after`, up to `limit`.
int draws_between(std::mt19937 before, const std::mt19937& after, int limit = 4096) {
  // Advances its own copy of the engine until the states match, so the caller's engines stay
  // untouched. Equal states give 0, and -1 means the limit was passed without a match, which fails
  // a comparison with an expected count.
  for (int n = 0; n <= limit; ++n) {
    if (before == after) return n;
    before();
  }
  return -1;
}

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The ship sits at +Y on the shell and moves only if a test moves it, so contact depends on where
// the enemy goes. The fixed seed makes each run repeat the same draws.
struct World {
  EnemyPool enemies;
  AsteroidPool asteroids;
  EnemyProjectilePool shots;
  ParticlePool particles;
  std::mt19937 rng{1234u};
  glm::vec3 ship{0.0f, kShell, 0.0f};

  // The returned reference points into the pool. Adding another enemy may move the records, so
  // fetch them again with e() after that.
  Enemy& add(EnemyArchetype a, glm::vec3 p, AsteroidMaterial m = AsteroidMaterial::Rock) {
    enemies.items.push_back(spawn_enemy(a, p, m, rng));
    return enemies.items.back();
  }
  void step(float dt) { update_enemies(enemies, asteroids, shots, particles, ship, dt, rng); }
  Enemy& e(std::size_t i = 0) { return enemies.items.at(i); }
};

// A point on the shell at the given angle from the ship (at +Y), toward +X.
glm::vec3 shell_point(float angle) { return kShell * glm::vec3(std::sin(angle), std::cos(angle), 0.0f); }

// ------------------------------------------------------------------ spawn

struct SpawnCase {
  EnemyArchetype archetype;
  glm::vec3 position;
  float hp;
  float hit_radius;
  float speed;       // expected |velocity|
  int draws;         // engine outputs consumed
};

TEST(EnemySpawn, TakesTheArchetypeRowAndDrawsInOrder) {
  // The driller is the one placed far outside the shell, since it flies in. Hunter, turret and
  // swarmer spawn at rest; the first two rows and the last show which archetypes start with a
  // speed. The draw counts are part of the contract: one draw more or less would shift what later
  // users of the same engine get.
  const SpawnCase cases[] = {
      {EnemyArchetype::Skimmer, {0.0f, kShell, 0.0f}, 3.0f, 0.15f, 2.4f, 2},
      {EnemyArchetype::Driller, {0.0f, 0.0f, 15.0f}, 4.0f, 0.2f, 0.7f, 1},
      {EnemyArchetype::Hunter, {kShell, 0.0f, 0.0f}, 20.0f, 0.18f, 0.0f, 1},
      {EnemyArchetype::Turret, {kShell, 0.0f, 0.0f}, 10.0f, 0.16f, 0.0f, 2},
      {EnemyArchetype::Swarmer, {kShell, 0.0f, 0.0f}, 1.0f, 0.08f, 0.0f, 1},
      {EnemyArchetype::Minelayer, {0.0f, 0.0f, kShell}, 5.0f, 0.16f, 2.4f, 2},
  };
  for (const SpawnCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.archetype));
    std::mt19937 rng(77u);
    // A copy, because spawn_enemy advances rng itself and the count needs the state from before.
    const std::mt19937 before = rng;
    const Enemy e = spawn_enemy(c.archetype, c.position, AsteroidMaterial::Ice, rng);
    EXPECT_EQ(draws_between(before, rng), c.draws);
    EXPECT_EQ(e.archetype, c.archetype);
    EXPECT_EQ(e.material, AsteroidMaterial::Ice);
    EXPECT_EQ(e.position, c.position);
    EXPECT_FLOAT_EQ(e.hp, c.hp);
    EXPECT_FLOAT_EQ(e.hit_radius, c.hit_radius);
    EXPECT_NEAR(glm::length(e.velocity), c.speed, 1e-5f);
    EXPECT_GE(e.phase, 0.0f);
    EXPECT_LT(e.phase, 6.2831855f);
    EXPECT_FALSE(e.landed);
    EXPECT_EQ(e.fire_timer, 0.0f);
    EXPECT_EQ(e.hit_flash, 0.0f);
  }
}

TEST(EnemySpawn, SkimmerPicksATangentDirectionFromTheTopBit) {
  std::mt19937 rng(5u);
  // Peeking on a copy yields the output that the spawn will draw first, so the expected direction
  // follows from the engine instead of a hard-coded result. A set top bit picks t1, a clear one
  // its opposite.
  std::mt19937 peek = rng;
  const std::uint32_t first = static_cast<std::uint32_t>(peek());
  const Enemy e = spawn_enemy(EnemyArchetype::Skimmer, {0.0f, kShell, 0.0f}, AsteroidMaterial::Rock, rng);
  // Tangent basis at +Y: reference axis +X, t1 = (0, 0, -1).
  const glm::vec3 expected = (first >> 31) == 1u ? glm::vec3(0.0f, 0.0f, -2.4f) : glm::vec3(0.0f, 0.0f, 2.4f);
  EXPECT_NEAR(glm::distance(e.velocity, expected), 0.0f, 1e-6f);
}

TEST(EnemySpawn, DrillerHeadsForTheCentreAndFallsBackDownwardAtTheCentre) {
  std::mt19937 rng(1u);
  const Enemy far = spawn_enemy(EnemyArchetype::Driller, {0.0f, 0.0f, 15.0f}, AsteroidMaterial::Gold, rng);
  EXPECT_NEAR(glm::distance(far.velocity, glm::vec3(0.0f, 0.0f, -0.7f)), 0.0f, 1e-6f);
  // At the centre there is no direction to the centre to normalise, so the driller gets a fixed
  // downward velocity at its normal speed of 0.7 instead of NaN.
  const Enemy centre = spawn_enemy(EnemyArchetype::Driller, glm::vec3(0.0f), AsteroidMaterial::Gold, rng);
  EXPECT_EQ(centre.velocity, glm::vec3(0.0f, -0.7f, 0.0f));
}

TEST(EnemySpawn, TurretAimAndMinelayerTimers) {
  std::mt19937 rng(9u);
  std::mt19937 peek = rng;
  // Skips the first output, because the aim comes from the second one.
  peek();
  // Scales a 32-bit output to a fraction of about 0 to 1: an output of 2^31 gives 0.5 and so an
  // aim of half a turn.
  const float u_aim = static_cast<float>(static_cast<std::uint32_t>(peek())) * 2.3283064e-10f;
  const Enemy turret = spawn_enemy(EnemyArchetype::Turret, {kShell, 0.0f, 0.0f}, AsteroidMaterial::Rock, rng);
  EXPECT_FLOAT_EQ(turret.aim, 6.2831855f * u_aim);

  const Enemy layer = spawn_enemy(EnemyArchetype::Minelayer, {kShell, 0.0f, 0.0f}, AsteroidMaterial::Gold, rng);
  EXPECT_FLOAT_EQ(layer.drop_timer, 1.5f);
  EXPECT_TRUE(layer.drop_warning_pending);
}

TEST(EnemySpawn, ArchetypeOutsideTheTableGetsNoHitPoints) {
  std::mt19937 rng(3u);
  const std::mt19937 before = rng;
  // An unknown archetype still costs one draw but gets no stats. With 0 hit points it counts as
  // dead, so the next sweep would remove it.
  const Enemy e = spawn_enemy(static_cast<EnemyArchetype>(6), {kShell, 0.0f, 0.0f}, AsteroidMaterial::Rock, rng);
  EXPECT_EQ(draws_between(before, rng), 1);
  EXPECT_EQ(e.hp, 0.0f);
  EXPECT_EQ(e.hit_radius, 0.0f);
  EXPECT_EQ(e.velocity, glm::vec3(0.0f));
}

TEST(EnemySpawnFlash, RingOfEightAroundThePointAndNothingAtTheCentre) {
  ParticlePool particles;
  // The ring lies flat in the plane touching the shell at p, so its particles sit a little outside
  // the shell, about 2.505 from the centre.
  const glm::vec3 p{0.0f, 0.0f, kShell};
  enemy_spawn_flash(particles, p, AsteroidMaterial::Gold);
  ASSERT_EQ(particles.items.size(), 8u);
  for (const Particle& q : particles.items) {
    EXPECT_NEAR(glm::distance(q.position, p), 0.35f, 1e-5f);
    EXPECT_NEAR(glm::dot(q.position - p, p), 0.0f, 1e-5f);  // in the tangent plane
    EXPECT_EQ(q.color, glm::vec3(4.5f, 3.2f, 0.2f));
    EXPECT_FLOAT_EQ(q.life, 0.8f);
    EXPECT_FLOAT_EQ(q.max_life, 0.8f);
    EXPECT_FLOAT_EQ(q.size, 0.18f);
    EXPECT_EQ(q.flag_b, 2);
  }
  // The centre has no outward direction and so no tangent plane to lay a ring in; nothing is
  // added.
  enemy_spawn_flash(particles, glm::vec3(0.0f), AsteroidMaterial::Gold);
  EXPECT_EQ(particles.items.size(), 8u);
}

TEST(EnemyMaterialColor, KnownAndUnknownMaterials) {
  EXPECT_EQ(enemy_material_color(AsteroidMaterial::Rock), glm::vec3(3.8f, 1.6f, 0.3f));
  EXPECT_EQ(enemy_material_color(AsteroidMaterial::Gold), glm::vec3(4.5f, 3.2f, 0.2f));
  EXPECT_EQ(enemy_material_color(AsteroidMaterial::Ice), glm::vec3(0.6f, 2.6f, 3.2f));
  // A material outside the known ones falls back to plain white.
  EXPECT_EQ(enemy_material_color(static_cast<AsteroidMaterial>(7)), glm::vec3(1.0f));
}

// ------------------------------------------------------------------ update: common rules

TEST(EnemyUpdate, ZeroOrNegativeStepChangesNothing) {
  for (const float dt : {0.0f, -0.5f}) {
    World w;
    // A new turret has a fire timer of 0 and would shoot in any real step, so the empty shot pool
    // below shows that the update stopped before reaching it.
    w.add(EnemyArchetype::Turret, shell_point(1.0f));
    w.add(EnemyArchetype::Skimmer, shell_point(0.05f));  // inside its contact radius
    w.e(0).hit_flash = 0.2f;
    const std::mt19937 before = w.rng;
    // Copied by value, as the step works on the pool's own records.
    const auto items = w.enemies.items;
    w.step(dt);
    EXPECT_EQ(draws_between(before, w.rng), 0);
    EXPECT_TRUE(w.particles.items.empty());
    EXPECT_TRUE(w.shots.items.empty());
    EXPECT_EQ(w.e(0).hit_flash, 0.2f);
    EXPECT_EQ(w.e(1).hp, items[1].hp);  // no contact check either
    EXPECT_EQ(w.e(1).position, items[1].position);
  }
}

TEST(EnemyUpdate, HitFlashRunsDownToZero) {
  World w;
  w.add(EnemyArchetype::Turret, shell_point(1.0f)).hit_flash = 0.35f;
  w.step(0.1f);
  EXPECT_FLOAT_EQ(w.e().hit_flash, 0.25f);
  // 0.25 - 0.5 would be negative; the flash is held at 0.
  w.step(0.5f);
  EXPECT_EQ(w.e().hit_flash, 0.0f);
}

// Odd but intended: touching the ship destroys the enemy (it scores nothing and
// does not hurt the ship); its hit points do not matter.
TEST(EnemyUpdate, InsideContactRadiusDestroysItselfWhateverItsHitPoints) {
  World w;
  // Turrets stand still, so the distances checked are the ones set here: 0.17 is inside the
  // contact radius of 0.18 and 0.19 is outside. Ten hit points do not help the first one.
  w.add(EnemyArchetype::Turret, w.ship + glm::vec3(0.17f, 0.0f, 0.0f));  // contact radius 0.18, hp 10
  w.add(EnemyArchetype::Turret, w.ship + glm::vec3(0.19f, 0.0f, 0.0f));
  w.step(0.01f);
  EXPECT_EQ(w.e(0).hp, -1.0f);
  EXPECT_FLOAT_EQ(w.e(1).hp, 10.0f);
  EXPECT_EQ(w.enemies.items.size(), 2u);  // removal is the sweeps' job
}

TEST(EnemyUpdate, SwarmerAtNineHundredthsFromTheShipIsSpent) {
  World w;
  // Opposite the pursuit direction would still be closer than 0.1 after a step
  // of 0.0038; the contact check follows the move.
  const float angle = 0.09f / kShell;
  // 0.09 of arc on a shell of radius 2.48 is an angle of about 0.036.
  w.add(EnemyArchetype::Swarmer, shell_point(angle));
  w.step(0.001f);
  EXPECT_EQ(w.e().hp, -1.0f);
}

// Odd but intended: a dead record that no sweep has removed yet still takes its step.
TEST(EnemyUpdate, DeadRecordsNotYetSweptStillMove) {
  World w;
  Enemy& s = w.add(EnemyArchetype::Skimmer, shell_point(1.5f));
  s.hp = -1.0f;
  // Copied before the step, because s refers to the record that is about to move. At speed 2.4 the
  // step covers 0.24, comfortably above the 0.2 asked for below.
  const glm::vec3 before = s.position;
  w.step(0.1f);
  EXPECT_GT(glm::distance(w.e().position, before), 0.2f);
}

TEST(EnemyUpdate, ArchetypeOutsideTheTableIsLeftUnchanged) {
  World w;
  // Built by hand, since spawn_enemy would give this archetype 0 hit points. The unchanged
  // hit_flash shows that the record is skipped before even the shared countdown runs.
  Enemy odd{};
  odd.archetype = static_cast<EnemyArchetype>(9);
  odd.position = w.ship;  // even on the ship: no contact radius to read
  odd.velocity = {1.0f, 0.0f, 0.0f};
  odd.hp = 5.0f;
  odd.hit_flash = 0.3f;
  w.enemies.items.push_back(odd);
  w.step(0.1f);
  EXPECT_EQ(w.e().position, odd.position);
  EXPECT_EQ(w.e().hp, 5.0f);
  EXPECT_EQ(w.e().hit_flash, 0.3f);
  EXPECT_TRUE(w.particles.items.empty());
}

TEST(SweepDeadEnemies, RemovesEveryDeadRecordMovingTheLastIntoTheGap) {
  EnemyPool pool;
  for (const float hp : {1.0f, 0.0f, 2.0f, -1.0f, 3.0f}) {
    Enemy e{};
    e.hp = hp;
    pool.items.push_back(e);
  }
  // Walking from the back means the record moved into a gap has already been checked and is alive.
  // The five become 1, 0, 2, 3 and then 1, 3, 2, so order is not kept and an index into the pool
  // does not survive a sweep.
  sweep_dead_enemies(pool);
  ASSERT_EQ(pool.items.size(), 3u);
  // From the back: index 3 (dead) takes 4 (hp 3), then index 1 (dead) takes the new last (hp 3)...
  EXPECT_EQ(pool.items[0].hp, 1.0f);
  EXPECT_EQ(pool.items[1].hp, 3.0f);
  EXPECT_EQ(pool.items[2].hp, 2.0f);
}

// ------------------------------------------------------------------ skimmer

TEST(Skimmer, StaysOnTheShellAtSkimSpeedWithItsRadialVelocityRemoved) {
  World w;
  Enemy& s = w.add(EnemyArchetype::Skimmer, shell_point(1.2f));
  // Deliberately neither tangent nor at skim speed: about 1.55 of it points outward here. The
  // update has to strip that part and scale the rest to 2.4. The 20 steps cover some 0.31 of
  // angle, too little to reach the ship 1.2 away.
  s.velocity = glm::vec3(0.5f, 3.0f, -1.0f);
  for (int i = 0; i < 20; ++i) {
    w.step(0.016f);
    const Enemy& e = w.e();
    EXPECT_NEAR(glm::length(e.position), kShell, 1e-5f);
    EXPECT_NEAR(glm::length(e.velocity), 2.4f, 1e-5f);
    EXPECT_NEAR(glm::dot(e.velocity, e.position / kShell), 0.0f, 1e-4f);
  }
}

TEST(Skimmer, LeavesAWispOfThreeStreamingBackwardsEveryFourHundredths) {
  World w;
  w.add(EnemyArchetype::Skimmer, shell_point(1.2f));
  w.step(0.03f);
  EXPECT_TRUE(w.particles.items.empty());
  // One step emits as many wisps as whole intervals of 0.04 fit into the timer and carries the
  // rest over: 0.09 leaves 0.01. Both wisps appear around the position after the move, not spread
  // along the path.
  w.step(0.06f);  // timer 0.09: two wisps
  ASSERT_EQ(w.particles.items.size(), 6u);
  const Enemy& e = w.e();
  for (const Particle& p : w.particles.items) {
    EXPECT_LE(glm::distance(p.position, e.position), 0.06f * std::sqrt(3.0f) + 1e-5f);
    EXPECT_LT(glm::dot(p.velocity, e.velocity), 0.0f);
    const float speed = glm::length(p.velocity);
    // Each particle's speed is scaled by a random factor between 0.5 and 1, and its life by one
    // between 0.7 and 1.
    EXPECT_GE(speed, 0.35f * 0.5f - 1e-5f);
    EXPECT_LE(speed, 0.35f + 1e-5f);
    EXPECT_EQ(p.color, glm::vec3(3.8f, 1.6f, 0.3f));
    EXPECT_GE(p.life, 0.25f * 0.7f - 1e-6f);
    EXPECT_LE(p.life, 0.25f);
    EXPECT_FLOAT_EQ(p.size, 0.08f);
  }
  EXPECT_NEAR(w.e().trail_timer, 0.01f, 1e-6f);
}

TEST(Skimmer, AtRestItsWispStandsStillButKeepsTheDrawOrder) {
  World w;
  Enemy& s = w.add(EnemyArchetype::Skimmer, shell_point(1.2f));
  // Without a velocity there is no backward direction to normalise. The wisp must then get zero
  // velocity rather than NaN, and it still uses up its draws so that the engine's sequence does
  // not depend on this case.
  s.velocity = glm::vec3(0.0f);
  const std::mt19937 before = w.rng;
  w.step(0.05f);  // one wisp
  ASSERT_EQ(w.particles.items.size(), 3u);
  EXPECT_EQ(draws_between(before, w.rng), 15);  // five draws per particle
  for (const Particle& p : w.particles.items) {
    EXPECT_TRUE(finite(p.position));
    EXPECT_EQ(p.velocity, glm::vec3(0.0f));
  }
}

// ------------------------------------------------------------------ driller

TEST(Driller, DescendsAndLandsSnappedToTheShell) {
  World w;
  w.add(EnemyArchetype::Driller, {0.0f, 0.0f, 15.0f}, AsteroidMaterial::Gold);
  int steps = 0;
  // The step cap ends the loop if the driller never lands; the assertion after it then reports
  // that.
  while (!w.e().landed && steps < 1000) {
    w.step(0.1f);
    ++steps;
  }
  ASSERT_TRUE(w.e().landed);
  EXPECT_NEAR(static_cast<float>(steps) * 0.1f, (15.0f - kShell) / 0.7f, 0.1f);  // about 17.9 s
  EXPECT_NEAR(glm::distance(w.e().position, glm::vec3(0.0f, 0.0f, kShell)), 0.0f, 1e-5f);
  EXPECT_EQ(w.e().velocity, glm::vec3(0.0f));
  EXPECT_TRUE(w.e().drop_warning_pending);
  EXPECT_FLOAT_EQ(w.e().drop_timer, 1.5f);  // the landing step runs no drop cycle
  EXPECT_TRUE(w.asteroids.empty());
}

// A long step (a stall) must not carry a driller through the planet: it lands
// where it crossed the shell, on the side it came from.
TEST(Driller, LongStepLandsOnTheSideItCameFrom) {
  struct Case {
    float start;
    float dt;
  };
  // The distance covered is 0.7 * dt, so 8 s carries a start of 2.6 to -3.0 and 7 s to -2.3. The
  // end point alone would mislead: the first lies outside the shell again, the second is nearest
  // to the far side and the third has no direction at all. The landing point therefore has to
  // follow from the side of the start.
  const Case cases[] = {
      {2.6f, 8.0f},   // would end 3.0 beyond the centre and fly out for ever
      {2.6f, 7.0f},   // would end 2.3 beyond the centre, inside the far shell
      {2.6f, 3.71428571f},  // would end on the centre
      {15.0f, 30.0f},
  };
  // Off every axis, so that a mix-up of components would show.
  const glm::vec3 dir = glm::normalize(glm::vec3(1.0f, 2.0f, -0.5f));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt);
    World w;
    w.add(EnemyArchetype::Driller, c.start * dir, AsteroidMaterial::Gold);
    w.step(c.dt);
    const Enemy& e = w.e();
    ASSERT_TRUE(e.landed);
    EXPECT_NEAR(glm::distance(e.position, kShell * dir), 0.0f, 1e-5f);
    EXPECT_EQ(e.velocity, glm::vec3(0.0f));
  }
}

TEST(Driller, GlowsEveryStepAndSparksEveryTenth) {
  World w;
  w.add(EnemyArchetype::Driller, {0.0f, 0.0f, 15.0f}, AsteroidMaterial::Gold);
  w.step(0.05f);
  ASSERT_EQ(w.particles.items.size(), 1u);
  // Copied, because later steps add to the particle pool.
  const Particle glow = w.particles.items[0];
  EXPECT_EQ(glow.position, w.e().position);
  EXPECT_EQ(glow.color, 1.5f * glm::vec3(4.5f, 3.2f, 0.2f));
  EXPECT_FLOAT_EQ(glow.life, 0.06f);
  EXPECT_FLOAT_EQ(glow.size, 0.22f);

  const std::mt19937 before = w.rng;
  w.step(0.06f);  // timer 0.11: glow plus four sparks of seven draws each
  EXPECT_EQ(draws_between(before, w.rng), 28);
  // The first glow is still there, as step does not age particles: index 0 and 1 are the two glows
  // and the four sparks start at 2. The glow itself takes no draws.
  ASSERT_EQ(w.particles.items.size(), 6u);
  for (std::size_t i = 2; i < 6; ++i) {
    const Particle& p = w.particles.items[i];
    EXPECT_LE(glm::length(p.velocity), 0.15f * std::sqrt(3.0f) + 1e-5f);
    EXPECT_EQ(p.color, glm::vec3(4.5f, 3.2f, 0.2f));
    EXPECT_FLOAT_EQ(p.size, 0.07f);
  }
}

TEST(Driller, AfterLandingDropsAGoldRockEveryOneAndAHalfSecondsWithAWarning) {
  World w;
  Enemy& d = w.add(EnemyArchetype::Driller, {0.0f, 0.0f, 2.5f}, AsteroidMaterial::Gold);
  // 0.7 * 0.1 takes it from 2.5 to 2.43, just inside the shell, and landing sets the drop timer to
  // 1.5.
  w.step(0.1f);  // lands
  ASSERT_TRUE(d.landed);
  const auto telegraphs = [&] {
    int n = 0;
    // Flag and size together single out the warning among the glows and sparks that pile up in the
    // same pool.
    for (const Particle& p : w.particles.items) n += p.flag_b == 2 && p.size == 0.3f ? 1 : 0;
    return n;
  };
  w.step(1.0f);  // drop timer 0.5: the warning shows at the next step's start
  EXPECT_EQ(telegraphs(), 0);
  // The warning test looks at the timer before this step's time is taken off, so it sees the 0.5
  // left by the step before. The steps are exact in binary, which lets the timer reach exactly 0
  // in the next one.
  w.step(0.25f);  // warning, timer 0.25
  ASSERT_EQ(telegraphs(), 1);
  // Points into the particle pool, so it is read before another step can add particles and move
  // them.
  const Particle* warning = nullptr;
  for (const Particle& p : w.particles.items) {
    if (p.flag_b == 2 && p.size == 0.3f) warning = &p;
  }
  EXPECT_NEAR(glm::distance(warning->position, glm::vec3(0.0f, 0.0f, kShell)), 0.0f, 1e-5f);
  EXPECT_EQ(warning->color, glm::vec3(4.5f, 3.2f, 0.2f));
  // The warning lasts 0.5, the time that was left until the drop when it appeared.
  EXPECT_FLOAT_EQ(warning->life, 0.5f);
  EXPECT_TRUE(w.asteroids.empty());
  w.step(0.25f);  // timer 0: drop
  ASSERT_EQ(w.asteroids.size(), 1u);
  // Drillers and minelayers drop into the same asteroid pool; the Mine flag tells their drops
  // apart.
  EXPECT_FALSE(has_asteroid_flag(w.asteroids.flags[0], AsteroidFlags::Mine));
  EXPECT_EQ(w.asteroids.material[0], AsteroidMaterial::Gold);
  EXPECT_NEAR(glm::length(w.asteroids.position[0]), kShell, 1e-5f);
  EXPECT_TRUE(w.e().drop_warning_pending);
  EXPECT_NEAR(w.e().drop_timer, 1.5f, 1e-5f);
}

TEST(Driller, VeryLongStepDropsOnlyOnce) {
  World w;
  w.add(EnemyArchetype::Driller, {0.0f, 0.0f, 2.5f}, AsteroidMaterial::Gold);
  w.step(0.1f);
  // A step makes at most one drop and adds one interval, leaving the timer at -2. The missed time
  // is not forgotten: the tiny step that follows finds the timer still below zero and drops again.
  w.step(5.0f);
  EXPECT_EQ(w.asteroids.size(), 1u);
  EXPECT_NEAR(w.e().drop_timer, 1.5f - 5.0f + 1.5f, 1e-5f);  // may stay negative
  w.step(0.01f);
  EXPECT_EQ(w.asteroids.size(), 2u);
}

// ------------------------------------------------------------------ hunter and swarmer

TEST(Hunter, MovesAlongTheGreatCircleTowardTheShip) {
  World w;
  w.add(EnemyArchetype::Hunter, shell_point(1.0f));
  w.step(0.01f);
  const Enemy& h = w.e();
  EXPECT_NEAR(glm::length(h.position), kShell, 1e-5f);
  // 0.032 of arc toward the ship: the angle from the ship shrinks by 0.032 / 2.48.
  const float angle = std::acos(glm::dot(h.position, w.ship) / (kShell * kShell));
  // A step of 0.01 at speed 3.2 covers 0.032 of arc, so the angle goes from 1 to about 0.987.
  // Angle and length are checked apart, since a straight-line move would leave the shell.
  EXPECT_NEAR(angle, 1.0f - 0.032f / kShell, 1e-4f);
  EXPECT_NEAR(h.position.z, 0.0f, 1e-6f);
  EXPECT_NEAR(glm::length(h.velocity), 3.2f, 1e-5f);
  EXPECT_LT(h.velocity.x, 0.0f);  // heading for +Y from the +X side
}

TEST(Hunter, OppositeTheShipItStopsWhereItIs) {
  World w;
  // From the point opposite the ship, every great circle is equally short, so no direction can be
  // chosen and the velocity is cleared. The step is longer than the wisp interval, so the empty
  // particle pool shows that a hunter at rest leaves none.
  Enemy& h = w.add(EnemyArchetype::Hunter, -w.ship);
  h.velocity = glm::vec3(1.0f, 0.0f, 0.0f);
  w.step(0.1f);
  EXPECT_EQ(w.e().velocity, glm::vec3(0.0f));
  EXPECT_EQ(w.e().position, -w.ship);
  EXPECT_TRUE(w.particles.items.empty());
}

TEST(HunterAndSwarmer, RunDownTheShipAndSpendThemselvesOnIt) {
  for (const EnemyArchetype a : {EnemyArchetype::Hunter, EnemyArchetype::Swarmer}) {
    SCOPED_TRACE(static_cast<int>(a));
    World w;
    w.add(a, shell_point(2.0f));
    const float speed = a == EnemyArchetype::Hunter ? 3.2f : 3.8f;
    int steps = 0;
    while (w.e().hp > 0.0f && steps < 1000) {
      w.step(0.01f);
      ++steps;
    }
    EXPECT_EQ(w.e().hp, -1.0f);
    // The way is 2 * 2.48 = 4.96 of arc, about 1.55 s for the hunter and 1.31 s for the swarmer.
    // Contact comes a little before the full distance, and the tolerance allows for that.
    EXPECT_NEAR(static_cast<float>(steps) * 0.01f, 2.0f * kShell / speed, 0.1f);
    EXPECT_FALSE(w.particles.items.empty());  // wisps on the way
  }
}

TEST(Hunter, WispsEveryFiveHundredthsWhileMoving) {
  World w;
  w.add(EnemyArchetype::Hunter, shell_point(2.0f));
  w.step(0.04f);
  EXPECT_TRUE(w.particles.items.empty());
  // The timer carries 0.04 over and reaches 0.11, enough for two intervals of 0.05 with three
  // particles each.
  w.step(0.07f);  // 0.11: two wisps
  EXPECT_EQ(w.particles.items.size(), 6u);
}

// ------------------------------------------------------------------ turret

TEST(Turret, FiresInItsFirstStepAlongItsAimThenEveryFourTenths) {
  World w;
  Enemy& t = w.add(EnemyArchetype::Turret, {kShell, 0.0f, 0.0f});
  // Overrides the random aim from the spawn, so the later muzzles can be compared with a known
  // angle.
  t.aim = 0.3f;
  // These settings are reached through a function and outlive a single World, so the defaults are
  // put back before the shot.
  weapon_gravity_config() = WeaponGravityConfig{};
  w.step(0.01f);
  ASSERT_EQ(w.shots.items.size(), 1u);
  const EnemyProjectile& s = w.shots.items[0];
  // The muzzle sits on the tangent plane at the turret, hit radius 0.16 + 0.04
  // out, and the shot leaves along it.
  const glm::vec3 out = s.position - w.e().position;
  EXPECT_NEAR(glm::length(out), 0.2f, 1e-6f);
  EXPECT_NEAR(glm::dot(out, glm::normalize(w.e().position)), 0.0f, 1e-6f);
  EXPECT_EQ(s.previous_position, s.position);
  EXPECT_FLOAT_EQ(s.life, 2.6f);
  EXPECT_EQ(s.gravity_hold, 1e9f);
  EXPECT_NEAR(glm::length(s.velocity), 1.6f, 1e-5f);
  EXPECT_GT(glm::dot(glm::normalize(s.velocity), glm::normalize(out)), 0.99f);
  // The angular speed uses the muzzle's own distance from the centre, about 2.488, not the shell
  // radius: 1.6 / 2.488 is roughly 0.643.
  EXPECT_NEAR(s.angular_speed, 1.6f / glm::length(s.position), 1e-6f);
  // The aim is an angle on that plane: a turret a quarter turn further round
  // fires at right angles, and the turn runs the same way at any start.
  const auto muzzle_out = [](float aim) {
    World other;
    Enemy& turret = other.add(EnemyArchetype::Turret, {kShell, 0.0f, 0.0f});
    turret.aim = aim;
    other.step(0.01f);
    // A turret that did not fire yields a zero vector, which the length check on the quarter turn
    // catches instead of reading an empty pool.
    return other.shots.items.empty() ? glm::vec3(0.0f) : other.shots.items[0].position - other.e().position;
  };
  const glm::vec3 quarter = muzzle_out(0.3f + 1.5707964f);
  EXPECT_NEAR(glm::dot(out, quarter), 0.0f, 1e-6f);
  EXPECT_NEAR(glm::length(quarter), 0.2f, 1e-6f);
  const glm::vec3 half = muzzle_out(0.3f + 3.1415927f);
  EXPECT_NEAR(glm::distance(half, -out), 0.0f, 1e-6f);
  // Each cross product is the axis of one quarter turn. A positive dot product means both axes
  // point the same way, so a growing aim keeps turning in one sense.
  const glm::vec3 turn = glm::cross(out, quarter);
  const glm::vec3 turn_later = glm::cross(quarter, half);
  EXPECT_GT(glm::dot(turn, turn_later), 0.0f);
  // The timer starts at 0, drops to -0.01, fires and gains 0.4. The next two steps bring it to
  // 0.01, still waiting, and then to -0.01, which fires again.
  EXPECT_NEAR(w.e().fire_timer, 0.39f, 1e-6f);

  // The glow (timer 0.01 < 0.05: none yet) and the muzzle flash.
  ASSERT_EQ(w.particles.items.size(), 1u);
  EXPECT_EQ(w.particles.items[0].color, glm::vec3(3.2f, 0.6f, 2.6f));
  EXPECT_EQ(w.particles.items[0].position, s.position);

  w.step(0.38f);
  EXPECT_EQ(w.shots.items.size(), 1u);
  w.step(0.02f);
  EXPECT_EQ(w.shots.items.size(), 2u);
}

TEST(Turret, StandsStillAndGlows) {
  World w;
  const glm::vec3 p{0.0f, 0.0f, -kShell};
  w.add(EnemyArchetype::Turret, p);
  w.step(0.11f);
  EXPECT_EQ(w.e().position, p);
  int glows = 0;
  // The turret also fires in this step, so the glows are picked out by colour from the muzzle
  // flash. A step of 0.11 holds two glow intervals of 0.05.
  for (const Particle& q : w.particles.items) glows += q.color == glm::vec3(3.4f, 0.5f, 0.3f) ? 1 : 0;
  EXPECT_EQ(glows, 2);
}

TEST(Turret, LongStepFiresOnceAndAddsOneInterval) {
  World w;
  w.add(EnemyArchetype::Turret, {kShell, 0.0f, 0.0f});
  w.step(3.0f);
  EXPECT_EQ(w.shots.items.size(), 1u);
  // One shot and one interval per step, however long the step: 0 - 3 + 0.4 leaves -2.6 in the
  // timer.
  EXPECT_NEAR(w.e().fire_timer, -3.0f + 0.4f, 1e-5f);
}

TEST(Turret, AtTheCentreWaitsWithoutFiring) {
  World w;
  w.ship = glm::vec3(0.0f, 5.0f, 0.0f);
  w.add(EnemyArchetype::Turret, glm::vec3(0.0f));
  // With no tangent plane at the centre there is no direction to fire in. The timer is then set to
  // a full 0.4 instead of being counted on from -0.1, which would give 0.3.
  w.step(0.1f);
  EXPECT_TRUE(w.shots.items.empty());
  EXPECT_FLOAT_EQ(w.e().fire_timer, 0.4f);
}

// ------------------------------------------------------------------ minelayer

TEST(Minelayer, SkimsAndLaysAMineEveryOneAndAHalfSeconds) {
  World w;
  w.add(EnemyArchetype::Minelayer, {0.0f, 0.0f, -kShell}, AsteroidMaterial::Gold);
  // 149 steps add up to 1.49, just short of the first drop at 1.5. The longer step after them goes
  // clearly past it, so rounding in the many small subtractions cannot decide the outcome.
  for (int i = 0; i < 149; ++i) w.step(0.01f);
  EXPECT_TRUE(w.asteroids.empty());
  w.step(0.02f);
  ASSERT_EQ(w.asteroids.size(), 1u);
  EXPECT_TRUE(has_asteroid_flag(w.asteroids.flags[0], AsteroidFlags::Mine));
  EXPECT_NEAR(glm::length(w.e().position), kShell, 1e-5f);
  EXPECT_NEAR(glm::length(w.e().velocity), 2.4f, 1e-5f);
  // The first drop left about 1.49 on the timer, so 1.5 s more is enough for exactly one further
  // mine.
  for (int i = 0; i < 150; ++i) w.step(0.01f);
  EXPECT_EQ(w.asteroids.size(), 2u);
}

}  // namespace
}  // namespace zelvo
