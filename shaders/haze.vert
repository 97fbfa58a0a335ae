#version 450 core
// The haze sphere around the planet; the fragment stage works the glow out
// along each view ray, so only the position travels.
// #include "common/frame.glsl"

layout(location = 0) in vec3 aPosition;

uniform mat4 uModel;

out vec3 vWorldPos;

void main() {
  const vec4 world = uModel * vec4(aPosition, 1.0);
  vWorldPos = world.xyz;
  gl_Position = frame.view_proj * world;
}
