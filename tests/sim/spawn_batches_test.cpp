/*
 * Checks that a spawn batch turns into the same directions wherever it is used: layout_batch
 * produces unit vectors, the telegraph marks them with particles and the asteroid emitter places
 * asteroids on them, both scaled by the distance. The directions follow from the batch and its
 * frame, while the engine handed to the asteroid emitter does not affect positions. Geometry tests
 * then measure the angles of the fronts, and the remaining ones cover colour and life fallbacks,
 * empty batches, flag rates and the batch-free spawn_pattern.
 */
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "sim/effects.h"
#include "sim/level_director.h"
#include "sim/spawn_batches.h"

namespace zelvo {
namespace {

constexpr float kEps = 1e-5f;

// Parameters are drawn from a separate engine seeded with seed + 1000, so the same front, count
// and seed give the same batch. The frame keeps its default until a test sets one.
SpawnBatch make_batch(Front front, int count, std::uint32_t seed) {
  SpawnBatch b{};
  b.front = front;
  b.count = count;
  b.seed = seed;
  std::mt19937 params_rng(seed + 1000u);
  b.params = detail::default_params_for(front, params_rng);
  return b;
}

std::vector<glm::vec3> layout(const SpawnBatch& b) {
  std::vector<glm::vec3> out;
  detail::layout_batch(b, out);
  return out;
}

float angle_between(const glm::vec3& a, const glm::vec3& b) {
  // Rounding can lift the dot product of two unit vectors just above 1, where acos returns NaN;
  // the clamp prevents that. The result is unsigned, from 0 to pi.
  return std::acos(std::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.0f, 1.0f));
}

ShipFrame tilted_frame() {
  ShipFrame f;
  // No component is zero, so a layout that ignored the frame or mixed up axes would show. Crossing
  // up with X and then back yields a unit forward perpendicular to up.
  f.up = glm::normalize(glm::vec3(0.3f, 0.8f, -0.5f));
  const glm::vec3 side = glm::normalize(glm::cross(f.up, glm::vec3(1.0f, 0.0f, 0.0f)));
  f.forward = glm::normalize(glm::cross(side, f.up));
  return f;
}

TEST(SpawnBatches, TelegraphMarksExactlyWhereTheAsteroidsStart) {
  const Front fronts[] = {Front::NearCluster, Front::HorizonRing, Front::OppositeMirror,
                          Front::RotatingBelt, Front::PolarColumn, Front::LowSweep};
  for (Front front : fronts) {
    for (int count : {1, 5, 17}) {
      SpawnBatch b = make_batch(front, count, 99u + static_cast<std::uint32_t>(count));
      b.frame = tilted_frame();
      b.material = AsteroidMaterial::Ice;
      const float distance = 15.0f;

      ParticlePool particles;
      detail::emit_batch_telegraph(particles, b, distance, 1.0f);
      AsteroidPool pool;
      std::mt19937 shared(7);
      detail::emit_batch_asteroids(pool, b, distance, shared);

      ASSERT_EQ(particles.items.size(), static_cast<std::size_t>(count));
      ASSERT_EQ(pool.size(), static_cast<std::size_t>(count));
      for (std::size_t i = 0; i < pool.size(); ++i) {
        // Particle i is paired with asteroid i, so both emitters must walk the layout in the same
        // order, not just hit the same set of points.
        const Particle& p = particles.items[i];
        EXPECT_NEAR(glm::length(p.position - pool.position[i]), 0.0f, 1e-4f)
            << front_name(front) << " count " << count << " asteroid " << i;
        EXPECT_NEAR(glm::length(p.position), distance, 1e-3f);
        EXPECT_EQ(pool.state[i], AsteroidState::Approaching);
        EXPECT_EQ(p.velocity, glm::vec3(0.0f));
        EXPECT_EQ(p.color, glm::vec3(0.6f, 2.4f, 3.0f));
        EXPECT_FLOAT_EQ(p.life, 1.0f);
        EXPECT_FLOAT_EQ(p.max_life, 1.0f);
        EXPECT_FLOAT_EQ(p.size, 0.45f);
        EXPECT_EQ(p.flag_a, 1);
        EXPECT_EQ(p.flag_b, 2);
      }
    }
  }
}

TEST(SpawnBatches, LayoutDependsOnTheBatchAloneAndFollowsItsFrame) {
  SpawnBatch b = make_batch(Front::NearCluster, 12, 31u);
  const std::vector<glm::vec3> first = layout(b);
  // The shared engine's state makes no difference.
  AsteroidPool a1, a2;
  // Different seeds give the two emissions different random streams; the exact equality below
  // shows that the positions take nothing from them.
  std::mt19937 s1(1), s2(2);
  detail::emit_batch_asteroids(a1, b, 15.0f, s1);
  detail::emit_batch_asteroids(a2, b, 15.0f, s2);
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(a1.position[i], a2.position[i]);
    EXPECT_NEAR(glm::length(first[i]), 1.0f, kEps);
  }
  // Laying out the same batch again gives identical vectors, so no engine state carries over
  // between calls.
  EXPECT_EQ(layout(b), first);

