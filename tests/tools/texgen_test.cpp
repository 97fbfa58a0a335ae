// Block compression quality, the baked game images (names, sizes, formats,
// decodability) and bake determinism.

#include <stb_image.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "assets_io/asset_store.h"
#include "tools/texgen/bc_encode.h"
#include "tools/texgen/gen_flat.h"
#include "tools/texgen/gen_planet.h"
#include "tools/texgen/image.h"
#include "tools/texgen/image_bundle.h"
#include "tools/texgen/noise.h"
#include "tools/texgen/texgen.h"
#include "support/scoped_fs.h"
#include "tools/bc_decode.h"

namespace zelvo {
namespace {

using bake::BlockFormat;
using test::DecodeFormat;

// Pairs each encoder format with the decoder's own enum. Everything without a case of its own is
// decoded as BC7, so a new format needs a case here.
DecodeFormat decode_format(BlockFormat f) {
  switch (f) {
    case BlockFormat::kBc1: return DecodeFormat::kBc1;
    case BlockFormat::kBc4: return DecodeFormat::kBc4;
    case BlockFormat::kBc5: return DecodeFormat::kBc5;
    default: return DecodeFormat::kBc7;
  }
}

// Interleaved channels per texel in the source handed to the encoder. BC1 also gets four, although
// its alpha is left out of the comparisons.
int channels_of(BlockFormat f) {
  return f == BlockFormat::kBc4 ? 1 : f == BlockFormat::kBc5 ? 2 : 4;
}

enum class Content { kRamp, kPlanar, kNoisy };

// Test content per channel: kRamp blends two colours along a smoothly turning
// direction (what surface maps hold), kPlanar runs each channel its own way
// (the worst case for one colour line per block), kNoisy is luminance grain
// over a ramp with a little independent chroma noise.
std::vector<std::uint8_t> make_content(int w, int h, int channels, Content kind, bool opaque) {
  // The cast comes first so that the whole product is computed in std::size_t and not in int.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * channels);
  const float c0[4] = {0.1f, 0.3f, 0.6f, 0.2f}, c1[4] = {0.9f, 0.7f, 0.2f, 1.0f};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float fx = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
      const float fy = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
      // The sine's argument runs from near 0 to near 5, so t starts at about 0.5, rises to 1 and
      // falls back to about 0. The squared fy is what turns the ramp's direction down the image.
      const float t = 0.5f + 0.5f * std::sin(3.0f * fx + 2.0f * fy * fy);
      // One value per texel, shared by its channels, makes this grain of brightness. The chroma
      // noise below hashes with c + 1 as third coordinate, so it does not repeat this value. Both
      // depend only on coordinates and a fixed seed, so a run can be repeated exactly.
      const float grain = bake::noise::hash_unit(bake::noise::hash3i(x, y, 0, 7u)) - 0.5f;
      for (int c = 0; c < channels; ++c) {
        float v = 0.0f;
        switch (kind) {
          case Content::kRamp: v = c0[c] + (c1[c] - c0[c]) * t; break;
          case Content::kPlanar: v = c == 0 ? fx : c == 1 ? fy : c == 2 ? 0.5f * (fx + fy) : 1.0f - 0.6f * fx * fy; break;
          case Content::kNoisy:
            v = c0[c] + (c1[c] - c0[c]) * t + 0.25f * grain +
                0.03f * (bake::noise::hash_unit(bake::noise::hash3i(x, y, c + 1, 7u)) - 0.5f);
            break;
        }
        // This comes after the switch so that it overrides the alpha of whichever content was
        // chosen.
        if (opaque && c == 3) v = 1.0f;
        px[(static_cast<std::size_t>(y) * w + x) * channels + c] = bake::unorm8(v);
      }
    }
  }
  return px;
}

// Peak signal-to-noise ratio in dB over the first channels_compared channels. The reference is
// stepped by its own channel count and the decoded image by 4, because the decoder returns RGBA
// for every format. Both must hold the same texels, and at least one, or the mean divides by zero.
double psnr(const std::vector<std::uint8_t>& ref, int ref_channels, const std::vector<std::uint8_t>& rgba,
            int channels_compared) {
  double se = 0.0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < ref.size() / ref_channels; ++i) {
    for (int c = 0; c < channels_compared; ++c) {
      const double d = static_cast<double>(ref[i * ref_channels + c]) - static_cast<double>(rgba[i * 4 + c]);
      se += d * d;
      ++n;
    }
  }
  const double mse = se / static_cast<double>(n);
  // Identical images have no error to divide by, so they get a fixed 99 dB, above the floors used
  // here. A mean squared error of 1 gives 48.1 dB, and every tenfold error costs 10 dB.
  return mse <= 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST(BlockCompression, RoundTripQualityByFormatAndContent) {
  struct Case {
    BlockFormat format;
    Content content;
    bool opaque;
    double min_psnr;
    const char* label;
  };
  // Floors sit a little under what the encoders reach; a broken endpoint fit,
  // index search or bit layout drops far below them.
  const Case cases[] = {
      {BlockFormat::kBc7, Content::kRamp, false, 45.0, "bc7_ramp_rgba"},
      {BlockFormat::kBc7, Content::kRamp, true, 45.0, "bc7_ramp_opaque"},
      {BlockFormat::kBc7, Content::kPlanar, false, 40.0, "bc7_planar_rgba"},
      {BlockFormat::kBc7, Content::kNoisy, false, 34.0, "bc7_noisy_rgba"},
      {BlockFormat::kBc7, Content::kNoisy, true, 34.0, "bc7_noisy_opaque"},
      {BlockFormat::kBc1, Content::kRamp, true, 38.0, "bc1_ramp"},
      {BlockFormat::kBc1, Content::kPlanar, true, 36.0, "bc1_planar"},
      {BlockFormat::kBc1, Content::kNoisy, true, 28.0, "bc1_noisy"},
      {BlockFormat::kBc4, Content::kRamp, true, 45.0, "bc4_ramp"},
      {BlockFormat::kBc4, Content::kNoisy, true, 34.0, "bc4_noisy"},
      {BlockFormat::kBc5, Content::kPlanar, true, 45.0, "bc5_planar"},
      {BlockFormat::kBc5, Content::kNoisy, true, 34.0, "bc5_noisy"},
  };
  for (const Case& c : cases) {
    const int ch = channels_of(c.format);
    const std::vector<std::uint8_t> src = make_content(64, 64, ch, c.content, c.opaque);
    const std::vector<std::uint8_t> blocks = bake::compress_image(c.format, src.data(), 64, 64);
    // The size is asserted before decoding, since the decoder is told 64 x 64 whatever the buffer
    // holds.
    ASSERT_EQ(blocks.size(), bake::compressed_size(c.format, 64, 64)) << c.label;
    const std::vector<std::uint8_t> rgba = test::decode_blocks(decode_format(c.format), blocks, 64, 64);
    // BC1 is scored on RGB only; the other formats are scored on the channels they were given.
    const int compared = c.format == BlockFormat::kBc1 ? 3 : ch;
    const double p = psnr(src, ch, rgba, compared);
    RecordProperty(c.label, std::to_string(p));
    // The measured figures are printed even on success, so a floor can be set again from real
    // values after an encoder change.
    std::printf("%-18s %.2f dB\n", c.label, p);
    EXPECT_GT(p, c.min_psnr) << c.label;
  }
}

