// Enemies, their shots and ship contact inside a whole simulation.

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "sim/enemies.h"
#include "sim/game_simulation.h"

namespace zelvo {
namespace {

struct RunFixture : ::testing::Test {
  GameSimulation sim;

  void SetUp() override {
    sim.rng.seed(2024u);
    sim.reset();
    sim.asteroids.clear();
  }

  // An enemy `distance` from the ship along simulation +X (the ship sits at +Y).
  Enemy& enemy_near_ship(EnemyArchetype a, float distance) {
    Enemy e{};
    e.archetype = a;
    e.position = sim.ship_position() + glm::vec3(distance, 0.0f, 0.0f);
    e.hp = 20.0f;
    sim.enemies.items.push_back(e);
    return sim.enemies.items.back();
  }
  void asteroid_near_ship(float distance, float radius, std::uint32_t flags = 0) {
    Asteroid a{};
    a.state = AsteroidState::Orbiting;
    a.position = sim.ship_position() + glm::vec3(0.0f, 0.0f, distance);
    a.radius = radius;
    a.flags = flags;
    sim.asteroids.push_back(a);
  }
  void contact() { sim.resolve_ship_contact(sim.ship_position()); }
};

TEST_F(RunFixture, EnemyInTheContactRingCostsALifeAndLeavesTheShipShielded) {
  sim.multiplier = 4;
  enemy_near_ship(EnemyArchetype::Hunter, 0.25f);
  contact();
  EXPECT_EQ(sim.lives, 1);
  EXPECT_EQ(sim.multiplier, 1);
  EXPECT_FLOAT_EQ(sim.player.invulnerability, 1.5f);
  EXPECT_GT(sim.player.stun_timer, 0.0f);  // the recoil
  EXPECT_TRUE(sim.enemies.items.empty());
  EXPECT_EQ(sim.score, 0u);  // a contact kill scores nothing

  // The next contact finds the ship shielded: the asteroid is pushed off, no life lost.
  asteroid_near_ship(0.3f, 0.26f);
  contact();
  EXPECT_EQ(sim.lives, 1);
  EXPECT_NEAR(glm::distance(sim.asteroids.position[0], sim.ship_position()), 0.34f, 1e-5f);

  // So is an enemy in the ring: pushed out, alive.
  enemy_near_ship(EnemyArchetype::Hunter, 0.25f);
  contact();
  ASSERT_EQ(sim.enemies.items.size(), 1u);
  EXPECT_NEAR(glm::distance(sim.enemies.items[0].position, sim.ship_position()), 0.30f, 1e-5f);
  EXPECT_EQ(sim.lives, 1);
}

TEST_F(RunFixture, MineDetonatesOnADashingShipWithoutCostingALife) {
  sim.player.dashing = true;
  asteroid_near_ship(0.3f, 0.15f, asteroid_flag(AsteroidFlags::Mine));
  contact();
  EXPECT_TRUE(sim.asteroids.empty());
  EXPECT_EQ(sim.lives, 2);
  EXPECT_EQ(sim.shockwaves.items.size(), 1u);
}

TEST_F(RunFixture, LastLifeLostToAContactEndsTheRun) {
  sim.lives = 1;
  asteroid_near_ship(0.0f, 0.2f);
  contact();
  EXPECT_EQ(sim.lives, 0);
  EXPECT_TRUE(sim.game_over);
}

TEST_F(RunFixture, EnemyShotHittingTheShipIsConsumedAndCostsALife) {
  // A turret shot about to cross the ship's position.
  EnemyProjectile shot{};
  const glm::vec3 ship = sim.ship_position();
  shot.position = ship + glm::vec3(0.01f, 0.0f, 0.0f);
  shot.previous_position = shot.position;
  shot.velocity = glm::vec3(-1.6f, 0.0f, 0.0f);
  shot.life = 2.0f;
  sim.enemy_projectiles.items.push_back(shot);
  TickInputs in{};
  in.dt = 1.0f / 60.0f;
  in.time = 1.0f;
  in.playing = true;
  sim.tick(in);
  EXPECT_EQ(sim.lives, 1);
  // Consumed now, dropped by the next shot step.
  ASSERT_EQ(sim.enemy_projectiles.items.size(), 1u);
  EXPECT_LE(sim.enemy_projectiles.items[0].life, 0.0f);
  EXPECT_GT(sim.player.invulnerability, 0.0f);
}

// All six kinds in one headless run: they spawn, move, attack and die, and
// the ship takes hits and survives them.
TEST_F(RunFixture, AllSixKindsLiveInAHeadlessRun) {
  sim.lives = 100;
  const EnemyArchetype kinds[] = {EnemyArchetype::Skimmer, EnemyArchetype::Driller, EnemyArchetype::Hunter,
                                  EnemyArchetype::Turret,  EnemyArchetype::Swarmer, EnemyArchetype::Minelayer};
  for (const EnemyArchetype k : kinds) {
    const auto* row = enemy_archetype_info(k);
    ASSERT_NE(row, nullptr);
    sim.spawn_enemy(k, static_cast<AsteroidMaterial>(row->material));
  }
  ASSERT_EQ(sim.enemies.items.size(), 6u);

  bool driller_landed = false;
  bool turret_fired = false;
  bool mine_laid = false;
  bool gold_rock_dropped = false;
  bool hunter_gone = false;
  bool swarmer_gone = false;
  TickInputs in{};
  in.dt = 1.0f / 60.0f;
  in.playing = true;
  in.fire = true;
  for (int frame = 0; frame < 60 * 25; ++frame) {
    in.time = static_cast<float>(frame) * in.dt;
    sim.tick(in);
    bool hunter = false;
    bool swarmer = false;
    for (const Enemy& e : sim.enemies.items) {
      driller_landed = driller_landed || (e.archetype == EnemyArchetype::Driller && e.landed);
      hunter = hunter || e.archetype == EnemyArchetype::Hunter;
      swarmer = swarmer || e.archetype == EnemyArchetype::Swarmer;
      EXPECT_TRUE(std::isfinite(e.position.x) && std::isfinite(e.position.y) && std::isfinite(e.position.z));
    }
    hunter_gone = hunter_gone || !hunter;
    swarmer_gone = swarmer_gone || !swarmer;
    turret_fired = turret_fired || !sim.enemy_projectiles.items.empty();
    for (std::size_t i = 0; i < sim.asteroids.size(); ++i) {
      const bool small_gold = sim.asteroids.radius[i] == 0.15f && sim.asteroids.material[i] == AsteroidMaterial::Gold;
      mine_laid = mine_laid || (small_gold && has_asteroid_flag(sim.asteroids.flags[i], AsteroidFlags::Mine));
      gold_rock_dropped =
          gold_rock_dropped || (small_gold && !has_asteroid_flag(sim.asteroids.flags[i], AsteroidFlags::Mine));
    }
  }
  EXPECT_TRUE(driller_landed);
  EXPECT_TRUE(turret_fired);
  EXPECT_TRUE(mine_laid);
  EXPECT_TRUE(gold_rock_dropped);
  EXPECT_TRUE(hunter_gone);
  EXPECT_TRUE(swarmer_gone);
  EXPECT_LT(sim.lives, 100);  // the hunters' runs at the ship cost lives
  EXPECT_FALSE(sim.game_over);
}

}  // namespace
}  // namespace zelvo
