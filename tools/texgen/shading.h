#pragma once
// Small shading helpers shared by the image generators (GLSL-style names).

#include <algorithm>

#include "tools/texgen/image.h"

namespace zelvo::bake::shading {

inline float saturate(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float smoothstep(float e0, float e1, float x) {
  const float t = saturate((x - e0) / (e1 - e0));
  return t * t * (3.0f - 2.0f * t);
}
inline float mix(float a, float b, float t) { return a + (b - a) * t; }

// Linear-light colour.
struct Rgb {
  float r, g, b;
};
inline Rgb mix(Rgb a, Rgb b, float t) { return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)}; }
// Palette entries are written as sRGB bytes and blended in linear light.
inline Rgb srgb(int r, int g, int b) {
  return {srgb_to_linear(static_cast<float>(r) / 255.0f), srgb_to_linear(static_cast<float>(g) / 255.0f),
          srgb_to_linear(static_cast<float>(b) / 255.0f)};
}

}  // namespace zelvo::bake::shading
