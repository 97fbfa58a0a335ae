#include "tools/texgen/bc_encode.h"

#include "tools/texgen/bc7_tables.h"

#include <stb_dxt.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace zelvo::bake {

int block_bytes(BlockFormat format) {
  return format == BlockFormat::kBc1 || format == BlockFormat::kBc4 ? 8 : 16;
}

std::size_t compressed_size(BlockFormat format, int width, int height) {
  const std::size_t bx = static_cast<std::size_t>((width + 3) / 4);
  const std::size_t by = static_cast<std::size_t>((height + 3) / 4);
  return bx * by * static_cast<std::size_t>(block_bytes(format));
}

namespace {

using bc7::PBits;

// LSB-first bit packer for one 128-bit block.
struct BitWriter {
  std::uint8_t* out;
  int pos = 0;
  void put(unsigned value, int bits) {
    for (int i = 0; i < bits; ++i, ++pos) {
      if ((value >> i) & 1u) out[pos >> 3] = static_cast<std::uint8_t>(out[pos >> 3] | (1u << (pos & 7)));
    }
  }
};

// How endpoints of one line are stored: `bits` per channel, plus the p-bit
// arrangement of the mode (an extra low bit shared by all channels).
struct Quant {
  int bits;
  PBits pbits;
};

inline int expand(int q, const Quant& quant, int p) {
  if (quant.pbits == PBits::kNone) return bc7::widen(q, quant.bits);
  return bc7::widen((q << 1) | p, quant.bits + 1);
}

template <int C>
struct LineFit {
  int q[2][C] = {};
  int p[2] = {0, 0};
  int idx[16] = {};
  float err = 1e30f;
};

// Nearest stored codes for one endpoint. `forced_p` >= 0 fixes the p-bit
// (a p-bit shared by both endpoints is chosen by the caller).
template <int C>
void quantize_endpoint(const float e[C], const Quant& quant, int forced_p, int q[C], int& pbit) {
  const int maxq = (1 << quant.bits) - 1;
  int p_lo = 0, p_hi = 0;
  if (quant.pbits != PBits::kNone) {
    p_lo = forced_p >= 0 ? forced_p : 0;
    p_hi = forced_p >= 0 ? forced_p : 1;
  }
  float best_total = 1e30f;
  for (int pb = p_lo; pb <= p_hi; ++pb) {
    int tq[C];
    float total = 0.0f;
    for (int c = 0; c < C; ++c) {
      // The two or three codes around the guess cover the nearest one for
      // every bit count, p-bit or not.
      const float v = std::clamp(e[c], 0.0f, 255.0f);
      const int guess = static_cast<int>(v * static_cast<float>(maxq) / 255.0f);
      float best = 1e30f;
      tq[c] = 0;
      for (int k = std::max(0, guess - 1); k <= std::min(maxq, guess + 2); ++k) {
        const float d = static_cast<float>(expand(k, quant, pb)) - v;
        if (d * d < best) {
          best = d * d;
          tq[c] = k;
        }
      }
      total += best;
    }
    if (total < best_total) {
      best_total = total;
      pbit = pb;
      for (int c = 0; c < C; ++c) q[c] = tq[c];
    }
  }
}

// Assigns every point its nearest palette entry; returns the squared error.
template <int C>
float assign_indices(const float px[][C], int n, const int q[2][C], const int p[2], const Quant& quant,
                     const int* weights, int levels, int idx[16]) {
  float pal[16][C];
  for (int c = 0; c < C; ++c) {
    const int a = expand(q[0][c], quant, p[0]);
    const int b = expand(q[1][c], quant, p[1]);
    for (int k = 0; k < levels; ++k) pal[k][c] = static_cast<float>(bc7::interpolate(a, b, weights[k]));
  }
  float total = 0.0f;
  for (int i = 0; i < n; ++i) {
    float best = 1e30f;
    int bi = 0;
    for (int k = 0; k < levels; ++k) {
      float d = 0.0f;
      for (int c = 0; c < C; ++c) {
        const float t = pal[k][c] - px[i][c];
        d += t * t;
      }
      if (d < best) {
        best = d;
        bi = k;
      }
    }
    idx[i] = bi;
    total += best;
  }
  return total;
}

// Fits one line (two endpoints, `levels` interpolated entries) through n
// points: principal axis first, then least-squares refinement of the
// endpoints for the chosen indices.
template <int C>
LineFit<C> fit_line(const float px[][C], int n, const Quant& quant, const int* weights, int levels) {
  float mean[C] = {};
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < C; ++c) mean[c] += px[i][c];
  for (int c = 0; c < C; ++c) mean[c] *= 1.0f / static_cast<float>(n);

