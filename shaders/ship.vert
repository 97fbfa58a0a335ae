#version 450 core
// The player ship. After a lost run its ten triangles fly apart as shards,
// each from its own centroid, tumbling as they go.
// #include "common/frame.glsl"
// #include "common/ship_shards.glsl"

layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;

uniform mat4 uModel;
uniform mat3 uNormalMat;

out vec3 vWorldPos;
out vec3 vNormal;
out vec3 vHullPos;
out float vShard;

void main() {
  int shard = ship_shard_of_vertex(gl_VertexID);
  vec3 p = aPos;
  vec3 n = aNormal;
  ship_shard_displace(shard, p, n);
  vec4 world = uModel * vec4(p, 1.0);
  vWorldPos = world.xyz;
  vNormal = uNormalMat * n;
  vHullPos = aPos;
  vShard = float(shard);
  gl_Position = frame.view_proj * world;
}
