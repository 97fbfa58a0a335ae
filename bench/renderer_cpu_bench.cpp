// The CPU side of one frame for a crowded scene: the camera and the uniform
// block, the light list (more lights than the cap) with its view-space
// spheres, and the floating labels. The GPU work is in renderer_gl_bench.

#include <memory>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_scenes.h"
#include "render/frame_view.h"
#include "render/renderer_frame.h"
#include "sim/game_simulation.h"

namespace {

// Owns what the scene points at: lights and popups hold the storage behind scene.lights and
// scene.popups, so the scene may be read only while this object lives and the two vectors stay
// unchanged.
struct StressedScene {
  zelvo::bench::CombatRun run;
  std::vector<zelvo::SceneLight> lights;
  std::vector<zelvo::PopupText> popups;
  zelvo::RenderScene scene;
};

std::unique_ptr<StressedScene> stressed_scene() {
  auto s = std::make_unique<StressedScene>();
  s->run = zelvo::bench::combat_run(1234u, 1000, 30);
  s->scene = s->run.sim->build_render_scene(s->run.time, true);
  // More lights than the renderer keeps, and a label per kill burst.
  for (int i = 0; i < 300; ++i) {
    zelvo::SceneLight l;
    // The row runs along x from 0 to 2.99 at height 2.5, so no two lights coincide.
    l.position = {0.01f * static_cast<float>(i), 2.5f, 0.0f};
    l.radius = 0.4f;
    l.color = {2.0f, 1.0f, 0.5f};
    l.intensity = 1.0f;
    s->lights.push_back(l);
  }
  for (int i = 0; i < 64; ++i) {
    zelvo::PopupText p;
    p.position = {0.02f * static_cast<float>(i), 2.6f, -0.3f};
    // Ages run from 0 to 0.63, so the layout sees labels at different points of their life.
    p.age = 0.01f * static_cast<float>(i);
    p.color = {1.0f, 0.9f, 0.3f};
    p.text[0] = '+';
    p.text[1] = '5';
    p.text[2] = '0';
    s->popups.push_back(p);
  }
  // Done after both loops, since a push_back that reallocates would leave these pointers dangling.
  // The lists that build_render_scene supplied are replaced.
  s->scene.lights = {s->lights.data(), s->lights.size()};
  s->scene.popups = {s->popups.data(), s->popups.size()};
  return s;
}

void BM_FrameCpuStress(benchmark::State& state) {
  auto stressed = stressed_scene();
  const zelvo::RenderScene& scene = stressed->scene;
  // Declared outside the loop so that storage can carry over between iterations and the counters
  // can read the last frame's results.
  std::vector<zelvo::SceneLight> lights;
  std::vector<glm::vec4> spheres;
  std::vector<zelvo::TextDraw> labels;
  float last_warning = 1e9f;  // keep the cap warning out of the timing
  zelvo::FrameViewSettings settings;
  settings.viewport_width = 1280;
  settings.viewport_height = 720;
  for (auto _ : state) {
    zelvo::FrameView view = zelvo::make_frame_view(settings, scene.ship_heading, scene.ship_roll,
                                                   glm::vec3(0.0f));
    zelvo::complete_frame_view(view, scene.treadmill, scene.time);
    zelvo::gather_frame_lights({scene.lights.data, scene.lights.size()}, {}, scene.time,
                               last_warning, lights);
    // Works on the gathered list, not the 300 lights offered, so the spheres and light_count below
    // agree with what the cap let through.
    zelvo::make_light_spheres(lights, view.view, spheres);
    zelvo::FrameUniformInputs inputs;
    inputs.light_count = static_cast<int>(lights.size());
    inputs.render_width = 1280;
    inputs.render_height = 720;
    inputs.light_view_proj = zelvo::make_light_view_proj(view.sun_dir);
    // Nothing reads these three results, so without DoNotOptimize the compiler could drop the work
    // being timed.
    benchmark::DoNotOptimize(zelvo::make_frame_uniforms(view, inputs));
    benchmark::DoNotOptimize(zelvo::extract_frustum_planes(view.view_proj));
    benchmark::DoNotOptimize(zelvo::compute_planet_occlusion_state(view));
    zelvo::FloaterFrame floaters;
    floaters.treadmill = scene.treadmill;
    floaters.eye = view.eye;
    floaters.view_proj = view.view_proj;
    floaters.viewport_width = 1280.0f;
    floaters.viewport_height = 720.0f;
    // The lambda replaces real font metrics with 9 units per character: a three-character label
    // such as +50 measures 27.
    zelvo::layout_floater_texts({scene.popups.data, scene.popups.size()}, floaters,
                                [](std::string_view t) { return 9.0f * static_cast<float>(t.size()); },
                                labels);
    benchmark::DoNotOptimize(labels.data());
  }
  state.counters["lights"] = static_cast<double>(lights.size());
  state.counters["labels"] = static_cast<double>(labels.size());
}
BENCHMARK(BM_FrameCpuStress)->Unit(benchmark::kMicrosecond);

}  // namespace
