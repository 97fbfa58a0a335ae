// The renderer on a real context (run under Xvfb with Mesa llvmpipe, which is
// not a GPU: compare figures with each other, not with a frame budget).
//   BM_WholeFrame: one 1280 x 720 frame of a seeded combat scene with the full
//     post-processing chain and with the least of it (bloom, ambient
//     occlusion and the shield refraction off); `post_ratio` = full / least.
//   BM_Construct*: start-up split into its costly steps.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "assets_io/asset_store.h"
#include "render/gl.h"
#include "render/mesh.h"
#include "render/mesh_builders.h"
#include "render/passes/skybox_pass.h"
#include "render/render_resources.h"
#include "render/renderer.h"
#include "render/shader_program.h"
#include "sim/game_simulation.h"
#include "support/gl_context.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// One hidden window and context for the whole program, of its own size since
// the frame is presented to it.
struct BenchContext {
  zelvo::test::HiddenGlWindow gl;
  BenchContext() {
    if (std::getenv("ZELVO_ASSET_PAK") == nullptr) {
      ::setenv("ZELVO_ASSET_PAK",
               (std::filesystem::path(ZELVO_BINARY_DIR) / "zelvo.pak").string().c_str(), 1);
    }
    gl = zelvo::test::open_hidden_gl_window("zelvo bench", kWidth, kHeight);
  }
};

BenchContext& bench_context() {
  static BenchContext* ctx = new BenchContext();  // kept for the program's life
  return *ctx;
}

std::unique_ptr<zelvo::GameSimulation> combat_sim() {
  auto sim = std::make_unique<zelvo::GameSimulation>();
  sim->rng.seed(99u);
  sim->reset();
  sim->lives = 1000;
  for (int kind = 0; kind < 6; ++kind) {
    sim->spawn_enemy(static_cast<zelvo::EnemyArchetype>(kind), zelvo::AsteroidMaterial::Rock);
  }
  zelvo::TickInputs in{};
  in.dt = 1.0f / 60.0f;
  in.playing = true;
  in.fire = true;
  for (int k = 0; k < 120; ++k) {
    in.time += in.dt;
    sim->tick(in);
  }
  return sim;
}

double timed_frame(zelvo::Renderer& renderer, const zelvo::RenderScene& scene) {
  const auto start = std::chrono::steady_clock::now();
  renderer.render(scene);
  glFinish();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_WholeFrame(benchmark::State& state) {
  bench_context();
  zelvo::Renderer full(1.0f);
  full.set_viewport(kWidth, kHeight);
  zelvo::Renderer least(1.0f);
  least.set_viewport(kWidth, kHeight);
  while (least.bloom_mode() != 0) least.cycle_bloom_mode();
  if (least.ao_visible()) least.toggle_ao();
  if (least.render_quality() != 0) least.cycle_render_quality();
  auto sim = combat_sim();
  const zelvo::RenderScene scene = sim->build_render_scene(2.0f, true);
  timed_frame(full, scene);
  timed_frame(least, scene);
  double full_s = 0.0;
  double least_s = 0.0;
  for (auto _ : state) {
    const double a = timed_frame(full, scene);
    const double b = timed_frame(least, scene);
    full_s += a;
    least_s += b;
    state.SetIterationTime(a + b);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["full_ms"] = 1000.0 * full_s / n;
  state.counters["least_post_ms"] = 1000.0 * least_s / n;
  state.counters["post_ratio"] = least_s > 0.0 ? full_s / least_s : 0.0;
}
BENCHMARK(BM_WholeFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ConstructMeshes(benchmark::State& state) {
  bench_context();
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
  bench_context();
  for (auto _ : state) {
    zelvo::GlTexture cube = zelvo::SkyboxPass::bake_sky_cubemap(pak(), 1024);
    glFinish();
  }
}
BENCHMARK(BM_ConstructSkyBake)->Unit(benchmark::kMillisecond);

void BM_ConstructPostPrograms(benchmark::State& state) {
  bench_context();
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
  bench_context();
  for (auto _ : state) {
    zelvo::SceneTextures textures(pak());
    glFinish();
  }
}
BENCHMARK(BM_ConstructPlanetTextures)->Unit(benchmark::kMillisecond);

void BM_ConstructWholeRenderer(benchmark::State& state) {
  bench_context();
  for (auto _ : state) {
    zelvo::Renderer renderer(1.0f);
    glFinish();
  }
}
BENCHMARK(BM_ConstructWholeRenderer)->Unit(benchmark::kMillisecond);

}  // namespace