  float cov[C][C] = {};
  for (int i = 0; i < n; ++i)
    for (int a = 0; a < C; ++a)
      for (int b = 0; b < C; ++b) cov[a][b] += (px[i][a] - mean[a]) * (px[i][b] - mean[b]);

  float axis[C];
  {
    float lo[C], hi[C];
    for (int c = 0; c < C; ++c) lo[c] = hi[c] = px[0][c];
    for (int i = 1; i < n; ++i)
      for (int c = 0; c < C; ++c) {
        lo[c] = std::min(lo[c], px[i][c]);
        hi[c] = std::max(hi[c], px[i][c]);
      }
    for (int c = 0; c < C; ++c) axis[c] = hi[c] - lo[c];
    for (int it = 0; it < 8; ++it) {
      float next[C] = {};
      for (int a = 0; a < C; ++a)
        for (int b = 0; b < C; ++b) next[a] += cov[a][b] * axis[b];
      float len = 0.0f;
      for (int c = 0; c < C; ++c) len += next[c] * next[c];
      if (len <= 1e-12f) break;
      len = 1.0f / std::sqrt(len);
      for (int c = 0; c < C; ++c) axis[c] = next[c] * len;
    }
    float len = 0.0f;
    for (int c = 0; c < C; ++c) len += axis[c] * axis[c];
    if (len > 1e-12f) {
      len = 1.0f / std::sqrt(len);
      for (int c = 0; c < C; ++c) axis[c] *= len;
    }
  }

  float tmin = 1e30f, tmax = -1e30f;
  for (int i = 0; i < n; ++i) {
    float t = 0.0f;
    for (int c = 0; c < C; ++c) t += (px[i][c] - mean[c]) * axis[c];
    tmin = std::min(tmin, t);
    tmax = std::max(tmax, t);
  }
  float e[2][C];
  for (int c = 0; c < C; ++c) {
    e[0][c] = mean[c] + axis[c] * tmin;
    e[1][c] = mean[c] + axis[c] * tmax;
  }

  // A p-bit shared by both endpoints cannot be picked per endpoint: try both.
  const int shared_tries = quant.pbits == PBits::kSharedPerSubset ? 2 : 1;
  LineFit<C> best;
  for (int iter = 0; iter < 3; ++iter) {
    LineFit<C> round;
    for (int sp = 0; sp < shared_tries; ++sp) {
      LineFit<C> cand;
      const int forced = shared_tries == 2 ? sp : -1;
      quantize_endpoint<C>(e[0], quant, forced, cand.q[0], cand.p[0]);
      quantize_endpoint<C>(e[1], quant, forced, cand.q[1], cand.p[1]);
      cand.err = assign_indices<C>(px, n, cand.q, cand.p, quant, weights, levels, cand.idx);
      if (cand.err < round.err) round = cand;
    }
    if (round.err < best.err) best = round;
    if (best.err <= 0.0f) break;

    // Least squares for the endpoints given the indices.
    float aa = 0.0f, ab = 0.0f, bb = 0.0f, xa[C] = {}, xb[C] = {};
    for (int i = 0; i < n; ++i) {
      const float w = static_cast<float>(weights[round.idx[i]]) / 64.0f;
      const float v = 1.0f - w;
      aa += v * v;
      ab += v * w;
      bb += w * w;
      for (int c = 0; c < C; ++c) {
        xa[c] += v * px[i][c];
        xb[c] += w * px[i][c];
      }
    }
    const float det = aa * bb - ab * ab;
    if (std::fabs(det) < 1e-6f) break;
    const float inv = 1.0f / det;
    for (int c = 0; c < C; ++c) {
      e[0][c] = (bb * xa[c] - ab * xb[c]) * inv;
      e[1][c] = (aa * xb[c] - ab * xa[c]) * inv;
    }
  }
  return best;
}

// The anchor point must use an index whose top bit is clear: otherwise swap
// the endpoints and mirror the indices.
template <int C>
void fix_anchor(LineFit<C>& f, int anchor, int n, int levels) {
  if (f.idx[anchor] < levels / 2) return;
  for (int c = 0; c < C; ++c) std::swap(f.q[0][c], f.q[1][c]);
  std::swap(f.p[0], f.p[1]);
  for (int i = 0; i < n; ++i) f.idx[i] = levels - 1 - f.idx[i];
}

