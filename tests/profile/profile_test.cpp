/*
 * Checks the CPU side of the profiler: how series are turned into text, and how frames fill, log
 * and empty them. A CpuScope adds its time to the profiler whose frame is open, and end_frame adds
 * frame.total. Once a second has passed, end_frame also logs one line and the series start again.
 * The tests hand their own time points to begin_frame and end_frame, so frame lengths and window
 * ends are exact without waiting.
 */
#include "profile/profile.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/scoped_profiling.h"

namespace zelvo::profile {
namespace {


using std::chrono::milliseconds;

Series series_of(std::initializer_list<double> samples) {
  Series s;
  for (double v : samples) s.add(v);
  return s;
}

TEST(ProfileFormat, EntriesSortedSkippingEmptySeries) {
  SeriesMap map;
  map["b.second"] = series_of({1.0, 3.0});
  map["a.first"] = series_of({0.004});
  map["c.empty"] = Series{};
  map["0.empty"] = Series{};
  // The empty series sort first and last, so a stray separator at either end would show. For
  // b.second the average is (1 + 3) / 2 = 2, and 0.004 prints as 0.00 yet still counts as a
  // sample.
  EXPECT_EQ(FrameProfiler::format_group(map),
            "a.first avg=0.00 p95=0.00 max=0.00 ms n=1 | b.second avg=2.00 p95=3.00 max=3.00 ms n=2");
  EXPECT_EQ(FrameProfiler::format_group(SeriesMap{}), "");
  SeriesMap only_empty;
  only_empty["x"] = Series{};
  EXPECT_EQ(FrameProfiler::format_group(only_empty), "");
}

TEST(ProfileFormat, PercentileIndex) {
  // Samples 1..n in shuffled order; the reported p95 names the sorted index.
  struct Case {
    int n;
    int p95;
  };
  // The expected values follow rank ceil(0.95 * n), counted from 1. With n = 19 that is 18.05
  // rounded up to 19, and with n = 20 exactly 19; rounding down and adding one would give 20
  // there.
  const Case cases[] = {{1, 1}, {19, 19}, {20, 19}, {60, 57}, {100, 95}};
  for (const Case& c : cases) {
    Series s;
    for (int i = c.n; i >= 1; --i) s.add(static_cast<double>(i));
    SeriesMap map;
    map["s"] = s;
    const std::string text = FrameProfiler::format_group(map);
    EXPECT_NE(text.find(" p95=" + std::to_string(c.p95) + ".00 "), std::string::npos)
        << c.n << ": " << text;
  }
}

TEST(ProfileFrames, ScopesRecordOnlyInsideProfiledFrames) {
  test::ScopedProfiling profiling;
  ASSERT_TRUE(enabled());
  FrameProfiler profiler;
  { CpuScope outside("outside"); }
  EXPECT_TRUE(profiler.cpu_series.empty());

  const auto t0 = Clock::now();
  profiler.begin_frame(t0);
  EXPECT_EQ(FrameProfiler::current(), &profiler);
  {
    CpuScope outer("app.frame");
    { CpuScope inner("app.events"); }
    { CpuScope inner("app.events"); }
  }
  profiler.end_frame(t0 + milliseconds(16));
  EXPECT_EQ(FrameProfiler::current(), nullptr);
  EXPECT_EQ(profiler.cpu_series.at("app.frame").samples.size(), 1u);
  // Scopes of the same name each add a sample; they are not summed per frame.
  EXPECT_EQ(profiler.cpu_series.at("app.events").samples.size(), 2u);
  EXPECT_DOUBLE_EQ(profiler.cpu_series.at("frame.total").samples.at(0), 16.0);
  EXPECT_GE(profiler.cpu_series.at("app.frame").sum, profiler.cpu_series.at("app.events").sum);
  EXPECT_FALSE(profiler.cpu_series.contains("outside"));
}

TEST(ProfileFrames, OneCpuLinePerSecondAndSeriesStartAfresh) {
  test::ScopedProfiling profiling;
  test::LogCapture log(spdlog::level::info);
  FrameProfiler profiler;
  const auto t0 = Clock::now();
  int lines = 0;
  for (int frame = 0; frame < 130; ++frame) {
    const auto start = t0 + milliseconds(frame * 20);
    profiler.begin_frame(start);
    profiler.end_frame(start + milliseconds(10));
    const auto all = log.lines();
    if (static_cast<int>(all.size()) != lines) {
      // Frame 49 ends at 990 ms and frame 50 at 1010 ms, so the first line comes with frame 50,
      // and the second with frame 100 at 2010 ms.
      lines = static_cast<int>(all.size());
      // The window closes at the end of the first frame at least a second on.
      EXPECT_TRUE(frame == 50 || frame == 100) << frame;
    }
  }
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0], "info|profile cpu: frame.total avg=10.00 p95=10.00 max=10.00 ms n=51");
  EXPECT_EQ(log.lines()[1], "info|profile cpu: frame.total avg=10.00 p95=10.00 max=10.00 ms n=50");
  // No GPU results: no gpu line, and an empty snapshot.
  EXPECT_TRUE(profiler.gpu_snapshot().empty());
  // Frames 0 to 50 give the first line its 51 samples and 51 to 100 the second its 50, which
  // leaves 101 to 129 in the open window.
  EXPECT_EQ(profiler.cpu_series.at("frame.total").samples.size(), 29u);
}

}  // namespace
}  // namespace zelvo::profile
