#version 450 core
// A square lying on the planet's tangent plane at the ground point below a
// pickup, built from the vertex index of a four-vertex strip.
// #include "common/frame.glsl"

layout(location = 0) in vec4 iGroundSize;
layout(location = 1) in vec4 iColorSeed;

out vec2 vCorner;
flat out vec4 vColorSeed;

void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1)) * 2.0 - 1.0;
  vec3 g = iGroundSize.xyz;
  float gl = length(g);
  vec3 up = gl > 1e-4 ? g / gl : vec3(0.0, 1.0, 0.0);
  vec3 ref = abs(up.y) < 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
  vec3 t1 = normalize(cross(up, ref));
  vec3 t2 = cross(up, t1);
  vec3 world = g + (t1 * corner.x + t2 * corner.y) * iGroundSize.w;
  vCorner = corner;
  vColorSeed = iColorSeed;
  gl_Position = frame.view_proj * vec4(world, 1.0);
}
