#include "support/gl_context.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

namespace zelvo::test {
namespace {

struct GlTestContext {
  bool ok = false;
  HiddenGlWindow gl;

  GlTestContext() {
    try {
      gl = open_hidden_gl_window("zelvo test", 320, 180);
      ok = true;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "GL test context failed: %s\n", e.what());
    }
  }
  // Deliberately never destroyed: GL objects held by static test data may
  // outlive any destructor order we could pick.
};

GlTestContext* shared_context = nullptr;

GlTestContext& instance() {
  if (shared_context == nullptr) shared_context = new GlTestContext();
  return *shared_context;
}

}  // namespace

bool ensure_gl_context() { return instance().ok; }

bool gl_context_started() { return shared_context != nullptr; }

sdl::Window* test_window() { return instance().gl.window; }

HiddenGlWindow open_hidden_gl_window(const char* title, int width, int height) {
  if (!sdl::init_video()) throw std::runtime_error(std::string("SDL_Init failed: ") + sdl::get_error());
  detail::set_gl_attr(sdl::GlAttr::ContextMajorVersion, 4, "CONTEXT_MAJOR_VERSION");
  detail::set_gl_attr(sdl::GlAttr::ContextMinorVersion, 5, "CONTEXT_MINOR_VERSION");
  detail::set_gl_attr(sdl::GlAttr::ContextProfileMask, sdl::kGlContextProfileCore,
                      "CONTEXT_PROFILE_MASK");
  detail::set_gl_attr(sdl::GlAttr::DoubleBuffer, 1, "DOUBLEBUFFER");
  detail::set_gl_attr(sdl::GlAttr::DepthSize, 24, "DEPTH_SIZE");
  HiddenGlWindow gl;
  gl.window = sdl::create_window(title, width, height, sdl::kWindowOpenGL | sdl::kWindowHidden);
  if (gl.window == nullptr) {
    throw std::runtime_error(std::string("SDL_CreateWindow failed: ") + sdl::get_error());
  }
  gl.context = detail::make_glctx(gl.window);
  return gl;
}

}  // namespace zelvo::test
