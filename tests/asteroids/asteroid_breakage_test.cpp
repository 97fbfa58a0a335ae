/*
 * Exercises what happens to an asteroid made of lobes once some of them run out of hp. The fixture
 * tests put a body in a live pool, call process_lobe_breakage and inspect its outputs: the body
 * that remains in the pool, parts split off into staging, released pickups, particles and
 * shockwaves. Some also compare the random engine, which makes the number and order of draws part
 * of the contract. The caller has to finish the job by removing a destroyed body and appending
 * staging to the pool. Further tests cover the geometry, labelling and pickup helpers, and the
 * last one breaks spawned bodies down while keeping tallies.
 */
#include "asteroids/asteroid_breakage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "asteroids/spawning.h"
#include "sim/random.h"

namespace zelvo {
namespace {

// Neighbours are lobe ids, not positions in the vector, so links stay meaningful after dead lobes
// are erased. Shape and tint are derived from the id to make a lobe's origin traceable: id 3 gives
// shape 3 and tint 0.
AsteroidLobe lobe(std::uint32_t id, glm::vec3 offset, float radius, float hp, std::vector<std::uint32_t> neighbours) {
  AsteroidLobe l;
  l.id = id;
  l.offset = offset;
  l.radius = radius;
  l.hp = hp;
  l.shape = static_cast<std::uint8_t>(id);
  l.tint = static_cast<std::uint8_t>(id % 3);
  l.neighbours = std::move(neighbours);
  return l;
}

// Leaves the exposure fields at their defaults; a test that needs an already exposed pickup sets
// them itself.
HiddenPickup hidden(PickupKind kind, glm::vec3 inner) {
  HiddenPickup p;
  p.kind = kind;
  p.inner_position = inner;
  return p;
}

// One body in a live pool plus everything a breakage call writes to.
struct BreakageFixture : testing::Test {
  AsteroidPool pool;
  // Receives the parts that split off. They stay here until a caller appends them to the live
  // pool, so pool indices do not shift during the call.
  AsteroidPool staging;
  ParticlePool particles;
  ShockwavePool shockwaves;
  // The fixed seed makes runs repeatable, and tests copy this engine to predict or compare its
  // later state.
  std::mt19937 rng{1234};
  std::vector<PickupSpawn> pickups;

  // A body on the shell, turned so that body and world frames differ.
  std::size_t add_body(std::vector<AsteroidLobe> lobes, AsteroidState state = AsteroidState::Orbiting) {
    Asteroid a;
    a.state = state;
    a.position = {0.0f, 2.48f, 0.0f};
    // One field serves two purposes: a velocity while the body approaches, and an orbit axis in
    // the other states used here. The orbit speed is therefore zero for an approaching body.
    a.velocity_or_axis = state == AsteroidState::Approaching ? glm::vec3(0.0f, -0.9f, 0.0f) : glm::vec3(1, 0, 0);
    a.orbit_speed = state == AsteroidState::Approaching ? 0.0f : 0.05f;
    // With this tilt, code that forgets to rotate a lobe offset into the world frame lands in a
    // visibly different place.
    a.orientation = glm::angleAxis(0.7f, glm::normalize(glm::vec3(0.3f, 1.0f, -0.2f)));
    a.radius = compute_lobes_bounding_radius(lobes);
    // Body hp is set apart from the hp of the lobes, so tests can tell which of the two a breakage
    // call looks at.
    a.hp = 9.0f;
    a.lobes = std::move(lobes);
    pool.push_back(a);
    return pool.size() - 1;
  }

  // True means nothing is left of the body and the caller should remove it; false covers both
  // "still alive" and "no such index".
  bool breakage(std::size_t i) {
    return process_lobe_breakage(pool, i, staging, particles, shockwaves, rng, pickups);
  }

