/*
 * Runs the developer panel against a live OpenGL context and checks what it draws, what it edits
 * and what it leaves behind. Some tests build DevUi frames directly. Others hand ImGuiDriver three
 * callbacks (begin a frame, draw the panel, finish the frame) and then click and type at widget
 * positions found by a sweep. A fake renderer records what the panel asked for, while one test
 * uses the real renderer to show that edits reach its settings. The panels share one test window,
 * and a second DevUi is refused while the first is alive, so a panel has to be destroyed before
 * its replacement is built.
 */
#include "app/dev_ui.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <stb_image_write.h>

#include "app/dev_ui_panel.h"
#include "profile/profile.h"
#include "render/renderer.h"
#include "render/gl.h"
#include "support/dev_ui_driver.h"
#include "support/gl_context.h"
#include "support/gl_test.h"
#include "support/scoped_fs.h"

namespace zelvo {
namespace {

using test::FakeRenderer;
using test::ImGuiDriver;

// Reads the current ImGui context, so call it while a DevUi is alive and after a frame has been
// rendered, when the back-end has uploaded the font atlas.
GLuint font_texture() {
  return static_cast<GLuint>(ImGui::GetIO().Fonts->TexRef.GetTexID());
}

// Fails on any GL error raised through the loader; the library's back-end has
// a loader of its own, so the tests also read the error flag themselves.
class DevUiGl : public test::GlTest {};

// Frames 0 and 2 are shown, 1 and 3 hidden, so new_frame and render must stay paired even when the
// panel draws nothing. The demo window joins in the second round.
TEST_F(DevUiGl, BuildsFramesShownAndHiddenAndTearsDownWithoutGlErrorsOrLeaks) {
  FakeRenderer renderer;
  GameSimulation sim;
  for (int round = 0; round < 2; ++round) {  // a second panel after the first is gone
    GLuint font = 0;
    {
      DevUi ui(test::test_window(), SDL_GL_GetCurrentContext());
      ui.show_demo = round == 1;
      for (int frame = 0; frame < 4; ++frame) {
        ui.visible = frame % 2 == 0;
        ui.new_frame();
        detail::draw_panel(renderer, sim, ui.visible, ui.show_demo, ui.window);
        ui.render();
      }
      // The name is saved outside the inner scope because the ImGui context is gone once the DevUi
      // is destroyed, and the leak check below still needs it.
      font = font_texture();
      EXPECT_NE(glIsTexture(font), GL_FALSE) << "the back-end made its font texture";
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    EXPECT_EQ(glIsTexture(font), GL_FALSE) << "teardown leaked the font texture";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(DevUiGl, RefusesASecondPanelWhileOneExists) {
  DevUi first(test::test_window(), SDL_GL_GetCurrentContext());
  EXPECT_THROW(DevUi(test::test_window(), SDL_GL_GetCurrentContext()), std::runtime_error);
  // The refused one must not have torn down the first one's context.
  first.new_frame();
  first.render();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DevUiGl, StartsOpenOnlyWhenTheSwitchIsOn) {
  struct Case {
    const char* value;  // null: unset
    bool visible;
  };
  const Case cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
  for (const Case& c : cases) {
    // Must be declared before the panel, whose constructor decides the initial visibility from
    // this variable. An empty value and "0" both count as off; "yes" counts as on.
    test::ScopedEnv env("ZELVO_DEV_UI",
                        c.value == nullptr ? std::nullopt : std::optional<std::string>(c.value));
    DevUi ui(test::test_window(), SDL_GL_GetCurrentContext());
    EXPECT_EQ(ui.visible, c.visible) << (c.value == nullptr ? "(unset)" : c.value);
    EXPECT_FALSE(ui.show_demo);
  }
}

// The same panel over the real renderer: what a developer changes lands in
// the renderer's own settings.
TEST_F(DevUiGl, PanelEditsReachTheRealRenderer) {
  // Held in an optional so the override covers the Renderer constructor and ends right after it.
  std::optional<test::ScopedEnv> pak(std::in_place, "ZELVO_ASSET_PAK", ZELVO_BINARY_DIR "/zelvo.pak");
  Renderer renderer(1.0f);
  pak.reset();
  GameSimulation sim;
  DevUi ui(test::test_window(), SDL_GL_GetCurrentContext());
  ui.visible = true;
  bool draw = true;
  ImGuiDriver driver(
      [] {
        ImGui_ImplOpenGL3_NewFrame();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280.0f, 900.0f);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
      },
      [&] { ui.draw(renderer, sim); },
      [&] {
        if (draw) {
          ui.render();
        } else {
          // Ends the ImGui frame without sending anything to GL. Skipping this call as well would
          // leave the frame open when the next NewFrame comes.
          ImGui::Render();
        }
      });
  driver.frames(3);
  draw = false;
  const auto at = driver.sweep("Dev");
  draw = true;
  // A missing label fails the test without stopping it, since a lambda that returns a value cannot
  // use ASSERT. The click then lands at (-1, -1), outside the display.
  auto where = [&](const char* label) {
    const auto it = at.find(ImGuiDriver::tab_item_id("Dev", "dev_tabs", "Render", {label}));
    EXPECT_NE(it, at.end()) << label;
    return it == at.end() ? ImVec2(-1.0f, -1.0f) : it->second;
  };

  const int tonemap = renderer.tonemap();
  driver.click(where("Cycle##tonemap"));
  // The cycle has four entries and wraps, so 3 is followed by 0.
  EXPECT_EQ(renderer.tonemap(), (tonemap + 1) % 4);

  driver.click(where("Exposure"), true);
  driver.type("2.5");
  driver.press(test::kKeyEnter);
  EXPECT_FLOAT_EQ(renderer.grade().exposure, 2.5f);

  driver.click(where("Contrast"), true);
  driver.type("7");
  driver.press(test::kKeyEnter);
  EXPECT_FLOAT_EQ(renderer.grade().contrast, 7.0f) << "a typed value is written as typed";

  driver.click(where("Isolate##light"), true);
  driver.type("12");
  driver.press(test::kKeyEnter);
  EXPECT_EQ(renderer.light_isolate(), 12);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Frames driven by hand: the test sets the display size and framebuffer
// scale instead of the platform back-end (which reads the hidden window).
class DevUiDrivenGl : public test::GlTest {
 protected:
  // The callbacks capture this and look up ui_ when a frame runs, so it is fine that ui_ is still
  // null here; SetUp fills it before a test drives any frame.
  DevUiDrivenGl()
      : driver_([this] { begin(); },
                [this] { detail::draw_panel(renderer, sim, ui_->visible, ui_->show_demo, ui_->window); },
                [this] {
                  if (draw_) {
                    ui_->render();
                  } else {
                    ImGui::Render();
                  }
                }) {}

  void SetUp() override {
    test::GlTest::SetUp();
    // A fatal failure in the base SetUp returns from that function only, so it has to be checked
    // here before a panel is built on a context that may not exist.
    if (HasFatalFailure()) {
      return;
    }
    ui_ = std::make_unique<DevUi>(test::test_window(), SDL_GL_GetCurrentContext());
    ui_->visible = true;
  }
  void TearDown() override {
    // The panel goes first, while the GL context is still up, so errors raised by its teardown
    // show in the check below.
    ui_.reset();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    test::GlTest::TearDown();
  }

  // Size, scale and time step must be set before ImGui::NewFrame, which reads them to lay out the
  // frame.
  void begin() {
    ImGui_ImplOpenGL3_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = display_;
    io.DisplayFramebufferScale = ImVec2(scale_, scale_);
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
  }

  // Looking for widgets needs thousands of frames: build them, skip the drawing.
  std::map<ImGuiID, ImVec2> sweep() {
    draw_ = false;
    auto at = driver_.sweep("Dev");
    draw_ = true;
    return at;
  }

  // A failed ASSERT leaves this helper only, not the calling test. The extra frames let the newly
  // selected tab lay out its widgets before a caller looks for them.
  void open_display_tab() {
    const auto at = sweep();
    const auto tab = at.find(ImGuiDriver::tab_id("Dev", "dev_tabs", "Display options"));
    ASSERT_NE(tab, at.end());
    driver_.click(tab->second);
    driver_.frames(2);
  }

  FakeRenderer renderer;
  GameSimulation sim;
  std::unique_ptr<DevUi> ui_;
  ImVec2 display_{1280.0f, 900.0f};
  float scale_ = 1.0f;
  bool draw_ = true;
  ImGuiDriver driver_;
};

TEST_F(DevUiDrivenGl, APresetSetsTheRenderResolutionAndTheWindowSizeAgainWhenClickedTwice) {
  int w0 = 0;
  int h0 = 0;
  SDL_GetWindowSize(test::test_window(), &w0, &h0);
  driver_.frames(3);
  open_display_tab();
  const ImGuiID preset = ImGuiDriver::tab_item_id("Dev", "dev_tabs", "Display options",
                                                  {"1600 x 900"});
  // A second sweep is needed because the preset button is submitted only once its tab is open.
  const auto at = sweep();
  ASSERT_NE(at.find(preset), at.end());
  const ImVec2 button = at.at(preset);

  driver_.click(button);
  EXPECT_EQ(renderer.render_w, 1600);
  EXPECT_EQ(renderer.render_h, 900);
  int w = 0;
  int h = 0;
  // SDL applies a size change when the window system confirms it.
  SDL_SyncWindow(test::test_window());
  SDL_GetWindowSize(test::test_window(), &w, &h);
  EXPECT_EQ(w, 1600);
  EXPECT_EQ(h, 900);

  // The highlighted preset applies again, window size included.
  SDL_SetWindowSize(test::test_window(), 640, 360);
  SDL_SyncWindow(test::test_window());
  driver_.click(button);
  // The render size was already 1600 x 900, so the call count is what proves the second click was
  // not dropped as a repeat.
  EXPECT_EQ(renderer.resolution_calls, 2);
  SDL_SyncWindow(test::test_window());
  SDL_GetWindowSize(test::test_window(), &w, &h);
  EXPECT_EQ(w, 1600);
  EXPECT_EQ(h, 900);
  // The window is shared with other tests, so its original size is put back.
  SDL_SetWindowSize(test::test_window(), w0, h0);
  SDL_SyncWindow(test::test_window());
}

// Pictures of the panel for looking at, written only when ZELVO_GALLERY_DIR
// is set: each tab at UI scale 1 and 2.
TEST_F(DevUiDrivenGl, GalleryOfTheOpenPanel) {
  const char* dir = std::getenv("ZELVO_GALLERY_DIR");
  for (const float scale : {1.0f, 2.0f}) {
    // Reset first: make_unique alone would construct the new panel while the old one still
    // existed, and that throws.
    ui_.reset();
    ui_ = std::make_unique<DevUi>(test::test_window(), SDL_GL_GetCurrentContext());
    ui_->visible = true;
    detail::configure_dev_ui_scale(scale);
    scale_ = scale;
    display_ = ImVec2(460.0f, 880.0f);
    // The display size is in logical units and the framebuffer in pixels: 460 x 880 at scale 2
    // gives a 920 x 1760 picture.
    const int pw = static_cast<int>(display_.x * scale);
    const int ph = static_cast<int>(display_.y * scale);

    GLuint tex = 0;
    GLuint fbo = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &tex);
    glTextureStorage2D(tex, 1, GL_RGBA8, pw, ph);
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, tex, 0);
    ASSERT_EQ(glCheckNamedFramebufferStatus(fbo, GL_FRAMEBUFFER),
              static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    renderer.live_lights = 37;
    renderer.stats = {12, 0, 2841, 906};
    renderer.isolate = -1;
    profile::FrameProfiler profiler;
    profiler.gpu_series["render.scene"].add(1.842);
    profiler.gpu_series["render.shadow"].add(0.377);
    profiler.gpu_series["postfx.bloom"].add(0.519);
    // Points at a local object, so it must be cleared before this loop pass ends.
    profile::FrameProfiler::current() = &profiler;

    auto shoot = [&](const char* name) {
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      glDisable(GL_FRAMEBUFFER_SRGB);
      glViewport(0, 0, pw, ph);
      glClearColor(0.03f, 0.04f, 0.08f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      driver_.frame();
      // Without an output directory the frame is still drawn, so the GL error check at the end
      // covers it; only the readback and the PNG are skipped.
      if (dir == nullptr) {
        return;
      }
      std::vector<std::uint8_t> pixels(static_cast<std::size_t>(pw) * ph * 4);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, pw, ph, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      std::filesystem::create_directories(dir);
      const std::string file = std::string(dir) + "/devui-" + name + "-scale" +
                               std::to_string(static_cast<int>(scale)) + ".png";
      // glReadPixels returns the bottom row first and PNG stores the top row first. The flag is
      // global to stb, hence the reset after writing.
      stbi_flip_vertically_on_write(1);
      EXPECT_NE(stbi_write_png(file.c_str(), pw, ph, 4, pixels.data(), pw * 4), 0) << file;
      stbi_flip_vertically_on_write(0);
    };

    // Every frame draws into the picture's framebuffer.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    driver_.frames(3);
    shoot("render");
    open_display_tab();
    shoot("display");

    profile::FrameProfiler::current() = nullptr;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

}  // namespace
}  // namespace zelvo