TEST(BlockCompression, Bc7ConstantBlocksAreNearlyExactAndAnchorsHold) {
  // Odd and even channels mixed in one colour: the shared low bit of each
  // endpoint cannot match them all, so the encoder must interpolate.
  const std::uint8_t colours[][4] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {255, 0, 128, 77}, {1, 2, 3, 254}, {37, 200, 91, 13}};
  for (const auto& col : colours) {
    std::uint8_t px[64];
    for (int i = 0; i < 16; ++i)
      for (int c = 0; c < 4; ++c) px[i * 4 + c] = col[c];
    std::uint8_t block[16];
    bake::encode_bc7_block(px, block);
    const std::vector<std::uint8_t> out =
        test::decode_blocks(DecodeFormat::kBc7, std::vector<std::uint8_t>(block, block + 16), 4, 4);
    // One step of error is allowed per channel, which is the price of endpoints whose low bit is
    // shared between channels.
    for (int i = 0; i < 16; ++i)
      for (int c = 0; c < 4; ++c) EXPECT_LE(std::abs(out[i * 4 + c] - col[c]), 1) << "channel " << c;
  }
}

TEST(BlockCompression, Bc7UsesSeparateAlphaWhenAlphaRunsAgainstColour) {
  // Colour ramps left to right, alpha top to bottom: no single RGBA line fits,
  // the separate-alpha mode does.
  std::uint8_t px[64];
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      std::uint8_t* p = px + (y * 4 + x) * 4;
      // Across x red takes 40, 100, 160, 220 and green 200, 150, 100, 50, while down y alpha takes
      // 255, 170, 85, 0. Red and green lie on one line, but alpha is independent of it.
      p[0] = static_cast<std::uint8_t>(40 + 60 * x);
      p[1] = static_cast<std::uint8_t>(200 - 50 * x);
      p[2] = 90;
      p[3] = static_cast<std::uint8_t>(255 - 85 * y);
    }
  }
  std::uint8_t block[16];
  bake::encode_bc7_block(px, block);
  int modes[8] = {};
  const std::vector<std::uint8_t> out =
      test::decode_blocks(DecodeFormat::kBc7, std::vector<std::uint8_t>(block, block + 16), 4, 4, modes);
  // The decoder counts blocks by mode. There is just one block here, so a 1 in slot 5 proves which
  // mode was chosen.
  EXPECT_EQ(modes[5], 1);
  for (int i = 0; i < 64; ++i) EXPECT_LE(std::abs(out[i] - px[i]), 4) << "byte " << i;
}

// Encodes `src` (RGBA, w x h, multiples of 4) block by block with only the
// BC7 modes in `modes`; counts the modes the decoder finds.
std::vector<std::uint8_t> bc7_round_trip(const std::vector<std::uint8_t>& src, int w, int h, unsigned modes,
                                         int modes_seen[8]) {
  std::vector<std::uint8_t> blocks(static_cast<std::size_t>(w / 4) * (h / 4) * 16);
  std::uint8_t texels[64];
  for (int by = 0; by < h / 4; ++by) {
    for (int bx = 0; bx < w / 4; ++bx) {
      // Gathers four rows of four RGBA texels, 16 bytes each, into one contiguous block. For w =
      // 32, by = 1, bx = 2 and j = 3 the source offset is ((4 + 3) * 32 + 8) * 4 = 928.
      for (int j = 0; j < 4; ++j)
        std::memcpy(texels + j * 16, src.data() + ((static_cast<std::size_t>(by) * 4 + j) * w + bx * 4) * 4, 16);
      // Blocks are stored row by row, 16 bytes each: with w = 32, block (2, 1) starts at byte (1 *
      // 8 + 2) * 16 = 160. The decoder reads them in this same order.
      bake::encode_bc7_block(texels, blocks.data() + (static_cast<std::size_t>(by) * (w / 4) + bx) * 16, modes);
    }
  }
  return test::decode_blocks(DecodeFormat::kBc7, blocks, w, h, modes_seen);
}

