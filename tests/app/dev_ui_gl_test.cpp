#include "app/dev_ui.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "render/gl.h"
#include "support/gl_context.h"

namespace zelvo {
namespace {

void drain_gl_errors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

TEST(DevUiGl, BuildsFramesShownAndHiddenAndTearsDownWithoutGlErrors) {
  ZELVO_REQUIRE_GL();
  drain_gl_errors();
  for (int round = 0; round < 2; ++round) {  // a second panel after the first is gone
    DevUi ui(test::test_window(), sdl::gl_get_current_context());
    for (int frame = 0; frame < 4; ++frame) {
      ui.visible = frame % 2 == 0;
      ui.new_frame();
      ui.render();
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(DevUiGl, RefusesASecondPanelWhileOneExists) {
  ZELVO_REQUIRE_GL();
  DevUi first(test::test_window(), sdl::gl_get_current_context());
  EXPECT_THROW(DevUi(test::test_window(), sdl::gl_get_current_context()), std::runtime_error);
  // The refused one must not have torn down the first one's context.
  first.new_frame();
  first.render();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace zelvo
