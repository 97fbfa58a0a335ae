// Cost of the post-processing chain for one 1280x720 frame, against the same
// frame without it (the scene copied into the multisampled target, resolved
// and blitted to the window). Runs on whatever GL the display offers; for
// comparable llvmpipe figures the rasteriser's thread count is pinned to 4
// unless LP_NUM_THREADS is already set. Each iteration ends with glFinish so
// the GPU work is inside the timing.
//
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/post_fx_gl_bench

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "render/gl.h"
#include "render/postfx/post_fx.h"
#include "support/gl_context.h"
#include "tests/render/postfx/post_fx_harness.h"
#include "tests/render/postfx/post_fx_scene.h"

namespace {

constexpr int kW = 1280;
constexpr int kH = 720;

struct BenchGl {
  zelvo::test::HiddenGlWindow gl;
  std::unique_ptr<zelvo::PostFx> fx;
  std::unique_ptr<zelvo::test::SyntheticScene> scene;
  std::unique_ptr<zelvo::test::SyntheticScene::Upload> upload;

  BenchGl() {
    setenv("LP_NUM_THREADS", "4", 0);
    // Its own window: the plain frame is blitted to the window at full size.
    gl = zelvo::test::open_hidden_gl_window("post_fx bench", kW, kH);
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

// One step alone, after a whole frame has filled every target; the figure
// shows where the chain's time goes.
void BM_Step(benchmark::State& state) {
  BenchGl& g = gl();
  zelvo::PostFx& fx = *g.fx;
  g.upload->blit_into(fx);
  zelvo::test::run_frame_chain(fx, *g.scene, true, 2, 3);
  const zelvo::PostFx::XeGtaoParams ao = zelvo::frame_ao_params(g.scene->proj);
  const zelvo::PostFx::ShieldRefractionParams shield =
      zelvo::frame_shield_refraction(g.scene->view_proj);
  const std::vector<zelvo::Shockwave> waves = {g.scene->wave};
  const glm::vec3 right = glm::vec3(glm::inverse(g.scene->view)[0]);
  const auto step = state.range(0);
  for (auto _ : state) {
    switch (step) {
      case 0: fx.resolve_hdr(); break;
      case 1: fx.resolve_depth(); break;
      case 2: fx.run_xegtao(ao); break;
      case 3: fx.apply_ssao_multiply(); break;
      case 4: fx.apply_shield_refraction(shield); break;
      case 5: fx.apply_shockwave_shimmer(waves, glm::mat4(1.0f), g.scene->view_proj, right, 1.0f); break;
      case 6: fx.run_bloom(1.05f, 0.5f, 5); break;
      case 7: fx.composite_to_presented(0.4f, {}, 3); break;
      case 8: fx.apply_fxaa_to_presented(); break;
      case 9: fx.apply_outline(1, {0.05f, 0.06f, 0.1f, 0.92f}, 1); break;
      default: fx.blit_presented_to_default(0, 0, kW, kH, kW, kH); break;
    }
    glFinish();
  }
  static const char* const kNames[] = {"resolve_hdr", "resolve_depth", "gtao", "gtao_apply",
                                       "shield_refract", "shimmer", "bloom", "composite",
                                       "fxaa", "outline", "blit_present"};
  state.SetLabel(kNames[std::min<std::int64_t>(step, 10)]);
}
BENCHMARK(BM_Step)->DenseRange(0, 10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