TEST(BlockCompression, Bc7EachModeAloneRoundTrips) {
  // One mode at a time: a bit layout that the encoder and the decoder read
  // differently, or a broken fit for one endpoint precision, falls far below
  // the floor. The opaque modes get opaque content (they decode alpha as 255).
  struct Case {
    int mode;
    Content content;
    bool opaque;
    double min_psnr;
  };
  const Case cases[] = {
      {0, Content::kRamp, true, 38.0},  {0, Content::kNoisy, true, 30.0}, {1, Content::kRamp, true, 40.0},
      {1, Content::kNoisy, true, 31.0}, {2, Content::kRamp, true, 36.0},  {2, Content::kNoisy, true, 28.0},
      {3, Content::kRamp, true, 40.0},  {3, Content::kNoisy, true, 30.0}, {5, Content::kNoisy, false, 30.0},
      {6, Content::kRamp, false, 45.0}, {6, Content::kNoisy, false, 31.0}, {7, Content::kRamp, false, 38.0},
      {7, Content::kNoisy, false, 30.0}, {7, Content::kPlanar, false, 36.0},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> src = make_content(32, 32, 4, c.content, c.opaque);
    int seen[8] = {};
    // The mask holds one bit per mode, so mode 5 is 1u << 5 = 32 and the encoder has no other mode
    // to fall back on.
    const std::vector<std::uint8_t> rgba = bc7_round_trip(src, 32, 32, 1u << c.mode, seen);
    const double p = psnr(src, 4, rgba, 4);
    std::printf("bc7 mode %d content %d: %.2f dB\n", c.mode, static_cast<int>(c.content), p);
    // 32 x 32 texels make 8 x 8 = 64 blocks, and all of them must carry the requested mode.
    // Without this check a fallback to a better mode could hide a broken one behind a good PSNR.
    EXPECT_EQ(seen[c.mode], 64) << "mode " << c.mode;
    EXPECT_GT(p, c.min_psnr) << "mode " << c.mode << " content " << static_cast<int>(c.content);
  }
}

TEST(BlockCompression, Bc7PartitionedModesFollowHardEdges) {
  // A smooth gradient cut by curved hard edges, as where water meets land:
  // one line per block smears the edge blocks, two or three lines over the
  // right partition keep them. kCoast: transparent black land against RGBA
  // water; kOpaqueCoast: the same with opaque colours; kJunction: three
  // opaque regions meeting at points.
  enum class Edge { kCoast, kOpaqueCoast, kJunction };
  struct Case {
    Edge edge;
    double min_gain_db;
    int max_worst;  // worst channel error with every mode
  };
  // The gain is measured against the same image coded with single-subset modes, so it shows what
  // partitions add. The worst-error limit catches a few ruined blocks that an average over 256
  // blocks would hide.
  const Case cases[] = {{Edge::kCoast, 4.5, 48}, {Edge::kOpaqueCoast, 6.5, 32}, {Edge::kJunction, 7.0, 32}};
  constexpr int kSize = 64;
  for (const Case& c : cases) {
    std::vector<std::uint8_t> src(kSize * kSize * 4);
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        // A signed height: above 0 is land, the rest water. The two waves bend the shoreline and
        // the diagonal term tilts it, so edges cross the blocks at many angles. At (0, 0) it is 0
        // + 7 + 0 = 7, which is land.
        const float coast = std::sin(fx * 0.21f) * 9.0f + std::cos(fy * 0.13f) * 7.0f + (fx - fy) * 0.4f;
        // Off the coast the water deepens, clears and roughens at different
        // rates: no single colour line runs through land and water.
        const float off = std::clamp(-coast / 10.0f, 0.0f, 1.0f);
        const float t = 0.5f + 0.5f * std::sin(0.7f * fx + 0.3f * fy);
        std::uint8_t* p = src.data() + (static_cast<std::size_t>(y) * kSize + x) * 4;
        // Each channel follows off by its own curve. At coast = -5, off is 0.5, which gives red
        // 0.45, green 0.405 and, for kCoast, alpha 0.325; from coast = -10 on, off stays at 1.
        // Blue follows the separate wave t, and the opaque cases fix alpha at 1.
        const std::uint8_t water[4] = {bake::unorm8(0.15f + 0.6f * off), bake::unorm8(0.9f - 0.7f * std::sqrt(off)),
                                       bake::unorm8(0.4f + 0.3f * t),
                                       bake::unorm8(c.edge == Edge::kCoast ? 0.2f + 0.5f * off * off : 1.0f)};
        const std::uint8_t land[4] = {0, 0, 0, 0};
        const std::uint8_t opaque_land[4] = {180, 140, 60, 255};
        const std::uint8_t rock[4] = {90, 90, 110, 255};
        const std::uint8_t* v = water;
        if (coast > 0.0f) v = c.edge == Edge::kCoast ? land : opaque_land;
        // Rock is chosen last and so overrides both land and water. That is what makes places
        // where three regions meet.
        if (c.edge == Edge::kJunction && std::sin(fx * 0.37f + fy * 0.11f) + std::cos(fy * 0.29f) > 0.6f) v = rock;
        std::memcpy(p, v, 4);
      }
    }
    int seen_single[8] = {}, seen_all[8] = {};
    // Both runs encode the same source and differ only in the allowed modes, so the difference in
    // PSNR is due to the partitioned modes.
    const std::vector<std::uint8_t> single = bc7_round_trip(src, kSize, kSize, bake::kBc7SingleSubsetModes, seen_single);
    const std::vector<std::uint8_t> all = bc7_round_trip(src, kSize, kSize, bake::kBc7AllModes, seen_all);
    int worst = 0;
    for (std::size_t i = 0; i < src.size(); ++i) worst = std::max(worst, std::abs(all[i] - src[i]));
    const double p_single = psnr(src, 4, single, 4), p_all = psnr(src, 4, all, 4);
    std::printf("edge case %d: %.2f dB -> %.2f dB, worst %d, modes 0/1/2/3/7: %d %d %d %d %d\n",
                static_cast<int>(c.edge), p_single, p_all, worst, seen_all[0], seen_all[1], seen_all[2], seen_all[3],
                seen_all[7]);
    EXPECT_GT(p_all, p_single + c.min_gain_db) << static_cast<int>(c.edge);
    EXPECT_LE(worst, c.max_worst) << static_cast<int>(c.edge);
    // Modes 0, 1, 2, 3 and 7 are the BC7 modes that split a block into subsets; 4, 5 and 6 use a
    // single one.
    const int partitioned = seen_all[0] + seen_all[1] + seen_all[2] + seen_all[3] + seen_all[7];
    EXPECT_GT(partitioned, 0) << static_cast<int>(c.edge);
    if (c.edge == Edge::kCoast) {
      // The sum equals the mode 7 count only if modes 0 to 3 were not used at all. Those modes
      // store no alpha, so they would turn transparent land opaque.
      EXPECT_EQ(partitioned, seen_all[7]) << "only mode 7 keeps a varying alpha";
    }
    if (c.edge == Edge::kJunction) {
      // Modes 0 and 2 are the ones with three subsets, and at least one block must need them.
      EXPECT_GT(seen_all[0] + seen_all[2], 0) << "three regions in one block";
    }
  }
}

