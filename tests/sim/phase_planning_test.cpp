/*
 * Checks the planning of level phases, which turns a phase number, a difficulty and a std::mt19937
 * into a PhaseSpec with its spawn batches. Some tests call roll_phase for a whole plan, others the
 * detail functions that choose kind, scenario, front, count or material. Randomness comes from the
 * engine passed in, so comparing it with a copy shows how many numbers a step drew; that count
 * matters because one extra draw shifts the later choices of a run. Tests that need a particular
 * random plan search for a seed with find_phase, the others loop over seeds or use fixed ones.
 */
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "sim/level_director.h"

namespace zelvo {
namespace {

// Rolls phase `phase` at `difficulty` with seeds 0, 1, 2 ... until `want` holds.
// The search is deterministic, so a found seed is the same on every run.
PhaseSpec find_phase(int phase, float difficulty, const std::function<bool(const PhaseSpec&)>& want,
                     std::uint32_t* seed_out = nullptr) {
  // Each try gets a new engine, so a result depends on its own seed and not on how many tries came
  // before.
  for (std::uint32_t seed = 0; seed < 20000; ++seed) {
    std::mt19937 rng(seed);
    PhaseSpec spec = roll_phase(phase, difficulty, rng);
    if (want(spec)) {
      // The caller may leave out seed_out when only the plan matters.
      if (seed_out != nullptr) *seed_out = seed;
      return spec;
    }
  }
  // ADD_FAILURE is used because the fatal macros need a function that returns void. The test goes
  // on with an empty plan, so callers assert on batch_count before they index the batches.
  ADD_FAILURE() << "no seed gives the wanted phase " << phase << " at difficulty " << difficulty;
  return PhaseSpec{};
}

// Equality of std::mt19937 compares the whole internal state. Two engines from the same seed are
// equal here only if they have made the same number of draws.
bool same_engine(const std::mt19937& a, const std::mt19937& b) { return a == b; }

// Phase 0 is the same for any seed apart from the seed stored in its batch, which is the engine's
// first output unchanged.
TEST(PhasePlanning, OpeningPhaseIsAFixedDriftWhoseOnlyDrawIsTheBatchSeed) {
  for (std::uint32_t seed : {1u, 77u, 4242u}) {
    std::mt19937 rng(seed);
    std::mt19937 expect = rng;
    // This also moves `expect` on by one draw, so it becomes the state that the real engine must
    // reach.
    const std::uint32_t first_output = static_cast<std::uint32_t>(expect());

    const PhaseSpec spec = roll_phase(0, 0.0f, rng);
    EXPECT_TRUE(same_engine(rng, expect)) << "phase 0 must draw exactly one output";

    EXPECT_EQ(spec.kind, PhaseKind::Calm);
    EXPECT_EQ(spec.scenario, 0);
    EXPECT_STREQ(kScenarios[spec.scenario].name, "DRIFT");
    EXPECT_FLOAT_EQ(spec.duration, 35.0f);
    EXPECT_FLOAT_EQ(spec.spawn_distance, 3.0f);
    EXPECT_FLOAT_EQ(spec.telegraph_lead, 0.4f);
    EXPECT_FLOAT_EQ(spec.intermission, 0.4f);
    EXPECT_EQ(spec.enemy_groups, 0);
    ASSERT_EQ(spec.batch_count, 1);
    const SpawnBatch& b = spec.batches[0];
    EXPECT_EQ(b.front, Front::NearCluster);
    EXPECT_FLOAT_EQ(b.params.spread, 0.35f);
    EXPECT_EQ(b.count, 10);
    EXPECT_FLOAT_EQ(b.size, 0.26f);
    EXPECT_EQ(b.material, AsteroidMaterial::Rock);
    EXPECT_FLOAT_EQ(b.delay, 0.0f);
    EXPECT_FLOAT_EQ(b.toughness, 1.0f);
    EXPECT_EQ(b.seed, first_output);
  }
}

// The difficulty changes only the number of enemy groups. The limit is inclusive: 1.99 gives one
// group and 2.0 gives two.
TEST(PhasePlanning, PhaseTwoIsAlwaysStalkersWithHunterGroups) {
  for (float d : {0.0f, 0.7f, 1.99f, 2.0f, 3.5f}) {
    for (std::uint32_t seed = 0; seed < 20; ++seed) {
      std::mt19937 rng(seed);
      const PhaseSpec spec = roll_phase(2, d, rng);
      EXPECT_EQ(spec.kind, PhaseKind::Hostiles);
      EXPECT_EQ(spec.scenario, 7);
      EXPECT_TRUE(has_flag(spec.extra_flags, ScenarioFlag::Hunters));
      EXPECT_EQ(spec.enemy_groups, d >= 2.0f ? 2 : 1) << "difficulty " << d;
      EXPECT_FLOAT_EQ(spec.spawn_distance, 15.0f);
      EXPECT_FLOAT_EQ(spec.telegraph_lead, 1.0f);
    }
  }
}

// Phases 3, 7 and 11 have a fixed kind, which changes at difficulty 1.0 inclusive: 0.99 is still
// HeavyRocks. As nothing is drawn, the engine's seed has no effect here.
TEST(PhasePlanning, EveryFourthPhaseIsHeavyRocksUntilDifficultyOneThenChaos) {
  struct Case {
    int phase;
    float difficulty;
    PhaseKind kind;
  };
  const Case cases[] = {
      {3, 0.0f, PhaseKind::HeavyRocks}, {3, 0.99f, PhaseKind::HeavyRocks},
      {3, 1.0f, PhaseKind::Chaos},      {7, 0.5f, PhaseKind::HeavyRocks},
      {7, 1.2f, PhaseKind::Chaos},      {11, 2.0f, PhaseKind::Chaos},
  };
  for (const Case& c : cases) {
    std::mt19937 rng(9);
    std::mt19937 before = rng;
    EXPECT_EQ(detail::roll_kind(c.phase, c.difficulty, rng), c.kind) << c.phase << " at " << c.difficulty;
    EXPECT_TRUE(same_engine(rng, before)) << "fixed kinds draw nothing";
  }
}

// Phase 5 is not one of the phases with a fixed kind, so its kind is rolled. The expected table is
// written out again here, and any change to the odds has to be made in both places.
TEST(PhasePlanning, RolledKindFollowsTheDifficultyBands) {
  // Expected kind for the first uniform float u of the engine, by difficulty band.
  auto expected = [](float d, float u) {
    // The same u can mean different kinds in different bands: 0.6 is SmallRocks below difficulty
    // 0.5 and Hostiles from there on.
    if (d < 0.5f) return u < 0.55f ? PhaseKind::Calm : u < 0.75f ? PhaseKind::SmallRocks : PhaseKind::Hostiles;
    if (d < 1.5f) {
      return u < 0.25f ? PhaseKind::Calm
             : u < 0.5f ? PhaseKind::HeavyRocks
             : u < 0.8f ? PhaseKind::Hostiles
                        : PhaseKind::SmallRocks;
    }
    return u < 0.2f    ? PhaseKind::Calm
           : u < 0.5f  ? PhaseKind::HeavyRocks
           : u < 0.75f ? PhaseKind::Hostiles
           : u < 0.9f  ? PhaseKind::SmallRocks
                       : PhaseKind::Chaos;
  };
  // The values stand on each band edge and just below it, so a limit that is off by one comparison
  // would be noticed.
  for (float d : {0.0f, 0.49f, 0.5f, 1.49f, 1.5f, 3.0f}) {
    std::set<PhaseKind> seen;
    for (std::uint32_t seed = 0; seed < 400; ++seed) {
      std::mt19937 rng(seed);
      std::mt19937 peek = rng;
      // Multiplying by 2 to the power of -32 scales the 32-bit output to the range from 0 to 1; an
      // output of 2147483648 becomes 0.5. Only `peek` moves on here, and the engine under test
      // must catch up with it by one draw.
      const float u = static_cast<float>(peek()) * 0x1p-32f;
      const PhaseKind kind = detail::roll_kind(5, d, rng);
      EXPECT_TRUE(same_engine(rng, peek)) << "one draw";
      EXPECT_EQ(kind, expected(d, u)) << "d=" << d << " u=" << u;
      seen.insert(kind);
    }
    // Chaos is rolled only from difficulty 1.5 and HeavyRocks only from 0.5. The check works both
    // ways, so 400 seeds must also produce the kind at least once where it is allowed.
    EXPECT_EQ(seen.count(PhaseKind::Chaos) > 0, d >= 1.5f) << "d=" << d;
    EXPECT_EQ(seen.count(PhaseKind::HeavyRocks) > 0, d >= 0.5f) << "d=" << d;
  }
}

// The set of scenarios seen must equal the allowed set, so a row that can never be picked fails as
// surely as one picked too early. Row 10 opens at 0.4, before row 9 at 0.5, so the eligible rows
// need not be neighbours.
TEST(PhasePlanning, ScenarioEligibilityFollowsMinimumDifficulty) {
  struct Case {
    PhaseKind kind;
    float difficulty;
    std::set<int> allowed;
  };
  const Case cases[] = {
      {PhaseKind::Hostiles, 0.0f, {5, 6, 7, 8}},
      {PhaseKind::Hostiles, 0.39f, {5, 6, 7, 8}},
      {PhaseKind::Hostiles, 0.4f, {5, 6, 7, 8, 10}},
      {PhaseKind::Hostiles, 0.5f, {5, 6, 7, 8, 9, 10}},
      {PhaseKind::HeavyRocks, 0.2f, {3}},
      {PhaseKind::HeavyRocks, 0.5f, {3, 4}},
      {PhaseKind::SmallRocks, 0.2f, {1}},
      {PhaseKind::SmallRocks, 0.6f, {1, 2}},
      {PhaseKind::Calm, 1.0f, {0}},
      {PhaseKind::Chaos, 1.0f, {11}},
  };
  for (const Case& c : cases) {
    std::set<int> seen;
    for (std::uint32_t seed = 0; seed < 600; ++seed) {
      std::mt19937 rng(seed);
      const int s = detail::roll_scenario(c.kind, 5, c.difficulty, rng);
      EXPECT_EQ(kScenarios[static_cast<std::size_t>(s)].kind, c.kind);
      seen.insert(s);
    }
    EXPECT_EQ(seen, c.allowed) << "kind " << static_cast<int>(c.kind) << " at " << c.difficulty;
  }
}

// Without a choice to make, the functions return a fixed fallback and leave the engine alone, so a
// bad difficulty or kind can't shift later rolls. The single comparison at the end covers all the
// calls.
TEST(PhasePlanning, ScenarioRollWithoutEligibleRowsDrawsNothing) {
  std::mt19937 rng(5);
  const std::mt19937 before = rng;
  // Negative difficulty: the first row of the kind, by rule.
  EXPECT_EQ(detail::roll_scenario(PhaseKind::Hostiles, 4, -1.0f, rng), 5);
  EXPECT_EQ(detail::roll_scenario(PhaseKind::SmallRocks, 4, -0.1f, rng), 1);
  // A NaN difficulty makes no row eligible; an unknown kind has no rows at all.
  EXPECT_EQ(detail::roll_scenario(PhaseKind::HeavyRocks, 4, std::numeric_limits<float>::quiet_NaN(), rng), 3);
  EXPECT_EQ(detail::roll_scenario(static_cast<PhaseKind>(9), 4, 1.0f, rng), 0);
  EXPECT_EQ(detail::pick_front(static_cast<PhaseKind>(5), 0.0f, rng), Front::NearCluster);
  EXPECT_EQ(detail::pick_front(static_cast<PhaseKind>(200), 0.0f, rng), Front::NearCluster);
  EXPECT_TRUE(same_engine(rng, before));
}

// There are six fronts. Five of them seen, with the belt missing, means that each of the others
// can turn up for Hostiles.
TEST(PhasePlanning, HostilesNeverGetARotatingBelt) {
  std::set<Front> seen;
  for (std::uint32_t seed = 0; seed < 2000; ++seed) {
    std::mt19937 rng(seed);
    seen.insert(detail::pick_front(PhaseKind::Hostiles, 0.0f, rng));
  }
  EXPECT_EQ(seen.count(Front::RotatingBelt), 0u);
  EXPECT_EQ(seen.size(), 5u);
}

// The count is base * (1 + 0.25 * difficulty), cut to a whole number and kept between 1 and 32.
// For base 18, difficulty 1 gives 22.5 and so 22, while difficulty 4 gives 36 and so 32.
TEST(PhasePlanning, ScaledCountTruncatesAndClamps) {
  struct Case {
    int base;
    float difficulty;
    int count;
  };
  // The huge, infinite and NaN rows matter because converting a float outside the range of int is
  // undefined behaviour. They must end on a limit: NaN and large negative values on 1, large
  // positive ones on 32.
  const Case cases[] = {
      {9, 0.0f, 9},   {12, 0.0f, 12}, {8, 0.0f, 8},   {18, 0.0f, 18},
      {9, 1.0f, 11},  {12, 1.0f, 15}, {8, 1.0f, 10},  {18, 1.0f, 22},
      {18, 4.0f, 32}, {18, 0.5f, 20}, {10, 0.15f, 10}, {1, -100.0f, 1},
      {8, 1e30f, 32}, {8, -1e30f, 1}, {8, std::numeric_limits<float>::quiet_NaN(), 1},
      {8, std::numeric_limits<float>::infinity(), 32},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::scaled_count(c.base, c.difficulty), c.count) << c.base << " at " << c.difficulty;
  }
}

// The duration is 35 - 4 * difficulty, kept between 12 and 35. Difficulty 1.5 gives 29, 5.75 lands
// exactly on 12, 9 would give -1 and is raised to 12, and -1 would give 39 and is lowered to 35.
TEST(PhasePlanning, DurationShrinksWithDifficultyWithinItsBounds) {
  struct Case {
    float difficulty;
    float duration;
  };
  for (const Case c : {Case{0.0f, 35.0f}, Case{1.5f, 29.0f}, Case{5.75f, 12.0f}, Case{9.0f, 12.0f},
                       Case{-1.0f, 35.0f}}) {
    std::mt19937 rng(3);
    EXPECT_FLOAT_EQ(roll_phase(4, c.difficulty, rng).duration, c.duration) << c.difficulty;
  }
}

TEST(PhasePlanning, MaterialCyclesWithThePhase) {
  EXPECT_EQ(detail::pick_material(0), AsteroidMaterial::Rock);
  EXPECT_EQ(detail::pick_material(1), AsteroidMaterial::Gold);
  EXPECT_EQ(detail::pick_material(2), AsteroidMaterial::Ice);
  EXPECT_EQ(detail::pick_material(9), AsteroidMaterial::Rock);
  // The remainder of -1 divided by 3 is -1 in C++, so a plain modulo would not do; the cycle has
  // to wrap to its last material.
  EXPECT_EQ(detail::pick_material(-1), AsteroidMaterial::Ice);
}

// A belt becomes eight batches spread over time, so the rocks enter one after another along the
// orbit. The division drops the remainder: 20 rocks become 8 x 2 = 16, and fewer than 16 still
// give one per batch, so 12 become 8.
TEST(PhasePlanning, RotatingBeltSplitsIntoEightStaggeredSubBatches) {
  struct Case {
    int phase;
    PhaseKind kind;
    float difficulty;
    int per_batch;  // n >= 16 ? n / 8 : 1
  };
  const Case cases[] = {
      {3, PhaseKind::HeavyRocks, 0.0f, 1},  // 12 rocks -> 8 x 1
      {5, PhaseKind::SmallRocks, 0.5f, 2},  // 20 rocks -> 8 x 2
      {5, PhaseKind::SmallRocks, 4.0f, 4},  // 32 rocks -> 8 x 4
  };
  for (const Case& c : cases) {
    // Plans with a ring batch are left out because that extra batch would raise the count above
    // eight. The test for batch_count comes first so that batch 0 is looked at only when it
    // exists.
    const PhaseSpec spec = find_phase(c.phase, c.difficulty, [&](const PhaseSpec& s) {
      return s.kind == c.kind && s.batch_count > 0 && s.batches[0].front == Front::RotatingBelt &&
             !has_flag(s.extra_flags, ScenarioFlag::RingBatch);
    });
    ASSERT_EQ(spec.batch_count, 8);
    for (int j = 0; j < 8; ++j) {
      const SpawnBatch& b = spec.batches[static_cast<std::size_t>(j)];
      EXPECT_EQ(b.front, Front::RotatingBelt);
      EXPECT_EQ(b.count, c.per_batch);
      EXPECT_FLOAT_EQ(b.delay, 0.4f * static_cast<float>(j));
      EXPECT_FLOAT_EQ(b.params.span, 0.6f);
      // The step is pi / 4, so eight sub-batches go once around the circle. The angles are not
      // wrapped: the last one is about 5.5 above the first.
      EXPECT_NEAR(b.params.angle - spec.batches[0].params.angle, static_cast<float>(j) * 0.78539816f, 1e-5f);
      // One axis is shared by all of them, or the pieces would not lie on a common belt.
      EXPECT_EQ(b.params.axis, spec.batches[0].params.axis);
      EXPECT_NEAR(glm::length(b.params.axis), 1.0f, 1e-5f);
    }
    // Every sub-batch has its own seed.
    std::set<std::uint32_t> seeds;
    // A shared seed would show up as a smaller set.
    for (int j = 0; j < 8; ++j) seeds.insert(spec.batches[static_cast<std::size_t>(j)].seed);
    EXPECT_EQ(seeds.size(), 8u);
  }
}

// Two belts ask for 8 + 8 = 16 batches but the plan stops at 12. The second belt loses its last
// four sub-batches, and the third group is dropped altogether.
TEST(PhasePlanning, ChaosWithTwoBeltsFillsTwelveBatchesAndDropsTheRest) {
  // A belt in batch 8 shows that the second group is one too. The count alone would also match a
  // plan with a single group between the belts, cut off at twelve.
  const PhaseSpec spec = find_phase(3, 1.0f, [](const PhaseSpec& s) {
    return s.kind == PhaseKind::Chaos && s.batch_count == 12 && s.batches[0].front == Front::RotatingBelt &&
           s.batches[8].front == Front::RotatingBelt;
  });
  ASSERT_EQ(spec.batch_count, 12);
  EXPECT_EQ(spec.scenario, 11);
  for (int j = 0; j < 8; ++j) {
    const SpawnBatch& b = spec.batches[static_cast<std::size_t>(j)];
    EXPECT_FLOAT_EQ(b.delay, 0.4f * static_cast<float>(j));
    EXPECT_EQ(b.material, AsteroidMaterial::Rock);  // phase 3: m = 0
    EXPECT_EQ(b.count, 1);                          // 8 * 1.25 = 10 < 16
  }
  for (int j = 0; j < 4; ++j) {
    const SpawnBatch& b = spec.batches[static_cast<std::size_t>(8 + j)];
    // Both delays add up: 1.5 for the second group and 0.4 for each step within its belt, giving
    // 1.5, 1.9, 2.3 and 2.7.
    EXPECT_FLOAT_EQ(b.delay, 1.5f + 0.4f * static_cast<float>(j));
    EXPECT_EQ(b.material, AsteroidMaterial::Gold);
    EXPECT_FLOAT_EQ(b.size, 0.26f);
  }
}

// Exactly three batches mean that none of the three groups was split into a belt, so batch i is
// group i. The material moves on by one per group and wraps from ice to rock, the third group is
// small, and the groups start 1.5 s apart.
TEST(PhasePlanning, ChaosGroupsStaggerMaterialsSizesAndDelays) {
  const PhaseSpec spec = find_phase(7, 1.2f, [](const PhaseSpec& s) {
    return s.kind == PhaseKind::Chaos && s.batch_count == 3;  // no belts
  });
  ASSERT_EQ(spec.batch_count, 3);
  // Phase 7: m = 1 (gold).
  const AsteroidMaterial materials[] = {AsteroidMaterial::Gold, AsteroidMaterial::Ice, AsteroidMaterial::Rock};
  const float sizes[] = {0.26f, 0.26f, 0.15f};
  for (int i = 0; i < 3; ++i) {
    const SpawnBatch& b = spec.batches[static_cast<std::size_t>(i)];
    EXPECT_EQ(b.material, materials[i]);
    EXPECT_FLOAT_EQ(b.size, sizes[i]);
    EXPECT_FLOAT_EQ(b.delay, 1.5f * static_cast<float>(i));
    EXPECT_EQ(b.count, 10);  // 8 * (1 + 0.25 * 1.2) = 10.4
  }
}

// The ring comes last in the list but has no delay, so its place in the array says nothing about
// when it starts.
TEST(PhasePlanning, DebrisFieldEndsWithAFragileRingBatch) {
  const PhaseSpec spec = find_phase(5, 0.6f, [](const PhaseSpec& s) { return s.scenario == 2; });
  ASSERT_GE(spec.batch_count, 2);
  EXPECT_TRUE(has_flag(spec.extra_flags, ScenarioFlag::RingBatch));
  // The group before it may take one batch or, as a belt, eight, so the ring is found from the
  // end.
  const SpawnBatch& ring = spec.batches[static_cast<std::size_t>(spec.batch_count - 1)];
  EXPECT_EQ(ring.front, Front::HorizonRing);
  EXPECT_EQ(ring.count, 10);
  EXPECT_FLOAT_EQ(ring.size, 0.15f);
  // Phase 5 would cycle to ice (5 % 3 = 2), so the ring does not take the material of the phase.
  EXPECT_EQ(ring.material, AsteroidMaterial::Rock);
  EXPECT_FLOAT_EQ(ring.delay, 0.0f);
  EXPECT_FLOAT_EQ(ring.toughness, 1.0f / 3.0f);
  // The small-rock group before it: 18 * 1.15 = 20.7 -> 20.
  EXPECT_FLOAT_EQ(spec.batches[0].size, 0.15f);
}

// Scenario 4 comes up only for some seeds and the others are skipped. Where it does, the front is
// fixed and the group stays a single batch.
TEST(PhasePlanning, EncirclementAlwaysUsesTheMirrorFront) {
  for (std::uint32_t seed = 0; seed < 3000; ++seed) {
    std::mt19937 rng(seed);
    const PhaseSpec spec = roll_phase(6, 0.9f, rng);
    if (spec.scenario != 4) continue;
    ASSERT_EQ(spec.batch_count, 1);
    EXPECT_EQ(spec.batches[0].front, Front::OppositeMirror);
    EXPECT_EQ(spec.batches[0].count, 14);  // 12 * 1.225 = 14.7
    EXPECT_FLOAT_EQ(spec.batches[0].size, 0.43f);
  }
}

// One engine runs through twelve phases in a row as in a real run, so later phases start from many
// different states. The difficulty grows with the phase and varies a little with the seed, from 0
// up to 1.49.
TEST(PhasePlanning, EveryRolledPhaseIsWellFormed) {
  for (std::uint32_t seed = 0; seed < 300; ++seed) {
    std::mt19937 rng(seed);
    for (int phase = 0; phase < 12; ++phase) {
      const float d = 0.13f * static_cast<float>(phase) + 0.01f * static_cast<float>(seed % 7);
      const PhaseSpec spec = roll_phase(phase, d, rng);
      // This must be fatal, because the next lines use the value as an index into kScenarios.
      ASSERT_LT(spec.scenario, kScenarios.size());
      EXPECT_EQ(kScenarios[spec.scenario].kind, spec.kind);
      EXPECT_EQ(spec.extra_flags, kScenarios[spec.scenario].extra_flags);
      EXPECT_GE(spec.batch_count, 1);
      EXPECT_LE(spec.batch_count, kMaxBatches);
      EXPECT_EQ(spec.enemy_groups, kScenarios[spec.scenario].has_enemies ? (d >= 2.0f ? 2 : 1) : 0);
      for (int i = 0; i < spec.batch_count; ++i) {
        const SpawnBatch& b = spec.batches[static_cast<std::size_t>(i)];
        // 5 is the last front and 2 the last material, so a larger value would name nothing.
        EXPECT_LE(static_cast<int>(b.front), 5);
        EXPECT_GE(b.count, 1);
        EXPECT_LE(b.count, 32);
        EXPECT_GE(b.delay, 0.0f);
        EXPECT_LE(static_cast<int>(b.material), 2);
      }
    }
  }
}

// Both engines are carried through ten phases without being reseeded, so a difference in the
// number of draws in one phase would also disturb the ones after it.
TEST(PhasePlanning, SameSeedSamePlan) {
  std::mt19937 a(1234);
  std::mt19937 b(1234);
  for (int phase = 0; phase < 10; ++phase) {
    const PhaseSpec x = roll_phase(phase, 0.1f * static_cast<float>(phase), a);
    const PhaseSpec y = roll_phase(phase, 0.1f * static_cast<float>(phase), b);
    // Fatal on purpose: the loop below reads both plans up to the count of the first.
    ASSERT_EQ(x.batch_count, y.batch_count);
    EXPECT_EQ(x.scenario, y.scenario);
    for (int i = 0; i < x.batch_count; ++i) {
      // Batch seeds are drawn from the engine, which makes them a sensitive sign of an earlier
      // draw that went differently.
      EXPECT_EQ(x.batches[static_cast<std::size_t>(i)].seed, y.batches[static_cast<std::size_t>(i)].seed);
    }
  }
}

// Checks the fixed values of each front together with its number of draws: none for four of them,
// one for LowSweep and three for RotatingBelt. A change in these counts would alter each plan
// rolled after it from the same seed.
TEST(PhasePlanning, DefaultFrontParameters) {
  std::mt19937 rng(8);
  const std::mt19937 before = rng;
  EXPECT_FLOAT_EQ(detail::default_params_for(Front::NearCluster, rng).spread, 0.35f);
  EXPECT_FLOAT_EQ(detail::default_params_for(Front::PolarColumn, rng).spread, 0.12f);
  const FrontParams ring = detail::default_params_for(Front::HorizonRing, rng);
  EXPECT_FLOAT_EQ(ring.spread, 0.3f);
  EXPECT_FLOAT_EQ(ring.span, 1.0f);
  EXPECT_FLOAT_EQ(detail::default_params_for(Front::OppositeMirror, rng).spread, 0.3f);
  EXPECT_TRUE(same_engine(rng, before)) << "these fronts draw nothing";

  // The draw tests work on copies, so `rng` keeps its first state and serves both as the starting
  // point for the next check.
  std::mt19937 sweep_rng = rng;
  const FrontParams sweep = detail::default_params_for(Front::LowSweep, sweep_rng);
  EXPECT_FLOAT_EQ(sweep.span, 1.6f);
  std::mt19937 one = rng;
  // discard(n) moves an engine on as n draws would, which gives the state to compare with.
  one.discard(1);
  EXPECT_TRUE(same_engine(sweep_rng, one));
  // The angle covers one full turn, with 0 included and 2 pi left out.
  EXPECT_GE(sweep.angle, 0.0f);
  EXPECT_LT(sweep.angle, 6.2831855f);

  std::mt19937 belt_rng = rng;
  const FrontParams belt = detail::default_params_for(Front::RotatingBelt, belt_rng);
  std::mt19937 three = rng;
  three.discard(3);
  EXPECT_TRUE(same_engine(belt_rng, three));
  EXPECT_FLOAT_EQ(belt.span, 0.6f);
  EXPECT_NEAR(glm::length(belt.axis), 1.0f, 1e-5f);
}

TEST(PhasePlanning, FrontNames) {
  EXPECT_STREQ(front_name(Front::NearCluster), "NearCluster");
  EXPECT_STREQ(front_name(Front::HorizonRing), "HorizonRing");
  EXPECT_STREQ(front_name(Front::OppositeMirror), "OppositeMirror");
  EXPECT_STREQ(front_name(Front::RotatingBelt), "RotatingBelt");
  EXPECT_STREQ(front_name(Front::PolarColumn), "PolarColumn");
  EXPECT_STREQ(front_name(Front::LowSweep), "LowSweep");
  // 6 is one past the last front. Such a value gets a printable placeholder, so a caller can pass
  // the result on as a string without a check.
  EXPECT_STREQ(front_name(static_cast<Front>(6)), "?");
}

}  // namespace
}  // namespace zelvo
