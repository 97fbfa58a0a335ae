#include "support/gl_context.h"

#include <cstdio>
#include <exception>

#include "app/glctx.h"

namespace zelvo::test {
namespace {

struct GlTestContext {
  bool ok = false;
  sdl::Window* window = nullptr;
  detail::GlContextHandle context;

  GlTestContext() {
    if (!sdl::init_video()) {
      std::fprintf(stderr, "SDL_Init failed: %s\n", sdl::get_error());
      return;
    }
    try {
      detail::set_gl_attr(sdl::GlAttr::ContextMajorVersion, 4, "CONTEXT_MAJOR_VERSION");
      detail::set_gl_attr(sdl::GlAttr::ContextMinorVersion, 5, "CONTEXT_MINOR_VERSION");
      detail::set_gl_attr(sdl::GlAttr::ContextProfileMask, sdl::kGlContextProfileCore,
                          "CONTEXT_PROFILE_MASK");
      detail::set_gl_attr(sdl::GlAttr::DoubleBuffer, 1, "DOUBLEBUFFER");
      detail::set_gl_attr(sdl::GlAttr::DepthSize, 24, "DEPTH_SIZE");
      window = sdl::create_window("zelvo test", 320, 180,
                                  sdl::kWindowOpenGL | sdl::kWindowHidden);
      if (window == nullptr) {
        std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", sdl::get_error());
        return;
      }
      context = detail::make_glctx(window);
      ok = true;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "GL test context failed: %s\n", e.what());
    }
  }
  // Deliberately never destroyed: GL objects held by static test data may
  // outlive any destructor order we could pick.
};

GlTestContext& instance() {
  static GlTestContext* ctx = new GlTestContext();
  return *ctx;
}

}  // namespace

bool ensure_gl_context() { return instance().ok; }

sdl::Window* test_window() { return instance().window; }

}  // namespace zelvo::test
