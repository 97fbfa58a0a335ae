#version 450 core
// The player ship. After a lost run its ten triangles fly apart as shards,
// each from its own centroid, tumbling as they go.
// #include "common/frame.glsl"

layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;

uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform vec3 uShardCentroid[10];
uniform float uDeathSeconds;

out vec3 vWorldPos;
out vec3 vNormal;
out vec3 vHullPos;
out float vShard;

mat3 axis_rotation(vec3 axis, float a) {
  float s = sin(a), c = cos(a);
  vec3 k = axis;
  return mat3(c + k.x * k.x * (1.0 - c), k.y * k.x * (1.0 - c) + k.z * s, k.z * k.x * (1.0 - c) - k.y * s,
              k.x * k.y * (1.0 - c) - k.z * s, c + k.y * k.y * (1.0 - c), k.z * k.y * (1.0 - c) + k.x * s,
              k.x * k.z * (1.0 - c) + k.y * s, k.y * k.z * (1.0 - c) - k.x * s, c + k.z * k.z * (1.0 - c));
}

void main() {
  int shard = clamp(gl_VertexID / 3, 0, 9);
  vec3 p = aPos;
  vec3 n = aNormal;
  float t = max(uDeathSeconds, 0.0);
  if (t > 0.0) {
    vec3 c = uShardCentroid[shard];
    float cl = length(c);
    vec3 out_dir = cl > 1e-4 ? c / cl : vec3(0.0, 1.0, 0.0);
    out_dir = normalize(out_dir + vec3(0.0, 0.6, 0.0));
    float fs = float(shard);
    vec3 axis = normalize(vec3(sin(fs * 1.7 + 0.3), cos(fs * 2.3), sin(fs * 0.9 + 1.1)) + vec3(1e-3));
    mat3 r = axis_rotation(axis, t * (4.0 + fs * 0.7));
    float travel = 3.2 * t - 0.6 * t * t;
    p = c + r * (p - c) + out_dir * travel;
    n = r * n;
  }
  vec4 world = uModel * vec4(p, 1.0);
  vWorldPos = world.xyz;
  vNormal = uNormalMat * n;
  vHullPos = aPos;
  vShard = float(shard);
  gl_Position = frame.view_proj * world;
}
