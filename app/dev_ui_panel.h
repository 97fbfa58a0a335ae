#pragma once
// The developer panel's window and tabs, written once for any renderer type
// that offers the Renderer's developer surface (modes, toggles, grade, light
// statistics, render resolution), so that tests can drive the very same code
// with a small stand-in. Needs a current ImGui context; touches no GL.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_video.h>
#include <imgui.h>
#include <spdlog/spdlog.h>

#include "sim/game_simulation.h"
#include "sim/records.h"

namespace zelvo::detail {

struct ResolutionPreset {
  std::int32_t width;
  std::int32_t height;
  const char* label;
};

inline constexpr std::array<ResolutionPreset, 5> kResolutionPresets{{
    {1280, 720, "1280 x 720 (720p)"},
    {1600, 900, "1600 x 900"},
    {1920, 1080, "1920 x 1080 (1080p)"},
    {2560, 1440, "2560 x 1440 (1440p)"},
    {3840, 2160, "3840 x 2160 (4K)"},
}};

// Names of the renderer's modes, indexed by the mode's value.
inline constexpr std::array<const char*, 4> kTonemapNames{"Reinhard", "Hable", "ACES", "AgX"};
inline constexpr std::array<const char*, 3> kBloomNames{"Off", "Low", "High"};
inline constexpr std::array<const char*, 2> kQualityNames{"Low", "High"};
inline constexpr std::array<const char*, 3> kShadowNames{"Off", "Low", "High"};
inline constexpr std::array<const char*, 3> kShadowDebugNames{"Off", "Map", "Factor"};
inline constexpr std::array<const char*, 5> kClusterDebugNames{"Off", "Tiles", "Slices", "Hash",
                                                                "Heatmap"};

// A gravity hold at or above this many seconds never ends; the forever box
// writes 1e9.
inline constexpr float kGravityForever = 5e8f;
inline constexpr float kGravityForeverValue = 1e9f;
// Unticking forever starts from a hold one can see end.
inline constexpr float kGravityUntickedValue = 1.0f;

// The list size the culling statistics are measured against.
inline constexpr int kClusterListSize = 256;

// The name of `value`, or "?" outside the table.
const char* mode_name(std::span<const char* const> names, int value);

// "label: name" (the current value by name), then a small button on the same
// line; true when the button was clicked.
bool value_row(const char* label, const char* name, const char* button);

// What a slider edit may store: NaN and the infinities keep `previous`;
// every finite value is stored as it is, also outside the slider's range
// (the range bounds dragging only; a typed value is the user's word).
float accepted_slider_value(float edited, float previous);

// A float slider whose typed-in value (Ctrl+click) is written as typed,
// unless it is not a finite number: then `value` stays as it was.
bool finite_slider_float(const char* label, float& value, float lo, float hi, const char* format);

// One gravity row: a "forever" box, then a 0..8 s slider (disabled at 8 while
// forever). `name` labels the slider and scopes the row's widget ids.
bool gravity_row(const char* name, float& seconds);

// A separator, then a heading line.
void heading(const char* text);

// Inside the panel's window: keeps the window inside the display, title bar
// first, and when the display's size has changed since the last frame fits
// its height to its rows again (at most the display's height, the rest
// scrolls). Without this a panel sized on a large window runs off a small
// one, one that first opens in a small window starts partly below its edge,
// and one pushed out while the window was tiny stays out.
void follow_display_size();

// The GPU timing table of the frame profiler, when one is current and has
// rows; nothing at all (no separator either) otherwise.
void gpu_timing_table();
void gpu_timing_rows(const std::vector<std::pair<std::string, double>>& rows);

// Fonts rasterised for the window's pixel density and laid out in window
// coordinates, so the panel stays sharp on high-density displays. A density
// that is not a number or not positive counts as 1; it is capped at 4.
void configure_dev_ui_scale(float pixel_density);

template <class R>
void apply_resolution_preset(R& renderer, SDL_Window* window, const ResolutionPreset& preset,
                             bool fullscreen) {
  renderer.set_render_resolution(preset.width, preset.height);
  // In fullscreen the window keeps the display's size; only the render
  // resolution follows the preset.
  if (!fullscreen && !SDL_SetWindowSize(window, preset.width, preset.height)) {
    spdlog::warn("SDL_SetWindowSize({}, {}) failed: {}", preset.width, preset.height,
                 SDL_GetError());
  }
}

template <class R>
void draw_render_tab(R& renderer, GameSimulation& sim, bool& show_demo) {
  if (value_row("Tonemap", mode_name(kTonemapNames, static_cast<int>(renderer.tonemap())),
                "Cycle##tonemap")) {
    renderer.cycle_tonemap();
  }
  if (value_row("Bloom", mode_name(kBloomNames, static_cast<int>(renderer.bloom_mode())),
                "Cycle##bloom")) {
    renderer.cycle_bloom_mode();
  }
  if (value_row("Quality",
                mode_name(kQualityNames, static_cast<int>(renderer.render_quality())),
                "Cycle##quality")) {
    renderer.cycle_render_quality();
  }
  auto& grade = renderer.grade();
  finite_slider_float("Exposure", grade.exposure, 0.0f, 4.0f, "%.2f");
  finite_slider_float("Saturation", grade.saturation, 0.0f, 2.0f, "%.2f");
  finite_slider_float("Contrast", grade.contrast, 0.25f, 2.0f, "%.2f");
  if (ImGui::SmallButton("Reset grade")) {
    grade.exposure = 1.0f;
    grade.saturation = 1.0f;
    grade.contrast = 1.0f;
  }

  heading("Weapon stuff");
  WeaponGravityConfig& gravity = weapon_gravity_config();
  gravity_row("Orbital", gravity.orbital);
  gravity_row("Beam", gravity.beam);
  gravity_row("Shock", gravity.shock);
  gravity_row("Turret", gravity.turret);
  if (ImGui::SmallButton("Reset gravity")) {
    gravity = WeaponGravityConfig{};
  }

  ImGui::Separator();
  bool hitboxes = renderer.hitboxes_visible();
  if (ImGui::Checkbox("Show hitboxes", &hitboxes)) {
    renderer.toggle_hitboxes();
  }
  bool dev_lights = renderer.dev_lights_visible();
  if (ImGui::Checkbox("Dev test lights", &dev_lights)) {
    renderer.toggle_dev_lights();
  }
  if (value_row("Sun shadow",
                mode_name(kShadowNames, static_cast<int>(renderer.shadow_quality())),
                "Cycle##shadow")) {
    renderer.cycle_shadow_quality();
  }
  if (value_row("Shadow viz",
                mode_name(kShadowDebugNames, static_cast<int>(renderer.shadow_debug_view())),
                "Cycle##shadow_debug")) {
    renderer.cycle_shadow_debug_view();
  }
  gpu_timing_table();
  if (value_row("Cluster debug",
                mode_name(kClusterDebugNames, static_cast<int>(renderer.cluster_debug_mode())),
                "Cycle##cluster_debug")) {
    renderer.cycle_cluster_debug();
  }
  ImGui::Text("Lights: %d / 256", static_cast<int>(renderer.live_light_count()));
  const auto stats = renderer.last_cluster_stats();
  ImGui::Text("Cluster max: %u / %d  overflow: %u", static_cast<unsigned>(stats.max_per_cluster),
              kClusterListSize, static_cast<unsigned>(stats.overflow));
  ImGui::Text("Active clusters: %u  total indices: %u",
              static_cast<unsigned>(stats.active_clusters),
              static_cast<unsigned>(stats.total_indices));
  int isolate = renderer.light_isolate();
  // A typed index is passed on as typed; the renderer stores any negative
  // one as -1 and an index past the live lights isolates nothing.
  if (ImGui::SliderInt("Isolate##light", &isolate, -1, 255, isolate < 0 ? "off" : "%d")) {
    renderer.set_light_isolate(isolate);
  }
  bool lights_off = renderer.lights_off();
  if (ImGui::Checkbox("Lights off (no dyn lights)", &lights_off)) {
    renderer.toggle_lights_off();
  }

  heading("Cheats");
  ImGui::Text("Lives: %d", static_cast<int>(sim.lives));
  ImGui::SameLine();
  if (ImGui::SmallButton("Grant 100")) {
    sim.lives = 100;
    spdlog::info("dev: shield.lives set to {}", sim.lives);
  }
  ImGui::Checkbox("Asteroids invulnerable", &sim.asteroids_invulnerable);
  ImGui::Checkbox("Weapons no cooldown", &sim.no_weapon_cooldown);

  ImGui::Separator();
  ImGui::Checkbox("ImGui demo", &show_demo);
}

template <class R>
void draw_display_tab(R& renderer, SDL_Window* window) {
  if (window == nullptr) {
    ImGui::TextUnformatted("(window handle unavailable)");
    return;
  }
  const int render_w = renderer.render_width();
  const int render_h = renderer.render_height();
  int window_w = 0;
  int window_h = 0;
  SDL_GetWindowSize(window, &window_w, &window_h);
  const bool fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;

  ImGui::Text("Render: %d x %d", render_w, render_h);
  ImGui::Text("Window: %d x %d%s", window_w, window_h, fullscreen ? "  (fullscreen)" : "");
  ImGui::TextUnformatted("Render resolution");
  for (const ResolutionPreset& preset : kResolutionPresets) {
    const bool current = preset.width == render_w && preset.height == render_h;
    if (current) {
      ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    }
    const bool clicked = ImGui::Button(preset.label, ImVec2(-1.0f, 0.0f));
    if (current) {
      ImGui::PopStyleColor();
    }
    if (clicked) {
      apply_resolution_preset(renderer, window, preset, fullscreen);
    }
  }

  ImGui::Separator();
  bool want_fullscreen = fullscreen;
  if (ImGui::Checkbox("Fullscreen (desktop)", &want_fullscreen) &&
      !SDL_SetWindowFullscreen(window, want_fullscreen)) {
    spdlog::warn("SDL_SetWindowFullscreen({}) failed: {}", want_fullscreen ? "true" : "false",
                 SDL_GetError());
  }
}

// The whole panel for one frame: tells the renderer whether to capture the
// light statistics, then (while visible) the "Dev" window and the demo.
template <class R>
void draw_panel(R& renderer, GameSimulation& sim, bool& visible, bool& show_demo,
                SDL_Window* window) {
  renderer.set_capture_cluster_stats(visible);
  if (!visible) {
    return;
  }
  ImGui::SetNextWindowSize(ImVec2(360.0f, 0.0f), ImGuiCond_FirstUseEver);
  const bool open = ImGui::Begin("Dev", &visible);
  follow_display_size();
  // Tab is the weapon key: no widget may be a tab stop, or a focused panel
  // turns Tab into "edit the next slider as text" and swallows the keys.
  ImGui::PushItemFlag(ImGuiItemFlags_NoTabStop, true);
  if (open && ImGui::BeginTabBar("dev_tabs")) {
    if (ImGui::BeginTabItem("Render")) {
      draw_render_tab(renderer, sim, show_demo);
      ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Display options")) {
      draw_display_tab(renderer, window);
      ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
  }
  ImGui::PopItemFlag();
  ImGui::End();
  if (show_demo) {
    ImGui::PushItemFlag(ImGuiItemFlags_NoTabStop, true);
    ImGui::ShowDemoWindow(&show_demo);
    ImGui::PopItemFlag();
  }
}

}  // namespace zelvo::detail
