/*
 * Refines an icosahedron by splitting every triangle into four and pushing the new points out to
 * the unit sphere, then unrolls the shared points into separate corners for flat shading. Each
 * level replaces the face list while the point list only grows, so older indices stay valid: 20,
 * 80 and 320 faces use 12, 42 and 162 points.
 */
#include "render/mesh_data.h"

#include <array>
#include <map>
#include <utility>

#include <glm/geometric.hpp>

namespace zelvo {

namespace {

using Face = std::array<std::uint32_t, 3>;

// One midpoint per edge and level, so neighbouring faces share the exact same
// point and the sphere has no cracks.
class MidpointCache {
 public:
  explicit MidpointCache(std::vector<glm::vec3>& points) : points_(points) {}

  std::uint32_t midpoint(std::uint32_t i, std::uint32_t j) {
    // Neighbouring faces walk their common edge in opposite directions; sorting the pair makes
    // both find one entry.
    const auto key = i < j ? std::pair{i, j} : std::pair{j, i};
    if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
    const glm::vec3 mid = glm::normalize((points_[i] + points_[j]) * 0.5f);
    const auto index = static_cast<std::uint32_t>(points_.size());
    points_.push_back(mid);
    cache_.emplace(key, index);
    return index;
  }

 private:
  std::vector<glm::vec3>& points_;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> cache_;
};

}  // namespace

SphereMeshData make_icosphere(float radius, int subdivisions) {
  std::vector<glm::vec3> points(std::begin(detail::kIcosahedronVertices),
                                std::end(detail::kIcosahedronVertices));
  std::vector<Face> faces;
  faces.reserve(20);
  for (const auto& f : detail::kIcosahedronFaces) faces.push_back({f[0], f[1], f[2]});

  for (int level = 0; level < subdivisions; ++level) {
    std::vector<Face> next;
    next.reserve(faces.size() * 4);
    // Splitting leaves no old edge in the next face list, so the cache can start empty at each
    // level.
    MidpointCache cache(points);
    for (const Face& f : faces) {
      const std::uint32_t m01 = cache.midpoint(f[0], f[1]);
      const std::uint32_t m12 = cache.midpoint(f[1], f[2]);
      const std::uint32_t m20 = cache.midpoint(f[2], f[0]);
      // Each child keeps its parent's corner order, so the winding survives. Face k becomes faces
      // 4k to 4k + 3, the middle triangle last.
      next.push_back({f[0], m01, m20});
      next.push_back({f[1], m12, m01});
      next.push_back({f[2], m20, m12});
      next.push_back({m01, m12, m20});
    }
    faces = std::move(next);
  }

  static constexpr glm::vec2 kCornerUv[3] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}};
  SphereMeshData mesh;
  mesh.vertices.reserve(faces.size() * 3);
  mesh.indices.reserve(faces.size() * 3);
  for (const Face& f : faces) {
    const glm::vec3 n = glm::normalize(points[f[0]] + points[f[1]] + points[f[2]]);
    for (int k = 0; k < 3; ++k) {
      mesh.indices.push_back(static_cast<std::uint32_t>(mesh.vertices.size()));
      mesh.vertices.push_back(Vertex{points[f[static_cast<std::size_t>(k)]] * radius, n, kCornerUv[k]});
    }
  }
  return mesh;
}

}  // namespace zelvo
