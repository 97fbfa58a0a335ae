/*
 * Forwards start-up, events, frame starts and shutdown to ImGui's SDL2 back-end, which keeps the
 * state between calls, so init must succeed before the other three are used.
 */
#include "app/dev_ui_platform.h"

#include <cstring>

#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_sdl.h>

namespace zelvo::detail {

static_assert(sizeof(SDL_Event) <= sizeof(sdl::Event::raw),
              "the SDL layer's event must carry a whole SDL_Event");

bool dev_ui_platform_init(sdl::Window* window, sdl::GLContext context) {
  return ImGui_ImplSDL2_InitForOpenGL(window, context);
}

bool dev_ui_platform_process_event(const sdl::Event& event) {
  // Copied out rather than cast: the raw bytes carry no SDL_Event object.
  SDL_Event e;
  // The static_assert above guarantees that raw holds this many bytes.
  std::memcpy(&e, event.raw, sizeof(e));
  return ImGui_ImplSDL2_ProcessEvent(&e);
}

void dev_ui_platform_new_frame() { ImGui_ImplSDL2_NewFrame(); }

void dev_ui_platform_shutdown() { ImGui_ImplSDL2_Shutdown(); }

}  // namespace zelvo::detail
