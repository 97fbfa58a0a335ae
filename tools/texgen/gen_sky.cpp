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

// ---- sky panoramas --------------------------------------------------------
//
// The two nebula layers are equirectangular panoramas: column x is the
// longitude (the image centre looks along -z), row 0 looks straight up. Every
// texel is worked out from its direction on the sphere, so the panorama closes
// on itself at the left/right edge and each pole row shrinks to one point,
// without the pinch a flat periodic pattern would leave there. The galaxy's
// band lies along the panorama's equator, where the projection stretches
// least, with its bright core at the centre; the renderer turns the whole
// panorama into the game's sky.

namespace {

constexpr float kPi = 3.14159265358979f;

noise::V3 panorama_dir(int x, int y, int width, int height) {
  const float lon = ((static_cast<float>(x) + 0.5f) / static_cast<float>(width) * 2.0f - 1.0f) * kPi;
  const float lat = (0.5f - (static_cast<float>(y) + 0.5f) / static_cast<float>(height)) * kPi;
  return {std::cos(lat) * std::sin(lon), std::sin(lat), -std::cos(lat) * std::cos(lon)};
}

noise::V3 scaled(noise::V3 d, float sxz, float sy, noise::V3 offset) {
  return {d.x * sxz + offset.x, d.y * sy + offset.y, d.z * sxz + offset.z};
}

// Where a direction sits relative to the band.
struct BandCoords {
  float lat;    // angle off the band's (wavy) mid-plane, radians
  float cos_l;  // cosine of the angle along the band from the core
  float core;   // the core's bulge, 1 at its centre
  float thick;  // the band's half thickness here, radians
};

BandCoords band_coords(noise::V3 d) {
  // A slow wobble keeps the band from reading as a ruled great circle.
  const float wobble = noise::fbm3(scaled(d, 1.6f, 1.6f, {3.1f, 7.7f, 1.9f}), 4, kSkySeed + 1);
  BandCoords b{};
  b.lat = std::asin(std::clamp(d.y, -1.0f, 1.0f)) + 0.055f * wobble;
  const float horiz = std::sqrt(d.x * d.x + d.z * d.z);
  b.cos_l = horiz > 1e-6f ? -d.z / horiz : 1.0f;
  // The core is flattened along the band: about 70 degrees long, 30 high.
  const float along2 = 2.0f * (1.0f - b.cos_l);  // ~ longitude squared near the core
  b.core = std::exp(-(along2 / (0.62f * 0.62f) + (b.lat * b.lat) / (0.27f * 0.27f)));
  // It swells and pinches along its length.
  const float swell = noise::fbm3(scaled(d, 2.2f, 2.2f, {4.4f, 0.9f, 6.6f}), 3, kSkySeed + 5);
  b.thick = (0.11f + 0.06f * (0.5f + 0.5f * b.cos_l)) * (0.8f + 0.45f * smoothstep(-0.6f, 0.6f, swell)) +
            0.07f * b.core;
  return b;
}

}  // namespace

ImageF generate_sky_bg(int width, int height) {
  ImageF img(width, height, 3);
  const Rgb core_light = srgb(255, 214, 168);   // old, cool stars crowd the core
  const Rgb disc_light = srgb(200, 212, 255);   // young, hot ones line the arms
  const Rgb space = {0.0045f, 0.0055f, 0.0105f};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const noise::V3 d = panorama_dir(x, y, width, height);
      const BandCoords b = band_coords(d);
      const float q = b.lat / b.thick;
      const float disc = std::exp(-q * q);
      const float halo = std::exp(-q * q / 9.0f);
      // Brighter towards the core, fading round to the opposite side.
      const float along = 0.25f + 0.75f * std::pow(0.5f + 0.5f * b.cos_l, 1.5f);

      float clouds = 0.0f, absorb = 0.0f;
      if (halo > 2e-3f) {
        // Star clouds and dust both stretch along the band.
        clouds = noise::fbm3(scaled(d, 4.5f, 11.0f, {0.4f, 2.3f, 5.1f}), 5, kSkySeed + 2);
        // Dust: a rift just off the mid-plane, frayed into filaments that
        // reach out across the band.
        const float dust = noise::fbm3(scaled(d, 5.0f, 18.0f, {8.2f, 1.4f, 3.3f}), 6, kSkySeed + 3, 0.6f);
        const float lane_q = (b.lat - 0.15f * b.thick) / (0.45f * b.thick);
        const float lane = std::exp(-lane_q * lane_q);
        absorb = saturate(smoothstep(-0.25f, 0.55f, dust) * lane * 0.95f +
                          smoothstep(0.25f, 0.9f, dust) * disc * 0.6f);
      }
      const float band = disc * along * (0.35f + 0.95f * smoothstep(-0.4f, 0.8f, clouds)) + 0.10f * halo * along;
      const float core = 1.1f * b.core;
      const float warm = core / (core + band + 1e-4f);
      const Rgb light = mix(disc_light, core_light, warm);
      const float lum = (band + core) * 0.42f;

      // Faint wisps far from the band so the dark half is not a flat fill.
      const float wisp = smoothstep(0.15f, 0.95f, noise::fbm3(scaled(d, 2.4f, 2.4f, {5.5f, 0.7f, 9.1f}), 3,
                                                               kSkySeed + 4));
      float* p = img.at(x, y);
      const float t[3] = {1.0f - 0.93f * absorb, 1.0f - 0.96f * absorb, 1.0f - 0.985f * absorb};
      const float l[3] = {light.r, light.g, light.b};
      const float s[3] = {space.r, space.g, space.b};
      const float w[3] = {0.010f, 0.012f, 0.024f};
      for (int c = 0; c < 3; ++c) p[c] = (s[c] + wisp * w[c] + lum * l[c]) * t[c];
    }
  }
  return img;
}

