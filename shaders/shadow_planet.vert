#version 450 core
// The planet into the sun's shadow map (depth only).
// #include "common/frame.glsl"

layout(location = 0) in vec3 aPosition;

uniform mat4 uModel;

void main() {
  gl_Position = frame.light_view_proj * (uModel * vec4(aPosition, 1.0));
}
