/*
 * Checks the small rules attached to the shared record types: how a pierce count is spent, how
 * weapon and archetype lookups treat values outside their enums, and what a default-built record
 * holds. The gravity settings are one process-wide object, so the test that edits them restores
 * the defaults before it ends.
 */
#include "sim/records.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Starting from 2, two spends succeed and the third returns false with the count still 0.
// Decrementing first would turn 0 into a wrapped or negative count.
TEST(ProjectilePierce, SpendingStopsAtZeroInsteadOfWrapping) {
  Projectile shot;
  shot.pierce = 2;
  EXPECT_TRUE(spend_pierce(shot));
  EXPECT_TRUE(spend_pierce(shot));
  EXPECT_EQ(shot.pierce, 0);
  EXPECT_FALSE(spend_pierce(shot)) << "no pierce left: the hit consumes the shot";
  EXPECT_EQ(shot.pierce, 0);
  shot.pierce = -1;  // a corrupt count never grants a pass
  EXPECT_FALSE(spend_pierce(shot));
  EXPECT_EQ(shot.pierce, -1);
}

TEST(WeaponGravityConfig, DefaultsAndNamedLookupByWeapon) {
  WeaponGravityConfig& cfg = weapon_gravity_config();
  // Resetting first makes the default checks independent of whatever ran earlier in this process.
  cfg = WeaponGravityConfig{};
  EXPECT_EQ(cfg.orbital, 1e9f);
  EXPECT_EQ(cfg.shock, 0.0f);
  EXPECT_EQ(cfg.beam, 0.0f);
  EXPECT_EQ(cfg.turret, 1e9f);

  // The stored order is orbital, shock, beam; WeaponType is orbital, beam, shock.
  cfg.beam = 2.0f;
  cfg.shock = 3.0f;
  EXPECT_EQ(gravity_hold_for(WeaponType::Beam), 2.0f);
  EXPECT_EQ(gravity_hold_for(WeaponType::Shock), 3.0f);
  EXPECT_EQ(gravity_hold_for(WeaponType::Orbital), 1e9f);
  // A weapon value outside the enum falls back to a hold of 0.
  EXPECT_EQ(gravity_hold_for(static_cast<WeaponType>(7)), 0.0f);
  EXPECT_EQ(&weapon_gravity_config(), &cfg) << "one process-wide setting";
  cfg = WeaponGravityConfig{};
}

TEST(EnemyArchetypes, AccessorIsBoundsChecked) {
  const EnemyArchetypeInfo* driller = enemy_archetype_info(EnemyArchetype::Driller);
  ASSERT_NE(driller, nullptr);
  EXPECT_EQ(driller->spawn_radius, 15.0f);
  EXPECT_EQ(driller->initial_motion, EnemyInitialMotion::TowardCentre);
  EXPECT_EQ(driller->material, 1);
  for (auto a : {EnemyArchetype::Skimmer, EnemyArchetype::Hunter, EnemyArchetype::Turret,
                 EnemyArchetype::Swarmer, EnemyArchetype::Minelayer}) {
    ASSERT_NE(enemy_archetype_info(a), nullptr);
    EXPECT_EQ(enemy_archetype_info(a)->spawn_radius, 2.48f);
  }
  EXPECT_EQ(enemy_archetype_info(EnemyArchetype::Hunter)->hp, 20.0f);
  EXPECT_EQ(enemy_archetype_info(EnemyArchetype::Swarmer)->contact_radius, 0.1f);
  // The first value past the valid archetypes and the largest byte both give null, so callers with
  // an unchecked value must test the pointer.
  EXPECT_EQ(enemy_archetype_info(static_cast<EnemyArchetype>(6)), nullptr);
  EXPECT_EQ(enemy_archetype_info(static_cast<EnemyArchetype>(255)), nullptr);
}

TEST(SharedRecords, ByteSizedKindsAndDefaults) {
  static_assert(sizeof(WeaponType) == 1 && sizeof(PickupKind) == 1 && sizeof(EnemyArchetype) == 1);
  static_assert(sizeof(Projectile::pierce) == 1);
  // A const object without an initializer compiles only because the type supplies its own starting
  // values.
  const GameOutcome outcome;
  EXPECT_FALSE(outcome.run_over);
  EXPECT_FALSE(outcome.victory);
  const PickupSpawn drop;
  EXPECT_EQ(drop.kind, PickupKind::Bomb);
}

}  // namespace
}  // namespace zelvo
