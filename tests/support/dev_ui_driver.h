#pragma once
// Drives Dear ImGui frames by hand for the developer panel's tests: mouse
// clicks, Ctrl+click text entry and key presses, and finding a widget on
// screen by its id (the library keeps no list of item rectangles, so the
// window is swept with the mouse and the hovered id read back).

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>

#include <cfloat>

#include <imgui.h>
#include <imgui_internal.h>

namespace zelvo::test {

// The keys the tests press.
inline constexpr ImGuiKey kKeyTab = ImGuiKey_Tab;
inline constexpr ImGuiKey kKeyEnter = ImGuiKey_Enter;
inline constexpr ImGuiKey kKeyBackspace = ImGuiKey_Backspace;

class ImGuiDriver {
 public:
  // `begin` starts a library frame, `body` builds the widgets, `end` ends it.
  ImGuiDriver(std::function<void()> begin, std::function<void()> body, std::function<void()> end)
      : begin_(std::move(begin)), body_(std::move(body)), end_(std::move(end)) {}

  void frame() {
    begin_();
    body_();
    end_();
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      frame();
    }
  }

  // The id a widget gets inside window `window`, tab bar `bar`, tab `tab`,
  // under the pushed ids of `path` (the last entry is the widget's label).
  static ImGuiID tab_item_id(const char* window, const char* bar, const char* tab,
                             std::initializer_list<const char*> path) {
    ImGuiID id = ImHashStr(bar, 0, ImHashStr(window, 0, 0));
    id = ImHashStr(tab, 0, id);
    for (const char* p : path) {
      id = ImHashStr(p, 0, id);
    }
    return id;
  }
  static ImGuiID tab_id(const char* window, const char* bar, const char* tab) {
    return ImHashStr(tab, 0, ImHashStr(bar, 0, ImHashStr(window, 0, 0)));
  }

  // Sweeps the named window with the mouse and returns, per hovered id, the
  // middle of the points that hovered it. Like a real pointer, the sweep stays
  // on the display: a part of the window past its edge cannot be reached.
  std::map<ImGuiID, ImVec2> sweep(const char* window_name, float step_x = 8.0f, float step_y = 5.0f) {
    std::map<ImGuiID, ImVec2> sum;
    std::map<ImGuiID, int> count;
    ImGuiWindow* window = ImGui::FindWindowByName(window_name);
    if (window == nullptr) {
      return sum;
    }
    const ImVec2 pos = window->Pos;
    const ImVec2 size = window->Size;
    ImGuiIO& io = ImGui::GetIO();
    const float x0 = std::max(pos.x + 1.0f, 0.0f);
    const float y0 = std::max(pos.y + 1.0f, 0.0f);
    const float x1 = std::min(pos.x + size.x - 1.0f, io.DisplaySize.x);
    const float y1 = std::min(pos.y + size.y - 1.0f, io.DisplaySize.y);
    for (float y = y0; y < y1; y += step_y) {
      for (float x = x0; x < x1; x += step_x) {
        io.AddMousePosEvent(x, y);
        frame();
        const ImGuiID hovered = GImGui->HoveredId;
        if (hovered != 0) {
          sum[hovered].x += x;
          sum[hovered].y += y;
          ++count[hovered];
        }
      }
    }
    for (auto& [id, p] : sum) {
      p.x /= static_cast<float>(count[id]);
      p.y /= static_cast<float>(count[id]);
    }
    io.AddMousePosEvent(-FLT_MAX, -FLT_MAX);
    frame();
    return sum;
  }

  // Left click (press one frame, release the next); with `ctrl` held it
  // turns a slider into a text field.
  void click(ImVec2 at, bool ctrl = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(at.x, at.y);
    frame();  // hover first, as a real pointer would
    if (ctrl) {
      io.AddKeyEvent(ImGuiMod_Ctrl, true);
    }
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
    frame();
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
    frame();
    if (ctrl) {
      io.AddKeyEvent(ImGuiMod_Ctrl, false);
    }
    frame();
  }

  void press(ImGuiKey key) {
    ImGuiIO& io = ImGui::GetIO();
    io.AddKeyEvent(key, true);
    frame();
    io.AddKeyEvent(key, false);
    frame();
  }

  void type(const char* text) {
    ImGui::GetIO().AddInputCharactersUTF8(text);
    frame();
  }

 private:
  std::function<void()> begin_;
  std::function<void()> body_;
  std::function<void()> end_;
};

// A stand-in with the Renderer's developer surface, recording what the panel
// asks of it.
struct FakeGrade {
  float exposure = 1.0f;
  float saturation = 1.0f;
  float contrast = 1.0f;
};

struct FakeClusterStats {
  std::uint32_t max_per_cluster = 0;
  std::uint32_t overflow = 0;
  std::uint32_t total_indices = 0;
  std::uint32_t active_clusters = 0;
};

struct FakeRenderer {
  std::uint8_t tonemap_value = 3;
  std::uint8_t bloom = 2;
  std::uint8_t quality = 1;
  std::uint8_t shadow = 2;
  std::uint8_t shadow_debug = 0;
  int cluster_debug = 0;
  bool hitboxes = false;
  bool dev_lights = false;
  bool lights_off_value = false;
  int isolate = -1;
  int live_lights = 0;
  bool capture_stats = false;
  int capture_calls = 0;
  int render_w = 1280;
  int render_h = 720;
  int resolution_calls = 0;
  FakeGrade grade_value{};
  FakeClusterStats stats{};

  std::uint8_t tonemap() const { return tonemap_value; }
  void cycle_tonemap() { tonemap_value = static_cast<std::uint8_t>((tonemap_value + 1) % 4); }
  std::uint8_t bloom_mode() const { return bloom; }
  void cycle_bloom_mode() { bloom = static_cast<std::uint8_t>((bloom + 1) % 3); }
  std::uint8_t render_quality() const { return quality; }
  void cycle_render_quality() { quality = static_cast<std::uint8_t>(1 - quality); }
  std::uint8_t shadow_quality() const { return shadow; }
  void cycle_shadow_quality() { shadow = static_cast<std::uint8_t>((shadow + 1) % 3); }
  std::uint8_t shadow_debug_view() const { return shadow_debug; }
  void cycle_shadow_debug_view() { shadow_debug = static_cast<std::uint8_t>((shadow_debug + 1) % 3); }
  int cluster_debug_mode() const { return cluster_debug; }
  void cycle_cluster_debug() { cluster_debug = (cluster_debug + 1) % 5; }
  bool hitboxes_visible() const { return hitboxes; }
  void toggle_hitboxes() { hitboxes = !hitboxes; }
  bool dev_lights_visible() const { return dev_lights; }
  void toggle_dev_lights() { dev_lights = !dev_lights; }
  bool lights_off() const { return lights_off_value; }
  void toggle_lights_off() { lights_off_value = !lights_off_value; }
  int light_isolate() const { return isolate; }
  void set_light_isolate(int index) { isolate = index < 0 ? -1 : index; }
  int live_light_count() const { return live_lights; }
  FakeClusterStats last_cluster_stats() const { return stats; }
  void set_capture_cluster_stats(bool on) {
    capture_stats = on;
    ++capture_calls;
  }
  FakeGrade& grade() { return grade_value; }
  int render_width() const { return render_w; }
  int render_height() const { return render_h; }
  void set_render_resolution(int w, int h) {
    ++resolution_calls;
    if (w > 0 && h > 0) {
      render_w = w;
      render_h = h;
    }
  }
};

}  // namespace zelvo::test