// One candidate encoding in any mode without rotation or a second index set.
struct BlockFit {
  int mode = -1;
  int partition = 0;
  int q[3][2][4] = {};  // [subset][endpoint][channel]
  int p[3][2] = {};
  int idx[16] = {};
  float err = 1e30f;
};

// Fits every subset of `partition` in `mode` (C = 4 for modes storing alpha,
// 3 for the opaque ones, whose alpha error `base_err` the caller knows) and
// keeps the result in `best` if it has less error.
template <int C>
void try_mode(const float px[16][4], int mode, int partition, float base_err, BlockFit& best) {
  const bc7::ModeLayout& m = bc7::kModes[mode];
  const Quant quant{m.colour_bits, m.pbits};
  const int levels = 1 << m.index_bits;
  const int* weights = bc7::weights_for(m.index_bits);
  BlockFit cand;
  cand.mode = mode;
  cand.partition = partition;
  cand.err = base_err;
  for (int s = 0; s < m.subsets; ++s) {
    float pts[16][C];
    int members[16];
    int n = 0, anchor = 0;
    const int anchor_texel = bc7::anchor_of(m.subsets, partition, s);
    for (int i = 0; i < 16; ++i) {
      if (bc7::subset_of(m.subsets, partition, i) != s) continue;
      if (i == anchor_texel) anchor = n;
      members[n] = i;
      for (int c = 0; c < C; ++c) pts[n][c] = px[i][c];
      ++n;
    }
    LineFit<C> f = fit_line<C>(pts, n, quant, weights, levels);
    fix_anchor(f, anchor, n, levels);
    cand.err += f.err;
    if (cand.err >= best.err) return;
    for (int e = 0; e < 2; ++e) {
      for (int c = 0; c < C; ++c) cand.q[s][e][c] = f.q[e][c];
      cand.p[s][e] = f.p[e];
    }
    for (int k = 0; k < n; ++k) cand.idx[members[k]] = f.idx[k];
  }
  best = cand;
}

void write_block(const BlockFit& f, std::uint8_t out[16]) {
  const bc7::ModeLayout& m = bc7::kModes[f.mode];
  std::memset(out, 0, 16);
  BitWriter w{out};
  w.put(1u << f.mode, f.mode + 1);
  w.put(static_cast<unsigned>(f.partition), m.partition_bits);
  const int channels = m.alpha_bits > 0 ? 4 : 3;
  for (int c = 0; c < channels; ++c) {
    for (int s = 0; s < m.subsets; ++s) {
      w.put(static_cast<unsigned>(f.q[s][0][c]), c < 3 ? m.colour_bits : m.alpha_bits);
      w.put(static_cast<unsigned>(f.q[s][1][c]), c < 3 ? m.colour_bits : m.alpha_bits);
    }
  }
  for (int s = 0; s < m.subsets; ++s) {
    if (m.pbits == PBits::kPerEndpoint) {
      w.put(static_cast<unsigned>(f.p[s][0]), 1);
      w.put(static_cast<unsigned>(f.p[s][1]), 1);
    } else if (m.pbits == PBits::kSharedPerSubset) {
      w.put(static_cast<unsigned>(f.p[s][0]), 1);
    }
  }
  for (int i = 0; i < 16; ++i) {
    const bool anchor = i == bc7::anchor_of(m.subsets, f.partition, bc7::subset_of(m.subsets, f.partition, i));
    w.put(static_cast<unsigned>(f.idx[i]), m.index_bits - (anchor ? 1 : 0));
  }
}

