#pragma once
// The application object: owns SDL's video subsystem, the window and its GL
// context, the developer panel, the renderer and every other long-lived
// object, and runs the main loop. Members are declared in construction order
// and destroyed in reverse, so every GL object dies while its context is
// current, the context before the window, the window before SDL shuts down.

#include <chrono>
#include <cstdint>

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_video.h>

#include "app/app_flow.h"
#include "app/dev_ui.h"
#include "app/frame_ring.h"
#include "app/glctx.h"
#include "app/hud.h"
#include "app/input.h"
#include "profile/profile.h"
#include "render/renderer.h"
#include "sim/game_simulation.h"

namespace zelvo {

// SDL's video subsystem for the life of the object; throws when it cannot
// start.
class SdlVideoGuard {
 public:
  SdlVideoGuard();
  ~SdlVideoGuard();
  SdlVideoGuard(const SdlVideoGuard&) = delete;
  SdlVideoGuard& operator=(const SdlVideoGuard&) = delete;
};

// The GL attributes the window's context is created with. A member between
// the SDL guard and the window, so they are requested before the window
// exists; holds nothing.
class GlAttributeRequests {
 public:
  GlAttributeRequests();
};

// Owns one SDL window; throws when it cannot be created.
class WindowHandle {
 public:
  WindowHandle(const char* title, int width, int height, SDL_WindowFlags flags);
  ~WindowHandle();
  WindowHandle(const WindowHandle&) = delete;
  WindowHandle& operator=(const WindowHandle&) = delete;

  SDL_Window* get() const noexcept { return window_; }

 private:
  SDL_Window* window_ = nullptr;
};

class App {
 public:
  App();
  ~App() = default;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The main loop; returns after the frame in which a quit event was seen.
  void run();
  // Drains the event queue; false once a quit event was seen.
  bool handle_events(std::chrono::steady_clock::time_point t0);
  // One key command.
  void handle_key_down(const SDL_KeyboardEvent& key, std::chrono::steady_clock::time_point t0);

  SdlVideoGuard sdl;
  GlAttributeRequests gl_attributes;
  WindowHandle window;
  detail::GlContextHandle gl_context;
  DevUi dev_ui;
  Renderer renderer;
  FrameRing frame_ring;
  profile::FrameProfiler profiler;
  GameSimulation sim;
  HudBuilder hud;
  InputMap input_map;
  PlayerInputCooker cooker;
  AppMode mode = AppMode::Title;
  std::uint64_t best_score = 0;
  RunSummary last_run;
  bool force_forward = false;
  bool force_boost = false;
  bool world_paused = false;
  bool cursor_hidden = false;
  bool paused_by_panel = false;
  bool capture_requested = false;
  bool resize_pending = false;
  std::int32_t pending_width = 0;
  std::int32_t pending_height = 0;
  float paused_at = 0.0f;
  float pause_offset = 0.0f;
  std::int32_t fps_frames = 0;
  float fps_seconds = 0.0f;
};

}  // namespace zelvo
