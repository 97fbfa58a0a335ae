/*
 * Exercises how asteroids die: an area kill on a pool, and the split that turns one body into
 * three drifting chunks or into chip sprays. A test fills the pool with tagged bodies and calls
 * the area kill, or calls the split directly so that its chunks can be read from staging. Results
 * land in containers shared by the fixture, so their order and leftovers matter between calls. The
 * random engine is shared too, and copying it before a call lets a test prove exactly how many
 * values were drawn.
 */
#include "asteroids/asteroid_chunks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "asteroids/asteroid_breakage.h"
#include "asteroids/asteroid_mesh.h"
#include "sim/random.h"

namespace zelvo {
namespace {

// An off-axis turn: with an identity orientation, a direction left in the body's own frame would
// look the same as one rotated into the world, and the tests could not tell them apart.
const glm::quat kTurn = glm::angleAxis(0.9f, glm::normalize(glm::vec3(-0.4f, 1.0f, 0.25f)));

// A new fixture is built for each test, so each starts with empty containers and the engine in the
// same state. Within one test, staging and rng carry over from call to call.
struct ChunkFixture : testing::Test {
  AsteroidPool pool;
  AsteroidPool staging;
  ParticlePool particles;
  ShockwavePool shockwaves;
  std::mt19937 rng{99};
  std::vector<PickupSpawn> pickups;

  // A lobeless body; `tag` is kept in hp so entries can be found after the
  // area kill has reordered the pool (chunks get hp 1).
  std::size_t add(glm::vec3 position, float radius, AsteroidState state, float tag) {
    // The returned index holds only until the next area kill, which may reorder the pool.
    Asteroid a;
    a.state = state;
    a.position = position;
    a.radius = radius;
    a.hp = tag;
    a.shape = 4;
    a.cut_variant = 2;
    a.tint = 1;
    a.orientation = kTurn;
    pool.push_back(a);
    return pool.size() - 1;
  }

  // Returns the number of bodies killed. Their chunks pass through staging and are then appended
  // to pool, so tests can read them in either place.
  std::size_t blast(glm::vec3 centre, float radius) {
    return kill_asteroids_in_radius(pool, particles, shockwaves, centre, radius, rng, staging, pickups);
  }

