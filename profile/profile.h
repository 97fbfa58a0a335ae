#pragma once
// CPU and GPU timing of named scopes. Off unless ZELVO_PROFILE is on; then
// about once a second the averages, 95th percentiles and maxima are logged.

#include <chrono>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <optional>

#include "render/gl_objects.h"

namespace zelvo::profile {

using Clock = std::chrono::steady_clock;

// Both switches are read once, on first use.
bool enabled();
bool debug_groups_enabled();

namespace detail {
// Test seam: while set, stands in for the ZELVO_PROFILE switch, so tests can
// time scopes without switching profiling on for the whole test process.
inline std::optional<bool> g_profiling_override;
// Benchmark seam: while set, a timed GPU scope waits for the GL queue to
// drain (glFinish) where it opens and where it closes and records the clock
// time between the two instead of a timer query. On a software rasteriser
// the timer queries of steps queued together overlap, so only this adds up;
// it stalls the pipeline, so the game never sets it.
inline bool g_clock_gpu_scopes = false;
}  // namespace detail

struct Series {
  std::vector<double> samples;  // milliseconds, in recording order
  double sum = 0.0;
  double max = 0.0;

  void add(double ms);
  void clear();
};

using SeriesMap = std::unordered_map<std::string, Series>;

struct PendingQuery {
  GlQuery query;
  const char* name;  // must outlive the query's harvest: use literals
};

class FrameProfiler {
 public:
  FrameProfiler() = default;
  FrameProfiler(const FrameProfiler&) = delete;
  FrameProfiler& operator=(const FrameProfiler&) = delete;
  ~FrameProfiler();

  // The profiler of the frame being profiled on this thread, else null.
  static FrameProfiler*& current();

  void begin_frame() { begin_frame(Clock::now()); }
  void end_frame() { end_frame(Clock::now()); }
  // The same with the clock reading passed in.
  void begin_frame(Clock::time_point now);
  void end_frame(Clock::time_point now);

  // "name avg=… p95=… max=… ms n=…" entries joined by " | ", sorted by name.
  static std::string format_group(const SeriesMap& series);

  // (name, average ms) of every GPU series with samples, sorted by name.
  std::vector<std::pair<std::string, double>> gpu_snapshot() const;

  SeriesMap cpu_series;
  SeriesMap gpu_series;
  std::vector<GlQuery> free_queries;
  std::vector<PendingQuery> pending_queries;
  Clock::time_point frame_start{};
  Clock::time_point window_end{};  // the epoch: no window started yet
  bool query_active = false;
};

class CpuScope {
 public:
  explicit CpuScope(const char* name)
      : profiler_(FrameProfiler::current()), name_(name), start_(Clock::now()) {}
  ~CpuScope();
  CpuScope(const CpuScope&) = delete;
  CpuScope& operator=(const CpuScope&) = delete;

 private:
  FrameProfiler* profiler_;
  const char* name_;
  Clock::time_point start_;
};

// Times GPU work with a time-elapsed query (outermost scope only) and wraps it
// in a debug group when those are enabled. `name` must live for the program.
class GpuScope {
 public:
  explicit GpuScope(const char* name);
  ~GpuScope();
  GpuScope(const GpuScope&) = delete;
  GpuScope& operator=(const GpuScope&) = delete;

 private:
  FrameProfiler* profiler_;
  GLuint query_ = 0;
  bool pushed_group_ = false;
  const char* clocked_name_ = nullptr;  // set while timed by the clock instead
  Clock::time_point clock_start_{};
};

}  // namespace zelvo::profile
