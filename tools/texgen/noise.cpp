/*
 * Seeded gradient, fractal, ridged and cellular noise over hashed integer lattices. A sample
 * floors its point to a cell, hashes the corners or cells around it, then blends their gradients
 * or keeps the nearest feature points; the fractal forms sum octaves of this at rising frequency.
 * The functions ending in 2p wrap their lattice at a period so tiles join, while the 3D ones do
 * not repeat by design and suit points on a sphere. No state is kept here between calls.
 */
#include "tools/texgen/noise.h"

#include <bit>
#include <cmath>

namespace zelvo::bake::noise {

// A zero vector has no direction, so it yields +y instead of dividing by zero.
V3 normalize(V3 a) {
  const float l = std::sqrt(dot(a, a));
  return l > 0.0f ? a * (1.0f / l) : V3{0.0f, 1.0f, 0.0f};
}

V3 cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

namespace {

// Quintic blend whose first and second derivatives are zero at 0 and 1, so neighbouring cells meet
// without a visible crease. It maps 0.5 to 0.5.
inline float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

// The twelve cube-edge directions (and four repeats) of classic gradient
// noise, as table lookups rather than a switch: the hash makes the branch
// unpredictable. Entry h picks the first and second operands (0 x, 1 y, 2 z)
// and their sign bits; a negated operand plus the other is bit-exact with the
// written-out "-x + y" / "x - y" forms.
constexpr std::uint8_t kGradA[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1};
constexpr std::uint8_t kGradB[16] = {1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 2, 2};
constexpr std::uint32_t kNeg = 0x80000000u;
constexpr std::uint32_t kGradSignA[16] = {0, kNeg, 0, kNeg, 0, kNeg, 0, kNeg, 0, kNeg, 0, kNeg, 0, kNeg, kNeg, kNeg};
constexpr std::uint32_t kGradSignB[16] = {0, 0, kNeg, kNeg, 0, 0, kNeg, kNeg, 0, 0, kNeg, kNeg, 0, 0, 0, kNeg};

inline float flip(float v, std::uint32_t sign) { return std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) ^ sign); }

// Only the low four bits of the hash choose the gradient. For h = 9 the tables give operand y
// negated and operand z as is, so the result is -y + z.
inline float grad3(std::uint32_t h, float x, float y, float z) {
  const float p[3] = {x, y, z};
  const std::uint32_t i = h & 15u;
  return flip(p[kGradA[i]], kGradSignA[i]) + flip(p[kGradB[i]], kGradSignB[i]);
}

// floor for the coordinates the generators use (well inside the int range);
// std::floor is a library call without SSE4.1.
inline int floor_int(float v) {
  // The cast truncates towards zero, which is one too high for negative fractions: -1.3 casts to
  // -1, and being below that returns -2, while -2.0 stays -2.
  const int i = static_cast<int>(v);
  return v < static_cast<float>(i) ? i - 1 : i;
}

// The sum of ridged octaves: each octave's ridge (one minus the magnitude of
// its noise, squared) is weighted by the one before, so ridges gather where
// earlier octaves had theirs; amplitudes halve from 0.5.
struct RidgeSum {
  float sum = 0.0f, amp = 0.5f, weight = 1.0f, norm = 0.0f;

  // The weight carries over from octave to octave, so the order of calls matters. An octave of 0.5
  // gives r = 0.25 and weight 0.5, so a following octave of 0 adds only half its full ridge. An
  // octave of magnitude 1 sets the weight to 0 and silences all later ones.
  void add(float octave) {
    float r = 1.0f - std::fabs(octave);
    r *= r;
    r *= weight;
    weight = r * 2.0f;
    if (weight > 1.0f) weight = 1.0f;
    sum += r * amp;
    norm += amp;
    amp *= 0.5f;
  }
  // Dividing by the summed amplitudes makes the scale independent of the octave count. At least
  // one octave must have been added, or this is 0 / 0.
  float value() const { return sum / norm; }
};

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

// The % operator keeps the sign of the dividend, so negative cells need the extra period: wrap(-1,
// 8) is 7. The period must be positive.
inline int wrap(int i, int period) {
  const int m = i % period;
  return m < 0 ? m + period : m;
}

// Small fixed rotation between octaves so lattice artefacts do not line up.
inline V3 octave_turn(V3 p) {
  // Turns about the y axis; 0.8 and 0.6 keep lengths unchanged, so frequency grows only by the
  // caller's factor. The offsets move the origin, where every octave would otherwise land on a
  // lattice point and give zero together.
  return {0.80f * p.x - 0.60f * p.z + 17.13f, p.y * 1.0f + 5.71f, 0.60f * p.x + 0.80f * p.z - 9.37f};
}

