#include "tools/texgen/noise.h"

#include <cmath>

namespace zelvo::bake::noise {

V3 normalize(V3 a) {
  const float l = std::sqrt(dot(a, a));
  return l > 0.0f ? a * (1.0f / l) : V3{0.0f, 1.0f, 0.0f};
}

V3 cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

std::uint32_t hash_u32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

std::uint32_t hash3i(int x, int y, int z, std::uint32_t seed) {
  std::uint32_t h = seed * 0x9e3779b9u;
  h = hash_u32(h ^ static_cast<std::uint32_t>(x));
  h = hash_u32(h ^ static_cast<std::uint32_t>(y));
  h = hash_u32(h ^ static_cast<std::uint32_t>(z));
  return h;
}

std::uint32_t hash2i(int x, int y, std::uint32_t seed) {
  std::uint32_t h = seed * 0x9e3779b9u + 0x632be5abu;
  h = hash_u32(h ^ static_cast<std::uint32_t>(x));
  h = hash_u32(h ^ static_cast<std::uint32_t>(y));
  return h;
}

namespace {

inline float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

inline float grad3(std::uint32_t h, float x, float y, float z) {
  // The twelve cube-edge directions (and four repeats) of classic gradient noise.
  switch (h & 15u) {
    case 0: return x + y;
    case 1: return -x + y;
    case 2: return x - y;
    case 3: return -x - y;
    case 4: return x + z;
    case 5: return -x + z;
    case 6: return x - z;
    case 7: return -x - z;
    case 8: return y + z;
    case 9: return -y + z;
    case 10: return y - z;
    case 11: return -y - z;
    case 12: return x + y;
    case 13: return -x + y;
    case 14: return -y + z;
    default: return -y - z;
  }
}

inline float grad2(std::uint32_t h, float x, float y) {
  // Eight evenly spread directions.
  constexpr float d = 0.70710678f;
  switch (h & 7u) {
    case 0: return x;
    case 1: return -x;
    case 2: return y;
    case 3: return -y;
    case 4: return (x + y) * d;
    case 5: return (-x + y) * d;
    case 6: return (x - y) * d;
    default: return (-x - y) * d;
  }
}

inline int wrap(int i, int period) {
  const int m = i % period;
  return m < 0 ? m + period : m;
}

// Small fixed rotation between octaves so lattice artefacts do not line up.
inline V3 octave_turn(V3 p) {
  return {0.80f * p.x - 0.60f * p.z + 17.13f, p.y * 1.0f + 5.71f, 0.60f * p.x + 0.80f * p.z - 9.37f};
}

// Keeps the nearest and second-nearest feature distances, and the nearest id.
void keep_nearest(Cellular& c, float d, std::uint32_t id) {
  if (d < c.f1) {
    c.f2 = c.f1;
    c.f1 = d;
    c.id = id;
  } else if (d < c.f2) {
    c.f2 = d;
  }
}

}  // namespace

float gradient3(V3 p, std::uint32_t seed) {
  const float fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy), iz = static_cast<int>(fz);
  const float x = p.x - fx, y = p.y - fy, z = p.z - fz;
  const float u = fade(x), v = fade(y), w = fade(z);
  const float n000 = grad3(hash3i(ix, iy, iz, seed), x, y, z);
  const float n100 = grad3(hash3i(ix + 1, iy, iz, seed), x - 1.0f, y, z);
  const float n010 = grad3(hash3i(ix, iy + 1, iz, seed), x, y - 1.0f, z);
  const float n110 = grad3(hash3i(ix + 1, iy + 1, iz, seed), x - 1.0f, y - 1.0f, z);
  const float n001 = grad3(hash3i(ix, iy, iz + 1, seed), x, y, z - 1.0f);
  const float n101 = grad3(hash3i(ix + 1, iy, iz + 1, seed), x - 1.0f, y, z - 1.0f);
  const float n011 = grad3(hash3i(ix, iy + 1, iz + 1, seed), x, y - 1.0f, z - 1.0f);
  const float n111 = grad3(hash3i(ix + 1, iy + 1, iz + 1, seed), x - 1.0f, y - 1.0f, z - 1.0f);
  const float a = lerp(lerp(n000, n100, u), lerp(n010, n110, u), v);
  const float b = lerp(lerp(n001, n101, u), lerp(n011, n111, u), v);
  return lerp(a, b, w);
}