  b.frame = tilted_frame();
  const std::vector<glm::vec3> moved = layout(b);
  ASSERT_EQ(moved.size(), first.size());
  EXPECT_GT(glm::length(moved[0] - first[0]), 0.1f);
  ParticlePool particles;
  detail::emit_batch_telegraph(particles, b, 15.0f, 1.0f);
  for (std::size_t i = 0; i < moved.size(); ++i) {
    EXPECT_NEAR(glm::length(particles.items[i].position - moved[i] * 15.0f), 0.0f, 1e-4f);
  }
}

TEST(SpawnBatches, HorizonRingSpacesItsAsteroidsEvenlyFromTheFirstTangent) {
  SpawnBatch b = make_batch(Front::HorizonRing, 10, 5u);
  b.frame = tilted_frame();
  const auto dirs = layout(b);
  ASSERT_EQ(dirs.size(), 10u);
  const auto [t1, t2] = detail::tangent_basis(b.frame.up);
  EXPECT_NEAR(glm::length(dirs[0] - t1), 0.0f, kEps);
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    EXPECT_NEAR(glm::dot(dirs[i], b.frame.up), 0.0f, kEps);
    // 2 pi / 10 is 0.62831853. The modulo also compares the last asteroid with the first, so a gap
    // or overlap at the seam would fail.
    EXPECT_NEAR(angle_between(dirs[i], dirs[(i + 1) % dirs.size()]), 0.62831853f, 1e-4f);
  }
}

TEST(SpawnBatches, SingleAsteroidArcsSitAtTheCentreAngle) {
  for (Front front : {Front::RotatingBelt, Front::LowSweep}) {
    // With one asteroid there is no gap to divide the span by, so it goes to params.angle itself.
    // The belt turns about its own axis, the sweep about the frame's up.
    SpawnBatch b = make_batch(front, 1, 11u);
    b.params.angle = 1.25f;
    const auto dirs = layout(b);
    ASSERT_EQ(dirs.size(), 1u);
    const glm::vec3 axis = front == Front::RotatingBelt ? glm::normalize(b.params.axis) : b.frame.up;
    const auto [t1, t2] = detail::tangent_basis(axis);
    const glm::vec3 want = t1 * std::cos(1.25f) + t2 * std::sin(1.25f);
    EXPECT_NEAR(glm::length(dirs[0] - want), 0.0f, kEps) << front_name(front);
  }
}