// Keeps the nearest and second-nearest feature distances, and the nearest id.
void keep_nearest(Cellular& c, float d, std::uint32_t id) {
  // The old nearest distance has to move to f2 before f1 is overwritten. On a tie with f1 the
  // earlier id stays.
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
  const int ix = floor_int(p.x), iy = floor_int(p.y), iz = floor_int(p.z);
  const float x = p.x - static_cast<float>(ix), y = p.y - static_cast<float>(iy), z = p.z - static_cast<float>(iz);
  const float u = fade(x), v = fade(y), w = fade(z);
  // The eight corner hashes share their x and y steps.
  const std::uint32_t s0 = hash_seed3(seed);
  // Two x steps, four y steps and eight z steps make 14 in all, against 24 if each corner were
  // hashed from the seed.
  const std::uint32_t hx0 = hash_step(s0, ix), hx1 = hash_step(s0, ix + 1);
  const std::uint32_t h00 = hash_step(hx0, iy), h10 = hash_step(hx1, iy);
  const std::uint32_t h01 = hash_step(hx0, iy + 1), h11 = hash_step(hx1, iy + 1);
  // Each corner's gradient is applied to the offset from that corner to the point, hence the -1 on
  // every axis where the corner is the far one.
  const float n000 = grad3(hash_step(h00, iz), x, y, z);
  const float n100 = grad3(hash_step(h10, iz), x - 1.0f, y, z);
  const float n010 = grad3(hash_step(h01, iz), x, y - 1.0f, z);
  const float n110 = grad3(hash_step(h11, iz), x - 1.0f, y - 1.0f, z);
  const float n001 = grad3(hash_step(h00, iz + 1), x, y, z - 1.0f);
  const float n101 = grad3(hash_step(h10, iz + 1), x - 1.0f, y, z - 1.0f);
  const float n011 = grad3(hash_step(h01, iz + 1), x, y - 1.0f, z - 1.0f);
  const float n111 = grad3(hash_step(h11, iz + 1), x - 1.0f, y - 1.0f, z - 1.0f);
  const float a = lerp(lerp(n000, n100, u), lerp(n010, n110, u), v);
  const float b = lerp(lerp(n001, n101, u), lerp(n011, n111, u), v);
  return lerp(a, b, w);
}

// Dividing by the summed amplitudes keeps the range steady across octave counts and gains; three
// octaves at gain 0.6 divide by 1.96. The factor 1.6 then widens the result. Zero octaves would
// give 0 / 0.
float fbm3(V3 p, int octaves, std::uint32_t seed, float gain) {
  float sum = 0.0f, amp = 1.0f, norm = 0.0f;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * gradient3(p, seed + static_cast<std::uint32_t>(i) * 101u);
    norm += amp;
    amp *= gain;
    // A factor slightly off 2 also keeps the lattices of successive octaves from lining up.
    p = octave_turn(p) * 2.03f;
  }
  return sum / norm * 1.6f;
}

float ridged3(V3 p, int octaves, std::uint32_t seed) {
  RidgeSum ridges;
  for (int i = 0; i < octaves; ++i) {
    ridges.add(gradient3(p, seed + static_cast<std::uint32_t>(i) * 131u));
    p = octave_turn(p) * 2.03f;
  }
  return ridges.value();
}

float gradient2p(float px, float py, int period_x, int period_y, std::uint32_t seed) {
  const int ix = floor_int(px), iy = floor_int(py);
  const float x = px - static_cast<float>(ix), y = py - static_cast<float>(iy);
  const float u = fade(x), v = fade(y);
  // Only the hashed indices wrap; the offsets x and y keep the unwrapped cell. With a period of 4,
  // both 3.5 and -0.5 use columns 3 and 0 at offset 0.5, so they give the same value.
  const int x0 = wrap(ix, period_x), x1 = wrap(ix + 1, period_x);
  const int y0 = wrap(iy, period_y), y1 = wrap(iy + 1, period_y);
  const std::uint32_t s0 = hash_seed2(seed);
  const std::uint32_t hx0 = hash_step(s0, x0), hx1 = hash_step(s0, x1);
  const float n00 = grad2(hash_step(hx0, y0), x, y);
  const float n10 = grad2(hash_step(hx1, y0), x - 1.0f, y);
  const float n01 = grad2(hash_step(hx0, y1), x, y - 1.0f);
  const float n11 = grad2(hash_step(hx1, y1), x - 1.0f, y - 1.0f);
  return lerp(lerp(n00, n10, u), lerp(n01, n11, u), v) * 1.4f;
}

// Coordinates and periods double together, so each octave still closes on the same tile: a period
// of 4 becomes 8, then 16. The turn and the 2.03 step of the 3D version would break that seam.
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
  RidgeSum ridges;
  for (int i = 0; i < octaves; ++i) {
    ridges.add(gradient2p(x, y, period_x, period_y, seed + static_cast<std::uint32_t>(i) * 131u));
    x *= 2.0f;
    y *= 2.0f;
    period_x *= 2;
    period_y *= 2;
  }
  return ridges.value();
}

Cellular cellular2p(float px, float py, int period_x, int period_y, std::uint32_t seed) {
  const int ix = floor_int(px), iy = floor_int(py);
  Cellular c{1e9f, 1e9f, 0};
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int cx = ix + dx, cy = iy + dy;
      // The hash uses the wrapped cell but the position below uses the unwrapped one. With a
      // period of 4 and px = 3.9, cell 4 borrows the point of cell 0 yet sits just to the right,
      // so distances and ids carry on across the seam.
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
  const int ix = floor_int(p.x), iy = floor_int(p.y), iz = floor_int(p.z);
  Cellular c{1e9f, 1e9f, 0};
  const std::uint32_t s0 = hash_seed3(seed);
  // Holds the hash after the x and y steps for the nine columns, indexed dy first, so the main
  // loop adds only the z step.
  std::uint32_t hxy[3][3];
  for (int dx = -1; dx <= 1; ++dx) {
    const std::uint32_t hx = hash_step(s0, ix + dx);
    for (int dy = -1; dy <= 1; ++dy) hxy[dy + 1][dx + 1] = hash_step(hx, iy + dy);
  }
  for (int dz = -1; dz <= 1; ++dz) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const std::uint32_t h = hash_step(hxy[dy + 1][dx + 1], iz + dz);
        // The z offset rehashes h + 1 because rehashing h again would repeat the y offset and put
        // every feature point on a diagonal plane of its cell.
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
