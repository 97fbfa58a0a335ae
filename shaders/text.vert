#version 450 core
// Glyph quads in viewport pixels (top-left origin, y down) to clip space.
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;

uniform vec2 uViewport;  // viewport width and height in pixels

out vec2 vUv;

void main() {
  vUv = aUv;
  vec2 ndc = vec2(aPos.x / uViewport.x * 2.0 - 1.0, 1.0 - aPos.y / uViewport.y * 2.0);
  gl_Position = vec4(ndc, 0.0, 1.0);
}
