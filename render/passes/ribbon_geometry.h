#pragma once
// CPU side of the ribbon pass: expanding polylines into strip vertices, and
// the developer view's hitbox rings. GL-free.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "sim/render_scene.h"

namespace zelvo {

// One strip vertex; the "ribbon" shader widens the pair by `side`.
struct RibbonVertex {
  glm::vec3 position{0.0f};  // render space, the ribbon point itself
  glm::vec3 tangent{1.0f, 0.0f, 0.0f};  // unit
  float side = 0.0f;  // -1 first of the pair, +1 second
  float arc = 0.0f;   // 0.7 per point along the polyline
};
static_assert(sizeof(RibbonVertex) == 32);
static_assert(offsetof(RibbonVertex, position) == 0);
static_assert(offsetof(RibbonVertex, tangent) == 12);
static_assert(offsetof(RibbonVertex, side) == 24);
static_assert(offsetof(RibbonVertex, arc) == 28);

// The strip of one ribbon inside the expanded vertex list.
struct RibbonBatch {
  const Ribbon* ribbon = nullptr;
  std::int32_t first = 0;
  std::int32_t count = 0;
};

// Ribbons drawn per call; the rest of the list is dropped for that call.
inline constexpr std::size_t kMaxRibbonsPerCall = 32;

// The points of `r` that are read: its count clamped to the 64 it holds.
std::size_t ribbon_point_count(const Ribbon& r);

// Refills `vertices` and `batches` from `ribbons` in order: two vertices per
// point, ribbons with fewer than 2 points or a non-finite point skipped, at
// most kMaxRibbonsPerCall ribbons expanded.
void expand_ribbons(std::span<const Ribbon> ribbons, std::vector<RibbonVertex>& vertices,
                    std::vector<RibbonBatch>& batches);

// A closed 33-point ring (the last point repeats the first) of `radius`
// about `centre`, in the plane perpendicular to `normal` (unit).
Ribbon make_hitbox_ring(glm::vec3 centre, glm::vec3 normal, float radius, glm::vec3 color);

// Replaces `out` with the collision rings of the ship, of every approaching or
// orbiting asteroid and of every enemy of a known archetype, in that order.
void build_hitbox_ribbons(std::vector<Ribbon>& out, const RenderScene& scene,
                          const glm::mat4& treadmill);

}  // namespace zelvo
