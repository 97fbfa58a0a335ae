#pragma once
// A hidden window with a real GL 4.5 core context for tests that need one.
// Created once per test process and kept current for its whole life.

#include <SDL3/SDL_video.h>

#include "app/glctx.h"

namespace zelvo::test {

// A hidden window of its own with a current GL 4.5 core context (24-bit
// depth, double-buffered), for programs whose window size matters.
struct HiddenGlWindow {
  SDL_Window* window = nullptr;
  detail::GlContextHandle context;
};

// Throws std::runtime_error when SDL, the window or the context fails.
HiddenGlWindow open_hidden_gl_window(const char* title, int width, int height);

// Brings up SDL, a hidden window and the context through make_glctx.
// Fails the calling test (returns false) when no display is available.
bool ensure_gl_context();

SDL_Window* test_window();

// Whether the shared context has been brought up in this process already
// (when the whole program runs in one process, an earlier test did it).
bool gl_context_started();

}  // namespace zelvo::test

// Use at the top of a GL test body.
#define ZELVO_REQUIRE_GL()                                     \
  do {                                                         \
    ASSERT_TRUE(::zelvo::test::ensure_gl_context())            \
        << "no GL 4.5 context (is a display available?)";      \
  } while (false)