TEST(BlockCompression, TinyLevelsTakeOneWholeBlock) {
  for (const BlockFormat f : {BlockFormat::kBc1, BlockFormat::kBc4, BlockFormat::kBc5, BlockFormat::kBc7}) {
    for (const int size : {1, 2, 4, 5}) {
      const int ch = channels_of(f);
      const std::vector<std::uint8_t> src = make_content(size, size, ch, Content::kRamp, true);
      const std::vector<std::uint8_t> blocks = bake::compress_image(f, src.data(), size, size);
      // Sides are rounded up to whole blocks: 1, 2 and 4 need one block per side, and 5 needs two.
      // A 5 x 5 image thus takes 4 blocks, three of them only partly covered by the image.
      const std::size_t blocks_per_side = static_cast<std::size_t>((size + 3) / 4);
      EXPECT_EQ(blocks.size(), blocks_per_side * blocks_per_side * static_cast<std::size_t>(bake::block_bytes(f)));
      const std::vector<std::uint8_t> rgba = test::decode_blocks(decode_format(f), blocks, size, size);
      // Only real texels are compared, so whatever the encoder puts in the padding is not judged,
      // but it must not spoil the texels beside it.
      EXPECT_GT(psnr(src, ch, rgba, f == BlockFormat::kBc1 ? 3 : ch), 28.0) << size;
    }
  }
}

TEST(GameImages, SrgbMipsAverageInLinearLight) {
  // Black and white texels: the mean is linear 0.5, which is sRGB byte 188,
  // not the byte mean 128.
  bake::ImageF img(2, 2, 3);
  // Fills all four texels: white on the diagonal, black off it.
  for (int i = 0; i < 2; ++i) {
    for (int c = 0; c < 3; ++c) {
      img.at(i, i)[c] = 1.0f;
      img.at(1 - i, i)[c] = 0.0f;
    }
  }
  const std::vector<bake::ImageF> chain = bake::mip_chain(img);
  ASSERT_EQ(chain.size(), 2u);
  // Bit c of the mask asks for sRGB encoding of channel c. 0x7 covers red, green and blue; 0
  // writes the linear values as they are, so 0.5 * 255 = 127.5 rounds to 128.
  const std::vector<std::uint8_t> srgb = bake::to_bytes(chain[1], 0x7u);
  const std::vector<std::uint8_t> linear = bake::to_bytes(chain[1], 0x0u);
  EXPECT_EQ(srgb[0], 188);
  EXPECT_EQ(linear[0], 128);
}

TEST(GameImages, FlatImagesTileSeamlessly) {
  // The step across each wrap-around edge must look like the step between
  // two neighbouring rows or columns in the middle of the image.
  const auto check = [](const bake::ImageF& img, const char* label) {
    // Mean absolute step between column x and x + 1 (row y and y + 1), the
    // last one wrapping around to 0.
    const auto step_x = [&](int x) {
      double sum = 0.0;
      for (int y = 0; y < img.height; ++y)
        for (int c = 0; c < img.channels; ++c)
          sum += std::fabs(static_cast<double>(img.at((x + 1) % img.width, y)[c] - img.at(x, y)[c]));
      return sum;
    };
    const auto step_y = [&](int y) {
      double sum = 0.0;
      for (int x = 0; x < img.width; ++x)
        for (int c = 0; c < img.channels; ++c)
          sum += std::fabs(static_cast<double>(img.at(x, (y + 1) % img.height)[c] - img.at(x, y)[c]));
      return sum;
    };
    double inner_x = 0.0, inner_y = 0.0;
    // Averages the steps between neighbouring columns, dividing each term as it is added. A width
    // of 128 has 127 such pairs; the 128th step wraps around and is the one under test.
    for (int x = 0; x + 1 < img.width; ++x) inner_x += step_x(x) / (img.width - 1);
    for (int y = 0; y + 1 < img.height; ++y) inner_y += step_y(y) / (img.height - 1);
    // The seam may be up to twice as rough as the average step, since single columns differ
    // naturally. The limit scales with the image's own contrast, so one factor fits rocks and
    // skies.
    EXPECT_LT(step_x(img.width - 1), inner_x * 2.0) << label;
    EXPECT_LT(step_y(img.height - 1), inner_y * 2.0) << label;
  };
  for (int r = 0; r < 3; ++r) check(bake::generate_rock(r, 128), "rock");
  check(bake::generate_sky_bg(256, 128), "sky bg");
  check(bake::generate_sky_overlay(256, 128), "sky overlay");
}

