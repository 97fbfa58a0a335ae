/*
 * Opens hidden SDL windows with a GL context, and keeps one of them as the shared context of the
 * test process. The first call that goes through instance() opens it; later calls get the same
 * object and the same result, so a failed attempt is not repeated.
 */
#include "support/gl_context.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include <SDL3/SDL.h>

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
      // The exception stops here: ok stays false and the window null, which is what
      // ensure_gl_context() and test_window() then return.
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

// Reads the pointer directly, because going through instance() would itself start the context.
bool gl_context_started() { return shared_context != nullptr; }

SDL_Window* test_window() { return instance().gl.window; }

HiddenGlWindow open_hidden_gl_window(const char* title, int width, int height) {
  if (!SDL_Init(SDL_INIT_VIDEO)) throw std::runtime_error(std::string("SDL_Init failed: ") + SDL_GetError());
  // SDL applies these attributes when it creates the window and context, so they have to be set
  // before SDL_CreateWindow.
  detail::set_gl_attr(SDL_GL_CONTEXT_MAJOR_VERSION, 4, "CONTEXT_MAJOR_VERSION");
  detail::set_gl_attr(SDL_GL_CONTEXT_MINOR_VERSION, 5, "CONTEXT_MINOR_VERSION");
  detail::set_gl_attr(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE,
                      "CONTEXT_PROFILE_MASK");
  detail::set_gl_attr(SDL_GL_DOUBLEBUFFER, 1, "DOUBLEBUFFER");
  detail::set_gl_attr(SDL_GL_DEPTH_SIZE, 24, "DEPTH_SIZE");
  HiddenGlWindow gl;
  gl.window = SDL_CreateWindow(title, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (gl.window == nullptr) {
    throw std::runtime_error(std::string("SDL_CreateWindow failed: ") + SDL_GetError());
  }
  gl.context = detail::make_glctx(gl.window);
  return gl;
}

}  // namespace zelvo::test
