#include "app/dev_ui_panel.h"

#include <algorithm>
#include <cmath>

#include "profile/profile.h"

namespace zelvo::detail {

const char* mode_name(std::span<const char* const> names, int value) {
  if (value < 0 || static_cast<std::size_t>(value) >= names.size()) {
    return "?";
  }
  return names[static_cast<std::size_t>(value)];
}

bool value_row(const char* label, const char* name, const char* button) {
  ImGui::Text("%s: %s", label, name);
  ImGui::SameLine();
  return ImGui::SmallButton(button);
}

float accepted_slider_value(float edited, float previous) {
  // "nan" or "1e39" typed into a slider parse to values no grade or hold
  // time can use; the library would store them.
  return std::isfinite(edited) ? edited : previous;
}

bool finite_slider_float(const char* label, float& value, float lo, float hi,
                         const char* format) {
  // No clamping flag: the library writes a typed value as typed.
  float edited = value;
  if (!ImGui::SliderFloat(label, &edited, lo, hi, format)) {
    return false;
  }
  const float accepted = accepted_slider_value(edited, value);
  const bool changed = accepted != value;
  value = accepted;
  return changed;
}

bool gravity_row(const char* name, float& seconds) {
  ImGui::PushID(name);
  bool forever = seconds >= kGravityForever;
  bool changed = false;
  if (ImGui::Checkbox("##forever", &forever)) {
    seconds = forever ? kGravityForeverValue : kGravityUntickedValue;
    changed = true;
  }
  ImGui::SameLine();
  if (forever) {
    float shown = 8.0f;
    ImGui::BeginDisabled();
    ImGui::SliderFloat(name, &shown, 0.0f, 8.0f, "%.2f s");
    ImGui::EndDisabled();
  } else if (finite_slider_float(name, seconds, 0.0f, 8.0f, "%.2f s")) {
    changed = true;
  }
  ImGui::PopID();
  return changed;
}

void heading(const char* text) {
  ImGui::Separator();
  ImGui::TextUnformatted(text);
}

void follow_display_size() {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const ImVec2 origin = viewport->WorkPos;
  const ImVec2 area = viewport->WorkSize;
  // The size the panel last saw lives in the window's own storage, so it
  // goes with the library context.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID seen_w = ImGui::GetID("##display_w");
  const ImGuiID seen_h = ImGui::GetID("##display_h");
  const bool first = storage->GetFloat(seen_w, -1.0f) < 0.0f;
  const bool changed = storage->GetFloat(seen_w) != area.x || storage->GetFloat(seen_h) != area.y;
  storage->SetFloat(seen_w, area.x);
  storage->SetFloat(seen_h, area.y);
  const ImVec2 size = ImGui::GetWindowSize();
  if (changed && !first) {
    // A height of 0 refits it to the rows; the library caps the fit at the
    // display's height and the rest scrolls.
    ImGui::SetWindowSize(ImVec2(size.x, 0.0f));
  }
  const ImVec2 pos = ImGui::GetWindowPos();
  const float max_x = origin.x + std::max(0.0f, area.x - size.x);
  const float max_y = origin.y + std::max(0.0f, area.y - std::min(size.y, area.y));
  const ImVec2 inside(std::clamp(pos.x, origin.x, max_x), std::clamp(pos.y, origin.y, max_y));
  if (inside.x != pos.x || inside.y != pos.y) {
    ImGui::SetWindowPos(inside);
  }
}

void gpu_timing_table() {
  const profile::FrameProfiler* profiler = profile::FrameProfiler::current();
  if (profiler == nullptr) {
    return;
  }
  gpu_timing_rows(profiler->gpu_snapshot());
}

void gpu_timing_rows(const std::vector<std::pair<std::string, double>>& rows) {
  if (rows.empty()) {
    return;
  }
  heading("GPU timings (avg ms, 1s window)");
  for (const auto& [name, ms] : rows) {
    ImGui::Text("  %-26s %6.3f", name.c_str(), ms);
  }
}

void configure_dev_ui_scale(float pixel_density) {
  float scale = pixel_density;
  if (!(scale > 0.0f)) {
    scale = 1.0f;
  }
  scale = std::min(scale, 4.0f);
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  ImFontConfig config;
  config.SizePixels = 13.0f * scale;
  io.Fonts->AddFontDefault(&config);
  // Layout stays in window coordinates; the back-end's framebuffer scale
  // turns them into pixels.
  ImGui::GetStyle().FontScaleMain = 1.0f / scale;
}

}  // namespace zelvo::detail
