/*
 * Turns ribbons, which are lists of points, into triangle strip vertices, and builds ring ribbons
 * that show the collision radii of ship, asteroids and enemies. The rings are ordinary closed
 * ribbons, so they can go through the same expansion as others. Both builders clear their output
 * first, so callers can reuse the vectors from frame to frame.
 */
#include "render/passes/ribbon_geometry.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

namespace zelvo {

namespace {

constexpr glm::vec3 kShipCentre{0.0f, 2.48f, 0.0f};
constexpr float kShipRingRadius = 0.06f;
constexpr glm::vec3 kShipRingColor{0.3f, 1.8f, 2.2f};
constexpr glm::vec3 kAsteroidRingColor{1.8f, 0.45f, 1.4f};
constexpr glm::vec3 kEnemyRingColor{2.4f, 1.9f, 0.3f};
constexpr int kRingSegments = 32;
constexpr float kTwoPi = 6.2831853071795864769f;

// Points away from the planet's centre, so a ring built on it lies level with the ground below. At
// the centre itself it falls back to straight up.
glm::vec3 ring_normal(glm::vec3 centre) {
  const float len = glm::length(centre);
  return len > 1e-4f ? centre / len : glm::vec3(0.0f, 1.0f, 0.0f);
}

// A ribbon with a non-finite point (a corrupt record) is dropped whole: its
// strip would carry NaN corners.
bool points_finite(const Ribbon& r, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(r.points[i].x) || !std::isfinite(r.points[i].y) || !std::isfinite(r.points[i].z)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The clamp keeps a count that is too large from reading past the point array.
std::size_t ribbon_point_count(const Ribbon& r) {
  return std::min<std::size_t>(r.count, Ribbon::kMaxPoints);
}

void expand_ribbons(std::span<const Ribbon> ribbons, std::vector<RibbonVertex>& vertices,
                    std::vector<RibbonBatch>& batches) {
  vertices.clear();
  batches.clear();
  for (const Ribbon& r : ribbons) {
    // Only accepted ribbons count towards the limit; skipped ones add no batch.
    if (batches.size() == kMaxRibbonsPerCall) break;
    const std::size_t n = ribbon_point_count(r);
    if (n < 2 || !points_finite(r, n)) continue;
    const auto first = static_cast<std::int32_t>(vertices.size());
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t prev = 0;
      std::size_t next = 0;
      if (r.closed) {
        // Adding n before subtracting keeps the unsigned index from wrapping below zero: with n =
        // 4, point 0 gets neighbours 3 and 1, and point 3 gets 2 and 0.
        prev = (i + n - 1) % n;
        next = (i + 1) % n;
      } else if (i == 0) {
        // An open ribbon has no neighbour beyond its ends, so an end point stands in for the
        // missing one and the tangent comes from a single segment.
        prev = 0;
        next = 1;
      } else if (i == n - 1) {
        prev = n - 2;
        next = n - 1;
      } else {
        prev = i - 1;
        next = i + 1;
      }
      const glm::vec3 d = r.points[next] - r.points[prev];
      const float len = glm::length(d);
      // Not `!(len > ...)`: a NaN point gives a NaN length, and the fallback
      // keeps the tangent finite for the shader's cross products.
      const glm::vec3 tangent = len > 1e-4f ? d / len : glm::vec3(1.0f, 0.0f, 0.0f);
      const float arc = 0.7f * static_cast<float>(i);
      // Each point gives two vertices at the same place that differ only in the side, -1 or 1,
      // which lets the shader push them apart to the ribbon's width.
      vertices.push_back({r.points[i], tangent, -1.0f, arc});
      vertices.push_back({r.points[i], tangent, 1.0f, arc});
    }
    // The batch keeps a pointer into the caller's span, so the ribbons must outlive it. Five
    // points make a strip of 10 vertices starting at `first`.
    batches.push_back({&r, first, static_cast<std::int32_t>(2 * n)});
  }
}

// `normal` must have length 1, or `v` would not match `u` in length and the ring would become an
// ellipse.
Ribbon make_hitbox_ring(glm::vec3 centre, glm::vec3 normal, float radius, glm::vec3 color) {
  Ribbon r;
  const glm::vec3 ref =
      std::fabs(normal.y) < 0.9f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
  // The reference axis must not be parallel to the normal, or the cross product is zero and cannot
  // be normalized. For the normal (0, 1, 0) the x axis is taken, giving u = (0, 0, -1) and v =
  // (-1, 0, 0).
  const glm::vec3 u = glm::normalize(glm::cross(normal, ref));
  const glm::vec3 v = glm::cross(normal, u);
  // Runs to k = 32 inclusive, so the 33rd point falls back on the first and the strip closes
  // without a gap.
  for (int k = 0; k <= kRingSegments; ++k) {
    const float a = kTwoPi * static_cast<float>(k) / static_cast<float>(kRingSegments);
    r.points[k] = centre + (v * std::sin(a) + u * std::cos(a)) * radius;
  }
  r.count = kRingSegments + 1;
  r.color = color;
  r.thickness = 0.012f;
  r.intensity = 1.6f;
  r.wobble_amplitude = 0.0f;
  r.wobble_frequency = 2.5f;
  r.wobble_seed = 0.0f;
  r.closed = true;
  return r;
}

void build_hitbox_ribbons(std::vector<Ribbon>& out, const RenderScene& scene,
                          const glm::mat4& treadmill) {
  out.clear();
  out.push_back(make_hitbox_ring(kShipCentre, glm::vec3(0.0f, 1.0f, 0.0f), kShipRingRadius,
                                 kShipRingColor));
  if (scene.asteroids != nullptr) {
    const AsteroidPool& pool = *scene.asteroids;
    // Every array of the pool should be as long as the positions; a short one
    // must not be read past.
    const std::size_t n =
        std::min({pool.position.size(), pool.radius.size(), pool.state.size()});
    for (std::size_t i = 0; i < n; ++i) {
      const AsteroidState st = pool.state[i];
      if (st != AsteroidState::Approaching && st != AsteroidState::Orbiting) continue;  // chunks
      // Moved to render space before ring_normal, so that centre and normal belong to the same
      // space.
      const glm::vec3 c = glm::vec3(treadmill * glm::vec4(pool.position[i], 1.0f));
      out.push_back(make_hitbox_ring(c, ring_normal(c), pool.radius[i], kAsteroidRingColor));
    }
  }
  for (const EnemyRender& e : scene.enemies) {
    const EnemyArchetypeInfo* info = enemy_archetype_info(e.archetype);
    // Without an archetype entry there is no contact radius to draw.
    if (info == nullptr) continue;
    const glm::vec3 c = glm::vec3(treadmill * glm::vec4(e.position, 1.0f));
    out.push_back(make_hitbox_ring(c, ring_normal(c), info->contact_radius, kEnemyRingColor));
  }
}

}  // namespace zelvo
