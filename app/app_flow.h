#pragma once
// The application's game flow and frame, written against the members of the
// application object rather than the object itself, so the decisions (key
// commands, pauses, mode changes, scoring a finished run, HUD inputs, the
// frame order) run headless in the tests with stand-in renderer, panel and
// platform types.
//
// `Shell` is anything with the application object's members of the same
// names (dev_ui, renderer, profiler, sim, hud, input_map, cooker, mode,
// best_score, last_run, force_forward, force_boost, world_paused,
// cursor_hidden, paused_by_panel, capture_requested, resize_pending,
// pending_width, pending_height, paused_at, pause_offset, fps_frames,
// fps_seconds).
//
// `Platform` is what the frame asks of SDL, the clock and the GPU:
//   Clock::time_point now();
//   bool poll_event(SDL_Event&);
//   void show_cursor(); void hide_cursor();
//   void set_window_title(const char*);
//   CookedInput cook(PlayerInputCooker&, const InputMap&, bool force_forward,
//                    bool force_boost, glm::vec3 default_aim, float render_aspect);
//   void save_best(std::uint64_t);
//   void window_pixel_size(int& width, int& height);
//   void capture_back_buffer(int width, int height);
//   void swap_window();
//   void save_capture();

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>

#include <SDL3/SDL_events.h>
#include <glm/vec3.hpp>
#include <spdlog/spdlog.h>

#include "app/hud.h"
#include "app/input.h"
#include "profile/profile.h"
#include "sim/game_simulation.h"
#include "sim/level_director.h"
#include "sim/tick_inputs.h"