float fbm3(V3 p, int octaves, std::uint32_t seed, float gain) {
  float sum = 0.0f, amp = 1.0f, norm = 0.0f;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * gradient3(p, seed + static_cast<std::uint32_t>(i) * 101u);
    norm += amp;
    amp *= gain;
    p = octave_turn(p) * 2.03f;
  }
  return sum / norm * 1.6f;
}

float ridged3(V3 p, int octaves, std::uint32_t seed) {
  float sum = 0.0f, amp = 0.5f, weight = 1.0f, norm = 0.0f;
  for (int i = 0; i < octaves; ++i) {
    float r = 1.0f - std::fabs(gradient3(p, seed + static_cast<std::uint32_t>(i) * 131u));
    r *= r;
    r *= weight;
    weight = r * 2.0f;
    if (weight > 1.0f) weight = 1.0f;
    sum += r * amp;
    norm += amp;
    amp *= 0.5f;
    p = octave_turn(p) * 2.03f;
  }
  return sum / norm;
}

float gradient2p(float px, float py, int period_x, int period_y, std::uint32_t seed) {
  const float fx = std::floor(px), fy = std::floor(py);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const float x = px - fx, y = py - fy;
  const float u = fade(x), v = fade(y);
  const int x0 = wrap(ix, period_x), x1 = wrap(ix + 1, period_x);
  const int y0 = wrap(iy, period_y), y1 = wrap(iy + 1, period_y);
  const float n00 = grad2(hash2i(x0, y0, seed), x, y);
  const float n10 = grad2(hash2i(x1, y0, seed), x - 1.0f, y);
  const float n01 = grad2(hash2i(x0, y1, seed), x, y - 1.0f);
  const float n11 = grad2(hash2i(x1, y1, seed), x - 1.0f, y - 1.0f);
  return lerp(lerp(n00, n10, u), lerp(n01, n11, u), v) * 1.4f;
}

float fbm2p(float x, float y, int period_x, int period_y, int octaves, std::uint32_t seed, float gain) {
  float sum = 0.0f, amp = 1.0f, norm = 0.0f;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * gradient2p(x, y, period_x, period_y, seed + static_cast<std::uint32_t>(i) * 101u);
    norm += amp;
    amp *= gain;
    x *= 2.0f;
    y *= 2.0f;
    period_x *= 2;
    period_y *= 2;
  }
  return sum / norm * 1.4f;
}

float ridged2p(float x, float y, int period_x, int period_y, int octaves, std::uint32_t seed) {
  float sum = 0.0f, amp = 0.5f, weight = 1.0f, norm = 0.0f;
  for (int i = 0; i < octaves; ++i) {
    float r = 1.0f - std::fabs(gradient2p(x, y, period_x, period_y, seed + static_cast<std::uint32_t>(i) * 131u));
    r *= r;
    r *= weight;
    weight = r * 2.0f;
    if (weight > 1.0f) weight = 1.0f;
    sum += r * amp;
    norm += amp;
    amp *= 0.5f;
    x *= 2.0f;
    y *= 2.0f;
    period_x *= 2;
    period_y *= 2;
  }
  return sum / norm;
}

Cellular cellular2p(float px, float py, int period_x, int period_y, std::uint32_t seed) {
  const float fx = std::floor(px), fy = std::floor(py);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  Cellular c{1e9f, 1e9f, 0};
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int cx = ix + dx, cy = iy + dy;
      const std::uint32_t h = hash2i(wrap(cx, period_x), wrap(cy, period_y), seed);
      const float ox = hash_unit(h);
      const float oy = hash_unit(hash_u32(h));
      const float ddx = static_cast<float>(cx) + ox - px;
      const float ddy = static_cast<float>(cy) + oy - py;
      const float d = std::sqrt(ddx * ddx + ddy * ddy);
      keep_nearest(c, d, h);
    }
  }
  return c;
}

Cellular cellular3(V3 p, std::uint32_t seed) {
  const float fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy), iz = static_cast<int>(fz);
  Cellular c{1e9f, 1e9f, 0};
  for (int dz = -1; dz <= 1; ++dz) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const std::uint32_t h = hash3i(ix + dx, iy + dy, iz + dz, seed);
        const V3 q{static_cast<float>(ix + dx) + hash_unit(h), static_cast<float>(iy + dy) + hash_unit(hash_u32(h)),
                   static_cast<float>(iz + dz) + hash_unit(hash_u32(h + 1u))};
        const V3 d = q - p;
        const float dist = std::sqrt(dot(d, d));
        keep_nearest(c, dist, h);
      }
    }
  }
  return c;
}

}  // namespace zelvo::bake::noise
