// Clustered light culling on the machine's GL (llvmpipe under Xvfb in CI):
// the whole dispatch over the 22,080 clusters with 256 lights in view, next to
// the same dispatch with no light in the frame block (the grid walk alone).
// Each iteration waits for the GPU, so the time is the dispatch's.
//
// Run under a display: xvfb-run -a build/bench/light_cull_gl_bench

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/gl_bench.h"
#include "render/frame_view.h"
#include "render/gl_bindings.h"
#include "render/light_cull.h"
#include "render/render_resources.h"

namespace {

void BM_LightCull(benchmark::State& state) {
  zelvo::AssetStore store;
  if (!zelvo::bench::open_gl_and_pak(state, store)) return;
  const int light_count = static_cast<int>(state.range(0));
  zelvo::LightCullPass pass(store);
  const zelvo::FrameView view = zelvo::make_frame_view({}, 0.0f, 0.0f, glm::vec3(0.0f));

  // Lights scattered over the shell around the ship, the way a busy fight
  // spreads shots and explosions.
  std::mt19937 rng(7u);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<zelvo::SceneLight> lights;
  std::vector<glm::vec4> spheres;
  for (int i = 0; i < 256; ++i) {
    zelvo::SceneLight l;
    l.position = glm::normalize(glm::vec3(u(rng) * 0.8f, 1.0f, u(rng) * 0.8f)) * 2.6f;
    l.radius = 0.3f + 0.3f * std::fabs(u(rng));
    l.color = glm::vec3(1.0f);
    l.intensity = 1.0f;
    lights.push_back(l);
    spheres.push_back(zelvo::light_view_sphere(view.view, l));
  }
  zelvo::GlBuffer ubo, light_buf, sphere_buf;
  zelvo::FrameUniformInputs in;
  in.light_count = light_count;
  in.render_width = 1280;
  in.render_height = 720;
  const zelvo::FrameUniforms block = zelvo::make_frame_uniforms(view, in);
  glNamedBufferData(ubo.id, sizeof(block), &block, GL_DYNAMIC_DRAW);
  glNamedBufferData(light_buf.id, static_cast<GLsizeiptr>(lights.size() * sizeof(zelvo::SceneLight)),
                    lights.data(), GL_STREAM_DRAW);
  glNamedBufferData(sphere_buf.id, static_cast<GLsizeiptr>(spheres.size() * sizeof(glm::vec4)),
                    spheres.data(), GL_STREAM_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, zelvo::binding::kFrameUniforms, ubo.id);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, zelvo::binding::kLights, light_buf.id);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, zelvo::binding::kLightSpheres, sphere_buf.id);

  const glm::vec2 inv_proj(1.0f / view.proj[0][0], 1.0f / view.proj[1][1]);
  // Always dispatch: with 0 the frame block holds no light and only the
  // grid is walked.
  pass.run(1, inv_proj, false);
  glFinish();
  for (auto _ : state) {
    pass.run(1, inv_proj, false);
    glFinish();
  }
  pass.run(1, inv_proj, true);
  const zelvo::ClusterStats stats = pass.read_stats();
  state.counters["active_clusters"] = stats.active_clusters;
  state.counters["max_per_cluster"] = stats.max_per_cluster;
}
BENCHMARK(BM_LightCull)->Arg(0)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
