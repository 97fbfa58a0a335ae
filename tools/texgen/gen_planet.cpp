#include "tools/texgen/gen_planet.h"

#include <algorithm>
#include <cmath>

#include "shaders/planet_channels.glsl"
#include "tools/texgen/shading.h"

namespace zelvo::bake {

using noise::V3;

namespace {

constexpr std::uint32_t kSeed = 0x5eed2026u;
constexpr float kPi = 3.14159265f;

struct FaceBasis {
  V3 forward, right, up;
};

constexpr FaceBasis kFaces[6] = {
    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
    {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},
};

using namespace shading;
inline Rgb scale(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }

// Continent value before the sea level is applied: a domain-warped fractal.
struct Continent {
  float value;
  V3 warp;
  float broad;  // the large-scale part of value
};

Continent continent_value(V3 d) {
  const V3 q = d * 1.35f;
  const V3 warp{noise::fbm3(q + V3{5.2f, 1.3f, 2.8f}, 4, kSeed + 1),
                noise::fbm3(q + V3{1.7f, 9.2f, 3.4f}, 4, kSeed + 2),
                noise::fbm3(q + V3{8.3f, 2.8f, 7.1f}, 4, kSeed + 3)};
  const float base = noise::fbm3(d * 1.1f + warp * 0.5f, 9, kSeed + 10, 0.52f);
  // A broad second scale keeps a few large continents rather than many islands.
  const float broad = noise::fbm3(d * 0.55f + V3{3.1f, 7.7f, 1.9f}, 3, kSeed + 11);
  return {base + 0.55f * broad, warp, broad};
}

// City lights. Settlements sit at feature points of a 3D lattice near the
// sphere's surface; every point within reach adds its glow, so glows overlap
// and fade out round instead of stopping at the border of the nearest
// point's cell.
struct CityLight {
  float intensity;
  float heat;
};

// Calls visit(r2, hash) for each feature point of the lattice at frequency
// `freq` that lies in a shell of half-thickness kShellHalf around the sphere
// of radius `freq`, with r2 its squared distance from `p` (= d * freq) along
// the surface. Any point within 1 of `p` lies in the 27 cells visited, so
// glows shorter than 1 - kShellHalf are never cut off.
constexpr float kShellHalf = 0.3f;
constexpr float kGlowReach = 0.65f;

template <typename Visit>
void for_each_surface_point(V3 p, float freq, std::uint32_t seed, Visit&& visit) {
  const int ix = static_cast<int>(std::floor(p.x)), iy = static_cast<int>(std::floor(p.y)),
            iz = static_cast<int>(std::floor(p.z));
  const float lo = (freq - kShellHalf) * (freq - kShellHalf), hi = (freq + kShellHalf) * (freq + kShellHalf);
  const std::uint32_t s0 = noise::hash_seed3(seed);
  for (int dx = -1; dx <= 1; ++dx) {
    const std::uint32_t hx = noise::hash_step(s0, ix + dx);
    for (int dy = -1; dy <= 1; ++dy) {
      const std::uint32_t hy = noise::hash_step(hx, iy + dy);
      for (int dz = -1; dz <= 1; ++dz) {
        const std::uint32_t h = noise::hash_step(hy, iz + dz);
        const V3 q{static_cast<float>(ix + dx) + noise::hash_unit(h),
                   static_cast<float>(iy + dy) + noise::hash_unit(noise::hash_u32(h)),
                   static_cast<float>(iz + dz) + noise::hash_unit(noise::hash_u32(h + 1u))};
        const float q2 = noise::dot(q, q);
        if (q2 < lo || q2 > hi) continue;
        const V3 e = q * (freq / std::sqrt(q2)) - p;
        const float r2 = noise::dot(e, e);
        if (r2 < kGlowReach * kGlowReach) visit(r2, h);
      }
    }
  }
}

// Smooth bump, 1 at the point and 0 at kGlowReach.
inline float glow_window(float r2) {
  const float w = 1.0f - r2 * (1.0f / (kGlowReach * kGlowReach));
  return w * w * w;
}

CityLight city_lights(V3 d, float people, float above) {
  // Towns string along rivers: valleys where a low-frequency noise crosses
  // zero, on low land near the coast more than inland.
  const float river_noise = noise::fbm3(d * 6.5f + V3{3.3f, 8.1f, 0.6f}, 3, kSeed + 83);
  const float river = (1.0f - smoothstep(0.0f, 0.05f, std::fabs(river_noise))) * (1.0f - smoothstep(0.05f, 0.3f, above));
  const float coast = 1.0f - smoothstep(0.0f, 0.025f, above);
  const float settle = saturate(people * (0.55f + 0.9f * coast + 0.8f * river));

  float core = 0.0f, glow = 0.0f;
  // A light: a small sharp core and a halo a few times wider and much
  // fainter.
  const auto add_light = [&](float r2, float c, float bright) {
    core += bright * std::exp(-r2 / (c * c));
    glow += 0.14f * bright * std::exp(-r2 / (12.0f * c * c));
  };
  // Cities: few and bright, each with a faint wide glow and a metro area that
  // draws towns and villages around it.
  float metro = 0.0f;
  {
    constexpr float kFreq = 13.0f;
    for_each_surface_point(d * kFreq, kFreq, kSeed + 80, [&](float r2, std::uint32_t h) {
      if (noise::hash_unit(noise::hash_u32(h ^ 0xc17eu)) >= settle * 1.2f) return;
      const float size = noise::hash_unit(h);
      add_light(r2, 0.035f + 0.035f * size, 0.7f + 0.6f * size);
      const float w = glow_window(r2);
      glow += (0.05f + 0.05f * size) * w * w;
      metro += (0.6f + 0.8f * size) * w;
    });
  }
  const float cluster = saturate(metro) * smoothstep(0.0f, 0.3f, people);
  // Towns and villages: smaller, dimmer and far more of them, mostly in the
  // metro areas and along coasts and rivers.
  const struct {
    float freq, core, bright, chance_people, chance_metro;
    std::uint32_t seed;
  } scales[2] = {{38.0f, 0.06f, 0.55f, 0.60f, 0.9f, kSeed + 81}, {110.0f, 0.10f, 0.30f, 0.28f, 0.8f, kSeed + 82}};
  for (const auto& sc : scales) {
    const float chance = saturate(sc.chance_people * settle + sc.chance_metro * cluster);
    if (chance <= 0.0f) continue;
    for_each_surface_point(d * sc.freq, sc.freq, sc.seed, [&](float r2, std::uint32_t h) {
      if (noise::hash_unit(noise::hash_u32(h ^ 0xc17eu)) >= chance) return;
      const float size = noise::hash_unit(h);
      add_light(r2, sc.core * (0.6f + 0.6f * size), sc.bright * (0.5f + 0.5f * size));
    });
  }
  // Overlapping lights saturate rather than clip.
  const float total = core + glow;
  CityLight out{};
  out.intensity = 1.0f - std::exp(-1.6f * total);
  out.heat = total > 0.0f ? core / total : 0.0f;
  return out;
}

// Everything the colour pass needs at one surface point.
struct Terrain {
  float above;      // continent value minus sea level (> 0 on land)
  float elevation;  // land height 0 .. ~1.2; 0 on water
  float depth;      // water depth 0 .. 1; 0 on land
  float temp;       // 1 hot .. below 0 frozen
  float moist;      // 0 dry .. 1 wet
  float detail;     // small-scale variation in [-1, 1]
  float lights;     // city light intensity 0 .. 1
  float light_heat;  // 0 the warm glow between lights .. 1 a bright white core
  float gentle;     // coast character: 0 steep, cliffs .. 1 gentle, wide shelf and beaches
  float ice;        // ice cover 0 .. 1: pack ice on water, the ice sheet and snow on land
  float ice_age;    // water: 0 thin grey new ice .. 1 old white floes; land: blue-ice share
  float ridge;      // pressure ridges (sea ice) and crevasses (ice sheet) 0 .. 1
};

// Coast character, shared by both sides of a coast so that a beach meets a
// shallow shelf and a cliff drops into deep water. Changes over a few hundred
// kilometres, so neighbouring islands differ.
float coast_gentleness(V3 d) {
  return smoothstep(-0.30f, 0.30f, noise::fbm3(d * 5.0f + V3{6.1f, 2.4f, 8.8f}, 3, kSeed + 42));
}

// Ocean floor: water depth 0 at the shore .. 1 in the deepest trenches.
float ocean_depth(const PlanetParams& params, V3 d, const Continent& c, float gentle) {
  const float u = -(c.value - params.sea_level);
  // The fine octaves of the continent value dip close to sea level in thin
  // filaments far from any land; a shelf there reads as a scratch. The coarse
  // value bounds how shallow open water can get.
  const float coarse = noise::fbm3(d * 1.1f + c.warp * 0.5f, 4, kSeed + 10, 0.52f) + 0.55f * c.broad;
  const float ud = std::max(u, (params.sea_level - coarse) + 0.01f);
  const float shelf_w = 0.006f + 0.075f * gentle * gentle;
  const float shelf = smoothstep(0.0f, shelf_w, ud);
  const float slope = smoothstep(shelf_w, shelf_w + 0.12f, ud);
  const float abyss = smoothstep(0.12f, 0.65f, ud);
  const float basins = noise::fbm3(d * 1.6f + V3{3.3f, 8.1f, 0.4f}, 3, kSeed + 43);
  // Mid-ocean ridges: long shallower crests away from the continents.
  float ridge = noise::ridged3(d * 2.1f + c.warp * 0.25f, 4, kSeed + 44);
  ridge = ridge * ridge * ridge;
  // Trenches: narrow deep arcs off some continental margins.
  const float trench = smoothstep(0.80f, 0.98f, noise::ridged3(d * 2.3f + V3{1.2f, 4.4f, 7.5f}, 2, kSeed + 46)) *
                       smoothstep(0.03f, 0.12f, ud) * (1.0f - smoothstep(0.35f, 0.70f, ud));
  const float floor_hills = noise::fbm3(d * 9.0f + V3{5.0f, 1.0f, 2.0f}, 3, kSeed + 41);
  const float depth = 0.10f * shelf + 0.30f * slope + 0.36f * abyss + 0.22f * basins * slope -
                      0.22f * ridge * abyss + 0.22f * trench + 0.035f * floor_hills * slope;
  return saturate(depth);
}

// Pack ice: floes of two sizes that break apart towards the edge of the pack,
// leads between them (refrozen grey in the closed pack, open water near the
// edge) and pressure ridges across the old floes.
void sea_ice(Terrain& t, V3 d) {
  float ice_t = t.temp + 0.10f * noise::fbm3(d * 6.0f + V3{2.0f, 3.0f, 5.0f}, 4, kSeed + 45);
  if (ice_t > 0.14f) return;
  // The currents round the pole draw the loose edge out into tongues of floes.
  const float tongue = noise::ridged3(V3{d.x * 4.0f, d.y * 16.0f, d.z * 4.0f} + V3{3.0f, 0.0f, 8.0f}, 2, kSeed + 148);
  ice_t -= 0.09f * smoothstep(0.55f, 0.95f, tongue);
  const float pack = smoothstep(0.05f, -0.06f, ice_t);
  if (pack <= 0.0f) return;
  // Eddies drag the floes into bands; a finer warp breaks the straight cell
  // borders into ragged floe outlines.
  const V3 eddy{noise::fbm3(d * 4.0f + V3{1.0f, 2.0f, 3.0f}, 2, kSeed + 140),
                noise::fbm3(d * 4.0f + V3{6.0f, 1.0f, 4.0f}, 2, kSeed + 141),
                noise::fbm3(d * 4.0f + V3{3.0f, 8.0f, 2.0f}, 2, kSeed + 142)};
  const V3 rag{noise::gradient3(d * 40.0f, kSeed + 143), noise::gradient3(d * 40.0f + V3{5.0f, 0.0f, 0.0f}, kSeed + 144),
               noise::gradient3(d * 40.0f + V3{0.0f, 5.0f, 0.0f}, kSeed + 145)};
  const V3 q = d * 30.0f + eddy * 2.5f + rag * 0.35f;
  const noise::Cellular big = noise::cellular3(q, kSeed + 48);
  const noise::Cellular small = noise::cellular3(q * 2.7f + V3{4.0f, 1.0f, 7.0f}, kSeed + 49);
  const float big_h = noise::hash_unit(noise::hash_u32(big.id ^ 0x1ceu));
  const float small_h = noise::hash_unit(noise::hash_u32(small.id ^ 0x1cfu));
  // A floe is there when its own draw is under the local pack share: whole
  // floes drop out towards the edge instead of the ice fading.
  const bool big_floe = big_h < pack * 1.3f - 0.3f;
  const bool small_floe = small_h < pack * 1.15f - 0.05f;
  const float big_gap = big.f2 - big.f1, small_gap = small.f2 - small.f1;
  const float lead_w = 0.02f + 0.12f * (1.0f - pack);
  const float big_body = smoothstep(lead_w, lead_w + 0.06f, big_gap);
  const float small_body = smoothstep(0.08f, 0.18f, small_gap);
  // In the closed pack most seams have frozen over; a few leads stay open.
  const float closed = smoothstep(0.6f, 0.9f, pack);
  const float open_lead =
      closed * smoothstep(0.25f, 0.55f, noise::fbm3(d * 9.0f + V3{8.0f, 8.0f, 1.0f}, 2, kSeed + 146));
  float cover = 0.0f;
  float age = 0.0f;
  if (big_floe) {
    const float seam = 1.0f - big_body;
    cover = std::max(big_body, closed * (1.0f - open_lead * seam));
    const float floe_age = 0.55f + 0.45f * noise::hash_unit(big.id);
    age = mix(mix(0.30f, floe_age - 0.1f, closed * (1.0f - open_lead)), floe_age, big_body);
  }
  if (small_floe && small_body > cover) {
    cover = small_body;
    age = 0.35f * noise::hash_unit(small.id);
  }
  t.ice = cover;
  // Broad regions of first-year ice, greyer than the old floes around them.
  const float old_ice = smoothstep(-0.25f, 0.35f, noise::fbm3(d * 3.0f + V3{9.0f, 2.0f, 6.0f}, 2, kSeed + 147));
  t.ice_age = age * smoothstep(0.3f, 0.8f, pack) * (0.55f + 0.45f * old_ice);
  const float ridges = smoothstep(0.55f, 0.9f, noise::ridged3(d * 55.0f + V3{big_h, 0.0f, small_h} * 4.0f, 3, kSeed + 47));
  t.ridge = ridges * t.ice_age * big_body;
  // Floes stand a little proud of the water and ridges above the floes, so
  // the normal map catches their edges.
  t.elevation = t.ice * (0.012f + 0.02f * t.ice_age) + 0.015f * t.ridge;
}

// Ice sheet and snow fields with a firm edge, flow bands running out from the
// domes, crevasse fields where the ice speeds up towards the coast, blue ice
// where wind strips the snow, and the steepest peaks left bare.
void land_ice(Terrain& t, V3 d) {
  const float v = t.temp + 0.06f * t.detail + 0.06f * noise::fbm3(d * 13.0f + V3{4.0f, 7.0f, 1.0f}, 3, kSeed + 51);
  float cover = smoothstep(0.10f, 0.065f, v);
  if (cover <= 0.0f) return;
  cover *= 1.0f - smoothstep(0.72f, 0.90f, t.elevation + 0.12f * t.detail);
  t.ice = cover;
  // Flow bands: noise stretched along the meridians, which is roughly the way
  // the ice flows off the polar domes.
  // They fade towards the pole, where they would all meet in a star.
  const float r = std::sqrt(d.x * d.x + d.z * d.z) + 1e-3f;
  const V3 radial{d.x / r * 26.0f, r * 5.0f + (d.y > 0.0f ? 0.0f : 9.0f), d.z / r * 26.0f};
  const float flow = noise::fbm3(radial, 3, kSeed + 54) * smoothstep(0.12f, 0.40f, r);
  // Snow is smooth at the small scale: the fine mottling of bare ground would
  // read as cloud here, so broad drifts and the flow bands take its place.
  const float drifts = noise::fbm3(d * 9.0f + V3{6.0f, 3.0f, 8.0f}, 2, kSeed + 57);
  t.detail = mix(t.detail, 0.2f * t.detail + 0.6f * drifts + 0.2f * flow, cover);
  const float outflow = smoothstep(-0.35f, -0.05f, v) *
                        smoothstep(0.0f, 0.35f, noise::fbm3(d * 7.0f + V3{1.0f, 1.0f, 6.0f}, 2, kSeed + 58));
  // Crevasses run across the flow.
  const float crev =
      smoothstep(0.80f, 0.95f, noise::ridged3(V3{d.x * 60.0f, d.y * 180.0f, d.z * 60.0f}, 2, kSeed + 52));
  t.ridge = crev * outflow * cover;
  t.ice_age = smoothstep(0.10f, 0.55f, noise::fbm3(d * 5.5f + V3{2.0f, 9.0f, 4.0f}, 3, kSeed + 53)) * cover;
  t.elevation = std::max(0.0f, t.elevation - 0.02f * t.ridge);
}

Terrain sample_terrain(const PlanetParams& params, V3 d) {
  Terrain t{};
  const Continent c = continent_value(d);
  const float a = c.value - params.sea_level;
  t.above = a;

  if (a > 0.0f) {
    const float base = smoothstep(0.0f, 0.45f, a) * 0.28f;
    const float range = smoothstep(0.02f, 0.16f, a) *
                        saturate(0.45f + 1.4f * noise::fbm3(d * 1.9f + V3{4.4f, 0.7f, 2.2f}, 3, kSeed + 20));
    float ridge = 0.0f;
    if (range > 0.0f) {
      ridge = noise::ridged3(d * 3.4f + c.warp * 0.4f, 8, kSeed + 30);
      ridge = ridge * ridge;
    }
    const float hills = noise::fbm3(d * 11.0f, 4, kSeed + 40) * 0.035f;
    t.elevation = std::max(0.0f, base + range * ridge * 1.05f + hills * smoothstep(0.0f, 0.04f, a));
    if (a < 0.04f) {
      // Steep coasts rise straight out of the water as a low cliff.
      t.gentle = coast_gentleness(d);
      t.elevation += 0.035f * (1.0f - smoothstep(0.15f, 0.45f, t.gentle)) * smoothstep(0.0f, 0.004f, a);
    } else {
      t.gentle = 0.5f;
    }
  } else {
    t.gentle = coast_gentleness(d);
    t.depth = ocean_depth(params, d, c, t.gentle);
  }

  const float lat = std::fabs(d.y);
  const float lat_deg = std::asin(std::min(lat, 1.0f)) * (180.0f / kPi);
  t.temp = 1.0f - 1.15f * std::pow(lat, 1.7f) - 0.75f * t.elevation +
           0.12f * noise::fbm3(d * 2.7f + V3{9.0f, 1.0f, 4.0f}, 4, kSeed + 50);

  const auto band = [](float x, float centre, float width) {
    const float u = (x - centre) / width;
    return std::exp(-u * u);
  };
  t.moist = 0.5f + 0.45f * noise::fbm3(d * 1.9f + c.warp * 0.7f, 5, kSeed + 60) +
            0.32f * band(lat_deg, 0.0f, 11.0f) - 0.5f * band(lat_deg, 24.0f, 9.0f) +
            0.15f * band(lat_deg, 55.0f, 12.0f) + 0.28f * (1.0f - smoothstep(0.0f, 0.10f, a)) -
            0.22f * smoothstep(0.15f, 0.45f, a);
  t.moist = saturate(t.moist);
  t.detail = noise::fbm3(d * 38.0f, 3, kSeed + 61);
  if (a <= 0.0f && t.temp < 0.25f) sea_ice(t, d);
  if (a > 0.0f && t.temp < 0.25f) land_ice(t, d);

  if (a > 0.0f) {
    const float habitable = smoothstep(0.12f, 0.40f, t.temp) * smoothstep(0.18f, 0.40f, t.moist) *
                            (1.0f - smoothstep(0.22f, 0.45f, t.elevation));
    if (habitable > 0.0f) {
      const float coast = 1.0f + 1.2f * (1.0f - smoothstep(0.0f, 0.07f, a));
      const float region =
          smoothstep(0.0f, 0.5f, noise::fbm3(d * 3.6f + V3{7.0f, 3.0f, 1.0f}, 4, kSeed + 70) + 0.2f);
      const float people = saturate(habitable * region * coast);
      const CityLight light = city_lights(d, people, a);
      t.lights = light.intensity;
      t.light_heat = light.heat;
    }
  }
  return t;
}

struct Surface {
  Rgb albedo;
  float open_water;
  float water[4];
  float vegetation;
  Rgb night;
  float night_a;
};

Surface shade(const Terrain& t, V3 d) {
  static const Rgb reef = srgb(40, 134, 140);
  static const Rgb shallow = srgb(24, 88, 100);
  static const Rgb cold_shallow = srgb(30, 70, 78);
  static const Rgb slope = srgb(16, 58, 102);
  static const Rgb ocean = srgb(11, 38, 84);
  static const Rgb deep = srgb(7, 24, 62);
  static const Rgb abyss = srgb(4, 14, 44);
  static const Rgb silt = srgb(92, 96, 70);
  static const Rgb floe_old = srgb(218, 228, 238);
  static const Rgb floe_new = srgb(124, 146, 170);
  static const Rgb ice_blue = srgb(170, 202, 228);
  static const Rgb sand = srgb(214, 194, 150);
  static const Rgb desert = srgb(212, 168, 110);
  static const Rgb red_desert = srgb(178, 104, 62);
  static const Rgb savanna = srgb(150, 148, 78);
  static const Rgb grass = srgb(84, 122, 50);
  static const Rgb forest = srgb(36, 74, 32);
  static const Rgb jungle = srgb(24, 62, 26);
  static const Rgb taiga = srgb(44, 68, 50);
  static const Rgb tundra = srgb(122, 118, 94);
  static const Rgb rock = srgb(112, 100, 88);
  static const Rgb dark_rock = srgb(72, 66, 62);
  static const Rgb snow = srgb(222, 230, 240);
  static const Rgb firn = srgb(176, 190, 208);
  static const Rgb crevasse = srgb(110, 132, 156);
  static const Rgb light_warm = srgb(255, 176, 92);
  static const Rgb light_core = srgb(255, 232, 190);

  Surface s{};
  const float variation = 1.0f + 0.12f * t.detail;
  if (t.above <= 0.0f) {
    // Shallows: reef-bright only on warm gentle shelves, teal elsewhere,
    // then darker and bluer down the slope and over the basins.
    const float warm = smoothstep(0.40f, 0.75f, t.temp);
    Rgb c = mix(cold_shallow, shallow, smoothstep(0.10f, 0.45f, t.temp));
    c = mix(c, reef, warm * smoothstep(0.55f, 0.90f, t.gentle) * (1.0f - smoothstep(0.0f, 0.04f, t.depth)));
    c = mix(c, slope, smoothstep(0.0f, 0.13f, t.depth));
    c = mix(c, ocean, smoothstep(0.10f, 0.42f, t.depth));
    c = mix(c, deep, smoothstep(0.40f, 0.72f, t.depth));
    c = mix(c, abyss, smoothstep(0.68f, 0.98f, t.depth));
    // Water masses: greener in the cold, clearer blue in the warm gyres.
    const float mass = noise::fbm3(d * 2.4f + V3{7.7f, 0.3f, 5.5f}, 3, kSeed + 55);
    const float green = saturate(0.35f + 0.6f * mass + 0.5f * (1.0f - smoothstep(0.05f, 0.45f, t.temp)));
    c = {c.r * (1.0f - 0.12f * green), c.g * (1.0f + 0.16f * green), c.b * (1.0f - 0.10f * green)};
    c = scale(c, 1.0f + 0.05f * t.detail);
    // Sediment plumes off some gentle coasts.
    const float plume = saturate(0.2f + 0.9f * noise::fbm3(d * 7.0f + V3{3.0f, 6.0f, 2.0f}, 2, kSeed + 56));
    const float turbid =
        (1.0f - smoothstep(0.0f, 0.12f, t.depth)) * smoothstep(0.35f, 0.75f, t.gentle) * plume;
    c = mix(c, silt, 0.25f * turbid);
    Rgb ice = mix(floe_new, floe_old, t.ice_age);
    ice = mix(ice, ice_blue, 0.35f * saturate(0.5f + 0.7f * t.detail) * t.ice_age);
    ice = mix(ice, snow, 0.6f * t.ridge);
    s.albedo = mix(c, ice, t.ice);
    s.open_water = 1.0f - t.ice;
    s.water[PLANET_WATER_DEPTH] = t.depth;
    s.water[PLANET_WATER_TURBIDITY] = turbid * (1.0f - t.ice);
    s.water[PLANET_WATER_ROUGHNESS] =
        saturate(0.35f + 0.45f * noise::fbm3(d * 3.0f + V3{1.0f, 5.0f, 3.0f}, 3, kSeed + 90));
    s.water[PLANET_WATER_SEA_ICE] = t.ice;
  } else {
    const float m = t.moist, tp = t.temp;
    const float redness = noise::fbm3(d * 5.0f + V3{1.0f, 8.0f, 3.0f}, 3, kSeed + 62);
    Rgb hot = mix(desert, red_desert, smoothstep(0.0f, 0.6f, redness + 0.15f * t.detail));
    hot = mix(hot, savanna, smoothstep(0.22f, 0.40f, m));
    hot = mix(hot, grass, smoothstep(0.40f, 0.55f, m));
    hot = mix(hot, forest, smoothstep(0.55f, 0.72f, m));
    hot = mix(hot, jungle, smoothstep(0.72f, 0.9f, m) * smoothstep(0.6f, 0.9f, tp));
    const Rgb cold = mix(tundra, taiga, smoothstep(0.35f, 0.6f, m));
    Rgb c = mix(cold, hot, smoothstep(0.18f, 0.45f, tp));
    // Bare rock on high ground, beaches on warm low coasts.
    const float rocky = smoothstep(0.30f, 0.62f, t.elevation + 0.08f * t.detail);
    c = mix(c, mix(rock, dark_rock, smoothstep(0.6f, 1.0f, t.elevation)), rocky);
    // Beaches only on gentle warm coasts; steep coasts end in dark rock.
    // Both come and go along a coast, so no coastline gets an even outline.
    float beach = 0.0f, cliff = 0.0f;
    if (t.above < 0.014f) {
      const float stretch = noise::fbm3(d * 24.0f + V3{2.0f, 7.0f, 3.0f}, 2, kSeed + 63);
      beach = (1.0f - smoothstep(0.001f, 0.003f + 0.010f * t.gentle, t.above)) * smoothstep(0.55f, 0.85f, t.gentle) *
              smoothstep(0.3f, 0.5f, tp) * smoothstep(-0.15f, 0.25f, stretch);
      cliff = (1.0f - smoothstep(0.002f, 0.014f, t.above)) * (1.0f - smoothstep(0.15f, 0.40f, t.gentle)) *
              smoothstep(-0.35f, 0.1f, -stretch);
    }
    c = mix(c, sand, beach * 0.65f);
    c = mix(c, dark_rock, cliff * 0.65f);
    c = scale(c, variation);
    const float snowy = t.ice;
    Rgb ice = mix(snow, firn, saturate(0.35f + 0.9f * t.detail));
    ice = mix(ice, ice_blue, 0.7f * t.ice_age);
    ice = mix(ice, crevasse, 0.8f * t.ridge);
    s.albedo = mix(c, ice, snowy);
    s.vegetation = smoothstep(0.30f, 0.72f, m) * smoothstep(0.05f, 0.35f, tp) * (1.0f - rocky) * (1.0f - snowy) *
                   (1.0f - beach) * (1.0f - cliff);
    s.night = mix(light_warm, light_core, smoothstep(0.3f, 0.9f, t.light_heat) * smoothstep(0.2f, 0.7f, t.lights));
    s.night_a = t.lights * (1.0f - snowy);
  }
  if (s.night_a <= 0.0f) s.night = light_warm;  // keeps blocks uniform where dark
  return s;
}

// Where a point sits in a cyclone: distance from the centre as a share of
// the radius and the phase of its spiral rain bands.
struct StormPlace {
  const Storm* storm = nullptr;
  float rn = 1.0f;
  float phase = 0.0f;
};

StormPlace storm_place(const Storm& st, V3 d, float ang) {
  StormPlace out;
  out.storm = &st;
  out.rn = ang / st.radius;
  // Azimuth around the centre in a tangent frame at the centre (storms stay
  // clear of the poles, so the frame is well defined).
  const V3 e1 = noise::normalize(noise::cross(st.centre, V3{0.0f, 1.0f, 0.0f}));
  const V3 e2 = noise::cross(st.centre, e1);
  const float az = std::atan2(noise::dot(d, e2), noise::dot(d, e1));
  // Logarithmic spiral bands wound the way the storm turns, tightening
  // towards the eyewall.
  const float turn = st.twist > 0.0f ? 1.0f : -1.0f;
  out.phase = static_cast<float>(st.arms) * az + turn * 5.5f * std::log(out.rn + 0.04f);
  return out;
}

// Cloud cover inside a cyclone: a clear eye, a dense ring of overcast round
// it, spiral bands broken up by the wound noise `n` and `fine`, and thin
// cloud between the bands.
float storm_cloud(const StormPlace& sp, float n, float fine, float background) {
  const Storm& st = *sp.storm;
  const float rn = sp.rn;
  const float band = 0.5f + 0.5f * std::cos(sp.phase + 1.1f * n + 0.5f * fine);
  // Bands thin out and break up with distance, so the storm has no round
  // outline.
  const float reach = 1.0f - smoothstep(0.3f, 0.95f, rn + 0.25f * n);
  const float bands = smoothstep(0.15f, 0.9f, band) * reach * saturate(0.8f + 0.8f * n + 0.3f * (1.0f - rn));
  const float wall = st.eye * 2.2f;
  const float core = 1.0f - smoothstep(wall, wall + 0.25f, rn + 0.1f * n);
  float cloud = std::max(core, bands * (0.55f + 0.45f * (1.0f - rn)));
  cloud = std::max(cloud, (0.6f + 0.4f * smoothstep(0.3f, 0.8f, rn)) * background);
  cloud = smoothstep(0.05f, 0.8f, cloud) * (0.85f + 0.15f * fine);
  const float eye = 1.0f - smoothstep(st.eye * 0.55f, st.eye * 1.2f, rn + 0.04f * fine);
  const float influence = 1.0f - smoothstep(0.6f, 1.0f, rn);
  return mix(background, cloud, influence) * (1.0f - eye);
}

float cloud_value(const PlanetParams& params, V3 d) {
  V3 p = d;
  float storm_boost = 0.0f;
  StormPlace storm;
  for (const Storm& st : params.storms) {
    const float cosang = noise::dot(d, st.centre);
    const float cr = std::cos(st.radius);
    if (cosang <= cr) continue;
    const float ang = std::acos(std::min(cosang, 1.0f));
    const float k = 1.0f - ang / st.radius;
    // Rodrigues rotation of the sample point about the storm centre: the
    // turn grows towards the centre, winding the noise into spiral arms.
    const float theta = st.twist * k * std::sqrt(k);
    const float ct = std::cos(theta), sn = std::sin(theta);
    const V3 axis = st.centre;
    const V3 kxp = noise::cross(axis, p);
    const float kdp = noise::dot(axis, p);
    p = p * ct + kxp * sn + axis * (kdp * (1.0f - ct));
    storm_boost = std::max(storm_boost, smoothstep(0.0f, 0.6f, k));
    // Storms never overlap (they are spaced apart), so one place is enough.
    storm = storm_place(st, d, ang);
  }
  // Stretch along the rotation axis so features lie in east-west bands.
  const V3 s{p.x, p.y * 2.1f, p.z};
  const V3 warp{noise::fbm3(s * 1.7f + V3{3.0f, 1.0f, 7.0f}, 4, kSeed + 201),
                noise::fbm3(s * 1.7f + V3{8.0f, 4.0f, 2.0f}, 4, kSeed + 202),
                noise::fbm3(s * 1.7f + V3{1.0f, 9.0f, 5.0f}, 4, kSeed + 203)};
  const float n = noise::fbm3(s * 2.6f + warp * 0.55f, 8, kSeed + 210, 0.56f);
  const float fine = noise::fbm3(p * 19.0f + warp, 4, kSeed + 220);

  const float lat_deg = std::asin(std::min(std::fabs(d.y), 1.0f)) * (180.0f / kPi);
  const auto band = [](float x, float centre, float width) {
    const float u = (x - centre) / width;
    return std::exp(-u * u);
  };
  // Wet equatorial belt, dry subtropics, stormy mid-latitudes.
  const float cover = 0.60f + 0.22f * band(lat_deg, 3.0f, 8.0f) - 0.24f * band(lat_deg, 24.0f, 10.0f) +
                      0.20f * band(lat_deg, 58.0f, 14.0f) + 0.22f * storm_boost;
  const float v = n + 0.35f * fine * 0.5f + (cover - 0.5f) * 1.1f;
  float density = smoothstep(-0.12f, 0.45f, v);
  density *= 0.78f + 0.22f * fine;
  // Thin high streaks drawn out along the winds.
  const V3 sw{p.x * 0.6f, p.y * 6.0f, p.z * 0.6f};
  const float streak = smoothstep(0.15f, 0.7f, noise::fbm3(sw * 3.0f + warp, 5, kSeed + 230));
  density = std::max(density, streak * 0.35f * smoothstep(-0.4f, 0.2f, n));
  if (storm.storm) density = storm_cloud(storm, n, fine, density);
  return saturate(density);
}

}  // namespace

V3 cube_dir(int face, float s, float t) {
  const FaceBasis& b = kFaces[face];
  return noise::normalize(b.forward + b.right * s + b.up * t);
}

PlanetParams make_planet_params() {
  PlanetParams p;
  // Sea level at a fixed quantile of the continent value over evenly spread
  // directions: the ocean share stays the same whatever the noise does.
  constexpr int kSamples = 16384;
  std::vector<float> values(kSamples);
  const float golden = kPi * (3.0f - std::sqrt(5.0f));
  for (int i = 0; i < kSamples; ++i) {
    const float y = 1.0f - (static_cast<float>(i) + 0.5f) * (2.0f / static_cast<float>(kSamples));
    const float r = std::sqrt(std::max(0.0f, 1.0f - y * y));
    const float phi = golden * static_cast<float>(i);
    values[i] = continent_value(V3{r * std::cos(phi), y, r * std::sin(phi)}).value;
  }
  std::sort(values.begin(), values.end());
  p.sea_level = values[static_cast<std::size_t>(kSamples * 0.66f)];

  // Cyclones: two to four, over open ocean in the storm latitudes of both
  // hemispheres, turning the way the hemisphere's rotation makes them turn.
  // Sizes step down from one large storm, and every pair keeps well apart,
  // so no two read as a pair of eyes.
  const std::uint32_t count_hash = noise::hash_u32(kSeed ^ 0x57a7u);
  const int count = 2 + static_cast<int>(count_hash % 3u);
  for (std::uint32_t attempt = 0; attempt < 400 && static_cast<int>(p.storms.size()) < count; ++attempt) {
    const std::uint32_t h = noise::hash_u32(kSeed ^ (0x51a7u + attempt * 7919u));
    const float u0 = noise::hash_unit(h);
    const float u1 = noise::hash_unit(noise::hash_u32(h + 1u));
    const float u2 = noise::hash_unit(noise::hash_u32(h + 2u));
    const float u3 = noise::hash_unit(noise::hash_u32(h + 3u));
    const bool north = u3 < 0.5f;
    const float lat = (12.0f + 26.0f * u0) * (kPi / 180.0f) * (north ? 1.0f : -1.0f);
    const float lon = u1 * 2.0f * kPi;
    const V3 c{std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
    const std::size_t rank = p.storms.size();
    const float radius = rank == 0 ? 0.30f + 0.05f * u2 : (0.22f - 0.04f * static_cast<float>(rank)) * (0.8f + 0.4f * u2);
    if (continent_value(c).value - p.sea_level > -0.04f) continue;
    bool clear = true;
    for (const Storm& other : p.storms) {
      const float apart = std::acos(std::clamp(noise::dot(c, other.centre), -1.0f, 1.0f));
      if (apart < std::max(0.75f, 2.5f * (radius + other.radius))) clear = false;
    }
    if (!clear) continue;
    const float turn = north ? 1.0f : -1.0f;
    const float eye = 0.045f + 0.025f * noise::hash_unit(noise::hash_u32(h + 4u));
    const int arms = 2 + static_cast<int>(noise::hash_u32(h + 5u) % 2u);
    p.storms.push_back({c, radius, turn * (2.6f + 1.2f * u2), eye, arms});
  }
  return p;
}

PlanetFace generate_planet_face(const PlanetParams& params, int face, int detail_size) {
  const int n = detail_size;
  const int g = n + 2;  // one texel of border around the face for the slopes
  std::vector<Terrain> grid(static_cast<std::size_t>(g) * g);
  std::vector<V3> dirs(static_cast<std::size_t>(g) * g);
  const float step = 2.0f / static_cast<float>(n);
  for (int j = 0; j < g; ++j) {
    for (int i = 0; i < g; ++i) {
      const float s = -1.0f + (static_cast<float>(i - 1) + 0.5f) * step;
      const float t = -1.0f + (static_cast<float>(j - 1) + 0.5f) * step;
      const V3 d = cube_dir(face, s, t);
      const std::size_t k = static_cast<std::size_t>(j) * g + i;
      dirs[k] = d;
      const bool border = i == 0 || j == 0 || i == g - 1 || j == g - 1;
      if (border) {
        // Only the height is read at the border.
        const Continent c = continent_value(d);
        Terrain tt{};
        tt.above = c.value - params.sea_level;
        // Near the poles the pack ice gives water a height too.
        if (tt.above > 0.0f || std::fabs(d.y) > 0.6f) tt = sample_terrain(params, d);
        grid[k] = tt;
      } else {
        grid[k] = sample_terrain(params, d);
      }
    }
  }

  // Relief exaggeration: land height in planet radii per unit of elevation.
  constexpr float kRelief = 0.026f;
  ImageF albedo(n, n, 3), spec(n, n, 1), water(n, n, 4), night(n, n, 4);
  PlanetFace out;
  out.normal = ImageF(n, n, 2);
  out.vegetation = ImageF(n, n, 1);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const std::size_t k = static_cast<std::size_t>(j + 1) * g + (i + 1);
      const Terrain& t = grid[k];
      const V3 d = dirs[k];
      const Surface s = shade(t, d);
      float* a = albedo.at(i, j);
      a[0] = s.albedo.r;
      a[1] = s.albedo.g;
      a[2] = s.albedo.b;
      spec.at(i, j)[0] = s.open_water;
      float* w = water.at(i, j);
      for (int c = 0; c < 4; ++c) w[c] = s.water[c];
      float* nl = night.at(i, j);
      nl[0] = s.night.r;
      nl[1] = s.night.g;
      nl[2] = s.night.b;
      nl[3] = s.night_a;
      out.vegetation.at(i, j)[0] = s.vegetation;

      // Height gradient on the sphere from the four neighbours: solve for the
      // tangent vector whose dot products with the two neighbour spans give
      // the height differences.
      const std::size_t kl = k - 1, kr = k + 1, ku = k - g, kd = k + g;
      const V3 da = dirs[kr] - dirs[kl];
      const V3 db = dirs[kd] - dirs[ku];
      const float ha = (grid[kr].elevation - grid[kl].elevation) * kRelief;
      const float hb = (grid[kd].elevation - grid[ku].elevation) * kRelief;
      const float aa = noise::dot(da, da), ab = noise::dot(da, db), bb = noise::dot(db, db);
      const float det = aa * bb - ab * ab;
      V3 grad{};
      if (det > 1e-20f) {
        const float alpha = (ha * bb - hb * ab) / det;
        const float beta = (hb * aa - ha * ab) / det;
        grad = da * alpha + db * beta;
      }
      const V3 nrm = noise::normalize(d - grad);
      V3 east{d.z, 0.0f, -d.x};
      const float el = std::sqrt(noise::dot(east, east));
      east = el > 1e-4f ? east * (1.0f / el) : V3{1.0f, 0.0f, 0.0f};
      const V3 north = noise::cross(d, east);
      float* o = out.normal.at(i, j);
      o[0] = 0.5f + 0.5f * noise::dot(nrm, east);
      o[1] = 0.5f + 0.5f * noise::dot(nrm, north);
    }
  }
  out.albedo = halve(albedo);
  out.spec_mask = halve(spec);
  out.water = halve(water);
  out.night = halve(night);
  return out;
}

ImageF generate_cloud_face(const PlanetParams& params, int face, int size) {
  ImageF img(size, size, 1);
  const float step = 2.0f / static_cast<float>(size);
  for (int j = 0; j < size; ++j) {
    for (int i = 0; i < size; ++i) {
      const float s = -1.0f + (static_cast<float>(i) + 0.5f) * step;
      const float t = -1.0f + (static_cast<float>(j) + 0.5f) * step;
      img.at(i, j)[0] = cloud_value(params, cube_dir(face, s, t));
    }
  }
  return img;
}

}  // namespace zelvo::bake
