/*
 * Checks the two halves of ribbon drawing: expanding polylines into vertex pairs with one batch
 * per drawn ribbon, and building the hitbox rings that feed that expansion. The expansion tests go
 * through a small wrapper that gathers vertices and batches, then compare tangents, arc values,
 * clamping and skipping with hand-computed numbers. The ring tests look at one ring's geometry
 * first, then at the list built from a whole scene. The last test joins both halves, passing a
 * scene's rings through the expansion to see which ones survive its limit.
 */
#include "render/passes/ribbon_geometry.h"

#include <cmath>
#include <limits>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Writes without a bounds check, so the list must fit in the 64 points a ribbon holds.
Ribbon polyline(std::initializer_list<glm::vec3> points, bool closed = false) {
  Ribbon r;
  for (const glm::vec3& p : points) r.points[r.count++] = p;
  r.closed = closed;
  return r;
}

// Fills at most 64 points but stores n itself as the count, so line_of(65) claims one point more
// than the array has. The clamping test relies on that mismatch.
Ribbon line_of(int n) {
  Ribbon r;
  for (int i = 0; i < n && i < 64; ++i) r.points[i] = {static_cast<float>(i), 0.0f, 0.0f};
  r.count = static_cast<std::uint16_t>(n);
  return r;
}

float distance(glm::vec3 a, glm::vec3 b) { return glm::length(a - b); }

struct Expanded {
  std::vector<RibbonVertex> vertices;
  std::vector<RibbonBatch> batches;
};

// Batches point back at the ribbons passed in, so the caller's array must outlive the returned
// value.
Expanded expand(std::span<const Ribbon> ribbons) {
  Expanded e;
  expand_ribbons(ribbons, e.vertices, e.batches);
  return e;
}

TEST(RibbonExpansion, PairsOfVerticesPerPointWithSideAndArc) {
  const Ribbon r = polyline({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}});
  const Expanded e = expand({&r, 1});
  ASSERT_EQ(e.vertices.size(), 6u);
  ASSERT_EQ(e.batches.size(), 1u);
  EXPECT_EQ(e.batches[0].first, 0);
  EXPECT_EQ(e.batches[0].count, 6);
  EXPECT_EQ(e.batches[0].ribbon, &r);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(e.vertices[2 * i].position, r.points[i]);
    EXPECT_EQ(e.vertices[2 * i + 1].position, r.points[i]);
    EXPECT_EQ(e.vertices[2 * i].side, -1.0f);
    EXPECT_EQ(e.vertices[2 * i + 1].side, 1.0f);
    // Arc grows by 0.7 per point index, not by length: the second segment here is twice as long as
    // the first, yet point 2 still gets 1.4.
    EXPECT_FLOAT_EQ(e.vertices[2 * i].arc, 0.7f * static_cast<float>(i));
    EXPECT_EQ(e.vertices[2 * i].tangent, e.vertices[2 * i + 1].tangent);
  }
  // Middle point: the chord from its previous to its next point.
  EXPECT_LT(distance(e.vertices[2].tangent, glm::normalize(glm::vec3(1, 2, 0))), 1e-6f);
  // Ends of an open line: their own segment.
  EXPECT_LT(distance(e.vertices[0].tangent, {1, 0, 0}), 1e-6f);
  EXPECT_LT(distance(e.vertices[4].tangent, {0, 1, 0}), 1e-6f);
}

