// The sky and the planet's translucent layers on the machine's GL (llvmpipe
// under Xvfb in CI): the start-up bake of the sky cubemap at two face sizes,
// one frame's sky draw, and the four planet layers of one frame, both at
// 1280 x 720 with the chase camera. Each iteration waits for the GPU.
//
// Run under a display: xvfb-run -a build/bench/sky_gl_bench

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>

#include "render/frame_view.h"
#include "render/gl_bindings.h"
#include "render/passes/cloud_pass.h"
#include "render/passes/haze_pass.h"
#include "render/passes/moss_shell_pass.h"
#include "render/passes/shield_pass.h"
#include "render/passes/skybox_pass.h"
#include "render/render_resources.h"
#include "sim/shield_cells.h"
#include "support/gl_context.h"

namespace {

bool load_store(benchmark::State& state, zelvo::AssetStore& store) {
  if (!zelvo::test::ensure_gl_context()) {
    state.SkipWithError("no GL 4.5 context (run under a display)");
    return false;
  }
  if (!store.try_load_pak(ZELVO_BINARY_DIR "/zelvo.pak")) {
    state.SkipWithError("baked pak missing");
    return false;
  }
  return true;
}

// A 1280 x 720 HDR target with depth and the chase camera's frame block.
struct FrameTarget {
  zelvo::GlTexture color{GL_TEXTURE_2D};
  zelvo::GlTexture depth{GL_TEXTURE_2D};
  zelvo::GlFramebuffer fbo;
  zelvo::GlBuffer ubo;

  FrameTarget() {
    glTextureStorage2D(color.id, 1, GL_RGBA16F, 1280, 720);
    glTextureStorage2D(depth.id, 1, GL_DEPTH24_STENCIL8, 1280, 720);
    glNamedFramebufferTexture(fbo.id, GL_COLOR_ATTACHMENT0, color.id, 0);
    glNamedFramebufferTexture(fbo.id, GL_DEPTH_STENCIL_ATTACHMENT, depth.id, 0);
    zelvo::FrameView view = zelvo::make_frame_view({}, 0.0f, 0.0f, glm::vec3(0.0f));
    zelvo::complete_frame_view(view, glm::mat4(1.0f), 12.0f);
    zelvo::FrameUniformInputs in;
    in.render_width = 1280;
    in.render_height = 720;
    const zelvo::FrameUniforms block = zelvo::make_frame_uniforms(view, in);
    glNamedBufferData(ubo.id, sizeof(block), &block, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, zelvo::binding::kFrameUniforms, ubo.id);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.id);
    glViewport(0, 0, 1280, 720);
  }
  ~FrameTarget() { glBindFramebuffer(GL_FRAMEBUFFER, 0); }
  FrameTarget(const FrameTarget&) = delete;
  FrameTarget& operator=(const FrameTarget&) = delete;
};

void BM_SkyBake(benchmark::State& state) {
  zelvo::AssetStore store;
  if (!load_store(state, store)) return;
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
  if (!load_store(state, store)) return;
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
  if (!load_store(state, store)) return;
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
