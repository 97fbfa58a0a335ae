#pragma once
// Float images in linear light and the conversions the generators share.

#include <cstdint>
#include <vector>

namespace zelvo::bake {

// Interleaved float pixels, rows top to bottom as generated (row 0 is the
// first row the GPU receives).
struct ImageF {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<float> px;

  ImageF() = default;
  ImageF(int w, int h, int c)
      : width(w), height(h), channels(c), px(static_cast<std::size_t>(w) * h * c, 0.0f) {}
  float* at(int x, int y) { return px.data() + (static_cast<std::size_t>(y) * width + x) * channels; }
  const float* at(int x, int y) const {
    return px.data() + (static_cast<std::size_t>(y) * width + x) * channels;
  }
};

float srgb_to_linear(float v);
float linear_to_srgb(float v);
std::uint8_t unorm8(float v);  // [0, 1] -> byte, rounded
std::uint8_t srgb8(float linear);

// 2x2 box filter (linear data); sizes halve, never below 1.
ImageF halve(const ImageF& src);
// The full chain down to 1x1, level 0 first.
std::vector<ImageF> mip_chain(ImageF level0);

// Converts to bytes; `srgb_mask` bit c set means channel c is stored with the
// sRGB transfer function.
std::vector<std::uint8_t> to_bytes(const ImageF& img, unsigned srgb_mask);

}  // namespace zelvo::bake
