// Program entry. Brings SDL and the GL context up, runs until the window is
// closed and reports any escaping exception as a fatal error.

#include <cstdio>
#include <exception>
#include <stdexcept>

#include <spdlog/spdlog.h>

#include "app/env.h"
#include "app/glctx.h"
#include "app/sdl_layer.h"
#include "render/gl.h"

namespace {

// The QA switch is read now, not at start-up, so a harness can rely on it
// for failures of any stage. Without a display the message box cannot open;
// the text then still reaches standard error.
void report_fatal(const char* message) {
  const bool qa = zelvo::env_switch("ZELVO_QA");
  if (qa || !zelvo::sdl::show_error_message_box("Zelvo: fatal error", message, nullptr)) {
    std::fprintf(stderr, "\n=== zelvo fatal error ===\n%s\n=========================\n", message);
    std::fflush(stderr);
  }
}

struct SdlVideoGuard {
  SdlVideoGuard() {
    if (!zelvo::sdl::init_video()) {
      throw std::runtime_error(std::string("SDL_Init failed: ") + zelvo::sdl::get_error());
    }
  }
  ~SdlVideoGuard() { zelvo::sdl::quit(); }
  SdlVideoGuard(const SdlVideoGuard&) = delete;
  SdlVideoGuard& operator=(const SdlVideoGuard&) = delete;
};

struct WindowHandle {
  zelvo::sdl::Window* window = nullptr;
  ~WindowHandle() { zelvo::sdl::destroy_window(window); }
};

void run() {
  using zelvo::sdl::GlAttr;
  SdlVideoGuard sdl;
  zelvo::detail::set_gl_attr(GlAttr::ContextMajorVersion, 4, "CONTEXT_MAJOR_VERSION");
  zelvo::detail::set_gl_attr(GlAttr::ContextMinorVersion, 5, "CONTEXT_MINOR_VERSION");
  zelvo::detail::set_gl_attr(GlAttr::ContextProfileMask, zelvo::sdl::kGlContextProfileCore,
                             "CONTEXT_PROFILE_MASK");
  zelvo::detail::set_gl_attr(
      GlAttr::ContextFlags,
      zelvo::env_switch("ZELVO_GL_DEBUG") ? zelvo::sdl::kGlContextDebugFlag : 0,
      "CONTEXT_FLAGS");
  zelvo::detail::set_gl_attr(GlAttr::DoubleBuffer, 1, "DOUBLEBUFFER");
  zelvo::detail::set_gl_attr(GlAttr::DepthSize, 24, "DEPTH_SIZE");
  WindowHandle window;
  window.window = zelvo::sdl::create_window(
      "zelvo", 1280, 720,
      zelvo::sdl::kWindowOpenGL | zelvo::sdl::kWindowResizable |
          zelvo::sdl::kWindowHighPixelDensity);
  if (window.window == nullptr) {
    throw std::runtime_error(std::string("SDL_CreateWindow failed: ") + zelvo::sdl::get_error());
  }
  zelvo::detail::GlContextHandle context = zelvo::detail::make_glctx(window.window);

  bool running = true;
  while (running) {
    zelvo::sdl::Event event;
    while (zelvo::sdl::poll_event(event)) {
      if (event.type == zelvo::sdl::EventType::Quit) {
        running = false;
        break;
      }
    }
    glClearColor(0.01f, 0.01f, 0.03f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    zelvo::sdl::gl_swap_window(window.window);
  }
}

}  // namespace

int main(int /*argc*/, char** /*argv*/) {
  zelvo::apply_log_level_from_env();
  spdlog::info("zelvo starting");
  try {
    run();
  } catch (const std::exception& e) {
    spdlog::error("fatal: {}", e.what());
    report_fatal(e.what());
    return 1;
  } catch (...) {
    spdlog::error("fatal: unknown exception");
    report_fatal("Unknown exception (not derived from std::exception)");
    return 1;
  }
  spdlog::info("zelvo stopped");
  return 0;
}
