#version 450 core
// The cloud shell: the planet's sphere a hair larger, turning with it.
// #include "common/frame.glsl"

layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;

uniform mat4 uModel;
uniform mat3 uNormalMat;

out vec3 vWorldPos;
out vec3 vWorldNormal;
out vec3 vPlanetDir;  // the cube-map direction

void main() {
  const vec4 world = uModel * vec4(aPosition, 1.0);
  vWorldPos = world.xyz;
  vWorldNormal = uNormalMat * aNormal;
  vPlanetDir = aPosition;
  gl_Position = frame.view_proj * world;
}
