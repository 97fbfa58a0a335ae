/*
 * Chooses atlas sizes, packs the font into them, and turns texts into textured triangles without
 * touching GL. The glyph table that packing fills drives both layout and measuring, so both move
 * the pen by the same records. Layout appends the vertices of all texts to one array, in the order
 * given, and each batch names its run within that array.
 */
#include "render/text_layout.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "render/truetype_check.h"

namespace zelvo {

namespace {

const PackedGlyphs& atlas_for(TextSize size, const PackedGlyphs& small, const PackedGlyphs& large) {
  // Any byte other than Large reads as Small.
  return size == TextSize::Large ? large : small;
}

}  // namespace

TextAtlasSpecs text_atlas_specs(float ui_scale, int max_texture_size) {
  TextAtlasSpecs out;
  const float s = std::isfinite(ui_scale) && ui_scale > 0.0f ? ui_scale : 1.0f;
  out.ui_scale = s;
  // The atlas grows in whole steps while the font follows the exact scale: a scale of 1.25 gives k
  // = 2, so the small font is 22.5 px in 1024 x 768 texels.
  const double k = std::ceil(static_cast<double>(s));
  const auto dim = [&](int base) -> std::int64_t {
    const double v = static_cast<double>(base) * k;
    // Converting a double of 2^63 or more to int64 is undefined, so such sizes are clamped. The
    // int64 maximum rounds up to 2^63 as a double, hence the >= test.
    return v >= static_cast<double>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(v);
  };
  const std::int64_t sw = dim(512), sh = dim(384), lw = dim(1024), lh = dim(512);
  const std::int64_t limit = max_texture_size;
  // The limit is an int, so sizes that pass this test also fit the int casts below.
  if (lw > limit || lh > limit || sw > limit || sh > limit) {
    throw std::runtime_error(fmt::format(
        "text atlas of {}x{} texels for UI scale {} exceeds the GL texture size limit of {}", lw, lh,
        s, max_texture_size));
  }
  out.small = TextAtlasSpec{kSmallTextPixels * s, static_cast<int>(sw), static_cast<int>(sh),
                            kTextOversampling};
  out.large = TextAtlasSpec{kLargeTextPixels * s, static_cast<int>(lw), static_cast<int>(lh),
                            kTextOversampling};
  return out;
}

PackedAtlas pack_text_atlas(std::span<const std::uint8_t> ttf, float pixel_size, int width,
                            int height, int oversampling) {
  if (ttf.empty()) throw std::runtime_error("TextAtlas: empty TTF buffer");
  check_truetype(ttf, kFirstGlyph, kGlyphCount, GlyphRaster{pixel_size, oversampling});
  PackedAtlas out;
  out.glyphs.pixel_size = pixel_size;
  out.glyphs.width = width;
  out.glyphs.height = height;
  // Tested before the multiplication, where a negative size cast to size_t would become a huge
  // allocation.
  if (width <= 0 || height <= 0) {
    throw std::runtime_error(fmt::format("TextAtlas: stbtt_PackBegin failed (atlas={}x{})", width, height));
  }
  out.bitmap.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);

  stbtt_pack_context pc;
  // The stride of 0 means tightly packed rows, which the width x height bitmap relies on.
  if (stbtt_PackBegin(&pc, out.bitmap.data(), width, height, 0, 1, nullptr) == 0) {
    throw std::runtime_error(fmt::format("TextAtlas: stbtt_PackBegin failed (atlas={}x{})", width, height));
  }
  stbtt_PackSetOversampling(&pc, static_cast<unsigned>(oversampling), static_cast<unsigned>(oversampling));
  const int packed = stbtt_PackFontRange(&pc, ttf.data(), 0, pixel_size, kFirstGlyph, kGlyphCount,
                                         out.glyphs.chars.data());
  // Ends the packer before the result is tested, so its working memory is released on failure too.
  stbtt_PackEnd(&pc);
  if (packed == 0) {
    throw std::runtime_error(fmt::format(
        "TextAtlas: stbtt_PackFontRange failed -- atlas too small for oversampling={} at {}x{} px={:f}",
        oversampling, width, height, pixel_size));
  }
  return out;
}

void layout_texts(std::span<const TextDraw> texts, const PackedGlyphs& small,
                  const PackedGlyphs& large, std::vector<TextVertex>& vertices,
                  std::vector<TextBatch>& batches) {
  vertices.clear();
  batches.clear();
  batches.reserve(texts.size());
  for (const TextDraw& t : texts) {
    const PackedGlyphs& a = atlas_for(t.size, small, large);
    float x = t.pos.x;
    // Glyph quads are placed relative to the baseline, so without this offset the first line would
    // sit above the text's position.
    float y = t.pos.y + a.pixel_size;  // first baseline
    const std::size_t first = vertices.size();
    for (const char ch : t.text) {
      const auto c = static_cast<unsigned char>(ch);
      if (c >= 32 && c <= 126) {
        stbtt_aligned_quad q;
        // Advances x through the pointer. The record index is the byte minus 32, so 'A' (65) uses
        // record 33. The final 0 turns off snapping to whole pixels, so fractional positions are
        // kept.
        stbtt_GetPackedQuad(a.chars.data(), a.width, a.height, c - kFirstGlyph, &x, &y, &q, 0);
        // Two triangles that share the diagonal from top left to bottom right.
        vertices.push_back({{q.x0, q.y0}, {q.s0, q.t0}});
        vertices.push_back({{q.x0, q.y1}, {q.s0, q.t1}});
        vertices.push_back({{q.x1, q.y1}, {q.s1, q.t1}});
        vertices.push_back({{q.x0, q.y0}, {q.s0, q.t0}});
        vertices.push_back({{q.x1, q.y1}, {q.s1, q.t1}});
        vertices.push_back({{q.x1, q.y0}, {q.s1, q.t0}});
      } else if (c == '\n') {
        y += a.pixel_size;
        x = t.pos.x;
      } else {
        // Bytes are handled singly, so a two-byte UTF-8 letter moves the pen by a full line
        // height, half for each byte.
        x += 0.5f * a.pixel_size;
      }
    }
    // An empty or newline-only text gets no batch, so batch indices need not match text indices. A
    // space does count, since it emits a quad.
    if (vertices.size() > first) {
      batches.push_back(TextBatch{first, vertices.size() - first, t.size, t.color});
    }
  }
}

// Newlines are skipped without resetting x, so "ab", newline, "cd" measures the same as "abcd".
// The y value exists only because the quad call needs one.
float measure_text(std::string_view text, const PackedGlyphs& glyphs) {
  float x = 0.0f;
  float y = 0.0f;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 32 && c <= 126) {
      stbtt_aligned_quad q;
      stbtt_GetPackedQuad(glyphs.chars.data(), glyphs.width, glyphs.height, c - kFirstGlyph, &x, &y,
                          &q, 0);
    } else if (c != '\n') {
      x += 0.5f * glyphs.pixel_size;
    }
  }
  return x;
}

// The view points into the popup's own array, so the popup must outlive it. The search is bounded
// because a full array may hold no terminating zero.
std::string_view popup_text(const PopupText& popup) {
  const std::size_t cap = sizeof(popup.text);
  const void* end = std::memchr(popup.text, 0, cap);
  const std::size_t len = end == nullptr ? cap : static_cast<std::size_t>(static_cast<const char*>(end) - popup.text);
  return std::string_view(popup.text, len);
}

}  // namespace zelvo
