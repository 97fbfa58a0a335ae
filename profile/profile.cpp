/*
 * Times named CPU and GPU scopes within a frame and reports them in windows of about a second.
 * begin_frame makes a profiler current for its thread, scopes pick it up from there when they are
 * constructed, and end_frame reports a finished window and takes the profiler down again. CPU
 * times are recorded as a scope closes. GPU times usually arrive later: the scope leaves its query
 * in a pending list, and a following begin_frame collects the result and recycles the query
 * object. Scopes opened outside a frame record no time.
 */
#include "profile/profile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/env.h"

namespace zelvo::profile {
namespace {

// Goes through whole nanoseconds: 1,500,000 ns gives 1.5 ms.
double to_ms(Clock::duration d) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) /
         1000000.0;
}

bool profile_switch() {
  static const bool on = env_switch("ZELVO_PROFILE");
  return on;
}

bool debug_groups_switch() {
  static const bool on = env_switch("ZELVO_GL_DEBUG_GROUPS");
  return on;
}

}  // namespace

// An override wins in both directions, so a false one turns profiling off even when the
// environment switch is on.
bool enabled() { return detail::g_profiling_override.value_or(profile_switch()); }

bool debug_groups_enabled() { return enabled() || debug_groups_switch(); }

// The sum and maximum are kept up to date here, so the average and maximum need no pass over the
// samples.
void Series::add(double ms) {
  samples.push_back(ms);
  sum += ms;
  if (ms > max) {
    max = ms;
  }
}

void Series::clear() {
  samples.clear();  // keeps the storage for the next window
  sum = 0.0;
  max = 0.0;
}

// Returned by reference so that begin_frame and end_frame can assign it. Being thread-local, it is
// null for scopes on other threads, which then record nothing.
FrameProfiler*& FrameProfiler::current() {
  thread_local FrameProfiler* profiler = nullptr;
  return profiler;
}

FrameProfiler::~FrameProfiler() {
  pending_queries.clear();
  free_queries.clear();
}

void FrameProfiler::begin_frame(Clock::time_point now) {
  // Assigned even when profiling is off, so no pointer from an earlier frame stays current.
  current() = enabled() ? this : nullptr;
  if (!enabled()) {
    return;
  }
  // Harvest whatever the GPU has finished; never wait for the rest.
  std::size_t i = 0;
  // A harvested entry is replaced by the last one and i stays put, so the moved entry is checked
  // too. With A, B, C pending and A finished, the list becomes C, B and C is looked at next.
  while (i < pending_queries.size()) {
    GLint available = 0;
    glGetQueryObjectiv(pending_queries[i].query.id, GL_QUERY_RESULT_AVAILABLE, &available);
    if (available == 0) {
      ++i;
      continue;
    }
    GLuint64 ns = 0;
    glGetQueryObjectui64v(pending_queries[i].query.id, GL_QUERY_RESULT, &ns);
    gpu_series[pending_queries[i].name].add(static_cast<double>(ns) / 1000000.0);
    free_queries.push_back(std::move(pending_queries[i].query));
    // Skips moving the last entry onto itself.
    if (i + 1 != pending_queries.size()) {
      pending_queries[i] = std::move(pending_queries.back());
    }
    pending_queries.pop_back();
  }
  frame_start = now;
  if (window_end == Clock::time_point{}) {
    window_end = frame_start + std::chrono::seconds(1);
  }
}

void FrameProfiler::end_frame(Clock::time_point now) {
  if (enabled()) {
    cpu_series["frame.total"].add(to_ms(now - frame_start));
    // GPU samples count towards the window in which they were harvested, which can be later than
    // the one that drew them.
    if (now >= window_end) {
      const std::string cpu = format_group(cpu_series);
      const std::string gpu = format_group(gpu_series);
      if (!cpu.empty()) {
        spdlog::info("profile cpu: {}", cpu);
      }
      if (!gpu.empty()) {
        spdlog::info("profile gpu: {}", gpu);
      }
      // Names stay in the maps with no samples; format_group leaves such entries out.
      for (auto& [name, series] : cpu_series) series.clear();
      for (auto& [name, series] : gpu_series) series.clear();
      // Counted from now, not from the old end, so a long stall is followed by one report and not
      // by several in a row.
      window_end = now + std::chrono::seconds(1);
    }
  }
  current() = nullptr;
}

