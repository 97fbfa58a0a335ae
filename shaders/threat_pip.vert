#version 450 core
// #include "common/frame.glsl"

// Screen marks arrive in letterbox pixels, origin top-left, y down.

layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec4 aColor;

out vec4 vColor;

void main() {
  vec2 size = max(frame.viewport_size, vec2(1.0));
  vec2 ndc = vec2(aPosition.x / size.x * 2.0 - 1.0, 1.0 - aPosition.y / size.y * 2.0);
  vColor = aColor;
  gl_Position = vec4(ndc, 0.0, 1.0);
}
