/*
 * Checks the generated asteroid geometry at four levels: the noise that displaces a sphere, the
 * whole mesh built from it, the three pieces a mesh can be cut into, and the ear clipping of flat
 * polygons. Meshes are compared through corner positions, because no two triangles share a vertex
 * and neighbours can be found only by equal coordinates. The piece tests build the whole mesh as
 * their reference and use uv.x to tell rock surface (0) from cut faces (1). Closure, winding and
 * volume are then checked on the welded result.
 */
#include "asteroids/asteroid_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace zelvo {
namespace {

using Pos = std::tuple<float, float, float>;
// Compares floats exactly, with no tolerance. This works as a welding key only while corners that
// belong together are computed to equal values. The tuple also supplies the ordering that map and
// set need.
Pos key_of(glm::vec3 p) { return {p.x, p.y, p.z}; }

// A whole-mesh triangle as its three corner positions, in winding order.
using Tri = std::array<Pos, 3>;

// Corner order is kept, so two triangles with the same corners but a different starting corner
// count as different.
std::vector<Tri> triangles_of(const SphereMeshData& m) {
  std::vector<Tri> out;
  for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    out.push_back({key_of(m.vertices[m.indices[t]].position), key_of(m.vertices[m.indices[t + 1]].position),
                   key_of(m.vertices[m.indices[t + 2]].position)});
  }
  return out;
}

// Index i must be i, which lets the tests below walk the vertices in steps of three and ignore the
// indices. A failed ASSERT leaves only this helper, not the calling test.
void expect_unshared(const SphereMeshData& m) {
  ASSERT_EQ(m.indices.size(), m.vertices.size());
  ASSERT_EQ(m.indices.size() % 3, 0u);
  for (std::size_t i = 0; i < m.indices.size(); ++i) ASSERT_EQ(m.indices[i], i);
}

TEST(AsteroidMesh, EveryShapeHasTheIcosphereCountsAndUnitExtent) {
  for (std::size_t row = 0; row < kAsteroidShapes.size(); ++row) {
    SCOPED_TRACE(row);
    // Each subdivision splits a triangle into four: 20 * 4^3 = 1280.
    for (const auto& [sub, tris] : {std::pair{0, 20u}, std::pair{3, 1280u}}) {
      const SphereMeshData m = make_asteroid_mesh(kAsteroidShapes[row], sub);
      ASSERT_EQ(m.vertices.size(), 3u * tris);
      expect_unshared(m);
      float largest = 0.0f;
      for (const Vertex& v : m.vertices) {
        largest = std::max(largest, glm::length(v.position));
        EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-5f);
      }
      // The farthest vertex must lie at distance 1, so a body's radius can be applied as a plain
      // scale whatever the shape's noise and stretch.
      EXPECT_NEAR(largest, 1.0f, 1e-6f);
    }
  }
}

TEST(AsteroidMesh, KeepsIcosphereTextureCoordinatesAndWinding) {
  const SphereMeshData m = make_asteroid_mesh(kAsteroidShapes[5], 2);
  for (std::size_t t = 0; t < m.vertices.size(); t += 3) {
    EXPECT_EQ(m.vertices[t].uv, glm::vec2(1, 0));
    EXPECT_EQ(m.vertices[t + 1].uv, glm::vec2(0, 1));
    EXPECT_EQ(m.vertices[t + 2].uv, glm::vec2(0, 0));
    const glm::vec3 a = m.vertices[t].position;
    // The cross product follows the winding, and the sum of the corners points from the origin to
    // the triangle's middle. A positive dot product therefore means the face looks outward.
    const glm::vec3 f = glm::cross(m.vertices[t + 1].position - a, m.vertices[t + 2].position - a);
    EXPECT_GT(glm::dot(f, a + m.vertices[t + 1].position + m.vertices[t + 2].position), 0.0f) << t;
  }
}