// Error left after fitting every subset of each partition with its own
// straight line, before any quantisation: a cheap stand-in for the real fit
// that decides which few partitions get one.
void score_partitions(const float px[16][4], int subsets, float score[64]) {
  float prod[16][10];
  for (int i = 0; i < 16; ++i) {
    int k = 0;
    for (int a = 0; a < 4; ++a)
      for (int b = a; b < 4; ++b) prod[i][k++] = px[i][a] * px[i][b];
  }
  for (int part = 0; part < 64; ++part) {
    float n[3] = {}, sum[3][4] = {}, sum2[3][10] = {};
    const char* shape = subsets == 2 ? bc7::kShapes2[part] : bc7::kShapes3[part];
    for (int i = 0; i < 16; ++i) {
      const int s = shape[i] - '0';
      n[s] += 1.0f;
      for (int c = 0; c < 4; ++c) sum[s][c] += px[i][c];
      for (int k = 0; k < 10; ++k) sum2[s][k] += prod[i][k];
    }
    float total = 0.0f;
    for (int s = 0; s < subsets; ++s) {
      float cov[4][4];
      int k = 0;
      for (int a = 0; a < 4; ++a)
        for (int b = a; b < 4; ++b, ++k) cov[a][b] = cov[b][a] = sum2[s][k] - sum[s][a] * sum[s][b] / n[s];
      const float trace = cov[0][0] + cov[1][1] + cov[2][2] + cov[3][3];
      // Largest eigenvalue by power iteration from the widest channel's column.
      int widest = 0;
      for (int c = 1; c < 4; ++c)
        if (cov[c][c] > cov[widest][widest]) widest = c;
      float v[4] = {cov[0][widest], cov[1][widest], cov[2][widest], cov[3][widest]};
      float lambda = 0.0f;
      for (int it = 0; it < 4; ++it) {
        float len = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3];
        if (len <= 1e-12f) break;
        len = 1.0f / std::sqrt(len);
        for (float& x : v) x *= len;
        float next[4];
        for (int a = 0; a < 4; ++a) next[a] = cov[a][0] * v[0] + cov[a][1] * v[1] + cov[a][2] * v[2] + cov[a][3] * v[3];
        lambda = next[0] * v[0] + next[1] * v[1] + next[2] * v[2] + next[3] * v[3];
        for (int a = 0; a < 4; ++a) v[a] = next[a];
      }
      total += std::max(0.0f, trace - lambda);
    }
    score[part] = total;
  }
}

// The `keep` lowest scores among partitions [0, limit) (mode 0 can address
// only the first 16), ties to the lower number so the pick is reproducible.
int pick_partitions(const float score[64], int limit, int keep, int out[8]) {
  int count = 0;
  for (int part = 0; part < limit; ++part) {
    int at = count;
    while (at > 0 && score[out[at - 1]] > score[part]) --at;
    if (at >= keep) continue;
    for (int j = std::min(count, keep - 1); j > at; --j) out[j] = out[j - 1];
    out[at] = part;
    count = std::min(count + 1, keep);
  }
  return count;
}

// Blocks whose one-line fit already leaves less squared error than this
// (summed over texels and channels) skip the partition search: a partition
// can save little there, and the search is most of the encoding time.
constexpr float kSearchThreshold = 16.0f * 4.0f * 2.0f;
constexpr int kTryTwoSubset = 4;
constexpr int kTryThreeSubset = 2;

}  // namespace

