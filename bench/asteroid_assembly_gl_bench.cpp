// Per-frame cost of the asteroid pass on a real GL context (run under a
// display, e.g. xvfb-run): the CPU side of an upload (flatten and stream) and
// the assembly dispatch waited on with glFinish, for 1000 and 5000 asteroids.
// On a software rasteriser only the ratio between the two sizes means much.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include "asteroids/asteroid_pool.h"
#include "bench/bench_scenes.h"
#include "bench/gl_bench.h"
#include "render/frame_view.h"
#include "render/passes/asteroid_pass.h"

namespace {

zelvo::AsteroidPool make_pool(int count) { return zelvo::bench::orbiting_pool(count, 99u, 0.15f); }

void BM_AsteroidUpload(benchmark::State& state) {
  zelvo::AsteroidPass* pass = zelvo::bench::shared_pass<zelvo::AsteroidPass>(state);
  if (pass == nullptr) return;
  const zelvo::AsteroidPool pool = make_pool(static_cast<int>(state.range(0)));
  for (auto _ : state) pass->upload(pool);
  state.counters["renderables"] = pass->renderable_count();
}
BENCHMARK(BM_AsteroidUpload)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_AsteroidAssembleGpu(benchmark::State& state) {
  zelvo::AsteroidPass* pass = zelvo::bench::shared_pass<zelvo::AsteroidPass>(state);
  if (pass == nullptr) return;
  const zelvo::AsteroidPool pool = make_pool(static_cast<int>(state.range(0)));
  pass->upload(pool);
  const glm::vec3 eye(0.0f, 4.35f, 1.15f);
  const glm::mat4 vp = glm::perspective(glm::radians(54.0f), 16.0f / 9.0f, 0.05f, 100.0f) *
                       glm::lookAt(eye, glm::vec3(0.0f, 2.48f, 0.0f), glm::vec3(0.0f, 0.0f, -1.0f));
  zelvo::FrameView view{};
  view.eye = eye;
  const zelvo::FrustumPlanes planes = zelvo::extract_frustum_planes(vp);
  const zelvo::PlanetOcclusionState occlusion = zelvo::compute_planet_occlusion_state(view);
  glFinish();
  for (auto _ : state) {
    pass->run_assemble(glm::mat4(1.0f), planes, eye, occlusion);
    glFinish();
  }
  state.counters["renderables"] = pass->renderable_count();
}
BENCHMARK(BM_AsteroidAssembleGpu)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