TEST(AsteroidMesh, SeedAndRidgedByteSelectTheSurface) {
  const SphereMeshData r0 = make_asteroid_mesh(kAsteroidShapes[0], 2);
  const SphereMeshData r1 = make_asteroid_mesh(kAsteroidShapes[1], 2);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < r0.vertices.size(); ++i) differing += r0.vertices[i].position != r1.vertices[i].position;
  EXPECT_GT(differing, r0.vertices.size() / 2);

  // Row 14 is copied so that the ridged byte is the only difference. Values 0 and 2 must give
  // equal surfaces while the stored row gives another, so the byte is not read as a simple nonzero
  // test.
  AsteroidShapeParams ridged0 = kAsteroidShapes[14];
  AsteroidShapeParams ridged2 = ridged0;
  ridged0.ridged = 0;
  ridged2.ridged = 2;
  const SphereMeshData a = make_asteroid_mesh(ridged0, 2);
  const SphereMeshData b = make_asteroid_mesh(ridged2, 2);
  const SphereMeshData c = make_asteroid_mesh(kAsteroidShapes[14], 2);
  for (std::size_t i = 0; i < a.vertices.size(); ++i) ASSERT_EQ(a.vertices[i].position, b.vertices[i].position);
  differing = 0;
  for (std::size_t i = 0; i < a.vertices.size(); ++i) differing += a.vertices[i].position != c.vertices[i].position;
  EXPECT_GT(differing, a.vertices.size() / 2);
}

TEST(AsteroidMesh, CoincidentCornersShareTheAreaWeightedNormal) {
  const SphereMeshData m = make_asteroid_mesh(kAsteroidShapes[9], 1);
  // Rebuilds the smooth normals independently. A cross product is twice as long as its triangle's
  // area, so adding the raw products weights each face by area; normalising them first would lose
  // that.
  std::map<Pos, glm::vec3> sums;
  for (std::size_t t = 0; t < m.vertices.size(); t += 3) {
    const glm::vec3 a = m.vertices[t].position;
    const glm::vec3 f = glm::cross(m.vertices[t + 1].position - a, m.vertices[t + 2].position - a);
    for (std::size_t c = 0; c < 3; ++c) sums[key_of(m.vertices[t + c].position)] += f;
  }
  // Every icosphere corner at subdivision 1 is shared by five or six triangles.
  EXPECT_EQ(sums.size(), 42u);
  // Shows that the shape is bumpy enough for the check to mean something: on most corners the
  // averaged normal differs from the normal of the single face.
  std::size_t not_face_normal = 0;
  for (std::size_t i = 0; i < m.vertices.size(); ++i) {
    const glm::vec3 expected = glm::normalize(sums.at(key_of(m.vertices[i].position)));
    EXPECT_NEAR(glm::distance(m.vertices[i].normal, expected), 0.0f, 1e-5f) << i;
    // First corner of the triangle that holds vertex i; for i = 7 this is 6.
    const std::size_t t = i - i % 3;
    const glm::vec3 face = glm::normalize(glm::cross(m.vertices[t + 1].position - m.vertices[t].position,
                                                     m.vertices[t + 2].position - m.vertices[t].position));
    not_face_normal += glm::distance(face, m.vertices[i].normal) > 1e-3f;
  }
  EXPECT_GT(not_face_normal, m.vertices.size() / 2);
}

TEST(AsteroidMesh, NoiseHelpers) {
  // Mostly negative coordinates, because a fractional part taken by truncation instead of floor
  // would go below 0 there.
  for (const glm::vec3 p : {glm::vec3(-1.25f, -7.5f, -0.001f), glm::vec3(-1e-7f, -3.3f, 12.7f),
                            glm::vec3(5.5f, -100.0f, 0.25f), glm::vec3(0.0f)}) {
    const float h = detail::asteroid_hash(p);
    EXPECT_GE(h, 0.0f);
    EXPECT_LT(h, 1.0f);
  }
  // At whole-number coordinates the interpolation has nothing to blend, so the noise must equal
  // the hash of that lattice point exactly.
  for (const glm::vec3 p : {glm::vec3(3, -2, 0), glm::vec3(-5, 7, 11), glm::vec3(0)}) {
    EXPECT_EQ(detail::asteroid_value_noise(p), detail::asteroid_hash(p));
  }
}

