#version 450 core
// One triangle that covers the whole viewport, placed from the vertex index
// alone. It reads no vertex data, no uniform and no uniform block, so the sky,
// the sky bake (which runs before the frame block exists) and every
// full-screen post-processing step can share it.
//
// Vertices 0, 1, 2 land on (-1, -1), (3, -1), (-1, 3): counter-clockwise, so
// a step that leaves back-face culling on still sees it.

out vec2 vUv;  // 0..1 across the viewport, v = 0 at the bottom row

void main() {
  vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
  vUv = p * 0.5 + 0.5;
  gl_Position = vec4(p, 0.0, 1.0);
}
