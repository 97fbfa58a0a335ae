#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/texgen/gen_flat.h"
#include "tools/texgen/noise.h"
#include "tools/texgen/shading.h"

namespace zelvo::bake {

namespace {

using namespace shading;

// Every layer is periodic over the whole tile: (u, v) run over [0, 1) and a
// layer of `n` cells uses period n, so the image wraps in both directions.
// Periods are chosen so that no layer repeats inside the tile.
float fbm(float u, float v, int n, int octaves, std::uint32_t seed, float gain = 0.5f) {
  return noise::fbm2p(u * static_cast<float>(n), v * static_cast<float>(n), n, n, octaves, seed, gain);
}

inline int wrap(int i, int n) {
  const int m = i % n;
  return m < 0 ? m + n : m;
}

// One candidate crater per lattice cell, kept with probability `chance`, its
// centre jittered inside the cell and its radius (in cell units) at most
// kMaxCraterRadius, so that with the ejecta reaching 1.6 radii every crater
// touching a point comes from the 3x3 cells around it. All of them are summed,
// so overlapping craters superpose and no bowl or rim ends at a cell border.
constexpr float kMaxCraterRadius = 0.55f;

struct CraterHit {
  float height = 0.0f;  // in tile units
  float floor = 0.0f;   // 1 deep in a bowl, 0 outside
  float ejecta = 0.0f;  // fresh bright material on and just outside the rim
};

// Profile of one crater at distance t (in radii) from its centre: a parabolic
// bowl with a flattened floor, a raised rim and a skirt of ejecta fading out
// by 1.6 radii. Old craters (`fresh` near 0) are shallow with worn rims.
inline float crater_profile(float t, float fresh) {
  const float bowl = t < 1.0f ? std::max(t * t - 1.0f, -0.8f) : 0.0f;
  const float rim_d = (t - 1.0f) / (t < 1.0f ? 0.22f : 0.38f + 0.3f * (1.0f - fresh));
  const float rim = 0.32f * std::max(0.0f, 1.0f - rim_d * rim_d);
  return bowl * (0.35f + 0.65f * fresh) + rim * (0.25f + 0.75f * fresh);
}

void add_craters(CraterHit& out, float u, float v, int n, std::uint32_t seed, float chance, float rmin, float rmax,
                 float depth) {
  const float x = u * static_cast<float>(n), y = v * static_cast<float>(n);
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int cx = ix + dx, cy = iy + dy;
      std::uint32_t h = noise::hash2i(wrap(cx, n), wrap(cy, n), seed);
      if (noise::hash_unit(h) >= chance) continue;
      h = noise::hash_u32(h);
      const float px = static_cast<float>(cx) + 0.12f + 0.76f * noise::hash_unit(h);
      h = noise::hash_u32(h);
      const float py = static_cast<float>(cy) + 0.12f + 0.76f * noise::hash_unit(h);
      h = noise::hash_u32(h);
      // Small craters far outnumber large ones.
      const float k = noise::hash_unit(h);
      const float r = std::min(kMaxCraterRadius, rmin + (rmax - rmin) * k * k);
      const float ddx = x - px, ddy = y - py;
      const float d2 = ddx * ddx + ddy * ddy;
      if (d2 >= (1.6f * r) * (1.6f * r)) continue;
      const float fresh = noise::hash_unit(noise::hash_u32(h));
      const float t = std::sqrt(d2) / r;
      out.height += crater_profile(t, fresh) * depth * r / static_cast<float>(n);
      out.floor = std::max(out.floor, (1.0f - smoothstep(0.3f, 0.95f, t)) * (0.4f + 0.6f * fresh));
      out.ejecta = std::max(out.ejecta, (1.0f - smoothstep(0.85f, 1.6f, t)) * smoothstep(0.6f, 0.95f, t) * fresh);
    }
  }
}

// Periodic Voronoi cells that also give the offset from the nearest feature
// point, for surfaces built per cell.
struct Voronoi {
  float f1 = 1e9f, f2 = 1e9f;
  float ox = 0.0f, oy = 0.0f;  // point minus nearest feature point, cell units
  std::uint32_t id = 0;
};

Voronoi voronoi(float u, float v, int n, std::uint32_t seed) {
  const float x = u * static_cast<float>(n), y = v * static_cast<float>(n);
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  Voronoi out;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int cx = ix + dx, cy = iy + dy;
      const std::uint32_t h = noise::hash2i(wrap(cx, n), wrap(cy, n), seed);
      const float ddx = x - (static_cast<float>(cx) + noise::hash_unit(h));
      const float ddy = y - (static_cast<float>(cy) + noise::hash_unit(noise::hash_u32(h)));
      const float d = std::sqrt(ddx * ddx + ddy * ddy);
      if (d < out.f1) {
        out.f2 = out.f1;
        out.f1 = d;
        out.ox = ddx;
        out.oy = ddy;
        out.id = h;
      } else if (d < out.f2) {
        out.f2 = d;
      }
    }
  }
  return out;
}

