#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/texgen/gen_flat.h"
#include "tools/texgen/noise.h"
#include "tools/texgen/shading.h"

namespace zelvo::bake {

namespace {

using namespace shading;

constexpr int kPeriod = 6;  // lattice cells across one tile

// Height and base colour of one rock type at tile coordinates (u, v) in
// [0, kPeriod).
struct RockSample {
  float height;
  Rgb colour;
};

RockSample rock_pitted(float u, float v) {
  const std::uint32_t s = 0x70c4u;
  const float base = noise::fbm2p(u, v, kPeriod, kPeriod, 7, s, 0.55f);
  const noise::Cellular cells = noise::cellular2p(u, v, kPeriod, kPeriod, s + 1);
  // Only some cells hold a crater, of varied size.
  const bool has_crater = noise::hash_unit(noise::hash_u32(cells.id)) < 0.45f;
  const float size = has_crater ? 0.18f + 0.22f * noise::hash_unit(cells.id) : 0.0f;
  const float bowl = cells.f1 < size ? -(1.0f - (cells.f1 / size) * (cells.f1 / size)) : 0.0f;
  const float rim = has_crater ? smoothstep(size * 0.7f, size, cells.f1) * (1.0f - smoothstep(size, size * 1.35f, cells.f1)) : 0.0f;
  const noise::Cellular small = noise::cellular2p(u * 5.0f, v * 5.0f, kPeriod * 5, kPeriod * 5, s + 2);
  const float pit = small.f1 < 0.12f && noise::hash_unit(small.id) < 0.5f ? -(1.0f - small.f1 / 0.12f) * 0.2f : 0.0f;
  const float grain = noise::fbm2p(u * 16.0f, v * 16.0f, kPeriod * 16, kPeriod * 16, 3, s + 3);
  const float h = base * 0.6f + (bowl + rim * 0.45f) * 0.55f + pit + grain * 0.06f;
  const Rgb dark = srgb(78, 72, 66), light = srgb(168, 158, 146), rust = srgb(140, 106, 80);
  Rgb c = mix(dark, light, smoothstep(-0.6f, 0.6f, base * 0.6f + 0.25f * bowl + 0.2f * grain));
  c = mix(c, rust, 0.35f * smoothstep(0.0f, 0.6f, noise::fbm2p(u * 0.5f + 3.0f, v * 0.5f, kPeriod / 2, kPeriod / 2, 3, s + 4)));
  return {h, c};
}

RockSample rock_basalt(float u, float v) {
  const std::uint32_t s = 0xba5au;
  const float wx = noise::fbm2p(u + 3.1f, v, kPeriod, kPeriod, 3, s);
  const float wy = noise::fbm2p(u, v + 7.7f, kPeriod, kPeriod, 3, s + 1);
  const noise::Cellular cells = noise::cellular2p(u * 2.0f + wx * 0.6f, v * 2.0f + wy * 0.6f, kPeriod * 2, kPeriod * 2, s + 2);
  const float crack = 1.0f - smoothstep(0.0f, 0.06f, cells.f2 - cells.f1);
  const float vein = smoothstep(0.78f, 0.97f, noise::ridged2p(u * 1.5f + wx, v * 1.5f + wy, kPeriod * 3 / 2, kPeriod * 3 / 2, 6, s + 3));
  const float base = noise::fbm2p(u * 2.0f, v * 2.0f, kPeriod * 2, kPeriod * 2, 6, s + 4);
  const float grain = noise::fbm2p(u * 24.0f, v * 24.0f, kPeriod * 24, kPeriod * 24, 2, s + 5);
  const float facet = noise::hash_unit(cells.id) * 0.25f;
  const float h = base * 0.35f + facet - crack * 0.5f + grain * 0.05f;
  const Rgb dark = srgb(40, 40, 44), mid = srgb(74, 72, 74), mineral = srgb(176, 168, 150);
  Rgb c = mix(dark, mid, smoothstep(-0.4f, 0.5f, base + facet + 0.3f * grain));
  c = mix(c, srgb(22, 22, 24), crack * 0.8f);
  c = mix(c, mineral, vein * 0.85f);
  return {h + vein * 0.05f, c};
}

RockSample rock_strata(float u, float v) {
  const std::uint32_t s = 0x57a7u;
  const float warp = noise::fbm2p(u * 0.5f, v * 0.5f, kPeriod / 2, kPeriod / 2, 4, s);
  const float w2 = noise::fbm2p(u * 3.0f, v * 3.0f, kPeriod * 3, kPeriod * 3, 4, s + 1);
  constexpr float kTwoPi = 6.28318531f;
  // A whole number of layers per tile keeps the stripes seamless.
  const float phase = (v / static_cast<float>(kPeriod)) * 7.0f * kTwoPi + warp * 6.0f + w2 * 0.9f;
  const float layer = 0.5f + 0.5f * std::sin(phase);
  const float fine = 0.5f + 0.5f * std::sin(phase * 4.0f + w2 * 2.0f);
  const float rough = noise::fbm2p(u * 8.0f, v * 8.0f, kPeriod * 8, kPeriod * 8, 4, s + 2);
  const float erosion = noise::ridged2p(u, v, kPeriod, kPeriod, 5, s + 3);
  const float h = layer * 0.35f + fine * 0.1f + rough * 0.12f - smoothstep(0.6f, 0.95f, erosion) * 0.4f;
  const Rgb red = srgb(136, 90, 66), tan = srgb(176, 142, 110), pale = srgb(198, 182, 160), brown = srgb(92, 70, 56);
  Rgb c = mix(red, tan, layer);
  c = mix(c, pale, smoothstep(0.7f, 1.0f, fine) * 0.5f);
  c = mix(c, brown, smoothstep(0.6f, 0.95f, erosion) * 0.7f + 0.15f * rough);
  return {h, c};
}

}  // namespace

ImageF generate_rock(int which, int size) {
  std::vector<RockSample> samples(static_cast<std::size_t>(size) * size);
  const float scale = static_cast<float>(kPeriod) / static_cast<float>(size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) * scale, v = (static_cast<float>(y) + 0.5f) * scale;
      RockSample r{};
      switch (which) {
        case 0: r = rock_pitted(u, v); break;
        case 1: r = rock_basalt(u, v); break;
        default: r = rock_strata(u, v); break;
      }
      samples[static_cast<std::size_t>(y) * size + x] = r;
    }
  }
  // Bake a soft top-left light from the height into the colour so the
  // surfaces read as relief even under flat lighting (wrapping at the edges).
  ImageF img(size, size, 3);
  const float relief = 0.9f * static_cast<float>(size) / 512.0f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const auto h = [&](int xx, int yy) {
        return samples[static_cast<std::size_t>((yy + size) % size) * size + (xx + size) % size].height;
      };
      const float dx = (h(x + 1, y) - h(x - 1, y)) * relief * 4.0f;
      const float dy = (h(x, y + 1) - h(x, y - 1)) * relief * 4.0f;
      const float lit = std::clamp(1.0f - 0.7f * (dx + dy), 0.45f, 1.5f);
      const float cavity = 0.75f + 0.25f * smoothstep(-0.6f, 0.4f, h(x, y));
      const RockSample& r = samples[static_cast<std::size_t>(y) * size + x];
      float* p = img.at(x, y);
      p[0] = saturate(r.colour.r * lit * cavity);
      p[1] = saturate(r.colour.g * lit * cavity);
      p[2] = saturate(r.colour.b * lit * cavity);
    }
  }
  return img;
}

}  // namespace zelvo::bake
