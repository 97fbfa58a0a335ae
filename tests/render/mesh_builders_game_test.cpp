/*
 * Pins the geometry the mesh builders return as plain vertex and index arrays: counts, corner
 * order, winding, normals and texture coordinates. The tests share a few helpers: one gives a
 * triangle's facing against an outward direction, another its centroid, and for solids around the
 * origin the centroid itself serves as that direction. Winding differs by shape, so each test
 * states its own: the sphere is clockwise seen from outside, the octahedron, corner cube and ship
 * hull counter-clockwise, and the dodecahedron mixed. Exact comparisons are used where values must
 * come through unrounded, and tolerances where trigonometry or a rotation is involved.
 */
#include "render/mesh_builders.h"

#include <cmath>
#include <cstddef>
#include <set>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Signed facing of triangle t: > 0 when counter-clockwise seen from the side
// `outward` points to.
float facing(const SphereMeshData& m, std::size_t t, const glm::vec3& outward) {
  // Corners are fetched through the index list, so this works for meshes that share vertices as
  // well as for those that don't. The cross product is not normalised: its length is twice the
  // triangle's area, so only the sign of the result has a meaning.
  const glm::vec3 a = m.vertices[m.indices[3 * t]].position;
  const glm::vec3 b = m.vertices[m.indices[3 * t + 1]].position;
  const glm::vec3 c = m.vertices[m.indices[3 * t + 2]].position;
  return glm::dot(glm::cross(b - a, c - a), outward);
}

// On a convex solid around the origin this point also gives an outward direction, which is why
// callers pass it straight to facing().
glm::vec3 centroid(const SphereMeshData& m, std::size_t t) {
  return (m.vertices[m.indices[3 * t]].position + m.vertices[m.indices[3 * t + 1]].position +
          m.vertices[m.indices[3 * t + 2]].position) /
         3.0f;
}

// Index i must equal i, so no vertex is shared and triangle t owns vertices 3t to 3t + 2. The
// ASSERT macros leave only this helper, not the calling test, which carries on after a failure
// here.
void expect_sequential_indices(const SphereMeshData& m) {
  ASSERT_EQ(m.indices.size(), m.vertices.size());
  for (std::size_t i = 0; i < m.indices.size(); ++i) ASSERT_EQ(m.indices[i], i);
}

