#pragma once
// A small TrueType font made from scratch, for the font check's tests and
// the font fuzz target's seeds: a box, an empty glyph, a curved glyph with
// two contours and a composite of the curved glyph and the box, mapped to
// the printable ASCII range by a format 4 character map. Every field a test
// damages is reachable through `TinyFontSpec` or `tiny_font_table`.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace zelvo::test {

using FontBytes = std::vector<std::uint8_t>;

struct TinyPoint {
  int x = 0;
  int y = 0;
  bool on = true;
};
using TinyContour = std::vector<TinyPoint>;

struct TinyComponent {
  int glyph = 0;
  int dx = 0;
  int dy = 0;
  int scale = 0x4000;  // F2Dot14; 0x4000 is 1.0 and writes no scale
};

struct TinyGlyph {
  std::vector<TinyContour> contours;       // a simple glyph, or
  std::vector<TinyComponent> components;   // a composite one; neither: empty
};

struct TinyBox {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
};

struct TinyFontSpec {
  std::vector<TinyGlyph> glyphs;
  std::vector<int> char_to_glyph;  // code points 32..126
  bool long_loca = false;
  // Header boxes other than a simple glyph's points' bounds or a composite's 0, 0, 1000, 1000.
  std::map<int, TinyBox> boxes;
};

inline void put16(FontBytes& b, int v) {
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
  b.push_back(static_cast<std::uint8_t>(v & 0xff));
}

inline void put32(FontBytes& b, std::uint32_t v) {
  put16(b, static_cast<int>(v >> 16));
  put16(b, static_cast<int>(v & 0xffff));
}

inline void set16(FontBytes& b, std::size_t at, int v) {
  b[at] = static_cast<std::uint8_t>((v >> 8) & 0xff);
  b[at + 1] = static_cast<std::uint8_t>(v & 0xff);
}

inline void set32(FontBytes& b, std::size_t at, std::uint32_t v) {
  set16(b, at, static_cast<int>(v >> 16));
  set16(b, at + 2, static_cast<int>(v & 0xffff));
}

inline FontBytes tiny_glyph_bytes(const TinyGlyph& g, const TinyBox* box = nullptr) {
  FontBytes b;
  if (!g.contours.empty()) {
    int x0 = 32767, y0 = 32767, x1 = -32768, y1 = -32768;
    for (const auto& c : g.contours) {
      for (const auto& p : c) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
      }
    }
    if (box != nullptr) x0 = box->x0, y0 = box->y0, x1 = box->x1, y1 = box->y1;
    put16(b, static_cast<int>(g.contours.size()));
    put16(b, x0), put16(b, y0), put16(b, x1), put16(b, y1);
    int end = -1;
    for (const auto& c : g.contours) put16(b, end += static_cast<int>(c.size()));
    put16(b, 0);  // no instructions
    for (const auto& c : g.contours) {
      for (const auto& p : c) b.push_back(p.on ? 1 : 0);  // long x and y deltas
    }
    for (int axis = 0; axis < 2; ++axis) {
      int prev = 0;
      for (const auto& c : g.contours) {
        for (const auto& p : c) {
          const int v = axis == 0 ? p.x : p.y;
          put16(b, v - prev);
          prev = v;
        }
      }
    }
  } else if (!g.components.empty()) {
    const TinyBox header = box != nullptr ? *box : TinyBox{0, 0, 1000, 1000};
    put16(b, -1);
    put16(b, header.x0), put16(b, header.y0), put16(b, header.x1), put16(b, header.y1);
    for (std::size_t i = 0; i < g.components.size(); ++i) {
      const TinyComponent& c = g.components[i];
      int flags = 1 | 2;  // word arguments, x/y offsets
      if (i + 1 < g.components.size()) flags |= 1 << 5;
      if (c.scale != 0x4000) flags |= 1 << 3;
      put16(b, flags);
      put16(b, c.glyph);
      put16(b, c.dx);
      put16(b, c.dy);
      if (c.scale != 0x4000) put16(b, c.scale);
    }
  }
  while (b.size() % 4 != 0) b.push_back(0);
  return b;
}

inline TinyFontSpec tiny_font_spec() {
  TinyFontSpec s;
  TinyGlyph box;
  box.contours = {{{50, 0}, {50, 700}, {550, 700}, {550, 0}}};
  TinyGlyph curved;
  curved.contours = {{{100, 0}, {100, 600, false}, {500, 600, false}, {500, 0}},
                     {{200, 100, false}, {300, 400, false}, {400, 100}}};
  TinyGlyph composite;
  composite.components = {{2, 0, 0}, {0, 100, 50, 0x2000}};
  s.glyphs = {box, TinyGlyph{}, curved, composite};
  for (int cp = 32; cp <= 126; ++cp) s.char_to_glyph.push_back(cp == 32 ? 1 : 2 + cp % 2);
  s.char_to_glyph['x' - 32] = 0;
  return s;
}

