/*
 * Pins down the exact arithmetic of the draw functions and the number of engine outputs they
 * consume, because one extra or missing output would shift all later draws from the same engine.
 * The detail forms are fed a ScriptedEngine, so chosen bits lead to a result that can be worked
 * out by hand. The other forms run on std::mt19937 beside a copy of the engine. Comparing the two
 * engines afterwards shows whether the draw count was right, since equal states mean equal numbers
 * of outputs taken from the same start.
 */
#include "sim/random.h"

#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Hands out chosen outputs and counts how many were taken.
struct ScriptedEngine {
  using result_type = std::uint32_t;
  // The full 32-bit range is declared here, so a draw function can use an output as 32 uniform
  // bits without rescaling it.
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return 0xFFFFFFFFu; }
  explicit ScriptedEngine(std::initializer_list<std::uint32_t> v) : outputs(v) {}
  result_type operator()() {
    EXPECT_LT(taken, outputs.size()) << "drew more outputs than scripted";
    // Once the script runs out this yields 0 and leaves taken alone, so the test fails through the
    // expectation above instead of reading past the vector.
    return taken < outputs.size() ? outputs[taken++] : 0u;
  }
  std::vector<std::uint32_t> outputs;
  std::size_t taken = 0;
};

// The result is the output times 2^-32, rounded to float and held below 1: 0x40000000 is 2^30,
// which gives 0.25. The largest outputs round to 2^32 as floats, so without the hold they would
// return exactly 1.
TEST(UniformFloat, ExactValuesForChosenOutputs) {
  struct Case {
    std::uint32_t x;
    float u;
  };
  const Case cases[] = {
      {0u, 0.0f},
      {1u, 2.3283064e-10f},
      {0x80000000u, 0.5f},
      {0x40000000u, 0.25f},
      {0xFFFFFF7Fu, 0.99999994f},  // rounds down to the float below 2^32
      {0xFFFFFF80u, 0.99999994f},  // rounds up to 2^32: would be 1
      {0xFFFFFFFFu, 0.99999994f},  // would be 1
  };
  for (const Case& c : cases) {
    ScriptedEngine e{c.x};
    EXPECT_EQ(detail::uniform_float(e), c.u) << std::hex << c.x;
    EXPECT_EQ(e.taken, 1u);
  }
}

TEST(UniformFloat, RangeUsesTheSinglePrecisionDifference) {
  std::mt19937 rng(7);
  std::mt19937 copy = rng;
  const float u = detail::unit_float_from_bits(static_cast<std::uint32_t>(copy()));
  const float v = uniform_float(rng, 0.18f, 0.42f);
  // The width 0.42f - 0.18f is taken in float and comes out as 0.23999998f, not 0.24f. Exact
  // equality would expose a width computed in double.
  EXPECT_EQ(v, 0.18f + 0.23999998f * u);
  EXPECT_TRUE(rng == copy) << "one output per draw";
}

TEST(UniformFloat, NeverReachesOne) {
  std::mt19937 rng(12345);
  for (int i = 0; i < 100000; ++i) {
    const float u = uniform_float(rng);
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
  }
}

// With n = b - a + 1, the output is multiplied by n in 64 bits. The high word is the offset from
// a, and a low word below 2^32 mod n forces a redraw to remove bias. For n = 6, 0xFFFFFFFF * 6 =
// 0x5'FFFFFFFA gives 5 at once. For a power of two the remainder is 0, so nothing is rejected. The
// whole 32-bit range has n = 2^32, which does not fit in 32 bits, and the output itself becomes
// the offset.
TEST(UniformInt, MultiplyAndRejectOnChosenOutputs) {
  struct Case {
    const char* what;
    std::int32_t a, b;
    std::vector<std::uint32_t> outputs;
    std::int32_t result;
  };
  const Case cases[] = {
      {"power of two: top bits of one output", 0, 3, {0xC0000000u}, 3},
      {"power of two never redraws", 0, 3, {0u}, 0},
      {"accepted at once", 0, 5, {1u}, 0},
      {"high word is the result", 0, 5, {0xFFFFFFFFu}, 5},
      // 0x2AAAAAAB * 6 = 0x1'00000002: low word 2 < 2^32 mod 6 = 4, drawn again.
      {"low word below 2^32 mod n draws again", 0, 5, {0x2AAAAAABu, 0x80000001u}, 3},
      {"zero output rejected for n = 6", 0, 5, {0u, 0xFFFFFFFFu}, 5},
      {"offset by a", -3, 4, {0x80000000u}, 1},
      {"single value still draws", 9, 9, {0x12345678u}, 9},
      {"whole 32-bit range", INT32_MIN, INT32_MAX, {0x80000005u}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedEngine e{};
    e.outputs = c.outputs;
    EXPECT_EQ(detail::uniform_int(e, c.a, c.b), c.result);
    // Equal counts prove that a redraw happened where two outputs are scripted and did not happen
    // elsewhere.
    EXPECT_EQ(e.taken, c.outputs.size());
  }
}

TEST(UniformInt, ReversedRangeReturnsLowBoundWithoutDrawing) {
  ScriptedEngine e{};
  EXPECT_EQ(detail::uniform_int(e, 4, 1), 4);
  EXPECT_EQ(e.taken, 0u);
}

TEST(UniformInt, StaysInRangeAndReachesEveryValue) {
  std::mt19937 rng(99);
  std::array<int, 8> seen{};
  for (int i = 0; i < 20000; ++i) {
    const std::int32_t v = uniform_int(rng, -3, 4);
    // These two checks abort the test on failure, which keeps the index v + 3 below inside the
    // eight counters.
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 4);
    ++seen[static_cast<std::size_t>(v + 3)];
  }
  // An even spread puts about 20000 / 8 = 2500 draws in a counter, so 2000 leaves ample room for
  // chance.
  for (int count : seen) EXPECT_GT(count, 2000);
}

