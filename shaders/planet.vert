#version 450 core
// The planet sphere, also the vertex stage of the moss shell: the unit sphere
// placed by uModel (turn, axial tilt and radius). The planet-frame direction
// samples every planet cubemap.
// #include "common/frame.glsl"
#define PLANET_VARYINGS_OUT
// #include "common/planet_varyings.glsl"

layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;

uniform mat4 uModel;
uniform mat3 uNormalMat;

void main() {
  vec4 world = uModel * vec4(aPosition, 1.0);
  planet_io.world_pos = world.xyz;
  planet_io.world_normal = normalize(uNormalMat * aNormal);
  planet_io.planet_dir = aPosition;
  gl_Position = frame.view_proj * world;
}
