#version 450 core
// A ring of `uColor` just outside the marked stencil shape (the ship), so
// the ship reads against the bright planet and explosions. The ring's
// coverage falls off with the distance to the nearest marked pixel, which
// keeps its edge smooth without a second anti-aliasing pass.
uniform usampler2D uStencil;
uniform vec4 uColor;
uniform int uRadius;
uniform uint uMask;

layout(location = 0) out vec4 oColor;

const int kMaxRadius = 8;  // bounds the loop whatever the caller asks for

bool marked(ivec2 p, ivec2 size) {
  if (any(lessThan(p, ivec2(0))) || any(greaterThanEqual(p, size))) return false;
  return (texelFetch(uStencil, p, 0).r & uMask) != 0u;
}

void main() {
  ivec2 size = textureSize(uStencil, 0);
  ivec2 p = ivec2(gl_FragCoord.xy);
  if (marked(p, size)) discard;

  int r = clamp(uRadius, 1, kMaxRadius);
  float nearest = 1e9;
  for (int y = -r; y <= r; ++y) {
    for (int x = -r; x <= r; ++x) {
      if (marked(p + ivec2(x, y), size)) nearest = min(nearest, length(vec2(x, y)));
    }
  }
  float coverage = clamp(float(r) + 1.0 - nearest, 0.0, 1.0);
  if (coverage <= 0.0) discard;
  oColor = vec4(uColor.rgb, uColor.a * coverage);
}
