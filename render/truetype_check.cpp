#include "render/truetype_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "render/truetype_raster_model.h"

namespace zelvo {

namespace {

using u64 = std::uint64_t;
using truetype_raster::GlyphBox;
using truetype_raster::Vertex;
using truetype_raster::VertexKind;

// Composite glyphs nest at most this deep; real fonts stay below five.
constexpr int kMaxComponentDepth = 16;
// stb_truetype re-reads every component reference and copies the outline
// gathered so far for each one, so a small font can ask for unbounded work.
// One unit is one outline vertex allocated, copied or one component visited.
constexpr u64 kMaxGlyphWork = u64{1} << 16;
constexpr u64 kMaxFontWork = u64{1} << 18;
// A glyph's outline may leave its box by this many times the box's larger
// side (plus a little): no font means to draw further out. What the part
// outside the box costs the rasterizer is reckoned with the drawing work
// below.
constexpr double kOutlineSlack = 1.0;
constexpr double kOutlineSlackUnits = 64.0;
// Packing the glyphs at one size, in steps of the library: one round of the
// character map's search, and in the rasterizer one curve subdivision, one
// edge made, one comparison or move of the edge sort, one edge-row of the
// scanline loop, one pixel an edge walks. The dearest step, a pixel of the
// clipping walk of an edge that leaves its glyph's bitmap on both sides,
// takes about 14 ns on one core, so a pack within the limit takes an eighth
// of a second at most. The game's own font needs a tenth of the limit at
// most (UI scale 32's large text).
constexpr u64 kMaxDrawWork = u64{1} << 23;
constexpr u64 kMaxGlyphDrawWork = kMaxDrawWork / 4;

[[noreturn]] void reject(const std::string& why) {
  throw std::runtime_error("TextAtlas: not a TrueType font (" + why + ")");
}

// A byte range [begin, end) of the font.
struct Region {
  u64 begin = 0;
  u64 end = 0;
};

struct Box {
  double x0 = std::numeric_limits<double>::infinity();
  double y0 = std::numeric_limits<double>::infinity();
  double x1 = -std::numeric_limits<double>::infinity();
  double y1 = -std::numeric_limits<double>::infinity();

