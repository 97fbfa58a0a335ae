#include "app/dev_ui.h"

#include <stdexcept>

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl3.h>

#include "app/dev_ui_panel.h"
#include "app/env.h"
#include "render/gl.h"
#include "render/renderer.h"

namespace zelvo {
namespace {

// The library context is process-wide: a second panel would share and then
// destroy the first one's.
bool g_panel_alive = false;

void configure_context(SDL_Window* window) {
  ImGuiIO& io = ImGui::GetIO();
  // Cursor visibility belongs to the main loop.
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  // Keyboard and gamepad navigation stay off: the game owns those keys.
  io.ConfigFlags &= ~(ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad);
  // Nothing read from or written to disk; the window starts fresh every run.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  ImGui::StyleColorsDark();
  detail::configure_dev_ui_scale(window != nullptr ? SDL_GetWindowPixelDensity(window) : 1.0f);
}

}  // namespace

DevUi::DevUi(SDL_Window* window_in, SDL_GLContext context) : window(window_in) {
  if (g_panel_alive) {
    throw std::runtime_error("dev ui: only one developer panel may exist");
  }
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  g_panel_alive = true;
  try {
    configure_context(window);
    // Either back-end failing leaves null function pointers behind: every
    // later frame would call through them.
    platform_up_ = ImGui_ImplSDL3_InitForOpenGL(window, context);
    if (!platform_up_) {
      throw std::runtime_error("dev ui: ImGui SDL3 back-end failed to initialise");
    }
    renderer_up_ = ImGui_ImplOpenGL3_Init("#version 450 core");
    if (!renderer_up_) {
      throw std::runtime_error("dev ui: ImGui OpenGL3 back-end failed to initialise");
    }
  } catch (...) {
    if (platform_up_) {
      ImGui_ImplSDL3_Shutdown();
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
    ImGui_ImplSDL3_Shutdown();
  }
  ImGui::DestroyContext();
  g_panel_alive = false;
}

bool DevUi::process_event(const SDL_Event& event) { return ImGui_ImplSDL3_ProcessEvent(&event); }

bool DevUi::wants_keyboard() const { return ImGui::GetIO().WantCaptureKeyboard; }

bool DevUi::wants_mouse() const { return ImGui::GetIO().WantCaptureMouse; }

void DevUi::new_frame() {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL3_NewFrame();
  ImGui::NewFrame();
}

void DevUi::draw(Renderer& renderer, GameSimulation& sim) {
  detail::draw_panel(renderer, sim, visible, show_demo, window);
}

void DevUi::render() {
  ImGui::Render();
  // The library's colours are already display-encoded: an sRGB-encoding
  // window framebuffer would brighten them a second time.
  const bool srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE;
  if (srgb) {
    glDisable(GL_FRAMEBUFFER_SRGB);
  }
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  if (srgb) {
    glEnable(GL_FRAMEBUFFER_SRGB);
  }
}

}  // namespace zelvo
