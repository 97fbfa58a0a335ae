#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tools/texgen/gen_flat.h"
#include "tools/texgen/noise.h"
#include "tools/texgen/shading.h"

namespace zelvo::bake {

namespace {

constexpr std::uint32_t kSkySeed = 0x51c7a11u;

using namespace shading;

// Lattice periods for a w x h image: about two lattice cells per 512 texels
// of the shorter side, same cell shape in both directions.
void periods(int w, int h, int base, int& px, int& py) {
  if (w >= h) {
    py = base;
    px = std::max(1, base * w / h);
  } else {
    px = base;
    py = std::max(1, base * h / w);
  }
}

void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* p = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

std::vector<std::uint8_t> quantize(const ImageF& img, bool dither) {
  std::vector<std::uint8_t> bytes(img.px.size());
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const float* s = img.at(x, y);
      const std::uint32_t h = noise::hash2i(x, y, 0xd17e4u);
      const float offset = dither ? (noise::hash_unit(h) - 0.5f) / 255.0f : 0.0f;
      std::uint8_t* d = bytes.data() + (static_cast<std::size_t>(y) * img.width + x) * img.channels;
      for (int c = 0; c < img.channels; ++c) {
        const float v = c < 3 ? linear_to_srgb(s[c]) + offset : s[c];
        d[c] = unorm8(v);
      }
    }
  }
  return bytes;
}

}  // namespace

std::vector<std::uint8_t> encode_png(const ImageF& img, bool dither) {
  const std::vector<std::uint8_t> bytes = quantize(img, dither);
  std::vector<std::uint8_t> out;
  if (stbi_write_png_to_func(append_bytes, &out, img.width, img.height, img.channels, bytes.data(),
                             img.width * img.channels) == 0) {
    throw std::runtime_error("PNG encoding failed");
  }
  return out;
}

std::vector<std::uint8_t> encode_jpg(const ImageF& img, int quality) {
  const std::vector<std::uint8_t> bytes = quantize(img, false);
  std::vector<std::uint8_t> out;
  if (stbi_write_jpg_to_func(append_bytes, &out, img.width, img.height, img.channels, bytes.data(), quality) == 0) {
    throw std::runtime_error("JPEG encoding failed");
  }
  return out;
}

ImageF generate_sky_bg(int width, int height) {
  ImageF img(width, height, 3);
  int px = 0, py = 0;
  periods(width, height, 4, px, py);
  const float sx = static_cast<float>(px) / static_cast<float>(width);
  const float sy = static_cast<float>(py) / static_cast<float>(height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) * sx, v = (static_cast<float>(y) + 0.5f) * sy;
      const float wx = noise::fbm2p(u + 5.2f, v + 1.3f, px, py, 4, kSkySeed + 1);
      const float wy = noise::fbm2p(u + 1.7f, v + 9.2f, px, py, 4, kSkySeed + 2);
      const float neb = noise::fbm2p(u + 0.9f * wx, v + 0.9f * wy, px, py, 8, kSkySeed + 3, 0.55f);
      const float hue = noise::fbm2p(u * 0.5f + 3.0f, v * 0.5f, px / 2, py / 2, 3, kSkySeed + 4);
      const float lanes = noise::ridged2p(u * 2.0f + wx, v * 2.0f + wy, px * 2, py * 2, 5, kSkySeed + 5);
      float dens = smoothstep(-0.35f, 0.85f, neb);
      dens *= dens;
      dens *= 1.0f - 0.55f * smoothstep(0.55f, 0.95f, lanes);
      const float glow = std::pow(saturate(neb * 0.9f + 0.1f), 4.0f);
      const float t = smoothstep(-0.4f, 0.4f, hue);
      float* p = img.at(x, y);
      // Deep blue to violet clouds over near-black space, with brighter cores.
      p[0] = 0.0016f + dens * mix(0.010f, 0.040f, t) + glow * 0.05f;
      p[1] = 0.0020f + dens * mix(0.028f, 0.012f, t) + glow * 0.07f;
      p[2] = 0.0055f + dens * mix(0.090f, 0.070f, t) + glow * 0.13f;
    }
  }
  return img;
}

ImageF generate_sky_overlay(int width, int height) {
  ImageF img(width, height, 4);
  int px = 0, py = 0;
  periods(width, height, 2, px, py);
  const float sx = static_cast<float>(px) / static_cast<float>(width);
  const float sy = static_cast<float>(py) / static_cast<float>(height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) * sx, v = (static_cast<float>(y) + 0.5f) * sy;
      const float wx = noise::fbm2p(u + 2.1f, v + 7.3f, px, py, 5, kSkySeed + 11);
      const float wy = noise::fbm2p(u + 6.4f, v + 3.8f, px, py, 5, kSkySeed + 12);
      const float macro = noise::fbm2p(u + 0.6f * wx, v + 0.6f * wy, px, py, 3, kSkySeed + 13);
      const float fil = noise::ridged2p(u * 1.5f + 1.1f * wx, v * 1.5f + 1.1f * wy, px * 3 / 2, py * 3 / 2, 7, kSkySeed + 14);
      const float body = noise::fbm2p(u * 2.0f + wx, v * 2.0f + wy, px * 2, py * 2, 6, kSkySeed + 15);
      const float hue = noise::fbm2p(u + 4.0f * wx * 0.2f, v, px, py, 3, kSkySeed + 16);
      const float region = smoothstep(-0.15f, 0.45f, macro);
      const float cov = region * (0.55f * smoothstep(0.25f, 0.9f, fil) + 0.45f * smoothstep(-0.1f, 0.7f, body));
      const float t = smoothstep(-0.35f, 0.35f, hue);
      const float bright = 0.5f + 0.9f * smoothstep(0.5f, 1.0f, fil) * region;
      float* p = img.at(x, y);
      // Aqua to pink gas.
      p[0] = saturate(mix(0.04f, 0.62f, t) * bright);
      p[1] = saturate(mix(0.42f, 0.12f, t) * bright);
      p[2] = saturate(mix(0.50f, 0.38f, t) * bright);
      p[3] = saturate(cov * 0.85f);
    }
  }
  return img;
}

