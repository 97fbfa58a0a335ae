/*
 * Checks the planning arithmetic behind the post-processing chain: sample counts, image sizes,
 * dispatch sizes, denoise passes and the choice of shockwave rings. The size and pass tests run
 * tables of inputs beside hand-worked results, and print the input when a row fails. The ring
 * tests share a fixture holding one fixed camera, so expected screen positions can be worked out
 * by hand. They build waves that differ from a common default in a field or two, pass them through
 * the selection and inspect the returned records.
 */
#include "render/postfx/post_fx_plan.h"

#include <cmath>
#include <limits>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace zelvo::postfx {
namespace {

TEST(PostFxPlan, SampleCountIsCappedAtFourAndFallsBackToOne) {
  struct Case {
    int color, depth, expected;
  };
  // The result is the smaller of the two limits, held between 1 and 4. It is not rounded to a
  // power of two, so 3 and 16 give 3.
  const Case cases[] = {
      {8, 8, 4}, {2, 8, 2}, {8, 2, 2}, {4, 4, 4}, {3, 16, 3}, {1, 8, 1}, {8, 0, 1}, {0, 0, 1},
      {-1, 4, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_msaa_samples(c.color, c.depth), c.expected) << c.color << "/" << c.depth;
  }
}

TEST(PostFxPlan, ChainLevelsHalveAndNeverDropBelowOne) {
  struct Case {
    int w, h;
    std::vector<glm::ivec2> levels;
  };
  // Halving rounds down, so 45 becomes 22, and a side that reaches 1 stays there while the other
  // keeps shrinking. Each row needs at least kBloomLevels entries, because the loop indexes them
  // unchecked.
  const Case cases[] = {
      {1280, 720, {{640, 360}, {320, 180}, {160, 90}, {80, 45}, {40, 22}}},
      {1920, 1080, {{960, 540}, {480, 270}, {240, 135}, {120, 67}, {60, 33}}},
      {1, 1, {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}},
      {3, 1000, {{1, 500}, {1, 250}, {1, 125}, {1, 62}, {1, 31}}},
      {7, 5, {{3, 2}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < kBloomLevels; ++i) {
      EXPECT_EQ(chain_level_size(c.w, c.h, i), c.levels[static_cast<std::size_t>(i)])
          << c.w << "x" << c.h << " level " << i;
    }
  }
}

TEST(PostFxPlan, DepthMipCountFollowsTheSmallerSide) {
  struct Case {
    int w, h, expected;
  };
  // Counts halvings of the smaller side down to 1, capped at 5: 15, 7, 3, 1 gives 4, while 50
  // would give 6 and is cut to 5.
  const Case cases[] = {{1, 1, 1},     {1280, 720, 5}, {3, 1000, 2}, {100, 50, 5},
                        {16, 4000, 5}, {15, 15, 4},    {2, 2, 2},    {8, 9, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(depth_mip_count(c.w, c.h), c.expected) << c.w << "x" << c.h;
  }
}

TEST(PostFxPlan, DispatchesCoverTheRenderSize) {
  struct Case {
    int w, h;
    glm::ivec2 prefilter, main, denoise;
  };
  // Group counts round up so a partial tile at the edge is still covered: 100 / 16 is 6.25 and
  // needs 7 groups.
  const Case cases[] = {
      {1280, 720, {80, 45}, {160, 90}, {80, 90}},
      {1, 1, {1, 1}, {1, 1}, {1, 1}},
      {100, 50, {7, 4}, {13, 7}, {7, 7}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glm::ivec2(dispatch_groups(c.w, 16), dispatch_groups(c.h, 16)), c.prefilter);
    EXPECT_EQ(glm::ivec2(dispatch_groups(c.w, 8), dispatch_groups(c.h, 8)), c.main);
    // Denoise groups span 16 pixels across but 8 down, unlike the square tiles of the other two
    // passes.
    EXPECT_EQ(glm::ivec2(dispatch_groups(c.w, 16), dispatch_groups(c.h, 8)), c.denoise);
  }
}

TEST(PostFxPlan, BloomLevelsClampToTheChain) {
  const int cases[][2] = {{0, 1}, {-3, 1}, {1, 1}, {3, 3}, {5, 5}, {9, 5}};
  for (const auto& c : cases) EXPECT_EQ(bloom_level_count(c[0]), c[1]) << c[0];
}

TEST(PostFxPlan, DenoisePingPongsIntoTheFinalImage) {
  using A = AoImage;
  struct Case {
    int passes;
    std::vector<DenoiseStep> steps;
  };
  // Requests are clamped to 1 to 3 passes. Each step reads what the one before wrote, and just the
  // last writes the final image with final_apply set.
  const Case cases[] = {
      {1, {{A::working, A::final, 1}}},
      {0, {{A::working, A::final, 1}}},
      {-1, {{A::working, A::final, 1}}},
      {2, {{A::working, A::ping, 0}, {A::ping, A::final, 1}}},
      {3, {{A::working, A::ping, 0}, {A::ping, A::pong, 0}, {A::pong, A::final, 1}}},
      {7, {{A::working, A::ping, 0}, {A::ping, A::pong, 0}, {A::pong, A::final, 1}}},
  };
  for (const Case& c : cases) {
    const DenoisePlan plan = denoise_plan(c.passes);
    // A wrong count stops the test here, before the loop reads steps the plan may not have filled.
    ASSERT_EQ(plan.count, static_cast<int>(c.steps.size())) << c.passes;
    for (std::size_t k = 0; k < c.steps.size(); ++k) {
      EXPECT_EQ(plan.steps[k].input, c.steps[k].input) << c.passes << " pass " << k;
      EXPECT_EQ(plan.steps[k].output, c.steps[k].output) << c.passes << " pass " << k;
      EXPECT_EQ(plan.steps[k].final_apply, c.steps[k].final_apply) << c.passes << " pass " << k;
    }
  }
}

// Camera at +z looking at the origin; rings at the origin project to the
// screen centre.
struct ShimmerFixture : ::testing::Test {
  glm::mat4 view_proj = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.05f, 100.0f) *
                        glm::lookAt(glm::vec3(0, 0, 5), glm::vec3(0), glm::vec3(0, 1, 0));
  glm::mat4 scene{1.0f};
  glm::vec3 right{1, 0, 0};

  // Half of the lifetime has passed, so the expected radius is midway between 0.1 and 1.1, which
  // is 0.6.
  static Shockwave wave(float strength, glm::vec3 position = glm::vec3(0.0f)) {
    Shockwave s;
    s.position = position;
    s.start_radius = 0.1f;
    s.end_radius = 1.1f;
    s.age = 0.5f;
    s.lifetime = 1.0f;
    s.strength = strength;
    return s;
  }
  ShimmerSelection select(const std::vector<Shockwave>& waves) const {
    return select_shimmer_rings(waves, scene, view_proj, right);
  }
};

TEST_F(ShimmerFixture, RecordHoldsCentreRadiusAndLife) {
  const ShimmerSelection sel = select({wave(1.0f)});
  ASSERT_EQ(sel.count, 1);
  EXPECT_NEAR(sel.rings[0].x, 0.5f, 1e-6f);
  EXPECT_NEAR(sel.rings[0].y, 0.5f, 1e-6f);
  // radius 0.6 at distance 5: ndc = 0.6 / (5 * tan 30deg * aspect).
  const float expected_ndc = 0.6f / (5.0f * std::tan(glm::radians(30.0f)) * 16.0f / 9.0f);
  // NDC spans 2 units across the screen, so halving turns about 0.117 into a width fraction of
  // about 0.058.
  EXPECT_NEAR(sel.rings[0].z, expected_ndc * 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(sel.rings[0].w, 0.5f);
}

TEST_F(ShimmerFixture, InvisibleOrFinishedRingsAreSkipped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<Shockwave> waves;
  Shockwave s = wave(1.0f);
  s.age = s.lifetime;  // finished
  waves.push_back(s);
  s = wave(1.0f);
  s.lifetime = 0.0f;
  // With age below lifetime, a plain age >= lifetime test would not reject this wave; the zero
  // lifetime has to be caught itself.
  s.age = -1.0f;
  waves.push_back(s);
  waves.push_back(wave(1.0f, {0, 0, 10}));   // behind the camera
  waves.push_back(wave(1.0f, {40, 0, 0}));   // far off to the side
  s = wave(1.0f);
  s.start_radius = s.end_radius = 0.0f;      // no screen size
  waves.push_back(s);
  s = wave(1.0f);
  // Comparisons with NaN are false, so a NaN age also slips past a simple "finished" test.
  s.age = nan;
  waves.push_back(s);
  waves.push_back(wave(1.0f, {nan, 0, 0}));
  EXPECT_EQ(select(waves).count, 0);
  EXPECT_EQ(select({}).count, 0);
}

TEST_F(ShimmerFixture, StrongestEightAreKept) {
  std::vector<Shockwave> waves;
  for (int i = 1; i <= 10; ++i) waves.push_back(wave(static_cast<float>(i)));
  ShimmerSelection sel = select(waves);
  ASSERT_EQ(sel.count, 8);
  // The 9 replaced the 1 in slot 0, the 10 replaced the 2 in slot 1.
  const float kept[] = {9, 10, 3, 4, 5, 6, 7, 8};
  // Survivors stay in slot order and are not sorted by strength.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(sel.strength[static_cast<std::size_t>(i)], kept[i]);

  // Not strictly stronger: dropped.
  waves.assign(9, wave(1.0f));
  // The different age marks the ninth wave: had it displaced an equal one, some ring would show
  // 0.25 instead of 0.5.
  waves[8].age = 0.25f;
  sel = select(waves);
  ASSERT_EQ(sel.count, 8);
  for (const glm::vec4& r : sel.rings) EXPECT_FLOAT_EQ(r.w, 0.5f);

  // Ties for the weakest: the lowest slot goes.
  waves.clear();
  const float strengths[] = {5, 5, 1, 5, 5, 1, 5, 5};
  for (float s : strengths) waves.push_back(wave(s));
  waves.push_back(wave(2.0f));
  // The age again serves as a marker, showing that the ring record is replaced together with its
  // strength.
  waves.back().age = 0.25f;
  sel = select(waves);
  EXPECT_EQ(sel.strength[2], 2.0f);
  EXPECT_FLOAT_EQ(sel.rings[2].w, 0.25f);
  EXPECT_EQ(sel.strength[5], 1.0f);
}

}  // namespace
}  // namespace zelvo::postfx
