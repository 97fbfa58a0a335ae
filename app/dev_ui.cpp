#include "app/dev_ui.h"

#include <stdexcept>

#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include "app/dev_ui_platform.h"
#include "app/env.h"

namespace zelvo {
namespace {

// The library context is process-wide: a second panel would share and then
// destroy the first one's.
bool g_panel_alive = false;

void configure_context() {
  ImGuiIO& io = ImGui::GetIO();
  // Cursor visibility belongs to the main loop.
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  // Keyboard and gamepad navigation stay off: the game owns those keys.
  io.ConfigFlags &= ~(ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad);
  // Nothing read from or written to disk; the window starts fresh every run.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  ImGui::StyleColorsDark();
}

}  // namespace

DevUi::DevUi(sdl::Window* window_in, sdl::GLContext context) : window(window_in) {
  if (g_panel_alive) {
    throw std::runtime_error("dev ui: only one developer panel may exist");
  }
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  g_panel_alive = true;
  try {
    configure_context();
    platform_up_ = detail::dev_ui_platform_init(window, context);
    if (!platform_up_) {
      throw std::runtime_error("dev ui: ImGui SDL2 back-end failed to initialise");
    }
    renderer_up_ = ImGui_ImplOpenGL3_Init("#version 450 core");
    if (!renderer_up_) {
      throw std::runtime_error("dev ui: ImGui OpenGL3 back-end failed to initialise");
    }
  } catch (...) {
    if (platform_up_) {
      detail::dev_ui_platform_shutdown();
    }
    ImGui::DestroyContext();
    g_panel_alive = false;
    throw;
  }
  visible = env_switch("ZELVO_DEV_UI");
}

DevUi::~DevUi() {
  if (renderer_up_) {
    ImGui_ImplOpenGL3_Shutdown();
  }
  if (platform_up_) {
    detail::dev_ui_platform_shutdown();
  }
  ImGui::DestroyContext();
  g_panel_alive = false;
}

bool DevUi::process_event(const sdl::Event& event) {
  return detail::dev_ui_platform_process_event(event);
}

bool DevUi::wants_keyboard() const { return ImGui::GetIO().WantCaptureKeyboard; }

bool DevUi::wants_mouse() const { return ImGui::GetIO().WantCaptureMouse; }

void DevUi::new_frame() {
  ImGui_ImplOpenGL3_NewFrame();
  detail::dev_ui_platform_new_frame();
  ImGui::NewFrame();
}

void DevUi::draw(Renderer& renderer, GameSimulation& sim) {
  if (!visible) {
    return;
  }
  ImGui::SetNextWindowSize(ImVec2(360.0f, 0.0f), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Dev", &visible)) {
    if (ImGui::BeginTabBar("dev_tabs")) {
      if (ImGui::BeginTabItem("Render")) {
        draw_render_tab(renderer, sim);
        ImGui::EndTabItem();
      }
      if (ImGui::BeginTabItem("Display options")) {
        draw_display_tab(renderer);
        ImGui::EndTabItem();
      }
      ImGui::EndTabBar();
    }
  }
  ImGui::End();
  if (show_demo) {
    ImGui::ShowDemoWindow(&show_demo);
  }
}

void DevUi::render() {
  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void DevUi::draw_render_tab(Renderer&, GameSimulation&) {}

void DevUi::draw_display_tab(Renderer&) {}

}  // namespace zelvo
