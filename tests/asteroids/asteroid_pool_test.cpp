/*
 * Checks that a pool of parallel arrays behaves like one list of asteroid records. Tests build
 * records with tagged(), pass them through push_back, append or swap_pop, and read the arrays back
 * with two helpers, one comparing lengths and one the values at an index. Floats are compared
 * exactly, so a record has to come through unaltered. The last test fills one pool with
 * differently wounded bodies and checks the direction found for each index.
 */
#include "asteroids/asteroid_pool.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Every array must have the pool's length, whatever operation ran last.
void expect_arrays_in_step(const AsteroidPool& p) {
  const std::size_t n = p.size();
  // EXPECT rather than ASSERT lets one run name every array that fell out of step. An array added
  // to the pool needs its own line here, or its mismatch goes unnoticed.
  EXPECT_EQ(p.velocity_or_axis.size(), n);
  EXPECT_EQ(p.impulse.size(), n);
  EXPECT_EQ(p.orbit_speed.size(), n);
  EXPECT_EQ(p.orientation.size(), n);
  EXPECT_EQ(p.spin_axis.size(), n);
  EXPECT_EQ(p.spin_rate.size(), n);
  EXPECT_EQ(p.age.size(), n);
  EXPECT_EQ(p.state.size(), n);
  EXPECT_EQ(p.hp.size(), n);
  EXPECT_EQ(p.radius.size(), n);
  EXPECT_EQ(p.shape.size(), n);
  EXPECT_EQ(p.piece.size(), n);
  EXPECT_EQ(p.cut_variant.size(), n);
  EXPECT_EQ(p.tint.size(), n);
  EXPECT_EQ(p.material.size(), n);
  EXPECT_EQ(p.wounds.size(), n);
  EXPECT_EQ(p.lobes.size(), n);
  EXPECT_EQ(p.hit_flash.size(), n);
  EXPECT_EQ(p.trail_timer.size(), n);
  EXPECT_EQ(p.heat.size(), n);
  EXPECT_EQ(p.flags.size(), n);
  EXPECT_EQ(p.shield_charges.size(), n);
}

// A record whose every field depends on `tag`, so entries can be told apart.
Asteroid tagged(int tag, int lobe_count = 0) {
  const float t = static_cast<float>(tag);
  Asteroid a;
  a.state = static_cast<AsteroidState>(tag % 3);
  a.shape = static_cast<std::uint8_t>(tag % 18);
  a.cut_variant = static_cast<std::uint8_t>(tag % 4);
  a.tint = static_cast<std::uint8_t>(tag % 3);
  a.material = static_cast<AsteroidMaterial>((tag + 1) % 3);
  a.hp = t + 0.5f;
  a.position = {t, t + 1, t + 2};
  a.velocity_or_axis = {0, 0, t};
  a.impulse = {t, 0, 0};
  a.radius = 0.1f * t;
  a.orbit_speed = 0.01f * t;
  // Before normalising, w is 1 and x is t, a turn about X by 2 atan(t): tag 0 is the identity, tag
  // 1 a quarter turn. With w fixed at 1 the length cannot be zero.
  a.orientation = glm::normalize(glm::quat(1.0f, t, 0.0f, 0.0f));
  a.spin_axis = {1, 0, 0};
  a.spin_rate = 2 * t;
  a.age = 3 * t;
  a.wounds = {AsteroidWound{{0, 1, 0}, 0.2f, 0.1f, t, 0.2f}};
  for (int k = 0; k < lobe_count; ++k) {
    AsteroidLobe lobe;
    lobe.offset = {static_cast<float>(k), t, 0};
    lobe.radius = 0.1f;
    lobe.hp = 3;
    lobe.id = static_cast<std::uint32_t>(k + 1);
    lobe.wounds = {AsteroidWound{{1, 0, 0}, 0.1f, 0.05f, t, 0.0f}};
    // Ids are one above the lobe's index, and the neighbours form a ring: of three lobes, ids 1,
    // 2, 3 point to 2, 3, 1, while a single lobe points to itself. With lobe_count 0 the loop body
    // never runs, so the modulo cannot divide by zero.
    lobe.neighbours = {static_cast<std::uint32_t>((k + 1) % lobe_count + 1)};
    lobe.hidden_pickups = {HiddenPickup{PickupKind::Rapid, {0, 0, 0.01f}, 0, {}, 1.5f}};
    a.lobes.push_back(lobe);
  }
  a.hit_flash = 0.2f;
  a.trail_timer = 0.3f * t;
  a.flags = asteroid_flag(AsteroidFlags::Shielded) | static_cast<std::uint32_t>(tag << 8);
  a.shield_charges = 5;
  return a;
}

