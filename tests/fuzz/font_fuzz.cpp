// Fuzz target: the font path of the text overlay. The input is the font
// file. It goes through the font check and the atlas packing at the game's
// small and large text sizes for UI scale 1, glyph quads for every printable
// character and text measuring; a font the check refuses must fail with its
// message and nothing else, and one it accepts must not trip an assertion of
// stb_truetype (on in this target's copy, as in the game's libstb). The check alone also runs at the sizes of the
// largest UI scale (packing there, with its 16384-texel atlases, would cost
// far more than an input should): its reckoning of the drawing work must
// hold at any scale. A font the check accepts but that packs slowly shows
// up as a libFuzzer timeout (scripts/fuzz.sh).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/text_layout.h"
#include "render/truetype_check.h"

namespace {

bool allowed(const std::runtime_error& e) {
  const char* const messages[] = {"TextAtlas: not a TrueType font (", "TextAtlas: empty TTF buffer",
                                  "TextAtlas: stbtt_PackFontRange failed"};
  for (const char* m : messages) {
    if (std::strncmp(e.what(), m, std::strlen(m)) == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> ttf(data, size);
  const zelvo::TextAtlasSpecs largest = zelvo::text_atlas_specs(32.0f, 32768);
  for (const zelvo::TextAtlasSpec* spec : {&largest.small, &largest.large}) {
    try {
      zelvo::check_truetype(ttf, zelvo::kFirstGlyph, zelvo::kGlyphCount,
                            zelvo::GlyphRaster{spec->pixel_size, spec->oversampling});
    } catch (const std::runtime_error& e) {
      if (!allowed(e)) std::abort();
    }
  }

  const zelvo::TextAtlasSpecs specs = zelvo::text_atlas_specs(1.0f, 16384);
  zelvo::PackedAtlas small;
  zelvo::PackedAtlas large;
  try {
    small = zelvo::pack_text_atlas(ttf, specs.small.pixel_size, specs.small.width, specs.small.height,
                                   specs.small.oversampling);
    large = zelvo::pack_text_atlas(ttf, specs.large.pixel_size, specs.large.width, specs.large.height,
                                   specs.large.oversampling);
  } catch (const std::runtime_error& e) {
    if (!allowed(e)) std::abort();
    return 0;
  }
  std::string all;
  for (int c = zelvo::kFirstGlyph; c < zelvo::kFirstGlyph + zelvo::kGlyphCount; ++c) {
    all.push_back(static_cast<char>(c));
  }
  all += "\n\t\x7f";
  const zelvo::TextDraw texts[] = {{all, {3.0f, 4.0f}, glm::vec4(1.0f), zelvo::TextSize::Small},
                                   {all, {0.0f, 0.0f}, glm::vec4(1.0f), zelvo::TextSize::Large}};
  std::vector<zelvo::TextVertex> vertices;
  std::vector<zelvo::TextBatch> batches;
  zelvo::layout_texts(texts, small.glyphs, large.glyphs, vertices, batches);
  for (const zelvo::PackedGlyphs* glyphs : {&small.glyphs, &large.glyphs}) {
    if (zelvo::measure_text(all, *glyphs) != zelvo::measure_text(all, *glyphs)) {
      // A NaN width would poison every layout that centres on it.
      std::abort();
    }
  }
  return 0;
}
