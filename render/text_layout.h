#pragma once
// The GL-free half of the text renderer: atlas sizes for a UI scale, packing
// the font's printable ASCII range into a coverage bitmap, and laying texts
// out into glyph quads. The GL half (render/text_renderer.h) uploads what
// these produce.
//
// Pen rules, shared by layout and measuring: bytes 32..126 draw their glyph
// and advance by it; a newline moves down one line height and back to the
// text's left edge; every other byte (control bytes, 127 and above) advances
// by half the line height and draws nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <stb/stb_truetype.h>

#include "render/text_types.h"
#include "sim/render_scene.h"

namespace zelvo {

inline constexpr int kFirstGlyph = 32;
inline constexpr int kGlyphCount = 95;  // 32..126
inline constexpr float kSmallTextPixels = 18.0f;
inline constexpr float kLargeTextPixels = 36.0f;
inline constexpr int kTextOversampling = 2;

struct TextAtlasSpec {
  float pixel_size = 0.0f;  // also the line height
  int width = 0;
  int height = 0;
  int oversampling = kTextOversampling;
};

struct TextAtlasSpecs {
  float ui_scale = 1.0f;  // the scale actually used
  TextAtlasSpec small;
  TextAtlasSpec large;
};

// A UI scale that is not a positive finite number counts as 1. With k the
// scale rounded up: small 18 s px in 512k x 384k, large 36 s px in
// 1024k x 512k. Sizes are worked out in 64 bits; an atlas wider or taller
// than `max_texture_size` throws a message naming the size and the limit.
TextAtlasSpecs text_atlas_specs(float ui_scale, int max_texture_size);

// The glyph table of one packed atlas: all layout and measuring need.
struct PackedGlyphs {
  float pixel_size = 0.0f;
  int width = 0;
  int height = 0;
  std::array<stbtt_packedchar, kGlyphCount> chars{};
};

struct PackedAtlas {
  PackedGlyphs glyphs;
  std::vector<std::uint8_t> bitmap;  // width x height coverage, rows top first
};

// Packs characters 32..126 of the font's first face with one free texel
// around each glyph. Throws std::runtime_error: "TextAtlas: empty TTF
// buffer", "TextAtlas: not a TrueType font (<why>)" (checked before the
// bytes reach stb_truetype, which trusts its input, and which can spend
// minutes on a valid outline: the check also refuses glyphs too slow to
// draw at `pixel_size` and `oversampling`), the begin failure, or the
// too-small-atlas message; std::invalid_argument for a pixel size or an
// oversampling the library cannot draw at (see check_truetype).
PackedAtlas pack_text_atlas(std::span<const std::uint8_t> ttf, float pixel_size, int width,
                            int height, int oversampling);

// One vertex of the text stream: pixel position (viewport top-left origin,
// y down) and atlas coordinate. 16 bytes, binding 0.
struct TextVertex {
  glm::vec2 pos{0.0f};
  glm::vec2 uv{0.0f};
};
static_assert(sizeof(TextVertex) == 16, "TextVertex is the 16-byte stream record");

// One draw: a run of vertices of one text. Counts stay size_t here; the GL
// side passes them through gl_to_sizei.
struct TextBatch {
  std::size_t first = 0;
  std::size_t count = 0;
  TextSize size = TextSize::Small;
  glm::vec4 color{1.0f};
};

// Lays out every text into `vertices` (six per drawn glyph, two triangles)
// and `batches` (one per text that drew a glyph), both cleared first. Reuses
// their capacity, so a steady state allocates nothing.
void layout_texts(std::span<const TextDraw> texts, const PackedGlyphs& small,
                  const PackedGlyphs& large, std::vector<TextVertex>& vertices,
                  std::vector<TextBatch>& batches);

// Advance width of `text` by the pen rules; the lines of a multi-line text
// add up.
float measure_text(std::string_view text, const PackedGlyphs& glyphs);

// The popup's text up to its terminating zero, never past its 24 bytes.
std::string_view popup_text(const PopupText& popup);

}  // namespace zelvo
