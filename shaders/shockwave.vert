#version 450 core
// #include "common/frame.glsl"

// A world-space shockwave ring as a camera-facing quad (corner from the vertex
// index of a 4-vertex strip, one instance per ring). Post-processing draws the
// shockwaves the player sees as a screen-space shimmer.

layout(location = 0) in vec4 iCentreRadius;  // render space, current radius
layout(location = 1) in vec4 iColorStrength;

out vec2 vLocal;
out vec4 vColorStrength;

void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1)) * 2.0 - 1.0;
  float radius = max(iCentreRadius.w, 0.0) * 1.15;
  vec3 world = iCentreRadius.xyz + (frame.cam_right * corner.x + frame.cam_up * corner.y) * radius;
  vLocal = corner * 1.15;
  vColorStrength = iColorStrength;
  gl_Position = frame.view_proj * vec4(world, 1.0);
}