// Rock split into blocks, each cell a tilted facet, so the baked light breaks
// the rock into faces instead of a uniform grain. (wx, wy) lightly warp the
// block edges.
struct Blocks {
  Voronoi cells;
  float tilt_x = 0.0f, tilt_y = 0.0f;
  float facet = 0.0f;  // the facet's height at the point, tile units
};

Blocks tilted_blocks(float u, float v, float wx, float wy, int n, std::uint32_t seed, float tilt) {
  Blocks b;
  b.cells = voronoi(u + wx * 0.03f, v + wy * 0.03f, n, seed);
  b.tilt_x = (noise::hash_unit(noise::hash_u32(b.cells.id + 1u)) - 0.5f) * tilt;
  b.tilt_y = (noise::hash_unit(noise::hash_u32(b.cells.id + 2u)) - 0.5f) * tilt;
  b.facet = (b.tilt_x * b.cells.ox + b.tilt_y * b.cells.oy) / static_cast<float>(n);
  return b;
}

// Height (tile units) and base colour of one rock type at (u, v) in [0, 1).
struct RockSample {
  float height;
  Rgb colour;
};

// Grey-brown stone scarred by craters of every size.
RockSample rock_stone(float u, float v) {
  const std::uint32_t s = 0x70c4u;
  const float tone = fbm(u, v, 5, 4, s);
  const float patch = fbm(u + 0.31f, v + 0.17f, 3, 4, s + 1);
  const float relief = fbm(u, v, 6, 6, s + 2, 0.55f);
  CraterHit c;
  add_craters(c, u, v, 9, s + 3, 0.45f, 0.22f, 0.55f, 0.45f);
  add_craters(c, u, v, 21, s + 4, 0.42f, 0.18f, 0.5f, 0.5f);
  add_craters(c, u, v, 53, s + 5, 0.32f, 0.15f, 0.45f, 0.55f);
  const float grain = fbm(u, v, 96, 2, s + 6);
  const float speck = noise::hash_unit(noise::hash2i(static_cast<int>(u * 256.0f), static_cast<int>(v * 256.0f), s + 7));
  // Broken, knobbly ground between the craters, so the stone does not read
  // as smooth dust.
  const float rough = noise::ridged2p(u * 14.0f, v * 14.0f, 14, 14, 4, s + 8);
  const float h = relief * 0.012f + c.height + grain * 0.0012f + rough * 0.0035f;

  const Rgb dark = srgb(70, 66, 62), mid = srgb(118, 111, 102), light = srgb(164, 156, 144);
  const Rgb brown = srgb(122, 98, 76), fresh = srgb(188, 180, 166);
  Rgb col = mix(dark, mid, smoothstep(-0.7f, 0.2f, tone + 0.35f * grain));
  col = mix(col, light, smoothstep(0.1f, 0.9f, tone + 0.3f * relief));
  col = mix(col, brown, 0.55f * smoothstep(-0.1f, 0.5f, patch));
  col = mix(col, fresh, 0.45f * c.ejecta);
  col = mix(col, mix(dark, brown, 0.3f), 0.35f * c.floor);
  // Mineral grains: a few light and dark specks that survive down-scaling as
  // the rough, granular look of stone.
  if (speck > 0.93f) col = mix(col, light, 0.5f);
  if (speck < 0.05f) col = mix(col, dark, 0.6f);
  return {h, col};
}

