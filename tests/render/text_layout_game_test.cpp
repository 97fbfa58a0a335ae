/*
 * Checks text preparation up to finished vertices: atlas sizes from the UI scale, glyph packing
 * with stb_truetype, layout into triangles, and popup strings. The font file is read once, and the
 * layout tests share two glyph tables packed from it, at 18 and 36 pixels. Layout appends the
 * glyphs of successive texts to one vertex list and describes them in a batch list, whose entries
 * point into the vertices by first index and count.
 */
#include "render/text_layout.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The static is filled on first use and handed out by reference. If the font can't be opened, the
// exception fails that test and the next caller tries again.
const std::vector<std::uint8_t>& font_bytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::ifstream in(ZELVO_TEST_FONT, std::ios::binary);
    if (!in) throw std::runtime_error("test font missing: " ZELVO_TEST_FONT);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

// Size, atlas and oversampling match the specs for scale 1. The bitmap is dropped because layout
// takes just the glyph table.
const PackedGlyphs& small_glyphs() {
  static const PackedGlyphs g = pack_text_atlas(font_bytes(), 18.0f, 512, 384, 2).glyphs;
  return g;
}

const PackedGlyphs& large_glyphs() {
  static const PackedGlyphs g = pack_text_atlas(font_bytes(), 36.0f, 1024, 512, 2).glyphs;
  return g;
}

std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no exception)";
}

TEST(TextAtlasSpecs, SizesFollowTheUiScale) {
  // Pixel sizes follow the scale exactly, while the atlas sides grow by the scale rounded up: at
  // 1.5 the small font is 27 pixels high in 1024x768, twice 512x384. Zero, negative and non-finite
  // scales fall back to 1.
  const struct {
    float scale;
    float used;
    float small_px;
    int sw, sh;
    float large_px;
    int lw, lh;
  } cases[] = {
      {0.0f, 1.0f, 18.0f, 512, 384, 36.0f, 1024, 512},
      {-2.0f, 1.0f, 18.0f, 512, 384, 36.0f, 1024, 512},
      {kNaN, 1.0f, 18.0f, 512, 384, 36.0f, 1024, 512},
      {kInf, 1.0f, 18.0f, 512, 384, 36.0f, 1024, 512},
      {-kInf, 1.0f, 18.0f, 512, 384, 36.0f, 1024, 512},
      {1.0f, 1.0f, 18.0f, 512, 384, 36.0f, 1024, 512},
      {1.5f, 1.5f, 27.0f, 1024, 768, 54.0f, 2048, 1024},
      {2.0f, 2.0f, 36.0f, 1024, 768, 72.0f, 2048, 1024},
  };
  for (const auto& c : cases) {
    const TextAtlasSpecs s = text_atlas_specs(c.scale, 16384);
    EXPECT_EQ(s.ui_scale, c.used) << c.scale;
    EXPECT_EQ(s.small.pixel_size, c.small_px) << c.scale;
    EXPECT_EQ(s.small.width, c.sw) << c.scale;
    EXPECT_EQ(s.small.height, c.sh) << c.scale;
    EXPECT_EQ(s.large.pixel_size, c.large_px) << c.scale;
    EXPECT_EQ(s.large.width, c.lw) << c.scale;
    EXPECT_EQ(s.large.height, c.lh) << c.scale;
    EXPECT_EQ(s.small.oversampling, 2);
    EXPECT_EQ(s.large.oversampling, 2);
  }
}

TEST(TextAtlasSpecs, AnAtlasBeyondTheTextureLimitFailsClearly) {
  EXPECT_EQ(message_of([] { text_atlas_specs(3.0f, 2048); }),
            "text atlas of 3072x1536 texels for UI scale 3 exceeds the GL texture size limit of 2048");
  // A scale whose atlas would overflow 32 bits is caught, not wrapped.
  EXPECT_NE(message_of([] { text_atlas_specs(5e9f, 16384); }).find("exceeds the GL texture size limit"),
            std::string::npos);
  // Scale 2 needs 2048x1024, so a side equal to the limit is accepted.
  EXPECT_NO_THROW(text_atlas_specs(2.0f, 2048));
}