TEST(AsteroidMesh, DisplacementScalesTheDirectionByBoundedNoise) {
  // Three octaves of noise in [0, 1) weighted 1/2, 1/4, 1/8 and centred: the
  // radius moves at most 0.875 times the amplitude away from 1, along the
  // direction, and the move grows in proportion to the amplitude.
  const glm::vec3 dirs[] = {{0, 0, 1}, {1, 0, 0}, glm::normalize(glm::vec3(-1, 2, 0.5f))};
  for (const std::uint32_t seed : {0u, 1u, 0xDEADBEEFu}) {
    for (const glm::vec3& dir : dirs) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " dir " << dir.x << "," << dir.y << "," << dir.z);
      // The values are stretch per axis, amplitude, frequency, seed and the ridged byte. With
      // amplitude 0 the noise is multiplied away, so exact equality can be asked for.
      const AsteroidShapeParams flat{{1, 1, 1}, 0.0f, 1.7f, seed, 0};
      EXPECT_EQ(detail::displaced_pos(flat, dir), dir) << "no amplitude, no displacement";

      const AsteroidShapeParams half{{1, 1, 1}, 0.5f, 1.7f, seed, 0};
      const AsteroidShapeParams full{{1, 1, 1}, 1.0f, 1.7f, seed, 0};
      const glm::vec3 ph = detail::displaced_pos(half, dir);
      const glm::vec3 pf = detail::displaced_pos(full, dir);
      // dir has length 1, so the dot product is the displaced radius.
      const float rh = glm::dot(ph, dir);
      const float rf = glm::dot(pf, dir);
      EXPECT_NEAR(glm::length(glm::cross(ph, dir)), 0.0f, 1e-6f) << "along the direction";
      // With amplitude 0.5 the radius stays within 1 ± 0.4375, that is from 0.5625 to 1.4375.
      EXPECT_GE(rh, 1.0f - 0.5f * 0.875f);
      EXPECT_LE(rh, 1.0f + 0.5f * 0.875f);
      EXPECT_NEAR(rf - 1.0f, 2.0f * (rh - 1.0f), 1e-5f);

      // Ridged folds the same noise value n into 1 - 2|n|: never above 1 + amplitude.
      const AsteroidShapeParams ridged{{1, 1, 1}, 1.0f, 1.7f, seed, 1};
      // The amplitude is 1, so what remains after subtracting 1 is the noise value itself. For n =
      // 0.25 the ridged radius would be 1 + (1 - 0.5) = 1.5.
      const float n = rf - 1.0f;
      EXPECT_NEAR(glm::dot(detail::displaced_pos(ridged, dir), dir), 1.0f + (1.0f - 2.0f * std::fabs(n)), 1e-5f);

      // The stretch applies per axis on top of the same factor.
      const AsteroidShapeParams stretched{{2, 0.5f, 3}, 0.5f, 1.7f, seed, 0};
      // ph comes from the same amplitude, frequency and seed, so the stretch is the only
      // difference. It must not change where the noise is sampled, or the ratios would break.
      const glm::vec3 ps = detail::displaced_pos(stretched, dir);
      EXPECT_NEAR(ps.x, 2.0f * ph.x, 1e-5f);
      EXPECT_NEAR(ps.y, 0.5f * ph.y, 1e-5f);
      EXPECT_NEAR(ps.z, 3.0f * ph.z, 1e-5f);
    }
  }
  // At frequency 0 every direction reads the noise at the seed's offset alone:
  // the body is a scaled sphere.
  const AsteroidShapeParams still{{1, 1, 1}, 0.5f, 0.0f, 7u, 0};
  EXPECT_EQ(detail::displaced_pos(still, {0, 0, 1}).z, detail::displaced_pos(still, {1, 0, 0}).x);
  // The displaced point lies on the negative y axis, so its sign is flipped to get the radius.
  EXPECT_EQ(detail::displaced_pos(still, {0, 0, 1}).z, detail::displaced_pos(still, {0, -1, 0}).y * -1.0f);
}

