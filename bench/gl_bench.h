#pragma once
// Set-up shared by the GL benchmarks: the context and the baked pak, an HDR
// target with the chase camera's frame block for single passes, and the
// measurement of the renderer's frame with and without its post-processing.
// Each needs a display (xvfb-run); on Mesa llvmpipe compare figures with each
// other, not with a frame budget.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "assets_io/asset_store.h"
#include "profile/profile.h"
#include "render/frame_view.h"
#include "render/gl.h"
#include "render/gl_bindings.h"
#include "render/gl_objects.h"
#include "render/renderer.h"
#include "support/gl_context.h"

namespace zelvo::bench {

constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 720;

// The tests' shared context and the build's pak. False, with the benchmark
// skipped and the reason given, when either is missing.
inline bool open_gl_and_pak(benchmark::State& state, AssetStore& store) {
  if (!test::ensure_gl_context()) {
    state.SkipWithError("no GL 4.5 context (run under a display)");
    return false;
  }
  if (!store.try_load_pak(ZELVO_BINARY_DIR "/zelvo.pak")) {
    state.SkipWithError("baked pak missing: " ZELVO_BINARY_DIR "/zelvo.pak");
    return false;
  }
  return true;
}

// One `Pass` built from the pak for the whole program (never destroyed: the
// shared context outlives every GL object anyway), or null with the
// benchmark skipped when there is no context or pak or the pass fails.
template <class Pass>
Pass* shared_pass(benchmark::State& state) {
  static AssetStore* store = new AssetStore();
  static Pass* pass = nullptr;
  static std::string error;  // outlives the report that quotes it
  if (pass != nullptr || !open_gl_and_pak(state, *store)) return pass;
  try {
    pass = new Pass(*store);
  } catch (const std::exception& e) {
    error = e.what();
    state.SkipWithError(error.c_str());
  }
  return pass;
}

// A frame-sized HDR colour and depth-stencil target, bound for drawing, with
// the chase camera's frame block at its binding: what a scene pass draws
// into during the frame.
struct FrameTarget {
  GlTexture color{GL_TEXTURE_2D};
  GlTexture depth{GL_TEXTURE_2D};
  GlFramebuffer fbo;
  GlBuffer ubo;

  FrameTarget() {
    glTextureStorage2D(color.id, 1, GL_RGBA16F, kFrameWidth, kFrameHeight);
    glTextureStorage2D(depth.id, 1, GL_DEPTH24_STENCIL8, kFrameWidth, kFrameHeight);
    glNamedFramebufferTexture(fbo.id, GL_COLOR_ATTACHMENT0, color.id, 0);
    glNamedFramebufferTexture(fbo.id, GL_DEPTH_STENCIL_ATTACHMENT, depth.id, 0);
    FrameView view = make_frame_view({}, 0.0f, 0.0f, glm::vec3(0.0f));
    complete_frame_view(view, glm::mat4(1.0f), 12.0f);
    FrameUniformInputs in;
    in.render_width = kFrameWidth;
    in.render_height = kFrameHeight;
    const FrameUniforms block = make_frame_uniforms(view, in);
    glNamedBufferData(ubo.id, sizeof(block), &block, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, binding::kFrameUniforms, ubo.id);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.id);
    glViewport(0, 0, kFrameWidth, kFrameHeight);
  }
  ~FrameTarget() { glBindFramebuffer(GL_FRAMEBUFFER, 0); }
  FrameTarget(const FrameTarget&) = delete;
  FrameTarget& operator=(const FrameTarget&) = delete;
};

// A hidden window of the frame's size with a context of its own, for the
// benchmarks that present a whole frame to the window; it lives until the
// program ends. The renderer finds the build's pak (unless ZELVO_ASSET_PAK
// says otherwise), and llvmpipe's rasteriser runs on 4 threads unless
// LP_NUM_THREADS is set, so runs on different machines compare.
inline void open_frame_window() {
  static const bool opened = [] {
    ::setenv("ZELVO_ASSET_PAK", ZELVO_BINARY_DIR "/zelvo.pak", 0);
    ::setenv("LP_NUM_THREADS", "4", 0);
    static test::HiddenGlWindow window =
        test::open_hidden_gl_window("zelvo bench", kFrameWidth, kFrameHeight);
    return true;
  }();
  (void)opened;
}

