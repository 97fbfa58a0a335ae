// What the post-processing chain costs in the game's frame: one 1280 x 720
// frame of a seeded combat scene drawn by the renderer with the chain and
// without it (the scene resolved and blitted to the window as it is),
// interleaved, for each setting that changes which steps run. Counters:
// with_ms, without_ms, post_ratio (with / without), chain_ms and each step's
// share of it ("<step>%"), each step timed between two glFinish calls in a
// frame of its own; a table per setting gives the steps' milliseconds.
//
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/post_fx_gl_bench

#include <benchmark/benchmark.h>

#include "bench/bench_scenes.h"
#include "bench/gl_bench.h"
#include "render/renderer.h"
#include "sim/game_simulation.h"

namespace {

struct ChainSetting {
  int bloom;  // 0 off, 1 low, 2 high
  bool ao;
  int quality;  // 1 adds the shield refraction
};

// Arg 0: the game's defaults; 1: AO off; 2: bloom low; 3: the least the
// settings allow (the composite, FXAA and outline always run).
constexpr ChainSetting kSettings[] = {{2, true, 1}, {2, false, 1}, {1, true, 1}, {0, false, 0}};

void BM_PostProcessing(benchmark::State& state) {
  zelvo::bench::open_frame_window();
  zelvo::Renderer renderer(1.0f);
  renderer.set_viewport(zelvo::bench::kFrameWidth, zelvo::bench::kFrameHeight);
  const ChainSetting& setting = kSettings[state.range(0)];
  while (renderer.bloom_mode() != setting.bloom) renderer.cycle_bloom_mode();
  if (renderer.ao_visible() != setting.ao) renderer.toggle_ao();
  while (renderer.render_quality() != setting.quality) renderer.cycle_render_quality();
  const zelvo::bench::CombatRun run = zelvo::bench::combat_run(99u, 0, 120);
  const zelvo::RenderScene scene = run.sim->build_render_scene(run.time, true);
  zelvo::bench::measure_post_processing(state, renderer, scene);
}
BENCHMARK(BM_PostProcessing)
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

}  // namespace