namespace {

// A glowing gas cloud along the band: its centre (longitude from the core,
// latitude), angular radius, tint (0 red hydrogen .. 1 teal oxygen) and
// strength.
struct GasCloud {
  float lon, lat, radius, tint, strength;
};

constexpr GasCloud kGasClouds[] = {
    {-0.42f, 0.06f, 0.24f, 0.15f, 1.0f},
    {0.55f, -0.05f, 0.14f, 0.70f, 0.8f},
    {1.55f, 0.09f, 0.11f, 0.05f, 0.7f},
    {-1.65f, -0.04f, 0.17f, 0.45f, 0.6f},
    {2.70f, 0.03f, 0.26f, 0.10f, 0.45f},
    {-2.55f, 0.20f, 0.09f, 0.85f, 0.5f},
};

}  // namespace

ImageF generate_sky_overlay(int width, int height) {
  ImageF img(width, height, 4);
  noise::V3 centres[std::size(kGasClouds)];
  for (std::size_t i = 0; i < std::size(kGasClouds); ++i) {
    const GasCloud& g = kGasClouds[i];
    centres[i] = {std::cos(g.lat) * std::sin(g.lon), std::sin(g.lat), -std::cos(g.lat) * std::cos(g.lon)};
  }
  const Rgb hydrogen = srgb(236, 104, 150);
  const Rgb oxygen = srgb(80, 214, 220);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const noise::V3 d = panorama_dir(x, y, width, height);
      float mask = 0.0f, tint = 0.0f, tint_w = 1e-6f;
      for (std::size_t i = 0; i < std::size(kGasClouds); ++i) {
        const float chord2 = 2.0f * (1.0f - noise::dot(d, centres[i]));
        const float r = kGasClouds[i].radius;
        const float m = std::exp(-chord2 / (r * r));
        mask += kGasClouds[i].strength * m;
        tint += kGasClouds[i].tint * m;
        tint_w += m;
      }
      float t = tint / tint_w;
      float* p = img.at(x, y);
      if (mask < 0.02f) {
        // Clear sky: no gas, but a colour for the filtering to blend with.
        const Rgb c = mix(hydrogen, oxygen, t);
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 0.0f;
        continue;
      }
      const float wx = noise::fbm3(scaled(d, 3.0f, 3.0f, {2.1f, 7.3f, 0.2f}), 4, kSkySeed + 11);
      const float wy = noise::fbm3(scaled(d, 3.0f, 3.0f, {6.4f, 3.8f, 4.4f}), 4, kSkySeed + 12);
      const noise::V3 warped = {d.x * 7.0f + 1.3f * wx, d.y * 7.0f + 1.3f * wy, d.z * 7.0f - 1.3f * wx};
      const float fil = noise::ridged3(warped, 6, kSkySeed + 13);
      const float body = noise::fbm3(scaled(d, 4.0f, 4.0f, {1.7f, 0.3f, 8.8f}), 4, kSkySeed + 14);
      t = saturate(t + 0.35f * noise::fbm3(scaled(d, 5.0f, 5.0f, {9.0f, 4.0f, 2.0f}), 3, kSkySeed + 15));
      const float edge = smoothstep(0.02f, 0.9f, mask);
      const float cov = edge * (0.35f * smoothstep(-0.2f, 0.7f, body) + 0.75f * smoothstep(0.35f, 0.85f, fil));
      const float bright = 0.5f + 0.7f * smoothstep(0.55f, 0.95f, fil) * edge;
      const Rgb c = mix(hydrogen, oxygen, t);
      p[0] = saturate(c.r * bright);
      p[1] = saturate(c.g * bright);
      p[2] = saturate(c.b * bright);
      p[3] = saturate(cov * 0.6f);
    }
  }
  return img;
}

// ---- star tiles -----------------------------------------------------------