// The first output sets y = 2u - 1 and the second the angle around the Y axis. A first output of 0
// gives y = -1, where the horizontal radius is 0 and the angle no longer matters.
TEST(RandomUnitDirection, TwoDrawsYThenAngle) {
  {
    ScriptedEngine e{0u, 0u};
    EXPECT_EQ(detail::random_unit_direction(e), glm::vec3(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(e.taken, 2u);
  }
  {
    ScriptedEngine e{0x80000000u, 0x40000000u};  // y = 0, phi = pi/2
    const glm::vec3 d = detail::random_unit_direction(e);
    EXPECT_EQ(d.y, 0.0f);
    EXPECT_EQ(d.x, std::cos(6.2831855f * 0.25f));
    EXPECT_EQ(d.z, std::sin(6.2831855f * 0.25f));
  }
  std::mt19937 rng(3);
  std::mt19937 copy = rng;
  for (int i = 0; i < 1000; ++i) {
    const glm::vec3 d = random_unit_direction(rng);
    ASSERT_NEAR(glm::length(d), 1.0f, 1e-6f);
  }
  copy.discard(2000);
  EXPECT_TRUE(rng == copy);
}

TEST(WeightedIndex, FewerThanTwoWeightsDrawNothing) {
  ScriptedEngine e{};
  // An empty list also returns 0, so a caller cannot take the result as proof that an element
  // exists.
  EXPECT_EQ(detail::weighted_index(e, std::span<const double>{}), 0u);
  const double one[] = {5.0};
  EXPECT_EQ(detail::weighted_index(e, one), 0u);
  EXPECT_EQ(e.taken, 0u);
}

// The draw is compared with running sums of the normalised weights, and the first sum not below it
// wins. Weights 1 and 3 give sums 0.25 and 1: a high word of 0x40000000 is exactly 0.25 and picks
// index 0, while a low word of 0x800 adds 2^-53 and picks index 1.
TEST(WeightedIndex, CumulativeWeightsAgainstATwoOutputDouble) {
  struct Case {
    const char* what;
    std::vector<double> weights;
    std::uint32_t low, high;
    std::size_t index;
  };
  const Case cases[] = {
      {"exactly on the first boundary", {1.0, 3.0}, 0u, 0x40000000u, 0},
      {"just past the first boundary", {1.0, 3.0}, 0x800u, 0x40000000u, 1},
      {"zero weight is skipped", {0.0, 1.0, 0.0}, 5u, 0u, 1},
      {"largest draw takes the last index", {1.0, 1.0, 1.0}, 0xFFFFFFFFu, 0xFFFFFFFFu, 2},
      {"low word comes first", {1.0, 1.0}, 0xFFFFFFFFu, 0x7FFFFFFFu, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedEngine e{c.low, c.high};
    EXPECT_EQ(detail::weighted_index(e, c.weights), c.index);
    EXPECT_EQ(e.taken, 2u);
  }
  // The largest pair of words would round to 1, so the result is held at the double just below it.
  EXPECT_EQ(detail::unit_double_from_bits(0xFFFFFFFFu, 0xFFFFFFFFu), 0.99999999999999989);
  EXPECT_EQ(detail::unit_double_from_bits(0u, 0x80000000u), 0.5);
}

TEST(ShuffleInPlace, FisherYatesFromTheLastIndexDown) {
  // n = 4: U{0..3}, U{0..2}, U{0..1}; every range here is accepted at once.
  std::mt19937 rng(2024);
  std::mt19937 reference = rng;
  std::array<int, 4> items = {10, 11, 12, 13};
  shuffle_in_place(std::span<int>(items), rng);

  std::array<int, 4> expected = {10, 11, 12, 13};
  for (std::size_t i = 3; i > 0; --i) {
    // The bound i is inclusive, so an item may stay in place. Drawing from 0 to i - 1 would rule
    // out some orders.
    const auto j = static_cast<std::size_t>(uniform_int(reference, 0, static_cast<std::int32_t>(i)));
    std::swap(expected[i], expected[j]);
  }
  EXPECT_EQ(items, expected);
  EXPECT_TRUE(rng == reference);

  std::array<int, 1> single = {1};
  std::mt19937 untouched = rng;
  shuffle_in_place(std::span<int>(single), rng);
  EXPECT_TRUE(rng == untouched) << "one item needs no draw";
}

TEST(RandomDraws, PinnedSequenceForTheDefaultSeed) {
  // Guards the draw forms against accidental change: these values follow from
  // the standard's MT19937 sequence alone, whatever library runs them.
  std::mt19937 rng;  // seed 5489: first outputs 3499211612, 581869302
  // 3499211612 rounds to the float 3499211520, times 2^-32: 0x3f5091bb.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(uniform_float(rng)), 0x3f5091bbu);
  // 581869302 * 10 = 5818693020: high word 1, low word 1523725724, not below
  // 2^32 mod 10 = 6, so no redraw.
  EXPECT_EQ(uniform_int(rng, 0, 9), 1);
  // Each draw took exactly one output.
  std::mt19937 reference;
  reference.discard(2);
  EXPECT_TRUE(rng == reference);
}

}  // namespace
}  // namespace zelvo
