#version 450 core
// Culls every asteroid body or lobe against a frustum (and, for the camera,
// the planet's silhouette) and appends the visible ones to their mesh
// bucket's instance slice, counting them in that bucket's indirect command.
//
// A bucket holds at most uBucketCap (and never more than its 256-record
// slice): a renderable beyond that is dropped and the count is pulled back
// to the cap, so a crowded bucket never writes into its neighbour.

layout(local_size_x = 64) in;

const uint kBucketCount = 234u;
const uint kSliceRecords = 256u;
const uint kInstanceVec4s = 11u;

struct Transform {
  vec4 position_material;
  vec4 col0;
  vec4 col1;
  vec4 col2;
};

struct Renderable {
  vec4 offset_scale;
  uvec4 index_bucket_tint_wounds;
  vec4 flash_shield_heat;
  vec4 wounds[4];
  vec4 depths;
  vec4 fresh;
};

struct DrawCommand {
  uint count;
  uint instance_count;
  uint first_index;
  int base_vertex;
  uint base_instance;
};

layout(std430, binding = 0) readonly buffer Transforms { Transform transforms[]; };
layout(std430, binding = 1) readonly buffer Renderables { Renderable renderables[]; };
layout(std430, binding = 2) writeonly buffer Instances { vec4 instances[]; };
layout(std430, binding = 3) buffer Commands { DrawCommand commands[]; };

uniform mat4 uTreadmill;
uniform mat3 uTreadmillRot;
uniform uint uRenderableCount;
uniform uint uBucketCap;
uniform vec4 uFrustumPlanes[6];
uniform vec3 uCameraPos;
uniform vec3 uPlanetDir;
uniform float uCameraDist;
uniform float uCosPlanetAngleSq;
uniform float uRhs;
uniform float uCameraOutsidePlanet;

// The whole meshes reach radius 1; a cut piece sits in its own frame and
// reaches further from its origin.
float bound_radius(uint bucket) { return bucket < 18u ? 1.02 : 1.8; }

bool outside_frustum(vec3 c, float r) {
  for (int i = 0; i < 6; ++i) {
    if (dot(uFrustumPlanes[i].xyz, c) + uFrustumPlanes[i].w < -r) return true;
  }
  return false;
}

// Hidden when the whole sphere lies inside the planet's silhouette cone and
// beyond the tangent distance, i.e. behind the planet's near surface.
bool behind_planet(vec3 c, float r) {
  if (uCameraOutsidePlanet < 0.5) return false;
  vec3 v = c - uCameraPos;
  float d = length(v);
  if (d <= r + 1e-4) return false;
  float horizon_cos = sqrt(max(uCosPlanetAngleSq, 0.0));
  float tangent_len = uCameraDist * horizon_cos;
  if (d - r <= tangent_len) return false;
  float cos_t = clamp(dot(v / d, uPlanetDir), -1.0, 1.0);
  float sin_t = sqrt(max(0.0, 1.0 - cos_t * cos_t));
  float sin_b = min(r / d, 1.0);
  float cos_b = sqrt(max(0.0, 1.0 - sin_b * sin_b));
  // cos(theta + beta) against the cone threshold (the horizon cosine plus a margin).
  return cos_t * cos_b - sin_t * sin_b > uRhs;
}

void main() {
  uint idx = gl_GlobalInvocationID.x;
  if (idx >= uRenderableCount || idx >= uint(renderables.length())) return;
  Renderable rd = renderables[idx];
  uint bucket = rd.index_bucket_tint_wounds.y;
  uint ti = rd.index_bucket_tint_wounds.x;
  if (bucket >= kBucketCount || ti >= uint(transforms.length())) return;
  Transform t = transforms[ti];

  mat3 body = mat3(t.col0.xyz, t.col1.xyz, t.col2.xyz);
  float scale = rd.offset_scale.w;
  vec3 centre = (uTreadmill * vec4(t.position_material.xyz, 1.0)).xyz + uTreadmillRot * (body * rd.offset_scale.xyz);
  float r = scale * bound_radius(bucket);
  if (!(scale > 0.0)) return;
  if (outside_frustum(centre, r) || behind_planet(centre, r)) return;

  uint cap = min(uBucketCap, kSliceRecords);
  uint slot = atomicAdd(commands[bucket].instance_count, 1u);
  if (slot >= cap) {
    atomicMin(commands[bucket].instance_count, cap);
    return;
  }

  mat3 m = uTreadmillRot * body * scale;
  uint base = (bucket * kSliceRecords + slot) * kInstanceVec4s;
  instances[base + 0u] = vec4(m[0], rd.flash_shield_heat.z);
  // A seed that stays with the body while the pool reorders.
  float seed = fract(float(bucket) * 0.618034 + dot(rd.offset_scale.xyz, vec3(3.1, 5.7, 7.3)) +
                     float(rd.index_bucket_tint_wounds.z) * 0.37);
  instances[base + 1u] = vec4(m[1], seed);
  instances[base + 2u] = vec4(m[2], bucket < 18u ? 0.0 : 1.0);
  instances[base + 3u] = vec4(centre, t.position_material.w);
  instances[base + 4u] = vec4(float(rd.index_bucket_tint_wounds.z), float(rd.index_bucket_tint_wounds.w),
                              rd.flash_shield_heat.x, rd.flash_shield_heat.y);
  instances[base + 5u] = rd.wounds[0];
  instances[base + 6u] = rd.wounds[1];
  instances[base + 7u] = rd.wounds[2];
  instances[base + 8u] = rd.wounds[3];
  instances[base + 9u] = rd.depths;
  instances[base + 10u] = rd.fresh;
}
