// The sky and the planet's translucent layers on the machine's GL (llvmpipe
// under Xvfb in CI): the start-up bake of the sky cubemap at two face sizes,
// one frame's sky draw, and the four planet layers of one frame, both at
// 1280 x 720 with the chase camera. Each iteration waits for the GPU.
//
// Run under a display: xvfb-run -a build/bench/sky_gl_bench

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>

#include "bench/gl_bench.h"
#include "render/passes/cloud_pass.h"
#include "render/passes/haze_pass.h"
#include "render/passes/moss_shell_pass.h"
#include "render/passes/shield_pass.h"
#include "render/passes/skybox_pass.h"
#include "render/render_resources.h"
#include "sim/shield_cells.h"

namespace {

using zelvo::bench::FrameTarget;
using zelvo::bench::open_gl_and_pak;

void BM_SkyBake(benchmark::State& state) {
  zelvo::AssetStore store;
  if (!open_gl_and_pak(state, store)) return;
  const int size = static_cast<int>(state.range(0));
  for (auto _ : state) {
    zelvo::GlTexture cube = zelvo::SkyboxPass::bake_sky_cubemap(store, size);
    glFinish();
    benchmark::DoNotOptimize(cube.id);
  }
}
BENCHMARK(BM_SkyBake)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SkyDraw(benchmark::State& state) {
  zelvo::AssetStore store;
  if (!open_gl_and_pak(state, store)) return;
  zelvo::SkyboxPass sky(store, 256);
  FrameTarget target;
  sky.render(glm::mat4(1.0f));
  glFinish();
  for (auto _ : state) {
    sky.render(glm::mat4(1.0f));
    glFinish();
  }
}
BENCHMARK(BM_SkyDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlanetLayers(benchmark::State& state) {
  zelvo::AssetStore store;
  if (!open_gl_and_pak(state, store)) return;
  zelvo::RenderResources resources(store);
  zelvo::MossShellPass moss(store);
  zelvo::CloudPass cloud(store);
  zelvo::ShieldPass shield(store);
  zelvo::HazePass haze(store);
  FrameTarget target;
  // A full packet: the most the shield and haze loop over.
  zelvo::ShieldCellHistory history;
  zelvo::ActiveCellsPacket cells;
  for (int f = 0; f < 150; ++f) {
    const float t = 0.016f * static_cast<float>(f);
    cells = history.update(t, glm::rotate(glm::mat4(1.0f), 0.8f * t, glm::vec3(1.0f, 0.0f, 0.0f)));
  }
  const glm::mat4 world(1.0f);
  // 0: all four layers; 1 to 4: moss, clouds, shield or haze alone.
  const int only = static_cast<int>(state.range(0));
  const auto frame = [&] {
    if (only == 0 || only == 1) moss.render(resources.planet_mesh, world);
    if (only == 0 || only == 2) cloud.render(resources.planet_mesh, world);
    if (only == 0 || only == 3) shield.render(resources.shield_mesh, world, 0.4f, cells);
    if (only == 0 || only == 4) haze.render(resources.planet_mesh, cells);
    glFinish();
  };
  frame();
  for (auto _ : state) frame();
  state.counters["active_cells"] = cells.count;
}
BENCHMARK(BM_PlanetLayers)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