  glm::vec3 world_of(const AsteroidPool& p, std::size_t i, const AsteroidLobe& l) const {
    return p.position[i] + p.orientation[i] * l.offset;
  }
};

TEST_F(BreakageFixture, GuardsChangeNothingAndDrawNothing) {
  // The copy is compared with the engine at the end, so even one stray draw on an early exit would
  // show.
  const std::mt19937 before = rng;
  EXPECT_FALSE(breakage(0));  // empty pool
  add_body({});
  pool.hp[0] = 0.0f;
  EXPECT_FALSE(breakage(1));  // one past the end
  // A body without lobes falls back on its own hp: 0 counts as destroyed, while 0.5 and NaN do
  // not.
  EXPECT_TRUE(breakage(0));
  pool.hp[0] = 0.5f;
  EXPECT_FALSE(breakage(0));
  pool.hp[0] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(breakage(0));

  add_body({lobe(1, {-0.1f, 0, 0}, 0.1f, 3, {2}), lobe(2, {0.1f, 0, 0}, 0.1f, 0.5f, {1}),
            lobe(3, {0, 0.2f, 0}, 0.1f, std::numeric_limits<float>::quiet_NaN(), {})});
  const auto lobes_before = pool.lobes[1].size();
  EXPECT_FALSE(breakage(1));  // every lobe alive (NaN counts as alive)
  EXPECT_EQ(pool.lobes[1].size(), lobes_before);
  // An untouched position shows that recentring is skipped when no lobe died. These lobes are not
  // centred on their volume centroid, so an unconditional recentring would move the body.
  EXPECT_EQ(pool.position[1], glm::vec3(0.0f, 2.48f, 0.0f));

  EXPECT_EQ(rng, before);
  EXPECT_TRUE(particles.items.empty());
  EXPECT_TRUE(shockwaves.items.empty());
  EXPECT_TRUE(staging.empty());
  EXPECT_TRUE(pickups.empty());
}

TEST_F(BreakageFixture, LastLobesDyingReleaseEveryPickupAndEndWithOneShockwave) {
  // Both zero and negative hp count as dead.
  std::vector<AsteroidLobe> lobes = {lobe(1, {-0.2f, 0, 0}, 0.2f, 0, {2}), lobe(2, {0.2f, 0, 0}, 0.2f, -1, {1, 3}),
                                     lobe(3, {0.2f, 0.3f, 0}, 0.2f, 0, {2})};
  lobes[0].hidden_pickups.push_back(hidden(PickupKind::Rapid, {0.05f, 0, 0}));
  lobes[2].hidden_pickups.push_back(hidden(PickupKind::Bomb, {0, 0.05f, 0}));
  lobes[2].hidden_pickups.back().exposed = 1;
  lobes[2].hidden_pickups.back().exposed_position = {0, 0, 0.165f};
  const std::size_t i = add_body(lobes);
  // The position has to be worked out before the call, from the local copy of the lobes, because
  // the pool's lobes are gone afterwards. Offset and exposed position are both in the body frame
  // and both need the rotation.
  const glm::vec3 exposed_world = world_of(pool, i, lobes[2]) + pool.orientation[i] * glm::vec3(0, 0, 0.165f);

  EXPECT_TRUE(breakage(i));
  EXPECT_TRUE(pool.lobes[i].empty());
  EXPECT_EQ(pool.size(), 1u);  // the caller destroys it
  // Losing all lobes is reported through the return value and does not touch the body's own hp.
  EXPECT_EQ(pool.hp[i], 9.0f);
  EXPECT_TRUE(staging.empty());

  ASSERT_EQ(pickups.size(), 2u);
  EXPECT_EQ(pickups[0].kind, PickupKind::Rapid);
  EXPECT_EQ(pickups[1].kind, PickupKind::Bomb);
  for (const PickupSpawn& p : pickups) EXPECT_NEAR(glm::length(p.position), 2.48f, 1e-5f);
  // An exposed pickup is released from its exposed position, not its inner one, and then projected
  // radially onto the shell of radius 2.48.
  EXPECT_NEAR(glm::distance(pickups[1].position, glm::normalize(exposed_world) * 2.48f), 0.0f, 1e-5f);

  ASSERT_EQ(shockwaves.items.size(), 1u);
  // Equal radii give equal weights, so the centre of the dead lobes is their plain mean: x = (-0.2
  // + 0.2 + 0.2) / 3 and y = 0.3 / 3 = 0.1.
  const glm::vec3 dead_centre = pool.position[i] + pool.orientation[i] * glm::vec3(0.2f / 3.0f, 0.1f, 0.0f);
  EXPECT_NEAR(glm::distance(shockwaves.items[0].position, dead_centre), 0.0f, 1e-5f);
  EXPECT_NEAR(shockwaves.items[0].strength, 0.2f / 0.43f, 1e-5f);
  EXPECT_FALSE(particles.items.empty());
}

TEST_F(BreakageFixture, SmallDeadLobesGiveTheWeakestShockwave) {
  const std::size_t i = add_body({lobe(1, {0.05f, 0, 0}, 0.05f, 0, {})});
  EXPECT_TRUE(breakage(i));
  ASSERT_EQ(shockwaves.items.size(), 1u);
  // Dividing by 0.43 as in the test above would give 0.05 / 0.43, about 0.12, so the result here
  // is the lower bound of 0.25.
  EXPECT_FLOAT_EQ(shockwaves.items[0].strength, 0.25f);
}

TEST_F(BreakageFixture, TouchingIsStrictlyCloserThanTheTouchFactor) {
  // Centres exactly 0.95 x (sum of radii) apart do not touch; slightly closer do.
  for (const auto& [gap, touches] : {std::pair{0.95f, false}, std::pair{0.94f, true}}) {
    SCOPED_TRACE(gap);
    // The fixture lives through both passes, so the body and particles of the first gap must be
    // cleared before the second is measured.
    pool.clear();
    particles.items.clear();
    // Radii of 0.5 and 0.5 add up to 1, which makes the gap itself the factor under test.
    std::vector<AsteroidLobe> lobes = {lobe(1, {0, 0, 0}, 0.5f, 3, {2}), lobe(2, {gap, 0, 0}, 0.5f, 0, {1})};
    lobes[0].hidden_pickups.push_back(hidden(PickupKind::Bomb, {0, 0.1f, 0}));
    const std::size_t i = add_body(lobes);
    EXPECT_FALSE(breakage(i));
    ASSERT_EQ(pool.lobes[i].size(), 1u);
    const AsteroidLobe& living = pool.lobes[i][0];
    EXPECT_EQ(living.wounds.size(), touches ? 1u : 0u);
    EXPECT_EQ(living.hidden_pickups[0].exposed, touches ? 1 : 0);
    // Dead-lobe chips always; seam chips only when they touched.
    EXPECT_EQ(particles.items.size() >= 12u + (touches ? 6u : 0u), true);
    if (touches) {
      // The scar points from the living lobe towards the dead one in the body frame; a world-frame
      // direction would carry the body's tilt and fail this exact comparison.
      EXPECT_EQ(living.wounds[0].dir, glm::vec3(1, 0, 0));
      EXPECT_EQ(living.wounds[0].radius, 0.3f);
      EXPECT_EQ(living.wounds[0].depth, 0.15f);
      EXPECT_EQ(living.wounds[0].weight, 3.0f);
      EXPECT_EQ(living.wounds[0].fresh, 0.0f);
      // The pickup moves to the side facing the dead lobe, 0.035 below the surface: 0.5 - 0.035 =
      // 0.465 from the lobe's centre.
      EXPECT_NEAR(glm::distance(living.hidden_pickups[0].exposed_position, glm::vec3(0.5f - 0.035f, 0, 0)), 0.0f,
                  1e-6f);
    }
  }
}

TEST_F(BreakageFixture, LobeBetweenTwoDeadOnesGetsTwoScarsAndKeepsFirstExposure) {
  // Both dead lobes are 0.3 away from the middle one, below the touch distance of 0.95 * 0.4 =
  // 0.38, so each leaves a scar.
  std::vector<AsteroidLobe> lobes = {lobe(1, {-0.3f, 0, 0}, 0.2f, 0, {2}), lobe(2, {0, 0, 0}, 0.2f, 3, {1, 3}),
                                     lobe(3, {0, 0.3f, 0}, 0.2f, 0, {2})};
  lobes[1].hidden_pickups.push_back(hidden(PickupKind::Rapid, {0, 0, 0.05f}));
  lobes[1].wounds.resize(6);  // scars ignore the wound limit
  const std::size_t i = add_body(lobes);
  EXPECT_FALSE(breakage(i));
  ASSERT_EQ(pool.lobes[i].size(), 1u);
  const AsteroidLobe& survivor = pool.lobes[i][0];
  EXPECT_EQ(survivor.wounds.size(), 8u);
  // Scars are appended after the six existing wounds, in the order of the dead lobes in the
  // vector.
  EXPECT_EQ(survivor.wounds[6].dir, glm::vec3(-1, 0, 0));
  EXPECT_EQ(survivor.wounds[7].dir, glm::vec3(0, 1, 0));
  // Lobe 1 is handled first, so the pickup shows on its side at 0.2 - 0.035 = 0.165. The scar from
  // lobe 3 does not move it to the other face.
  EXPECT_NEAR(glm::distance(survivor.hidden_pickups[0].exposed_position, glm::vec3(-0.165f, 0, 0)), 0.0f, 1e-6f);
  // Links to dead lobes have to go, or later labelling would be working with ids that no longer
  // exist in the body.
  EXPECT_TRUE(survivor.neighbours.empty());
  EXPECT_TRUE(pickups.empty());  // the pickup's lobe lives on
}

TEST_F(BreakageFixture, SingleRemainingPartIsRecentredWithoutMovingItsLobes) {
  // Three mutually touching lobes; one dies, the other two stay together.
  std::vector<AsteroidLobe> lobes = {lobe(1, {0, 0, 0}, 0.2f, 3, {2, 3}), lobe(2, {0.3f, 0, 0}, 0.15f, 3, {1, 3}),
                                     lobe(3, {0.15f, 0.25f, 0}, 0.15f, 0, {1, 2})};
  const std::size_t i = add_body(lobes);
  // World positions are recorded before the call because recentring changes both the lobe offsets
  // and the body position.
  const glm::vec3 w0 = world_of(pool, i, lobes[0]);
  const glm::vec3 w1 = world_of(pool, i, lobes[1]);
  const glm::vec3 impulse = pool.impulse[i];
  const glm::vec3 axis = pool.velocity_or_axis[i];

  EXPECT_FALSE(breakage(i));
  ASSERT_EQ(pool.lobes[i].size(), 2u);
  EXPECT_NEAR(glm::distance(world_of(pool, i, pool.lobes[i][0]), w0), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::distance(world_of(pool, i, pool.lobes[i][1]), w1), 0.0f, 1e-5f);
  // Recentring shifts the offsets until their centroid is zero and moves the body by the same
  // shift, rotated. The two changes cancel, which is why the lobes keep their world positions.
  EXPECT_NEAR(glm::length(compute_lobes_centroid(pool.lobes[i])), 0.0f, 1e-6f);
  EXPECT_EQ(pool.lobes[i][0].neighbours, (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(pool.lobes[i][1].neighbours, (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(pool.radius[i], compute_lobes_bounding_radius(pool.lobes[i]));
  // No push, no new orbit, but a new spin about an axis tangent to the shell.
  EXPECT_EQ(pool.impulse[i], impulse);
  EXPECT_EQ(pool.velocity_or_axis[i], axis);
  EXPECT_NEAR(std::fabs(glm::dot(pool.spin_axis[i], glm::normalize(pool.position[i]))), 0.0f, 1e-5f);
  // The spin rate is a draw from 0.18 to 0.42 times 2.5, so it lies between 0.45 and 1.05.
  EXPECT_GE(pool.spin_rate[i], 0.18f * 2.5f);
  EXPECT_LT(pool.spin_rate[i], 0.42f * 2.5f);
  EXPECT_TRUE(staging.empty());
}

TEST_F(BreakageFixture, DrawsInTheDocumentedAmount) {
  // Two seam sprays of 6 chips and one dead-lobe spray of 12 (7 draws a chip),
  // the new spin (rate 1, axis 2), then the small final burst: 12 sparks of 4
  // draws and 3 flashes of 2.
  std::vector<AsteroidLobe> lobes = {lobe(1, {0, 0, 0}, 0.2f, 3, {2, 3}), lobe(2, {0.3f, 0, 0}, 0.15f, 3, {1, 3}),
                                     lobe(3, {0.15f, 0.2f, 0}, 0.15f, 0, {1, 2})};
  const std::size_t i = add_body(lobes);
  std::mt19937 expected = rng;
  // The sum is 84 + 84 + 3 + 48 + 6 = 225 engine steps. Comparing engines checks the full state,
  // so one draw too many or too few fails.
  expected.discard(2 * 6 * 7 + 12 * 7 + 3 + 12 * 4 + 3 * 2);
  EXPECT_FALSE(breakage(i));
  EXPECT_EQ(rng, expected);
}

TEST_F(BreakageFixture, BrokenChainSplitsIntoSeparatingBodies) {
  // Chain 1-2-3 with equal end lobes; the middle dies.
  std::vector<AsteroidLobe> lobes = {lobe(1, {-0.25f, 0, 0}, 0.15f, 3, {2}), lobe(2, {0, 0, 0}, 0.15f, 0, {1, 3}),
                                     lobe(3, {0.25f, 0, 0}, 0.15f, 3, {2})};
  // This wound existed before the break, so it shows that a split-off lobe keeps its history when
  // it moves to staging.
  lobes[2].wounds.push_back(AsteroidWound{{1, 0, 0}, 0.1f, 0.1f, 1, 0});
  const std::size_t i = add_body(lobes);
  const glm::vec3 dead_world = world_of(pool, i, lobes[1]);
  const glm::vec3 w_first = world_of(pool, i, lobes[0]);
  const glm::vec3 w_last = world_of(pool, i, lobes[2]);
  const glm::quat q = pool.orientation[i];
  // Saved now because the call replaces the radius with that of the remaining part. It is 0.25 +
  // 0.15 = 0.4 here.
  const float radius_before = pool.radius[i];

  EXPECT_FALSE(breakage(i));
  // The part holding the first lobe stays the body.
  ASSERT_EQ(pool.lobes[i].size(), 1u);
  // The end lobes are equally wide, so width does not decide which part stays, and the tie goes to
  // the first one.
  EXPECT_EQ(pool.lobes[i][0].id, 1u);
  EXPECT_TRUE(pool.lobes[i][0].neighbours.empty());
  EXPECT_EQ(pool.state[i], AsteroidState::Orbiting);
  EXPECT_NEAR(glm::length(pool.impulse[i]), 1.8f, 1e-5f);
  // A one-lobe part is recentred on its lobe, so the body position can be compared directly with
  // the lobe's old world position. The 0.018 left over is the small step that separates the parts.
  EXPECT_NEAR(glm::distance(pool.position[i], w_first), 0.018f, 1e-5f);
  EXPECT_NEAR(glm::length(pool.velocity_or_axis[i]), 1.0f, 1e-5f);
  EXPECT_GE(pool.orbit_speed[i], 0.28f);
  EXPECT_LT(pool.orbit_speed[i], 0.42f);
  EXPECT_NEAR(pool.radius[i], 0.15f, 1e-6f);

  ASSERT_EQ(staging.size(), 1u);
  // A part thrown off an orbiting body starts out drifting, while the kept body above remains
  // orbiting.
  EXPECT_EQ(staging.state[0], AsteroidState::Drifting);
  EXPECT_EQ(staging.hp[0], 1.0f);
  // Sharing the parent's orientation lets the new part keep its lobe directions unchanged, so the
  // lobes do not appear to jump.
  EXPECT_EQ(staging.orientation[0], q);
  EXPECT_NEAR(glm::length(staging.impulse[0]), 1.8f, 1e-5f);
  EXPECT_NEAR(glm::distance(staging.position[0], w_last), 0.018f, 1e-5f);
  // Shape and tint come from the part's own lobe, id 3 with tint 3 % 3 = 0, not from the parent
  // body.
  EXPECT_EQ(staging.shape[0], 3);
  EXPECT_EQ(staging.tint[0], 0);
  EXPECT_EQ(staging.age[0], 0.0f);
  EXPECT_EQ(staging.flags[0], 0u);
  ASSERT_EQ(staging.lobes[0].size(), 1u);
  EXPECT_EQ(staging.lobes[0][0].wounds.size(), 2u);  // its own wound and the scar
  // The new orbit axis carries the part along its push, tangent to the shell.
  EXPECT_NEAR(glm::dot(staging.velocity_or_axis[0], glm::normalize(staging.position[0])), 0.0f, 1e-5f);
  // Perpendicular to both the radius and the push, the axis makes the orbital motion run along the
  // line of the push.
  EXPECT_NEAR(glm::dot(staging.velocity_or_axis[0], staging.impulse[0]), 0.0f, 1e-5f);

  // Both parts are pushed away from where the dead lobe was, so they separate.
  EXPECT_GT(glm::dot(pool.impulse[i], w_first - dead_world), 0.0f);
  EXPECT_GT(glm::dot(staging.impulse[0], w_last - dead_world), 0.0f);
  // The difference in push points along the line from the kept body to the new one, so the gap
  // grows even though both parts also move.
  EXPECT_GT(glm::dot(staging.impulse[0] - pool.impulse[i], staging.position[0] - pool.position[i]), 0.0f);

  // Two parts: a shockwave of strength 1.25 sized by the body before the break.
  ASSERT_EQ(shockwaves.items.size(), 1u);
  EXPECT_FLOAT_EQ(shockwaves.items[0].strength, 1.25f);
  // With the old radius of 0.4 this is 0.85 * 0.4 = 0.34, well above the 0.05 minimum.
  EXPECT_FLOAT_EQ(shockwaves.items[0].start_radius, std::max(0.05f, 0.85f * radius_before));
}

// A split's own draws, replayed on a copy of the engine: the new body draws
// its tilt, orbit speed, spin axis and spin rate; the kept body then its tilt,
// orbit speed, spin rate and spin axis.
TEST_F(BreakageFixture, SplitDrawsComeInTheirOrder) {
  std::vector<AsteroidLobe> lobes = {lobe(1, {-0.25f, 0, 0}, 0.15f, 3, {2}), lobe(2, {0, 0, 0}, 0.15f, 0, {1, 3}),
                                     lobe(3, {0.25f, 0, 0}, 0.15f, 3, {2})};
  const std::size_t i = add_body(lobes);
  // The copy must be taken before the call so that it starts from the same state. It then skips
  // the draws whose values are not checked and repeats the ones that are.
  std::mt19937 replay = rng;
  EXPECT_FALSE(breakage(i));
  // Two seam sprays of 6 chips, the dead lobe's chip direction (its offset is
  // zero) and its 12 chips, 7 draws a chip.
  replay.discard(2 * 6 * 7 + 2 + 12 * 7);
  replay.discard(1);  // new body: tilt
  const float new_orbit_speed = uniform_float(replay, 0.28f, 0.42f);
  replay.discard(2);  // new body: spin axis
  const float new_spin_rate = uniform_float(replay, 0.18f, 0.42f) * 2.5f;
  replay.discard(1);  // kept body: tilt
  const float kept_orbit_speed = uniform_float(replay, 0.28f, 0.42f);
  // The kept body draws its spin rate before its axis, the reverse of the new body, so sharing one
  // order between the two paths would change these values.
  const float kept_spin_rate = uniform_float(replay, 0.18f, 0.42f) * 2.5f;
  ASSERT_EQ(staging.size(), 1u);
  EXPECT_EQ(staging.orbit_speed[0], new_orbit_speed);
  EXPECT_EQ(staging.spin_rate[0], new_spin_rate);
  EXPECT_EQ(pool.orbit_speed[i], kept_orbit_speed);
  EXPECT_EQ(pool.spin_rate[i], kept_spin_rate);
}

TEST_F(BreakageFixture, ApproachingBodyKeepsFlyingInWhenBroken) {
  std::vector<AsteroidLobe> lobes = {lobe(1, {-0.25f, 0, 0}, 0.15f, 3, {2}), lobe(2, {0, 0, 0}, 0.15f, 0, {1, 3}),
                                     lobe(3, {0.25f, 0, 0}, 0.15f, 3, {2})};
  const std::size_t i = add_body(lobes, AsteroidState::Approaching);
  // Moves the body away from the shell, where add_body puts it, to a place that suits an approach.
  pool.position[i] = {0.0f, 8.0f, 0.0f};
  EXPECT_FALSE(breakage(i));
  EXPECT_EQ(pool.state[i], AsteroidState::Approaching);
  // Breaking adds a push but leaves the approach velocity alone in both parts. Writing an orbit
  // axis into this field would turn it into a wrong velocity.
  EXPECT_EQ(pool.velocity_or_axis[i], glm::vec3(0.0f, -0.9f, 0.0f));
  EXPECT_EQ(pool.orbit_speed[i], 0.0f);
  EXPECT_NEAR(glm::length(pool.impulse[i]), 1.8f, 1e-5f);
  ASSERT_EQ(staging.size(), 1u);
  EXPECT_EQ(staging.state[0], AsteroidState::Approaching);
  EXPECT_EQ(staging.velocity_or_axis[0], glm::vec3(0.0f, -0.9f, 0.0f));
  // An orbit speed is meaningful only together with an axis, so approaching parts keep it at zero.
  EXPECT_EQ(staging.orbit_speed[0], 0.0f);
}

TEST_F(BreakageFixture, ThreeWaySplitKeepsTheWidestPart) {
  // A star: lobe 1 in the centre dies; arms 2, 3 and 4-5 fall apart, and the
  // two-lobe arm is the widest.
  std::vector<AsteroidLobe> lobes = {
      lobe(1, {0, 0, 0}, 0.15f, 0, {2, 3, 4}),        lobe(2, {-0.25f, 0, 0}, 0.12f, 3, {1}),
      lobe(3, {0, -0.25f, 0}, 0.12f, 3, {1}),         lobe(4, {0.25f, 0, 0}, 0.12f, 3, {1, 5}),
      lobe(5, {0.45f, 0, 0}, 0.12f, 3, {4}),
  };
  const std::size_t i = add_body(lobes);
  EXPECT_FALSE(breakage(i));
  // Recentred, the arm of lobes 4 and 5 has centres 0.1 from its middle and a radius of 0.1 + 0.12
  // = 0.22, against 0.12 for the single lobes. It stays the body although its label comes last.
  ASSERT_EQ(pool.lobes[i].size(), 2u);
  EXPECT_EQ(pool.lobes[i][0].id, 4u);
  EXPECT_EQ(pool.lobes[i][1].id, 5u);
  ASSERT_EQ(staging.size(), 2u);
  EXPECT_EQ(staging.lobes[0][0].id, 2u);  // label order
  EXPECT_EQ(staging.lobes[1][0].id, 3u);
  ASSERT_EQ(shockwaves.items.size(), 1u);
  // Each part beyond the first adds 0.25 to the strength: 1.25 for two parts in the chain test,
  // 1.5 for three here.
  EXPECT_FLOAT_EQ(shockwaves.items[0].strength, 1.5f);
}

// A link joins two lobes even if only one of them lists the other. Labels are numbered from 0 in
// the order in which components first appear, so {0, 1, 0, 2} means the third lobe joined the
// first.
TEST(LobeComponents, LabelsFollowNeighbourLinks) {
  struct Case {
    const char* name;
    std::vector<AsteroidLobe> lobes;
    int count;
    std::vector<int> labels;
  };
  const std::vector<Case> cases = {
      {"empty", {}, 0, {}},
      {"chain", {lobe(1, {}, 1, 1, {2}), lobe(2, {}, 1, 1, {1, 3}), lobe(3, {}, 1, 1, {2})}, 1, {0, 0, 0}},
      {"apart", {lobe(1, {}, 1, 1, {}), lobe(2, {}, 1, 1, {3}), lobe(3, {}, 1, 1, {2})}, 2, {0, 1, 1}},
      {"first lists second only", {lobe(1, {}, 1, 1, {2}), lobe(2, {}, 1, 1, {})}, 1, {0, 0}},
      {"second lists first only", {lobe(1, {}, 1, 1, {}), lobe(2, {}, 1, 1, {1})}, 1, {0, 0}},
      {"one-sided in the middle",
       {lobe(1, {}, 1, 1, {}), lobe(2, {}, 1, 1, {}), lobe(3, {}, 1, 1, {1}), lobe(4, {}, 1, 1, {})},
       3,
       {0, 1, 0, 2}},
      {"unknown ids ignored", {lobe(1, {}, 1, 1, {9, 0}), lobe(2, {}, 1, 1, {7})}, 2, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stale values in a vector longer than any case prove that the function resizes its output and
    // overwrites old labels.
    std::vector<int> labels = {5, 5, 5, 5, 5, 5, 5, 5};
    EXPECT_EQ(compute_lobe_components(c.lobes, labels), c.count);
    EXPECT_EQ(labels, c.labels);
  }
}

TEST(LobeGeometry, CentroidAndBoundingRadius) {
  EXPECT_EQ(compute_lobes_centroid({}), glm::vec3(0.0f));
  EXPECT_EQ(compute_lobes_bounding_radius({}), 0.0f);
  // A lobe of radius 0 has no volume, so the total weight is zero. The centroid then falls back to
  // the origin instead of dividing by zero.
  EXPECT_EQ(compute_lobes_centroid({lobe(1, {1, 2, 3}, 0.0f, 1, {})}), glm::vec3(0.0f));
  // Volume weighting: radius 2 weighs 8 times radius 1.
  const std::vector<AsteroidLobe> lobes = {lobe(1, {0, 0, 0}, 2.0f, 1, {}), lobe(2, {9, 0, 0}, 1.0f, 1, {})};
  // The weights are 8 and 1, so x = (8 * 0 + 1 * 9) / 9 = 1.
  EXPECT_NEAR(compute_lobes_centroid(lobes).x, 1.0f, 1e-6f);
  // The bound is measured from the body's origin, not the centroid, as the larger of 0 + 2 and 9 +
  // 1.
  EXPECT_FLOAT_EQ(compute_lobes_bounding_radius(lobes), 10.0f);
}

TEST(HiddenPickups, ExposeOnceAndReleaseOntoTheShell) {
  AsteroidLobe l = lobe(1, {0.1f, 0, 0}, 0.2f, 1, {});
  expose_hidden_pickups_on_lobe(l, {1, 0, 0});  // nothing to expose
  l.hidden_pickups = {hidden(PickupKind::Bomb, {0, 0.05f, 0}), hidden(PickupKind::Rapid, {0, 0, 0.05f})};
  expose_hidden_pickups_on_lobe(l, {0, 0, 0});  // too short a direction
  EXPECT_EQ(l.hidden_pickups[0].exposed, 0);
  // The direction's length does not matter: {0, 3, 0} is normalized and gives 0.2 - 0.035 = 0.165
  // along y.
  expose_hidden_pickups_on_lobe(l, {0, 3, 0});
  expose_hidden_pickups_on_lobe(l, {1, 0, 0});  // already exposed: stays
  for (const HiddenPickup& p : l.hidden_pickups) {
    EXPECT_EQ(p.exposed, 1);
    EXPECT_NEAR(glm::distance(p.exposed_position, glm::vec3(0, 0.165f, 0)), 0.0f, 1e-6f);
  }
  // A tiny lobe's pickups show at its centre.
  AsteroidLobe tiny = lobe(2, {}, 0.02f, 1, {});
  tiny.hidden_pickups = {hidden(PickupKind::Bomb, {})};
  expose_hidden_pickups_on_lobe(tiny, {1, 0, 0});
  // The usual inset would give 0.02 - 0.035, a negative distance on the far side of the centre, so
  // it is held at zero.
  EXPECT_EQ(tiny.hidden_pickups[0].exposed_position, glm::vec3(0.0f));

  std::vector<PickupSpawn> out;
  const glm::quat q = glm::angleAxis(1.5707964f, glm::vec3(0, 0, 1));
  // Pickups come out in lobe order and then in their order within the lobe, which the indices
  // below rely on.
  release_hidden_pickups_from_lobes({l, tiny}, {0, 3, 0}, q, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].kind, PickupKind::Rapid);
  for (const PickupSpawn& p : out) EXPECT_NEAR(glm::length(p.position), 2.48f, 1e-5f);
  // The quarter turn about z takes (0.1, 0.165, 0) to (-0.165, 0.1, 0), so the point before
  // projection is (-0.165, 3.1, 0).
  const glm::vec3 expected = glm::normalize(glm::vec3(0, 3, 0) + q * glm::vec3(0.1f, 0.165f, 0));
  EXPECT_NEAR(glm::distance(out[0].position, expected * 2.48f), 0.0f, 1e-5f);

  // At the planet centre there is no direction to project along.
  out.clear();
  release_hidden_pickups_from_lobe(tiny, {0, 0, 0}, glm::quat(1, 0, 0, 0), out);
  ASSERT_EQ(out.size(), 1u);
  // Normalizing a zero vector would give NaN, so the pickup is left at the origin rather than put
  // on the shell.
  EXPECT_EQ(out[0].position, glm::vec3(0.0f));
}

}  // namespace
}  // namespace zelvo

namespace zelvo {
namespace {

std::size_t hidden_count(const std::vector<AsteroidLobe>& lobes) {
  std::size_t n = 0;
  for (const AsteroidLobe& l : lobes) n += l.hidden_pickups.size();
  return n;
}

// The exact and near checks elsewhere do not cover randomly spawned bodies, so this catches NaN or
// infinity from normalizing a zero vector.
bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Every body is one connected group whose links name only its own lobes, and
// its radius bounds them.
void expect_well_formed(const AsteroidPool& p, std::size_t i) {
  // The ids are collected in full before links are checked, since a lobe may name one that comes
  // later in the vector.
  std::set<std::uint32_t> ids;
  for (const AsteroidLobe& l : p.lobes[i]) EXPECT_TRUE(ids.insert(l.id).second) << "repeated lobe id";
  for (const AsteroidLobe& l : p.lobes[i]) {
    for (const std::uint32_t n : l.neighbours) EXPECT_TRUE(ids.count(n)) << "link to a lobe of another body";
  }
  std::vector<int> labels;
  // Exactly one component also rules out an empty body, for which the count would be 0.
  EXPECT_EQ(compute_lobe_components(p.lobes[i], labels), 1);
  EXPECT_FLOAT_EQ(p.radius[i], compute_lobes_bounding_radius(p.lobes[i]));
  EXPECT_TRUE(finite(p.position[i]) && finite(p.impulse[i]) && finite(p.velocity_or_axis[i]) &&
              finite(p.spin_axis[i]));
}

// Spawned compound bodies lose random lobes until nothing is left: lobes and
// hidden pickups are never lost or duplicated, and every part stays whole.
TEST(BreakageProperties, SpawnedBodiesBreakDownWithoutLosingAnything) {
  std::size_t split_offs = 0;
  std::size_t destroyed_bodies = 0;
  for (std::uint32_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    AsteroidPool pool;
    AsteroidSpec spec;
    // Every fourth seed gives an approaching body, so both kinds of split are covered; the
    // material cycles separately through three values.
    spec.state = seed % 4 == 0 ? AsteroidState::Approaching : AsteroidState::Orbiting;
    spec.material = static_cast<AsteroidMaterial>(seed % 3);
    spec.radius = 0.3f + 0.2f * uniform_float(rng);
    spec.direction = random_unit_direction(rng);
    spec.distance = 9.0f;
    spawn_asteroid(pool, spec, rng);
    for (int k = 0; k < 3; ++k) add_hidden_pickup_to_lobes(pool.lobes[0], PickupKind::Rapid, rng);

    ParticlePool particles;
    ShockwavePool shockwaves;
    std::vector<PickupSpawn> pickups;
    AsteroidPool staging;
    std::size_t lobes_left = pool.lobes[0].size();
    // Tallies start after the extra pickups are added, so they include whatever the body carries
    // at that point.
    std::size_t hidden_left = hidden_count(pool.lobes[0]);
    // Work through the live bodies until every lobe is gone.
    for (int round = 0; round < 64 && !pool.empty(); ++round) {
      // The upper bound is inclusive, hence size - 1. A fresh index each round also means that
      // removing or appending bodies cannot leave a stale one behind.
      const std::size_t i = static_cast<std::size_t>(uniform_int(rng, 0, static_cast<std::int32_t>(pool.size()) - 1));
      auto& lobes = pool.lobes[i];
      ASSERT_FALSE(lobes.empty());
      std::size_t dying = 0;
      std::size_t dying_hidden = 0;
      for (AsteroidLobe& l : lobes) {
        if (uniform_float(rng) < 0.4f) {
          l.hp = 0.0f;
          ++dying;
          dying_hidden += l.hidden_pickups.size();
        }
      }
      // Counted before the call because lobes refers to the pool's own vector, from which the dead
      // ones are about to be erased.
      const std::size_t lobes_before = lobes.size();
      const std::size_t pickups_before = pickups.size();
      // Parts from an earlier round are already in the pool; leaving them here would append them
      // twice and break the tallies.
      staging.clear();
      const bool destroyed = process_lobe_breakage(pool, i, staging, particles, shockwaves, rng, pickups);
      // If no lobe was marked, dying is 0 and cannot equal the non-zero lobe count, so the body
      // must be reported as alive.
      EXPECT_EQ(destroyed, dying == lobes_before);
      EXPECT_EQ(pickups.size() - pickups_before, dying_hidden);
      for (std::size_t k = pickups_before; k < pickups.size(); ++k) {
        EXPECT_NEAR(glm::length(pickups[k].position), 2.48f, 1e-4f);
      }
      lobes_left -= dying;
      hidden_left -= dying_hidden;
      if (destroyed) {
        EXPECT_TRUE(pool.lobes[i].empty());
        EXPECT_TRUE(staging.empty());
        pool.swap_pop(i);
        ++destroyed_bodies;
      } else {
        expect_well_formed(pool, i);
        for (std::size_t s = 0; s < staging.size(); ++s) {
          expect_well_formed(staging, s);
          // The parent may itself be a drifting part from an earlier round, so the expectation
          // depends on the spawn state, which decides the outcome for all its descendants.
          EXPECT_EQ(staging.state[s], spec.state == AsteroidState::Approaching ? AsteroidState::Approaching
                                                                               : AsteroidState::Drifting);
        }
        split_offs += staging.size();
        // Appending comes after the checks on staging and before the recount, so the totals below
        // include the new parts.
        pool.append(staging);
      }
      std::size_t lobes_now = 0;
      std::size_t hidden_now = 0;
      for (const auto& l : pool.lobes) {
        lobes_now += l.size();
        hidden_now += hidden_count(l);
      }
      // A mismatch stops the test at once, since the tallies would stay wrong in later rounds and
      // bury the first failure.
      ASSERT_EQ(lobes_now, lobes_left);
      ASSERT_EQ(hidden_now, hidden_left);
      // Nothing clears these pools during a seed's rounds, so effects pile up and the capacity
      // limits are put to use.
      EXPECT_LE(particles.items.size(), kParticleCapacity);
      EXPECT_LE(shockwaves.items.size(), kShockwaveCapacity);
    }
  }
  // The fields really did split and die, not just lose single lobes.
  EXPECT_GT(split_offs, 20u);
  // Each of the 150 seeds starts with one body, so a higher total means that split-off parts were
  // destroyed as well.
  EXPECT_GT(destroyed_bodies, 150u);
}

}  // namespace
}  // namespace zelvo