  // Skips the pool, so chunks stay in staging. The literals 3 and 2 come back as the chunks'
  // cut_variant and tint. A zero wound_dir means no known direction, and the split then draws a
  // random one.
  void split(glm::vec3 position, float radius, std::uint8_t shape, AsteroidMaterial material,
             glm::vec3 wound_dir = glm::vec3(0.0f)) {
    emit_split_chunks(staging, particles, position, radius, shape, 3, 2, material, rng, kTurn, wound_dir);
  }
};

TEST_F(ChunkFixture, ChunksTooSmallToKeepBecomeChipSprays) {
  // A chunk has 0.55 of the parent's radius: 0.55 * 0.18 = 0.099 is dropped here, while the next
  // test keeps 0.55 * 0.2 = 0.11. The 24 particles are three sprays of eight chips.
  split({0, 2.48f, 0}, 0.18f, 1, AsteroidMaterial::Rock);
  EXPECT_TRUE(staging.empty());
  EXPECT_EQ(particles.items.size(), 24u);
  for (const Particle& p : particles.items) EXPECT_EQ(p.flag_b, 1);
}

TEST_F(ChunkFixture, ThreeDriftingChunksAroundTheWound) {
  const glm::vec3 parent(0, 2.48f, 0);
  const glm::vec3 wound(0, 0, 1);
  split(parent, 0.2f, 1, AsteroidMaterial::Rock, wound);
  EXPECT_TRUE(particles.items.empty());
  ASSERT_EQ(staging.size(), 3u);
  // The wound direction is given in the body's frame, so it has to be turned by the orientation
  // before it can be compared with world offsets.
  const glm::vec3 d = kTurn * wound;
  const glm::vec3 n = glm::normalize(parent);
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_FLOAT_EQ(staging.radius[k], 0.11f);
    const glm::vec3 offset = staging.position[k] - parent;
    EXPECT_NEAR(glm::length(offset), 0.08f, 1e-6f);
    // 0.45 d plus a unit vector perpendicular to d, normalised.
    EXPECT_NEAR(glm::dot(glm::normalize(offset), d), 0.45f / std::sqrt(1.0f + 0.45f * 0.45f), 1e-5f);
    EXPECT_EQ(staging.state[k], AsteroidState::Drifting);
    EXPECT_EQ(staging.hp[k], 1.0f);
    EXPECT_EQ(staging.cut_variant[k], 3);
    EXPECT_EQ(staging.tint[k], 2);
    EXPECT_EQ(staging.material[k], AsteroidMaterial::Rock);
    EXPECT_EQ(staging.impulse[k], glm::vec3(0.0f));
    EXPECT_EQ(staging.orientation[k], kTurn);
    EXPECT_EQ(staging.trail_timer[k], 1.0f);
    EXPECT_EQ(staging.flags[k], 0u);
    EXPECT_TRUE(staging.lobes[k].empty());
    // For these drifting chunks the field holds a unit orbit axis. It is perpendicular to the
    // parent's direction from the planet centre.
    EXPECT_NEAR(glm::dot(staging.velocity_or_axis[k], n), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(staging.velocity_or_axis[k]), 1.0f, 1e-5f);
    EXPECT_GE(staging.orbit_speed[k], 0.15f);
    EXPECT_LT(staging.orbit_speed[k], 0.30f);
    // The factor 1.35 is applied after the draw, so the range becomes 0.243 up to, but not
    // including, 0.567.
    EXPECT_GE(staging.spin_rate[k], 0.18f * 1.35f);
    EXPECT_LT(staging.spin_rate[k], 0.42f * 1.35f);
    // The broken face looks back at where the parent's centre was.
    ASSERT_EQ(staging.wounds[k].size(), 1u);
    const AsteroidWound& w = staging.wounds[k][0];
    // The wound is stored in the chunk's own frame; turning it by kTurn must give the world
    // direction from the chunk to the parent.
    EXPECT_NEAR(glm::distance(kTurn * w.dir, glm::normalize(parent - staging.position[k])), 0.0f, 1e-5f);
    EXPECT_EQ(w.radius, 0.22f);
    EXPECT_EQ(w.depth, 0.08f);
    EXPECT_EQ(w.weight, 3.0f);
    EXPECT_EQ(w.fresh, 0.8f);
  }
}

// The number of engine outputs a split consumes is part of its behaviour: the
// rest of the step draws from the same engine.
TEST_F(ChunkFixture, SplitConsumesTheDrawsItShould) {
  struct Case {
    const char* name;
    float radius;
    glm::vec3 wound;
    int draws;
  };
  // A chunk: angle 1, axis 2, shape 1 (the parent's shape 255 is never drawn),
  // orbit speed 1, spin axis 2, spin rate 1. A chip spray: angle 1 and 8 chips
  // of 7. A missing wound direction costs 2 more up front.
  for (const Case& c : {Case{"chunks", 0.3f, {0, 0, 1}, 3 * 8}, Case{"chunks, random dir", 0.3f, {}, 2 + 3 * 8},
                        Case{"sprays", 0.1f, {0, 0, 1}, 3 * (1 + 8 * 7)}}) {
    SCOPED_TRACE(c.name);
    // Each case copies the engine as the previous case left it, then skips 24, 26 or 171 outputs.
    // Equal engine states afterwards mean neither one draw too many nor one too few.
    std::mt19937 expected = rng;
    expected.discard(static_cast<unsigned long long>(c.draws));
    split({0, 2.48f, 0}, c.radius, 255, AsteroidMaterial::Ice, c.wound);
    EXPECT_EQ(rng, expected);
  }
}

// The values drawn for each chunk, replayed on a copy of the engine in the
// order the split draws them: angle, orbit axis, shape (re-drawn while it is
// the parent's), orbit speed, spin axis, spin rate.
TEST_F(ChunkFixture, ChunkDrawsComeInTheirOrder) {
  std::mt19937 replay = rng;
  split({0.4f, 2.3f, -0.7f}, 0.3f, 8, AsteroidMaterial::Gold);
  ASSERT_EQ(staging.size(), 3u);
  replay.discard(2);  // the random centre direction
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    replay.discard(1 + 2);  // angle jitter, orbit axis direction
    // Gold shapes start at 6 and uniform_int includes both ends, giving 6 to 11.
    std::int32_t shape = 6 + uniform_int(replay, 0, 5);
    // At most four draws in total: the fourth is kept even if it is 8 again. The loop must stop at
    // the same count as the split, or every later value would be compared out of step.
    for (int draws = 1; shape == 8 && draws < 4; ++draws) shape = 6 + uniform_int(replay, 0, 5);
    const float orbit_speed = uniform_float(replay, 0.15f, 0.30f);
    replay.discard(2);  // spin axis
    const float spin_rate = uniform_float(replay, 0.18f, 0.42f) * 1.35f;
    EXPECT_EQ(staging.shape[k], shape);
    EXPECT_EQ(staging.orbit_speed[k], orbit_speed);
    EXPECT_EQ(staging.spin_rate[k], spin_rate);
  }
  // Catches extra draws after the last chunk, which the per-chunk comparisons would miss.
  EXPECT_EQ(rng, replay);
}

