#version 450 core
// Depth only: the asteroid instances seen from the sun.
// #include "common/frame.glsl"

layout(location = 0) in vec3 aPos;
layout(location = 3) in vec4 iAxis0;
layout(location = 4) in vec4 iAxis1;
layout(location = 5) in vec4 iAxis2;
layout(location = 6) in vec4 iCentre;

void main() {
  mat3 m = mat3(iAxis0.xyz, iAxis1.xyz, iAxis2.xyz);
  gl_Position = frame.light_view_proj * vec4(iCentre.xyz + m * aPos, 1.0);
}
