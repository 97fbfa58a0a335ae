// The renderer on a real context (run under Xvfb with Mesa llvmpipe, which is
// not a GPU: compare figures with each other, not with a frame budget).
//   BM_WholeFrame: one 1280 x 720 frame of a seeded combat scene at the
//     settings the game starts with (ZELVO_BLOOM and the others apply), with
//     its post-processing chain and without it (the scene resolved and
//     blitted as it is), interleaved; `post_ratio` = with / without, and each
//     chain step's share of the chain's time (post_fx_gl_bench does the same
//     for each setting that changes the chain).
//   BM_Construct*: start-up split into its costly steps.
//
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/renderer_gl_bench

#include <benchmark/benchmark.h>

#include "assets_io/asset_store.h"
#include "bench/bench_scenes.h"
#include "bench/gl_bench.h"
#include "render/gl.h"
#include "render/mesh.h"
#include "render/mesh_builders.h"
#include "render/passes/skybox_pass.h"
#include "render/render_resources.h"
#include "render/renderer.h"
#include "render/shader_program.h"
#include "sim/game_simulation.h"

namespace {

using zelvo::bench::open_frame_window;

void BM_WholeFrame(benchmark::State& state) {
  open_frame_window();
  zelvo::Renderer renderer(1.0f);
  renderer.set_viewport(zelvo::bench::kFrameWidth, zelvo::bench::kFrameHeight);
  const zelvo::bench::CombatRun run = zelvo::bench::combat_run(99u, 0, 120);
  const zelvo::RenderScene scene = run.sim->build_render_scene(run.time, true);
  zelvo::bench::measure_post_processing(state, renderer, scene);
}
BENCHMARK(BM_WholeFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_ConstructMeshes(benchmark::State& state) {
  open_frame_window();
  for (auto _ : state) {
    const zelvo::SphereMeshData planet = zelvo::make_uv_sphere(96, 192);
    zelvo::Mesh planet_mesh(planet.vertices.data(), planet.vertices.size(), planet.indices.data(),
                            planet.indices.size());
    const zelvo::SphereMeshData shield = zelvo::make_icosphere(1.0f, 3);
    zelvo::Mesh shield_mesh(shield.vertices.data(), shield.vertices.size(), shield.indices.data(),
                            shield.indices.size());
    zelvo::Mesh ship = zelvo::make_ship_mesh();
    glFinish();
  }
}
BENCHMARK(BM_ConstructMeshes)->Unit(benchmark::kMillisecond);

zelvo::AssetStore& pak() {
  static zelvo::AssetStore* store = [] {
    auto* s = new zelvo::AssetStore();
    s->load_default_pak();
    return s;
  }();
  return *store;
}

void BM_ConstructSkyBake(benchmark::State& state) {
  open_frame_window();
  for (auto _ : state) {
    zelvo::GlTexture cube = zelvo::SkyboxPass::bake_sky_cubemap(pak(), 1024);
    glFinish();
  }
}
BENCHMARK(BM_ConstructSkyBake)->Unit(benchmark::kMillisecond);

void BM_ConstructPostPrograms(benchmark::State& state) {
  open_frame_window();
  const char* const fullscreen[] = {"shadow_debug",   "shield_refract",  "shockwave_shimmer",
                                    "outline_apply",  "gtao_apply",      "fxaa",
                                    "bloom_composite", "bloom_up",       "bloom_down",
                                    "bloom_bright"};
  const char* const compute[] = {"gtao_denoise", "gtao_main", "gtao_prefilter_depth"};
  for (auto _ : state) {
    for (const char* name : fullscreen) zelvo::build_shader_program(pak(), name, "skybox");
    for (const char* name : compute) zelvo::build_compute_shader_program(pak(), name);
    glFinish();
  }
}
BENCHMARK(BM_ConstructPostPrograms)->Unit(benchmark::kMillisecond);

void BM_ConstructPlanetTextures(benchmark::State& state) {
  open_frame_window();
  for (auto _ : state) {
    zelvo::SceneTextures textures(pak());
    glFinish();
  }
}
BENCHMARK(BM_ConstructPlanetTextures)->Unit(benchmark::kMillisecond);

void BM_ConstructWholeRenderer(benchmark::State& state) {
  open_frame_window();
  for (auto _ : state) {
    zelvo::Renderer renderer(1.0f);
    glFinish();
  }
}
BENCHMARK(BM_ConstructWholeRenderer)->Unit(benchmark::kMillisecond);

}  // namespace
