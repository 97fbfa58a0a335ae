#pragma once
// Deterministic procedural noise for the texture generators. Everything here is
// a pure function of its arguments (integer hashing, no tables, no global
// state), so every bake produces the same bytes on every thread count.

#include <cstdint>

namespace zelvo::bake::noise {

struct V3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 normalize(V3 a);
V3 cross(V3 a, V3 b);

// The hashes are inline: the noise functions call them several hundred
// times per texel, and a call each costs more than the hash itself.
inline std::uint32_t hash_u32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}
// hash3i folds x, then y, then z into the seed, so lattice corners that share
// x (and y) can share the first steps: hash3i(x, y, z, s) ==
// hash_step(hash_step(hash_step(hash_seed3(s), x), y), z).
inline std::uint32_t hash_seed3(std::uint32_t seed) { return seed * 0x9e3779b9u; }
inline std::uint32_t hash_seed2(std::uint32_t seed) { return seed * 0x9e3779b9u + 0x632be5abu; }
inline std::uint32_t hash_step(std::uint32_t h, int v) { return hash_u32(h ^ static_cast<std::uint32_t>(v)); }
inline std::uint32_t hash3i(int x, int y, int z, std::uint32_t seed) {
  return hash_step(hash_step(hash_step(hash_seed3(seed), x), y), z);
}
inline std::uint32_t hash2i(int x, int y, std::uint32_t seed) {
  return hash_step(hash_step(hash_seed2(seed), x), y);
}
// Uniform float in [0, 1) from a hash.
inline float hash_unit(std::uint32_t h) {
  return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

// Gradient noise in three dimensions, roughly in [-1, 1].
float gradient3(V3 p, std::uint32_t seed);
// Fractal sum of gradient3 octaves (lacunarity about 2, gain `gain`).
float fbm3(V3 p, int octaves, std::uint32_t seed, float gain = 0.5f);
// Ridged fractal: sharp crests where the base noise crosses zero, in [0, 1].
float ridged3(V3 p, int octaves, std::uint32_t seed);

// Gradient noise in two dimensions, periodic with the integer lattice period
// (period_x, period_y): tiles seamlessly when one period spans the image.
float gradient2p(float x, float y, int period_x, int period_y, std::uint32_t seed);
// Fractal sum; each octave doubles the frequency and the period, so the sum
// keeps the base period.
float fbm2p(float x, float y, int period_x, int period_y, int octaves, std::uint32_t seed,
            float gain = 0.5f);
float ridged2p(float x, float y, int period_x, int period_y, int octaves, std::uint32_t seed);

// Periodic cellular noise: distances to the nearest and second-nearest
// feature points (one point per lattice cell), in cell units.
struct Cellular {
  float f1 = 0.0f;
  float f2 = 0.0f;
  std::uint32_t id = 0;  // hash of the nearest point's cell
};
Cellular cellular2p(float x, float y, int period_x, int period_y, std::uint32_t seed);
// The same in three dimensions (not periodic).
Cellular cellular3(V3 p, std::uint32_t seed);

}  // namespace zelvo::bake::noise
