#pragma once
// The font check's model of stb_truetype's rasterizer (see truetype_check.h):
// what drawing one glyph costs the library, and whether the library gets
// through it without failing one of its assertions. It replays
// stb_truetype v1.26, the version Debian 12's libstb ships, in that
// version's own float arithmetic and step by step: its curve flattening,
// edge sort and scanline loop. Another version may flatten, sort or clip
// differently, and the model would then count the wrong work and miss or
// invent assertion failures, so configure stops on any other version of the
// header (cmake/StbTruetypeVersion.cmake).

#include <cstdint>
#include <span>

namespace zelvo::truetype_raster {

enum class VertexKind : std::uint8_t { Move, Line, Curve };

// One vertex of the outline stbtt_GetGlyphShape returns: a contour start, a
// line to (x, y), or a curve to (x, y) through control point (cx, cy). The
// library keeps all four coordinates of every kind, in 16 bits.
struct Vertex {
  VertexKind kind = VertexKind::Move;
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t cx = 0;
  std::int16_t cy = 0;
};

// A glyph's box from its header, in font units: it sizes the bitmap the
// glyph is drawn into, whatever the outline does.
struct GlyphBox {
  std::int16_t x0 = 0;
  std::int16_t y0 = 0;
  std::int16_t x1 = 0;
  std::int16_t y1 = 0;
};

// What drawing one glyph asks of the rasterizer.
struct GlyphDrawing {
  // The work in steps: one curve subdivision, one edge made, one comparison
  // or move of the edge sort, one edge-row of the scanline loop, one pixel
  // an edge walks.
  std::uint64_t steps = 0;
  bool too_far = false;  // its bitmap lies where floats no longer count pixels
  bool trips = false;    // the scanline loop would fail an assertion
};

// Drawing `shape` at `scale` (font units to oversampled pixels) into the
// bitmap `box` gives, as stbtt_PackFontRange draws a packed glyph: the
// work, counted until it passes `limit`, and, for a glyph within it,
// whether the library draws it through.
GlyphDrawing draw_glyph(std::span<const Vertex> shape, const GlyphBox& box, float scale, std::uint64_t limit);

}  // namespace zelvo::truetype_raster
