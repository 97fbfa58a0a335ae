#pragma once
// Records the names of the GL calls made through the checking loader while
// alive, for tests that pin down exactly which calls a piece of code issues.

#include <string>
#include <vector>

#include "render/gl.h"

namespace zelvo::test {

class GlCallRecorder {
 public:
  GlCallRecorder() {
    calls_().clear();
    gladSetGLPreCallback(&record);
  }
  ~GlCallRecorder() { gladSetGLPreCallback(&clear_errors); }
  GlCallRecorder(const GlCallRecorder&) = delete;
  GlCallRecorder& operator=(const GlCallRecorder&) = delete;

  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(calls_());
    return out;
  }

 private:
  static std::vector<std::string>& calls_() {
    static std::vector<std::string> calls;
    return calls;
  }
  // The loader's own pre-call hook clears stale errors so that the post-call
  // check blames the right call; keep doing that.
  static void clear_errors(const char*, GLADapiproc, int, ...) {
    if (glad_glGetError != nullptr) (void)glad_glGetError();
  }
  static void record(const char* name, GLADapiproc proc, int len, ...) {
    calls_().emplace_back(name);
    clear_errors(name, proc, len);
  }
};

}  // namespace zelvo::test