TEST(SpawnBatches, ArcSpreadsItsPointsAcrossTheSpanAndClosesIntoARing) {
  SpawnBatch b = make_batch(Front::LowSweep, 5, 3u);
  b.params.angle = 0.0f;
  b.params.span = 1.6f;
  auto dirs = layout(b);
  ASSERT_EQ(dirs.size(), 5u);
  EXPECT_NEAR(angle_between(dirs.front(), dirs.back()), 1.6f, 1e-4f);
  // Five points leave four gaps, so 1.6 / 4 = 0.4, with a point on both ends of the span.
  EXPECT_NEAR(angle_between(dirs[0], dirs[1]), 0.4f, 1e-4f);

  // This is about 0.0001 short of 2 pi and still counts as full. The spacing becomes a fifth of
  // the turn, 1.2566, rather than a quarter, 1.5708, which would put the last point on the first.
  b.params.span = 6.2830853f;  // a full turn: evenly spaced ring, no repeated end point
  dirs = layout(b);
  EXPECT_NEAR(angle_between(dirs[0], dirs[1]), 6.2831853f / 5.0f, 1e-4f);
  EXPECT_NEAR(angle_between(dirs[4], dirs[0]), 6.2831853f / 5.0f, 1e-4f);
}

TEST(SpawnBatches, OppositeMirrorSplitsBetweenZenithAndFarSide) {
  struct Case {
    int count;
    int near_zenith;
  };
  // The zenith share is count / 2 rounded down: 5 splits into 2 and 3, and a single asteroid goes
  // to the far side. The zenith group comes first in the layout.
  for (const Case c : {Case{5, 2}, Case{1, 0}, Case{8, 4}}) {
    SpawnBatch b = make_batch(Front::OppositeMirror, c.count, 21u);
    b.frame = tilted_frame();
    const auto dirs = layout(b);
    ASSERT_EQ(dirs.size(), static_cast<std::size_t>(c.count));
    for (int i = 0; i < c.count; ++i) {
      const glm::vec3 centre = i < c.near_zenith ? b.frame.up : -b.frame.up;
      EXPECT_LE(angle_between(dirs[static_cast<std::size_t>(i)], centre), 0.3f + 1e-4f)
          << "count " << c.count << " asteroid " << i;
    }
  }
}

TEST(SpawnBatches, NearClusterLeansTowardTheHeading) {
  SpawnBatch b = make_batch(Front::NearCluster, 32, 4u);
  const ShipFrame frame = tilted_frame();
  b.frame = frame;
  const glm::vec3 centre = glm::normalize(frame.up + 0.5f * frame.forward);
  // The centre is 0.4636 from the zenith and the cap is 0.35, so the whole cluster stays at least
  // 0.11 off the zenith.
  for (const glm::vec3& d : layout(b)) EXPECT_LE(angle_between(d, centre), 0.35f + 1e-4f);
  EXPECT_NEAR(angle_between(centre, frame.up), 0.4636476f, 1e-4f);  // atan(0.5), about 26.6 degrees

  // A heading with no tangent part leaves the cluster on the zenith.
  b.frame.forward = b.frame.up;
  for (const glm::vec3& d : layout(b)) EXPECT_LE(angle_between(d, frame.up), 0.35f + 1e-4f);
}

TEST(SpawnBatches, PolarColumnStaysInItsNarrowCap) {
  SpawnBatch b = make_batch(Front::PolarColumn, 20, 8u);
  b.frame = tilted_frame();
  for (const glm::vec3& d : layout(b)) {
    EXPECT_LE(angle_between(d, b.frame.up), 0.12f + 1e-4f);
    EXPECT_NEAR(glm::length(d), 1.0f, kEps);
  }
}

TEST(SpawnBatches, TelegraphLifeAndColourEdgeCases) {
  SpawnBatch b = make_batch(Front::HorizonRing, 3, 1u);
  b.material = static_cast<AsteroidMaterial>(7);
  ParticlePool particles;
  // A zero life leaves max_life at 1, so life / max_life stays defined. A material without a
  // colour of its own falls back to white.
  detail::emit_batch_telegraph(particles, b, 3.0f, 0.0f);
  ASSERT_EQ(particles.items.size(), 3u);
  for (const Particle& p : particles.items) {
    EXPECT_FLOAT_EQ(p.life, 0.0f);
    EXPECT_FLOAT_EQ(p.max_life, 1.0f);
    EXPECT_EQ(p.color, glm::vec3(1.0f));
    EXPECT_NEAR(glm::length(p.position), 3.0f, 1e-5f);
  }
  const glm::vec3 rock(3.0f, 1.8f, 0.6f), gold(3.2f, 1.6f, 0.4f);
  b.material = AsteroidMaterial::Rock;
  detail::emit_batch_telegraph(particles, b, 3.0f, 0.4f);
  EXPECT_EQ(particles.items.back().color, rock);
  EXPECT_FLOAT_EQ(particles.items.back().max_life, 0.4f);
  b.material = AsteroidMaterial::Gold;
  detail::emit_batch_telegraph(particles, b, 3.0f, 0.4f);
  EXPECT_EQ(particles.items.back().color, gold);
}

