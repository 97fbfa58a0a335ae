#pragma once
// The check that stands between font bytes and stb_truetype. The library
// follows every offset, count and glyph reference it finds without bounds
// checks, and asserts on formats it does not read, so a damaged font would
// read past its bytes, recurse forever or abort. This check walks the same
// paths the text atlas takes (the table directory, the character map lookups
// of the packed range, glyph metrics, glyph boxes and outlines with their
// components) with bounded reads first.
//
// It also reckons what drawing the packed glyphs will cost the library's
// rasterizer at the size they are packed at: a valid outline can hold the
// rasterizer for minutes (see check_truetype). And it replays the
// rasterizer's scanline loop for each of them to see that none of the
// library's assertions fails there: the system's libstb keeps them on. That
// model of the rasterizer lives in truetype_raster_model.h. Both follow
// stb_truetype v1.26, the version Debian 12's libstb ships, to the letter
// of its arithmetic; configure refuses any other version.
//
// Kerning (kern, GPOS) is never read: the text layout does not kern.

#include <cstdint>
#include <span>

namespace zelvo {

// The size glyphs are packed at: the line height in pixels and the
// oversampling along both axes (the atlas draws each glyph that many times
// larger, then filters it down).
struct GlyphRaster {
  float pixel_size = 0.0f;
  int oversampling = 1;
};

// Throws std::runtime_error "TextAtlas: not a TrueType font (<why>)" unless
// stb_truetype can pack characters first..first+count-1 of the first face in
// `ttf` (glyph boxes, metrics, outlines) at `raster`, reading only inside its
// bytes, in bounded time and without failing one of its assertions. Fonts
// with CFF outlines are refused. The time bound covers the rasterizer's work
// along the outlines (flattening curves, sorting edges, walking each edge
// across the rows it spans), which a font controls; clearing and filtering
// each glyph's own bitmap is bounded by the atlas it must fit in. Throws
// std::invalid_argument for a pixel size that is not a positive finite
// number or an oversampling outside 1..8.
void check_truetype(std::span<const std::uint8_t> ttf, int first_codepoint, int count, GlyphRaster raster);

}  // namespace zelvo