std::string FrameProfiler::format_group(const SeriesMap& series) {
  std::vector<const std::string*> names;
  names.reserve(series.size());
  for (const auto& entry : series) {
    names.push_back(&entry.first);
  }
  // The map has no order of its own. Sorting pointers to its keys avoids copying the strings.
  std::sort(names.begin(), names.end(),
            [](const std::string* a, const std::string* b) { return *a < *b; });
  std::string out;
  std::vector<double> sorted;
  for (const std::string* name : names) {
    const Series& s = series.at(*name);
    if (s.samples.empty()) {
      continue;
    }
    const std::size_t n = s.samples.size();
    sorted.assign(s.samples.begin(), s.samples.end());
    std::sort(sorted.begin(), sorted.end());
    // Nearest-rank percentile as a zero-based index: 50 samples give ceil(47.5) - 1 = 47, and a
    // single sample gives 0.
    const double rank = std::max(0.0, std::ceil(0.95 * static_cast<double>(n)) - 1.0);
    const std::size_t index = std::min(n - 1, static_cast<std::size_t>(rank));
    if (!out.empty()) {
      out += " | ";
    }
    out += fmt::format("{} avg={:.2f} p95={:.2f} max={:.2f} ms n={}", *name,
                       s.sum / static_cast<double>(n), sorted[index], s.max, n);
  }
  return out;
}

// Averages cover only the current window, so just after a report the list is empty until new
// results are harvested.
std::vector<std::pair<std::string, double>> FrameProfiler::gpu_snapshot() const {
  std::vector<std::pair<std::string, double>> out;
  for (const auto& [name, series] : gpu_series) {
    if (!series.samples.empty()) {
      out.emplace_back(name, series.sum / static_cast<double>(series.samples.size()));
    }
  }
  std::sort(out.begin(), out.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

CpuScope::~CpuScope() {
  if (profiler_ == nullptr) {
    return;
  }
  // The clock is read before the lookup in the series map, so that bookkeeping is not part of the
  // measured time.
  const Clock::time_point end = Clock::now();
  if (!enabled()) {
    return;
  }
  profiler_->cpu_series[name_].add(to_ms(end - start_));
}

GpuScope::GpuScope(const char* name) : profiler_(FrameProfiler::current()) {
  // The debug group functions exist only with GL 4.3 or KHR_debug. The group does not depend on
  // timing, so nested scopes get one too.
  if (debug_groups_enabled() && (GLAD_GL_VERSION_4_3 != 0 || GLAD_GL_KHR_debug != 0)) {
    glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, static_cast<GLsizei>(std::strlen(name)),
                     name);
    pushed_group_ = true;
  }
  // GL allows one active time-elapsed query at a time, so a scope inside a timed one records no
  // time of its own.
  if (profiler_ == nullptr || !enabled() || profiler_->query_active) {
    return;
  }
  if (detail::g_clock_gpu_scopes) {
    profiler_->query_active = true;
    // Drains earlier work first, so it is not charged to this scope.
    glFinish();
    clocked_name_ = name;
    clock_start_ = Clock::now();
    return;
  }
  GlQuery query = [this] {
    if (profiler_->free_queries.empty()) {
      return GlQuery(GL_TIME_ELAPSED);
    }
    GlQuery q = std::move(profiler_->free_queries.back());
    profiler_->free_queries.pop_back();
    return q;
  }();
  profiler_->query_active = true;
  glBeginQuery(GL_TIME_ELAPSED, query.id);
  // The id is copied before the query object moves into the list, and a non-zero value tells the
  // destructor to end the query. The entry is queued while its query is still running, so the
  // scope must close before the next begin_frame polls it.
  query_ = query.id;
  profiler_->pending_queries.push_back(PendingQuery{std::move(query), name});
}

GpuScope::~GpuScope() {
  if (clocked_name_ != nullptr) {
    // Waits for the scope's own commands, so the clock covers their execution and not just their
    // submission.
    glFinish();
    profiler_->gpu_series[clocked_name_].add(to_ms(Clock::now() - clock_start_));
    profiler_->query_active = false;
  } else if (profiler_ != nullptr && query_ != 0) {
    glEndQuery(GL_TIME_ELAPSED);
    profiler_->query_active = false;
  }
  if (pushed_group_) {
    glPopDebugGroup();
  }
}

}  // namespace zelvo::profile
