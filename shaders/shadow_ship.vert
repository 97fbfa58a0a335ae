#version 450 core
// Depth only: the ship's hull seen from the sun.
// #include "common/frame.glsl"

layout(location = 0) in vec3 aPos;

uniform mat4 uModel;

void main() { gl_Position = frame.light_view_proj * (uModel * vec4(aPos, 1.0)); }