// ---------------------------------------------------------------------------
// Cut pieces

glm::vec3 piece_axis(int piece, int variant) {
  // Pieces count from 1 and the table from 0, so piece must be 1 to 3; a 0 would wrap to a huge
  // index. Variants above 3 use the last row, matching the rule tested for the mesh builder.
  return detail::kAsteroidChunkAxisVariants[static_cast<std::size_t>(std::min(variant, 3))]
                                           [static_cast<std::size_t>(piece - 1)];
}

TEST(AsteroidPieceMesh, PieceOutsideOneToThreeIsTheWholeMeshWithoutCutFlag) {
  const SphereMeshData whole = make_asteroid_mesh(kAsteroidShapes[7], 2);
  for (int piece_value : {0, 4, 255}) {
    const auto piece = static_cast<unsigned char>(piece_value);
    // Converted to int so that the trace prints a number and not a character.
    SCOPED_TRACE(int{piece});
    const SphereMeshData m = make_asteroid_piece_mesh(kAsteroidShapes[7], 2, piece, 2);
    ASSERT_EQ(m.vertices.size(), whole.vertices.size());
    expect_unshared(m);
    for (std::size_t i = 0; i < m.vertices.size(); ++i) {
      ASSERT_EQ(m.vertices[i].position, whole.vertices[i].position);
      ASSERT_EQ(m.vertices[i].normal, whole.vertices[i].normal);
      // uv.x carries the cut flag in piece meshes, so the whole mesh's value there is replaced by
      // 0 while uv.y is kept.
      ASSERT_EQ(m.vertices[i].uv, glm::vec2(0.0f, whole.vertices[i].uv.y));
    }
  }
}

TEST(AsteroidPieceMesh, VariantsAboveThreeAreVariantThree) {
  const SphereMeshData v3 = make_asteroid_piece_mesh(kAsteroidShapes[2], 2, 2, 3);
  for (int variant_value : {4, 200, 255}) {
    const auto variant = static_cast<unsigned char>(variant_value);
    const SphereMeshData m = make_asteroid_piece_mesh(kAsteroidShapes[2], 2, 2, variant);
    ASSERT_EQ(m.vertices.size(), v3.vertices.size());
    for (std::size_t i = 0; i < m.vertices.size(); ++i) ASSERT_EQ(m.vertices[i].position, v3.vertices[i].position);
  }
}

