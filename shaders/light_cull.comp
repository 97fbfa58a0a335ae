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

// The work group's 64 boxes and their union, and which lights touch the union:
// most lights are far from most groups, so each cluster then tests only the
// few candidates instead of every light.
shared vec3 s_lo[64];
shared vec3 s_hi[64];
shared uint s_candidates[8];  // one bit per light, 256 lights

bool sphere_touches_box(vec4 sphere, vec3 lo, vec3 hi) {
  vec3 d = sphere.xyz - clamp(sphere.xyz, lo, hi);
  return dot(d, d) <= sphere.w * sphere.w;
}

void main() {
  uint cluster = gl_GlobalInvocationID.x;
  uint local = gl_LocalInvocationIndex;
  uint cluster_total = uint(uClusterCounts.x * uClusterCounts.y * uClusterCounts.z);
  bool valid = cluster < cluster_total;
  uint c = min(cluster, cluster_total - 1u);
  int tx = int(c) % uClusterCounts.x;
  int ty = (int(c) / uClusterCounts.x) % uClusterCounts.y;
  int slice = int(c) / (uClusterCounts.x * uClusterCounts.y);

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

  s_lo[local] = box_min;
  s_hi[local] = box_max;
  if (local < 8u) s_candidates[local] = 0u;
  barrier();
  for (uint stride = 32u; stride > 0u; stride >>= 1u) {
    if (local < stride) {
      s_lo[local] = min(s_lo[local], s_lo[local + stride]);
      s_hi[local] = max(s_hi[local], s_hi[local + stride]);
    }
    barrier();
  }
  vec3 group_lo = s_lo[0];
  vec3 group_hi = s_hi[0];

  int count = clamp(frame.light_count, 0, 256);
  for (int i = int(local); i < count; i += 64) {
    if (sphere_touches_box(light_spheres[i], group_lo, group_hi)) {
      atomicOr(s_candidates[i >> 5], 1u << uint(i & 31));
    }
  }
  barrier();
  if (!valid) return;

  // Candidates in ascending light order, so every list is in scene order.
  uint base = cluster * kMaxLightsPerCluster;
  uint listed = 0u;
  uint touching = 0u;
  for (uint word = 0u; word < 8u; ++word) {
    uint bits = s_candidates[word];
    while (bits != 0u) {
      int bit = findLSB(bits);
      bits &= bits - 1u;
      uint i = word * 32u + uint(bit);
      if (!sphere_touches_box(light_spheres[i], box_min, box_max)) continue;
      ++touching;
      if (listed < kMaxLightsPerCluster) {
        cluster_light_indices[base + listed] = i;
        ++listed;
      }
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
