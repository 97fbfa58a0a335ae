// Fuzz target: the font path of the text overlay. The input is the font
// file. It goes through the font check, the atlas packing of the game's
// small text size, glyph quads for every printable character and text
// measuring; a font the check refuses must fail with its message and
// nothing else.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/text_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zelvo::PackedAtlas atlas;
  try {
    atlas = zelvo::pack_text_atlas(std::span<const std::uint8_t>(data, size), zelvo::kSmallTextPixels,
                                   512, 384, zelvo::kTextOversampling);
  } catch (const std::runtime_error& e) {
    const char* const allowed[] = {"TextAtlas: not a TrueType font (", "TextAtlas: empty TTF buffer",
                                   "TextAtlas: stbtt_PackFontRange failed"};
    for (const char* a : allowed) {
      if (std::strncmp(e.what(), a, std::strlen(a)) == 0) return 0;
    }
    std::abort();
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
  zelvo::layout_texts(texts, atlas.glyphs, atlas.glyphs, vertices, batches);
  if (zelvo::measure_text(all, atlas.glyphs) != zelvo::measure_text(all, atlas.glyphs)) {
    // A NaN width would poison every layout that centres on it.
    std::abort();
  }
  return 0;
}