void expect_entry_is(const AsteroidPool& p, std::size_t i, const Asteroid& a) {
  EXPECT_EQ(p.position[i], a.position);
  EXPECT_EQ(p.velocity_or_axis[i], a.velocity_or_axis);
  EXPECT_EQ(p.impulse[i], a.impulse);
  EXPECT_EQ(p.orbit_speed[i], a.orbit_speed);
  EXPECT_EQ(p.orientation[i], a.orientation);
  EXPECT_EQ(p.spin_axis[i], a.spin_axis);
  EXPECT_EQ(p.spin_rate[i], a.spin_rate);
  EXPECT_EQ(p.age[i], a.age);
  EXPECT_EQ(p.state[i], a.state);
  EXPECT_EQ(p.hp[i], a.hp);
  EXPECT_EQ(p.radius[i], a.radius);
  EXPECT_EQ(p.shape[i], a.shape);
  EXPECT_EQ(p.piece[i], a.piece);
  EXPECT_EQ(p.cut_variant[i], a.cut_variant);
  EXPECT_EQ(p.tint[i], a.tint);
  EXPECT_EQ(p.material[i], a.material);
  // The sizes are asserted before the loop because it indexes both lists by the record's length. A
  // failed ASSERT leaves only this helper; the calling test carries on.
  ASSERT_EQ(p.wounds[i].size(), a.wounds.size());
  for (std::size_t k = 0; k < a.wounds.size(); ++k) EXPECT_EQ(p.wounds[i][k].weight, a.wounds[k].weight);
  ASSERT_EQ(p.lobes[i].size(), a.lobes.size());
  for (std::size_t k = 0; k < a.lobes.size(); ++k) {
    EXPECT_EQ(p.lobes[i][k].offset, a.lobes[k].offset);
    EXPECT_EQ(p.lobes[i][k].neighbours, a.lobes[k].neighbours);
    EXPECT_EQ(p.lobes[i][k].hidden_pickups.size(), a.lobes[k].hidden_pickups.size());
    EXPECT_EQ(p.lobes[i][k].wounds.size(), a.lobes[k].wounds.size());
  }
  EXPECT_EQ(p.hit_flash[i], a.hit_flash);
  EXPECT_EQ(p.trail_timer[i], a.trail_timer);
  EXPECT_EQ(p.flags[i], a.flags);
  EXPECT_EQ(p.shield_charges[i], a.shield_charges);
}

