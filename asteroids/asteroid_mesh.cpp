/*
 * Builds rock meshes and the pieces they break into, with no random state, so equal inputs give
 * equal meshes. A whole rock is an icosphere pushed in and out by three layers of noise, scaled to
 * unit radius and given smooth normals. A piece takes the triangles of such a mesh that lie
 * nearest one of three axes, moves them into a frame of its own and closes the open rims with
 * rough caps. Both stages match repeated corners through weld ids. In a piece, uv.x is 0 on the
 * old surface and 1 on cut faces.
 */
#include "asteroids/asteroid_mesh.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace zelvo {
namespace {

glm::vec3 normalized(glm::vec3 v) { return v / glm::length(v); }

}  // namespace

// Per-axis stretch, displacement amplitude, noise frequency, seed, ridged.
const std::array<AsteroidShapeParams, kAsteroidShapeCount> kAsteroidShapes = {{
    // rock
    {{1.0f, 1.05f, 0.95f}, 0.10f, 2.3f, 0xA1B2C3D4u, 0},
    {{1.0f, 1.05f, 0.95f}, 0.10f, 2.3f, 0x12345678u, 0},
    {{1.05f, 0.95f, 1.0f}, 0.22f, 3.1f, 0xCAFEBABEu, 0},
    {{1.05f, 0.95f, 1.0f}, 0.22f, 3.1f, 0xFEEDFACEu, 0},
    {{1.7f, 0.85f, 0.8f}, 0.18f, 2.7f, 0x1337C0DEu, 0},
    {{1.85f, 0.75f, 0.8f}, 0.24f, 3.5f, 0xC001D00Du, 0},
    // gold
    {{1.1f, 0.95f, 0.95f}, 0.22f, 1.7f, 0xF1A57601u, 0},
    {{1.1f, 0.95f, 0.95f}, 0.22f, 1.7f, 0xF1A57602u, 0},
    {{1.05f, 1.0f, 1.05f}, 0.26f, 1.6f, 0xF1A57603u, 0},
    {{1.05f, 1.0f, 1.05f}, 0.26f, 1.6f, 0xF1A57604u, 0},
    {{1.2f, 0.95f, 0.9f}, 0.28f, 1.9f, 0xF1A57605u, 0},
    {{1.2f, 0.95f, 0.9f}, 0.28f, 1.9f, 0xF1A57606u, 0},
    // ice: ridged
    {{1.2f, 0.85f, 0.85f}, 0.26f, 2.8f, 0x1CE00001u, 1},
    {{1.2f, 0.85f, 0.85f}, 0.26f, 2.8f, 0x1CE00002u, 1},
    {{1.3f, 0.85f, 0.85f}, 0.30f, 3.2f, 0x1CE00003u, 1},
    {{1.3f, 0.85f, 0.85f}, 0.30f, 3.2f, 0x1CE00004u, 1},
    {{1.4f, 0.85f, 0.8f}, 0.32f, 3.6f, 0x1CE00005u, 1},
    {{1.4f, 0.85f, 0.8f}, 0.32f, 4.0f, 0x1CE00006u, 1},
}};

