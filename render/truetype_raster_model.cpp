#include "render/truetype_raster_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace zelvo::truetype_raster {

namespace {

using u64 = std::uint64_t;

// stbtt_Rasterize's curve tolerance in pixels, and the depth past which its
// subdivision stops adding points.
constexpr float kFlatnessPixels = 0.35f;
constexpr int kMaxCurveDepth = 16;

// Converting a float to an integer it does not fit is undefined, and an
// outline's edges, extended across the rows above a bitmap, reach any size
// (past 1e11 px for a glyph of a valid font). So every bound computed in
// floats is clamped to the range its loop can use, [lo, hi], before it
// becomes an integer; NaN takes lo.
std::int64_t clamped(double v, std::int64_t lo, std::int64_t hi) {
  if (!(v > static_cast<double>(lo))) return lo;
  if (!(v < static_cast<double>(hi))) return hi;
  return static_cast<std::int64_t>(v);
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

Flattened flatten(std::span<const Vertex> shape, float scale, u64 limit) {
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
  const std::int64_t first = clamped(std::ceil(ys) - 1.0, 0, b.h);
  const std::int64_t last = std::max(first, clamped(std::ceil(ye), 0, b.h) - 1);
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
      const std::int64_t j1 = p <= ys ? first : clamped(std::ceil(p), first, last + 1);
      const std::int64_t j2 = q >= ye ? last : clamped(std::floor(q) - 1.0, first - 1, last);
      if (j2 >= j1) {
        inside = static_cast<u64>(j2 - j1 + 1);
        crossed = static_cast<u64>(clamped(std::ceil(std::fabs(xe - xs)), 0, b.w));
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
  const int from = static_cast<int>(clamped(std::floor(static_cast<double>(lo) - reach) - 1.0, 0, len));
  const int to = static_cast<int>(clamped(std::ceil(static_cast<double>(hi) + reach) + 1.0, 0, len));
  for (int x = from; x < to; ++x) {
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

}  // namespace

// Drawing one glyph at `scale` (font units to oversampled pixels) into the
// bitmap its header box gives: the outline work, counted until it passes
// `limit`, and, for a glyph within it, whether the library draws it through.
GlyphDrawing draw_glyph(std::span<const Vertex> shape, const GlyphBox& box, float scale, u64 limit) {
  GlyphDrawing out;
  if (shape.empty()) return out;
  // stbtt_GetGlyphBitmapBoxSubpixel: the box scaled, y flipped, rounded out.
  const double ix0 = static_cast<double>(std::floor(static_cast<float>(box.x0) * scale + 0.0f));
  const double iy0 = static_cast<double>(std::floor(static_cast<float>(-box.y1) * scale + 0.0f));
  const double ix1 = static_cast<double>(std::ceil(static_cast<float>(box.x1) * scale + 0.0f));
  const double iy1 = static_cast<double>(std::ceil(static_cast<float>(-box.y0) * scale + 0.0f));
  if (ix1 <= ix0 || iy1 <= iy0) return out;  // nothing is drawn
  const double far = static_cast<double>(kMaxPixelCoordinate);
  if (ix0 < -far || iy0 < -far || ix1 + 1.0 > far || iy1 + 1.0 > far || ix1 - ix0 + 1.0 > far ||
      iy1 - iy0 + 1.0 > far) {
    out.too_far = true;
    return out;
  }
  Bitmap b;
  b.x = clamped(ix0, -kMaxPixelCoordinate, kMaxPixelCoordinate);
  b.y = clamped(iy0, -kMaxPixelCoordinate, kMaxPixelCoordinate);
  b.w = clamped(ix1, -kMaxPixelCoordinate, kMaxPixelCoordinate) - b.x;
  b.h = clamped(iy1, -kMaxPixelCoordinate, kMaxPixelCoordinate) - b.y;

  // The library flattens twice: once to count the points, once to store them.
  const Flattened flat = flatten(shape, scale, limit / 2);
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

}  // namespace zelvo::truetype_raster
