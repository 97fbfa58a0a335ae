#include "render/truetype_check.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/text_layout.h"
#include "support/tiny_font.h"

namespace zelvo {
namespace {

using test::FontBytes;
using test::TinyBox;
using test::TinyComponent;
using test::TinyContour;
using test::TinyFontSpec;
using test::TinyGlyph;

const FontBytes& game_font() {
  static const FontBytes bytes = [] {
    std::ifstream in(ZELVO_TEST_FONT, std::ios::binary);
    if (!in) throw std::runtime_error("test font missing: " ZELVO_TEST_FONT);
    return FontBytes(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

// What packing the font at one of the game's UI scale 1 sizes ends in (the
// small text's by default). Larger sizes pack into an atlas that holds the
// test fonts' glyphs at the largest UI scale's sizes.
std::string pack_result(const FontBytes& font, float pixel_size = kSmallTextPixels) {
  const TextAtlasSpecs specs = text_atlas_specs(1.0f, 16384);
  TextAtlasSpec spec = pixel_size == specs.large.pixel_size ? specs.large : specs.small;
  if (pixel_size > specs.large.pixel_size) spec = TextAtlasSpec{pixel_size, 4096, 2048, kTextOversampling};
  try {
    pack_text_atlas(font, pixel_size, spec.width, spec.height, spec.oversampling);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "packed";
}

std::string not_a_font(const std::string& why) { return "TextAtlas: not a TrueType font (" + why + ")"; }

std::size_t table(const FontBytes& font, const char* tag) { return test::tiny_font_table(font, tag).first; }

FontBytes tiny(const std::function<void(TinyFontSpec&)>& change) {
  TinyFontSpec s = test::tiny_font_spec();
  change(s);
  return test::build_tiny_font(s);
}

// A font and what packing or checking it at one size ends in.
struct FontCase {
  const char* name;
  FontBytes font;
  float pixel_size;
  std::string result;
};

FontBytes patched(FontBytes font, const std::function<void(FontBytes&)>& change) {
  change(font);
  return font;
}

// The font with a line height of one unit: the pixel size becomes the scale.
FontBytes with_one_unit_lines(FontBytes font) {
  const std::size_t hhea = table(font, "hhea");
  test::set16(font, hhea + 4, 1), test::set16(font, hhea + 6, 0);
  return font;
}

TEST(TrueTypeCheck, SoundFontsPackAndLayOut) {
  TinyFontSpec long_loca = test::tiny_font_spec();
  long_loca.long_loca = true;
  TinyFontSpec nested = test::tiny_font_spec();
  // A composite of a composite, twice referenced: shared, not a cycle.
  nested.glyphs.push_back(TinyGlyph{{}, {{3, 0, 0}, {3, 10, 0}, {7, 0, 0}}});
  nested.char_to_glyph[0] = 4;
  const FontBytes fonts[] = {game_font(), test::build_tiny_font(), test::build_tiny_font(long_loca),
                             test::build_tiny_font(nested)};
  for (const FontBytes& font : fonts) {
    EXPECT_EQ(pack_result(font), "packed") << font.size();
  }
  const PackedAtlas a = pack_text_atlas(test::build_tiny_font(), kLargeTextPixels, 1024, 512, 2);
  std::size_t lit = 0;
  for (std::uint8_t v : a.bitmap) lit += v > 0;
  EXPECT_GT(lit, 1000u);  // the box and the curves were drawn
  // Every character advances by the tiny font's 600 units of 1000.
  EXPECT_FLOAT_EQ(measure_text("AB", a.glyphs), 2.0f * 600.0f * kLargeTextPixels / 1000.0f);
}

TEST(TrueTypeCheck, DamagedFontsEndInTheClearMessage) {
  const FontBytes good = test::build_tiny_font();
  const std::size_t loca = table(good, "loca");
  const std::size_t glyf = table(good, "glyf");
  const std::size_t cmap = table(good, "cmap");
  const std::size_t hhea = table(good, "hhea");
  const std::size_t maxp = table(good, "maxp");
  const std::size_t head = table(good, "head");
  const struct {
    const char* name;
    FontBytes font;
    std::string why;
  } cases[] = {
      {"glyph offset past the end", patched(good, [&](FontBytes& f) { test::set16(f, loca + 8, 0x7000); }),
       "glyph 3 runs past the glyph table"},
      {"offsets going backwards", patched(good, [&](FontBytes& f) { test::set16(f, loca + 4, 1); }),
       "glyph 1 starts before the glyph before it"},
      {"composite glyph pointing at itself", tiny([](TinyFontSpec& s) { s.glyphs[3].components[0].glyph = 3; }),
       "glyph 3 contains itself"},
      {"composite glyphs pointing at each other",
       tiny([](TinyFontSpec& s) { s.glyphs.push_back(TinyGlyph{{}, {{3, 0, 0}}}), s.glyphs[3].components[0].glyph = 4; }),
       "glyph 3 contains itself"},
      {"components nested too deeply",
       tiny([](TinyFontSpec& s) {
         for (int i = 0; i < 20; ++i) s.glyphs.push_back(TinyGlyph{{}, {{static_cast<int>(s.glyphs.size()) - 1, 0, 0}}});
         s.char_to_glyph[1] = static_cast<int>(s.glyphs.size()) - 1;
       }),
       "glyph 6 nests components too deeply"},
      {"components multiplying without end",
       tiny([](TinyFontSpec& s) {
         for (int i = 0; i < 8; ++i) {
           const int below = static_cast<int>(s.glyphs.size()) - 1;
           s.glyphs.push_back(TinyGlyph{{}, std::vector<TinyComponent>(8, TinyComponent{below, 0, 0})});
         }
         s.char_to_glyph[1] = static_cast<int>(s.glyphs.size()) - 1;
       }),
       "glyph 6 is too complex"},
      {"component placed by point numbers",
       patched(good, [&](FontBytes& f) { f[glyf + 88 + 11] &= static_cast<std::uint8_t>(~2); }),
       "glyph 3 places a component by point numbers"},
      {"component moved out of range",
       tiny([](TinyFontSpec& s) { s.glyphs[3].components[1] = TinyComponent{0, 32000, 0, 0x7fff}; }),
       "glyph 3 moves a component out of range"},
      {"cmap subtable past the end", patched(good, [&](FontBytes& f) { test::set32(f, cmap + 8, 0x00ffff00u); }),
       "character map subtable runs past its table"},
      {"cmap lookups past the end", patched(good, [&](FontBytes& f) { test::set16(f, cmap + 12 + 28, 0x4000); }),
       "character map subtable runs past its table"},
      {"cmap format the library asserts on", patched(good, [&](FontBytes& f) { test::set16(f, cmap + 12, 2); }),
       "character map format 2 is not read"},
      {"no Unicode cmap", patched(good, [&](FontBytes& f) { test::set16(f, cmap + 4, 1); }),
       "no Unicode character map"},
      {"zero glyphs", patched(good, [&](FontBytes& f) { test::set16(f, maxp + 4, 0); }), "no glyphs"},
      {"character mapped past the last glyph", tiny([](TinyFontSpec& s) { s.char_to_glyph[40] = 4; }),
       "a character maps to glyph 4 past the last glyph"},
      {"glyph shorter than its header", patched(good, [&](FontBytes& f) { test::set16(f, loca + 8, 46); }),
       "glyph 3 is shorter than its header"},
      {"points past the glyph's bytes",
       patched(good, [&](FontBytes& f) { test::set16(f, glyf + 10, 40); }),  // last contour end of the box
       "glyph 0 runs past its data"},
      {"contour ends going backwards",
       tiny([](TinyFontSpec& s) { s.glyphs[2].contours[1].resize(0), s.glyphs[2].contours.push_back({{1, 1}}); }),
       "glyph 2 has contour ends going backwards"},
      {"a lone off-curve point at the end",
       tiny([](TinyFontSpec& s) { s.glyphs[2].contours.push_back({{300, 300, false}}); }),
       "glyph 2 ends in a lone off-curve point"},
      {"outline far outside its box",
       patched(good, [&](FontBytes& f) { test::set16(f, glyf + 6, 60), test::set16(f, glyf + 8, 1); }),
       "glyph 0 draws far outside its box"},
      {"inverted box", patched(good, [&](FontBytes& f) { test::set16(f, glyf + 2, 900); }),
       "glyph 0 has an inverted box"},
      {"zero line height", patched(good, [&](FontBytes& f) { test::set16(f, hhea + 6, 800); }),
       "line height is not positive"},
      {"no horizontal metrics", patched(good, [&](FontBytes& f) { test::set16(f, hhea + 34, 0); }),
       "no horizontal metrics"},
      {"short horizontal metrics", patched(good, [&](FontBytes& f) { test::set32(f, 12 + 16 * 4 + 12, 8); }),
       "horizontal metrics too short"},
      {"unknown glyph location format", patched(good, [&](FontBytes& f) { test::set16(f, head + 50, 2); }),
       "glyph location format 2 is not read"},
      {"CFF outlines", patched(good, [&](FontBytes& f) { f[12 + 16] = 'C', f[13 + 16] = 'F', f[14 + 16] = 'F', f[15 + 16] = ' '; }),
       "no glyf table: CFF outlines are not read"},
      {"missing maxp", patched(good, [&](FontBytes& f) { f[12 + 16 * 6] = 'x'; }), "no maxp table"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pack_result(c.font), not_a_font(c.why)) << c.name;
  }
}

// One contour of `points` on-curve points zig-zagging between the bottom
// and the top of the box [0, 500] x [0, 700], a unit or two either side of
// x = `x` (so no edge is vertical): every edge spans the glyph's whole height.
TinyContour zigzag(int points, int x) {
  TinyContour c;
  for (int i = 0; i < points; ++i) c.push_back({x - i % 3, i % 2 == 0 ? 0 : 700});
  return c;
}

// Glyph 1 in that box (or in `box`), for the first `chars` characters.
FontBytes outline_font(const TinyContour& outline, int chars, TinyBox box = {0, 0, 500, 700}) {
  return tiny([&](TinyFontSpec& s) {
    s.glyphs = {TinyGlyph{}, TinyGlyph{{outline}, {}}};
    s.boxes[1] = box;
    for (int i = 0; i < kGlyphCount; ++i) s.char_to_glyph[static_cast<std::size_t>(i)] = i < chars ? 1 : 0;
  });
}

TEST(TrueTypeCheck, OutlinesLeavingTheirBoxAreReckonedAtThePackedSize) {
  // The rasterizer walks the whole width of a glyph's bitmap, on every row,
  // for each edge that leaves it; edges inside walk only what they cross.
  TinyContour bulges;  // curves swinging 500 units out on either side
  for (int i = 0; i < 6000; ++i) {
    bulges.push_back({0, i % 2 == 0 ? 0 : 700});
    bulges.push_back({i % 2 == 0 ? -500 : 1000, 350, false});
  }
  // Characters without a glyph of their own are drawn once, as glyph 0.
  const FontBytes heavy_missing = tiny([](TinyFontSpec& s) {
    s.glyphs = {TinyGlyph{{zigzag(1000, -2)}, {}}};
    s.boxes[0] = TinyBox{0, 0, 500, 700};
    s.char_to_glyph.assign(kGlyphCount, 0);
  });
  const FontCase cases[] = {
      {"20000 points just outside, small", outline_font(zigzag(20000, -2), 4), kSmallTextPixels,
       not_a_font("glyph 1 takes too long to draw at 18 px")},
      {"20000 points just outside, large", outline_font(zigzag(20000, -2), 4), kLargeTextPixels,
       not_a_font("glyph 1 takes too long to draw at 36 px")},
      {"8000 points just outside", outline_font(zigzag(8000, -2), 4), kLargeTextPixels,
       not_a_font("glyph 1 takes too long to draw at 36 px")},
      {"8000 points inside", outline_font(zigzag(8000, 250), 4), kLargeTextPixels, "packed"},
      {"40 points just outside, small", outline_font(zigzag(40, -2), 4), kSmallTextPixels, "packed"},
      {"40 points just outside, large", outline_font(zigzag(40, -2), 4), kLargeTextPixels, "packed"},
      {"400 points outside for every character", outline_font(zigzag(400, -2), kGlyphCount), kSmallTextPixels,
       not_a_font("glyphs take too long to draw at 18 px")},
      {"80 points outside for every character, small", outline_font(zigzag(80, -2), kGlyphCount), kSmallTextPixels,
       "packed"},
      {"80 points outside for every character, large", outline_font(zigzag(80, -2), kGlyphCount), kLargeTextPixels,
       not_a_font("glyphs take too long to draw at 36 px")},
      {"curves bulging outside", outline_font(bulges, 4), kSmallTextPixels,
       not_a_font("glyph 1 takes too long to draw at 18 px")},
      {"a heavy glyph 0 for every character", heavy_missing, kSmallTextPixels, "packed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pack_result(c.font, c.pixel_size), c.result) << c.name;
  }
}

// A stem from the bottom of the box at x 100..500 up to `shoulder`, with a
// roof rising to `peak` in the middle.
TinyContour roofed(int bottom, int shoulder, int peak) {
  return {{100, bottom}, {100, shoulder}, {300, peak}, {500, shoulder}, {500, bottom}};
}

TEST(TrueTypeCheck, OutlinesTheRasterizerAssertsOnAreRefused) {
  // The game's libstb keeps stb_truetype's assertions on: a glyph that would
  // fail one must end in the message, not abort the game.
  const TinyBox to_baseline{100, -500, 500, 0};
  // Nearly vertical sides: at the largest text size the rasterizer's x has
  // drifted far enough by their ends to put one in the wrong pixel.
  const TinyContour steep = {{285, 50}, {286, -57}, {487, -60}, {500, 58}, {499, -97}};
  const TinyBox steep_box{-11, -109, 557, 65};
  const float largest = text_atlas_specs(32.0f, 32768).large.pixel_size;
  const FontBytes far_out =
      with_one_unit_lines(outline_font({{0, 32700}, {1, 32701}, {1, 32700}}, 4, {0, 32700, 1, 32701}));
  const FontCase cases[] = {
      // Edges wholly above a bitmap whose top is row 0 are not clipped to it.
      {"roof above a box topping out at the baseline, small", outline_font(roofed(-500, 20, 40), 4, to_baseline),
       kSmallTextPixels, not_a_font("glyph 1 trips the rasterizer's assertions at 18 px")},
      {"roof above a box topping out at the baseline, large", outline_font(roofed(-500, 20, 40), 4, to_baseline),
       kLargeTextPixels, not_a_font("glyph 1 trips the rasterizer's assertions at 36 px")},
      {"roof above a box topping out under a pixel below the baseline",
       outline_font(roofed(-500, 20, 60), 4, {100, -500, 500, -10}), kSmallTextPixels,
       not_a_font("glyph 1 trips the rasterizer's assertions at 18 px")},
      {"roof under a box topping out at the baseline", outline_font(roofed(-500, -40, -20), 4, to_baseline),
       kSmallTextPixels, "packed"},
      {"roof above a box topping out rows above the baseline", outline_font(roofed(-500, 80, 100), 4, {100, -500, 500, 30}),
       kSmallTextPixels, "packed"},
      {"nearly vertical sides at the largest size", outline_font(steep, 4, steep_box), largest,
       not_a_font("glyph 1 trips the rasterizer's assertions at 1152 px")},
      {"nearly vertical sides at a small size", outline_font(steep, 4, steep_box), kLargeTextPixels, "packed"},
      // On a one-unit line a glyph at the top of the coordinate range lies
      // millions of pixels down, where floats no longer count rows.
      {"glyph far from the origin", far_out, 300.0f, not_a_font("glyph 1 lies too far out to draw at 300 px")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pack_result(c.font, c.pixel_size), c.result) << c.name;
  }
}

// What the check alone says of the font at `pixel_size` (oversampled as
// the atlases are).
std::string check_result(const FontBytes& font, float pixel_size) {
  try {
    check_truetype(font, kFirstGlyph, kGlyphCount, GlyphRaster{pixel_size, kTextOversampling});
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "accepted";
}

TEST(TrueTypeCheck, EdgesExtendedFarPastTheBitmapCostWhatTheLibrarySpends) {
  // A box below the baseline has the rasterizer lift an edge wholly above
  // it to its first row, extending the edge's line there: a nearly flat
  // edge 10000 units up, on one-unit lines, lands over 7e9 px to the side.
  // The library walks that row once across the bitmap and draws on; the
  // check must clamp where it would walk, not convert 7e9 to an int: that
  // is undefined, and on x86-64 it made a walk from INT_MIN that held the
  // check for seconds.
  const auto far_edge = [](const TinyContour& edge, int chars) {
    return with_one_unit_lines(outline_font(edge, chars, {0, -2, 10000, -1}));
  };
  const TinyContour edge = {{0, 10001}, {20000, 10000}, {20000, 10001}};
  const FontCase cases[] = {
      {"small", far_edge(edge, 1), kSmallTextPixels, "accepted"},
      {"large", far_edge(edge, 1), kLargeTextPixels, "accepted"},
      // Drawn for every character, the walks across its 360000 px wide bitmap add up.
      {"for every character", far_edge(edge, kGlyphCount), kSmallTextPixels,
       not_a_font("glyphs take too long to draw at 18 px")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_result(c.font, c.pixel_size), c.result) << c.name;
  }
}

TEST(TrueTypeCheck, CompositesAreFollowedInTheLibrarysSixteenBitCoordinates) {
  // Glyph 2 is the box halved and moved 201 units: the library stores each
  // level's outline in 16 bits, so a line's unused control point at the
  // origin becomes 100 (from 100.5). Glyph 3 doubles glyph 2, mirrored, and
  // moves it by `dx`: from 100 rather than 100.5 it lands a unit further out,
  // 16584 takes it to 32768, past a short.
  const auto mirrored = [](int dx, TinyBox box) {
    return tiny([&](TinyFontSpec& s) {
      s.glyphs.resize(2);
      s.glyphs.push_back(TinyGlyph{{}, {{0, 201, 0, 0x2000}}});
      s.glyphs.push_back(TinyGlyph{{}, {{2, dx, 0, -0x8000}}});
      s.boxes[3] = box;
      s.char_to_glyph.assign(kGlyphCount, 3);
    });
  };
  const TinyBox right{32000, -700, 32767, 0};
  const TinyBox left{-32768, -700, -32000, 0};
  const std::string out_of_range = not_a_font("glyph 3 moves a component out of range");
  const struct {
    const char* name;
    FontBytes font;
    std::string result;
  } cases[] = {
      {"truncated level carried past 32767", mirrored(16584, right), out_of_range},
      {"truncated level reaching 32766", mirrored(16583, right), "packed"},
      {"points reaching -32768", mirrored(-15908, left), "packed"},
      {"points reaching -32770", mirrored(-15909, left), out_of_range},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pack_result(c.font), c.result) << c.name;
  }
}

TEST(TrueTypeCheck, CharacterMapSearchesAreReckonedWithTheDrawing) {
  // The format 4 search runs as many rounds as the map's entrySelector
  // says, up to 65535 for each lookup, and the packer looks every character
  // up twice.
  const auto searching = [](FontBytes font, int rounds) {
    // The tiny font's format 4 subtable starts 12 bytes into cmap.
    test::set16(font, table(font, "cmap") + 12 + 10, rounds);
    return font;
  };
  // Packs alone (see OutlinesLeavingTheirBoxAreReckonedAtThePackedSize).
  const FontBytes heavy = outline_font(zigzag(80, -2), kGlyphCount);
  const struct {
    const char* name;
    FontBytes font;
    std::string result;
  } cases[] = {
      {"65535 rounds", searching(test::build_tiny_font(), 0xffff), not_a_font("glyphs take too long to draw at 18 px")},
      {"32768 rounds", searching(test::build_tiny_font(), 0x8000), "packed"},
      {"32768 rounds and outlines that fit alone", searching(heavy, 0x8000),
       not_a_font("glyphs take too long to draw at 18 px")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pack_result(c.font), c.result) << c.name;
  }
}

TEST(TrueTypeCheck, TheGameFontIsAcceptedAtEveryUiScale) {
  // Up to the scale a 32768-texel GL limit allows, and four times its large
  // text besides, for room to spare.
  for (const float scale : {1.0f, 1.25f, 1.5f, 2.0f, 3.0f, 4.0f, 8.0f, 16.0f, 32.0f}) {
    const TextAtlasSpecs specs = text_atlas_specs(scale, 32768);
    for (const float px : {specs.small.pixel_size, specs.large.pixel_size}) {
      EXPECT_NO_THROW(check_truetype(game_font(), kFirstGlyph, kGlyphCount, GlyphRaster{px, kTextOversampling})) << px;
    }
  }
  EXPECT_NO_THROW(
      check_truetype(game_font(), kFirstGlyph, kGlyphCount, GlyphRaster{4.0f * 1152.0f, kTextOversampling}));
}

TEST(TrueTypeCheck, SizesTheLibraryCannotDrawAtAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    GlyphRaster raster;
    std::string message;
  } cases[] = {
      {{0.0f, 2}, "TextAtlas: cannot draw glyphs at 0 px with oversampling 2"},
      {{-18.0f, 2}, "TextAtlas: cannot draw glyphs at -18 px with oversampling 2"},
      {{nan, 2}, "TextAtlas: cannot draw glyphs at nan px with oversampling 2"},
      {{inf, 2}, "TextAtlas: cannot draw glyphs at inf px with oversampling 2"},
      {{18.0f, 0}, "TextAtlas: cannot draw glyphs at 18 px with oversampling 0"},
      {{18.0f, 9}, "TextAtlas: cannot draw glyphs at 18 px with oversampling 9"},
  };
  for (const auto& c : cases) {
    try {
      check_truetype(test::build_tiny_font(), kFirstGlyph, kGlyphCount, c.raster);
      ADD_FAILURE() << c.message << ": accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // A line height of one unit at a huge size would overflow the library's bitmap boxes.
  EXPECT_EQ(pack_result(with_one_unit_lines(test::build_tiny_font()), 1e6f),
            not_a_font("glyphs too large to draw at 1000000 px"));
}

TEST(TrueTypeCheck, TheReportedDamageToTheGameFontIsRefused) {
  // One changed byte of the glyph location table was enough to crash.
  const FontBytes& font = game_font();
  const std::size_t loca = table(font, "loca");
  ASSERT_NE(loca, 0u);
  const FontBytes one_byte = patched(font, [&](FontBytes& f) { f[loca + 2 * 66] = 0xff; });
  EXPECT_EQ(pack_result(one_byte).rfind("TextAtlas: not a TrueType font (glyph ", 0), 0u) << pack_result(one_byte);

  // Random damage: each copy packs or ends in a TextAtlas message, never a signal.
  std::mt19937 rng(69);
  int refused = 0;
  for (int copy = 0; copy < 60; ++copy) {
    FontBytes damaged = font;
    const int changes = copy % 2 == 0 ? 2 : 200;
    for (int i = 0; i < changes; ++i) damaged[rng() % damaged.size()] = static_cast<std::uint8_t>(rng());
    const std::string result = pack_result(damaged);
    if (result != "packed") {
      EXPECT_EQ(result.rfind("TextAtlas: ", 0), 0u) << result;
      ++refused;
    }
  }
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace zelvo