namespace detail {

// One row per way of cutting a rock, one axis per piece. The axes are about one unit long, which
// matters because triangles go to the largest dot product: a longer axis would win triangles from
// its neighbours.
const std::array<std::array<glm::vec3, 3>, kAsteroidCutVariantCount> kAsteroidChunkAxisVariants = {{
    {{{0.936f, 0.327f, -0.131f}, {-0.436f, 0.873f, 0.218f}, {-0.482f, -0.395f, 0.789f}}},
    {{{0.0f, 0.94f, 0.342f}, {0.866f, -0.47f, 0.171f}, {-0.866f, -0.47f, 0.171f}}},
    {{{0.577f, 0.577f, 0.577f}, {-0.73f, 0.5f, -0.466f}, {0.14f, -0.985f, -0.1f}}},
    {{{-0.577f, -0.577f, 0.577f}, {0.866f, -0.25f, 0.433f}, {-0.289f, 0.866f, -0.408f}}},
}};

namespace {

// Same value as std::floor; the common case avoids a library call on targets
// without a rounding instruction (the noise takes over a hundred floors per point).
float floor_f(float v) {
  // From 2^23 up every float is already a whole number, and the cast to int32 would overflow for
  // much larger ones. NaN fails this test too and goes to std::floor.
  if (std::fabs(v) < 8388608.0f) {
    const auto t = static_cast<float>(static_cast<std::int32_t>(v));
    if (t == v) return v;  // keeps the sign of a zero
    // The cast cuts toward zero, so a negative value can land one too high: -1.5 becomes -1, then
    // -2.
    return t > v ? t - 1.0f : t;
  }
  return std::floor(v);
}

float fract(float v) { return v - floor_f(v); }

float mix(float a, float b, float w) { return a * (1.0f - w) + b * w; }

}  // namespace

// Pseudo-random value in [0, 1) that depends on the position alone. The last fract gets a
// non-negative argument, so it cannot round up to 1.
float asteroid_hash(glm::vec3 p) {
  const float x = fract(443.897f * p.x);
  const float y = fract(441.423f * p.y);
  const float z = fract(437.195f * p.z);
  const float g = x * (y + 19.19f) + y * (z + 19.19f) + z * (x + 19.19f);
  return fract(((x + g) + (y + g)) * (z + g));
}

float asteroid_value_noise(glm::vec3 p) {
  const glm::vec3 i{floor_f(p.x), floor_f(p.y), floor_f(p.z)};
  const glm::vec3 f = p - i;
  // Smoothstep weights: 0.25 becomes 0.156 and 0.5 stays 0.5. Their slope is zero at both ends, so
  // the noise has no crease where cells meet.
  const glm::vec3 w = f * f * (glm::vec3(3.0f) - 2.0f * f);
  auto h = [&](float dx, float dy, float dz) { return asteroid_hash(i + glm::vec3(dx, dy, dz)); };
  const float x00 = mix(h(0, 0, 0), h(1, 0, 0), w.x);
  const float x10 = mix(h(0, 1, 0), h(1, 1, 0), w.x);
  const float x01 = mix(h(0, 0, 1), h(1, 0, 1), w.x);
  const float x11 = mix(h(0, 1, 1), h(1, 1, 1), w.x);
  const float y0 = mix(x00, x10, w.y);
  const float y1 = mix(x01, x11, w.y);
  return mix(y0, y1, w.z);
}

glm::vec3 displaced_pos(const AsteroidShapeParams& params, glm::vec3 dir) {
  const std::uint32_t s = params.seed;
  const float k = 1.0f / 65535.0f;
  // The seed becomes an offset of 0 to 17.31 per axis, so rocks that differ only in seed read
  // different parts of the noise.
  const glm::vec3 o{static_cast<float>(s & 0xFFFFu) * k * 17.31f, static_cast<float>(s >> 16) * k * 17.31f,
                    static_cast<float>(s ^ 0x9E3779B9u) * 0x1p-32f * 17.31f};
  const glm::vec3 q = dir * params.frequency + o;
  const float n1 = asteroid_value_noise(q);
  const float n2 = asteroid_value_noise(2.03f * q);
  const float n3 = asteroid_value_noise(4.01f * q);
  const float sum = 0.5f * n1 + 0.25f * n2 + 0.125f * n3;
  // The three weights add up to 0.875, so this centres the noise on zero, from -0.875 to 0.875. An
  // amplitude of 0.22 then gives factors from about 0.81 to 1.19.
  float n = 2.0f * sum - 0.875f;
  // Folding at zero turns the places where the noise changes sign into sharp crests of height 1,
  // with the lowest ground at -0.75.
  if (params.ridged == 1) n = 1.0f - 2.0f * std::fabs(n);
  const float factor = 1.0f + params.amplitude * n;
  return glm::vec3(dir.x * params.axis_scale.x, dir.y * params.axis_scale.y, dir.z * params.axis_scale.z) * factor;
}

// Splits a simple polygon of either winding into n - 2 triangles, given as indices into pts, by
// cutting off one ear at a time. The result is empty for fewer than three points or when the
// cutting cannot be completed, so callers need a fallback.
std::vector<std::array<std::int32_t, 3>> ear_clip_polygon(const std::vector<glm::vec2>& pts) {
  std::vector<std::array<std::int32_t, 3>> out;
  const auto n = static_cast<std::int32_t>(pts.size());
  if (n <= 2) return out;
  if (n == 3) {
    out.push_back({0, 1, 2});
    return out;
  }
  auto cross = [](glm::vec2 u, glm::vec2 v) { return u.x * v.y - u.y * v.x; };
  float area2 = 0.0f;
  for (std::int32_t j = 0; j < n; ++j) {
    const glm::vec2 a = pts[static_cast<std::size_t>(j)];
    const glm::vec2 b = pts[static_cast<std::size_t>((j + 1) % n)];
    area2 += a.x * b.y - b.x * a.y;
  }
  std::vector<std::int32_t> prev(static_cast<std::size_t>(n));
  std::vector<std::int32_t> next(static_cast<std::size_t>(n));
  for (std::int32_t j = 0; j < n; ++j) {
    prev[static_cast<std::size_t>(j)] = (j - 1 + n) % n;
    next[static_cast<std::size_t>(j)] = (j + 1) % n;
  }
  auto at = [&](std::int32_t j) { return pts[static_cast<std::size_t>(j)]; };
  std::int32_t remaining = n;
  std::int32_t cur = 0;
  // A full lap without an ear changes nothing, so a polygon that cannot be clipped would loop
  // forever; the budget ends it. Ten points get 300 steps.
  std::int64_t budget = 3 * static_cast<std::int64_t>(n) * n;
  out.reserve(static_cast<std::size_t>(n - 2));
  while (budget > 0) {
    const std::int32_t p = prev[static_cast<std::size_t>(cur)];
    const std::int32_t q = next[static_cast<std::size_t>(cur)];
    const glm::vec2 pp = at(p);
    const glm::vec2 pc = at(cur);
    const glm::vec2 pq = at(q);
    const float h = cross(pc - pp, pq - pp);
    const bool convex = (area2 > 0.0f && h > 0.0f) || (area2 <= 0.0f && h < 0.0f);
    if (convex) {
      bool blocked = false;
      for (std::int32_t x = next[static_cast<std::size_t>(q)]; x != p; x = next[static_cast<std::size_t>(x)]) {
        const glm::vec2 px = at(x);
        const float c1 = cross(pc - pp, px - pp);
        const float c2 = cross(pq - pc, px - pc);
        const float c3 = cross(pp - pq, px - pq);
        const bool any_neg = c1 < 0.0f || c2 < 0.0f || c3 < 0.0f;
        const bool any_pos = c1 > 0.0f || c2 > 0.0f || c3 > 0.0f;
        // Mixed signs mean the point lies outside the ear. A point exactly on an edge or corner
        // also blocks, so touching vertices can make the clipping fail.
        if (!(any_neg && any_pos)) {
          blocked = true;
          break;
        }
      }
      if (!blocked) {
        out.push_back({p, cur, q});
        next[static_cast<std::size_t>(p)] = q;
        prev[static_cast<std::size_t>(q)] = p;
        --remaining;
        if (remaining == 3) {
          out.push_back({p, q, next[static_cast<std::size_t>(q)]});
          return out;
        }
      }
    }
    cur = q;
    --budget;
  }
  // A partial cover is thrown away, so the caller sees either a full set of triangles or none.
  out.clear();
  return out;
}

}  // namespace detail