namespace zelvo {

// The game flow: start keys lead from Title or RunOver to Playing, a finished
// run from Playing to RunOver; nothing leads back to Title.
enum class AppMode : std::uint8_t { Title = 0, Playing = 1, RunOver = 2 };

// The finished run as the end screen shows it.
struct RunSummary {
  std::uint64_t score = 0;
  std::int32_t phases = 0;
  float run_time = 0.0f;
};

namespace app_flow {

using Clock = std::chrono::steady_clock;

inline constexpr glm::vec3 kDefaultAim{0.0f, 2.48f, 0.0f};
// Frames the capture ring holds; named in the F12 log line.
inline constexpr int kCaptureFrames = 5;
// Seconds of the rapid-fire pickup, the HUD's buff bar length.
inline constexpr float kBuffDuration = 4.0f;

// Nanoseconds as a float, then divided: the rounding every clock reading of
// the game shares.
inline float seconds_between(Clock::time_point from, Clock::time_point to) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
  return static_cast<float>(ns) / 1e9f;
}

// ---- names the log lines use ------------------------------------------------

inline const char* on_off(bool on) { return on ? "on" : "off"; }

inline const char* weapon_name(WeaponType weapon) {
  switch (weapon) {
    case WeaponType::Orbital: return "orbital";
    case WeaponType::Beam: return "beam";
    case WeaponType::Shock: return "shock";
  }
  return "?";
}

inline const char* bloom_name(unsigned mode) {
  static constexpr const char* kNames[] = {"off", "low", "high"};
  return mode < 3 ? kNames[mode] : "?";
}

inline const char* lighting_name(int mode) {
  return mode == 0 ? "sun" : mode == 1 ? "full" : "unlit";
}

inline const char* ao_view_name(int view) {
  static constexpr const char* kNames[] = {"composite", "depth_mask", "depth_window", "view_z",
                                           "normal",    "ao_raw",     "ao_denoised",  "edges"};
  return view >= 0 && view < 8 ? kNames[view] : "?";
}

inline const char* tonemap_name(unsigned op) {
  static constexpr const char* kNames[] = {"reinhard", "hable", "aces", "agx"};
  return op < 4 ? kNames[op] : "?";
}

inline const char* quality_name(unsigned quality) {
  static constexpr const char* kNames[] = {"low", "high"};
  return quality < 2 ? kNames[quality] : "?";
}

// How often the start-up cycles the renderer's shadow debug view for a
// ZELVO_SHADOW_DEBUG value: "map" selects the shadow map, any other on value
// the shadow factor, an off or missing value nothing.
inline int shadow_debug_steps(const char* value) {
  if (value == nullptr || value[0] == '\0' || value[0] == '0') return 0;
  return std::strcmp(value, "map") == 0 ? 1 : 2;
}

// ---- pause clock ------------------------------------------------------------

// The pause-aware app time at `s` seconds since the loop started: it stands
// at paused_at while the world is paused and goes on from there afterwards.
template <class Shell>
float app_time(const Shell& app, float s) {
  return app.world_paused ? app.paused_at : s - app.pause_offset;
}

template <class Shell>
void pause_world(Shell& app, float s) {
  app.paused_at = s - app.pause_offset;
  app.world_paused = true;
  spdlog::info("world {}", "paused");
}

template <class Shell>
void resume_world(Shell& app, float s) {
  app.pause_offset = s - app.paused_at;
  app.world_paused = false;
  spdlog::info("world {}", "running");
}

// ---- key commands -----------------------------------------------------------

// A start key begins a fresh run: the simulation and the cooker go back to
// their initial states.
template <class Shell>
void start_run(Shell& app) {
  app.sim.reset();
  app.cooker = PlayerInputCooker{};
  app.mode = AppMode::Playing;
}

template <class Shell>
void spawn_enemy_command(Shell& app, EnemyArchetype archetype, AsteroidMaterial material,
                         const char* name) {
  app.sim.spawn_enemy(archetype, material);
  spdlog::info("spawned {}, total {}", name, app.sim.enemies.items.size());
}

// One key command. Key repeats act like presses: a held key acts on every
// repeated key-down.
template <class Shell, class Platform>
void handle_key_down(Shell& app, Platform& platform, const SDL_KeyboardEvent& key,
                     Clock::time_point t0) {
  const SDL_Keycode code = key.key;
  const bool start_key = app.mode == AppMode::Title
                             ? (code == SDLK_SPACE || code == SDLK_RETURN || code == SDLK_R)
                             : (app.mode == AppMode::RunOver && code == SDLK_R);
  if (start_key) {
    start_run(app);
    return;
  }
  const bool playing = app.mode == AppMode::Playing;
  auto& r = app.renderer;
  switch (code) {
    case SDLK_TAB: {
      app.sim.fire_cooldown = 0.0f;
      app.sim.weapon = static_cast<WeaponType>((static_cast<int>(app.sim.weapon) + 1) % 3);
      spdlog::info("weapon: {}", weapon_name(app.sim.weapon));
      break;
    }
    case SDLK_1: {
      spawn_pattern(app.sim.asteroids, WavePattern::UniformSphere, 333, 0.26f,
                    AsteroidMaterial::Rock, 15.0f, app.sim.rng);
      spawn_pattern(app.sim.asteroids, WavePattern::UniformSphere, 333, 0.26f,
                    AsteroidMaterial::Gold, 15.0f, app.sim.rng);
      spawn_pattern(app.sim.asteroids, WavePattern::UniformSphere, 334, 0.26f,
                    AsteroidMaterial::Ice, 15.0f, app.sim.rng);
      spdlog::info("stress: spawned 1000 asteroids, total {}", app.sim.asteroids.size());
      break;
    }
    case SDLK_2:
      if (playing) spawn_enemy_command(app, EnemyArchetype::Skimmer, AsteroidMaterial::Rock, "skimmer");
      break;
    case SDLK_3:
      if (playing) spawn_enemy_command(app, EnemyArchetype::Driller, AsteroidMaterial::Gold, "driller");
      break;
    case SDLK_4:
      if (playing) spawn_enemy_command(app, EnemyArchetype::Hunter, AsteroidMaterial::Rock, "hunter");
      break;
    case SDLK_5:
      if (playing) spawn_enemy_command(app, EnemyArchetype::Turret, AsteroidMaterial::Rock, "turret");
      break;
    case SDLK_6:
      if (playing) spawn_enemy_command(app, EnemyArchetype::Swarmer, AsteroidMaterial::Rock, "swarmer");
      break;
    case SDLK_7:
      if (playing) spawn_enemy_command(app, EnemyArchetype::Minelayer, AsteroidMaterial::Gold, "minelayer");
      break;
    case SDLK_B:
      r.cycle_bloom_mode();
      spdlog::info("bloom: {}", bloom_name(static_cast<unsigned>(r.bloom_mode())));
      break;
    case SDLK_C:
      r.toggle_clouds();
      spdlog::info("clouds {}", on_off(r.clouds_visible()));
      break;
    case SDLK_E:
      r.toggle_planet();
      spdlog::info("earth {}", on_off(r.planet_visible()));
      break;
    case SDLK_G:
      r.toggle_grid();
      spdlog::info("grid {}", on_off(r.grid_visible()));
      break;
    case SDLK_H:
      r.toggle_haze();
      spdlog::info("haze {}", on_off(r.haze_visible()));
      break;
    case SDLK_K:
      r.toggle_stars();
      spdlog::info("stars {}", on_off(r.stars_visible()));
      break;
    case SDLK_L:
      r.cycle_lighting_mode();
      spdlog::info("lighting {}", lighting_name(static_cast<int>(r.lighting_mode())));
      break;
    case SDLK_O:
      if ((key.mod & SDL_KMOD_SHIFT) != 0) {
        r.cycle_ao_view();
        spdlog::info("ao view: {}", ao_view_name(static_cast<int>(r.ao_view_mode())));
      } else {
        r.toggle_ao();
        spdlog::info("ao {}", on_off(r.ao_visible()));
      }
      break;
    case SDLK_P:
      if (!app.dev_ui.visible) {
        const float s = seconds_between(t0, platform.now());
        if (app.world_paused) {
          resume_world(app, s);
        } else {
          pause_world(app, s);
        }
      }
      break;
    case SDLK_T:
      r.cycle_tonemap();
      spdlog::info("tonemap: {}", tonemap_name(static_cast<unsigned>(r.tonemap())));
      break;
    case SDLK_V:
      r.toggle_ship_eye_view();
      spdlog::info("view: {}", r.ship_eye_view() ? "ship-eye" : "zelvo");
      break;
    case SDLK_F1:
      app.sim.dev_spawn_asteroid(AsteroidMaterial::Rock, "rock");
      break;
    case SDLK_F2:
      app.sim.dev_spawn_asteroid(AsteroidMaterial::Gold, "gold");
      break;
    case SDLK_F3:
      app.sim.dev_spawn_asteroid(AsteroidMaterial::Ice, "ice");
      break;
    case SDLK_F4:
      r.cycle_render_quality();
      spdlog::info("render quality: {}", quality_name(static_cast<unsigned>(r.render_quality())));
      break;
    default:
      break;
  }
}

// Escape shows or hides the developer panel and pauses or resumes the world
// with it. A pause the P key started survives opening and closing the panel.
template <class Shell, class Platform>
void toggle_panel(Shell& app, Platform& platform, Clock::time_point t0) {
  app.dev_ui.visible = !app.dev_ui.visible;
  if (app.dev_ui.visible) {
    platform.show_cursor();
    if (!app.world_paused) {
      pause_world(app, seconds_between(t0, platform.now()));
      app.paused_by_panel = true;
    }
  } else {
    platform.hide_cursor();
    if (app.paused_by_panel) {
      if (app.world_paused) resume_world(app, seconds_between(t0, platform.now()));
      app.paused_by_panel = false;
    }
  }
}

// Drains the event queue; false once a quit event was seen. Events behind the
// quit stay queued and a size change seen before it is not applied.
template <class Shell, class Platform>
bool handle_events(Shell& app, Platform& platform, Clock::time_point t0) {
  SDL_Event event;
  while (platform.poll_event(event)) {
    app.dev_ui.process_event(event);
    switch (event.type) {
      case SDL_EVENT_QUIT:
        return false;
      case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
        app.resize_pending = true;
        app.pending_width = event.window.data1;
        app.pending_height = event.window.data2;
        break;
      case SDL_EVENT_KEY_DOWN:
        if (event.key.scancode == SDL_SCANCODE_F12) {
          app.capture_requested = true;
          spdlog::info("F12: queued back-buffer capture (last {} frames)", kCaptureFrames);
        } else if (event.key.scancode == SDL_SCANCODE_ESCAPE) {
          toggle_panel(app, platform, t0);
        } else if (!app.dev_ui.wants_keyboard()) {
          handle_key_down(app, platform, event.key, t0);
        }
        break;
      default:
        break;
    }
  }
  if (app.resize_pending) {
    app.renderer.set_viewport(app.pending_width, app.pending_height);
    app.resize_pending = false;
  }
  return true;
}

// ---- frame pieces -----------------------------------------------------------

// Counts one frame toward the title's frame rate; true (with `title` filled)
// when half a second or more has been counted.
template <class Shell>
bool count_frame_rate(Shell& app, float dt, char (&title)[64]) {
  app.fps_seconds += dt;
  app.fps_frames += 1;
  if (app.fps_seconds < 0.5f) {
    return false;
  }
  const float fps = static_cast<float>(app.fps_frames) / app.fps_seconds;
  app.fps_frames = 0;
  app.fps_seconds = 0.0f;
  std::snprintf(title, sizeof title, "zelvo   FPS %.1f", static_cast<double>(fps));
  return true;
}

// The HUD's picture of the frame.
template <class Shell>
HudInputs hud_inputs(const Shell& app, float now) {
  const GameSimulation& sim = app.sim;
  HudInputs in;
  in.mode = static_cast<std::uint8_t>(app.mode);
  in.victory = sim.finale_cleared ? 1 : 0;
  in.paused = app.world_paused ? 1 : 0;
  in.finale = sim.finale_active ? 1 : 0;
  in.score = sim.score;
  in.multiplier = sim.multiplier;
  in.multiplier_timer = sim.combo_timer;
  in.final_score = app.last_run.score;
  in.lives = sim.lives;
  in.phases = app.last_run.phases;
  in.run_time = app.last_run.run_time;
  in.best = app.best_score;
  in.weapon = static_cast<std::uint8_t>(sim.weapon);
  in.bombs = sim.bombs;
  in.bomb_jam_until = sim.bomb_jam_until;
  in.buff_remaining = sim.rapid_remaining;
  in.buff_duration = kBuffDuration;
  in.phase_index = sim.director.runtime.phase_index;
  in.asteroid_count = sim.asteroids.size();
  in.shot_count = sim.projectiles.size();
  in.banner_text = sim.banner;
  in.banner_until = sim.banner_until;
  in.now = now;
  return in;
}

// The aspect the cooker maps the cursor into: the picture's, not the window's.
template <class Renderer>
float render_aspect(const Renderer& renderer) {
  const int w = renderer.render_width();
  const int h = renderer.render_height();
  return w > 0 && h > 0 ? static_cast<float>(w) / static_cast<float>(h) : kDefaultRenderAspect;
}

// A finished run: keep its summary for the end screen and a strictly better
// score as the new best, saved at once.
template <class Shell, class Platform>
void finish_run(Shell& app, Platform& platform) {
  app.last_run.score = app.sim.score;
  app.last_run.phases = app.sim.director.phases_completed;
  app.last_run.run_time = app.sim.run_time;
  if (app.last_run.score > app.best_score) {
    app.best_score = app.last_run.score;
    platform.save_best(app.best_score);
  }
  app.mode = AppMode::RunOver;
}

// The simulation's part of a frame: cursor on mode changes, input while
// playing, one tick in every mode, a finished run.
template <class Shell, class Platform>
void simulate(Shell& app, Platform& platform, float dt, float time, bool playing) {
  TickInputs in;
  in.dt = dt;
  in.time = time;
  in.playing = playing;
  in.paused = app.world_paused;
  in.aim_point = kDefaultAim;

  const bool want_hidden = app.mode == AppMode::Playing;
  if (app.cursor_hidden != want_hidden) {
    if (want_hidden) {
      platform.hide_cursor();
    } else {
      platform.show_cursor();
    }
    app.cursor_hidden = want_hidden;
  }
  if (playing) {
    const CookedInput cooked = platform.cook(app.cooker, app.input_map, app.force_forward,
                                             app.force_boost, kDefaultAim,
                                             render_aspect(app.renderer));
    in.input = cooked.input;
    in.fire = cooked.fire;
    in.bomb = cooked.bomb;
    in.aim_point = cooked.aim_point;
    app.sim.aim_point = cooked.aim_point;
  }
  const GameOutcome outcome = app.sim.tick(in);
  if (outcome.run_over) {
    finish_run(app, platform);
  }
}

// Clears the thread's current-profiler pointer when a frame is left by an
// exception, so it never outlives the profiler it names.
class CurrentProfilerGuard {
 public:
  explicit CurrentProfilerGuard(const profile::FrameProfiler& profiler) : profiler_(&profiler) {}
  ~CurrentProfilerGuard() {
    if (profile::FrameProfiler::current() == profiler_) profile::FrameProfiler::current() = nullptr;
  }
  CurrentProfilerGuard(const CurrentProfilerGuard&) = delete;
  CurrentProfilerGuard& operator=(const CurrentProfilerGuard&) = delete;

