#include "render/truetype_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace zelvo {

namespace {

using u64 = std::uint64_t;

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
// Drawing the packed glyphs at one size, in steps of the rasterizer: one
// curve subdivision, one edge made, one comparison or move of the edge sort,
// one edge-row of the scanline loop, one pixel an edge walks. The dearest
// step, a pixel of the clipping walk of an edge that leaves its glyph's
// bitmap on both sides, takes about 14 ns on one core, so the outlines of a
// pack within the limit take an eighth of a second at most. The game's own
// font needs under a twentieth of the limit at every UI scale.
constexpr u64 kMaxDrawWork = u64{1} << 23;
constexpr u64 kMaxGlyphDrawWork = kMaxDrawWork / 4;
// stbtt_Rasterize's curve tolerance in pixels, and the depth past which its
// subdivision stops adding points.
constexpr float kFlatnessPixels = 0.35f;
constexpr int kMaxCurveDepth = 16;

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

enum class VertexKind : std::uint8_t { Move, Line, Curve };

// One vertex of stbtt_GetGlyphShape's outline: a contour start, a line to
// (x, y), or a curve to (x, y) through control point (cx, cy).
struct Vertex {
  VertexKind kind = VertexKind::Move;
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t cx = 0;
  std::int16_t cy = 0;
};

// What stb_truetype makes of one glyph's outline.
struct GlyphFacts {
  bool done = false;
  bool visiting = false;
  u64 vertices = 0;  // the count stbtt_GetGlyphShape returns
  u64 work = 0;      // see kMaxGlyphWork
  int height = 0;    // component levels below this glyph
  Box points;        // on- and off-curve points
  Box stored;        // every stored vertex field: the points and the origin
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

// stbtt_FindGlyphIndex for one code point, reading only inside the subtable.
std::uint32_t glyph_for(const Font& f, std::uint32_t cp) {
  const char* const past = "character map subtable runs past its table";
  const Region r = f.index_map;
  const u64 im = r.begin;
  const std::uint16_t format = u16(f, r, im, past);
  if (format == 0) {
    const std::int64_t bytes = u16(f, r, im + 2, past);
    if (static_cast<std::int64_t>(cp) < bytes - 6) return u8(f, r, im + 6 + cp, past);
    return 0;
  }
  if (format == 6) {
    const std::uint32_t first = u16(f, r, im + 6, past);
    const std::uint32_t count = u16(f, r, im + 8, past);
    if (cp >= first && cp < first + count) return u16(f, r, im + 10 + u64{cp - first} * 2, past);
    return 0;
  }
  if (format == 4) {
    const u64 segcount = u16(f, r, im + 6, past) >> 1;
    std::uint16_t search_range = static_cast<std::uint16_t>(u16(f, r, im + 8, past) >> 1);
    std::uint16_t entry_selector = u16(f, r, im + 10, past);
    const u64 range_shift = u16(f, r, im + 12, past) >> 1;
    const u64 end_count = im + 14;
    u64 search = end_count;
    if (cp > 0xffff) return 0;
    if (cp >= u16(f, r, search + range_shift * 2, past)) search += range_shift * 2;
    search -= 2;
    while (entry_selector != 0) {
      search_range = static_cast<std::uint16_t>(search_range >> 1);
      const std::uint16_t end = u16(f, r, search + u64{search_range} * 2, past);
      if (cp > end) search += u64{search_range} * 2;
      --entry_selector;
    }
    search += 2;
    const u64 item = static_cast<std::uint16_t>((search - end_count) >> 1);
    const std::uint32_t start = u16(f, r, im + 14 + segcount * 2 + 2 + 2 * item, past);
    const std::uint32_t last = u16(f, r, end_count + 2 * item, past);
    if (cp < start || cp > last) return 0;
    const u64 offset = u16(f, r, im + 14 + segcount * 6 + 2 + 2 * item, past);
    if (offset == 0) {
      const int delta = s16(f, r, im + 14 + segcount * 4 + 2 + 2 * item, past);
      return static_cast<std::uint16_t>(static_cast<int>(cp) + delta);
    }
    return u16(f, r, offset + u64{cp - start} * 2 + im + 14 + segcount * 6 + 2 + 2 * item, past);
  }
  if (format == 12 || format == 13) {
    const u64 groups = u32(f, r, im + 12, past);
    need(f, r, im + 16, groups * 12, past);
    u64 low = 0;
    u64 high = groups;
    while (low < high) {
      const u64 mid = low + ((high - low) >> 1);
      const std::uint32_t start_char = u32(f, r, im + 16 + mid * 12, past);
      const std::uint32_t end_char = u32(f, r, im + 16 + mid * 12 + 4, past);
      if (cp < start_char) {
        high = mid;
      } else if (cp > end_char) {
        low = mid + 1;
      } else {
        const std::uint32_t start_glyph = u32(f, r, im + 16 + mid * 12 + 8, past);
        return format == 12 ? start_glyph + cp - start_char : start_glyph;
      }
    }
    return 0;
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
  out.stored = out.points;
  out.stored.add(0.0, 0.0);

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
    // The library scales once more by each axis's length and stores the
    // result in 16 bits: out of range would be undefined.
    const double sx = std::sqrt(m[0] * m[0] + m[1] * m[1]);
    const double sy = std::sqrt(m[2] * m[2] + m[3] * m[3]);
    const auto place = [&](const Box& in, Box& to) {
      for (const double x : {in.x0, in.x1}) {
        for (const double y : {in.y0, in.y1}) {
          to.add(sx * (m[0] * x + m[2] * y + e), sy * (m[1] * x + m[3] * y + fy));
        }
      }
    };
    Box placed;
    place(child.stored, placed);
    if (placed.x0 < -32767.0 || placed.y0 < -32767.0 || placed.x1 > 32767.0 || placed.y1 > 32767.0) {
      reject(fmt::format("glyph {} moves a component out of range", g));
    }
    out.stored.add(placed.x0, placed.y0);
    out.stored.add(placed.x1, placed.y1);
    place(child.points, out.points);
    add_work(out, g, out.vertices + child.vertices);
    out.vertices += child.vertices;
    // The outline itself, in the library's float arithmetic (the matrix
    // entries and offsets are exact in float).
    const std::array<float, 4> mf{static_cast<float>(m[0]), static_cast<float>(m[1]), static_cast<float>(m[2]),
                                  static_cast<float>(m[3])};
    const float ef = static_cast<float>(e);
    const float ff = static_cast<float>(fy);
    const float msx = static_cast<float>(std::sqrt(static_cast<double>(mf[0] * mf[0] + mf[1] * mf[1])));
    const float msy = static_cast<float>(std::sqrt(static_cast<double>(mf[2] * mf[2] + mf[3] * mf[3])));
    const auto tx = [&](std::int16_t x, std::int16_t y) {
      return static_cast<std::int16_t>(msx * (mf[0] * static_cast<float>(x) + mf[2] * static_cast<float>(y) + ef));
    };
    const auto ty = [&](std::int16_t x, std::int16_t y) {
      return static_cast<std::int16_t>(msy * (mf[1] * static_cast<float>(x) + mf[3] * static_cast<float>(y) + ff));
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
// Returns the box from the glyph's header (empty for a glyph without data),
// which sizes the bitmap it is drawn into.
Box check_packed_glyph(Font& f, std::uint32_t g) {
  if (g >= f.glyph_count) reject(fmt::format("a character maps to glyph {} past the last glyph", g));
  const Region r = glyph_region(f, g);
  Box box;
  if (r.end > r.begin) {
    const char* const what = "glyph header";
    if (r.end - r.begin < 10) reject(fmt::format("glyph {} is shorter than its header", g));
    box.add(s16(f, r, r.begin + 2, what), s16(f, r, r.begin + 4, what));
    const double x1 = s16(f, r, r.begin + 6, what);
    const double y1 = s16(f, r, r.begin + 8, what);
    if (x1 < box.x0 || y1 < box.y0) reject(fmt::format("glyph {} has an inverted box", g));
    box.add(x1, y1);
  }
  const GlyphFacts& facts = check_glyph(f, g, 0);
  if (facts.vertices > 0 && !facts.points.empty()) {
    const double slack = kOutlineSlack * std::max(box.x1 - box.x0, box.y1 - box.y0) + kOutlineSlackUnits;
    if (facts.points.x0 < box.x0 - slack || facts.points.y0 < box.y0 - slack ||
        facts.points.x1 > box.x1 + slack || facts.points.y1 > box.y1 + slack) {
      reject(fmt::format("glyph {} draws far outside its box", g));
    }
  }
  f.work += facts.work;
  if (f.work > kMaxFontWork) reject("glyphs too complex");
  return box;
}

// The drawing cost, step by step as stbtt_PackFontRange draws a glyph:
// stbtt_FlattenCurves turns the outline into polygons, stbtt__rasterize
// makes one edge per non-horizontal side and sorts them by their top, and
// the scanline loop (stbtt__rasterize_sorted_edges) visits every edge on
// every row it spans. On each row an edge whose stretch stays inside the
// bitmap walks the pixels it crosses; one that leaves the bitmap anywhere on
// the row walks the whole bitmap width, one clipped pixel at a time, which
// is what a contour of many points just outside its glyph's box exploits.

struct PointF {
  float x = 0.0f;
  float y = 0.0f;
};

// stbtt_FlattenCurves's polygons, made with the same float arithmetic, with
// the number of curve subdivision calls. Stops adding points once the calls
// pass `limit`.
struct Flattened {
  std::vector<PointF> points;
  std::vector<std::size_t> contour_ends;
  u64 calls = 0;
  u64 limit = 0;
  float flatness_squared = 0.0f;
};

void tesselate(Flattened& out, float x0, float y0, float x1, float y1, float x2, float y2, int depth) {
  if (++out.calls > out.limit) return;
  const float mx = (x0 + 2 * x1 + x2) / 4;
  const float my = (y0 + 2 * y1 + y2) / 4;
  const float dx = (x0 + x2) / 2 - mx;
  const float dy = (y0 + y2) / 2 - my;
  if (depth > kMaxCurveDepth) return;
  if (dx * dx + dy * dy > out.flatness_squared) {
    tesselate(out, x0, y0, (x0 + x1) / 2.0f, (y0 + y1) / 2.0f, mx, my, depth + 1);
    tesselate(out, mx, my, (x1 + x2) / 2.0f, (y1 + y2) / 2.0f, x2, y2, depth + 1);
  } else {
    out.points.push_back({x2, y2});
  }
}

Flattened flatten(const std::vector<Vertex>& shape, float scale, u64 limit) {
  Flattened out;
  out.limit = limit;
  const float flatness = kFlatnessPixels / scale;
  out.flatness_squared = flatness * flatness;
  float x = 0.0f;
  float y = 0.0f;
  for (const Vertex& v : shape) {
    if (v.kind == VertexKind::Move && !out.points.empty()) out.contour_ends.push_back(out.points.size());
    if (v.kind == VertexKind::Curve) {
      tesselate(out, x, y, static_cast<float>(v.cx), static_cast<float>(v.cy), static_cast<float>(v.x),
                static_cast<float>(v.y), 0);
      if (out.calls > out.limit) break;
    } else {
      out.points.push_back({static_cast<float>(v.x), static_cast<float>(v.y)});
    }
    x = static_cast<float>(v.x);
    y = static_cast<float>(v.y);
  }
  out.contour_ends.push_back(out.points.size());
  return out;
}

// stbtt__sort_edges on the edges' tops: a median-of-three quicksort down to
// runs of twelve, then one insertion sort over all. Counts comparisons and
// moves, and gives up once they pass `limit`. A crafted order of tops can
// make the quicksort quadratic.
void quicksort_steps(float* p, std::ptrdiff_t n, u64& steps, u64 limit) {
  while (n > 12 && steps <= limit) {
    const std::ptrdiff_t m = n >> 1;
    const bool c01 = p[0] < p[m];
    const bool c12 = p[m] < p[n - 1];
    steps += 3;
    if (c01 != c12) {
      const bool c = p[0] < p[n - 1];
      std::swap(p[c == c12 ? 0 : n - 1], p[m]);
      steps += 2;
    }
    std::swap(p[0], p[m]);
    std::ptrdiff_t i = 1;
    std::ptrdiff_t j = n - 1;
    for (;;) {
      for (; i < n && p[i] < p[0]; ++i) ++steps;
      for (; j > 0 && p[0] < p[j]; --j) ++steps;
      steps += 2;
      if (i >= j || steps > limit) break;
      std::swap(p[i], p[j]);
      ++steps;
      ++i;
      --j;
    }
    if (j < n - i) {
      quicksort_steps(p, j, steps, limit);
      p += i;
      n -= i;
    } else {
      quicksort_steps(p + i, n - i, steps, limit);
      n = j;
    }
  }
}

u64 sort_steps(std::vector<float>& tops, u64 limit) {
  u64 steps = 0;
  quicksort_steps(tops.data(), static_cast<std::ptrdiff_t>(tops.size()), steps, limit);
  for (std::size_t i = 1; i < tops.size() && steps <= limit; ++i) {
    const float t = tops[i];
    std::size_t j = i;
    for (; j > 0 && t < tops[j - 1]; --j) tops[j] = tops[j - 1];
    tops[j] = t;
    steps += i - j + 1;
  }
  return steps;
}

// A glyph's bitmap: where its top-left pixel sits and its size.
struct Bitmap {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t w = 0;
  std::int64_t h = 0;
};

// The scanline loop's work on one edge, from (x0, y0) at its top to
// (x1, y1), in pixels: an edge-row for each row it is active on, plus the
// pixels it walks there.
u64 edge_walk_steps(float x0, float y0, float x1, float y1, const Bitmap& b) {
  if (y0 == y1) return 0;  // dropped when the edges are made
  // Active from the first row whose bottom reaches its top until the row
  // whose top passes its bottom; an edge wholly above the bitmap still
  // takes the first row.
  const double ys = static_cast<double>(y0) - static_cast<double>(b.y);
  const double ye = static_cast<double>(y1) - static_cast<double>(b.y);
  if (ys > static_cast<double>(b.h)) return 0;
  const std::int64_t first = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil(ys)) - 1);
  const std::int64_t last = std::max(first, std::min(b.h, static_cast<std::int64_t>(std::ceil(ye))) - 1);
  const u64 rows = static_cast<u64>(last - first + 1);
  const u64 width = static_cast<u64>(b.w);
  if (x0 == x1) return rows;  // a vertical edge touches one pixel a row
  // Above the bitmap its row is reckoned from the line's extension, which
  // may be anywhere.
  if (ye <= 0.0) return rows * (1 + width);

  const double xs = static_cast<double>(x0) - static_cast<double>(b.x);
  const double xe = static_cast<double>(x1) - static_cast<double>(b.x);
  const double slope = (xe - xs) / (ye - ys);  // pixels across per row down
  // The library steps x from row to row in float; the margin covers the
  // rounding of its start and of every step (a few units in the last place
  // of the largest magnitudes involved, with room to spare).
  const double magnitude = std::max({std::fabs(static_cast<double>(x0)), std::fabs(static_cast<double>(x1)),
                                     std::fabs(static_cast<double>(y0)), std::fabs(static_cast<double>(y1))}) +
                           std::fabs(static_cast<double>(b.x)) + std::fabs(static_cast<double>(b.y));
  const double reach = std::max(std::fabs(xs), std::fabs(xe)) + 2.0 * std::fabs(slope);
  const double margin = 1.0 / 1024.0 + (magnitude + static_cast<double>(b.w) + static_cast<double>(rows + 1) * reach) /
                                           static_cast<double>(1 << 21);
  const double lo = margin;
  const double hi = static_cast<double>(b.w) - margin;

  // The stretch [p, q] of the edge whose x stays in [lo, hi]; a row is
  // walked pixel by pixel only when its whole part of the edge lies there.
  u64 inside = 0;
  u64 crossed = 0;
  if (lo <= hi) {
    const double y_lo = ys + (lo - xs) / slope;
    const double y_hi = ys + (hi - xs) / slope;
    const double p = std::max(ys, std::min(y_lo, y_hi));
    const double q = std::min(ye, std::max(y_lo, y_hi));
    if (p <= q) {
      const std::int64_t j1 = p <= ys ? first : std::max(first, static_cast<std::int64_t>(std::ceil(p)));
      const std::int64_t j2 = q >= ye ? last : std::min(last, static_cast<std::int64_t>(std::floor(q)) - 1);
      if (j2 >= j1) {
        inside = static_cast<u64>(j2 - j1 + 1);
        crossed = static_cast<u64>(std::ceil(std::min(std::fabs(xe - xs), static_cast<double>(b.w))));
      }
    }
  }
  return rows + inside + crossed + (rows - inside) * width;
}

// Whether the scanline loop gets through the glyph with every assertion of
// stb_truetype holding: the game's libstb keeps them on, so one that fails
// ends the game. An edge wholly above the bitmap has its bottom lifted to
// the first row only when the bitmap's top is not row 0, so a glyph whose
// box tops out at the baseline (or less than a pixel below it) but whose
// outline rises above it fails `z->ey >= scan_y_top`; the same outline under
// a box whose top is a row higher draws. The others hold in exact
// arithmetic but not always in the loop's float arithmetic. It steps each
// edge's x from row to row, so by the time a nearly vertical edge ends its x
// has drifted by many units in the last place; where it ends just beside a
// pixel's side, the end is counted in the next pixel and the edge found to
// reach a whole pixel lower than it does (`sy1 > y_final-0.01f` in
// stbtt__fill_active_edges_new; one of the installed italic fonts meets it
// at the largest text size, outline inside its box and all). Edges leaving
// the bitmap take the clipping walk, whose interpolations
// (stbtt__handle_clipped_edge) hold to the pixel they are meant for only up
// to rounding. None of this follows a rule on the outline alone, so the loop
// is replayed edge by edge and row by row in the library's own float
// arithmetic (Debian's amd64 libstb computes in SSE floats without fused
// multiply-adds, as this file does), and each assertion is evaluated as the
// library evaluates it. Edges do not affect each other there: each is made
// active on the first row whose bottom reaches its top (the edges are fully
// sorted by their tops), stepped once a row and dropped on the first later
// row whose top reaches its bottom. The packer's filters that run after the
// loop assert only that the texels right of and below the drawn part are
// still clear, which they are: the loop writes its own bitmap alone.

// One edge as stbtt__rasterize makes it, in pixels: from its top (x0, y0)
// down to (x1, y1).
struct Edge {
  float x0 = 0.0f;
  float y0 = 0.0f;
  float x1 = 0.0f;
  float y1 = 0.0f;
};

// stbtt__active_edge of the second rasterizer, as stbtt__new_active makes it.
struct ActiveEdge {
  float fx = 0.0f;
  float fdx = 0.0f;
  float fdy = 0.0f;
  float sy = 0.0f;
  float ey = 0.0f;
};

// The assertions of stbtt__handle_clipped_edge for pixel column x.
bool clipped_edge_holds(int x, const ActiveEdge& e, float x0, float y0, float x1, float y1) {
  if (y0 == y1) return true;
  if (!(y0 < y1) || !(e.sy <= e.ey)) return false;
  if (y0 > e.ey || y1 < e.sy) return true;
  if (y0 < e.sy) {
    x0 += (x1 - x0) * (e.sy - y0) / (y1 - y0);
    y0 = e.sy;
  }
  if (y1 > e.ey) {
    x1 += (x1 - x0) * (e.ey - y1) / (y1 - y0);
    y1 = e.ey;
  }
  const float left = static_cast<float>(x);
  const float right = static_cast<float>(x + 1);
  bool holds = false;
  if (x0 == left) {
    holds = x1 <= right;
  } else if (x0 == right) {
    holds = x1 >= left;
  } else if (x0 <= left) {
    holds = x1 <= left;
  } else if (x0 >= right) {
    holds = x1 >= right;
  } else {
    holds = x1 >= left && x1 <= right;
  }
  if (!holds) return false;
  if ((x0 <= left && x1 <= left) || (x0 >= right && x1 >= right)) return true;
  return x0 >= left && x0 <= right && x1 >= left && x1 <= right;
}

// The assertions stbtt__fill_active_edges_new evaluates for edge `e` on the
// row from y_top down, in a bitmap `len` pixels wide. Counts the pixels it
// walks into `steps`.
bool edge_row_holds(const ActiveEdge& e, float y_top, int len, u64& steps) {
  const float y_bottom = y_top + 1;
  const float flen = static_cast<float>(len);
  if (!(e.ey >= y_top)) return false;
  if (e.fdx == 0) {
    const float x0 = e.fx;
    if (!(x0 < flen)) return true;
    if (x0 >= 0) {
      return clipped_edge_holds(static_cast<int>(x0), e, x0, y_top, x0, y_bottom) &&
             clipped_edge_holds(static_cast<int>(x0) + 1, e, x0, y_top, x0, y_bottom);
    }
    return clipped_edge_holds(0, e, x0, y_top, x0, y_bottom);
  }
  float x0 = e.fx;
  float dx = e.fdx;
  float xb = x0 + dx;
  float dy = e.fdy;
  if (!(e.sy <= y_bottom && e.ey >= y_top)) return false;
  float x_top = x0;
  float sy0 = y_top;
  if (e.sy > y_top) {
    x_top = x0 + dx * (e.sy - y_top);
    sy0 = e.sy;
  }
  float x_bottom = xb;
  float sy1 = y_bottom;
  if (e.ey < y_bottom) {
    x_bottom = x0 + dx * (e.ey - y_top);
    sy1 = e.ey;
  }
  if (x_top >= 0 && x_bottom >= 0 && x_top < flen && x_bottom < flen) {
    if (static_cast<int>(x_top) == static_cast<int>(x_bottom)) {
      const int x = static_cast<int>(x_top);
      return x >= 0 && x < len && (static_cast<float>(x) + 1.0f) - x_top >= 0 &&
             (static_cast<float>(x) + 1.0f) - x_bottom >= 0;
    }
    if (x_top > x_bottom) {  // the library mirrors the row to walk rightwards
      sy0 = y_bottom - (sy0 - y_top);
      sy1 = y_bottom - (sy1 - y_top);
      std::swap(sy0, sy1);
      std::swap(x_bottom, x_top);
      dx = -dx;
      dy = -dy;
      std::swap(x0, xb);
    }
    if (!(dy >= 0) || !(dx >= 0)) return false;
    const int x1 = static_cast<int>(x_top);
    const int x2 = static_cast<int>(x_bottom);
    float y_crossing = y_top + dy * (static_cast<float>(x1 + 1) - x0);
    float y_final = y_top + dy * (static_cast<float>(x2) - x0);
    if (y_crossing > y_bottom) y_crossing = y_bottom;
    float area = y_crossing - sy0;  // times the edge's direction, which no assertion sees
    if (y_final > y_bottom) {
      y_final = y_bottom;
      dy = (y_final - y_crossing) / static_cast<float>(x2 - (x1 + 1));
    }
    const float step = dy * 1;
    for (int x = x1 + 1; x < x2; ++x) area += step;
    steps += static_cast<u64>(x2 - x1);
    return std::fabs(area) <= 1.01f && sy1 > y_final - 0.01f &&
           (static_cast<float>(x2) + 1.0f) - static_cast<float>(x2) >= 0 &&
           (static_cast<float>(x2) + 1.0f) - x_bottom >= 0;
  }
  // The clipping walk visits every pixel of the row and splits the row's
  // stretch of the edge at the pixel's sides. A pixel wholly to one side of
  // the stretch gets it as one piece, whose clipped ends are interpolated
  // between the stretch's ends and stay within 16 units in the last place of
  // the larger of them: beyond `reach` (64 such units) of the stretch, both
  // land on the same side of the pixel and its assertions hold. Only the
  // pixels within that reach are replayed.
  const float lo = std::min(x0, xb);
  const float hi = std::max(x0, xb);
  const double reach = (std::fabs(static_cast<double>(x0)) + std::fabs(static_cast<double>(xb)) + 1.0) / (1 << 18);
  const double from = std::max(0.0, std::floor(static_cast<double>(lo) - reach) - 1.0);
  const double to = std::min(static_cast<double>(len), std::ceil(static_cast<double>(hi) + reach) + 1.0);
  for (int x = static_cast<int>(from); x < static_cast<int>(to); ++x) {
    const float y0 = y_top;
    const float x1 = static_cast<float>(x);
    const float x2 = static_cast<float>(x + 1);
    const float x3 = xb;
    const float y3 = y_bottom;
    const float y1 = (static_cast<float>(x) - x0) / dx + y_top;
    const float y2 = (static_cast<float>(x + 1) - x0) / dx + y_top;
    bool holds = false;
    if (x0 < x1 && x3 > x2) {
      holds = clipped_edge_holds(x, e, x0, y0, x1, y1) && clipped_edge_holds(x, e, x1, y1, x2, y2) &&
              clipped_edge_holds(x, e, x2, y2, x3, y3);
    } else if (x3 < x1 && x0 > x2) {
      holds = clipped_edge_holds(x, e, x0, y0, x2, y2) && clipped_edge_holds(x, e, x2, y2, x1, y1) &&
              clipped_edge_holds(x, e, x1, y1, x3, y3);
    } else if ((x0 < x1 && x3 > x1) || (x3 < x1 && x0 > x1)) {
      holds = clipped_edge_holds(x, e, x0, y0, x1, y1) && clipped_edge_holds(x, e, x1, y1, x3, y3);
    } else if ((x0 < x2 && x3 > x2) || (x3 < x2 && x0 > x2)) {
      holds = clipped_edge_holds(x, e, x0, y0, x2, y2) && clipped_edge_holds(x, e, x2, y2, x3, y3);
    } else {
      holds = clipped_edge_holds(x, e, x0, y0, x3, y3);
    }
    if (!holds) return false;
    ++steps;
  }
  return true;
}

// The scanline loop (stbtt__rasterize_sorted_edges) for one edge of a
// bitmap at rows and columns floats count exactly. Adds the edge-rows and
// pixels replayed to `steps`, and gives up once they pass `limit`.
bool edge_holds(const Edge& edge, const Bitmap& b, u64& steps, u64 limit) {
  if (edge.y0 == edge.y1) return true;  // never made active
  const auto row_top = [&](std::int64_t j) { return static_cast<float>(static_cast<int>(b.y + j)) + 0.0f; };
  // The first row whose bottom reaches the edge's top.
  std::int64_t first = 0;
  std::int64_t past = b.h;
  while (first < past) {
    const std::int64_t mid = first + (past - first) / 2;
    if (edge.y0 <= row_top(mid) + 1.0f) {
      past = mid;
    } else {
      first = mid + 1;
    }
  }
  if (first == b.h) return true;
  const float start = row_top(first);
  ActiveEdge z;
  const float dxdy = (edge.x1 - edge.x0) / (edge.y1 - edge.y0);
  z.fdx = dxdy;
  z.fdy = dxdy != 0.0f ? (1.0f / dxdy) : 0.0f;
  z.fx = edge.x0 + dxdy * (start - edge.y0);
  z.fx -= static_cast<float>(static_cast<int>(b.x));
  z.sy = edge.y0;
  z.ey = edge.y1;
  if (first == 0 && b.y != 0 && z.ey < start) z.ey = start;
  if (!(z.ey >= start)) return false;
  const int len = static_cast<int>(b.w);
  for (std::int64_t j = first; j < b.h; ++j) {
    const float y_top = row_top(j);
    if (j > first && z.ey <= y_top) break;
    ++steps;
    if (!edge_row_holds(z, y_top, len, steps)) return false;
    if (steps > limit) return true;
    z.fx += z.fdx;
  }
  return true;
}

// Floats count whole pixels exactly up to this far from the origin. Beyond
// it the scanline loop's rows run together, and its walk down the sorted
// edges can pass the end marker it relies on and read past its edge list.
constexpr std::int64_t kMaxPixelCoordinate = std::int64_t{1} << 24;

// What drawing one glyph asks of the rasterizer.
struct GlyphDrawing {
  u64 steps = 0;          // the outline work, as the steps of kMaxDrawWork
  bool too_far = false;   // its bitmap lies past kMaxPixelCoordinate
  bool trips = false;     // the scanline loop would fail an assertion
};

// Drawing one glyph at `scale` (font units to oversampled pixels) into the
// bitmap its header box gives: the outline work, counted until it passes
// `limit`, and, for a glyph within it, whether the library draws it through.
GlyphDrawing draw_glyph(const GlyphFacts& facts, const Box& box, float scale, u64 limit) {
  GlyphDrawing out;
  if (box.empty() || facts.shape.empty()) return out;
  // stbtt_GetGlyphBitmapBoxSubpixel: the box scaled, y flipped, rounded out.
  Bitmap b;
  b.x = static_cast<std::int64_t>(std::floor(static_cast<float>(box.x0) * scale + 0.0f));
  b.y = static_cast<std::int64_t>(std::floor(static_cast<float>(-box.y1) * scale + 0.0f));
  b.w = static_cast<std::int64_t>(std::ceil(static_cast<float>(box.x1) * scale + 0.0f)) - b.x;
  b.h = static_cast<std::int64_t>(std::ceil(static_cast<float>(-box.y0) * scale + 0.0f)) - b.y;
  if (b.w <= 0 || b.h <= 0) return out;  // nothing is drawn
  if (b.x < -kMaxPixelCoordinate || b.y < -kMaxPixelCoordinate || b.x + b.w + 1 > kMaxPixelCoordinate ||
      b.y + b.h + 1 > kMaxPixelCoordinate || b.w + 1 > kMaxPixelCoordinate || b.h + 1 > kMaxPixelCoordinate) {
    out.too_far = true;
    return out;
  }

  // The library flattens twice: once to count the points, once to store them.
  const Flattened flat = flatten(facts.shape, scale, limit / 2);
  out.steps = 2 * flat.calls;
  if (out.steps > limit) return out;
  std::vector<Edge> edges;
  edges.reserve(flat.points.size());
  std::size_t begin = 0;
  for (const std::size_t end : flat.contour_ends) {
    for (std::size_t k = begin, j = end - 1; k < end; j = k++) {
      const PointF& pj = flat.points[j];
      const PointF& pk = flat.points[k];
      if (pj.y == pk.y) continue;
      // The edge runs from its top (the higher point in font units) down.
      const PointF& top = pj.y > pk.y ? pj : pk;
      const PointF& bottom = pj.y > pk.y ? pk : pj;
      const Edge e{top.x * scale + 0.0f, top.y * -scale + 0.0f, bottom.x * scale + 0.0f, bottom.y * -scale + 0.0f};
      edges.push_back(e);
      out.steps += 1 + edge_walk_steps(e.x0, e.y0, e.x1, e.y1, b);
      if (out.steps > limit) return out;
    }
    begin = end;
  }
  std::vector<float> tops;
  tops.reserve(edges.size());
  for (const Edge& e : edges) tops.push_back(e.y0);
  out.steps += sort_steps(tops, limit - out.steps);
  if (out.steps > limit) return out;

  // Replaying the loop costs about what the reckoning above counts for it;
  // should it count more, that is the glyph's cost.
  u64 replayed = 0;
  for (const Edge& e : edges) {
    if (!edge_holds(e, b, replayed, limit)) {
      out.trips = true;
      return out;
    }
    if (replayed > limit) break;
  }
  out.steps = std::max(out.steps, replayed);
  return out;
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
  std::vector<std::pair<std::uint32_t, Box>> packed;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t g = glyph_for(f, static_cast<std::uint32_t>(first_codepoint + i));
    packed.emplace_back(g, check_packed_glyph(f, g));
  }

  // stbtt_PackFontRange's scale: the pixel size over the line height, times
  // the oversampling.
  const float scale = raster.pixel_size / static_cast<float>(f.line_height) * static_cast<float>(raster.oversampling);
  // The library keeps bitmap boxes in ints.
  if (!(static_cast<double>(scale) * 32768.0 < static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
    reject(fmt::format("glyphs too large to draw at {} px", raster.pixel_size));
  }
  std::unordered_map<std::uint32_t, u64> glyph_steps;
  bool missing_drawn = false;
  u64 total = 0;
  for (const auto& [g, box] : packed) {
    // Characters without a glyph share one drawing of glyph 0.
    if (g == 0 && std::exchange(missing_drawn, true)) continue;
    auto [it, fresh] = glyph_steps.try_emplace(g, 0);
    if (fresh) {
      const GlyphDrawing drawing = draw_glyph(f.glyphs.at(g), box, scale, kMaxGlyphDrawWork);
      if (drawing.too_far) reject(fmt::format("glyph {} lies too far out to draw at {} px", g, raster.pixel_size));
      if (drawing.steps > kMaxGlyphDrawWork) {
        reject(fmt::format("glyph {} takes too long to draw at {} px", g, raster.pixel_size));
      }
      if (drawing.trips) {
        reject(fmt::format("glyph {} trips the rasterizer's assertions at {} px", g, raster.pixel_size));
      }
      it->second = drawing.steps;
    }
    total += it->second;
    if (total > kMaxDrawWork) reject(fmt::format("glyphs take too long to draw at {} px", raster.pixel_size));
  }
}

}  // namespace zelvo