TEST_F(ChunkFixture, ParentAtThePlanetCentreLeavesNothing) {
  const std::mt19937 before = rng;
  // So close to the planet centre there is no usable outward direction. The split has to give up
  // before its first draw, since the engine must be unchanged.
  split({0, 0.00005f, 0}, 0.4f, 1, AsteroidMaterial::Rock);
  EXPECT_TRUE(staging.empty());
  EXPECT_TRUE(particles.items.empty());
  EXPECT_EQ(rng, before);
}

TEST_F(ChunkFixture, ChunkShapesStayInTheMaterialRowsAndAvoidTheParentShape) {
  struct Case {
    AsteroidMaterial material;
    std::uint8_t parent_shape;
    int base;
  };
  // The last case casts a value with no shape row of its own, which must fall back to the rows
  // starting at 0.
  for (const Case& c : {Case{AsteroidMaterial::Rock, 3, 0}, Case{AsteroidMaterial::Gold, 8, 6},
                        Case{AsteroidMaterial::Ice, 17, 12}, Case{static_cast<AsteroidMaterial>(7), 0, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.material));
    // The cases share staging, so without this the count of 200 * 3 = 600 would include chunks of
    // the previous material.
    staging.clear();
    for (int n = 0; n < 200; ++n) split({0, 2.48f, 0}, 0.3f, c.parent_shape, c.material);
    ASSERT_EQ(staging.size(), 600u);
    std::size_t same = 0;
    std::set<int> seen;
    for (const std::uint8_t s : staging.shape) {
      EXPECT_GE(s, c.base);
      EXPECT_LE(s, c.base + 5);
      same += s == c.parent_shape;
      seen.insert(s);
    }
    // Only four draws in a row hitting the parent's shape keep it: (1/6)^4.
    EXPECT_LE(same, 3u);
    // The parent's shape counts as a sixth value only if it slipped through; the other five must
    // all turn up in 600 chunks.
    EXPECT_EQ(seen.size(), same > 0 ? 6u : 5u);
  }
}

TEST_F(ChunkFixture, AreaKillWithoutWorkLeavesEverythingAlone) {
  // This entry must survive, which shows that a call with nothing to do returns before it clears
  // staging.
  staging.push_back(Asteroid{});  // left from an earlier pass
  const std::mt19937 before = rng;
  EXPECT_EQ(blast({0, 2.48f, 0}, 1.0f), 0u);  // empty pool
  add({0, 2.48f, 0}, 0.3f, AsteroidState::Orbiting, 100);
  // NaN compares false with everything, so a plain test for radius <= 0 would let it through.
  for (const float r : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_EQ(blast({0, 2.48f, 0}, r), 0u);
  }
  EXPECT_EQ(pool.size(), 1u);
  EXPECT_EQ(staging.size(), 1u);
  EXPECT_EQ(rng, before);
}

