#include "tools/texgen/bc_encode.h"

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

constexpr int kWeights2[4] = {0, 21, 43, 64};
constexpr int kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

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

// How endpoints of one line are stored: `bits` per channel, with or without
// one extra low bit per endpoint shared by all its channels (the p-bit).
struct Quant {
  int bits;
  bool pbit;
};

inline int expand(int q, const Quant& quant, int p) {
  if (quant.pbit) return (q << 1) | p;  // 7 + 1 bits
  if (quant.bits == 8) return q;
  return (q << (8 - quant.bits)) | (q >> (2 * quant.bits - 8));
}

template <int C>
struct LineFit {
  int q[2][C] = {};
  int p[2] = {0, 0};
  int idx[16] = {};
  float err = 1e30f;
};

template <int C>
void quantize_endpoint(const float e[C], const Quant& quant, int q[C], int& pbit) {
  if (!quant.pbit) {
    const int maxq = (1 << quant.bits) - 1;
    for (int c = 0; c < C; ++c) {
      // Search the two nearest codes through the expansion (exact for any bit count).
      const float v = std::clamp(e[c], 0.0f, 255.0f);
      int best = 0;
      float best_err = 1e30f;
      const int guess = static_cast<int>(v * static_cast<float>(maxq) / 255.0f);
      for (int k = std::max(0, guess - 1); k <= std::min(maxq, guess + 2); ++k) {
        const float d = static_cast<float>(expand(k, quant, 0)) - v;
        if (d * d < best_err) {
          best_err = d * d;
          best = k;
        }
      }
      q[c] = best;
    }
    pbit = 0;
    return;
  }
  float best_err = 1e30f;
  for (int pb = 0; pb < 2; ++pb) {
    int tq[C];
    float err = 0.0f;
    for (int c = 0; c < C; ++c) {
      const float v = std::clamp(e[c], 0.0f, 255.0f);
      int k = static_cast<int>(std::lround((v - static_cast<float>(pb)) * 0.5f));
      k = std::clamp(k, 0, 127);
      tq[c] = k;
      const float d = static_cast<float>((k << 1) | pb) - v;
      err += d * d;
    }
    if (err < best_err) {
      best_err = err;
      pbit = pb;
      for (int c = 0; c < C; ++c) q[c] = tq[c];
    }
  }
}

// Assigns every texel its nearest palette entry; returns the squared error.
template <int C>
float assign_indices(const float px[16][C], const int q[2][C], const int p[2], const Quant& quant,
                     const int* weights, int levels, int idx[16]) {
  float pal[16][C];
  for (int c = 0; c < C; ++c) {
    const int a = expand(q[0][c], quant, p[0]);
    const int b = expand(q[1][c], quant, p[1]);
    for (int k = 0; k < levels; ++k) {
      pal[k][c] = static_cast<float>(((64 - weights[k]) * a + weights[k] * b + 32) >> 6);
    }
  }
  float total = 0.0f;
  for (int i = 0; i < 16; ++i) {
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

// Fits one line (two endpoints, `levels` interpolated entries) through 16
// points: principal axis first, then least-squares refinement of the
// endpoints for the chosen indices.
template <int C>
LineFit<C> fit_line(const float px[16][C], const Quant& quant, const int* weights, int levels) {
  float mean[C] = {};
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < C; ++c) mean[c] += px[i][c];
  for (int c = 0; c < C; ++c) mean[c] *= 1.0f / 16.0f;

  float cov[C][C] = {};
  for (int i = 0; i < 16; ++i)
    for (int a = 0; a < C; ++a)
      for (int b = 0; b < C; ++b) cov[a][b] += (px[i][a] - mean[a]) * (px[i][b] - mean[b]);

  float axis[C];
  {
    float lo[C], hi[C];
    for (int c = 0; c < C; ++c) lo[c] = hi[c] = px[0][c];
    for (int i = 1; i < 16; ++i)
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
  for (int i = 0; i < 16; ++i) {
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

  LineFit<C> best;
  for (int iter = 0; iter < 3; ++iter) {
    LineFit<C> cand;
    quantize_endpoint<C>(e[0], quant, cand.q[0], cand.p[0]);
    quantize_endpoint<C>(e[1], quant, cand.q[1], cand.p[1]);
    cand.err = assign_indices<C>(px, cand.q, cand.p, quant, weights, levels, cand.idx);
    if (cand.err < best.err) best = cand;
    if (best.err <= 0.0f) break;

    // Least squares for the endpoints given the indices.
    float aa = 0.0f, ab = 0.0f, bb = 0.0f, xa[C] = {}, xb[C] = {};
    for (int i = 0; i < 16; ++i) {
      const float w = static_cast<float>(weights[cand.idx[i]]) / 64.0f;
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

// The anchor texel (0) must use an index whose top bit is clear: otherwise
// swap the endpoints and mirror the indices.
template <int C>
void fix_anchor(LineFit<C>& f, int levels) {
  if (f.idx[0] < levels / 2) return;
  for (int c = 0; c < C; ++c) std::swap(f.q[0][c], f.q[1][c]);
  std::swap(f.p[0], f.p[1]);
  for (int& i : f.idx) i = levels - 1 - i;
}

}  // namespace

void encode_bc7_block(const std::uint8_t rgba[64], std::uint8_t out[16]) {
  float px4[16][4];
  float px3[16][3];
  float pxa[16][1];
  bool alpha_const = true;
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 4; ++c) px4[i][c] = static_cast<float>(rgba[i * 4 + c]);
    for (int c = 0; c < 3; ++c) px3[i][c] = px4[i][c];
    pxa[i][0] = px4[i][3];
    if (rgba[i * 4 + 3] != rgba[3]) alpha_const = false;
  }

  constexpr Quant q6{7, true};
  LineFit<4> m6 = fit_line<4>(px4, q6, kWeights4, 16);

  // Mode 5 spends 2-bit indices on colour and alpha separately; it only pays
  // when the alpha does not follow the colour line, so skip it for constant alpha.
  bool use5 = false;
  LineFit<3> m5c;
  LineFit<1> m5a;
  if (!alpha_const && m6.err > 0.0f) {
    m5c = fit_line<3>(px3, Quant{7, false}, kWeights2, 4);
    m5a = fit_line<1>(pxa, Quant{8, false}, kWeights2, 4);
    use5 = m5c.err + m5a.err < m6.err;
  }

  std::memset(out, 0, 16);
  BitWriter w{out};
  if (!use5) {
    fix_anchor(m6, 16);
    w.put(1u << 6, 7);
    for (int c = 0; c < 4; ++c) {
      w.put(static_cast<unsigned>(m6.q[0][c]), 7);
      w.put(static_cast<unsigned>(m6.q[1][c]), 7);
    }
    w.put(static_cast<unsigned>(m6.p[0]), 1);
    w.put(static_cast<unsigned>(m6.p[1]), 1);
    w.put(static_cast<unsigned>(m6.idx[0]), 3);
    for (int i = 1; i < 16; ++i) w.put(static_cast<unsigned>(m6.idx[i]), 4);
    return;
  }
  fix_anchor(m5c, 4);
  fix_anchor(m5a, 4);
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
