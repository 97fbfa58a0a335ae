#pragma once
// The developer panel's platform back-end glue: the only panel code that sees
// SDL headers. It wraps the library's SDL2 back-end behind the SDL layer's
// types, so the panel itself stays free of SDL.

#include "app/sdl_layer.h"

namespace zelvo::detail {

// Starts the platform back-end for an OpenGL window; false when it refuses.
bool dev_ui_platform_init(sdl::Window* window, sdl::GLContext context);
// Feeds one event (the SDL event kept in `event.raw`) to the back-end.
bool dev_ui_platform_process_event(const sdl::Event& event);
// Display size, framebuffer scale, time step, mouse and cursor for the frame.
void dev_ui_platform_new_frame();
void dev_ui_platform_shutdown();

}  // namespace zelvo::detail