// Each whole-mesh triangle must appear in exactly one piece. Surface triangles of the three pieces
// are moved back into the whole mesh's frame, collected, and paired one to one with the originals.
TEST(AsteroidPieceMesh, SurfacesOfTheThreePiecesPartitionTheWholeMesh) {
  for (const auto& [shape, variant] : {std::pair{0, 0}, std::pair{11, 1}, std::pair{16, 2}, std::pair{4, 3}}) {
    SCOPED_TRACE(testing::Message() << "shape " << shape << " variant " << variant);
    const SphereMeshData whole = make_asteroid_mesh(kAsteroidShapes[static_cast<std::size_t>(shape)], 3);
    std::multiset<Tri> expected;
    for (const Tri& t : triangles_of(whole)) expected.insert(t);
    std::multiset<Tri> got;
    for (int piece = 1; piece <= 3; ++piece) {
      const glm::vec3 a = piece_axis(piece, variant);
      const SphereMeshData m =
          make_asteroid_piece_mesh(kAsteroidShapes[static_cast<std::size_t>(shape)], 3,
                                   static_cast<unsigned char>(piece), static_cast<unsigned char>(variant));
      // Map surface vertices back to the whole mesh's frame.
      const glm::vec3 offset = 0.27f * a;
      for (std::size_t t = 0; t < m.vertices.size(); t += 3) {
        // Cut faces have no counterpart in the whole mesh, so they are left out.
        if (m.vertices[t].uv.x != 0.0f) continue;
        Tri tri;
        for (std::size_t c = 0; c < 3; ++c) {
          // The piece frame is (p - 0.27a) / 0.74; find the whole-mesh vertex it came from.
          const glm::vec3 back = m.vertices[t + c].position * 0.74f + offset;
          tri[c] = key_of(back);
        }
        got.insert(tri);
      }
    }
    // With equal counts, finding an unused partner for each collected triangle also proves that no
    // original is left over.
    ASSERT_EQ(got.size(), expected.size());
    // Positions round-trip only to float precision: compare by nearest match.
    std::vector<Tri> exp_list(expected.begin(), expected.end());
    std::vector<Tri> got_list(got.begin(), got.end());
    // Corners are compared in order without trying rotations, so a piece must keep the first
    // corner of each triangle as well as its winding.
    auto close = [](const Tri& x, const Tri& y) {
      for (std::size_t c = 0; c < 3; ++c) {
        const glm::vec3 p(std::get<0>(x[c]), std::get<1>(x[c]), std::get<2>(x[c]));
        const glm::vec3 q(std::get<0>(y[c]), std::get<1>(y[c]), std::get<2>(y[c]));
        if (glm::distance(p, q) > 1e-5f) return false;
      }
      return true;
    };
    // Marks originals already paired, so a triangle present in two pieces cannot match the same
    // original twice.
    std::vector<char> used(exp_list.size(), 0);
    for (const Tri& g : got_list) {
      bool matched = false;
      // Sorted order keeps near-equal triangles close together.
      auto it = std::lower_bound(exp_list.begin(), exp_list.end(), g);
      const std::ptrdiff_t centre = it - exp_list.begin();
      // Rounding can change a coordinate enough to move a triangle past neighbours with nearly the
      // same first value, so up to 64 places on both sides are searched.
      for (std::ptrdiff_t d = -64; d <= 64 && !matched; ++d) {
        const std::ptrdiff_t i = centre + d;
        if (i < 0 || i >= static_cast<std::ptrdiff_t>(exp_list.size())) continue;
        if (!used[static_cast<std::size_t>(i)] && close(exp_list[static_cast<std::size_t>(i)], g)) {
          used[static_cast<std::size_t>(i)] = 1;
          matched = true;
        }
      }
      ASSERT_TRUE(matched);
    }
  }
}

TEST(AsteroidPieceMesh, PositionsAreTheWholeMeshInThePieceFrame) {
  const SphereMeshData whole = make_asteroid_mesh(kAsteroidShapes[3], 2);
  const glm::vec3 a = piece_axis(1, 0);
  const SphereMeshData m = make_asteroid_piece_mesh(kAsteroidShapes[3], 2, 1, 0);
  std::set<Pos> mapped;
  // Mapping forward with the same formula as the builder gives identical floats, so exact lookup
  // works here. The partition test maps backward and needs a tolerance.
  for (const Vertex& v : whole.vertices) mapped.insert(key_of((v.position - 0.27f * a) / 0.74f));
  std::size_t surface = 0;
  for (const Vertex& v : m.vertices) {
    if (v.uv.x != 0.0f) continue;
    ++surface;
    EXPECT_TRUE(mapped.count(key_of(v.position))) << v.position.x;
  }
  // Without this the test would pass on a mesh that has no surface triangles at all.
  EXPECT_GT(surface, 0u);
}