TEST(AsteroidPool, DefaultRecordAppendsWithItsDefaults) {
  AsteroidPool pool;
  EXPECT_TRUE(pool.empty());
  pool.push_back(Asteroid{});
  ASSERT_EQ(pool.size(), 1u);
  expect_arrays_in_step(pool);
  EXPECT_EQ(pool.hp[0], 1.0f);
  EXPECT_EQ(pool.orientation[0], glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  // Reads w by name, because the comparison above would still pass if both quaternions were built
  // with their arguments in another order.
  EXPECT_EQ(pool.orientation[0].w, 1.0f);
  EXPECT_EQ(pool.spin_axis[0], glm::vec3(0, 1, 0));
  EXPECT_EQ(pool.piece[0], 0u);
  EXPECT_EQ(pool.heat[0], 0.0f);
  EXPECT_EQ(AsteroidLobe{}.hp, 1.0f);
}

TEST(AsteroidPool, PushBackDeepCopiesAndStartsCold) {
  Asteroid a = tagged(4, 3);
  AsteroidPool pool;
  pool.heat.reserve(1);
  pool.push_back(a);
  expect_entry_is(pool, 0, a);
  EXPECT_EQ(pool.heat[0], 0.0f);

  // Each kind of nested list in the source is changed after the push; storage shared with the pool
  // would show in the sizes below. Lobe 2 has to be edited before pop_back removes it.
  a.lobes[0].wounds.clear();
  a.lobes[1].neighbours.push_back(99);
  a.lobes[2].hidden_pickups.clear();
  a.wounds.clear();
  a.lobes.pop_back();
  EXPECT_EQ(pool.lobes[0].size(), 3u);
  EXPECT_EQ(pool.lobes[0][0].wounds.size(), 1u);
  EXPECT_EQ(pool.lobes[0][1].neighbours.size(), 1u);
  EXPECT_EQ(pool.lobes[0][2].hidden_pickups.size(), 1u);
  EXPECT_EQ(pool.wounds[0].size(), 1u);
}

TEST(AsteroidPool, AppendKeepsOrderValuesAndSource) {
  AsteroidPool live;
  live.push_back(tagged(1));
  AsteroidPool staging;
  staging.push_back(tagged(2, 2));
  staging.push_back(tagged(3, 1));
  staging.heat[1] = 2.5f;  // heat travels with an appended entry
  live.append(staging);
  ASSERT_EQ(live.size(), 3u);
  expect_arrays_in_step(live);
  expect_entry_is(live, 0, tagged(1));
  expect_entry_is(live, 1, tagged(2, 2));
  expect_entry_is(live, 2, tagged(3, 1));
  EXPECT_EQ(live.heat[2], 2.5f);
  EXPECT_EQ(staging.size(), 2u);
  staging.lobes[0][0].wounds.clear();
  EXPECT_EQ(live.lobes[1][0].wounds.size(), 1u) << "append copies the nested lists";

  live.append(AsteroidPool{});
  EXPECT_EQ(live.size(), 3u);
  // The source grows while it is being read, so references held across a reallocation would
  // dangle. Three entries become six, and index 5 must equal index 2.
  live.append(live);  // appending a pool to itself doubles it
  ASSERT_EQ(live.size(), 6u);
  expect_arrays_in_step(live);
  expect_entry_is(live, 5, tagged(3, 1));
}

TEST(AsteroidPool, SwapPopMovesTheLastEntryIntoTheGap) {
  AsteroidPool pool;
  // Entry i has i lobes, so a lobe list left behind in a move shows up as a wrong length.
  for (int i = 0; i < 4; ++i) pool.push_back(tagged(i, i));
  pool.heat[3] = 1.25f;
  // The tags go from 0, 1, 2, 3 to 0, 3, 2, so order is not kept and the last entry's old index is
  // gone.
  pool.swap_pop(1);
  ASSERT_EQ(pool.size(), 3u);
  expect_arrays_in_step(pool);
  expect_entry_is(pool, 0, tagged(0, 0));
  expect_entry_is(pool, 1, tagged(3, 3));
  expect_entry_is(pool, 2, tagged(2, 2));
  EXPECT_EQ(pool.heat[1], 1.25f);

  pool.swap_pop(2);  // the last index only shortens
  ASSERT_EQ(pool.size(), 2u);
  expect_arrays_in_step(pool);
  expect_entry_is(pool, 1, tagged(3, 3));

  pool.swap_pop(5);  // past the end: nothing happens
  EXPECT_EQ(pool.size(), 2u);

  pool.swap_pop(0);
  pool.swap_pop(0);
  EXPECT_TRUE(pool.empty());
  expect_arrays_in_step(pool);
}

TEST(AsteroidPool, ReserveAndClearTouchEveryArray) {
  AsteroidPool pool;
  pool.reserve(64);
  EXPECT_GE(pool.shield_charges.capacity(), 64u);
  EXPECT_GE(pool.heat.capacity(), 64u);
  EXPECT_GE(pool.lobes.capacity(), 64u);
  EXPECT_TRUE(pool.empty());
  pool.push_back(tagged(1, 2));
  pool.push_back(tagged(2));
  pool.clear();
  EXPECT_TRUE(pool.empty());
  expect_arrays_in_step(pool);
}

TEST(StrongestAsteroidWound, PicksTheHighestScoringOwnWound) {
  AsteroidPool pool;
  Asteroid a;
  // The noted scores equal the fourth value plus six times the third: 1.0 + 6 * 0.1 = 1.6 beats
  // 1.5 + 0. Directions are not unit length here, yet the result must be: (0, 2, 0) gives (0, 1,
  // 0).
  a.wounds = {AsteroidWound{{0, 2, 0}, 0.1f, 0.1f, 1.0f, 0.0f},    // 1.6
              AsteroidWound{{3, 0, 0}, 0.1f, 0.0f, 1.5f, 0.0f}};   // 1.5
  pool.push_back(a);

  Asteroid tie;  // equal scores: the first wins
  tie.wounds = {AsteroidWound{{0, 0, 5}, 0.1f, 0.0f, 1.0f, 0.0f},
                AsteroidWound{{5, 0, 0}, 0.1f, 0.0f, 1.0f, 0.0f}};
  pool.push_back(tie);

  Asteroid degenerate;  // the strongest has no usable direction
  // Scores highest but has a zero direction, so the search has to fall through to the weaker
  // wound: (0, -4, 0) gives (0, -1, 0).
  degenerate.wounds = {AsteroidWound{{0, 0, 0}, 0.1f, 0.15f, 9.0f, 0.0f},
                       AsteroidWound{{0, -4, 0}, 0.1f, 0.0f, 0.1f, 0.0f}};
  pool.push_back(degenerate);

  pool.push_back(tagged(7, 3));  // own wound along +Y, lobes wounded too
  Asteroid lobes_only = tagged(8, 2);
  lobes_only.wounds.clear();
  pool.push_back(lobes_only);
  pool.push_back(Asteroid{});

  Asteroid hopeless;  // every score at or below -1
  hopeless.wounds = {AsteroidWound{{1, 0, 0}, 0.1f, 0.0f, -1.0f, 0.0f}};
  pool.push_back(hopeless);

  // Seven bodies were pushed, so index 7 is one past the end. A zero vector means no direction was
  // found, and callers have to handle it before normalising.
  EXPECT_EQ(strongest_asteroid_wound_dir(pool, 0), glm::vec3(0, 1, 0));
  EXPECT_EQ(strongest_asteroid_wound_dir(pool, 1), glm::vec3(0, 0, 1));
  EXPECT_EQ(strongest_asteroid_wound_dir(pool, 2), glm::vec3(0, -1, 0));
  EXPECT_EQ(strongest_asteroid_wound_dir(pool, 3), glm::vec3(0, 1, 0));
  EXPECT_EQ(strongest_asteroid_wound_dir(pool, 4), glm::vec3(0));
  EXPECT_EQ(strongest_asteroid_wound_dir(pool, 5), glm::vec3(0));
  EXPECT_EQ(strongest_asteroid_wound_dir(pool, 6), glm::vec3(0));
  EXPECT_EQ(strongest_asteroid_wound_dir(pool, 7), glm::vec3(0)) << "not an entry";
}

}  // namespace
}  // namespace zelvo
