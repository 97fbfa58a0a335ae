#version 450 core
// Clustered light culling: one invocation per cluster of the 40 x 23 x 24
// grid. Each cluster is a view-space box (its screen tile between two depth
// slices); every light sphere that touches the box is listed, up to 256.
layout(local_size_x = 64) in;

// #include "common/frame.glsl"

struct Light {
  vec3 position;
  float radius;
  vec3 color;
  float intensity;
};

layout(std430, binding = 4) readonly buffer SceneLightBuffer { Light scene_lights[]; };
layout(std430, binding = 5) writeonly buffer ClusterRecordBuffer { uvec2 cluster_records[]; };
layout(std430, binding = 6) writeonly buffer ClusterLightIndexBuffer { uint cluster_light_indices[]; };
layout(std430, binding = 8) readonly buffer LightSphereBuffer { vec4 light_spheres[]; };
layout(std430, binding = 9) buffer ClusterStatsBuffer {
  uint max_per_cluster;
  uint overflow;
  uint total_indices;
  uint active_clusters;
} stats;

uniform ivec3 uClusterCounts;  // 40, 23, 24
uniform vec2 uInvProjXY;       // 1 / proj[0][0], 1 / proj[1][1]
uniform int uCaptureStats;
uniform float uSliceZ[25];     // slice boundaries, positive view depths

const uint kMaxLightsPerCluster = 256u;

void main() {
  uint cluster = gl_GlobalInvocationID.x;
  uint cluster_total = uint(uClusterCounts.x * uClusterCounts.y * uClusterCounts.z);
  if (cluster >= cluster_total) return;
  int tx = int(cluster) % uClusterCounts.x;
  int ty = (int(cluster) / uClusterCounts.x) % uClusterCounts.y;
  int slice = int(cluster) / (uClusterCounts.x * uClusterCounts.y);

  // The tile's NDC rectangle, turned into view-space x/y per unit of depth.
  vec2 ndc0 = vec2(-1.0) + 2.0 * vec2(tx, ty) / vec2(uClusterCounts.xy);
  vec2 ndc1 = vec2(-1.0) + 2.0 * vec2(tx + 1, ty + 1) / vec2(uClusterCounts.xy);
  vec2 slope0 = ndc0 * uInvProjXY;
  vec2 slope1 = ndc1 * uInvProjXY;
  float z_near = uSliceZ[slice];
  float z_far = uSliceZ[slice + 1];
  // Bounding box of the frustum piece; view space looks down -Z.
  vec2 lo = min(min(slope0 * z_near, slope0 * z_far), min(slope1 * z_near, slope1 * z_far));
  vec2 hi = max(max(slope0 * z_near, slope0 * z_far), max(slope1 * z_near, slope1 * z_far));
  vec3 box_min = vec3(lo, -z_far);
  vec3 box_max = vec3(hi, -z_near);

  uint base = cluster * kMaxLightsPerCluster;
  uint listed = 0u;
  uint touching = 0u;
  int count = clamp(frame.light_count, 0, 256);
  for (int i = 0; i < count; ++i) {
    vec4 sphere = light_spheres[i];
    vec3 nearest = clamp(sphere.xyz, box_min, box_max);
    vec3 d = sphere.xyz - nearest;
    if (dot(d, d) > sphere.w * sphere.w) continue;
    ++touching;
    if (listed < kMaxLightsPerCluster) {
      cluster_light_indices[base + listed] = uint(i);
      ++listed;
    }
  }
  cluster_records[cluster] = uvec2(listed, touching);

  if (uCaptureStats != 0 && touching > 0u) {
    atomicMax(stats.max_per_cluster, touching);
    if (touching > listed) atomicAdd(stats.overflow, touching - listed);
    atomicAdd(stats.total_indices, listed);
    atomicAdd(stats.active_clusters, 1u);
  }
}
