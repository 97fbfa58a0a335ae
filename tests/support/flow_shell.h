#pragma once
// The application object's flow members, for code that drives the game flow
// headless (the flow tests, the frame benchmark) with its own stand-in panel
// and renderer. The names and defaults are the application object's; its
// window, context and guards stay out.

#include <cstdint>

#include "app/app_flow.h"

namespace zelvo::test {

template <class DevUi, class Renderer>
struct FlowShell {
  DevUi dev_ui;
  Renderer renderer;
  profile::FrameProfiler profiler;
  GameSimulation sim;
  HudBuilder hud;
  InputMap input_map = InputMap::defaults();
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

}  // namespace zelvo::test
