// Per-frame cost of the asteroid pass on a real GL context (run under a
// display, e.g. xvfb-run): the CPU side of an upload (flatten and stream) and
// the assembly dispatch waited on with glFinish, for 1000 and 5000 asteroids.
// On a software rasteriser only the ratio between the two sizes means much.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "asteroids/asteroid_pool.h"
#include "asteroids/spawning.h"
#include "render/frame_view.h"
#include "render/passes/asteroid_pass.h"
#include "support/gl_context.h"

namespace {

zelvo::AsteroidPool make_pool(int count) {
  zelvo::AsteroidPool pool;
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int i = 0; i < count; ++i) {
    zelvo::AsteroidSpec spec;
    spec.state = zelvo::AsteroidState::Orbiting;
    spec.material = static_cast<zelvo::AsteroidMaterial>(i % 3);
    spec.radius = 0.12f + 0.15f * (0.5f + 0.5f * u(rng));
    glm::vec3 d(u(rng), u(rng), u(rng));
    if (glm::length(d) < 1e-3f) d = {0.0f, 1.0f, 0.0f};
    spec.direction = glm::normalize(d);
    zelvo::spawn_asteroid(pool, spec, rng);
  }
  return pool;
}

struct Stage {
  zelvo::AssetStore store;
  std::unique_ptr<zelvo::AsteroidPass> pass;
  bool ok = false;
  Stage() {
    if (!zelvo::test::ensure_gl_context()) return;
    if (!store.try_load_pak(ZELVO_BINARY_DIR "/zelvo.pak")) return;
    pass = std::make_unique<zelvo::AsteroidPass>(store);
    ok = true;
  }
};

Stage& stage() {
  static Stage s;
  return s;
}

void BM_AsteroidUpload(benchmark::State& state) {
  Stage& s = stage();
  if (!s.ok) {
    state.SkipWithError("no GL context or pak");
    return;
  }
  const zelvo::AsteroidPool pool = make_pool(static_cast<int>(state.range(0)));
  for (auto _ : state) s.pass->upload(pool);
  state.counters["renderables"] = s.pass->renderable_count();
}
BENCHMARK(BM_AsteroidUpload)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_AsteroidAssembleGpu(benchmark::State& state) {
  Stage& s = stage();
  if (!s.ok) {
    state.SkipWithError("no GL context or pak");
    return;
  }
  const zelvo::AsteroidPool pool = make_pool(static_cast<int>(state.range(0)));
  s.pass->upload(pool);
  const glm::vec3 eye(0.0f, 4.35f, 1.15f);
  const glm::mat4 vp = glm::perspective(glm::radians(54.0f), 16.0f / 9.0f, 0.05f, 100.0f) *
                       glm::lookAt(eye, glm::vec3(0.0f, 2.48f, 0.0f), glm::vec3(0.0f, 0.0f, -1.0f));
  zelvo::FrameView view{};
  view.eye = eye;
  const zelvo::FrustumPlanes planes = zelvo::extract_frustum_planes(vp);
  const zelvo::PlanetOcclusionState occlusion = zelvo::compute_planet_occlusion_state(view);
  glFinish();
  for (auto _ : state) {
    s.pass->run_assemble(glm::mat4(1.0f), planes, eye, occlusion);
    glFinish();
  }
  state.counters["renderables"] = s.pass->renderable_count();
}
BENCHMARK(BM_AsteroidAssembleGpu)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
