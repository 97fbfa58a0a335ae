/*
 * Converts float pixels between linear light and stored bytes, and shrinks images level by level.
 * The box filter averages raw channel values, so it has to run on linear data; the sRGB curve
 * comes last, in to_bytes, for the channels picked by its mask.
 */
#include "tools/texgen/image.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zelvo::bake {

float srgb_to_linear(float v) {
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float linear_to_srgb(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

std::uint8_t unorm8(float v) {
  // Adding a half before the cast truncates rounds to nearest: 0.5 becomes 128.0 and is stored as
  // 128.
  const float c = std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f;
  return static_cast<std::uint8_t>(std::min(255.0f, c));
}

std::uint8_t srgb8(float linear) { return unorm8(linear_to_srgb(linear)); }

// An odd size rounds down and its last column or row is not read: 5 wide gives 2, from columns 0
// to 3. A side already at 1 is sampled once, so 4x1 averages pairs.
ImageF halve(const ImageF& src) {
  const int w = std::max(1, src.width / 2), h = std::max(1, src.height / 2);
  ImageF dst(w, h, src.channels);
  const int sx = src.width > 1 ? 2 : 1, sy = src.height > 1 ? 2 : 1;
  const float inv = 1.0f / static_cast<float>(sx * sy);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float* d = dst.at(x, y);
      for (int j = 0; j < sy; ++j) {
        for (int i = 0; i < sx; ++i) {
          const float* s = src.at(x * sx + i, y * sy + j);
          for (int c = 0; c < src.channels; ++c) d[c] += s[c];
        }
      }
      for (int c = 0; c < src.channels; ++c) d[c] *= inv;
    }
  }
  return dst;
}

std::vector<ImageF> mip_chain(ImageF level0) {
  std::vector<ImageF> chain;
  chain.push_back(std::move(level0));
  while (chain.back().width > 1 || chain.back().height > 1) chain.push_back(halve(chain.back()));
  return chain;
}

std::vector<std::uint8_t> to_bytes(const ImageF& img, unsigned srgb_mask) {
  std::vector<std::uint8_t> out(img.px.size());
  const std::size_t n = static_cast<std::size_t>(img.width) * img.height;
  for (std::size_t i = 0; i < n; ++i) {
    for (int c = 0; c < img.channels; ++c) {
      const std::size_t k = i * img.channels + c;
      out[k] = (srgb_mask >> c) & 1u ? srgb8(img.px[k]) : unorm8(img.px[k]);
    }
  }
  return out;
}

}  // namespace zelvo::bake