TEST(TextAtlasPacking, BadFontsAndSmallAtlasesFailWithTheirOwnMessages) {
  const std::vector<std::uint8_t>& font = font_bytes();
  EXPECT_EQ(message_of([] { pack_text_atlas({}, 18.0f, 512, 384, 2); }), "TextAtlas: empty TTF buffer");
  EXPECT_EQ(message_of([&] { pack_text_atlas(font, 36.0f, 64, 64, 2); }),
            "TextAtlas: stbtt_PackFontRange failed -- atlas too small for oversampling=2 at 64x64 "
            "px=36.000000");

  const std::vector<std::uint8_t> junk(4096, 0xAB);
  const std::vector<std::uint8_t> truncated(font.begin(), font.begin() + 200);
  std::vector<std::uint8_t> huge_table = font;  // first table claims to run past the end
  // The font header has 12 bytes, and the first table record holds its length 12 bytes further on,
  // high byte first; 0x7F there claims at least 2,130,706,432 bytes.
  huge_table[12 + 12] = 0x7F;
  // Ends inside the 12-byte header, before the first table record.
  const std::vector<std::uint8_t> header_only(font.begin(), font.begin() + 6);
  const std::vector<std::uint8_t>* bads[] = {&junk, &truncated, &huge_table, &header_only};
  for (const auto* bad : bads) {
    const std::string msg = message_of([&] { pack_text_atlas(*bad, 18.0f, 512, 384, 2); });
    EXPECT_EQ(msg.rfind("TextAtlas: not a TrueType font (", 0), 0u) << msg;
  }
}

TEST(TextAtlasPacking, PacksEveryPrintableGlyphInsideTheAtlas) {
  const PackedAtlas a = pack_text_atlas(font_bytes(), 18.0f, 512, 384, 2);
  EXPECT_EQ(a.bitmap.size(), 512u * 384u);
  EXPECT_EQ(a.glyphs.pixel_size, 18.0f);
  for (int i = 0; i < kGlyphCount; ++i) {
    const stbtt_packedchar& c = a.glyphs.chars[static_cast<std::size_t>(i)];
    // x1 and y1 are exclusive edges, so a glyph touching the right border has x1 equal to 512.
    EXPECT_LE(c.x1, 512) << i;
    EXPECT_LE(c.y1, 384) << i;
    if (i > 0) {
      EXPECT_GT(c.xadvance, 0.0f) << i;  // a monospaced font
    }
  }
  // Something was drawn: the letters have coverage.
  std::size_t lit = 0;
  for (std::uint8_t v : a.bitmap) lit += v > 0;
  EXPECT_GT(lit, 1000u);
}

// Lays out a single text into fresh lists and returns its vertices, six per drawn glyph, so drawn
// glyph n begins at index 6n.
std::vector<TextVertex> layout_one(const std::string& text, glm::vec2 pos = {10.0f, 20.0f},
                                   TextSize size = TextSize::Small) {
  std::vector<TextVertex> v;
  std::vector<TextBatch> b;
  const TextDraw d{text, pos, glm::vec4(1.0f), size};
  layout_texts(std::span<const TextDraw>(&d, 1), small_glyphs(), large_glyphs(), v, b);
  return v;
}

TEST(TextLayout, NewlineStartsTheNextLineAtTheLeftEdge) {
  const auto b_alone = layout_one("B");
  const auto two_lines = layout_one("A\nB");
  ASSERT_EQ(b_alone.size(), 6u);
  ASSERT_EQ(two_lines.size(), 12u);
  // The second glyph is compared with a lone B: same x and texture coordinates, but 18 pixels
  // lower, one line of the small font.
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(two_lines[6 + i].pos.x, b_alone[i].pos.x);
    EXPECT_FLOAT_EQ(two_lines[6 + i].pos.y, b_alone[i].pos.y + 18.0f);
    EXPECT_EQ(two_lines[6 + i].uv, b_alone[i].uv);
  }
  // measure_text keeps adding across the newline, so the result is the width of both lines
  // together and not that of the widest line.
  EXPECT_FLOAT_EQ(measure_text("A\nB", small_glyphs()), measure_text("AB", small_glyphs()));
  // The first baseline sits one line height below the position: glyphs
  // hang from the top of the text's box.
  EXPECT_GE(b_alone[0].pos.y, 20.0f);
  EXPECT_LE(b_alone[1].pos.y, 20.0f + 18.0f + 1.0f);
}

