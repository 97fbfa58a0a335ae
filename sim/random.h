#pragma once
// The game's random draws. Every random decision of the simulation and the
// asteroid field goes through these helpers on the simulation's MT19937, so a
// seed reproduces a run on any standard library: the std distributions
// (uniform_*_distribution, generate_canonical, shuffle) are implementation
// defined and are never used.
//
// The order and number of draws is part of each caller's behaviour. Never put
// two draws in one expression or argument list: the evaluation order would be
// unspecified.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <utility>

#include <glm/vec3.hpp>

namespace zelvo {

// U: one output scaled into [0, 1); an output that rounds to 1 gives the
// largest float below 1.
float uniform_float(std::mt19937& rng);

// a + (b - a) * U, the difference taken in single precision.
float uniform_float(std::mt19937& rng, float a, float b);

// U{a..b}: uniform integer in the closed range [a, b], by the unbiased
// multiply-and-reject method. Requires a <= b; a reversed range returns a
// without drawing.
std::int32_t uniform_int(std::mt19937& rng, std::int32_t a, std::int32_t b);

// Uniform unit vector from exactly two draws: y = 2U - 1, then phi = 2*pi*U.
glm::vec3 random_unit_direction(std::mt19937& rng);

// 2U - 1: uniform in [-1, 1) from one draw.
float signed_unit(std::mt19937& rng);

// Up to `scale` either way along each axis: scale * (2U - 1) for z, then y,
// then x (three draws, in that order).
glm::vec3 signed_jitter_zyx(float scale, std::mt19937& rng);

// Index drawn with probability proportional to its weight (weights must be
// non-negative with a positive sum). Fewer than two weights give 0 without a
// draw; otherwise exactly two outputs make one double in [0, 1).
std::size_t weighted_index(std::mt19937& rng, std::span<const double> weights);

// Fisher-Yates: for i from the last index down to 1, swap item i with item
// U{0..i}. n - 1 integer draws for n items.
template <class T>
void shuffle_in_place(std::span<T> items, std::mt19937& rng);

namespace detail {

inline constexpr float kLargestFloatBelowOne = 0.99999994f;
inline constexpr double kLargestDoubleBelowOne = 0.99999999999999989;

// Pure conversions, shared by the engine-generic draws below.
inline float unit_float_from_bits(std::uint32_t x) {
  const float u = static_cast<float>(x) * 2.3283064e-10f;  // 2^-32, exact
  return u >= 1.0f ? kLargestFloatBelowOne : u;
}

inline double unit_double_from_bits(std::uint32_t low, std::uint32_t high) {
  const double sum = static_cast<double>(low) + static_cast<double>(high) * 4294967296.0;
  const double u = sum * 5.421010862427522e-20;  // 2^-64, exact
  return u >= 1.0 ? kLargestDoubleBelowOne : u;
}

// Generic over any engine that yields 32-bit outputs, so tests can script the
// outputs; the game instantiates them with std::mt19937 only.
template <class Engine>
std::uint32_t next_bits(Engine& rng) {
  static_assert(Engine::min() == 0 && Engine::max() == 0xFFFFFFFFu,
                "draws assume an engine with full 32-bit outputs");
  return static_cast<std::uint32_t>(rng());
}

template <class Engine>
float uniform_float(Engine& rng) {
  return unit_float_from_bits(next_bits(rng));
}

template <class Engine>
std::int32_t uniform_int(Engine& rng, std::int32_t a, std::int32_t b) {
  if (b < a) return a;
  const std::uint64_t n = static_cast<std::uint64_t>(static_cast<std::int64_t>(b) - a) + 1u;
  if (n > 0xFFFFFFFFu) {
    // The whole 32-bit range: one output is already uniform.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + next_bits(rng));
  }
  std::uint64_t product = static_cast<std::uint64_t>(next_bits(rng)) * n;
  auto low = static_cast<std::uint32_t>(product);
  if (low < n) {
    // 2^32 mod n; outputs whose low word falls below it would bias the result.
    const auto threshold = static_cast<std::uint32_t>((0x100000000ull - n) % n);
    while (low < threshold) {
      product = static_cast<std::uint64_t>(next_bits(rng)) * n;
      low = static_cast<std::uint32_t>(product);
    }
  }
  const auto offset = static_cast<std::uint32_t>(product >> 32);
  return static_cast<std::int32_t>(static_cast<std::int64_t>(a) + offset);
}

template <class Engine>
glm::vec3 random_unit_direction(Engine& rng) {
  const float y = 2.0f * uniform_float(rng) - 1.0f;
  const float phi = 6.2831855f * uniform_float(rng);
  const float s = std::sqrt(std::max(0.0f, 1.0f - y * y));
  return {s * std::cos(phi), y, s * std::sin(phi)};
}

// The cumulative normalised weights with the last forced to 1; the first index
// whose cumulative weight is not below the draw wins.
template <class Engine>
std::size_t weighted_index(Engine& rng, std::span<const double> weights) {
  if (weights.size() < 2) return 0;
  double sum = 0.0;
  for (const double w : weights) sum += w;
  const std::uint32_t low = next_bits(rng);
  const std::uint32_t high = next_bits(rng);
  const double u = unit_double_from_bits(low, high);
  double cumulative = 0.0;
  for (std::size_t i = 0; i + 1 < weights.size(); ++i) {
    cumulative += weights[i] / sum;
    if (cumulative >= u) return i;
  }
  return weights.size() - 1;
}

}  // namespace detail

template <class T>
void shuffle_in_place(std::span<T> items, std::mt19937& rng) {
  if (items.size() < 2) return;
  for (std::size_t i = items.size() - 1; i > 0; --i) {
    const auto j = static_cast<std::size_t>(uniform_int(rng, 0, static_cast<std::int32_t>(i)));
    using std::swap;
    swap(items[i], items[j]);
  }
}

}  // namespace zelvo