ImageF generate_stars(int width, int height, bool big) {
  // Premultiplied accumulation, converted to straight alpha at the end.
  ImageF acc(width, height, 4);
  const double area_scale = static_cast<double>(width) * height / (1024.0 * 1024.0);
  const int count = static_cast<int>((big ? 380.0 : 11000.0) * area_scale);
  const std::uint32_t seed = big ? kSkySeed + 100 : kSkySeed + 200;
  const float colours[5][3] = {
      {0.62f, 0.74f, 1.00f}, {0.82f, 0.88f, 1.00f}, {1.00f, 1.00f, 1.00f}, {1.00f, 0.90f, 0.70f}, {1.00f, 0.70f, 0.45f}};
  const auto splat = [&](float cx, float cy, float sigma, float peak, const float* col, float reach) {
    const int r = static_cast<int>(std::ceil(reach));
    const int x0 = static_cast<int>(std::floor(cx)), y0 = static_cast<int>(std::floor(cy));
    const float inv = 1.0f / (2.0f * sigma * sigma);
    for (int dy = -r; dy <= r; ++dy) {
      for (int dx = -r; dx <= r; ++dx) {
        const int x = x0 + dx, y = y0 + dy;
        const float fx = static_cast<float>(x) + 0.5f - cx, fy = static_cast<float>(y) + 0.5f - cy;
        const float a = peak * std::exp(-(fx * fx + fy * fy) * inv);
        if (a < 1e-4f) continue;
        float* p = acc.at(((x % width) + width) % width, ((y % height) + height) % height);
        for (int c = 0; c < 3; ++c) p[c] += col[c] * a;
        p[3] += a;
      }
    }
  };
  const auto spikes = [&](float cx, float cy, float len, float peak, const float* col) {
    const int r = static_cast<int>(len);
    for (int k = -r; k <= r; ++k) {
      const float f = 1.0f - std::fabs(static_cast<float>(k)) / len;
      const float a = peak * f * f * f;
      for (int axis = 0; axis < 2; ++axis) {
        const int x = static_cast<int>(cx) + (axis == 0 ? k : 0);
        const int y = static_cast<int>(cy) + (axis == 1 ? k : 0);
        float* p = acc.at(((x % width) + width) % width, ((y % height) + height) % height);
        for (int c = 0; c < 3; ++c) p[c] += col[c] * a;
        p[3] += a;
      }
    }
  };
  for (int i = 0; i < count; ++i) {
    const std::uint32_t h = noise::hash_u32(seed ^ static_cast<std::uint32_t>(i) * 0x9e3779b1u);
    const float x = noise::hash_unit(h) * static_cast<float>(width);
    const float y = noise::hash_unit(noise::hash_u32(h ^ 0x1u)) * static_cast<float>(height);
    const float u = noise::hash_unit(noise::hash_u32(h ^ 0x2u));
    const float tint = noise::hash_unit(noise::hash_u32(h ^ 0x3u));
    const int ci = std::min(4, static_cast<int>(tint * tint * 5.0f + (tint > 0.8f ? 1.0f : 0.0f)));
    const float* col = colours[ci];
    // Stars gather in broad clouds and thin out between them.
    const float cluster = noise::fbm2p(x / static_cast<float>(width) * 3.0f, y / static_cast<float>(height) * 3.0f, 3, 3,
                                       3, seed + 7);
    if (noise::hash_unit(noise::hash_u32(h ^ 0x4u)) > 0.3f + 0.7f * smoothstep(-0.5f, 0.5f, cluster)) continue;
    if (big) {
      const float b = std::pow(u, 3.0f);
      const float sigma = 0.8f + 1.3f * b;
      splat(x, y, sigma, 0.55f + 0.45f * b, col, sigma * 3.0f);
      splat(x, y, sigma * 3.5f, 0.03f + 0.09f * b, col, sigma * 9.0f);
      if (b > 0.6f) spikes(x, y, 10.0f + 26.0f * b, 0.3f * b, col);
    } else {
      const float b = std::pow(u, 5.0f);
      splat(x, y, 0.55f + 0.35f * b, 0.12f + 0.88f * std::pow(u, 3.0f), col, 2.5f);
    }
  }
  ImageF img(width, height, 4);
  for (std::size_t i = 0; i < img.px.size(); i += 4) {
    const float a = acc.px[i + 3];
    if (a > 0.0f) {
      const float m = std::max({acc.px[i], acc.px[i + 1], acc.px[i + 2]});
      for (int c = 0; c < 3; ++c) img.px[i + c] = saturate(acc.px[i + c] / m);
    } else {
      img.px[i] = img.px[i + 1] = img.px[i + 2] = 1.0f;
    }
    img.px[i + 3] = saturate(1.0f - std::exp(-a * 1.3f));
  }
  return img;
}

}  // namespace zelvo::bake