TEST(TextLayout, ControlAndHighBytesAdvanceHalfALineAndDrawNothing) {
  const auto a = layout_one("A");
  const float a_width = measure_text("A", small_glyphs());
  // The advance is half the pixel size: 9 for the small font, 18 for the large one below. Layout
  // and measuring must agree on it, or text placed by its measured width would be off.
  for (const std::string& prefix : {std::string("\t"), std::string("\x01"), std::string("\x7f"),
                                   std::string("\xc8"), std::string("\r")}) {
    const auto shifted = layout_one(prefix + "A");
    ASSERT_EQ(shifted.size(), 6u) << int(static_cast<unsigned char>(prefix[0]));
    for (std::size_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(shifted[i].pos.x, a[i].pos.x + 9.0f);
    EXPECT_FLOAT_EQ(measure_text(prefix + "A", small_glyphs()), a_width + 9.0f);
  }
  EXPECT_FLOAT_EQ(measure_text("\t", large_glyphs()), 18.0f);
}

TEST(TextLayout, OneBatchPerTextThatDrawsAndSizesPickTheirAtlas) {
  const TextDraw texts[] = {
      {"", {0, 0}, glm::vec4(1), TextSize::Small},
      {"Hi", {5, 5}, glm::vec4(1, 0, 0, 1), TextSize::Large},
      {"\n\n\t\x02", {0, 0}, glm::vec4(1), TextSize::Small},
      {"ok", {0, 0}, glm::vec4(0, 1, 0, 0.5f), static_cast<TextSize>(2)},
  };
  std::vector<TextVertex> v;
  std::vector<TextBatch> b;
  layout_texts(texts, small_glyphs(), large_glyphs(), v, b);
  // The empty text and the one made of newlines and control bytes get no batch, so batches can't
  // be matched to texts by index: b[1] belongs to texts[3]. Hi and ok have two glyphs of six
  // vertices each, which gives the ranges 0 to 11 and 12 to 23.
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].first, 0u);
  EXPECT_EQ(b[0].count, 12u);
  EXPECT_EQ(b[0].size, TextSize::Large);
  EXPECT_EQ(b[0].color, glm::vec4(1, 0, 0, 1));
  EXPECT_EQ(b[1].first, 12u);
  EXPECT_EQ(b[1].count, 12u);
  EXPECT_EQ(b[1].color, glm::vec4(0, 1, 0, 0.5f));
  EXPECT_EQ(v.size(), 24u);
  // Two triangles per glyph sharing the diagonal.
  EXPECT_EQ(v[0].pos, v[3].pos);
  EXPECT_EQ(v[2].pos, v[4].pos);

  // A size byte of 2 lays out exactly as Small; Large is twice as wide.
  const auto odd = layout_one("ok", {0, 0}, static_cast<TextSize>(2));
  const auto small = layout_one("ok", {0, 0}, TextSize::Small);
  ASSERT_EQ(odd.size(), small.size());
  for (std::size_t i = 0; i < odd.size(); ++i) EXPECT_EQ(odd[i].pos, small[i].pos);
  EXPECT_NEAR(measure_text("ok", large_glyphs()), 2.0f * measure_text("ok", small_glyphs()), 0.5f);

  // Only empty texts: nothing at all, and the lists are cleared.
  const TextDraw empty[] = {{"", {0, 0}, glm::vec4(1), TextSize::Small}, {"\n", {0, 0}, glm::vec4(1), TextSize::Large}};
  layout_texts(empty, small_glyphs(), large_glyphs(), v, b);
  EXPECT_TRUE(v.empty());
  EXPECT_TRUE(b.empty());
}

TEST(TextLayout, PopupTextsStopAtTheirZeroOrTheirLength) {
  PopupText p;
  std::strcpy(p.text, "+250");
  EXPECT_EQ(popup_text(p), "+250");
  // The fill overwrites the terminating zero, so popup_text has to stop at the end of the array,
  // after 24 characters.
  std::memset(p.text, 'x', sizeof(p.text));  // unterminated
  EXPECT_EQ(popup_text(p).size(), 24u);
  PopupText none;
  EXPECT_TRUE(popup_text(none).empty());
}

}  // namespace
}  // namespace zelvo
