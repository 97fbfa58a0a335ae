#version 450 core
// Depth only: the ship's hull seen from the sun, its shards where the ship
// draws them after a lost run.
// #include "common/frame.glsl"
// #include "common/ship_shards.glsl"

layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;

uniform mat4 uModel;

void main() {
  vec3 p = aPos;
  vec3 n = aNormal;
  ship_shard_displace(ship_shard_of_vertex(gl_VertexID), p, n);
  gl_Position = frame.light_view_proj * (uModel * vec4(p, 1.0));
}