namespace {

// Vertices closer than 1e-5 in every axis are one surface point.
struct WeldKey {
  long x;
  long y;
  long z;
  bool operator==(const WeldKey&) const = default;
};

struct WeldKeyHash {
  std::size_t operator()(const WeldKey& k) const noexcept {
    std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(k.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= static_cast<std::uint64_t>(k.z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
  }
};

// Bit pattern of a position: equal only for identical values.
struct ExactPos {
  std::uint32_t x;
  std::uint32_t y;
  std::uint32_t z;
  bool operator==(const ExactPos&) const = default;
};

struct ExactPosHash {
  std::size_t operator()(const ExactPos& k) const noexcept {
    std::uint64_t h = (static_cast<std::uint64_t>(k.x) << 32 | k.y) * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) + static_cast<std::uint64_t>(k.z) * 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
};

ExactPos exact_pos(glm::vec3 p) {
  return {std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(p.y), std::bit_cast<std::uint32_t>(p.z)};
}

// Snaps each coordinate to the nearest multiple of 1e-5, so 0.123456 gives 12346. Points match
// when all three snapped values agree.
WeldKey weld_key(glm::vec3 p) {
  return {std::lround(100000.0f * p.x), std::lround(100000.0f * p.y), std::lround(100000.0f * p.z)};
}

// Open-addressing map for the builders' per-call tables: a few thousand
// exact-key look-ups per mesh, 234 meshes at start-up, no erasing.
template <class Key, class Value, class Hash>
class FlatMap {
 public:
  // The capacity is a power of two, because slot() masks instead of dividing, and at least twice
  // the expected count: 100 gives 256. A low estimate only costs a rehash.
  explicit FlatMap(std::size_t expected) {
    std::size_t cap = 16;
    while (cap < expected * 2) cap *= 2;
    keys_.resize(cap);
    values_.resize(cap);
    used_.assign(cap, 0);
  }

  // The value of `key`, inserted as `init` when absent; `inserted` tells which.
  Value& find_or_insert(const Key& key, const Value& init, bool& inserted) {
    // Grows before looking for the slot, because growing moves the entries; references handed out
    // earlier then become invalid. The table stays at most half full, so a probe always meets a
    // free slot and ends.
    if ((size_ + 1) * 2 > keys_.size()) grow();
    const std::size_t i = slot(key);
    inserted = !used_[i];
    if (inserted) {
      used_[i] = 1;
      keys_[i] = key;
      values_[i] = init;
      ++size_;
    }
    return values_[i];
  }

  const Value* find(const Key& key) const {
    const std::size_t i = slot(key);
    return used_[i] ? &values_[i] : nullptr;
  }

  std::size_t size() const { return size_; }

 private:
  std::size_t slot(const Key& key) const {
    const std::size_t mask = keys_.size() - 1;
    std::size_t i = Hash{}(key) & mask;
    while (used_[i] && !(keys_[i] == key)) i = (i + 1) & mask;
    return i;
  }

  // slot() probes the members, so the old arrays are moved out first and their entries placed
  // afresh in the larger table, where the changed mask gives them new positions.
  void grow() {
    std::vector<Key> keys = std::move(keys_);
    std::vector<Value> values = std::move(values_);
    std::vector<char> used = std::move(used_);
    keys_.assign(keys.size() * 2, Key{});
    values_.assign(keys.size() * 2, Value{});
    used_.assign(keys.size() * 2, 0);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (!used[i]) continue;
      const std::size_t j = slot(keys[i]);
      used_[j] = 1;
      keys_[j] = keys[i];
      values_[j] = values[i];
    }
  }

  std::vector<Key> keys_;
  std::vector<Value> values_;
  std::vector<char> used_;
  std::size_t size_ = 0;
};

// An edge key holds its larger id in the low half, and slot() looks at low bits only. Without this
// mixing, edges sharing that id would all start probing at the same place.
struct U64Hash {
  std::size_t operator()(std::uint64_t k) const noexcept {
    k ^= k >> 33;
    k *= 0xFF51AFD7ED558CCDull;
    k ^= k >> 33;
    return static_cast<std::size_t>(k);
  }
};

// One id per distinct weld key, 0, 1, 2, ... in order of first appearance.
std::vector<std::int32_t> weld_ids(const std::vector<Vertex>& vertices, std::size_t& count) {
  std::vector<std::int32_t> ids(vertices.size());
  FlatMap<WeldKey, std::int32_t, WeldKeyHash> by_key(vertices.size() / 4);
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    bool inserted = false;
    // The size is read before the insertion, so a new key gets the next free id and a known key
    // keeps its own.
    ids[i] = by_key.find_or_insert(weld_key(vertices[i].position), static_cast<std::int32_t>(by_key.size()), inserted);
  }
  count = by_key.size();
  return ids;
}

}  // namespace

