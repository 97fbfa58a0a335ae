// Clustered point lights, the sun term and the lighting / cluster-debug modes.
// Include after common/frame.glsl (includes do not nest).
//
// Buffers (read-only here; written by the renderer and light_cull.comp):
//   binding 4  scene_lights[]          32-byte records, frame.light_count valid
//   binding 5  cluster_records[]       per cluster: x lights listed (<= 256),
//                                      y lights that touched the cluster
//   binding 6  cluster_light_indices[] 256 slots per cluster, index into
//                                      scene_lights
//   binding 8  light_spheres[]         view-space centre (xyz) and radius (w)
//
// frame.lighting_mode: 0 sun: the sun with its shadow and the sky's fill
// light, no point lights; 1 full: the sun and the scene's point lights; 2
// unlit: no light at all, every surface shows its albedo (as under a flat
// white light of 1) with its own glow on top. Any other value draws unlit.
// frame.cluster_debug: 0 off, 1 tiles, 2 depth slices, 3 one colour per
// cluster, 4 heatmap of the lights per cluster (blue 0 .. red 16 and more).

struct Light {
  vec3 position;  // render space
  float radius;   // light reaches zero here
  vec3 color;     // HDR colour
  float intensity;
};

struct LightSum {
  vec3 diffuse;   // multiply by the surface albedo
  vec3 specular;  // add as it is
};

layout(std430, binding = 4) readonly buffer SceneLightBuffer { Light scene_lights[]; };
layout(std430, binding = 5) readonly buffer ClusterRecordBuffer { uvec2 cluster_records[]; };
layout(std430, binding = 6) readonly buffer ClusterLightIndexBuffer { uint cluster_light_indices[]; };
layout(std430, binding = 8) readonly buffer LightSphereBuffer { vec4 light_spheres[]; };

const uint kMaxLightsPerCluster = 256u;
const vec3 kSunColor = vec3(1.0, 0.96, 0.9);

// Depth slice of a positive view depth, clamped to the grid: the formula gives
// -1 at the near plane in float and can give 24 at the far plane.
int cluster_slice(float view_depth) {
  float s = floor(log(max(view_depth, 1e-6)) * frame.slice_scale + frame.slice_bias);
  return clamp(int(s), 0, int(frame.cluster_dims.z) - 1);
}

// Cluster of a fragment: frag_xy in render-target pixels (gl_FragCoord.xy),
// view_depth from frame_view_depth(). Tile and slice are each clamped.
uint cluster_index(vec2 frag_xy, float view_depth) {
  ivec3 dims = ivec3(frame.cluster_dims);
  vec2 tile_f = floor(frag_xy / max(frame.render_size, vec2(1.0)) * vec2(dims.xy));
  ivec2 tile = clamp(ivec2(tile_f), ivec2(0), dims.xy - 1);
  int slice = cluster_slice(view_depth);
  return uint(tile.x + dims.x * (tile.y + dims.y * slice));
}

uvec2 cluster_record(uint cluster) { return cluster_records[cluster]; }

bool lighting_unlit() { return frame.lighting_mode != 0 && frame.lighting_mode != 1; }
bool lighting_uses_sun() { return !lighting_unlit(); }
bool lighting_uses_point_lights() { return frame.lighting_mode == 1; }

// Smooth window: 1 at the centre, 0 at and beyond the radius.
float light_falloff(float dist, float radius) {
  float x = dist / radius;
  float x2 = x * x;
  float w = clamp(1.0 - x2 * x2, 0.0, 1.0);
  return (w * w) / (1.0 + 8.0 * x2);
}

// Energy-conserving Blinn-Phong lobe times n.l. A light straight behind the
// viewer has no half vector: no highlight rather than a NaN in the picture.
float blinn_phong(vec3 normal, vec3 to_light, vec3 view_dir, float shininess, float ndl) {
  if (shininess <= 0.0 || ndl <= 0.0) return 0.0;
  vec3 h = to_light + view_dir;
  float len2 = dot(h, h);
  if (!(len2 > 1e-12)) return 0.0;
  h *= inversesqrt(len2);
  return (shininess + 8.0) / 25.13274 * pow(max(dot(normal, h), 0.0), shininess) * ndl;
}