// Luminance correlation between an image and itself shifted by (sx, sy),
// wrapping: near 1 where the image repeats with that step.
double shifted_correlation(const bake::ImageF& img, int sx, int sy) {
  // The modulo wraps coordinates on the right and bottom only, so shifts must not be negative.
  const auto lum = [&](int x, int y) {
    const float* p = img.at(x % img.width, y % img.height);
    return static_cast<double>(0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]);
  };
  double mean = 0.0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) mean += lum(x, y);
  mean /= static_cast<double>(img.width) * img.height;
  double num = 0.0, den = 0.0;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const double a = lum(x, y) - mean, b = lum(x + sx, y + sy) - mean;
      num += a * b;
      // One variance is enough for both images: a wrapped shift only rearranges the texels, so the
      // shifted image has the same sum of squares.
      den += a * a;
    }
  }
  // A flat image has no variance and counts as fully repeating, so a rock that came out in one
  // colour fails the test below.
  return den > 0.0 ? num / den : 1.0;
}

TEST(GameImages, RocksDoNotRepeatInsideTheirTile) {
  // The asteroids already show each tile several times; a layer with half the
  // tile's period would make the quadrants copies of each other.
  for (int r = 0; r < 3; ++r) {
    const bake::ImageF img = bake::generate_rock(r, 128);
    const int h = img.width / 2;
    // Half the tile across, down and along both: for 128 texels these are shifts of 64. Together
    // they compare each quadrant with the other three.
    for (const auto& [sx, sy] : {std::pair{h, 0}, std::pair{0, h}, std::pair{h, h}})
      EXPECT_LT(shifted_correlation(img, sx, sy), 0.4) << "rock " << r << " shifted by " << sx << "," << sy;
  }
}

TEST(GameImages, RocksShowPlainStoneOreVeinsAndIceCrust) {
  // Shares of ore-gold, ice-blue and dark rock texels tell the three apart
  // even when the asteroid shows them small.
  struct Band {
    double gold_min, gold_max, ice_min, ice_max, dark_min;
  };
  const Band bands[] = {
      {0.0, 0.01, 0.0, 0.01, 0.0},   // plain stone: neither ore nor ice
      {0.03, 0.25, 0.0, 0.01, 0.2},  // dark host rock with ore veins
      {0.0, 0.01, 0.35, 0.85, 0.0},  // ice crust with rock showing through
  };
  for (int r = 0; r < 3; ++r) {
    const bake::ImageF img = bake::generate_rock(r, 128);
    double gold = 0.0, ice = 0.0, dark = 0.0;
    for (int y = 0; y < img.height; ++y) {
      for (int x = 0; x < img.width; ++x) {
        const float* p = img.at(x, y);
        // A texel is gold if red is clearly above blue, as in (0.5, 0.35, 0.1). The floor of 0.25
        // keeps out dark texels, where a tiny blue value would make the ratio meaningless.
        gold += p[0] > 0.25f && p[0] > 2.5f * p[2] ? 1.0 : 0.0;
        // Ice needs blue at least equal to red, so no texel can count as both ice and gold.
        ice += p[2] > 0.35f && p[2] >= p[0] ? 1.0 : 0.0;
        // Dark is judged by luminance alone and may overlap the other classes, so the three shares
        // need not add up to 1.
        dark += 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2] < 0.08f ? 1.0 : 0.0;
      }
    }
    const double n = static_cast<double>(img.width) * img.height;
    gold /= n, ice /= n, dark /= n;
    const Band& b = bands[r];
    EXPECT_GE(gold, b.gold_min) << "rock " << r;
    EXPECT_LE(gold, b.gold_max) << "rock " << r;
    EXPECT_GE(ice, b.ice_min) << "rock " << r;
    EXPECT_LE(ice, b.ice_max) << "rock " << r;
    EXPECT_GE(dark, b.dark_min) << "rock " << r;
  }
}

// Number of levels in a full mip chain down to 1 texel: 512 gives 10 and 1024 gives 11. A size of
// 1 or less gives 1.
int levels_for(int size) {
  int n = 1;
  while (size > 1) size >>= 1, ++n;
  return n;
}

// Size and channel count of the image at full scale; a reduced bake is compared after shifting the
// size right by its shrink.
struct Expected {
  int width, height, channels;
};

const std::map<std::string, Expected>& expected_images() {
  static const std::map<std::string, Expected> images = {
      {"sky.bg", {2048, 1024, 3}},        {"sky.overlay", {2048, 1024, 4}},  {"sky.stars_big", {1024, 1024, 4}},
      {"sky.stars_small", {1024, 1024, 4}}, {"asteroid.rock0", {512, 512, 3}}, {"asteroid.rock1", {512, 512, 3}},
      {"asteroid.rock2", {512, 512, 3}},
  };
  return images;
}

// Where each flat image is also written as a plain file, keyed by its pak name. The keys must
// match those of expected_images, because the tests look them up with at(), which throws on a
// missing key.
const std::map<std::string, std::string>& loose_paths() {
  static const std::map<std::string, std::string> paths = {
      {"sky.bg", "assets/bgs/Nebula Blue.png"},
      {"sky.overlay", "assets/bgs/Nebula Aqua-Pink.png"},
      {"sky.stars_big", "assets/bgs/Stars-Big_1_1_PC.png"},
      {"sky.stars_small", "assets/bgs/Stars Small_1.png"},
      {"asteroid.rock0", "assets/asteroids/1.jpg"},
      {"asteroid.rock1", "assets/asteroids/2.jpg"},
      {"asteroid.rock2", "assets/asteroids/3.jpg"},
  };
  return paths;
}

