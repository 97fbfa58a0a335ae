#include "app/glctx.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "render/gl.h"
#include "support/gl_context.h"
#include "support/log_capture.h"
#include "support/scoped_fs.h"

namespace zelvo::detail {
namespace {

// One context per process: the debug test sets its switches before the
// shared context comes up, so it lives in a process of its own (each test
// runs in its own process under CTest).

TEST(GlContextGl, MakeGlctxPassesVerificationAndLogsDiagnostics) {
  if (test::gl_context_started()) {
    GTEST_SKIP() << "an earlier test in this process brought the context up; its start-up log is not here";
  }
  test::LogCapture log(spdlog::level::info);
  ZELVO_REQUIRE_GL();
  ASSERT_NE(g_current_ctx_fn, nullptr);
  EXPECT_NE(g_current_ctx_fn(), nullptr);
  GLint major = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  EXPECT_GE(major, 4);
  const std::string text = log.text();
  EXPECT_NE(text.find("info|--- diagnostics ---"), std::string::npos);
  // The SDL the program runs on is the one it was built from.
  EXPECT_NE(text.find("runtime=3.4.14 compiled=3.4.14"), std::string::npos) << text;
  EXPECT_NE(text.find("SDL_GL_DEPTH_SIZE: requested=24 granted="), std::string::npos);
  EXPECT_NE(text.find("info|GL context: 4."), std::string::npos);
  EXPECT_NE(text.find("--- end diagnostics ---"), std::string::npos);
  // Every request that start-up made is on the record, in order.
  const auto& attrs = requested_gl_attrs();
  ASSERT_GE(attrs.size(), 5u);
  EXPECT_STREQ(attrs[0].name, "CONTEXT_MAJOR_VERSION");
  EXPECT_EQ(attrs[0].value, 4);
}

TEST(GlContextGl, DebugOutputReachesTheLog) {
  test::ScopedEnv debug("ZELVO_GL_DEBUG", "1");
  test::ScopedEnv debug_sync("ZELVO_GL_DEBUG_SYNC", "1");
  test::LogCapture log(spdlog::level::trace);
  ZELVO_REQUIRE_GL();
  if (!GLAD_GL_KHR_debug) {
    GTEST_SKIP() << "driver has no KHR_debug";
  }
  // When the whole executable runs in one process the context may predate
  // the switches above; installing again is harmless.
  install_gl_debug_callback();
  glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_ERROR, 77,
                       GL_DEBUG_SEVERITY_HIGH, -1, "zelvo test message");
  glFinish();
  EXPECT_TRUE(log.contains("error|GL[33354/33356/77]: zelvo test message")) << log.text();
  // Later tests in the same process expect a context without debug output.
  glDebugMessageCallback(nullptr, nullptr);
  glDisable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  glDisable(GL_DEBUG_OUTPUT);
}

}  // namespace
}  // namespace zelvo::detail