// One light on a surface point. normal and view_dir (towards the eye) are
// unit vectors; shininess is the Blinn-Phong exponent (0 for no specular).
LightSum point_light(Light light, vec3 world_pos, vec3 normal, vec3 view_dir, float shininess) {
  LightSum sum = LightSum(vec3(0.0), vec3(0.0));
  vec3 to_light = light.position - world_pos;
  float dist = length(to_light);
  if (dist >= light.radius || dist <= 1e-5) return sum;
  vec3 l = to_light / dist;
  vec3 radiance = light.color * (light.intensity * light_falloff(dist, light.radius));
  float ndl = max(dot(normal, l), 0.0);
  sum.diffuse = radiance * ndl;
  sum.specular = radiance * blinn_phong(normal, l, view_dir, shininess, ndl);
  return sum;
}

// Every light listed in the fragment's cluster; zero when the lighting mode
// leaves point lights out. frag_xy is gl_FragCoord.xy.
LightSum clustered_point_lights(vec2 frag_xy, vec3 world_pos, vec3 normal, vec3 view_dir,
                                float shininess) {
  LightSum sum = LightSum(vec3(0.0), vec3(0.0));
  if (!lighting_uses_point_lights() || frame.light_count <= 0) return sum;
  uint cluster = cluster_index(frag_xy, frame_view_depth(world_pos));
  uint count = min(cluster_records[cluster].x, kMaxLightsPerCluster);
  uint base = cluster * kMaxLightsPerCluster;
  for (uint i = 0u; i < count; ++i) {
    uint index = cluster_light_indices[base + i];
    if (index >= uint(frame.light_count)) continue;
    LightSum one = point_light(scene_lights[index], world_pos, normal, view_dir, shininess);
    sum.diffuse += one.diffuse;
    sum.specular += one.specular;
  }
  return sum;
}

// The sun on a surface point, unshadowed (multiply by sun_shadow() from
// common/shadow.glsl); zero when the lighting mode leaves the sun out.
LightSum sun_light(vec3 normal, vec3 view_dir, float shininess) {
  LightSum sum = LightSum(vec3(0.0), vec3(0.0));
  if (!lighting_uses_sun()) return sum;
  vec3 radiance = kSunColor * frame.sun_w;
  float ndl = max(dot(normal, frame.sun_dir), 0.0);
  sum.diffuse = radiance * ndl;
  sum.specular = radiance * blinn_phong(normal, frame.sun_dir, view_dir, shininess, ndl);
  return sum;
}

vec3 cluster_debug_hue(float t) {
  return clamp(abs(fract(t + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0) - 1.0, 0.0, 1.0);
}

// Golden-ratio hue steps: a chase view spans only 10-15 slices, and even
// steps of 1/24 would paint them all nearly one colour.
vec3 cluster_slice_tint(int slice) { return cluster_debug_hue(float(slice) * 0.61803399); }

// The lit colour, or the cluster view the debug mode asks for.
vec3 apply_cluster_debug(vec3 lit, vec2 frag_xy, vec3 world_pos) {
  if (frame.cluster_debug == 0) return lit;
  ivec3 dims = ivec3(frame.cluster_dims);
  uint cluster = cluster_index(frag_xy, frame_view_depth(world_pos));
  int tile_x = int(cluster) % dims.x;
  int tile_y = (int(cluster) / dims.x) % dims.y;
  int slice = int(cluster) / (dims.x * dims.y);
  vec3 tint;
  if (frame.cluster_debug == 1) {
    tint = ((tile_x + tile_y) % 2 == 0) ? vec3(0.9, 0.5, 0.1) : vec3(0.1, 0.5, 0.9);
  } else if (frame.cluster_debug == 2) {
    tint = cluster_slice_tint(slice);
  } else if (frame.cluster_debug == 3) {
    uint h = cluster * 2654435761u;
    h ^= h >> 15;
    tint = cluster_debug_hue(float(h & 1023u) / 1024.0);
  } else {
    float heat = clamp(float(cluster_records[cluster].x) / 16.0, 0.0, 1.0);
    tint = cluster_debug_hue(0.66 * (1.0 - heat));
    if (cluster_records[cluster].x == 0u) tint = vec3(0.02);
  }
  return mix(lit, tint, 0.6);
}