SphereMeshData make_asteroid_mesh(const AsteroidShapeParams& params, int subdivisions) {
  SphereMeshData m = make_icosphere(1.0f, subdivisions);
  // Each icosphere point is repeated by every triangle around it (about six
  // times); the noise is the expensive part, so displace each point once.
  FlatMap<ExactPos, glm::vec3, ExactPosHash> displaced(m.vertices.size() / 4);
  float largest = 0.0f;
  for (Vertex& v : m.vertices) {
    bool inserted = false;
    glm::vec3& moved = displaced.find_or_insert(exact_pos(v.position), glm::vec3(0.0f), inserted);
    if (inserted) {
      const glm::vec3 d = v.position * (1.0f / glm::length(v.position));
      moved = detail::displaced_pos(params, d);
    }
    v.position = moved;
    largest = std::max(largest, glm::length(v.position));
  }
  // The farthest vertex ends at distance 1 whatever the stretch: a largest length of 1.6 scales
  // everything by 0.625. Normals and weld ids come after this, as they depend on the final
  // positions.
  if (largest > 0.0f) {
    const float inv = 1.0f / largest;
    for (Vertex& v : m.vertices) v.position *= inv;
  }

  // Area-weighted normals shared by every corner at the same surface point, so
  // the icosphere's duplicated corners shade smoothly.
  std::size_t key_count = 0;
  const std::vector<std::int32_t> ids = weld_ids(m.vertices, key_count);
  std::vector<glm::vec3> accum(key_count, glm::vec3(0.0f));
  const std::size_t whole = m.indices.size() - m.indices.size() % 3;
  for (std::size_t t = 0; t < whole; t += 3) {
    const std::uint32_t ia = m.indices[t];
    const std::uint32_t ib = m.indices[t + 1];
    const std::uint32_t ic = m.indices[t + 2];
    const glm::vec3 a = m.vertices[ia].position;
    // Left unnormalized: the cross product is twice the triangle's area long, so large triangles
    // count for more.
    const glm::vec3 f = glm::cross(m.vertices[ib].position - a, m.vertices[ic].position - a);
    for (std::uint32_t i : {ia, ib, ic}) accum[static_cast<std::size_t>(ids[i])] += f;
  }
  for (std::size_t i = 0; i < m.vertices.size(); ++i) {
    Vertex& v = m.vertices[i];
    const glm::vec3 sum = accum[static_cast<std::size_t>(ids[i])];
    const float len = glm::length(sum);
    if (len > 1e-6f) {
      v.normal = sum / len;
    } else {
      v.normal = v.position * (1.0f / glm::length(v.position));
    }
  }
  return m;
}