  void add(double x, double y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  bool empty() const { return x0 > x1; }
};

// What stb_truetype makes of one glyph's outline.
struct GlyphFacts {
  bool done = false;
  bool visiting = false;
  u64 vertices = 0;  // the count stbtt_GetGlyphShape returns
  u64 work = 0;      // see kMaxGlyphWork
  int height = 0;    // component levels below this glyph
  Box points;        // on- and off-curve points
  std::vector<Vertex> shape;  // the outline as the library builds it
};

struct Font {
  std::span<const std::uint8_t> bytes;
  Region cmap, loca, head, glyf, hhea, hmtx, maxp;
  Region index_map;  // the character map subtable stb_truetype picks, to the end of cmap
  std::uint32_t glyph_count = 0;
  int loca_format = 0;
  int line_height = 0;  // ascent - descent, what the pixel size divides
  std::unordered_map<std::uint32_t, GlyphFacts> glyphs;
  u64 work = 0;
};

bool inside(Region r, u64 at, u64 size) {
  return at >= r.begin && at <= r.end && size <= r.end - at;
}

void need(const Font& f, Region r, u64 at, u64 size, const char* what) {
  if (!inside(r, at, size) || at + size > f.bytes.size()) reject(what);
}

std::uint8_t u8(const Font& f, Region r, u64 at, const char* what) {
  need(f, r, at, 1, what);
  return f.bytes[at];
}

std::uint16_t u16(const Font& f, Region r, u64 at, const char* what) {
  need(f, r, at, 2, what);
  return static_cast<std::uint16_t>((f.bytes[at] << 8) | f.bytes[at + 1]);
}

std::int16_t s16(const Font& f, Region r, u64 at, const char* what) {
  return static_cast<std::int16_t>(u16(f, r, at, what));
}

std::uint32_t u32(const Font& f, Region r, u64 at, const char* what) {
  need(f, r, at, 4, what);
  return (std::uint32_t{f.bytes[at]} << 24) | (std::uint32_t{f.bytes[at + 1]} << 16) |
         (std::uint32_t{f.bytes[at + 2]} << 8) | std::uint32_t{f.bytes[at + 3]};
}

Region whole(const Font& f) { return Region{0, f.bytes.size()}; }

// stb_truetype takes the first directory entry with the tag; offset 0 reads
// as a missing table there.
Region find_table(const Font& f, const char* tag) {
  const std::uint16_t tables = u16(f, whole(f), 4, "shorter than its header");
  for (u64 i = 0; i < tables; ++i) {
    const u64 entry = 12 + 16 * i;
    if (std::equal(tag, tag + 4, f.bytes.begin() + static_cast<std::ptrdiff_t>(entry))) {
      const u64 offset = u32(f, whole(f), entry + 8, "table directory runs past the end");
      const u64 length = u32(f, whole(f), entry + 12, "table directory runs past the end");
      return Region{offset, offset + length};
    }
  }
  return Region{};
}

Region required_table(const Font& f, const char* tag, u64 min_length) {
  const Region r = find_table(f, tag);
  if (r.begin == 0) reject(fmt::format("no {} table", tag));
  if (r.end - r.begin < min_length) reject(fmt::format("{} table too short", tag));
  return r;
}

void check_directory(const Font& f) {
  if (f.bytes.size() < 12) reject("shorter than its header");
  // stb_truetype keeps offsets in ints.
  if (f.bytes.size() > static_cast<u64>(std::numeric_limits<std::int32_t>::max())) reject("larger than 2 GiB");
  const std::uint32_t tag = u32(f, whole(f), 0, "shorter than its header");
  const bool known = tag == 0x00010000u || tag == 0x74727565u /* true */ ||
                     tag == 0x4F54544Fu /* OTTO */ || tag == 0x74797031u /* typ1 */;
  if (!known) reject("unknown signature");
  const u64 tables = u16(f, whole(f), 4, "shorter than its header");
  if (tables == 0) reject("no tables");
  if (12 + tables * 16 > f.bytes.size()) reject("table directory runs past the end");
  for (u64 i = 0; i < tables; ++i) {
    const u64 entry = 12 + i * 16;
    const u64 offset = u32(f, whole(f), entry + 8, "table directory runs past the end");
    const u64 length = u32(f, whole(f), entry + 12, "table directory runs past the end");
    if (offset + length > f.bytes.size()) reject("a table runs past the end");
  }
}

// The byte range of glyph g inside glyf (empty when g has no outline).
Region glyph_region(const Font& f, std::uint32_t g) {
  if (f.loca_format == 0) {
    return Region{f.glyf.begin + u64{u16(f, f.loca, f.loca.begin + 2 * u64{g}, "glyph locations too short")} * 2,
                  f.glyf.begin + u64{u16(f, f.loca, f.loca.begin + 2 * u64{g} + 2, "glyph locations too short")} * 2};
  }
  return Region{f.glyf.begin + u32(f, f.loca, f.loca.begin + 4 * u64{g}, "glyph locations too short"),
                f.glyf.begin + u32(f, f.loca, f.loca.begin + 4 * u64{g} + 4, "glyph locations too short")};
}

void check_glyph_locations(const Font& f) {
  const u64 entry = f.loca_format == 0 ? 2 : 4;
  if ((u64{f.glyph_count} + 1) * entry > f.loca.end - f.loca.begin) reject("glyph locations too short");
  u64 previous = f.glyf.begin;
  for (std::uint32_t g = 0; g < f.glyph_count; ++g) {
    const Region r = glyph_region(f, g);
    if (r.begin < previous || r.end < r.begin) reject(fmt::format("glyph {} starts before the glyph before it", g));
    if (r.end > f.glyf.end) reject(fmt::format("glyph {} runs past the glyph table", g));
    previous = r.end;
  }
}

void check_metrics(Font& f) {
  const int ascent = s16(f, f.hhea, f.hhea.begin + 4, "hhea table too short");
  const int descent = s16(f, f.hhea, f.hhea.begin + 6, "hhea table too short");
  // The scale is the pixel height over this; it must be a positive finite number.
  if (ascent - descent <= 0) reject("line height is not positive");
  f.line_height = ascent - descent;
  const u64 long_metrics = u16(f, f.hhea, f.hhea.begin + 34, "hhea table too short");
  if (long_metrics == 0) reject("no horizontal metrics");
  const u64 glyphs = f.glyph_count;
  const u64 needed = glyphs <= long_metrics ? 4 * glyphs : 4 * long_metrics + 2 * (glyphs - long_metrics);
  if (needed > f.hmtx.end - f.hmtx.begin) reject("horizontal metrics too short");
}

// The subtable stb_truetype settles on: the last Unicode encoding record.
void pick_character_map(Font& f) {
  const char* const short_map = "character map too short";
  const u64 records = u16(f, f.cmap, f.cmap.begin + 2, short_map);
  u64 chosen = 0;
  for (u64 i = 0; i < records; ++i) {
    const u64 record = f.cmap.begin + 4 + 8 * i;
    const std::uint16_t platform = u16(f, f.cmap, record, short_map);
    const std::uint16_t encoding = u16(f, f.cmap, record + 2, short_map);
    if ((platform == 3 && (encoding == 1 || encoding == 10)) || platform == 0) {
      chosen = f.cmap.begin + u64{u32(f, f.cmap, record + 4, short_map)};
    }
  }
  if (chosen == 0) reject("no Unicode character map");
  if (chosen >= f.cmap.end) reject("character map subtable runs past its table");
  f.index_map = Region{chosen, f.cmap.end};
}

// A code point's glyph, and what finding it costs the library: one step for
// the lookup and one for each round of its search.
struct Lookup {
  std::uint32_t glyph = 0;
  u64 steps = 1;
};

// stbtt_FindGlyphIndex for one code point, reading only inside the subtable.
Lookup glyph_for(const Font& f, std::uint32_t cp) {
  const char* const past = "character map subtable runs past its table";
  const Region r = f.index_map;
  const u64 im = r.begin;
  const std::uint16_t format = u16(f, r, im, past);
  if (format == 0) {
    const std::int64_t bytes = u16(f, r, im + 2, past);
    if (static_cast<std::int64_t>(cp) < bytes - 6) return {u8(f, r, im + 6 + cp, past)};
    return {};
  }
  if (format == 6) {
    const std::uint32_t first = u16(f, r, im + 6, past);
    const std::uint32_t count = u16(f, r, im + 8, past);
    if (cp >= first && cp < first + count) return {u16(f, r, im + 10 + u64{cp - first} * 2, past)};
    return {};
  }
  if (format == 4) {
    const u64 segcount = u16(f, r, im + 6, past) >> 1;
    std::uint16_t search_range = static_cast<std::uint16_t>(u16(f, r, im + 8, past) >> 1);
    std::uint16_t entry_selector = u16(f, r, im + 10, past);
    const u64 range_shift = u16(f, r, im + 12, past) >> 1;
    const u64 end_count = im + 14;
    u64 search = end_count;
    if (cp > 0xffff) return {};
    if (cp >= u16(f, r, search + range_shift * 2, past)) search += range_shift * 2;
    search -= 2;
    // The search runs entrySelector rounds, whatever the segment count. Its
    // range halves each round and is gone after fifteen: later rounds read
    // the same entry again and move nowhere, so they are counted, not run.
    Lookup out;
    out.steps += entry_selector;
    while (entry_selector != 0) {
      search_range = static_cast<std::uint16_t>(search_range >> 1);
      const std::uint16_t end = u16(f, r, search + u64{search_range} * 2, past);
      if (cp > end) search += u64{search_range} * 2;
      --entry_selector;
      if (search_range == 0) break;
    }
    search += 2;
    const u64 item = static_cast<std::uint16_t>((search - end_count) >> 1);
    const std::uint32_t start = u16(f, r, im + 14 + segcount * 2 + 2 + 2 * item, past);
    const std::uint32_t last = u16(f, r, end_count + 2 * item, past);
    if (cp < start || cp > last) return out;
    const u64 offset = u16(f, r, im + 14 + segcount * 6 + 2 + 2 * item, past);
    if (offset == 0) {
      const int delta = s16(f, r, im + 14 + segcount * 4 + 2 + 2 * item, past);
      out.glyph = static_cast<std::uint16_t>(static_cast<int>(cp) + delta);
    } else {
      out.glyph = u16(f, r, offset + u64{cp - start} * 2 + im + 14 + segcount * 6 + 2 + 2 * item, past);
    }
    return out;
  }
  if (format == 12 || format == 13) {
    const u64 groups = u32(f, r, im + 12, past);
    need(f, r, im + 16, groups * 12, past);
    Lookup out;
    u64 low = 0;
    u64 high = groups;
    while (low < high) {
      ++out.steps;
      const u64 mid = low + ((high - low) >> 1);
      const std::uint32_t start_char = u32(f, r, im + 16 + mid * 12, past);
      const std::uint32_t end_char = u32(f, r, im + 16 + mid * 12 + 4, past);
      if (cp < start_char) {
        high = mid;
      } else if (cp > end_char) {
        low = mid + 1;
      } else {
        const std::uint32_t start_glyph = u32(f, r, im + 16 + mid * 12 + 8, past);
        out.glyph = format == 12 ? start_glyph + cp - start_char : start_glyph;
        return out;
      }
    }
    return out;
  }
  reject(fmt::format("character map format {} is not read", format));
}

void add_work(GlyphFacts& facts, std::uint32_t g, u64 amount) {
  facts.work += amount;
  if (facts.work > kMaxGlyphWork) reject(fmt::format("glyph {} is too complex", g));
}

// stbtt__GetGlyphShapeTT for a glyph with contours, step by step.
void check_simple_glyph(const Font& f, std::uint32_t g, Region r, int contours, GlyphFacts& out) {
  const std::string past_s = fmt::format("glyph {} runs past its data", g);
  const char* const past = past_s.c_str();
  std::vector<std::uint32_t> ends(static_cast<std::size_t>(contours));
  for (int c = 0; c < contours; ++c) {
    ends[static_cast<std::size_t>(c)] = u16(f, r, r.begin + 10 + 2 * static_cast<u64>(c), past);
    if (c > 0 && ends[static_cast<std::size_t>(c)] <= ends[static_cast<std::size_t>(c) - 1]) {
      reject(fmt::format("glyph {} has contour ends going backwards", g));
    }
  }
  const u64 instructions = u16(f, r, r.begin + 10 + 2 * static_cast<u64>(contours), past);
  u64 p = r.begin + 12 + 2 * static_cast<u64>(contours) + instructions;
  const u64 n = u64{ends.back()} + 1;
  const u64 allocated = n + 2 * static_cast<u64>(contours);
  out.work = allocated;
  if (out.work > kMaxGlyphWork) reject(fmt::format("glyph {} is too complex", g));

  std::vector<std::uint8_t> flags(n);
  std::uint8_t flag = 0;
  std::uint8_t repeat = 0;
  for (u64 i = 0; i < n; ++i) {
    if (repeat == 0) {
      flag = u8(f, r, p++, past);
      if ((flag & 8) != 0) repeat = u8(f, r, p++, past);
    } else {
      --repeat;
    }
    flags[i] = flag;
  }
  // Coordinates wrap to 16 bits as the library stores them.
  std::vector<std::int16_t> xs(n), ys(n);
  for (int axis = 0; axis < 2; ++axis) {
    const std::uint8_t short_bit = axis == 0 ? 2 : 4;
    const std::uint8_t same_bit = axis == 0 ? 16 : 32;
    std::vector<std::int16_t>& out_coords = axis == 0 ? xs : ys;
    std::int64_t v = 0;  // the library sums in 32 bits; the work bound keeps that in range
    for (u64 i = 0; i < n; ++i) {
      if ((flags[i] & short_bit) != 0) {
        const std::int32_t d = u8(f, r, p++, past);
        v += (flags[i] & same_bit) != 0 ? d : -d;
      } else if ((flags[i] & same_bit) == 0) {
        v += s16(f, r, p, past);
        p += 2;
      }
      out_coords[i] = static_cast<std::int16_t>(v);
    }
  }
  for (u64 i = 0; i < n; ++i) out.points.add(xs[i], ys[i]);

  // The contour walk, as the library makes its vertices: a contour that
  // starts off the curve looks at the next point, which past the last point
  // is outside the library's own buffer.
  std::vector<Vertex>& shape = out.shape;
  const auto put = [&](VertexKind kind, std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy) {
    shape.push_back(Vertex{kind, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                           static_cast<std::int16_t>(cx), static_cast<std::int16_t>(cy)});
  };
  std::int32_t sx = 0, sy = 0, cx = 0, cy = 0, scx = 0, scy = 0;
  u64 next_move = 0;
  u64 j = 0;
  bool was_off = false;
  bool start_off = false;
  const auto close = [&] {
    if (start_off) {
      if (was_off) put(VertexKind::Curve, (cx + scx) >> 1, (cy + scy) >> 1, cx, cy);
      put(VertexKind::Curve, sx, sy, scx, scy);
    } else if (was_off) {
      put(VertexKind::Curve, sx, sy, cx, cy);
    } else {
      put(VertexKind::Line, sx, sy, 0, 0);
    }
  };
  for (u64 i = 0; i < n; ++i) {
    const std::int32_t x = xs[i];
    const std::int32_t y = ys[i];
    if (next_move == i) {
      if (i != 0) close();
      start_off = (flags[i] & 1) == 0;
      if (start_off) {
        if (i + 1 >= n) reject(fmt::format("glyph {} ends in a lone off-curve point", g));
        scx = x;
        scy = y;
        if ((flags[i + 1] & 1) == 0) {
          sx = (x + xs[i + 1]) >> 1;
          sy = (y + ys[i + 1]) >> 1;
        } else {
          sx = xs[i + 1];
          sy = ys[i + 1];
          ++i;
        }
      } else {
        sx = x;
        sy = y;
      }
      put(VertexKind::Move, sx, sy, 0, 0);
      was_off = false;
      if (j >= ends.size()) reject(fmt::format("glyph {} has more contours than it counts", g));
      next_move = u64{ends[j]} + 1;
      ++j;
    } else if ((flags[i] & 1) == 0) {
      if (was_off) put(VertexKind::Curve, (cx + x) >> 1, (cy + y) >> 1, cx, cy);
      cx = x;
      cy = y;
      was_off = true;
    } else {
      if (was_off) {
        put(VertexKind::Curve, x, y, cx, cy);
      } else {
        put(VertexKind::Line, x, y, 0, 0);
      }
      was_off = false;
    }
  }
  close();
  if (shape.size() > allocated) reject(fmt::format("glyph {} has more vertices than points", g));
  out.vertices = shape.size();
}

const GlyphFacts& check_glyph(Font& f, std::uint32_t g, int depth);

// A compound glyph: each component's outline is fetched (recursively),
// transformed and appended to a fresh copy of what came before.
void check_composite_glyph(Font& f, std::uint32_t g, Region r, int depth, GlyphFacts& out) {
  const std::string past_s = fmt::format("glyph {} runs past its data", g);
  const char* const past = past_s.c_str();
  u64 p = r.begin + 10;
  bool more = true;
  while (more) {
    const std::uint16_t flags = u16(f, r, p, past);
    const std::uint16_t component = u16(f, r, p + 2, past);
    p += 4;
    // Components placed by matching point numbers hit an assertion.
    if ((flags & 2) == 0) reject(fmt::format("glyph {} places a component by point numbers", g));
    double e = 0.0;
    double fy = 0.0;
    if ((flags & 1) != 0) {
      e = s16(f, r, p, past);
      fy = s16(f, r, p + 2, past);
      p += 4;
    } else {
      e = static_cast<std::int8_t>(u8(f, r, p, past));
      fy = static_cast<std::int8_t>(u8(f, r, p + 1, past));
      p += 2;
    }
    std::array<double, 4> m{1.0, 0.0, 0.0, 1.0};
    if ((flags & (1 << 3)) != 0) {
      m[0] = m[3] = s16(f, r, p, past) / 16384.0;
      p += 2;
    } else if ((flags & (1 << 6)) != 0) {
      m[0] = s16(f, r, p, past) / 16384.0;
      m[3] = s16(f, r, p + 2, past) / 16384.0;
      p += 4;
    } else if ((flags & (1 << 7)) != 0) {
      for (int k = 0; k < 4; ++k) m[static_cast<std::size_t>(k)] = s16(f, r, p + 2 * static_cast<u64>(k), past) / 16384.0;
      p += 8;
    }
    more = (flags & (1 << 5)) != 0;

    const GlyphFacts& child = check_glyph(f, component, depth + 1);
    out.height = std::max(out.height, child.height + 1);
    add_work(out, g, 1 + child.work);
    if (child.vertices == 0) continue;
    // Where the component's points land, for the box check (the library
    // scales once more by each axis's length).
    const double sx = std::sqrt(m[0] * m[0] + m[1] * m[1]);
    const double sy = std::sqrt(m[2] * m[2] + m[3] * m[3]);
    for (const double x : {child.points.x0, child.points.x1}) {
      for (const double y : {child.points.y0, child.points.y1}) {
        out.points.add(sx * (m[0] * x + m[2] * y + e), sy * (m[1] * x + m[3] * y + fy));
      }
    }
    add_work(out, g, out.vertices + child.vertices);
    out.vertices += child.vertices;
    // The outline itself, in the library's float arithmetic (the matrix
    // entries and offsets are exact in float), level by level as
    // stb_truetype v1.26 builds it: each level's vertices are truncated to
    // 16 bits before the next level transforms them, control points and the
    // unused ones of lines and moves alike. A value outside a short's range
    // is undefined there (and here), so it is refused before the conversion.
    // The untruncated coordinates would not tell: a level truncates towards
    // zero, and a negative scale at the next level makes that a step outwards.
    const std::array<float, 4> mf{static_cast<float>(m[0]), static_cast<float>(m[1]), static_cast<float>(m[2]),
                                  static_cast<float>(m[3])};
    const float ef = static_cast<float>(e);
    const float ff = static_cast<float>(fy);
    const float msx = static_cast<float>(std::sqrt(static_cast<double>(mf[0] * mf[0] + mf[1] * mf[1])));
    const float msy = static_cast<float>(std::sqrt(static_cast<double>(mf[2] * mf[2] + mf[3] * mf[3])));
    const auto stored = [&](float v) {
      if (!(v > -32769.0f && v < 32768.0f)) reject(fmt::format("glyph {} moves a component out of range", g));
      return static_cast<std::int16_t>(v);
    };
    const auto tx = [&](std::int16_t x, std::int16_t y) {
      return stored(msx * (mf[0] * static_cast<float>(x) + mf[2] * static_cast<float>(y) + ef));
    };
    const auto ty = [&](std::int16_t x, std::int16_t y) {
      return stored(msy * (mf[1] * static_cast<float>(x) + mf[3] * static_cast<float>(y) + ff));
    };
    for (const Vertex& v : child.shape) {
      out.shape.push_back(Vertex{v.kind, tx(v.x, v.y), ty(v.x, v.y), tx(v.cx, v.cy), ty(v.cx, v.cy)});
    }
  }
}

const GlyphFacts& check_glyph(Font& f, std::uint32_t g, int depth) {
  static const GlyphFacts kEmpty = [] {
    GlyphFacts e;
    e.done = true;
    return e;
  }();
  // Out of range reads as no outline in the library.
  if (g >= f.glyph_count) return kEmpty;
  GlyphFacts& facts = f.glyphs[g];
  if (facts.visiting) reject(fmt::format("glyph {} contains itself", g));
  if (facts.done) {
    if (depth + facts.height > kMaxComponentDepth) reject(fmt::format("glyph {} nests components too deeply", g));
    return facts;
  }
  if (depth > kMaxComponentDepth) reject(fmt::format("glyph {} nests components too deeply", g));
  facts.visiting = true;
  GlyphFacts result;
  const Region r = glyph_region(f, g);
  if (r.end > r.begin) {
    if (r.end - r.begin < 10) reject(fmt::format("glyph {} is shorter than its header", g));
    const int contours = s16(f, r, r.begin, "glyph header");
    if (contours > 0) {
      check_simple_glyph(f, g, r, contours, result);
    } else if (contours < 0) {
      check_composite_glyph(f, g, r, depth, result);
    }
  }
  facts = result;  // map entries stay where they are while others are added
  facts.done = true;
  return facts;
}

// One glyph as the packer uses it: its box and advance, then its outline.
// Returns the box from the glyph's header, which sizes the bitmap it is
// drawn into; a glyph without data has none.
std::optional<GlyphBox> check_packed_glyph(Font& f, std::uint32_t g) {
  if (g >= f.glyph_count) reject(fmt::format("a character maps to glyph {} past the last glyph", g));
  const Region r = glyph_region(f, g);
  std::optional<GlyphBox> header;
  if (r.end > r.begin) {
    const char* const what = "glyph header";
    if (r.end - r.begin < 10) reject(fmt::format("glyph {} is shorter than its header", g));
    header = GlyphBox{s16(f, r, r.begin + 2, what), s16(f, r, r.begin + 4, what), s16(f, r, r.begin + 6, what),
                      s16(f, r, r.begin + 8, what)};
    if (header->x1 < header->x0 || header->y1 < header->y0) reject(fmt::format("glyph {} has an inverted box", g));
  }
  const GlyphFacts& facts = check_glyph(f, g, 0);
  if (facts.vertices > 0 && !facts.points.empty()) {
    Box box;
    if (header) {
      box.add(header->x0, header->y0);
      box.add(header->x1, header->y1);
    }
    const double slack = kOutlineSlack * std::max(box.x1 - box.x0, box.y1 - box.y0) + kOutlineSlackUnits;
    if (facts.points.x0 < box.x0 - slack || facts.points.y0 < box.y0 - slack ||
        facts.points.x1 > box.x1 + slack || facts.points.y1 > box.y1 + slack) {
      reject(fmt::format("glyph {} draws far outside its box", g));
    }
  }
  f.work += facts.work;
  if (f.work > kMaxFontWork) reject("glyphs too complex");
  return header;
}

}  // namespace

void check_truetype(std::span<const std::uint8_t> ttf, int first_codepoint, int count, GlyphRaster raster) {
  if (!std::isfinite(raster.pixel_size) || raster.pixel_size <= 0.0f || raster.oversampling < 1 ||
      raster.oversampling > 8) {
    throw std::invalid_argument(fmt::format("TextAtlas: cannot draw glyphs at {} px with oversampling {}",
                                            raster.pixel_size, raster.oversampling));
  }
  Font f;
  f.bytes = ttf;
  check_directory(f);
  if (find_table(f, "glyf").begin == 0) reject("no glyf table: CFF outlines are not read");
  f.cmap = required_table(f, "cmap", 4);
  f.loca = required_table(f, "loca", 0);
  f.head = required_table(f, "head", 54);
  f.glyf = required_table(f, "glyf", 0);
  f.hhea = required_table(f, "hhea", 36);
  f.hmtx = required_table(f, "hmtx", 0);
  f.maxp = required_table(f, "maxp", 6);

  f.glyph_count = u16(f, f.maxp, f.maxp.begin + 4, "maxp table too short");
  if (f.glyph_count == 0) reject("no glyphs");
  f.loca_format = u16(f, f.head, f.head.begin + 50, "head table too short");
  if (f.loca_format > 1) reject(fmt::format("glyph location format {} is not read", f.loca_format));
  check_glyph_locations(f);
  check_metrics(f);
  pick_character_map(f);
  struct PackedChar {
    Lookup lookup;
    std::optional<GlyphBox> box;
  };
  std::vector<PackedChar> packed;
  for (int i = 0; i < count; ++i) {
    const Lookup lookup = glyph_for(f, static_cast<std::uint32_t>(first_codepoint + i));
    packed.push_back(PackedChar{lookup, check_packed_glyph(f, lookup.glyph)});
  }

  // stbtt_PackFontRange's scale: the pixel size over the line height, times
  // the oversampling.
  const float scale = raster.pixel_size / static_cast<float>(f.line_height) * static_cast<float>(raster.oversampling);
  // The library keeps bitmap boxes in ints.
  if (!(static_cast<double>(scale) * 32768.0 < static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
    reject(fmt::format("glyphs too large to draw at {} px", raster.pixel_size));
  }
  // A glyph's drawing, worked out the first time a character needs it.
  std::unordered_map<std::uint32_t, u64> glyph_steps;
  const auto drawing_steps = [&](std::uint32_t g, const std::optional<GlyphBox>& box) {
    auto [it, fresh] = glyph_steps.try_emplace(g, 0);
    if (!fresh) return it->second;
    truetype_raster::GlyphDrawing drawing;
    if (box) drawing = truetype_raster::draw_glyph(f.glyphs.at(g).shape, *box, scale, kMaxGlyphDrawWork);
    if (drawing.too_far) reject(fmt::format("glyph {} lies too far out to draw at {} px", g, raster.pixel_size));
    if (drawing.steps > kMaxGlyphDrawWork) {
      reject(fmt::format("glyph {} takes too long to draw at {} px", g, raster.pixel_size));
    }
    if (drawing.trips) {
      reject(fmt::format("glyph {} trips the rasterizer's assertions at {} px", g, raster.pixel_size));
    }
    return it->second = drawing.steps;
  };
  bool missing_drawn = false;
  u64 total = 0;
  for (const auto& [lookup, box] : packed) {
    // The packer looks each character up to size its rectangle and again to
    // draw it, but characters without a glyph share one drawing of glyph 0.
    if (lookup.glyph == 0 && std::exchange(missing_drawn, true)) {
      total += lookup.steps;
    } else {
      total += 2 * lookup.steps + drawing_steps(lookup.glyph, box);
    }
    if (total > kMaxDrawWork) reject(fmt::format("glyphs take too long to draw at {} px", raster.pixel_size));
  }
}

}  // namespace zelvo