// Checks the image header first, then decodes all pixels, since a valid header says nothing about
// damaged data behind it. The ASSERT macros return from this helper only; the calling test goes on
// with its next image.
void expect_image(const std::vector<std::uint8_t>& bytes, const Expected& e, int shrink, const std::string& label) {
  int w = 0, h = 0, n = 0;
  ASSERT_EQ(stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n), 1) << label;
  EXPECT_EQ(w, e.width >> shrink) << label;
  EXPECT_EQ(h, e.height >> shrink) << label;
  EXPECT_EQ(n, e.channels) << label;
  // Passing 0 as the last argument keeps the file's own channel count. The buffer belongs to
  // stb_image and must go back through stbi_image_free.
  stbi_uc* px = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 0);
  ASSERT_NE(px, nullptr) << label << ": " << stbi_failure_reason();
  stbi_image_free(px);
}

// Checks names, order and exact sizes of every face blob in `entries`.
void expect_faces(const std::vector<bake::PakEntry>& entries, int shrink) {
  // k runs on across all maps, so the entries must be ordered by map, then level, then face.
  // Surplus entries at the end are not noticed here; callers compare the total themselves.
  std::size_t k = 0;
  for (const bake::PlanetCubemapSpec& spec : bake::kPlanetCubemaps) {
    const int size = spec.size >> shrink;
    for (int m = 0; m < levels_for(size); ++m) {
      // The smallest levels stop at 1 texel, which still takes a whole block: (1 + 3) / 4 = 1.
      const int d = std::max(1, size >> m);
      for (int f = 0; f < 6; ++f, ++k) {
        ASSERT_LT(k, entries.size());
        EXPECT_EQ(entries[k].name, bake::face_entry_name(spec.name, f, m));
        EXPECT_EQ(entries[k].bytes.size(),
                  static_cast<std::size_t>((d + 3) / 4) * ((d + 3) / 4) * bake::block_bytes(spec.format))
            << entries[k].name;
      }
    }
  }
}

TEST(GameImages, ReducedBakeIsCompleteDecodableAndDeterministic) {
  constexpr int kShrink = 4;
  bake::BakeOutput a, b;
  // The options are thread count, shrink and a directory for contact sheets, left empty here. A
  // shrink of 4 divides each side by 16, so the 2048 x 1024 sky becomes 128 x 64.
  bake::bake_game_images(a, bake::GameImageOptions{1, kShrink, {}});
  bake::bake_game_images(b, bake::GameImageOptions{3, kShrink, {}});

  // Same bytes whatever the thread count.
  ASSERT_EQ(a.entries.size(), b.entries.size());
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    EXPECT_EQ(a.entries[i].name, b.entries[i].name);
    EXPECT_TRUE(a.entries[i].bytes == b.entries[i].bytes) << a.entries[i].name;
  }
  ASSERT_EQ(a.loose.size(), b.loose.size());
  for (std::size_t i = 0; i < a.loose.size(); ++i) EXPECT_TRUE(a.loose[i].bytes == b.loose[i].bytes);

  expect_faces(a.entries, kShrink);
  std::size_t faces = 0;
  // Six faces for each level of each map. The flat images come after them, so this sum is also the
  // index of the first one.
  for (const bake::PlanetCubemapSpec& spec : bake::kPlanetCubemaps) faces += 6u * levels_for(spec.size >> kShrink);
  ASSERT_EQ(a.entries.size(), faces + 7);

  // Every image is in the pak and, with the same bytes, at its loose path.
  ASSERT_EQ(a.loose.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    // The loose files are in the same order as the flat images in the pak, so index i pairs them.
    // The size assertions above keep both lookups in range.
    const bake::PakEntry& e = a.entries[faces + i];
    ASSERT_TRUE(expected_images().count(e.name)) << e.name;
    expect_image(e.bytes, expected_images().at(e.name), kShrink, e.name);
    EXPECT_EQ(a.loose[i].relative.generic_string(), loose_paths().at(e.name));
    EXPECT_TRUE(a.loose[i].bytes == e.bytes) << e.name;
  }
}

TEST(GameImages, PlanetHasOceansLandCloudsAndLightsInPlausibleShares) {
  bake::BakeOutput out;
  // A shrink of 3 turns 512 into 64 and 1024 into 128, which are the sizes passed to mean_of
  // below.
  bake::bake_game_images(out, bake::GameImageOptions{2, 3, {}});
  std::map<std::string, const std::vector<std::uint8_t>*> by_name;
  // These pointers lead into out.entries, so out must stay alive and unchanged while the map is in
  // use.
  for (const bake::PakEntry& e : out.entries) by_name[e.name] = &e.bytes;
  // Returns the share of texels above the threshold, not a mean value. Only level 0 of the six
  // faces is read. The threshold is cut to a byte, so 0.5 becomes 127 and bytes from 128 up count.
  const auto mean_of = [&](const char* map, BlockFormat f, int size, int channel, float threshold) {
    double above = 0.0;
    for (int face = 0; face < 6; ++face) {
      const auto rgba = test::decode_blocks(decode_format(f), *by_name.at(bake::face_entry_name(map, face, 0)), size, size);
      for (std::size_t i = 0; i < rgba.size(); i += 4)
        above += rgba[i + channel] > static_cast<std::uint8_t>(threshold * 255.0f) ? 1.0 : 0.0;
    }
    // Divides by all texels of the six faces: 6 * 64 * 64 = 24576 for a 64-texel map. Faces are
    // not weighted by solid angle, so this is a share of texels rather than of the sphere's area.
    return above / (6.0 * size * size);
  };
  const double ocean = mean_of("earth.spec_mask", BlockFormat::kBc4, 64, 0, 0.5f);
  const double cloud = mean_of("earth.clouds", BlockFormat::kBc4, 64, 0, 0.3f);
  // City light is read from alpha, channel 3 of the night map.
  const double lit = mean_of("earth.night_albedo", BlockFormat::kBc7, 64, 3, 0.1f);
  const double green = mean_of("earth.vegetation", BlockFormat::kBc4, 128, 0, 0.3f);
  EXPECT_GT(ocean, 0.5);
  EXPECT_LT(ocean, 0.8);
  EXPECT_GT(cloud, 0.3);
  EXPECT_LT(cloud, 0.85);
  EXPECT_GT(lit, 0.005);
  EXPECT_LT(lit, 0.2);
  EXPECT_GT(green, 0.03);
  // Plants grow on land only, so their share must stay below what the ocean leaves over.
  EXPECT_LT(green, 1.0 - ocean);
}

