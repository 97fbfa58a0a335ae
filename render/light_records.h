#pragma once
// GPU records of the clustered lights and the GL-free rules around them:
// clamping a scene light before upload, its view-space sphere, and the cluster
// a view position falls in (the same formula shaders/common/lights.glsl uses).

#include <cstddef>
#include <cstdint>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "render/frame_view.h"
#include "sim/render_scene.h"

namespace zelvo {

// Light record at storage binding 4: byte for byte a clamped SceneLight
// (vec3 position, radius, vec3 colour, intensity; 32 bytes).
inline constexpr std::size_t kLightRecordBytes = sizeof(SceneLight);
// Light sphere at storage binding 8: view-space centre and radius.
inline constexpr std::size_t kLightSphereBytes = sizeof(glm::vec4);
// Both light buffers start with room for this many records and only grow.
inline constexpr std::int64_t kInitialLightCapacity = 64;
// At most this many lights are uploaded per frame.
inline constexpr int kMaxFrameLights = 256;
inline constexpr float kMinLightRadius = 0.001f;

// Per cluster: an 8-byte record (x = lights listed, capped at the list size;
// y = lights that touched the cluster) and a fixed list of light indices.
inline constexpr int kMaxLightsPerCluster = 256;
inline constexpr std::size_t kClusterRecordBytes = 8;
inline constexpr std::size_t kClusterBufferBytes =
    static_cast<std::size_t>(kClusterCount) * kClusterRecordBytes;  // 176,640
inline constexpr std::size_t kClusterLightListBytes = static_cast<std::size_t>(kClusterCount) *
                                                      kMaxLightsPerCluster * 4;  // 22,609,920
// One 64-wide work group per 64 clusters.
inline constexpr int kLightCullGroupSize = 64;
inline constexpr int kLightCullGroups = kClusterCount / kLightCullGroupSize;  // 345
static_assert(kClusterCount % kLightCullGroupSize == 0);

// The culling statistics (storage binding 9), also the renderer's copy.
struct ClusterStats {
  std::uint32_t max_per_cluster = 0;  // most lights in one cluster
  std::uint32_t overflow = 0;         // lights dropped because a list was full
  std::uint32_t total_indices = 0;    // light indices written
  std::uint32_t active_clusters = 0;  // clusters with at least one light
};
static_assert(sizeof(ClusterStats) == 16, "ClusterStats is the 16-byte statistics buffer");
static_assert(offsetof(ClusterStats, max_per_cluster) == 0);
static_assert(offsetof(ClusterStats, overflow) == 4);
static_assert(offsetof(ClusterStats, total_indices) == 8);
static_assert(offsetof(ClusterStats, active_clusters) == 12);

// The light as it is uploaded: the radius raised to at least 0.001 and a
// negative intensity replaced by 0. The comparisons are written so that a
// NaN radius or intensity takes the clamp too and never reaches the GPU.
SceneLight clamp_scene_light(const SceneLight& light);

// ((view x (position, 1)).xyz, radius).
glm::vec4 light_view_sphere(const glm::mat4& view, const SceneLight& light);

// The depth slice of a positive view depth, clamped to 0..23: the formula
// gives -1 at the near plane in float and 24 at the far plane; NaN gives 0.
int cluster_slice(float view_depth);

// Cluster of a fragment at pixel `frag` (render-target pixels, origin bottom
// left) of a target `render_size` big, at `view_depth`; tiles clamped too.
int cluster_index(glm::vec2 frag, glm::vec2 render_size, float view_depth);

}  // namespace zelvo
