#pragma once
// The opt-in pictures of the sky and planet-layer tests: an RGBA float
// read-back (bottom row first) through a filmic curve close to the game's
// default tone mapping, then sRGB, written as an RGB PNG (top row first).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <stb_image_write.h>

namespace zelvo::test {

inline std::uint8_t to_display(float linear) {
  const float x = std::max(linear, 0.0f);
  const float t = (x * (2.51f * x + 0.03f)) / (x * (2.43f * x + 0.59f) + 0.14f);
  const float c = std::clamp(t, 0.0f, 1.0f);
  const float s = c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
  return static_cast<std::uint8_t>(std::lround(s * 255.0f));
}

// False when the file could not be written.
inline bool write_display_png(const std::string& path, int w, int h, const std::vector<float>& rgba) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w * h * 3));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float* p = &rgba[static_cast<std::size_t>(((h - 1 - y) * w + x) * 4)];
      for (int k = 0; k < 3; ++k) rgb[static_cast<std::size_t>((y * w + x) * 3 + k)] = to_display(p[k]);
    }
  }
  return stbi_write_png(path.c_str(), w, h, 3, rgb.data(), w * 3) != 0;
}

}  // namespace zelvo::test