 private:
  const profile::FrameProfiler* profiler_;
};

// One frame. `last` is the previous frame's clock reading and is advanced;
// false once a quit event was seen (the frame still runs to its end).
template <class Shell, class Platform>
bool run_frame(Shell& app, Platform& platform, Clock::time_point t0, Clock::time_point& last) {
  CurrentProfilerGuard guard(app.profiler);
  app.profiler.begin_frame();
  bool keep = true;
  {
    profile::CpuScope frame_scope("app.frame");
    {
      profile::CpuScope scope("app.events");
      keep = handle_events(app, platform, t0);
    }
    app.dev_ui.new_frame();

    const Clock::time_point now1 = platform.now();
    const float dt = seconds_between(last, now1);  // not clamped: a stall arrives whole
    char title[64];
    if (count_frame_rate(app, dt, title)) {
      platform.set_window_title(title);
    }
    const float time = app_time(app, seconds_between(t0, now1));
    const bool playing = app.mode == AppMode::Playing;
    {
      profile::CpuScope scope("app.simulation");
      simulate(app, platform, dt, time, playing);
    }
    {
      profile::CpuScope scope("app.render");
      const RenderScene scene = app.sim.build_render_scene(time, playing);
      app.renderer.render(scene);
    }
    {
      profile::CpuScope scope("app.dev_ui");
      app.dev_ui.draw(app.renderer, app.sim);
    }
    if (app.renderer.ao_view_mode() == 0) {
      profile::CpuScope scope("app.hud");
      app.hud.build(app.renderer, hud_inputs(app, time));
      app.renderer.draw_text_overlay(std::span<const TextDraw>(app.hud.draws));
    }
    {
      profile::CpuScope scope("app.dev_ui.render");
      app.dev_ui.render();
    }
    {
      profile::CpuScope scope("app.frame_ring");
      int width = 0;
      int height = 0;
      platform.window_pixel_size(width, height);
      if (width > 0 && height > 0) {
        platform.capture_back_buffer(width, height);
      }
    }
    {
      profile::CpuScope scope("app.swap");
      platform.swap_window();
    }
    if (app.capture_requested) {
      profile::CpuScope scope("app.frame_ring.save");
      platform.save_capture();
      app.capture_requested = false;
    }
    last = now1;
  }
  app.profiler.end_frame();
  return keep;
}

// The main loop: frames until one has seen a quit event.
template <class Shell, class Platform>
void run(Shell& app, Platform& platform) {
  const Clock::time_point t0 = platform.now();
  Clock::time_point last = t0;
  while (run_frame(app, platform, t0, last)) {
  }
}

}  // namespace app_flow
}  // namespace zelvo