namespace {

// A side of a kept triangle with no kept neighbour. It runs in that triangle's winding order, so
// along a rim the end of one is the start of the next. The ids serve for matching; the positions
// are already in the piece's frame.
struct BoundaryEdge {
  std::int32_t start_id;
  std::int32_t end_id;
  glm::vec3 start;
  glm::vec3 end;
};

// Recentres and enlarges a piece; p * 0.74 + 0.27 * axis puts it back. The rock's centre lands at
// about -0.365 * axis. A uniform scale and a shift leave normals unchanged, so they can be copied.
glm::vec3 to_piece_frame(glm::vec3 p, glm::vec3 axis) { return (p - 0.27f * axis) / 0.74f; }

// The order of the ids does not matter, so both triangles beside an edge find the same entry: (7,
// 3) and (3, 7) each give 3 in the high half and 7 in the low.
std::uint64_t edge_key(std::int32_t a, std::int32_t b) {
  const auto lo = static_cast<std::uint32_t>(std::min(a, b));
  const auto hi = static_cast<std::uint32_t>(std::max(a, b));
  return (static_cast<std::uint64_t>(lo) << 32) | hi;
}

}  // namespace

SphereMeshData make_asteroid_piece_mesh(const AsteroidShapeParams& params, int subdivisions, unsigned char piece,
                                        unsigned char variant) {
  return make_asteroid_piece_mesh_from_whole(make_asteroid_mesh(params, subdivisions), piece, variant);
}