// Dark host rock split into blocks, laced with metallic ore veins.
RockSample rock_ore(float u, float v) {
  const std::uint32_t s = 0xba5au;
  const float wx = fbm(u + 0.37f, v, 4, 3, s);
  const float wy = fbm(u, v + 0.71f, 4, 3, s + 1);
  const float tone = fbm(u, v, 5, 5, s + 2);
  const Blocks blocks = tilted_blocks(u, v, wx, wy, 7, s + 3, 0.5f);
  // Only some of the joints between blocks are open; elsewhere the faces
  // meet in a fine seam.
  const float open = 0.35f + 0.65f * smoothstep(-0.2f, 0.3f, fbm(u, v, 6, 2, s + 14));
  const float crack = (1.0f - smoothstep(0.0f, 0.035f, blocks.cells.f2 - blocks.cells.f1)) * open;
  const float relief = fbm(u, v, 8, 5, s + 4, 0.55f);
  // Veins fill a network of straight-ish fractures (the edges of a coarse,
  // lightly warped cell pattern), some of them barren; a second, finer set
  // crosses the first.
  const Voronoi f1 = voronoi(u + wx * 0.035f, v + wy * 0.035f, 4, s + 5);
  const Voronoi f2 = voronoi(u - wy * 0.02f, v + wx * 0.02f, 9, s + 11);
  const float d1 = (f1.f2 - f1.f1) * 0.5f / 4.0f;  // distance to the fracture, tile units
  const float d2 = (f2.f2 - f2.f1) * 0.5f / 9.0f;
  const float on1 = smoothstep(-0.35f, 0.0f, fbm(u, v, 5, 2, s + 6));
  const float on2 = smoothstep(0.05f, 0.35f, fbm(u, v, 6, 2, s + 12));
  const float swell = smoothstep(-0.5f, 0.6f, fbm(u, v, 10, 2, s + 8));
  const float w1 = (0.0035f + 0.006f * swell) * on1, w2 = (0.0018f + 0.003f * swell) * on2;
  const float vein = std::max(1.0f - smoothstep(w1 * 0.6f, w1, d1), 1.0f - smoothstep(w2 * 0.6f, w2, d2));
  const float selvage = std::max((1.0f - smoothstep(w1, w1 * 1.5f + 0.0008f, d1)) * on1,
                                 (1.0f - smoothstep(w2, w2 * 1.5f + 0.0008f, d2)) * on2) *
                        (1.0f - vein);
  const float halo = std::max((1.0f - smoothstep(w1, w1 * 5.0f + 0.004f, d1)) * on1,
                              (1.0f - smoothstep(w2, w2 * 5.0f + 0.003f, d2)) * on2);
  // Ore grains scattered through the rock, thicker near the veins.
  const Voronoi grains = voronoi(u + wx * 0.01f, v + wy * 0.01f, 48, s + 9);
  const float grain_chance = 0.04f + 0.4f * halo;
  const float grain_r = 0.1f + 0.16f * noise::hash_unit(noise::hash_u32(grains.id + 3u));
  const float grain = noise::hash_unit(grains.id) < grain_chance ? 1.0f - smoothstep(grain_r * 0.6f, grain_r, grains.f1)
                                                                   : 0.0f;
  const float fine = fbm(u, v, 80, 2, s + 10);
  const float metal = std::max(vein, grain * 0.9f);
  const float rough = noise::ridged2p(u * 16.0f, v * 16.0f, 16, 16, 4, s + 15);
  const float speck = noise::hash_unit(noise::hash2i(static_cast<int>(u * 256.0f), static_cast<int>(v * 256.0f), s + 16));
  const float h = relief * 0.01f + blocks.facet - crack * 0.004f + (metal + selvage) * 0.0015f + fine * 0.0008f +
                  rough * 0.003f;

  const Rgb dark = srgb(48, 44, 42), mid = srgb(90, 82, 74), light = srgb(122, 112, 100);
  const Rgb rust = srgb(112, 70, 42), quartz = srgb(164, 156, 142);
  const Rgb gold_dim = srgb(150, 108, 40), gold = srgb(214, 168, 70), bright = srgb(244, 214, 132);
  Rgb col = mix(dark, mid, smoothstep(-0.6f, 0.4f, tone + 0.4f * (blocks.tilt_x + blocks.tilt_y) + 0.3f * fine));
  col = mix(col, light, 0.6f * smoothstep(0.3f, 0.9f, tone + 0.3f * relief));
  col = mix(col, srgb(24, 22, 22), crack * 0.7f);
  col = mix(col, rust, 0.45f * halo);
  if (speck > 0.94f) col = mix(col, light, 0.45f);
  if (speck < 0.05f) col = mix(col, dark, 0.6f);
  col = mix(col, quartz, 0.6f * selvage);
  // The metal varies along the vein: dull patches, bright crystal faces.
  const float shine = smoothstep(-0.3f, 0.5f, fbm(u, v, 24, 2, s + 13) + 0.6f * fine);
  const Rgb ore = mix(mix(gold_dim, gold, shine), bright, smoothstep(0.75f, 1.0f, shine) * 0.7f);
  col = mix(col, ore, metal);
  return {h, col};
}

