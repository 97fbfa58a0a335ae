/*
 * Builds text atlases and draws text on a live GL context, then judges the result by what GL
 * reports: texture sizes, recorded calls, pixels read back from an offscreen target and the state
 * left behind. The two drawing tests share one renderer, so neither may depend on running first;
 * the atlas test builds its own at each scale. Recorders wrap just the draw calls, which keeps
 * readback out of the counts.
 */
#include "render/text_renderer.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include "render/gl_bindings.h"
#include "support/gl_call_recorder.h"
#include "support/baked_pak.h"
#include "support/gl_test.h"

namespace zelvo {
namespace {

using test::baked_store;

TextRenderer& renderer() {
  // Built on first use and never deleted, so no static destructor releases GL objects at exit,
  // when a context may no longer be current.
  static TextRenderer* r = new TextRenderer(baked_store(), 1.0f);
  return *r;
}

GLint level_param(GLuint tex, GLenum pname) {
  // GL writes nothing when a query fails, so -1 survives and cannot pass for a size or format.
  GLint v = -1;
  glGetTextureLevelParameteriv(tex, 0, pname, &v);
  return v;
}

class TextRendererGl : public test::GlTest {};

TEST_F(TextRendererGl, AtlasesFollowTheUiScale) {
  // Scale 0 gives the 18 and 36 px lines of scale 1. At 1.5 the lines are 18 * 1.5 = 27 and 36 *
  // 1.5 = 54 px, and both sides of each atlas double.
  const struct {
    float scale;
    float small_px, large_px;
    int sw, sh, lw, lh;
  } cases[] = {{0.0f, 18.0f, 36.0f, 512, 384, 1024, 512}, {1.5f, 27.0f, 54.0f, 1024, 768, 2048, 1024}};
  for (const auto& c : cases) {
    const TextRenderer r(baked_store(), c.scale);
    EXPECT_EQ(r.line_height(TextSize::Small), c.small_px);
    EXPECT_EQ(r.line_height(TextSize::Large), c.large_px);
    EXPECT_EQ(level_param(r.small.texture.id, GL_TEXTURE_WIDTH), c.sw);
    EXPECT_EQ(level_param(r.small.texture.id, GL_TEXTURE_HEIGHT), c.sh);
    EXPECT_EQ(level_param(r.large.texture.id, GL_TEXTURE_WIDTH), c.lw);
    EXPECT_EQ(level_param(r.large.texture.id, GL_TEXTURE_HEIGHT), c.lh);
    EXPECT_EQ(level_param(r.small.texture.id, GL_TEXTURE_INTERNAL_FORMAT), GL_R8);
  }
}

TEST_F(TextRendererGl, DrawsOneCallPerTextAndItsPixelsLandInsideTheBox) {
  TextRenderer& text = renderer();
  constexpr int kW = 256, kH = 128;
  GlTexture color(GL_TEXTURE_2D);
  glTextureStorage2D(color.id, 1, GL_RGBA8, kW, kH);
  GlFramebuffer fbo;
  glNamedFramebufferTexture(fbo.id, GL_COLOR_ATTACHMENT0, color.id, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo.id);
  glViewport(0, 0, kW, kH);
  const float black[] = {0, 0, 0, 0};
  glClearNamedFramebufferfv(fbo.id, GL_COLOR, 0, black);

  // Only the first text lands in the red channel: the box check reads it.
  const std::vector<TextDraw> texts = {
      {"HI", {40.0f, 30.0f}, glm::vec4(1, 0, 0, 1), TextSize::Small},
      {"", {0.0f, 0.0f}, glm::vec4(1), TextSize::Large},
      {"\t", {0.0f, 0.0f}, glm::vec4(1), TextSize::Large},
      {"ok", {120.0f, 70.0f}, glm::vec4(0, 1, 0, 1), TextSize::Large},
      {"no", {10.0f, 80.0f}, glm::vec4(0, 0, 1, 1), TextSize::Small},
  };
  std::vector<std::string> calls;
  {
    test::GlCallRecorder rec;
    text.draw(kW, kH, texts);
    calls = rec.take();
  }
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "glDrawArrays"), 3);
  // Small atlas first, then large, then small again.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "glBindTextureUnit"), 3);

