// The CPU side of one playing frame as the main loop runs it, with the GL
// work left out: event drain, input, the simulation tick, the scene hand-over
// and the HUD text, under the stress key's thousand asteroids. The goal is a
// frame below 2 ms.

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

#include <benchmark/benchmark.h>

#include "app/app_flow.h"
#include "support/flow_shell.h"

namespace {

using zelvo::app_flow::Clock;

// Stands in for the renderer: answers the text metrics the HUD asks for and
// draws nothing.
struct NoGlRenderer {
  std::size_t scene_items = 0;
  std::size_t texts = 0;
  void set_viewport(int, int) {}
  void render(const zelvo::RenderScene& scene) { scene_items += scene.asteroids != nullptr; }
  void draw_text_overlay(std::span<const zelvo::TextDraw> t) { texts += t.size(); }
  int render_width() const { return 1280; }
  int render_height() const { return 720; }
  int viewport_width() const { return 1280; }
  int viewport_height() const { return 720; }
  float ui_scale() const { return 1.0f; }
  float text_line_height(zelvo::TextSize s) const {
    return s == zelvo::TextSize::Large ? 36.0f : 18.0f;
  }
  float text_measure(std::string_view t, zelvo::TextSize s) const {
    return static_cast<float>(t.size()) * text_line_height(s) * 0.5f;
  }
  int ao_view_mode() const { return 0; }
  // The key commands' surface; no key is pressed here.
  void cycle_bloom_mode() {}
  int bloom_mode() const { return 2; }
  void toggle_clouds() {}
  bool clouds_visible() const { return true; }
  void toggle_planet() {}
  bool planet_visible() const { return true; }
  void toggle_grid() {}
  bool grid_visible() const { return true; }
  void toggle_haze() {}
  bool haze_visible() const { return true; }
  void toggle_stars() {}
  bool stars_visible() const { return true; }
  void cycle_lighting_mode() {}
  int lighting_mode() const { return 0; }
  void cycle_ao_view() {}
  void toggle_ao() {}
  bool ao_visible() const { return true; }
  void cycle_tonemap() {}
  int tonemap() const { return 3; }
  void toggle_ship_eye_view() {}
  bool ship_eye_view() const { return false; }
  void cycle_render_quality() {}
  int render_quality() const { return 1; }
};

struct NoPanel {
  bool visible = false;
  void process_event(const SDL_Event&) {}
  bool wants_keyboard() const { return false; }
  void new_frame() {}
  void draw(NoGlRenderer&, zelvo::GameSimulation&) {}
  void render() {}
};

using Shell = zelvo::test::FlowShell<NoPanel, NoGlRenderer>;

// A simulated 60 Hz clock, a player holding fire and steering, an idle event
// queue; the cooker runs on a real key snapshot.
struct Platform {
  Clock::time_point time{};
  bool keys[SDL_SCANCODE_COUNT] = {};

  Clock::time_point now() {
    time += std::chrono::microseconds(16667);
    return time;
  }
  bool poll_event(SDL_Event&) { return false; }
  void show_cursor() {}
  void hide_cursor() {}
  void set_window_title(const char*) {}
  zelvo::CookedInput cook(zelvo::PlayerInputCooker& cooker, const zelvo::InputMap& map, bool ff,
                          bool fb, glm::vec3 aim, float aspect) {
    zelvo::InputDevices devices;
    devices.keys = keys;
    devices.key_count = SDL_SCANCODE_COUNT;
    devices.mouse_x = 700.0f;
    devices.mouse_y = 300.0f;
    devices.window_width = 1280;
    devices.window_height = 720;
    return cooker.cook_devices(devices, map, ff, fb, aim, aspect);
  }
  void save_best(std::uint64_t) {}
  void window_pixel_size(int& w, int& h) {
    w = 1280;
    h = 720;
  }
  void capture_back_buffer(int, int) {}
  void swap_window() {}
  void save_capture() {}
};

void BM_PlayingFrameCpu(benchmark::State& state) {
  Shell app;
  app.mode = zelvo::AppMode::Playing;
  app.cursor_hidden = true;
  Platform platform;
  platform.keys[SDL_SCANCODE_SPACE] = true;
  platform.keys[SDL_SCANCODE_W] = true;
  platform.keys[SDL_SCANCODE_A] = true;
  app.sim.rng.seed(99u);
  app.sim.reset();
  app.sim.lives = 1000000;  // the load must not end the run
  const Clock::time_point t0 = platform.now();
  Clock::time_point last = t0;
  // The stress key's field, then some frames so it has come in and is
  // breaking up as it does in play.
  spdlog::set_level(spdlog::level::warn);
  const zelvo::AsteroidMaterial materials[] = {
      zelvo::AsteroidMaterial::Rock, zelvo::AsteroidMaterial::Gold, zelvo::AsteroidMaterial::Ice};
  for (int m = 0; m < 3; ++m) {
    zelvo::spawn_pattern(app.sim.asteroids, zelvo::WavePattern::UniformSphere, m == 2 ? 334 : 333,
                         0.26f, materials[m], 15.0f, app.sim.rng);
  }
  for (int i = 0; i < static_cast<int>(state.range(0)); ++i) {
    zelvo::app_flow::run_frame(app, platform, t0, last);
  }
  for (auto _ : state) {
    zelvo::app_flow::run_frame(app, platform, t0, last);
    // Keep the load steady: top the field back up when play thins it out.
    if (app.sim.asteroids.size() < 900) {
      state.PauseTiming();
      zelvo::spawn_pattern(app.sim.asteroids, zelvo::WavePattern::UniformSphere, 100, 0.26f,
                           zelvo::AsteroidMaterial::Rock, 15.0f, app.sim.rng);
      state.ResumeTiming();
    }
  }
  state.counters["asteroids"] = static_cast<double>(app.sim.asteroids.size());
  benchmark::DoNotOptimize(app.renderer.texts);
}
// Argument: frames played before timing starts (0: the field still far out).
BENCHMARK(BM_PlayingFrameCpu)->Arg(0)->Arg(600)->Unit(benchmark::kMillisecond);

}  // namespace
