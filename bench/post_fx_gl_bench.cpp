// Cost of the post-processing chain for one 1280x720 frame, against the same
// frame without it (the scene copied into the multisampled target, resolved
// and blitted to the window). Runs on whatever GL the display offers; for
// comparable llvmpipe figures the rasteriser's thread count is pinned to 4
// unless LP_NUM_THREADS is already set. Each iteration ends with glFinish so
// the GPU work is inside the timing.
//
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/post_fx_gl_bench

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <benchmark/benchmark.h>

#include "app/glctx.h"
#include "app/sdl_layer.h"
#include "render/gl.h"
#include "render/postfx/post_fx.h"
#include "tests/render/postfx/post_fx_harness.h"
#include "tests/render/postfx/post_fx_scene.h"

namespace {

constexpr int kW = 1280;
constexpr int kH = 720;

struct BenchGl {
  zelvo::sdl::Window* window = nullptr;
  zelvo::detail::GlContextHandle context;
  std::unique_ptr<zelvo::PostFx> fx;
  std::unique_ptr<zelvo::test::SyntheticScene> scene;
  std::unique_ptr<zelvo::test::SyntheticScene::Upload> upload;

  BenchGl() {
    setenv("LP_NUM_THREADS", "4", 0);
    if (!zelvo::sdl::init_video()) throw std::runtime_error("SDL video init failed");
    using zelvo::sdl::GlAttr;
    zelvo::detail::set_gl_attr(GlAttr::ContextMajorVersion, 4, "CONTEXT_MAJOR_VERSION");
    zelvo::detail::set_gl_attr(GlAttr::ContextMinorVersion, 5, "CONTEXT_MINOR_VERSION");
    zelvo::detail::set_gl_attr(GlAttr::ContextProfileMask, zelvo::sdl::kGlContextProfileCore,
                               "CONTEXT_PROFILE_MASK");
    zelvo::detail::set_gl_attr(GlAttr::DoubleBuffer, 1, "DOUBLEBUFFER");
    zelvo::detail::set_gl_attr(GlAttr::DepthSize, 24, "DEPTH_SIZE");
    window = zelvo::sdl::create_window("post_fx bench", kW, kH,
                                       zelvo::sdl::kWindowOpenGL | zelvo::sdl::kWindowHidden);
    if (window == nullptr) throw std::runtime_error("window creation failed");
    context = zelvo::detail::make_glctx(window);
    fx = zelvo::test::make_post_fx();
    fx->resize(kW, kH);
    scene = std::make_unique<zelvo::test::SyntheticScene>(kW, kH);
    upload = scene->upload();
  }
};

BenchGl& gl() {
  static BenchGl* instance = new BenchGl();  // lives until exit with its context
  return *instance;
}

void BM_FrameWithoutPostFx(benchmark::State& state) {
  BenchGl& g = gl();
  for (auto _ : state) {
    g.upload->blit_into(*g.fx);
    g.fx->resolve_hdr();
    glBlitNamedFramebuffer(g.fx->impl().hdr_resolve_fbo->id, 0, 0, 0, kW, kH, 0, 0, kW, kH,
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glFinish();
  }
}
BENCHMARK(BM_FrameWithoutPostFx)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame's chain: AO (arg 1) or not, high bloom, refraction, shimmer,
// composite, FXAA, outline, letterboxed present.
void BM_FrameWithPostFx(benchmark::State& state) {
  BenchGl& g = gl();
  const bool ao = state.range(0) != 0;
  for (auto _ : state) {
    g.upload->blit_into(*g.fx);
    zelvo::test::run_frame_chain(*g.fx, *g.scene, ao, 2, 3);
    g.fx->blit_presented_to_default(0, 0, kW, kH, kW, kH);
    glFinish();
  }
}
BENCHMARK(BM_FrameWithPostFx)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