TEST(SpawnBatches, EmptyBatchesAndEmptyPatternsDoNothing) {
  AsteroidPool pool;
  ParticlePool particles;
  std::mt19937 rng(3);
  // Comparing engine states afterwards shows that a zero or negative count draws nothing, so later
  // random results stay unchanged.
  const std::mt19937 before = rng;
  for (int count : {0, -4}) {
    SpawnBatch b = make_batch(Front::NearCluster, count, 2u);
    detail::emit_batch_asteroids(pool, b, 15.0f, rng);
    detail::emit_batch_telegraph(particles, b, 15.0f, 1.0f);
    spawn_pattern(pool, WavePattern::UniformSphere, count, 0.26f, AsteroidMaterial::Rock, 15.0f, rng);
  }
  EXPECT_EQ(pool.size(), 0u);
  EXPECT_TRUE(particles.items.empty());
  EXPECT_TRUE(rng == before);
}

TEST(SpawnBatches, BatchAsteroidsCarryTheBatchSpecAndRareFlags) {
  SpawnBatch b = make_batch(Front::HorizonRing, 32, 6u);
  b.material = AsteroidMaterial::Gold;
  b.size = 0.43f;
  AsteroidPool pool;
  std::mt19937 rng(12);
  int flagged = 0;
  for (int round = 0; round < 10; ++round) detail::emit_batch_asteroids(pool, b, 15.0f, rng);
  ASSERT_EQ(pool.size(), 320u);
  for (std::size_t i = 0; i < pool.size(); ++i) {
    EXPECT_EQ(pool.material[i], AsteroidMaterial::Gold);
    EXPECT_EQ(pool.state[i], AsteroidState::Approaching);
    EXPECT_EQ(pool.flags[i] & ~7u, 0u) << "only Homing, Shielded and SplitsOnKill";
    // Counts an asteroid once however many flags it has. About 121 are expected with a standard
    // deviation near 9, so the bounds below sit more than four deviations away.
    if (pool.flags[i] != 0) ++flagged;
  }
  // P(no flag) = 0.82 * 0.86 * 0.88, so about 38 % of 320 carry one.
  EXPECT_GT(flagged, 80);
  EXPECT_LT(flagged, 170);
}

TEST(SpawnBatches, SpawnPatternScattersOverTheWholeSphere) {
  AsteroidPool pool;
  std::mt19937 rng(77);
  spawn_pattern(pool, WavePattern::UniformSphere, 400, 0.26f, AsteroidMaterial::Ice, 15.0f, rng);
  ASSERT_EQ(pool.size(), 400u);
  int upper = 0;
  for (std::size_t i = 0; i < pool.size(); ++i) {
    EXPECT_NEAR(glm::length(pool.position[i]), 15.0f, 1e-3f);
    EXPECT_EQ(pool.state[i], AsteroidState::Approaching);
    EXPECT_EQ(pool.material[i], AsteroidMaterial::Ice);
    EXPECT_EQ(pool.flags[i], 0u);
    if (pool.position[i].y > 0.0f) ++upper;
  }
  // An even scatter expects 200 with a standard deviation of 10, so the bounds sit five deviations
  // to either side; a scatter over one hemisphere would fail.
  EXPECT_GT(upper, 150);
  EXPECT_LT(upper, 250);
}

}  // namespace
}  // namespace zelvo
