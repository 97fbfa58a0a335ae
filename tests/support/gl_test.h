#pragma once
// Base fixture of the renderer's GL tests: it brings up the shared test
// context and fails the test on any GL error raised by a call made while the
// test ran. Every call goes through the checking loader, whose post-call hook
// reads the error state, so the fixture collects the errors there (the error
// flag itself would already be clear by the time the test ends).
//
//   class MyPassGl : public zelvo::test::GlTest {};
//   TEST_F(MyPassGl, DrawsSomething) { ... }
//
// A test that provokes an error on purpose takes it with take_gl_errors().

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/gl_context.h"

namespace zelvo::test {

// "GL error 0x0502 (GL_INVALID_OPERATION) in glDrawArrays" for each error
// raised since the last call, oldest first; clears the list.
std::vector<std::string> take_gl_errors();

// Starts collecting errors (and clears what was collected before). Errors
// are also printed on standard error as the loader's own hook does.
void begin_gl_error_watch();
// Stops collecting; errors still print.
void end_gl_error_watch();

class GlTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace zelvo::test
