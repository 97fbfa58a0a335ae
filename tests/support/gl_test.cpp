/*
 * Turns GL errors raised during a test into failures of that test. SetUp installs a post-call hook
 * and starts the watch, the hook logs each error it finds with the name of the call, and TearDown
 * stops the watch and reports what is left in the log.
 */
#include "support/gl_test.h"

#include <cstdarg>
#include <cstdio>

#include <fmt/format.h>

#include "render/gl.h"

namespace zelvo::test {
namespace {

struct ErrorLog {
  bool watching = false;
  std::vector<std::string> errors;
};

ErrorLog& error_log() {
  static ErrorLog log;
  return log;
}

const char* error_name(GLenum code) {
  switch (code) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
    case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
    default: return "unknown";
  }
}

// The loader's default post-call check, plus the record.
void post_call(void*, const char* name, GLADapiproc, int, ...) {
  if (glad_glGetError == nullptr) return;
  // Goes through the raw function pointer, so the check does not trigger this hook again.
  const GLenum code = glad_glGetError();
  if (code == GL_NO_ERROR) return;
  std::fprintf(stderr, "GLAD: ERROR %d in %s!\n", static_cast<int>(code), name);
  ErrorLog& log = error_log();
  if (log.watching) {
    // An invalid enum passed to glEnable reads "GL error 0x0500 (GL_INVALID_ENUM) in glEnable".
    log.errors.push_back(
        fmt::format("GL error 0x{:04X} ({}) in {}", static_cast<unsigned>(code), error_name(code), name));
  }
}

}  // namespace

// The swap empties the log, so errors a test takes itself are not reported again by TearDown.
std::vector<std::string> take_gl_errors() {
  std::vector<std::string> out;
  out.swap(error_log().errors);
  return out;
}

void begin_gl_error_watch() {
  gladSetGLPostCallback(&post_call);
  // A stale error from before the test belongs to nobody here.
  if (glad_glGetError != nullptr) {
    // The limit of 16 ends the loop even if glGetError keeps returning an error.
    for (int i = 0; i < 16 && glad_glGetError() != GL_NO_ERROR; ++i) {
    }
  }
  error_log().errors.clear();
  error_log().watching = true;
}

// The hook stays installed and still prints errors to stderr; they just no longer enter the log.
void end_gl_error_watch() { error_log().watching = false; }

void GlTest::SetUp() {
  ASSERT_TRUE(ensure_gl_context()) << "no GL 4.5 context (is a display available?)";
  begin_gl_error_watch();
}

void GlTest::TearDown() {
  end_gl_error_watch();
  for (const std::string& e : take_gl_errors()) ADD_FAILURE() << e;
}

}  // namespace zelvo::test