void encode_bc7_block(const std::uint8_t rgba[64], std::uint8_t out[16], unsigned modes) {
  modes &= kBc7AllModes;
  if (modes == 0) modes = 1u << 6;
  float px4[16][4];
  float px3[16][3];
  float pxa[16][1];
  bool alpha_const = true;
  float alpha_err = 0.0f;  // what the opaque modes lose by decoding alpha as 255
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 4; ++c) px4[i][c] = static_cast<float>(rgba[i * 4 + c]);
    for (int c = 0; c < 3; ++c) px3[i][c] = px4[i][c];
    pxa[i][0] = px4[i][3];
    if (rgba[i * 4 + 3] != rgba[3]) alpha_const = false;
    const float a = 255.0f - px4[i][3];
    alpha_err += a * a;
  }

  BlockFit best;
  if (modes & (1u << 6)) try_mode<4>(px4, 6, 0, 0.0f, best);

  // Mode 5 spends 2-bit indices on colour and alpha separately; it only pays
  // when the alpha does not follow the colour line, so skip it for constant alpha.
  LineFit<3> m5c;
  LineFit<1> m5a;
  bool fitted5 = false;
  if ((modes & (1u << 5)) && !alpha_const && best.err > 0.0f) {
    m5c = fit_line<3>(px3, 16, Quant{7, PBits::kNone}, bc7::kWeights2, 4);
    m5a = fit_line<1>(pxa, 16, Quant{8, PBits::kNone}, bc7::kWeights2, 4);
    fitted5 = true;
    if (m5c.err + m5a.err < best.err) {
      best = BlockFit{};
      best.mode = 5;  // written below: it has its own layout
      best.err = m5c.err + m5a.err;
    }
  }

  const bool search = best.err > kSearchThreshold || (modes & (1u << 6)) == 0;
  float score[64];
  int parts[8];
  if (search && (modes & 0x8Au) != 0) {
    score_partitions(px4, 2, score);
    const int n = pick_partitions(score, 64, kTryTwoSubset, parts);
    for (int k = 0; k < n; ++k) {
      if (modes & (1u << 7)) try_mode<4>(px4, 7, parts[k], 0.0f, best);
      if (alpha_err < best.err) {
        if (modes & (1u << 1)) try_mode<3>(px4, 1, parts[k], alpha_err, best);
        if (modes & (1u << 3)) try_mode<3>(px4, 3, parts[k], alpha_err, best);
      }
    }
  }
  if (search && (modes & 0x5u) != 0 && alpha_err < best.err) {
    score_partitions(px4, 3, score);
    if (modes & (1u << 2)) {
      const int n = pick_partitions(score, 64, kTryThreeSubset, parts);
      for (int k = 0; k < n; ++k) try_mode<3>(px4, 2, parts[k], alpha_err, best);
    }
    if (modes & (1u << 0)) {
      const int n = pick_partitions(score, 16, kTryThreeSubset, parts);
      for (int k = 0; k < n; ++k) try_mode<3>(px4, 0, parts[k], alpha_err, best);
    }
  }

  if (best.mode >= 0 && best.mode != 5) {
    write_block(best, out);
    return;
  }
  // Mode 5: the best fit, or the only mode allowed.
  if (!fitted5) {
    m5c = fit_line<3>(px3, 16, Quant{7, PBits::kNone}, bc7::kWeights2, 4);
    m5a = fit_line<1>(pxa, 16, Quant{8, PBits::kNone}, bc7::kWeights2, 4);
  }
  fix_anchor(m5c, 0, 16, 4);
  fix_anchor(m5a, 0, 16, 4);
  std::memset(out, 0, 16);
  BitWriter w{out};
  w.put(1u << 5, 6);
  w.put(0, 2);  // no channel rotation
  for (int c = 0; c < 3; ++c) {
    w.put(static_cast<unsigned>(m5c.q[0][c]), 7);
    w.put(static_cast<unsigned>(m5c.q[1][c]), 7);
  }
  w.put(static_cast<unsigned>(m5a.q[0][0]), 8);
  w.put(static_cast<unsigned>(m5a.q[1][0]), 8);
  w.put(static_cast<unsigned>(m5c.idx[0]), 1);
  for (int i = 1; i < 16; ++i) w.put(static_cast<unsigned>(m5c.idx[i]), 2);
  w.put(static_cast<unsigned>(m5a.idx[0]), 1);
  for (int i = 1; i < 16; ++i) w.put(static_cast<unsigned>(m5a.idx[i]), 2);
}

std::vector<std::uint8_t> compress_image(BlockFormat format, const std::uint8_t* pixels, int width,
                                         int height) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("compress_image: empty image");
  const int channels = format == BlockFormat::kBc4 ? 1 : format == BlockFormat::kBc5 ? 2 : 4;
  const int bw = (width + 3) / 4, bh = (height + 3) / 4;
  const int bsize = block_bytes(format);
  std::vector<std::uint8_t> out(compressed_size(format, width, height));
  std::uint8_t block[64];
  for (int by = 0; by < bh; ++by) {
    for (int bx = 0; bx < bw; ++bx) {
      for (int j = 0; j < 4; ++j) {
        const int y = std::min(by * 4 + j, height - 1);
        for (int i = 0; i < 4; ++i) {
          const int x = std::min(bx * 4 + i, width - 1);
          const std::uint8_t* s = pixels + (static_cast<std::size_t>(y) * width + x) * channels;
          std::memcpy(block + (j * 4 + i) * channels, s, static_cast<std::size_t>(channels));
        }
      }
      std::uint8_t* dst = out.data() + (static_cast<std::size_t>(by) * bw + bx) * bsize;
      switch (format) {
        case BlockFormat::kBc1:
          stb_compress_dxt_block(dst, block, 0, STB_DXT_HIGHQUAL);
          break;
        case BlockFormat::kBc4:
          stb_compress_bc4_block(dst, block);
          break;
        case BlockFormat::kBc5:
          stb_compress_bc5_block(dst, block);
          break;
        case BlockFormat::kBc7:
          encode_bc7_block(block, dst);
          break;
      }
    }
  }
  return out;
}

}  // namespace zelvo::bake
