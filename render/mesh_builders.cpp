/*
 * Builds CPU vertex and index lists for a sphere, two flat-shaded solids, a cube standing on a
 * corner and the ship hull. The sphere shares vertices between its triangles; the other shapes
 * repeat a corner for each face that uses it, so a face can carry its own normal and texture
 * coordinates. The two solids work on unit directions and apply the radius only when a vertex is
 * stored, which keeps their normals independent of size.
 */
#include "render/mesh_builders.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <glm/geometric.hpp>

namespace zelvo {

namespace {

constexpr glm::vec2 kCornerUv[3] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}};

// The index is taken before the vertex is appended, so it names the vertex's own slot; vertices
// are never shared here.
void push_vertex(SphereMeshData& mesh, const glm::vec3& position, const glm::vec3& normal,
                 const glm::vec2& uv) {
  mesh.indices.push_back(static_cast<std::uint32_t>(mesh.vertices.size()));
  mesh.vertices.push_back(Vertex{position, normal, uv});
}

}  // namespace

SphereMeshData make_uv_sphere(int stacks, int slices) {
  constexpr float kPi = 3.1415927f;
  constexpr float kTwoPi = 6.2831855f;
  SphereMeshData mesh;
  // A count of 0 would divide by zero below; the caller gets an empty mesh instead.
  if (stacks < 1 || slices < 1) return mesh;
  const auto rows = static_cast<std::size_t>(stacks) + 1;
  const auto cols = static_cast<std::size_t>(slices) + 1;
  mesh.vertices.reserve(rows * cols);
  mesh.indices.reserve(static_cast<std::size_t>(stacks) * static_cast<std::size_t>(slices) * 6);
  const float fstacks = static_cast<float>(stacks);
  const float fslices = static_cast<float>(slices);
  for (int r = 0; r <= stacks; ++r) {
    const float v = static_cast<float>(r) / fstacks;
    const float theta = v * kPi;
    for (int j = 0; j <= slices; ++j) {
      const float u = static_cast<float>(j) / fslices;
      const float phi = u * kTwoPi;
      // The position doubles as the normal because the radius is 1. Theta runs from the north pole
      // down, so 1 - v puts texture coordinate 1 at the top.
      const glm::vec3 p(std::cos(phi) * std::sin(theta), std::cos(theta), std::sin(phi) * std::sin(theta));
      mesh.vertices.push_back(Vertex{p, p, glm::vec2(u, 1.0f - v)});
    }
  }
  const auto stride = static_cast<std::uint32_t>(slices) + 1;
  for (std::uint32_t r = 0; r < static_cast<std::uint32_t>(stacks); ++r) {
    for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(slices); ++j) {
      // a and b sit one above the other in neighbouring rings. With 4 slices the stride is 5, so r
      // = 1, j = 2 gives a = 7, b = 12 and the triangles (7, 12, 8) and (8, 12, 13).
      const std::uint32_t a = r * stride + j;
      const std::uint32_t b = a + stride;
      mesh.indices.insert(mesh.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
  }
  return mesh;
}

SphereMeshData make_octahedron(float radius) {
  static constexpr glm::vec3 kPoints[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0},
                                           {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  static constexpr std::uint32_t kFaces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                                                 {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
  SphereMeshData mesh;
  mesh.vertices.reserve(24);
  mesh.indices.reserve(24);
  for (const auto& f : kFaces) {
    const glm::vec3 n = glm::normalize(kPoints[f[0]] + kPoints[f[1]] + kPoints[f[2]]);
    for (int k = 0; k < 3; ++k) push_vertex(mesh, kPoints[f[k]] * radius, n, kCornerUv[k]);
  }
  return mesh;
}

SphereMeshData make_dodecahedron(float radius) {
  const auto& ico = detail::kIcosahedronVertices;
  const auto& faces = detail::kIcosahedronFaces;
  // The dodecahedron's corners sit over the icosahedron's face centres.
  std::array<glm::vec3, 20> corner{};
  for (std::size_t f = 0; f < 20; ++f) {
    corner[f] = glm::normalize(ico[faces[f][0]] + ico[faces[f][1]] + ico[faces[f][2]]);
  }
  auto contains = [&](std::size_t face, std::uint32_t v) {
    return faces[face][0] == v || faces[face][1] == v || faces[face][2] == v;
  };

  SphereMeshData mesh;
  mesh.vertices.reserve(108);
  mesh.indices.reserve(108);
  for (std::uint32_t i = 0; i < 12; ++i) {
    std::array<std::size_t, 5> adj{};
    std::size_t count = 0;
    for (std::size_t f = 0; f < 20 && count < 5; ++f) {
      if (contains(f, i)) adj[count++] = f;
    }
    // Walk around the vertex: each next face shares one edge with the last.
    std::array<std::size_t, 5> ring{};
    std::array<bool, 5> used{};
    ring[0] = adj[0];
    used[0] = true;
    for (std::size_t pos = 1; pos < 5; ++pos) {
      const auto& prev = faces[ring[pos - 1]];
      std::uint32_t others[2] = {0, 0};
      std::size_t n_others = 0;
      for (std::uint32_t v : prev) {
        if (v != i && n_others < 2) others[n_others++] = v;
      }
      for (std::size_t c = 1; c < 5; ++c) {
        if (used[c]) continue;
        // A neighbour holds exactly one of the two remaining corners. At the first step two faces
        // qualify and the lower face number wins, which fixes the direction of the walk and so the
        // winding. Around vertex 0, face {0, 11, 5} is followed by {0, 5, 1}, which has 5 but not
        // 11.
        const bool has_n = contains(adj[c], others[0]);
        const bool has_x = contains(adj[c], others[1]);
        if (has_n != has_x) {
          ring[pos] = adj[c];
          used[c] = true;
          break;
        }
      }
    }
    glm::vec3 sum = corner[ring[0]];
    for (std::size_t k = 1; k < 5; ++k) sum = sum + corner[ring[k]];
    // The sum points along icosahedron vertex i whichever way the ring was walked, so the normal
    // faces outward even for clockwise pentagons.
    const glm::vec3 n = glm::normalize(sum);
    static constexpr std::size_t kFan[3][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}};
    for (const auto& tri : kFan) {
      for (int k = 0; k < 3; ++k) push_vertex(mesh, corner[ring[tri[k]]] * radius, n, kCornerUv[k]);
    }
  }
  return mesh;
}

namespace detail {

SphereMeshData make_corner_cube_data(float size) {
  const glm::vec3 cube[8] = {{-size, -size, -size}, {size, -size, -size}, {size, size, -size},
                             {-size, size, -size},  {-size, -size, size}, {size, -size, size},
                             {size, size, size},    {-size, size, size}};
  // Rodrigues rotation taking the (1, 1, 1) diagonal onto +Z.
  const glm::vec3 k(0.70710677f, -0.70710677f, 0.0f);
  const float cos_t = 0.57735026f;
  const float sin_t = 0.81649655f;
  const float one_minus_cos = 0.42264974f;
  glm::vec3 p[8];
  for (int i = 0; i < 8; ++i) {
    const glm::vec3& v = cube[i];
    // Corner (s, s, s) is at right angles to k, so the last term is 0; the first two give (0.577s,
    // 0.577s, 0.577s) + (-0.577s, -0.577s, 1.155s) = (0, 0, 1.732s).
    p[i] = v * cos_t + glm::cross(k, v) * sin_t + k * glm::dot(k, v) * one_minus_cos;
  }
  static constexpr int kQuads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                       {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}};
  static constexpr glm::vec2 kQuadUv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  SphereMeshData mesh;
  mesh.vertices.reserve(24);
  mesh.indices.reserve(36);
  for (const auto& q : kQuads) {
    // Taken from the rotated corners, so their listed order decides which way the normal points.
    // size must be above 0: 0 leaves a zero cross product to normalize, and a negative size turns
    // the normals inward.
    const glm::vec3 n = glm::normalize(glm::cross(p[q[1]] - p[q[0]], p[q[2]] - p[q[0]]));
    const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
    for (int c = 0; c < 4; ++c) mesh.vertices.push_back(Vertex{p[q[c]], n, kQuadUv[c]});
    mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  return mesh;
}

SphereMeshData make_ship_data() {
  static constexpr glm::vec2 kUv[3] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.5f, 1.0f}};
  SphereMeshData mesh;
  mesh.vertices.reserve(30);
  mesh.indices.reserve(30);
  for (std::size_t t = 0; t < 10; ++t) {
    const float* c = &kShipTris[t * 9];
    const glm::vec3 c0(c[0], c[1], c[2]);
    const glm::vec3 c1(c[3], c[4], c[5]);
    const glm::vec3 c2(c[6], c[7], c[8]);
    // Corner order in the table sets the direction: triangle 4 has edges (1.1, 0.04, 2.1) and (0,
    // 0, 1.8), whose cross product (0.072, -1.98, 0) points down, out of the hull.
    const glm::vec3 n = glm::normalize(glm::cross(c1 - c0, c2 - c0));
    push_vertex(mesh, c0, n, kUv[0]);
    push_vertex(mesh, c1, n, kUv[1]);
    push_vertex(mesh, c2, n, kUv[2]);
  }
  return mesh;
}

}  // namespace detail

}  // namespace zelvo