namespace detail {

inline double timed_frame(Renderer& renderer, const RenderScene& scene, bool post) {
  zelvo::detail::g_skip_post_processing = !post;
  const auto start = std::chrono::steady_clock::now();
  renderer.render(scene);
  glFinish();
  const auto end = std::chrono::steady_clock::now();
  zelvo::detail::g_skip_post_processing = false;
  return std::chrono::duration<double>(end - start).count();
}

// Every GPU scope of the chain: whatever the frame without post-processing
// leaves out. The resolve of the colour is in both frames; the frame
// without the chain blits that resolve where the chain blits its result.
inline bool is_chain_step(const std::string& scope) {
  return scope.rfind("postfx.", 0) == 0 && scope != "postfx.resolve_hdr" &&
         scope != "postfx.blit_hdr";
}

// The settings that decide which steps the chain runs.
inline std::string chain_settings(const Renderer& r) {
  static const char* const kBloom[] = {"off", "low", "high"};
  static const char* const kTonemap[] = {"reinhard", "hable", "aces", "agx"};
  return std::string("bloom ") + kBloom[std::min<int>(r.bloom_mode(), 2)] + ", AO " +
         (r.ao_visible() ? "on" : "off") + ", refraction " +
         (r.render_quality() != 0 ? "on" : "off") + ", " +
         kTonemap[std::min<int>(r.tonemap(), 3)];
}

}  // namespace detail

// Times the renderer's frame of `scene` with its post-processing chain and
// without it (the scene resolved and blitted as it is), alternating the two
// each iteration so that both see the same machine load, each finished with
// glFinish so the GPU's work is inside the time. A third frame per iteration,
// with the chain and outside the timing, times each step of the chain on the
// clock between two glFinish calls (the profiler's GPU scopes in their
// clocked form) and gives each step's share of the chain. Reports the counters
// with_ms, without_ms, post_ratio (with / without), chain_ms (the steps'
// sum) and one "<step>%" per step, and prints the steps' table once. Use with
// ->UseManualTime()->Iterations(n).
inline void measure_post_processing(benchmark::State& state, Renderer& renderer,
                                    const RenderScene& scene) {
  // Warm both paths first: the first frames compile shader variants and
  // touch every target.
  detail::timed_frame(renderer, scene, true);
  detail::timed_frame(renderer, scene, false);

  profile::FrameProfiler profiler;
  double with_s = 0.0;
  double without_s = 0.0;
  bool with_first = true;
  for (auto _ : state) {
    double a = 0.0;
    double b = 0.0;
    if (with_first) {
      a = detail::timed_frame(renderer, scene, true);
      b = detail::timed_frame(renderer, scene, false);
    } else {
      b = detail::timed_frame(renderer, scene, false);
      a = detail::timed_frame(renderer, scene, true);
    }
    with_first = !with_first;
    with_s += a;
    without_s += b;
    state.SetIterationTime(a + b);

    profile::detail::g_profiling_override = true;
    profile::detail::g_clock_gpu_scopes = true;
    profiler.begin_frame();
    renderer.render(scene);
    glFinish();
    profile::FrameProfiler::current() = nullptr;
    profile::detail::g_clock_gpu_scopes = false;
    profile::detail::g_profiling_override = false;
  }
  profile::detail::g_profiling_override.reset();

  std::vector<std::pair<std::string, double>> steps;
  double chain_ms = 0.0;
  for (const auto& [name, ms] : profiler.gpu_snapshot()) {
    if (!detail::is_chain_step(name)) continue;
    steps.emplace_back(name, ms);
    chain_ms += ms;
  }
  const double n = std::max(1.0, static_cast<double>(state.iterations()));
  const double with_ms = 1000.0 * with_s / n;
  const double without_ms = 1000.0 * without_s / n;
  state.counters["with_ms"] = with_ms;
  state.counters["without_ms"] = without_ms;
  state.counters["post_ratio"] = without_s > 0.0 ? with_s / without_s : 0.0;
  state.counters["chain_ms"] = chain_ms;
  for (const auto& [name, ms] : steps) {
    state.counters[name.substr(7) + "%"] = chain_ms > 0.0 ? 100.0 * ms / chain_ms : 0.0;
  }
  const std::string label = detail::chain_settings(renderer);
  state.SetLabel(label);

  std::printf("\npost-processing (%s), %d x %d, %lld frames of each, interleaved:\n",
              label.c_str(), kFrameWidth, kFrameHeight,
              static_cast<long long>(state.iterations()));
  std::printf("  with the chain %.1f ms, without %.1f ms: ratio %.2f, difference %.1f ms\n",
              with_ms, without_ms, without_ms > 0.0 ? with_ms / without_ms : 0.0,
              with_ms - without_ms);
  std::printf("  %-28s %9s %7s\n", "step (between glFinish)", "ms", "share");
  for (const auto& [name, ms] : steps) {
    std::printf("  %-28s %9.2f %6.1f%%\n", name.c_str(), ms,
                chain_ms > 0.0 ? 100.0 * ms / chain_ms : 0.0);
  }
  std::printf("  %-28s %9.2f\n\n", "chain", chain_ms);
  std::fflush(stdout);
}

}  // namespace zelvo::bench
