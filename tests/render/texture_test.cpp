/*
 * Checks the image arithmetic behind texture loading on the CPU alone, with no GL context; GL
 * enums appear only as values. The small images have results worked out by hand, while the larger
 * ones check the path shrink_to_width takes: halvings where the sides allow them, then at most one
 * resample.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "render/texture.h"

namespace zelvo::detail {
namespace {

// In an image of one value a weighted mean is that value again, so a wrong texel in a shrunk copy
// points to a read outside the image or to weights that do not add up to 1.
ImageBytes solid(int w, int h, int channels, std::uint8_t value) {
  ImageBytes img;
  img.width = w;
  img.height = h;
  img.channels = channels;
  img.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) *
                        static_cast<std::size_t>(channels),
                    value);
  return img;
}

TEST(SrgbTransfer, EveryByteSurvivesARoundTripThroughLinearLight) {
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(linear_to_srgb(srgb_to_linear(static_cast<std::uint8_t>(c))), c);
  }
  EXPECT_EQ(srgb_to_linear(0), 0.0f);
  EXPECT_EQ(srgb_to_linear(255), 1.0f);
  EXPECT_EQ(linear_to_srgb(-1.0f), 0);
  EXPECT_EQ(linear_to_srgb(2.0f), 255);
  EXPECT_EQ(linear_to_srgb(0.5f), 188);  // not 128: the mean is taken in linear light
}

TEST(ImageShrink, HalvingAveragesColourInLinearLightAndAlphaInBytes) {
  // One output texel from four inputs; the columns are R, G, B, A.
  ImageBytes img;
  img.width = 2;
  img.height = 2;
  img.channels = 4;
  img.pixels = {
      0,   0,  10, 0,  // (0, 0)
      255, 0,  10, 0,  // (1, 0)
      0,   0,  10, 1,  // (0, 1)
      255, 90, 10, 1,  // (1, 1)
  };
  const ImageBytes out = halve_image(img);
  ASSERT_EQ(out.width, 1);
  ASSERT_EQ(out.height, 1);
  EXPECT_EQ(out.pixels[0], 188);
  EXPECT_EQ(out.pixels[1], linear_to_srgb(srgb_to_linear(90) / 4.0f));
  EXPECT_EQ(out.pixels[2], 10);
  EXPECT_EQ(out.pixels[3], 1);  // (0 + 0 + 1 + 1 + 2) / 4

  // Byte 11 is the alpha of texel (0, 1): 2 * 4 + 3. The + 2 rounds to nearest, so a sum of 1
  // gives 3 / 4 = 0 where a sum of 2 gave 1.
  img.pixels[11] = 0;
  EXPECT_EQ(halve_image(img).pixels[3], 0);  // (0 + 0 + 0 + 1 + 2) / 4
}

TEST(ImageShrink, BilinearResampleMixesNeighboursAndRoundsAlpha) {
  ImageBytes img;
  img.width = 2;
  img.height = 1;
  img.channels = 4;
  img.pixels = {0, 255, 0, 0, 255, 255, 0, 255};
  // The one output texel is centred between the two inputs, so each weighs half: red 0 and 255
  // give 188 through linear light, not 128.
  const ImageBytes out = resample_image(img, 1, 1);
  ASSERT_EQ(out.pixels.size(), 4u);
  EXPECT_EQ(out.pixels[0], 188);
  EXPECT_EQ(out.pixels[1], 255);
  EXPECT_EQ(out.pixels[2], 0);
  EXPECT_EQ(out.pixels[3], 128);  // 127.5 + 0.5

  // Rows past the edge are clamped: a one-texel-high image stays uniform.
  const ImageBytes wide = resample_image(solid(9, 1, 3, 77), 4, 1);
  for (std::uint8_t v : wide.pixels) EXPECT_EQ(v, 77);
}

TEST(ImageShrink, FollowsTheHalvingThenResampleRule) {
  struct Case {
    int w, h, max_width;
    int out_w, out_h;
  };
  // The height keeps the aspect ratio and rounds down: 512 * 512 / 1025 = 255.75 becomes 255, and
  // 1 * 512 / 4000 would be 0 but is held at 1.
  const Case cases[] = {
      {4096, 2048, 512, 512, 256},  // three halvings, no resample
      {1025, 512, 512, 512, 255},   // odd width: straight to one resample
      {4000, 1, 512, 512, 1},       // height never drops below 1
      {512, 300, 512, 512, 300},    // exactly the limit
      {600, 400, 0, 600, 400},      // no limit
      {600, 400, -5, 600, 400},
      {300, 1, 1000, 300, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " max " << c.max_width);
    const ImageBytes out = shrink_to_width(solid(c.w, c.h, 3, 200), c.max_width);
    EXPECT_EQ(out.width, c.out_w);
    EXPECT_EQ(out.height, c.out_h);
    EXPECT_EQ(out.pixels.size(), static_cast<std::size_t>(c.out_w * c.out_h * 3));
    EXPECT_EQ(out.pixels.front(), 200);
    EXPECT_EQ(out.pixels.back(), 200);
  }
}

TEST(ImageShrink, HalvesUntilAnOddSideThenResamplesOnce) {
  // 3000 x 1500 -> 1500 x 750 -> 750 x 375 (odd) -> bilinear to 512 x 256.
  ImageBytes img = solid(3000, 1500, 4, 0);
  for (std::size_t i = 0; i < img.pixels.size(); ++i) {
    // Varied bytes, because with a solid image other orders of halving and resampling would give
    // the same result and the comparison would prove nothing.
    img.pixels[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
  }
  const ImageBytes expected = resample_image(halve_image(halve_image(img)), 512, 256);
  const ImageBytes out = shrink_to_width(img, 512);
  EXPECT_EQ(out.width, 512);
  EXPECT_EQ(out.height, 256);
  EXPECT_TRUE(out.pixels == expected.pixels);
}

TEST(BcnFormats, KnowsTheBlockSizeOfEachSupportedFormat) {
  EXPECT_EQ(bcn_block_bytes(GL_COMPRESSED_SRGB_S3TC_DXT1_EXT), 8);
  EXPECT_EQ(bcn_block_bytes(GL_COMPRESSED_RED_RGTC1), 8);
  EXPECT_EQ(bcn_block_bytes(GL_COMPRESSED_RG_RGTC2), 16);
  EXPECT_EQ(bcn_block_bytes(GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM), 16);
  EXPECT_EQ(bcn_block_bytes(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT), 16);
  // 0 marks a format without a supported block size; RGBA8 is not block-compressed.
  EXPECT_EQ(bcn_block_bytes(GL_RGBA8), 0);
}

}  // namespace
}  // namespace zelvo::detail