// Table tags in the order they are written.
inline const char* const kTinyFontTables[] = {"cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp"};

inline FontBytes build_tiny_font(const TinyFontSpec& s) {
  const int glyphs = static_cast<int>(s.glyphs.size());
  FontBytes glyf, loca;
  std::vector<std::uint32_t> offsets{0};
  for (std::size_t i = 0; i < s.glyphs.size(); ++i) {
    const auto box = s.boxes.find(static_cast<int>(i));
    const FontBytes b = tiny_glyph_bytes(s.glyphs[i], box == s.boxes.end() ? nullptr : &box->second);
    glyf.insert(glyf.end(), b.begin(), b.end());
    offsets.push_back(static_cast<std::uint32_t>(glyf.size()));
  }
  for (const std::uint32_t o : offsets) {
    if (s.long_loca) {
      put32(loca, o);
    } else {
      put16(loca, static_cast<int>(o / 2));
    }
  }
  FontBytes head(54, 0);
  set32(head, 0, 0x00010000u);
  set32(head, 12, 0x5F0F3CF5u);
  set16(head, 18, 1000);  // units per em
  set16(head, 50, s.long_loca ? 1 : 0);
  FontBytes hhea(36, 0);
  set32(hhea, 0, 0x00010000u);
  set16(hhea, 4, 800);
  set16(hhea, 6, -200);
  set16(hhea, 34, glyphs);
  FontBytes hmtx;
  for (int g = 0; g < glyphs; ++g) put16(hmtx, 600), put16(hmtx, 50);
  FontBytes maxp;
  put32(maxp, 0x00005000u);
  put16(maxp, glyphs);
  // Format 4: the range 32..126 through the glyph id array, then the end segment.
  FontBytes cmap;
  put16(cmap, 0), put16(cmap, 1);
  put16(cmap, 3), put16(cmap, 1), put32(cmap, 12);
  const int ids = static_cast<int>(s.char_to_glyph.size());
  put16(cmap, 4), put16(cmap, 16 + 2 * 8 + 2 * ids), put16(cmap, 0);
  put16(cmap, 4), put16(cmap, 4), put16(cmap, 1), put16(cmap, 0);
  put16(cmap, 126), put16(cmap, 0xffff), put16(cmap, 0);
  put16(cmap, 32), put16(cmap, 0xffff);
  put16(cmap, 0), put16(cmap, 1);
  put16(cmap, 4), put16(cmap, 0);
  for (const int g : s.char_to_glyph) put16(cmap, g);

  const FontBytes* tables[] = {&cmap, &glyf, &head, &hhea, &hmtx, &loca, &maxp};
  const std::size_t count = std::size(tables);
  FontBytes out;
  put32(out, 0x00010000u);
  put16(out, static_cast<int>(count)), put16(out, 64), put16(out, 2), put16(out, static_cast<int>(count) * 16 - 64);
  std::size_t at = 12 + 16 * count;
  for (std::size_t i = 0; i < count; ++i) {
    out.insert(out.end(), kTinyFontTables[i], kTinyFontTables[i] + 4);
    put32(out, 0);  // checksum: not read
    put32(out, static_cast<std::uint32_t>(at));
    put32(out, static_cast<std::uint32_t>(tables[i]->size()));
    at += (tables[i]->size() + 3) / 4 * 4;
  }
  for (const FontBytes* t : tables) {
    out.insert(out.end(), t->begin(), t->end());
    while (out.size() % 4 != 0) out.push_back(0);
  }
  return out;
}

inline FontBytes build_tiny_font() { return build_tiny_font(tiny_font_spec()); }

// Offset and length of a table of any font, from its directory; {0, 0} when missing.
inline std::pair<std::size_t, std::size_t> tiny_font_table(const FontBytes& font, const char* tag) {
  const std::size_t tables = (std::size_t{font[4]} << 8) | font[5];
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t e = 12 + 16 * i;
    if (std::memcmp(font.data() + e, tag, 4) == 0) {
      const auto rd = [&](std::size_t at) {
        return (std::size_t{font[at]} << 24) | (std::size_t{font[at + 1]} << 16) |
               (std::size_t{font[at + 2]} << 8) | std::size_t{font[at + 3]};
      };
      return {rd(e + 8), rd(e + 12)};
    }
  }
  return {0, 0};
}

}  // namespace zelvo::test