TEST(BakedGameData, PakHoldsEveryPlanetFaceWithItsExactSizeAndTheImages) {
  const std::filesystem::path build = ZELVO_BINARY_DIR;
  AssetStore store;
  ASSERT_TRUE(store.try_load_pak(build / "zelvo.pak"));
  std::vector<bake::PakEntry> faces;
  for (const bake::PlanetCubemapSpec& spec : bake::kPlanetCubemaps) {
    for (int m = 0; m < levels_for(spec.size); ++m) {
      for (int f = 0; f < 6; ++f) {
        const std::string name = bake::face_entry_name(spec.name, f, m);
        // The list is built in the order expect_faces walks, so here that helper really checks the
        // block sizes; the names are proved by the lookup.
        faces.push_back({name, store.read_required(name.c_str()).data});
      }
    }
  }
  // Five maps of 512 with 10 levels and two of 1024 with 11 make 72 levels, times 6 faces.
  EXPECT_EQ(faces.size(), 432u);
  expect_faces(faces, 0);
  std::size_t earth_entries = 0;
  // Counting by prefix finds surplus planet entries, such as a level too many, which the lookups
  // by name would not reveal.
  for (const auto& [name, entry] : store.entries) earth_entries += name.rfind("earth.", 0) == 0 ? 1 : 0;
  EXPECT_EQ(earth_entries, 432u);

  for (const auto& [name, e] : expected_images()) {
    const AssetBlob blob = store.read_required(name.c_str());
    expect_image(blob.data, e, 0, name);
    const std::filesystem::path loose = build / loose_paths().at(name);
    std::vector<std::uint8_t> loose_bytes;
    ASSERT_TRUE(detail::read_regular_file(loose, loose_bytes)) << loose.string();
    // The loose file and the pak entry must be the same bytes, so both ways of loading an image
    // give the same picture.
    EXPECT_TRUE(loose_bytes == blob.data) << name;
  }
}

}  // namespace
}  // namespace zelvo

namespace zelvo {
namespace {

// A failing job must not leave workers running behind the caller's back: the
// failure comes out only once every worker has stopped, whatever the count.
TEST(GameImages, AFailingJobIsRethrownAfterEveryWorkerStops) {
  // One thread covers the case without parallel work; 2 and 8 leave other workers busy when the
  // job fails.
  for (const int threads : {1, 2, 8}) {
    std::atomic<int> running{0};
    std::vector<std::function<void()>> jobs;
    for (int i = 0; i < 64; ++i) {
      jobs.emplace_back([&running, i] {
        ++running;
        // The pause keeps other workers inside their jobs while job 5 throws, so returning too
        // early would be seen as a count above 0.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        // The count goes down before the throw, so the failing job leaves no trace in it and any
        // remainder means a worker still running.
        --running;
        if (i == 5) throw std::runtime_error("job 5 failed");
      });
    }
    try {
      bake::detail::run_jobs(jobs, threads);
      ADD_FAILURE() << threads << " threads: the failure was swallowed";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "job 5 failed");
    }
    // Also a matter of lifetime: running and jobs are locals of this loop pass, and a worker that
    // outlived run_jobs would touch them after their end.
    EXPECT_EQ(running.load(), 0) << threads << " threads";
  }
}

TEST(GameImages, ShrinkOutsideItsRangeIsRefusedBeforeAnyWork) {
  for (const int shrink : {-1, 7, 100}) {
    bake::BakeOutput out;
    bake::GameImageOptions options;
    options.shrink = shrink;
    EXPECT_THROW(bake::bake_game_images(out, options), std::invalid_argument) << shrink;
    // An empty output shows that the refusal came before any image was added.
    EXPECT_TRUE(out.entries.empty()) << shrink;
  }
}

TEST(ImageBundle, RoundTripsAndRefusesDamage) {
  bake::BakeOutput out;
  out.entries.push_back({"earth.albedo.face0.mip0", {1, 2, 3}});
  out.entries.push_back({"sky.bg", {}});
  out.loose.push_back({"assets/bgs/Nebula Blue.png", {9, 8}});
  const std::vector<std::uint8_t> bytes = bake::encode_image_bundle(out);

  bake::BakeOutput back;
  back.entries.push_back({"font.body", {7}});  // existing output is kept, the bundle appended
  bake::decode_image_bundle(bytes, "b", back);
  // One entry that was there before plus two from the bundle, in that order, so the bundle's
  // entries start at index 1.
  ASSERT_EQ(back.entries.size(), 3u);
  EXPECT_EQ(back.entries[1].name, "earth.albedo.face0.mip0");
  EXPECT_EQ(back.entries[1].bytes, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_TRUE(back.entries[2].bytes.empty());
  ASSERT_EQ(back.loose.size(), 1u);
  EXPECT_EQ(back.loose[0].relative.generic_string(), "assets/bgs/Nebula Blue.png");
  EXPECT_EQ(back.loose[0].bytes, (std::vector<std::uint8_t>{9, 8}));

  struct Damage {
    const char* label;
    std::vector<std::uint8_t> bytes;
    const char* message;
  };
  std::vector<std::uint8_t> bad_magic = bytes;
  bad_magic[0] = 'X';
  std::vector<std::uint8_t> huge_size = bytes;
  // 23 is the length of the first entry's name, and 7 picks the last of the eight size bytes, as
  // the size is stored low byte first. Renaming that entry moves this offset. The huge size must
  // be reported as truncated data, before anyone tries to allocate it.
  huge_size[12 + 4 + 23 + 7] = 0x7f;  // top byte of the first entry's 64-bit size
  std::vector<std::uint8_t> trailing = bytes;
  trailing.push_back(0);
  const Damage cases[] = {
      {"empty", {}, "truncated"},
      {"magic", bad_magic, "bad magic"},
      {"cut", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1), "truncated"},
      {"huge size", huge_size, "truncated"},
      {"trailing", trailing, "trailing bytes"},
  };
  for (const Damage& d : cases) {
    bake::BakeOutput sink;
    try {
      bake::decode_image_bundle(d.bytes, "game_images.bundle", sink);
      ADD_FAILURE() << d.label << ": accepted";
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      // The name passed to the decoder must appear in the message, so that a user can tell which
      // file is damaged.
      EXPECT_NE(what.find("damaged image bundle game_images.bundle: "), std::string::npos) << what;
      EXPECT_NE(what.find(d.message), std::string::npos) << d.label << ": " << what;
    }
    // Decoding is all or nothing: even with trailing bytes, found only after the entries have been
    // read, nothing may reach the output.
    EXPECT_TRUE(sink.entries.empty() && sink.loose.empty()) << d.label;
  }
}

}  // namespace
}  // namespace zelvo