TEST_F(ChunkFixture, TouchingCountsButDriftingFragmentsSurvive) {
  add({0, 2.5f, 0}, 0.25f, AsteroidState::Orbiting, 100);     // surface just touches
  add({0, 2.0f, 0.1f}, 0.2f, AsteroidState::Drifting, 101);   // inside, but a fragment
  add({0, 2.5f, 0.01f}, 0.25f, AsteroidState::Orbiting, 102);  // just out of reach
  // The first body is exactly 0.5 away and 0.25 + 0.25 = 0.5, so it dies. The third is about
  // 0.5001 away and lives.
  EXPECT_EQ(blast({0, 2.0f, 0}, 0.25f), 1u);
  std::set<float> left;
  for (std::size_t i = 0; i < pool.size(); ++i) {
    // Chunks have hp 1, so the threshold leaves just the original bodies.
    if (pool.hp[i] >= 100.0f) left.insert(pool.hp[i]);
  }
  EXPECT_EQ(left, (std::set<float>{101.0f, 102.0f}));
  EXPECT_EQ(pool.size(), 2u + 3u);
  ASSERT_EQ(shockwaves.items.size(), 1u);
  EXPECT_FLOAT_EQ(shockwaves.items[0].strength, std::clamp(0.25f / 0.43f, 0.4f, 1.5f));
}

TEST_F(ChunkFixture, TwoKillsAppendTheirChunksInPoolOrder) {
  add({2.48f, 0, 0}, 0.3f, AsteroidState::Orbiting, 100);  // far away, stays
  add({0, 2.48f, 0}, 0.3f, AsteroidState::Orbiting, 101);
  add({0, 2.4f, 0.3f}, 0.4f, AsteroidState::Approaching, 102);
  EXPECT_EQ(blast({0, 2.5f, 0.1f}, 0.2f), 2u);
  ASSERT_EQ(pool.size(), 1u + 6u);
  // Survivors come first, then three chunks for each killed body: those of 101 with radius 0.165,
  // then those of 102 with 0.22.
  EXPECT_EQ(pool.hp[0], 100.0f);
  for (std::size_t k = 1; k <= 3; ++k) EXPECT_NEAR(pool.radius[k], 0.55f * 0.3f, 1e-6f);
  for (std::size_t k = 4; k <= 6; ++k) EXPECT_NEAR(pool.radius[k], 0.55f * 0.4f, 1e-6f);
  for (std::size_t k = 1; k <= 6; ++k) EXPECT_EQ(pool.state[k], AsteroidState::Drifting);
  EXPECT_EQ(staging.size(), 6u);  // the chunks stay until the next area kill
  EXPECT_EQ(shockwaves.items.size(), 2u);
}

TEST_F(ChunkFixture, StrongestWoundChoosesTheCutVariant) {
  const std::size_t i = add({0, 2.48f, 0}, 0.3f, AsteroidState::Orbiting, 100);
  pool.wounds[i].push_back(AsteroidWound{{0, 0.94f, 0.342f}, 0.2f, 0.1f, 1.0f, 0.0f});
  EXPECT_EQ(blast({0, 2.48f, 0}, 0.1f), 1u);
  ASSERT_EQ(pool.size(), 3u);
  // add() gives the body variant 2, so a 1 here can only come from the wound.
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(pool.cut_variant[k], 1);
  // Without own wounds (a compound body) the variant stays.
  pool.clear();
  add({0, 2.48f, 0}, 0.3f, AsteroidState::Orbiting, 100);
  EXPECT_EQ(blast({0, 2.48f, 0}, 0.1f), 1u);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(pool.cut_variant[k], 2);
}

TEST_F(ChunkFixture, DestroyedCompoundBodyReleasesEveryHiddenPickup) {
  const std::size_t i = add({0, 2.48f, 0}, 0.3f, AsteroidState::Orbiting, 100);
  AsteroidLobe a;
  a.id = 1;
  a.radius = 0.2f;
  a.offset = {-0.1f, 0, 0};
  a.hidden_pickups.push_back({PickupKind::Rapid, {0, 0.05f, 0}, 0, {}, 0.0f});
  AsteroidLobe b = a;
  b.id = 2;
  b.offset = {0.1f, 0, 0};
  // The exposed position checked below uses this Bomb's second vector, {0, 0, 0.165}, and not its
  // first.
  b.hidden_pickups = {{PickupKind::Bomb, {0, 0.05f, 0}, 1, {0, 0, 0.165f}, 0.0f},
                      {PickupKind::Rapid, {0, 0, 0}, 0, {}, 0.0f}};
  pool.lobes[i] = {a, b};
  EXPECT_EQ(blast({0, 2.48f, 0}, 0.05f), 1u);
  ASSERT_EQ(pickups.size(), 3u);
  for (const PickupSpawn& p : pickups) EXPECT_NEAR(glm::length(p.position), 2.48f, 1e-5f);
  // Lobe offset (0.1, 0, 0) plus (0, 0, 0.165) is turned into the world and added to the body
  // centre. The spawn point is then moved along its radius to the body's own distance of 2.48.
  const glm::vec3 exposed = glm::vec3(0, 2.48f, 0) + kTurn * glm::vec3(0.1f, 0, 0.165f);
  // Index 1 because pickups come out lobe by lobe: one from the first lobe, then the Bomb.
  EXPECT_NEAR(glm::distance(pickups[1].position, glm::normalize(exposed) * 2.48f), 0.0f, 1e-5f);
  EXPECT_EQ(pickups[1].kind, PickupKind::Bomb);
}