  std::vector<std::uint8_t> px(static_cast<std::size_t>(kW * kH * 4));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTextureImage(color.id, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(px.size()), px.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (const char* dir = std::getenv("ZELVO_GALLERY_DIR"); dir != nullptr && *dir != '\0') {
    const std::string path = std::string(dir) + "/text-samples.png";
    std::vector<std::uint8_t> opaque = px;
    for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    // GL returns the bottom row first and PNG wants the top row first. The flag is global to
    // stb_image_write, so it is switched back afterwards.
    stbi_flip_vertically_on_write(1);
    stbi_write_png(path.c_str(), kW, kH, 4, opaque.data(), kW * 4);
    stbi_flip_vertically_on_write(0);
  }
  int green = 0, blue = 0;
  for (std::size_t i = 0; i < px.size(); i += 4) {
    green += px[i + 1] > 0;
    blue += px[i + 2] > 0;
  }
  EXPECT_GT(green, 40) << "the large text drew";
  EXPECT_GT(blue, 20) << "the last small text drew";

  // The box: from the text's position, its measured width and one line.
  const float width = text.measure_text("HI", TextSize::Small);
  int lit = 0;
  for (int row = 0; row < kH; ++row) {
    for (int x = 0; x < kW; ++x) {
      if (px[static_cast<std::size_t>((row * kW + x) * 4)] == 0) continue;
      ++lit;
      // Text positions count down from the top while rows count up from the bottom: row 97 is 128
      // - 1 - 97 = 30, the top of the box.
      const int y_down = kH - 1 - row;
      EXPECT_GE(x, 39);
      EXPECT_LE(x, 40 + static_cast<int>(width) + 1);
      EXPECT_GE(y_down, 30 - 1);
      EXPECT_LE(y_down, 30 + 18 + 2);
    }
  }
  EXPECT_GT(lit, 20);

  // Each start value is the opposite of the expected one, so a query that writes nothing fails the
  // test.
  GLboolean depth_test = GL_FALSE, depth_mask = GL_FALSE, blend = GL_TRUE;
  glGetBooleanv(GL_DEPTH_TEST, &depth_test);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
  glGetBooleanv(GL_BLEND, &blend);
  EXPECT_EQ(depth_test, GL_TRUE);
  EXPECT_EQ(depth_mask, GL_TRUE);
  EXPECT_EQ(blend, GL_FALSE);
}

TEST_F(TextRendererGl, NothingToDrawMakesNoGlCall) {
  // Fetched before a recorder exists, since a first use here builds the renderer and its GL calls
  // would be recorded.
  TextRenderer& text = renderer();
  const std::vector<TextDraw> blank = {{"", {0, 0}, glm::vec4(1), TextSize::Small},
                                       {"\n\x01\n", {0, 0}, glm::vec4(1), TextSize::Large}};
  const std::vector<TextDraw> one = {{"A", {0, 0}, glm::vec4(1), TextSize::Small}};
  const struct {
    int w, h;
    const std::vector<TextDraw>* texts;
  } cases[] = {{320, 180, &blank}, {0, 180, &one}, {320, 0, &one}, {320, 180, nullptr}};
  // Either the texts are blank at a good size, or a visible text meets a zero side; the null entry
  // stands for an empty span.
  for (const auto& c : cases) {
    test::GlCallRecorder rec;
    text.draw(c.w, c.h, c.texts ? std::span<const TextDraw>(*c.texts) : std::span<const TextDraw>());
    EXPECT_TRUE(rec.take().empty()) << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace zelvo
