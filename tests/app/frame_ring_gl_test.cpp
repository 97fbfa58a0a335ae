/*
 * Draws frames of known grey into the window's back buffer, copies them into a ring of five and
 * checks the PNG files and log lines that saving produces. Files are numbered from the oldest kept
 * frame, so number and grey level together prove the order. Each test needs a live GL context and
 * asks for it first.
 */
#include "app/frame_ring.h"

#include <fstream>

#include <gtest/gtest.h>
#include <stb_image.h>

#include "support/gl_context.h"
#include "support/log_capture.h"
#include "support/scoped_fs.h"

namespace zelvo {
namespace {

// Fills the back buffer with one grey level, a top band of white, and copies
// it into the ring.
void frame(FrameRing& ring, int w, int h, std::uint8_t level) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // A scissor left on by earlier code would limit the full clear to part of the buffer.
  glDisable(GL_SCISSOR_TEST);
  const float v = static_cast<float>(level) / 255.0f;
  glClearColor(v, v, v, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  // GL counts rows from the bottom, so y = h - 2 is the window's top two rows. The white band
  // shows later whether the image was saved the right way up.
  glScissor(0, h - 2, w, 2);
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  ring.copy_back_buffer(w, h);
}

struct Png {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgb;
};

// On failure rgb stays empty, so callers check the size before indexing. The final 3 asks for RGB
// whatever channels the file holds.
Png load_png(const std::filesystem::path& p) {
  Png png;
  int channels = 0;
  // This stb_image flag is global; clearing it makes row 0 of the data the file's top row.
  stbi_set_flip_vertically_on_load(0);
  unsigned char* data = stbi_load(p.string().c_str(), &png.w, &png.h, &channels, 3);
  if (data != nullptr) {
    png.rgb.assign(data, data + png.w * png.h * 3);
    stbi_image_free(data);
  }
  return png;
}

TEST(FrameRingGl, WritesTheLastFiveFramesOldestFirstTopRowFirst) {
  ZELVO_REQUIRE_GL();
  // sRGB-encoded default framebuffers would change the grey levels.
  glDisable(GL_FRAMEBUFFER_SRGB);
  test::TempDir dir;
  FrameRing ring;
  const int w = 64;
  const int h = 32;
  // Seven frames get levels 10, 30, up to 130. The ring keeps the last five, so file i holds 10 +
  // 20 * (i + 2): 50 in file 0 and 130 in file 4.
  for (int i = 0; i < 7; ++i) {
    frame(ring, w, h, static_cast<std::uint8_t>(10 + 20 * i));
  }
  EXPECT_EQ(ring.count, 5u);
  test::LogCapture log(spdlog::level::info);
  ring.save_all_to(dir.path() / "frames", "capture_1");
  for (int i = 0; i < 5; ++i) {
    const auto file = dir.path() / "frames" / ("capture_1_" + std::to_string(i) + ".png");
    const Png png = load_png(file);
    ASSERT_EQ(png.w, w) << file;
    ASSERT_EQ(png.h, h);
    EXPECT_EQ(png.rgb[0], 255) << "the first row is the window's top row";
    // For 64 x 32 this is pixel 16 * 64 + 32 = 1056, byte 3168, well below the white band.
    const std::size_t middle = (static_cast<std::size_t>(h / 2) * w + w / 2) * 3;
    EXPECT_EQ(png.rgb[middle], 10 + 20 * (i + 2)) << i;
    EXPECT_TRUE(log.contains("info|frame ring: wrote " + file.string() + " (64x32)"));
  }
}

TEST(FrameRingGl, ResizeStartsAfreshAndEmptySizesAreIgnored) {
  ZELVO_REQUIRE_GL();
  FrameRing ring;
  frame(ring, 32, 16, 50);
  frame(ring, 32, 16, 60);
  // A zero width must neither add a frame nor count as a resize.
  ring.copy_back_buffer(0, 16);
  EXPECT_EQ(ring.count, 2u);
  EXPECT_EQ(ring.width, 32);
  // A new size drops the two 32-wide frames, so count and next both restart and stand at 1 after
  // this copy.
  frame(ring, 48, 16, 70);
  EXPECT_EQ(ring.count, 1u);
  EXPECT_EQ(ring.width, 48);
  EXPECT_EQ(ring.next, 1u);
}

TEST(FrameRingGl, NothingToSaveAndUnwritableDirectory) {
  ZELVO_REQUIRE_GL();
  test::TempDir dir;
  test::LogCapture log(spdlog::level::info);
  FrameRing empty;
  empty.save_all_to(dir.path() / "frames", "p");
  EXPECT_TRUE(log.contains("warning|frame ring: nothing to save (empty or unsized)"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "frames"));

  // A plain file where the directory should be makes creating the directory fail.
  std::ofstream(dir.path() / "frames") << "not a directory";
  FrameRing ring;
  frame(ring, 16, 16, 100);
  frame(ring, 16, 16, 120);
  log.clear();
  ring.save_all_to(dir.path() / "frames", "p");
  const auto lines = log.lines();
  // One warning for the directory, then one error per frame: saving goes on after each failure.
  ASSERT_EQ(lines.size(), 3u);
  // rfind with position 0 tests whether the line starts with the text.
  EXPECT_EQ(lines[0].rfind("warning|frame ring: create_directories(", 0), 0u);
  EXPECT_EQ(lines[1].rfind("error|frame ring: stbi_write_png failed for ", 0), 0u);
  EXPECT_EQ(lines[2].rfind("error|frame ring: stbi_write_png failed for ", 0), 0u);
}

TEST(FrameRingGl, FailedReadBackIsAnErrorNotABlackImage) {
  ZELVO_REQUIRE_GL();
  test::TempDir dir;
  FrameRing ring;
  frame(ring, 16, 16, 100);
  frame(ring, 16, 16, 120);
  // With only two frames the ring has not wrapped, so slot 0 is the oldest. The other frame is
  // still saved and keeps its number 1.
  ring.textures[0].reset();  // the oldest frame's texture is gone
  test::LogCapture log(spdlog::level::info);
  ring.save_all_to(dir.path(), "p");
  EXPECT_TRUE(log.contains("error|frame ring: read-back failed for " + (dir.path() / "p_0.png").string()));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "p_0.png"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "p_1.png"));
}

}  // namespace
}  // namespace zelvo