TEST_F(ChunkFixture, BlastKillsExactlyTheBodiesItTouches) {
  // Many seeded fields against a brute-force reading of the rule.
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    pool.clear();
    std::mt19937 field(seed);
    auto coord = [&field] { return uniform_float(field, -3.0f, 3.0f); };
    auto size = [&field] { return uniform_float(field, 0.05f, 0.5f); };
    std::set<float> expected_alive;
    // Drawn into named locals because C++ leaves the evaluation order of function arguments open,
    // and the field would then depend on the compiler.
    const float cx = coord();
    const float cy = coord();
    const float cz = coord();
    const glm::vec3 centre(cx, cy, cz);
    const float blast_radius = size() * 4.0f;
    for (int k = 0; k < 60; ++k) {
      const float px = coord();
      const float py = coord();
      const float pz = coord();
      const glm::vec3 p(px, py, pz);
      const float r = size();
      const auto state = static_cast<AsteroidState>(k % 3);
      // Tags from 100 to 159 are exact as floats and unique, so sets of them can be compared
      // directly.
      const float tag = 100.0f + static_cast<float>(k);
      add(p, r, state, tag);
      const bool touched = glm::distance(p, centre) <= r + blast_radius;
      if (!touched || state == AsteroidState::Drifting) expected_alive.insert(tag);
    }
    const std::size_t killed = blast(centre, blast_radius);
    std::set<float> alive;
    std::size_t chunks = 0;
    for (std::size_t i = 0; i < pool.size(); ++i) {
      if (pool.hp[i] >= 100.0f) {
        alive.insert(pool.hp[i]);
      } else {
        ++chunks;
        EXPECT_EQ(pool.state[i], AsteroidState::Drifting);
      }
    }
    EXPECT_EQ(alive, expected_alive);
    EXPECT_EQ(killed, 60u - expected_alive.size());
    // staging is not cleared between seeds here, so this also requires the area kill to drop the
    // chunks of the seed before.
    EXPECT_EQ(chunks, staging.size());
    // At most three, not exactly three: a body of radius 0.05 would give chunks of 0.0275, which
    // become chips.
    EXPECT_LE(chunks, 3 * killed);
    for (const float r : pool.radius) EXPECT_GT(r, 0.0f);
  }
}

TEST_F(ChunkFixture, CutPieceCrumblesWithoutChunksOrPickups) {
  const std::size_t i = add({0, 2.48f, 0}, 0.3f, AsteroidState::Orbiting, 100);
  // A nonzero piece marks a body that is already a cut part. It still counts as a kill, but leaves
  // 12 particles and nothing else, even though its lobe hides a pickup.
  pool.piece[i] = 2;
  AsteroidLobe l;
  l.id = 1;
  l.radius = 0.2f;
  l.hidden_pickups.push_back({PickupKind::Bomb, {}, 0, {}, 0.0f});
  pool.lobes[i].push_back(l);
  EXPECT_EQ(blast({0, 2.48f, 0}, 0.1f), 1u);
  EXPECT_TRUE(pool.empty());
  EXPECT_TRUE(pickups.empty());
  EXPECT_TRUE(shockwaves.items.empty());
  EXPECT_EQ(particles.items.size(), 12u);
}

}  // namespace
}  // namespace zelvo