// Dark slate under a crust of ice that gathers in the low ground.
RockSample rock_ice(float u, float v) {
  const std::uint32_t s = 0x1cedu;
  const float wx = fbm(u + 0.13f, v, 5, 3, s);
  const float wy = fbm(u, v + 0.57f, 5, 3, s + 1);
  const float relief = fbm(u, v, 8, 6, s + 2, 0.55f);
  const float tone = fbm(u, v, 7, 4, s + 3);
  const Blocks blocks = tilted_blocks(u, v, wx, wy, 11, s + 4, 0.6f);
  const float rock_crack = 1.0f - smoothstep(0.0f, 0.05f, blocks.cells.f2 - blocks.cells.f1);
  CraterHit c;
  add_craters(c, u, v, 13, s + 5, 0.2f, 0.2f, 0.45f, 0.4f);
  const float rock_h = relief * 0.012f + blocks.facet + c.height - rock_crack * 0.003f;
  // Ice lies in the low ground; warped noise moves its edge about so the
  // crust does not trace the contour lines, and a fine term frays the edge.
  const float lay = fbm(u + wx * 0.04f, v + wy * 0.04f, 9, 5, s + 6) + 0.3f * fbm(u, v, 23, 3, s + 7);
  // Blocks tilt under the crust too, but the crust edge follows the smooth
  // ground only: along block edges it would turn into shards.
  const float cover_f = lay * 0.7f - (relief * 0.012f + c.height) * 25.0f + 0.08f;
  const float ice = smoothstep(-0.03f, 0.03f, cover_f);
  const float thick = smoothstep(0.03f, 0.45f, cover_f);
  const Voronoi plates = voronoi(u + wx * 0.02f, v + wy * 0.02f, 14, s + 8);
  const float crack = (1.0f - smoothstep(0.0f, 0.035f, plates.f2 - plates.f1)) * thick;
  const float frost = fbm(u, v, 64, 3, s + 9);
  const float sparkle = noise::hash_unit(noise::hash2i(static_cast<int>(u * 256.0f), static_cast<int>(v * 256.0f), s + 10));
  const float ice_h = 0.003f + thick * 0.003f + frost * 0.00025f - crack * 0.001f;
  const float h = mix(rock_h, ice_h, ice);

  const Rgb slate = srgb(72, 78, 90), slate_l = srgb(124, 128, 136), dust = srgb(104, 96, 88);
  const Rgb thin_ice = srgb(128, 156, 178), snow = srgb(212, 226, 238), deep = srgb(150, 196, 224);
  Rgb rock =
      mix(slate, slate_l, smoothstep(-0.5f, 0.6f, tone + 0.3f * relief + 0.5f * (blocks.tilt_x + blocks.tilt_y)));
  rock = mix(rock, dust, 0.3f * smoothstep(0.0f, 0.6f, wx));
  rock = mix(rock, slate, 0.4f * c.floor + 0.5f * rock_crack);
  Rgb crust = mix(thin_ice, snow, smoothstep(0.0f, 0.3f, cover_f) * (0.85f + 0.15f * frost));
  crust = mix(crust, deep, 0.5f * smoothstep(0.15f, 0.7f, cover_f) * smoothstep(-0.2f, 0.4f, wy));
  crust = mix(crust, deep, 0.6f * crack);
  if (sparkle > 0.985f) crust = mix(crust, srgb(255, 255, 255), 0.7f * thick);
  // Frost dusts the rock near the crust, so the edge grades instead of
  // cutting the body into dark and white blotches.
  const float dusting = smoothstep(-0.25f, 0.0f, cover_f) * (0.55f + 0.45f * smoothstep(-0.3f, 0.3f, frost));
  rock = mix(rock, thin_ice, 0.55f * dusting);
  return {h, mix(rock, crust, ice)};
}

}  // namespace

ImageF generate_rock(int which, int size) {
  std::vector<RockSample> samples(static_cast<std::size_t>(size) * size);
  const float step = 1.0f / static_cast<float>(size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) * step, v = (static_cast<float>(y) + 0.5f) * step;
      RockSample r{};
      switch (which) {
        case 0: r = rock_stone(u, v); break;
        case 1: r = rock_ore(u, v); break;
        default: r = rock_ice(u, v); break;
      }
      samples[static_cast<std::size_t>(y) * size + x] = r;
    }
  }
  // Bake a soft top-left light from the height into the colour so the
  // surfaces read as relief even under flat lighting (wrapping at the edges).
  // Heights are in tile units, so the slopes and the picture do not depend on
  // the image size.
  ImageF img(size, size, 3);
  const float to_slope = static_cast<float>(size) * 0.5f;
  constexpr float kLx = -0.55f, kLy = -0.55f, kLz = 0.63f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const auto h = [&](int xx, int yy) {
        return samples[static_cast<std::size_t>((yy + size) % size) * size + (xx + size) % size].height;
      };
      const float sx = (h(x + 1, y) - h(x - 1, y)) * to_slope;
      const float sy = (h(x, y + 1) - h(x, y - 1)) * to_slope;
      const float inv = 1.0f / std::sqrt(sx * sx + sy * sy + 1.0f);
      const float ndl = (-sx * kLx - sy * kLy + kLz) * inv;
      const float lit = std::clamp(0.35f + 0.65f * ndl / kLz, 0.3f, 1.45f);
      const RockSample& r = samples[static_cast<std::size_t>(y) * size + x];
      float* p = img.at(x, y);
      p[0] = saturate(r.colour.r * lit);
      p[1] = saturate(r.colour.g * lit);
      p[2] = saturate(r.colour.b * lit);
    }
  }
  return img;
}

}  // namespace zelvo::bake
