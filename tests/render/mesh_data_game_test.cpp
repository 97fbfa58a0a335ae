#include "render/mesh_data.h"

#include <cmath>
#include <cstring>
#include <set>
#include <tuple>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

namespace zelvo {
namespace {

TEST(MakeIcosphere, CountsAndSequentialIndices) {
  struct Case {
    int subdivisions;
    std::size_t triangles;
  };
  for (const Case c : {Case{-3, 20}, Case{0, 20}, Case{1, 80}, Case{2, 320}, Case{3, 1280}}) {
    SCOPED_TRACE(c.subdivisions);
    const SphereMeshData m = make_icosphere(1.0f, c.subdivisions);
    ASSERT_EQ(m.vertices.size(), c.triangles * 3);
    ASSERT_EQ(m.indices.size(), c.triangles * 3);
    for (std::size_t i = 0; i < m.indices.size(); ++i) ASSERT_EQ(m.indices[i], i);
  }
}

TEST(MakeIcosphere, PlainIcosahedronFollowsTheFaceTable) {
  const float r = 2.5f;
  const SphereMeshData m = make_icosphere(r, 0);
  const glm::vec2 uv[3] = {{1, 0}, {0, 1}, {0, 0}};
  for (std::size_t f = 0; f < 20; ++f) {
    glm::vec3 sum(0.0f);
    for (std::size_t k = 0; k < 3; ++k) {
      const glm::vec3 unit = detail::kIcosahedronVertices[detail::kIcosahedronFaces[f][k]];
      const Vertex& v = m.vertices[f * 3 + k];
      EXPECT_EQ(v.position, unit * r) << "face " << f << " corner " << k;
      EXPECT_EQ(v.uv, uv[k]);
      sum += unit;
    }
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(m.vertices[f * 3 + k].normal, glm::normalize(sum));
  }
  // The very first face is (0, 11, 5).
  EXPECT_EQ(m.vertices[0].position, glm::vec3(-0.5257311f, 0.8506508f, 0.0f) * r);
  EXPECT_EQ(m.vertices[1].position, glm::vec3(-0.8506508f, 0.0f, 0.5257311f) * r);
  EXPECT_EQ(m.vertices[2].position, glm::vec3(0.0f, 0.5257311f, 0.8506508f) * r);
}

TEST(MakeIcosphere, SubdivisionReplacesEachFaceInOrder) {
  const SphereMeshData m = make_icosphere(1.0f, 1);
  // The point of the unit sphere halfway between two corners: on the sphere,
  // as far from one as from the other, in the plane of both with the centre.
  const auto expect_midpoint = [](glm::vec3 p, glm::vec3 u, glm::vec3 v) {
    EXPECT_NEAR(glm::length(p), 1.0f, 1e-6f);
    EXPECT_NEAR(glm::distance(p, u), glm::distance(p, v), 1e-6f);
    EXPECT_NEAR(glm::dot(p, glm::normalize(glm::cross(u, v))), 0.0f, 1e-6f);
    EXPECT_GT(glm::dot(p, u + v), 0.0f) << "the near half of the great circle";
  };
  // Face (A, B, C) of the base becomes (A, AB, CA), (B, BC, AB), (C, CA, BC), (AB, BC, CA).
  for (std::size_t f : {std::size_t{0}, std::size_t{7}, std::size_t{19}}) {
    SCOPED_TRACE(testing::Message() << "face " << f);
    const auto& face = detail::kIcosahedronFaces[f];
    const glm::vec3 a = detail::kIcosahedronVertices[face[0]];
    const glm::vec3 b = detail::kIcosahedronVertices[face[1]];
    const glm::vec3 c = detail::kIcosahedronVertices[face[2]];
    const auto at = [&](std::size_t t, std::size_t k) { return m.vertices[(f * 4 + t) * 3 + k].position; };
    EXPECT_EQ(at(0, 0), a);
    EXPECT_EQ(at(1, 0), b);
    EXPECT_EQ(at(2, 0), c);
    const glm::vec3 ab = at(0, 1);
    const glm::vec3 ca = at(0, 2);
    const glm::vec3 bc = at(1, 1);
    expect_midpoint(ab, a, b);
    expect_midpoint(bc, b, c);
    expect_midpoint(ca, c, a);
    // Each midpoint is the same bits wherever it recurs.
    EXPECT_EQ(at(1, 2), ab);
    EXPECT_EQ(at(2, 1), ca);
    EXPECT_EQ(at(2, 2), bc);
    EXPECT_EQ(at(3, 0), ab);
    EXPECT_EQ(at(3, 1), bc);
    EXPECT_EQ(at(3, 2), ca);
  }
}

TEST(MakeIcosphere, CounterClockwiseFromOutsideAndOnTheSphere) {
  const float r = 0.75f;
  const SphereMeshData m = make_icosphere(r, 3);
  for (std::size_t t = 0; t < m.vertices.size() / 3; ++t) {
    const glm::vec3 a = m.vertices[t * 3].position;
    const glm::vec3 b = m.vertices[t * 3 + 1].position;
    const glm::vec3 c = m.vertices[t * 3 + 2].position;
    ASSERT_GT(glm::dot(glm::cross(b - a, c - a), a + b + c), 0.0f) << "triangle " << t;
    ASSERT_NEAR(glm::length(a), r, 1e-5f);
    ASSERT_NEAR(glm::length(m.vertices[t * 3].normal), 1.0f, 1e-5f);
  }
}

TEST(MakeIcosphere, NeighbouringFacesShareBitIdenticalCorners) {
  // A closed subdivided icosahedron has 10 * 4^n + 2 distinct points; any
  // midpoint computed twice would show up as extra (cracked) points.
  for (int n = 0; n <= 3; ++n) {
    const SphereMeshData m = make_icosphere(1.0f, n);
    std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> distinct;
    for (const Vertex& v : m.vertices) {
      std::uint32_t bits[3];
      std::memcpy(bits, &v.position, sizeof bits);
      distinct.emplace(bits[0], bits[1], bits[2]);
    }
    EXPECT_EQ(distinct.size(), 10u * (1u << (2 * n)) + 2u) << "level " << n;
  }
}

}  // namespace
}  // namespace zelvo