namespace zelvo {
namespace {

TEST(GameImages, ContactSheetsAreWrittenOnRequestAndDecode) {
  test::TempDir dir;
  bake::BakeOutput out;
  // The test does not create the sheets directory itself, so the bake has to. A shrink of 5 keeps
  // it quick, with 512 faces cut to 16 texels.
  bake::bake_game_images(out, bake::GameImageOptions{2, 5, dir / "sheets"});
  const char* files[] = {"planet_albedo.png", "planet_clouds.png", "planet_spec_mask.png",
                         "planet_water_material.png", "planet_normal.png", "planet_vegetation.png",
                         "planet_night_albedo.png", "planet_globe.png", "sky.png", "sky_overlay_alpha.png",
                         "rocks.png"};
  for (const char* f : files) {
    int w = 0, h = 0, n = 0;
    const std::string path = (dir / "sheets" / f).string();
    // stbi_info reads only the header, which is enough to show that each expected file exists and
    // is a recognised image.
    EXPECT_EQ(stbi_info(path.c_str(), &w, &h, &n), 1) << f;
    EXPECT_GT(w, 0) << f;
  }
}

}  // namespace
}  // namespace zelvo

namespace zelvo {
namespace {

TEST(GameImages, FaceTexelsFollowTheGlCubeMapSelectionRule) {
  // GL picks the face by the major axis and maps the other two components to
  // (s, t); every baked texel's direction must come back to its own face and
  // texel under that rule.
  const auto gl_select = [](bake::noise::V3 r, int& face, float& s, float& t) {
    const float ax = std::fabs(r.x), ay = std::fabs(r.y), az = std::fabs(r.z);
    float sc = 0.0f, tc = 0.0f, ma = 0.0f;
    // Ties go to x, then y. They do not occur here: texel centres reach at most 0.9375 from the
    // face centre, so the major axis is strictly the largest.
    if (ax >= ay && ax >= az) {
      face = r.x > 0 ? 0 : 1;
      sc = r.x > 0 ? -r.z : r.z;
      tc = -r.y;
      ma = ax;
    } else if (ay >= az) {
      face = r.y > 0 ? 2 : 3;
      sc = r.x;
      tc = r.y > 0 ? r.z : -r.z;
      ma = ay;
    } else {
      face = r.z > 0 ? 4 : 5;
      sc = r.z > 0 ? r.x : -r.x;
      tc = -r.y;
      ma = az;
    }
    // Dividing by the major axis projects the direction onto the cube, so its length does not
    // matter, and the result is moved from -1..1 to 0..1.
    s = 0.5f * (sc / ma + 1.0f);
    t = 0.5f * (tc / ma + 1.0f);
  };
  constexpr int kSize = 16;
  for (int face = 0; face < 6; ++face) {
    for (int j = 0; j < kSize; ++j) {
      for (int i = 0; i < kSize; ++i) {
        // Uses texel centres: i = 0 gives -0.9375, which the rule maps back to 0.03125, and times
        // 16 that is 0.5, cut to 0. The half texel on either side keeps rounding from reaching a
        // neighbour.
        const float s = -1.0f + (static_cast<float>(i) + 0.5f) * (2.0f / kSize);
        const float t = -1.0f + (static_cast<float>(j) + 0.5f) * (2.0f / kSize);
        int got_face = -1;
        float gs = 0.0f, gt = 0.0f;
        gl_select(bake::cube_dir(face, s, t), got_face, gs, gt);
        // The face is asserted first, because texel coordinates on a different face could not be
        // compared with i and j.
        ASSERT_EQ(got_face, face) << i << "," << j;
        EXPECT_EQ(static_cast<int>(gs * kSize), i) << "face " << face;
        EXPECT_EQ(static_cast<int>(gt * kSize), j) << "face " << face;
      }
    }
  }
}

}  // namespace
}  // namespace zelvo