namespace {

// Star colour along a temperature scale from cool red (0) to hot blue (1),
// as linear rgb with its largest channel at 1.
Rgb star_colour(float temperature) {
  static const Rgb kScale[] = {
      {1.00f, 0.50f, 0.26f}, {1.00f, 0.66f, 0.42f}, {1.00f, 0.82f, 0.62f}, {1.00f, 0.94f, 0.85f},
      {0.90f, 0.93f, 1.00f}, {0.74f, 0.83f, 1.00f}, {0.58f, 0.70f, 1.00f},
  };
  const float f = saturate(temperature) * static_cast<float>(std::size(kScale) - 1);
  const int i = std::min(static_cast<int>(f), static_cast<int>(std::size(kScale)) - 2);
  return mix(kScale[i], kScale[i + 1], f - static_cast<float>(i));
}

}  // namespace

ImageF generate_stars(int width, int height, bool big) {
  // Additive star light; converted at the end.
  ImageF acc(width, height, 3);
  const double area_scale = static_cast<double>(width) * height / (1024.0 * 1024.0);
  const int count = static_cast<int>((big ? 130.0 : 9000.0) * area_scale);
  const std::uint32_t seed = big ? kSkySeed + 100 : kSkySeed + 200;
  const auto add = [&](int x, int y, const Rgb& col, float a) {
    float* p = acc.at(((x % width) + width) % width, ((y % height) + height) % height);
    p[0] += col.r * a, p[1] += col.g * a, p[2] += col.b * a;
  };
  const auto splat = [&](float cx, float cy, float sigma, float peak, const Rgb& col) {
    const int r = static_cast<int>(std::ceil(sigma * 3.5f));
    const int x0 = static_cast<int>(std::floor(cx)), y0 = static_cast<int>(std::floor(cy));
    const float inv = 1.0f / (2.0f * sigma * sigma);
    for (int dy = -r; dy <= r; ++dy) {
      for (int dx = -r; dx <= r; ++dx) {
        const int x = x0 + dx, y = y0 + dy;
        const float fx = static_cast<float>(x) + 0.5f - cx, fy = static_cast<float>(y) + 0.5f - cy;
        const float a = peak * std::exp(-(fx * fx + fy * fy) * inv);
        if (a >= 1e-4f) add(x, y, col, a);
      }
    }
  };
  // Thin cross-shaped glints on the very brightest, one texel wide so they
  // stay sharp.
  const auto spikes = [&](float cx, float cy, float len, float peak, const Rgb& col) {
    const int r = static_cast<int>(len);
    const int x0 = static_cast<int>(cx), y0 = static_cast<int>(cy);
    for (int k = 2; k <= r; ++k) {
      const float f = 1.0f - static_cast<float>(k) / len;
      const float a = peak * f * f;
      add(x0 + k, y0, col, a), add(x0 - k, y0, col, a), add(x0, y0 + k, col, a), add(x0, y0 - k, col, a);
    }
  };
  for (int i = 0; i < count; ++i) {
    const std::uint32_t h = noise::hash_u32(seed ^ static_cast<std::uint32_t>(i) * 0x9e3779b1u);
    const float x = noise::hash_unit(h) * static_cast<float>(width);
    const float y = noise::hash_unit(noise::hash_u32(h ^ 0x1u)) * static_cast<float>(height);
    const float u = std::max(noise::hash_unit(noise::hash_u32(h ^ 0x2u)), 1e-4f);
    // Most stars are cool and yellowish; hot blue ones are rarer, red ones too.
    const float tv = noise::hash_unit(noise::hash_u32(h ^ 0x3u));
    const float temperature =
        tv < 0.5f ? 0.62f * std::sqrt(tv * 2.0f) : 0.62f + 0.38f * std::pow((tv - 0.5f) * 2.0f, 1.6f);
    const Rgb col = star_colour(temperature);
    // Brightness by magnitude: each step of one magnitude brighter is about
    // 2.5 times rarer, so faint stars far outnumber bright ones.
    if (big) {
      const float mag = 2.0f + std::log10(u) / 0.42f;
      const float flux = std::min(1.0f, std::pow(10.0f, -0.4f * mag) * 0.25f + 0.04f);
      const float b = saturate((flux - 0.04f) / 0.96f);
      splat(x, y, 0.62f + 0.55f * b, flux, col);
      splat(x, y, 2.2f + 3.0f * b, flux * 0.045f, col);
      if (flux > 0.85f) spikes(x, y, 5.0f + 10.0f * b, 0.12f * flux, col);
    } else {
      const float mag = 5.5f + std::log10(u) / 0.38f;
      const float flux = std::min(0.55f, std::pow(10.0f, -0.4f * mag) * 1.8f + 0.005f);
      splat(x, y, 0.48f + 0.12f * saturate(flux * 3.0f), flux, col);
    }
  }
  ImageF img(width, height, 4);
  for (int i = 0; i < width * height; ++i) {
    const float* s = &acc.px[static_cast<std::size_t>(i) * 3];
    float* d = &img.px[static_cast<std::size_t>(i) * 4];
    const float m = std::max({s[0], s[1], s[2]});
    // Clipping keeps the hue of an over-bright core.
    const float k = m > 1.0f ? 1.0f / m : 1.0f;
    for (int c = 0; c < 3; ++c) d[c] = s[c] * k;
    d[3] = saturate(m);
  }
  return img;
}

}  // namespace zelvo::bake