TEST(RibbonExpansion, TangentsAtTheEndsOfOpenAndClosedRibbons) {
  const Ribbon two = polyline({{0, 0, 0}, {0, 0, 3}});
  const Ribbon square = polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true);
  // Every neighbour difference is the zero vector, which has no direction to normalise.
  const Ribbon stuck = polyline({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
  const Ribbon ribbons[] = {two, square, stuck};
  const Expanded e = expand(ribbons);
  ASSERT_EQ(e.batches.size(), 3u);
  // Both points of a two-point open ribbon take point 1 minus point 0.
  EXPECT_LT(distance(e.vertices[0].tangent, {0, 0, 1}), 1e-6f);
  EXPECT_LT(distance(e.vertices[2].tangent, {0, 0, 1}), 1e-6f);
  // A closed ribbon wraps: point 0 looks from the last point to point 1.
  const std::int32_t sq = e.batches[1].first;
  // Point 1 minus the last point: (1, 0, 0) - (0, 1, 0) = (1, -1, 0).
  EXPECT_LT(distance(e.vertices[sq].tangent, glm::normalize(glm::vec3(1, -1, 0))), 1e-6f);
  // Vertex 6 of the batch belongs to point 3, whose next point wraps to point 0: (0, 0, 0) - (1,
  // 1, 0) = (-1, -1, 0).
  EXPECT_LT(distance(e.vertices[sq + 6].tangent, glm::normalize(glm::vec3(-1, -1, 0))), 1e-6f);
  // Coinciding neighbours fall back to +X instead of a NaN.
  for (std::int32_t i = e.batches[2].first; i < e.batches[2].first + e.batches[2].count; ++i) {
    EXPECT_EQ(e.vertices[i].tangent, glm::vec3(1, 0, 0));
  }
}

TEST(RibbonExpansion, CountIsClampedToThe64PointsARibbonHolds) {
  const Ribbon ribbons[] = {line_of(64), line_of(65), line_of(65535)};
  const Expanded e = expand(ribbons);
  ASSERT_EQ(e.batches.size(), 3u);
  // 64 points with two vertices each give 128, whatever count the ribbon claims.
  for (const RibbonBatch& b : e.batches) EXPECT_EQ(b.count, 128);
  EXPECT_EQ(e.vertices.size(), 3u * 128u);
  EXPECT_FLOAT_EQ(e.vertices.back().arc, 0.7f * 63.0f);
}

TEST(RibbonExpansion, ShortRibbonsAreSkippedAndOnly32AreDrawn) {
  std::vector<Ribbon> ribbons;
  ribbons.push_back(line_of(1));
  ribbons.push_back(line_of(0));
  for (int i = 0; i < 40; ++i) {
    Ribbon r = line_of(2);
    r.thickness = static_cast<float>(i);  // tags the ribbon
    ribbons.push_back(r);
  }
  const Expanded e = expand(ribbons);
  // 42 ribbons go in. The two short ones must not use up the limit, so the last one drawn carries
  // tag 31, not 29.
  ASSERT_EQ(e.batches.size(), kMaxRibbonsPerCall);
  EXPECT_EQ(e.batches.front().ribbon->thickness, 0.0f);
  EXPECT_EQ(e.batches.back().ribbon->thickness, 31.0f);
  // Each two-point ribbon takes 4 vertices, so 31 earlier batches put the last one at vertex 124.
  EXPECT_EQ(e.batches.back().first, 31 * 4);
  EXPECT_EQ(e.vertices.size(), 32u * 4u);

  // One non-finite coordinate drops the whole ribbon, even though its other points would still
  // form a line.
  Ribbon broken = line_of(5);
  broken.points[3].y = std::numeric_limits<float>::quiet_NaN();
  Ribbon far = line_of(5);
  far.points[4].z = std::numeric_limits<float>::infinity();
  const Ribbon lone[] = {line_of(1), broken, far};
  const Expanded none = expand(lone);
  EXPECT_TRUE(none.vertices.empty());
  EXPECT_TRUE(none.batches.empty());
}

TEST(HitboxRing, PointsCircleTheCentreInThePlaneAcrossItsNormal) {
  struct Case {
    glm::vec3 centre;
    glm::vec3 normal;
    // For the normal (0, 1, 0) and ref (1, 0, 0) the cross product is (0, 0, -1). The ref has to
    // change with the normal, because a parallel pair would give a zero vector.
    glm::vec3 first_point_dir;  // u = normalize(cross(n, ref))
  };
  const Case cases[] = {
      {{0, 2.48f, 0}, {0, 1, 0}, {0, 0, -1}},               // above the planet: ref (1, 0, 0)
      {{2.48f, 0, 0}, {1, 0, 0}, {0, 0, 1}},                // on the equator: ref (0, 1, 0)
      {{0, 0, 0}, {0, 1, 0}, {0, 0, -1}},                   // at the centre
  };
  for (const Case& c : cases) {
    const Ribbon r = make_hitbox_ring(c.centre, c.normal, 0.5f, {1, 2, 3});
    ASSERT_EQ(r.count, 33);
    EXPECT_TRUE(r.closed);
    EXPECT_LT(distance(r.points[32], r.points[0]), 1e-6f);  // closes the loop
    EXPECT_LT(distance(r.points[0], c.centre + 0.5f * c.first_point_dir), 1e-6f);
    for (int k = 0; k < 33; ++k) {
      // Equal distance from the centre and a zero dot product with the normal together pin each
      // point to the circle; either check alone would accept points off it.
      EXPECT_NEAR(distance(r.points[k], c.centre), 0.5f, 1e-6f);
      EXPECT_NEAR(glm::dot(r.points[k] - c.centre, c.normal), 0.0f, 1e-6f);
    }
    EXPECT_EQ(r.thickness, 0.012f);
    EXPECT_EQ(r.intensity, 1.6f);
    EXPECT_EQ(r.wobble_amplitude, 0.0f);
    EXPECT_EQ(r.wobble_frequency, 2.5f);
    EXPECT_EQ(r.color, glm::vec3(1, 2, 3));
  }
}

// The order of the output matters, because expansion draws from the front and stops at its limit.
// The Drifting asteroid and the unknown archetype leave no gap, so later rings move up.
TEST(HitboxRibbons, ShipThenLiveAsteroidsThenKnownEnemies) {
  AsteroidPool pool;
  const AsteroidState states[] = {AsteroidState::Orbiting, AsteroidState::Drifting,
                                  AsteroidState::Approaching};
  for (int i = 0; i < 3; ++i) {
    pool.position.push_back({0.0f, 0.0f, 2.0f + static_cast<float>(i)});
    pool.state.push_back(states[i]);
    pool.radius.push_back(0.1f * static_cast<float>(i + 1));
  }
  EnemyRender enemies[3];
  enemies[0].archetype = EnemyArchetype::Hunter;
  enemies[0].position = {2.48f, 0.0f, 0.0f};
  enemies[1].archetype = static_cast<EnemyArchetype>(6);  // no such archetype: no ring
  enemies[2].archetype = EnemyArchetype::Swarmer;
  enemies[2].position = {0.0f, 0.0f, 0.0f};
  RenderScene scene;
  scene.asteroids = &pool;
  scene.enemies = {enemies, 3};
  // A quarter turn about X: simulation +Z becomes render -Y... and +Y becomes +Z.
  const glm::mat4 treadmill = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(1, 0, 0));

  std::vector<Ribbon> out(5);  // replaced, not appended to
  build_hitbox_ribbons(out, scene, treadmill);
  // One ship, two asteroids and two enemies; the stale five entries would give the same size, so
  // the colour and position checks below tell them apart.
  ASSERT_EQ(out.size(), 5u);

  // The ship ring: (-0.06 sin a, 2.48, -0.06 cos a).
  for (int k = 0; k < 33; ++k) {
    // 32 steps make a full turn, so point 32 lands on point 0 again. The ship's ring stays at (0,
    // 2.48, 0) although the treadmill would carry that point to (0, 0, 2.48).
    const float a = 6.2831853f * static_cast<float>(k) / 32.0f;
    EXPECT_LT(distance(out[0].points[k], {-0.06f * std::sin(a), 2.48f, -0.06f * std::cos(a)}), 1e-6f);
  }
  EXPECT_EQ(out[0].color, glm::vec3(0.3f, 1.8f, 2.2f));

  const glm::vec3 rock_centres[] = {{0.0f, -2.0f, 0.0f}, {0.0f, -4.0f, 0.0f}};
  const float rock_radii[] = {0.1f, 0.3f};
  for (int i = 0; i < 2; ++i) {
    const Ribbon& r = out[1 + i];
    EXPECT_EQ(r.color, glm::vec3(1.8f, 0.45f, 1.4f));
    // Points 0 and 16 are half a turn apart, so their midpoint is the ring's centre. Point 8, a
    // quarter turn on, then checks the radius.
    const glm::vec3 mid = 0.5f * (r.points[0] + r.points[16]);
    EXPECT_LT(distance(mid, rock_centres[i]), 1e-5f) << i;
    EXPECT_NEAR(distance(r.points[8], rock_centres[i]), rock_radii[i], 1e-5f) << i;
  }
  EXPECT_EQ(out[3].color, glm::vec3(2.4f, 1.9f, 0.3f));
  // The hunter lies on the X axis, which the turn about X leaves in place, so its centre is the
  // same before and after the treadmill.
  EXPECT_NEAR(distance(out[3].points[0], {2.48f, 0.0f, 0.0f}), 0.22f, 1e-5f);  // hunter contact radius
  // An enemy at the planet's centre gets a ring across (0, 1, 0).
  for (int k = 0; k < 33; ++k) EXPECT_NEAR(out[4].points[k].y, 0.0f, 1e-6f);
  // This ring is centred on the origin, so a point's length is the radius itself.
  EXPECT_NEAR(glm::length(out[4].points[5]), 0.1f, 1e-6f);

  RenderScene bare;
  build_hitbox_ribbons(out, bare, treadmill);
  EXPECT_EQ(out.size(), 1u);  // only the ship when there is no pool and no enemy
}

TEST(HitboxRibbons, FortyBodiesShowTheShipAndThirtyOneRings) {
  AsteroidPool pool;
  for (int i = 0; i < 40; ++i) {
    pool.position.push_back({0.0f, 2.48f, 0.1f * static_cast<float>(i)});
    pool.state.push_back(AsteroidState::Orbiting);
    pool.radius.push_back(0.2f);
  }
  RenderScene scene;
  scene.asteroids = &pool;
  std::vector<Ribbon> rings;
  build_hitbox_ribbons(rings, scene, glm::mat4(1.0f));
  // Building does not cap the list: all 40 asteroids and the ship get a ring. The cut to 32
  // happens in the expansion, which drops the last nine.
  ASSERT_EQ(rings.size(), 41u);
  const Expanded e = expand(rings);
  ASSERT_EQ(e.batches.size(), 32u);
  EXPECT_EQ(e.batches[0].ribbon, &rings[0]);
  EXPECT_EQ(e.batches[31].ribbon, &rings[31]);
}

}  // namespace
}  // namespace zelvo