struct PieceCase {
  std::size_t shape;
  unsigned char piece;
  unsigned char variant;
};

// Every piece of every shape, at the level the renderer builds them.
std::vector<PieceCase> all_piece_cases() {
  // Twelve cases for each shape: three pieces times four variants.
  std::vector<PieceCase> out;
  for (std::size_t s = 0; s < kAsteroidShapes.size(); ++s) {
    for (int p = 1; p <= 3; ++p) {
      for (int v = 0; v <= 3; ++v) out.push_back({s, static_cast<unsigned char>(p), static_cast<unsigned char>(v)});
    }
  }
  return out;
}

TEST(AsteroidPieceMesh, EveryPieceIsClosedConsistentlyWoundAndCapped) {
  for (const PieceCase& pc : all_piece_cases()) {
    SCOPED_TRACE(testing::Message() << "shape " << pc.shape << " piece " << int{pc.piece} << " variant "
                                    << int{pc.variant});
    const SphereMeshData m = make_asteroid_piece_mesh(kAsteroidShapes[pc.shape], 3, pc.piece, pc.variant);
    expect_unshared(m);
    // A piece is offset from the body's centre along its axis, so the opposite direction points
    // back at where the other pieces were. Cut faces are expected to look that way.
    const glm::vec3 n = -glm::normalize(0.27f * piece_axis(pc.piece, pc.variant));

    // Surface first, then bands and caps; cut faces face along the cut direction.
    bool in_cut = false;
    // Once the first cut vertex is seen, no surface vertex may follow, so the mesh is one surface
    // range and then one cut range.
    std::size_t cut_vertices = 0;
    for (const Vertex& v : m.vertices) {
      if (v.uv.x == 1.0f) {
        in_cut = true;
        ++cut_vertices;
        ASSERT_EQ(v.uv, glm::vec2(1.0f, 0.0f));
        ASSERT_GE(glm::dot(v.normal, n), 0.0f);
      } else {
        ASSERT_FALSE(in_cut) << "surface vertex after a cut face";
        ASSERT_EQ(v.uv.x, 0.0f);
      }
    }
    ASSERT_GT(cut_vertices, 0u);

    // Closed: every edge between welded points borders exactly two triangles.
    // The rock surface keeps the whole mesh's winding: where two surface
    // triangles meet they run the shared edge in opposite directions. Cut faces
    // are turned to face the cut direction instead, so where the cut rim folds
    // a few of them run against their neighbours; only closure is asked of them.
    std::map<std::pair<Pos, Pos>, int> undirected;
    std::map<std::pair<Pos, Pos>, int> surface_directed;
    const std::vector<Tri> tris = triangles_of(m);
    for (std::size_t t = 0; t < tris.size(); ++t) {
      // Vertices are unshared, so triangle t begins at vertex 3 * t, and the flag of its first
      // corner stands for the whole triangle.
      const bool surface = m.vertices[3 * t].uv.x == 0.0f;
      for (std::size_t c = 0; c < 3; ++c) {
        const Pos a = tris[t][c];
        const Pos b = tris[t][(c + 1) % 3];
        // Ordering the two ends gives an edge one key whichever way it is run. A count of 1 is a
        // hole, and 3 or more means extra faces meet there.
        ++undirected[{std::min(a, b), std::max(a, b)}];
        // Keeps the direction: neighbours with matching winding run a shared edge as a to b and b
        // to a, which are two keys with a count of 1 each.
        if (surface) ++surface_directed[{a, b}];
      }
    }
    for (const auto& [edge, count] : undirected) ASSERT_EQ(count, 2) << "open or overfull edge";
    for (const auto& [edge, count] : surface_directed) {
      ASSERT_EQ(count, 1) << "surface edge run twice in one direction";
    }

    // Outward winding encloses a positive volume.
    double volume = 0.0;
    // Each term is six times the signed volume of the tetrahedron between the triangle and the
    // origin. The factor is left out because only the sign of the sum is tested.
    for (std::size_t t = 0; t < m.vertices.size(); t += 3) {
      volume += static_cast<double>(glm::dot(m.vertices[t].position,
                                             glm::cross(m.vertices[t + 1].position, m.vertices[t + 2].position)));
    }
    EXPECT_GT(volume, 0.0);
  }
}

