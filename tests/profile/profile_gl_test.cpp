/*
 * Checks on a live GL context how GPU scopes reach a FrameProfiler. A scope opened between
 * begin_frame and end_frame leaves an entry in pending_queries; running later frames harvests it
 * into gpu_series and hands the query back to free_queries. With g_clock_gpu_scopes set, the
 * outermost scope is still recorded, but no query is involved. Outside a frame a scope leaves no
 * trace.
 */
#include "profile/profile.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/gl_context.h"
#include "support/scoped_profiling.h"

namespace zelvo::profile {
namespace {


// Runs frames until every pending query has been harvested.
void drain(FrameProfiler& profiler) {
  // glFinish completes the GL work, so results can be ready for the frame that follows. The cap of
  // 1000 turns a query that never finishes into a failure instead of a hang.
  for (int i = 0; i < 1000 && !profiler.pending_queries.empty(); ++i) {
    glFinish();
    profiler.begin_frame();
    profiler.end_frame();
  }
  ASSERT_TRUE(profiler.pending_queries.empty());
}

TEST(ProfileGl, OnlyTheOutermostGpuScopeIsTimedAndQueriesAreReused) {
  ZELVO_REQUIRE_GL();
  test::ScopedProfiling profiling;
  ASSERT_TRUE(enabled());
  FrameProfiler profiler;
  profiler.begin_frame();
  {
    GpuScope outer("render.outer");
    GpuScope inner("render.inner");
    glClear(GL_COLOR_BUFFER_BIT);
  }
  { GpuScope sibling("render.sibling"); }
  profiler.end_frame();
  EXPECT_EQ(profiler.pending_queries.size(), 2u);
  drain(profiler);

  const auto snapshot = profiler.gpu_snapshot();
  ASSERT_EQ(snapshot.size(), 2u);
  EXPECT_EQ(snapshot[0].first, "render.outer");
  EXPECT_EQ(snapshot[1].first, "render.sibling");
  EXPECT_GE(snapshot[0].second, 0.0);
  EXPECT_FALSE(profiler.gpu_series.contains("render.inner"));
  EXPECT_EQ(profiler.free_queries.size(), 2u);

  // The next frame takes its query from the pool instead of creating one.
  const GLuint pooled = profiler.free_queries.back().id;
  profiler.begin_frame();
  { GpuScope again("render.outer"); }
  profiler.end_frame();
  ASSERT_EQ(profiler.pending_queries.size(), 1u);
  // The pool held two queries, so matching the id of its last entry also pins that reuse takes
  // from the back.
  EXPECT_EQ(profiler.pending_queries[0].query.id, pooled);
  drain(profiler);
  EXPECT_EQ(profiler.gpu_series.at("render.outer").samples.size(), 2u);
}

TEST(ProfileGl, ClockedGpuScopesRecordTheOutermostScopeWithoutQueries) {
  ZELVO_REQUIRE_GL();
  test::ScopedProfiling profiling;
  detail::g_clock_gpu_scopes = true;
  FrameProfiler profiler;
  profiler.begin_frame();
  {
    GpuScope outer("render.outer");
    GpuScope inner("render.inner");
    glClear(GL_COLOR_BUFFER_BIT);
  }
  EXPECT_FALSE(profiler.query_active);
  { GpuScope sibling("render.sibling"); }
  profiler.end_frame();
  // The flag is global. Clearing it before the ASSERT below means an early return cannot leave it
  // set for later tests.
  detail::g_clock_gpu_scopes = false;

  EXPECT_TRUE(profiler.pending_queries.empty());
  EXPECT_TRUE(profiler.free_queries.empty()) << "no query is ever made";
  const auto snapshot = profiler.gpu_snapshot();
  ASSERT_EQ(snapshot.size(), 2u) << "the inner scope is inside the outer one's time";
  EXPECT_EQ(snapshot[0].first, "render.outer");
  EXPECT_EQ(snapshot[1].first, "render.sibling");
  EXPECT_GE(snapshot[0].second, 0.0);
}

TEST(ProfileGl, ScopesOutsideFramesTimeNothing) {
  ZELVO_REQUIRE_GL();
  test::ScopedProfiling profiling;
  FrameProfiler profiler;
  { GpuScope scope("render.idle"); }
  EXPECT_TRUE(profiler.pending_queries.empty());
  EXPECT_FALSE(profiler.query_active);
}

}  // namespace
}  // namespace zelvo::profile