// The tolerance applies to each component separately, not to the distance between the points.
void expect_near(const glm::vec3& got, const glm::vec3& want, float tol = 1e-6f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

TEST(UvSphere, CountsPolesSeamAndClockwiseWinding) {
  struct Case {
    int stacks, slices;
    std::size_t vertices, indices;
  };
  // Vertices are (stacks + 1) * (slices + 1) and indices stacks * slices * 6. For 6 by 8 that is 7
  // * 9 = 63 and 48 * 6 = 288; for 96 by 192 it is 97 * 193 = 18721 and 110592.
  for (const Case& c : {Case{96, 192, 18721, 110592}, Case{6, 8, 63, 288}}) {
    SCOPED_TRACE(c.stacks);
    const SphereMeshData m = make_uv_sphere(c.stacks, c.slices);
    ASSERT_EQ(m.vertices.size(), c.vertices);
    ASSERT_EQ(m.indices.size(), c.indices);
    // Capacity equal to size holds the builder to reserving the exact amount up front; a vector
    // left to grow by itself may end up larger.
    EXPECT_EQ(m.vertices.capacity(), c.vertices);
    EXPECT_EQ(m.indices.capacity(), c.indices);

    const Vertex& north = m.vertices.front();
    EXPECT_EQ(north.position, glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(north.uv, glm::vec2(0.0f, 1.0f));
    const Vertex& south = m.vertices.back();
    // The south pole needs a tolerance where the north pole does not, since the sine of pi rounded
    // to float is not exactly zero.
    expect_near(south.position, glm::vec3(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(south.uv, glm::vec2(1.0f, 0.0f));

    // Each row has one vertex more than there are slices. The last one repeats the first one's
    // position but carries u = 1 instead of 0; without it the closing slice would run the texture
    // backwards from near 1 to 0.
    const auto cols = static_cast<std::size_t>(c.slices) + 1;
    for (std::size_t r = 0; r <= static_cast<std::size_t>(c.stacks); ++r) {
      const Vertex& first = m.vertices[r * cols];
      const Vertex& seam = m.vertices[r * cols + cols - 1];
      expect_near(seam.position, first.position);
      EXPECT_EQ(seam.uv.x, 1.0f);
      EXPECT_EQ(first.uv.x, 0.0f);
    }
    for (const Vertex& v : m.vertices) {
      EXPECT_NEAR(glm::length(v.position), 1.0f, 1e-5f);
      EXPECT_EQ(v.normal, v.position);
    }
    // Half the triangles of the first and last ring are slivers at the poles.
    std::size_t slivers = 0;
    // A quad touching a pole has one triangle with two corners on the pole and so no area; its
    // facing would be rounding noise. The cutoff leaves real triangles alone: at 96 by 192 the
    // smallest cross product beside a pole is about 3.5e-5, well above 1e-6.
    for (std::size_t t = 0; t < m.indices.size() / 3; ++t) {
      ASSERT_LT(m.indices[3 * t + 2], m.vertices.size());
      const glm::vec3 a = m.vertices[m.indices[3 * t]].position;
      const glm::vec3 b = m.vertices[m.indices[3 * t + 1]].position;
      const glm::vec3 cc = m.vertices[m.indices[3 * t + 2]].position;
      if (glm::length(glm::cross(b - a, cc - a)) < 1e-6f) {
        ++slivers;
        continue;
      }
      EXPECT_LT(facing(m, t, centroid(m, t)), 0.0f) << "triangle " << t;
    }
    // One sliver per slice at each pole: 16 for the 6 by 8 sphere, 384 for the 96 by 192 one.
    EXPECT_EQ(slivers, static_cast<std::size_t>(2 * c.slices));
    // First quad of the second ring: (a, b, a + 1), (a + 1, b, b + 1).
    const auto a = static_cast<unsigned>(cols);
    const auto b = a + static_cast<unsigned>(cols);
    // The first ring takes six indices per slice, so the second starts at slices * 6. With 8
    // slices q is 48, a is 9 and b is 18, and the six indices read 9, 18, 10, 10, 18, 19.
    const std::size_t q = static_cast<std::size_t>(c.slices) * 6;
    EXPECT_EQ((std::vector<unsigned>(m.indices.begin() + static_cast<std::ptrdiff_t>(q),
                                     m.indices.begin() + static_cast<std::ptrdiff_t>(q + 6))),
              (std::vector<unsigned>{a, b, a + 1, a + 1, b, b + 1}));
  }
}

TEST(Octahedron, FacesInOrderCounterClockwiseOutward) {
  const SphereMeshData m = make_octahedron(2.0f);
  ASSERT_EQ(m.vertices.size(), 24u);
  expect_sequential_indices(m);
  const glm::vec3 first[3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(m.vertices[static_cast<std::size_t>(k)].position, first[k]);
  // The eighth face starts at vertex 7 * 3 = 21.
  const glm::vec3 last[3] = {{2, 0, 0}, {0, -2, 0}, {0, 0, -2}};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(m.vertices[static_cast<std::size_t>(21 + k)].position, last[k]);
  const glm::vec2 uv[3] = {{1, 0}, {0, 1}, {0, 0}};
  for (std::size_t t = 0; t < 8; ++t) {
    EXPECT_GT(facing(m, t, centroid(m, t)), 0.0f) << t;
    // On a regular octahedron the direction to a face's centre is also its normal, so all three
    // corners must carry this one flat normal.
    const glm::vec3 n = glm::normalize(centroid(m, t));
    for (std::size_t k = 0; k < 3; ++k) {
      expect_near(m.vertices[3 * t + k].normal, n);
      EXPECT_EQ(m.vertices[3 * t + k].uv, uv[k]);
    }
  }
}

TEST(Dodecahedron, PentagonsAroundEachIcosahedronVertexWithTheirWinding) {
  const SphereMeshData m = make_dodecahedron(1.0f);
  ASSERT_EQ(m.vertices.size(), 108u);
  expect_sequential_indices(m);
  // The set compares exact floats, so it ends at 20 corners only if a corner comes out identical
  // in each of the three pentagons that meet there. 108 is 12 pentagons of 3 triangles with 3
  // corners.
  std::set<std::vector<float>> corners;
  for (const Vertex& v : m.vertices) {
    EXPECT_NEAR(glm::length(v.position), 1.0f, 1e-6f);
    corners.insert({v.position.x, v.position.y, v.position.z});
  }
  EXPECT_EQ(corners.size(), 20u);

  // These four pentagons wind counter-clockwise about their axis and the other eight clockwise, so
  // one pentagon's winding says nothing about the next. The normals follow the axis in either
  // case.
  const std::set<std::size_t> counter_clockwise = {0, 3, 9, 11};
  for (std::size_t i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const glm::vec3 axis = detail::kIcosahedronVertices[i];
    for (std::size_t t = 3 * i; t < 3 * i + 3; ++t) {
      for (std::size_t k = 0; k < 3; ++k) expect_near(m.vertices[3 * t + k].normal, glm::normalize(axis));
      const float f = facing(m, t, axis);
      if (counter_clockwise.count(i) != 0) {
        EXPECT_GT(f, 0.0f) << "triangle " << t;
      } else {
        EXPECT_LT(f, 0.0f) << "triangle " << t;
      }
    }
    // The fan shares its first corner and walks the ring without gaps.
    const glm::vec3 hub = m.vertices[9 * i].position;
    EXPECT_EQ(m.vertices[9 * i + 3].position, hub);
    EXPECT_EQ(m.vertices[9 * i + 6].position, hub);
    EXPECT_EQ(m.vertices[9 * i + 2].position, m.vertices[9 * i + 4].position);
    EXPECT_EQ(m.vertices[9 * i + 5].position, m.vertices[9 * i + 7].position);
  }

  const SphereMeshData half = make_dodecahedron(0.5f);
  for (std::size_t v = 0; v < 108; ++v) {
    expect_near(half.vertices[v].position, m.vertices[v].position * 0.5f);
  }
}

TEST(CornerCube, StandsOnACornerWithOutwardQuads) {
  const SphereMeshData unit = detail::make_corner_cube_data(1.0f);
  ASSERT_EQ(unit.vertices.size(), 24u);
  ASSERT_EQ(unit.indices.size(), 36u);
  // Quad order (0 3 2 1), (4 5 6 7), ... gives the rotated corners 0 and 4 first.
  expect_near(unit.vertices[0].position, {0.0f, 0.0f, -1.7320508f});
  expect_near(unit.vertices[1].position, {-0.4226497f, 1.5773503f, -0.5773503f});
  expect_near(unit.vertices[2].position, {1.1547005f, 1.1547005f, 0.5773503f});
  expect_near(unit.vertices[3].position, {1.5773503f, -0.4226497f, -0.5773503f});
  expect_near(unit.vertices[4].position, {-1.1547005f, -1.1547005f, -0.5773503f});
  // Slot 6 is the third corner of the second quad, diagonally opposite slot 0, so the long
  // diagonal lies on the z axis. The argument is half the edge length, which puts the corners
  // sqrt(3) from the centre.
  expect_near(unit.vertices[6].position, {0.0f, 0.0f, 1.7320508f});
  const glm::vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (std::size_t q = 0; q < 6; ++q) {
    // Both triangles of a quad share the diagonal from base to base + 2; quad 2 gives 8, 9, 10, 8,
    // 10, 11.
    const auto base = static_cast<unsigned>(4 * q);
    EXPECT_EQ((std::vector<unsigned>(unit.indices.begin() + static_cast<std::ptrdiff_t>(6 * q),
                                     unit.indices.begin() + static_cast<std::ptrdiff_t>(6 * q + 6))),
              (std::vector<unsigned>{base, base + 1, base + 2, base, base + 2, base + 3}));
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(unit.vertices[4 * q + k].uv, uv[k]);
    for (std::size_t t = 2 * q; t < 2 * q + 2; ++t) {
      EXPECT_GT(facing(unit, t, centroid(unit, t)), 0.0f);
      EXPECT_GT(glm::dot(unit.vertices[4 * q].normal, centroid(unit, t)), 0.0f);
    }
  }

  const SphereMeshData small = detail::make_corner_cube_data(0.045f);
  // Starting at -1 is low enough, since the small cube reaches only about 0.078 from the centre.
  float top = -1.0f;
  for (const Vertex& v : small.vertices) top = std::max(top, v.position.z);
  EXPECT_NEAR(top, 0.045f * 1.7320508f, 1e-7f);
}

TEST(ShipHull, TenTrianglesFromTheTableWoundOutward) {
  const SphereMeshData m = detail::make_ship_data();
  ASSERT_EQ(m.vertices.size(), 30u);
  expect_sequential_indices(m);
  // The hull need not be centred on the origin, so outward is measured from the mean of its
  // corners instead.
  glm::vec3 hull_centre(0.0f);
  for (const Vertex& v : m.vertices) hull_centre += v.position;
  hull_centre /= 30.0f;
  const glm::vec2 uv[3] = {{0, 0}, {1, 0}, {0.5f, 1}};
  for (std::size_t t = 0; t < 10; ++t) {
    SCOPED_TRACE(t);
    for (std::size_t k = 0; k < 3; ++k) {
      const Vertex& v = m.vertices[3 * t + k];
      // The table holds nine floats per triangle, three per corner: corner 1 of triangle 2 starts
      // at 9 * 2 + 3 = 21.
      EXPECT_EQ(v.position, glm::vec3(detail::kShipTris[9 * t + 3 * k], detail::kShipTris[9 * t + 3 * k + 1],
                                      detail::kShipTris[9 * t + 3 * k + 2]));
      EXPECT_EQ(v.uv, uv[k]);
      EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-6f);
    }
    EXPECT_GT(facing(m, t, centroid(m, t) - hull_centre), 0.0f);
  }
  // The checks above follow the table wherever it goes; this literal pins one of its entries.
  EXPECT_EQ(m.vertices[0].position, glm::vec3(0.0f, 0.08f, -1.4f));
}

}  // namespace
}  // namespace zelvo