// ---------------------------------------------------------------------------
// Ear clipping

using EarTris = std::vector<std::array<std::int32_t, 3>>;

TEST(EarClip, SmallAndDegeneratePolygons) {
  EXPECT_TRUE(detail::ear_clip_polygon({}).empty());
  EXPECT_TRUE(detail::ear_clip_polygon({{0, 0}, {1, 0}}).empty());
  // A triangle needs no clipping and comes back in its input order.
  EXPECT_EQ(detail::ear_clip_polygon({{0, 0}, {1, 0}, {0, 1}}), (EarTris{{0, 1, 2}}));
  // Collinear points have no convex corner: the budget runs out.
  EXPECT_TRUE(detail::ear_clip_polygon({{0, 0}, {1, 0}, {2, 0}, {3, 0}}).empty());
}

TEST(EarClip, SquareInBothWindings) {
  // Corner 0 is cut first and written as previous, corner, next: 3, 0, 1. Corners 1, 2 and 3
  // remain, and the next ear is 3, 1, 2. The exact list fixes this order as well as the coverage.
  EXPECT_EQ(detail::ear_clip_polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), (EarTris{{3, 0, 1}, {3, 1, 2}}));
  EXPECT_EQ(detail::ear_clip_polygon({{0, 1}, {1, 1}, {1, 0}, {0, 0}}).size(), 2u);
}

// Positive for a counter-clockwise triangle and negative for a clockwise one. For (0,0), (1,0),
// (0,1) it gives 0.5.
double signed_area(const std::vector<glm::vec2>& p, const std::array<std::int32_t, 3>& t) {
  const glm::vec2 a = p[static_cast<std::size_t>(t[0])];
  const glm::vec2 b = p[static_cast<std::size_t>(t[1])];
  const glm::vec2 c = p[static_cast<std::size_t>(t[2])];
  return 0.5 * static_cast<double>((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

TEST(EarClip, ConcavePolygonsAreCoveredExactly) {
  const std::vector<std::vector<glm::vec2>> polygons = {
      // L shape, counter-clockwise, area 3
      {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}},
      // the same clockwise
      {{0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}, {0, 0}},
      // a star-like comb, area 5
      {{0, 0}, {5, 0}, {5, 2}, {4, 1}, {3, 2}, {2, 1}, {1, 2}, {0, 1}},
  };
  for (const auto& poly : polygons) {
    const EarTris tris = detail::ear_clip_polygon(poly);
    // A simple polygon with n corners always splits into n - 2 triangles: 4 for the L shapes and 6
    // for the comb.
    ASSERT_EQ(tris.size(), poly.size() - 2);
    // The shoelace sum, signed like signed_area, so the clockwise L has a negative area.
    double poly_area = 0.0;
    for (std::size_t j = 0; j < poly.size(); ++j) {
      const glm::vec2 a = poly[j];
      const glm::vec2 b = poly[(j + 1) % poly.size()];
      poly_area += 0.5 * static_cast<double>(a.x * b.y - b.x * a.y);
    }
    double sum = 0.0;
    for (const auto& t : tris) {
      const double area = signed_area(poly, t);
      // Every ear keeps the polygon's winding: no folded-over triangle.
      EXPECT_GT(area * poly_area, 0.0);
      sum += area;
    }
    // As no triangle has the opposite sign, an overlap cannot be hidden by a negative area, and
    // the total must match the polygon's.
    EXPECT_NEAR(sum, poly_area, 1e-9);
  }
}

}  // namespace
}  // namespace zelvo
