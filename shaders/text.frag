#version 450 core
// The text colour, its alpha scaled by the atlas coverage.
in vec2 vUv;

uniform vec4 uColor;
uniform sampler2D uAtlas;  // unit 6, R8 coverage

layout(location = 0) out vec4 out_color;

void main() {
  float coverage = texture(uAtlas, vUv).r;
  out_color = vec4(uColor.rgb, uColor.a * coverage);
}