// Pieces 1 to 3 of the same base and variant share out its triangles without overlap, since each
// triangle goes to one axis and ties go to the lower one. Pieces cut with different variants do
// not fit together.
SphereMeshData make_asteroid_piece_mesh_from_whole(const SphereMeshData& base, unsigned char piece,
                                                   unsigned char variant) {
  // One test covers both ends: 0 wraps to 255 and 4 becomes 3, and both return the whole rock,
  // while 1 to 3 become 0 to 2.
  if (static_cast<unsigned char>(piece - 1) > 2) {
    SphereMeshData m = base;
    for (Vertex& v : m.vertices) v.uv.x = 0.0f;
    return m;
  }
  const int k = piece - 1;
  const auto& axes = detail::kAsteroidChunkAxisVariants[std::min<std::size_t>(variant, 3)];
  const glm::vec3 a = axes[static_cast<std::size_t>(k)];
  const std::vector<Vertex>& bv = base.vertices;
  const std::vector<std::uint32_t>& bi = base.indices;

  // Weld ids: one per distinct surface point, in order of first appearance.
  std::size_t weld_count = 0;
  const std::vector<std::int32_t> weld = weld_ids(bv, weld_count);

  const std::size_t tri_count = bi.size() / 3;
  std::vector<int> region(tri_count, 0);
  FlatMap<std::uint64_t, std::array<std::int32_t, 2>, U64Hash> edges(bi.size() / 2);
  if (bi.size() >= 3) {
    for (std::size_t t = 0; t < tri_count; ++t) {
      const glm::vec3 g =
          (bv[bi[3 * t]].position + bv[bi[3 * t + 1]].position + bv[bi[3 * t + 2]].position) * (1.0f / 3.0f);
      const float len = glm::length(g);
      if (len < 1e-5f) continue;
      const glm::vec3 u = g * (1.0f / len);
      const float d0 = glm::dot(u, axes[0]);
      const float d1 = glm::dot(u, axes[1]);
      const float d2 = glm::dot(u, axes[2]);
      int r = d1 > d0 ? 1 : 0;
      if (std::max(d0, d1) < d2) r = 2;
      region[t] = r;
    }
    // Every triangle is entered, not just those of this piece, so that the rim search below can
    // see which region lies across each edge.
    for (std::size_t t = 0; t < tri_count; ++t) {
      for (int c = 0; c < 3; ++c) {
        const std::int32_t ia = weld[bi[3 * t + static_cast<std::size_t>(c)]];
        const std::int32_t ib = weld[bi[3 * t + static_cast<std::size_t>((c + 1) % 3)]];
        bool inserted = false;
        auto& slots = edges.find_or_insert(edge_key(ia, ib), std::array<std::int32_t, 2>{-1, -1}, inserted);
        if (slots[0] == -1) {
          slots[0] = static_cast<std::int32_t>(t);
        } else if (slots[1] == -1) {
          slots[1] = static_cast<std::int32_t>(t);
        }
      }
    }
  }

  SphereMeshData out;
  out.vertices.reserve(bv.size() / 3 + 32);
  out.indices.reserve(bi.size() / 3 + 96);
  std::uint32_t counter = 0;

  std::vector<BoundaryEdge> boundary;
  for (std::size_t t = 0; t < tri_count; ++t) {
    if (region[t] != k) continue;
    for (int c = 0; c < 3; ++c) {
      const Vertex& src = bv[bi[3 * t + static_cast<std::size_t>(c)]];
      out.vertices.push_back(Vertex{to_piece_frame(src.position, a), src.normal, glm::vec2(0.0f, src.uv.y)});
      out.indices.push_back(counter++);
    }
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t iu = bi[3 * t + static_cast<std::size_t>(c)];
      const std::uint32_t iw = bi[3 * t + static_cast<std::size_t>((c + 1) % 3)];
      // Every surface edge was entered above.
      const auto& slots = *edges.find(edge_key(weld[iu], weld[iw]));
      // The triangle across this edge, or -1 where the surface is open. Open edges and edges onto
      // another region both belong to the rim.
      const std::int32_t other = slots[0] == static_cast<std::int32_t>(t) ? slots[1] : slots[0];
      if (other == -1 || region[static_cast<std::size_t>(other)] != k) {
        boundary.push_back(BoundaryEdge{weld[iu], weld[iw], to_piece_frame(bv[iu].position, a),
                                        to_piece_frame(bv[iw].position, a)});
      }
    }
  }

  const glm::vec3 shift = 0.27f * a;
  const float shift_len = glm::length(shift);
  if (boundary.empty() || !(shift_len > 1e-5f)) return out;
  const glm::vec3 n = -shift / shift_len;

  // Cut faces always face away from the piece, toward the rest of the rock.
  auto emit_triangle = [&](glm::vec3 p0, glm::vec3 p1, glm::vec3 p2) {
    // Swapping two corners reverses winding and normal together, so callers may pass any order.
    // Slivers are dropped because they give no reliable normal. Each triangle gets its own three
    // corners and one normal, which shades it flat.
    glm::vec3 f = glm::cross(p1 - p0, p2 - p0);
    if (glm::dot(n, f) < 0.0f) {
      std::swap(p1, p2);
      f = -f;
    }
    const float len = glm::length(f);
    if (len < 1e-6f) return;
    const glm::vec3 nf = f / len;
    for (const glm::vec3& p : {p0, p1, p2}) {
      out.vertices.push_back(Vertex{p, nf, glm::vec2(1.0f, 0.0f)});
      out.indices.push_back(counter++);
    }
  };

  // Trace the holes' rims: chains of boundary edges that come back to their start.
  std::vector<std::vector<std::int32_t>> outgoing(weld_count);
  for (std::size_t e = 0; e < boundary.size(); ++e) {
    outgoing[static_cast<std::size_t>(boundary[e].start_id)].push_back(static_cast<std::int32_t>(e));
  }
  std::vector<char> visited(boundary.size(), 0);
  std::vector<std::vector<std::int32_t>> loops;
  for (std::size_t e = 0; e < boundary.size(); ++e) {
    if (visited[e]) continue;
    visited[e] = 1;
    const std::int32_t start = boundary[e].start_id;
    std::vector<std::int32_t> loop{static_cast<std::int32_t>(e)};
    std::size_t current = e;
    for (;;) {
      const std::int32_t end = boundary[current].end_id;
      if (end == start) {
        if (loop.size() >= 3) loops.push_back(std::move(loop));
        break;
      }
      std::int32_t found = -1;
      // Where rims touch, several edges can leave one point; the first unused one is taken. A
      // chain that finds none is dropped, and its edges stay marked as used.
      for (std::int32_t cand : outgoing[static_cast<std::size_t>(end)]) {
        if (!visited[static_cast<std::size_t>(cand)]) {
          found = cand;
          break;
        }
      }
      if (found < 0) break;
      visited[static_cast<std::size_t>(found)] = 1;
      loop.push_back(found);
      current = static_cast<std::size_t>(found);
    }
  }

  std::vector<glm::vec3> ring;
  std::vector<glm::vec3> inner;
  std::vector<glm::vec2> polygon;
  for (const auto& loop : loops) {
    const std::size_t count = loop.size();
    ring.clear();
    for (std::int32_t e : loop) ring.push_back(boundary[static_cast<std::size_t>(e)].start);
    glm::vec3 c(0.0f);
    for (const glm::vec3& p : ring) c += p;
    c /= static_cast<float>(count);
    float r = 0.0f;
    for (const glm::vec3& p : ring) r = std::max(r, glm::length(p - c));
    if (r < 1e-6f) continue;

    // The inner ring sits 30 % toward the centre and bulges out of the cut,
    // jittered by position so the same rock always gets the same cap.
    inner.clear();
    for (const glm::vec3& p : ring) {
      // The jitter below adds at most 0.05 r either way, so the lift along n runs from 0.40 r to
      // 0.50 r.
      const glm::vec3 q0 = 0.7f * p + 0.3f * c + 0.45f * r * n;
      const float h = detail::asteroid_hash(q0 + glm::vec3(7.91f, 13.17f, 17.83f));
      inner.push_back(q0 + (h - 0.5f) * 0.1f * r * n);
    }

    for (std::size_t j = 0; j < count; ++j) {
      const std::size_t j1 = (j + 1) % count;
      // Two triangles fill the band beside each rim edge, and their diagonal alternates: even
      // steps join ring[j] to inner[j1], odd steps ring[j1] to inner[j].
      if (j % 2 == 0) {
        emit_triangle(ring[j], ring[j1], inner[j1]);
        emit_triangle(ring[j], inner[j1], inner[j]);
      } else {
        emit_triangle(ring[j], ring[j1], inner[j]);
        emit_triangle(ring[j1], inner[j1], inner[j]);
      }
    }

    glm::vec3 ring_normal(0.0f);
    for (std::size_t j = 0; j < count; ++j) {
      // Summing the cross products gives a mean plane for a ring that need not be flat; n replaces
      // it if they cancel out.
      ring_normal += glm::cross(inner[j] - c, inner[(j + 1) % count] - c);
    }
    const float ring_len = glm::length(ring_normal);
    ring_normal = ring_len < 1e-6f ? n : ring_normal / ring_len;
    const glm::vec3 up = std::fabs(ring_normal.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    const glm::vec3 e1 = normalized(glm::cross(ring_normal, up));
    const glm::vec3 e2 = normalized(glm::cross(ring_normal, e1));
    polygon.clear();
    for (const glm::vec3& q : inner) polygon.emplace_back(glm::dot(q - c, e1), glm::dot(q - c, e2));

    const auto tris = detail::ear_clip_polygon(polygon);
    if (tris.empty()) {
      // A plain fan closes the cap instead, its tip slightly farther out than the inner ring's
      // greatest lift of 0.50 r.
      const glm::vec3 apex = c + 0.55f * r * n;
      for (std::size_t j = 0; j < count; ++j) emit_triangle(inner[j], inner[(j + 1) % count], apex);
    } else {
      for (const auto& t : tris) {
        const glm::vec3 q0 = inner[static_cast<std::size_t>(t[0])];
        const glm::vec3 q1 = inner[static_cast<std::size_t>(t[1])];
        const glm::vec3 q2 = inner[static_cast<std::size_t>(t[2])];
        const glm::vec3 m = (q0 + q1 + q2) * (1.0f / 3.0f);
        const float h = detail::asteroid_hash(m + glm::vec3(53.17f, 17.91f, 0.0f));
        // Raises each triangle into a low pyramid 0.1 r to 0.32 r high. Only the middle moves, so
        // neighbours still meet along their edges. A rim of ten edges gives 20 band triangles and
        // 8 * 3 = 24 here, less any slivers.
        const glm::vec3 apex = m + (0.1f + 0.22f * h) * r * n;
        emit_triangle(q0, q1, apex);
        emit_triangle(q1, q2, apex);
        emit_triangle(q2, q0, apex);
      }
    }
  }
  return out;
}

}  // namespace zelvo
