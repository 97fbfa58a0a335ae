/*
 * Turns block-compressed texture data back into pixels on the CPU. decode_blocks checks the stream
 * size, walks the 4x4 blocks row by row, hands each to the decoder of its format and copies the
 * texels that lie inside the image. BC5 is decoded as two BC4 blocks, one per channel. BC7 reads
 * its fields in strict bit order through BitReader, with layouts and weights taken from the
 * bake::bc7 tables.
 */
#pragma once
// Reference CPU decoders for the block formats the baker writes (tests only).
// Output: RGBA8 texels, row-major, width x height (BC4 fills R, BC5 R and G).

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/texgen/bc7_tables.h"

namespace zelvo::test {

namespace bcdetail {

// Widens 5 and 6 bit channels to 8 by repeating their top bits at the bottom, so the full range is
// reached: 31 gives 248 | 7 = 255.
inline void rgb565(unsigned c, int out[3]) {
  const int r = static_cast<int>((c >> 11) & 31u), g = static_cast<int>((c >> 5) & 63u), b = static_cast<int>(c & 31u);
  out[0] = (r << 3) | (r >> 2);
  out[1] = (g << 2) | (g >> 4);
  out[2] = (b << 3) | (b >> 2);
}

inline void bc1_block(const std::uint8_t* b, std::uint8_t out[16][4]) {
  const unsigned c0 = b[0] | (b[1] << 8), c1 = b[2] | (b[3] << 8);
  int pal[4][4];
  rgb565(c0, pal[0]);
  rgb565(c1, pal[1]);
  pal[0][3] = pal[1][3] = 255;
  for (int c = 0; c < 3; ++c) {
    // The order of the endpoints selects the palette. With c0 larger, two colours lie between
    // them, e.g. 255 and 0 give 170 and 85; otherwise entry 2 is the midpoint and entry 3 is
    // transparent black.
    if (c0 > c1) {
      pal[2][c] = (2 * pal[0][c] + pal[1][c]) / 3;
      pal[3][c] = (pal[0][c] + 2 * pal[1][c]) / 3;
    } else {
      pal[2][c] = (pal[0][c] + pal[1][c]) / 2;
      pal[3][c] = 0;
    }
  }
  pal[2][3] = 255;
  pal[3][3] = c0 > c1 ? 255 : 0;
  const std::uint32_t idx = b[4] | (b[5] << 8) | (b[6] << 16) | (static_cast<std::uint32_t>(b[7]) << 24);
  for (int i = 0; i < 16; ++i) {
    const int k = static_cast<int>((idx >> (2 * i)) & 3u);
    for (int c = 0; c < 4; ++c) out[i][c] = static_cast<std::uint8_t>(pal[k][c]);
  }
}

inline void bc4_block(const std::uint8_t* b, std::uint8_t out[16]) {
  const int r0 = b[0], r1 = b[1];
  int pal[8];
  pal[0] = r0;
  pal[1] = r1;
  // Endpoint order matters here too: 255 and 0 give six steps from 218 down to 36, while 0 and 255
  // give 51, 102, 153, 204 and the fixed 0 and 255.
  if (r0 > r1) {
    for (int k = 1; k <= 6; ++k) pal[1 + k] = ((7 - k) * r0 + k * r1) / 7;
  } else {
    for (int k = 1; k <= 4; ++k) pal[1 + k] = ((5 - k) * r0 + k * r1) / 5;
    pal[6] = 0;
    pal[7] = 255;
  }
  // Sixteen 3-bit indices fill 48 bits and cross byte borders, so the six bytes are joined first.
  std::uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= static_cast<std::uint64_t>(b[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) out[i] = static_cast<std::uint8_t>(pal[(bits >> (3 * i)) & 7u]);
}

// Reads fields lowest bit first and moves pos on, across byte borders if needed. Callers must keep
// the total within the block.
struct BitReader {
  const std::uint8_t* data;
  int pos = 0;
  unsigned get(int bits) {
    unsigned v = 0;
    for (int i = 0; i < bits; ++i, ++pos) v |= static_cast<unsigned>((data[pos >> 3] >> (pos & 7)) & 1) << i;
    return v;
  }
};

// Every mode, driven by the mode's bit budget; a block whose first byte is
// zero (reserved) throws, as the encoder must never write one.
inline int bc7_block(const std::uint8_t* b, std::uint8_t out[16][4]) {
  int mode = 0;
  while (mode < 8 && ((b[0] >> mode) & 1) == 0) ++mode;
  if (mode == 8) throw std::runtime_error("bc7 test decoder: reserved mode byte");
  const bake::bc7::ModeLayout& m = bake::bc7::kModes[mode];
  BitReader r{b};
  // Skips the mode prefix, its zeros and the closing one bit; mode 6 takes 7 bits. The reads below
  // must keep their order, since each starts where the last ended.
  r.get(mode + 1);
  const int partition = static_cast<int>(r.get(m.partition_bits));
  const unsigned rotation = r.get(m.rotation_bits);
  const unsigned index_select = r.get(m.index_select_bits);
  int e[3][2][4] = {};
  // All reds come first, then greens, then blues, each by subset and endpoint.
  for (int c = 0; c < 3; ++c)
    for (int s = 0; s < m.subsets; ++s)
      for (int ep = 0; ep < 2; ++ep) e[s][ep][c] = static_cast<int>(r.get(m.colour_bits));
  if (m.alpha_bits > 0) {
    for (int s = 0; s < m.subsets; ++s)
      for (int ep = 0; ep < 2; ++ep) e[s][ep][3] = static_cast<int>(r.get(m.alpha_bits));
  }
  int p[3][2] = {};
  for (int s = 0; s < m.subsets; ++s) {
    if (m.pbits == bake::bc7::PBits::kPerEndpoint) {
      p[s][0] = static_cast<int>(r.get(1));
      p[s][1] = static_cast<int>(r.get(1));
    } else if (m.pbits == bake::bc7::PBits::kSharedPerSubset) {
      p[s][0] = p[s][1] = static_cast<int>(r.get(1));
    }
  }
  const bool has_p = m.pbits != bake::bc7::PBits::kNone;
  for (int s = 0; s < m.subsets; ++s) {
    for (int ep = 0; ep < 2; ++ep) {
      for (int c = 0; c < 4; ++c) {
        const int bits = c < 3 ? m.colour_bits : m.alpha_bits;
        // Without stored alpha the texels are opaque, and a p-bit must not change that.
        if (c == 3 && bits == 0) {
          e[s][ep][c] = 255;
        } else {
          // The p-bit becomes the lowest bit before widening: a 7-bit 100 with p-bit 1 is the
          // 8-bit 201.
          e[s][ep][c] = has_p ? bake::bc7::widen((e[s][ep][c] << 1) | p[s][ep], bits + 1)
                              : bake::bc7::widen(e[s][ep][c], bits);
        }
      }
    }
  }
  int subset[16], idx[16], idx2[16] = {};
  for (int i = 0; i < 16; ++i) {
    subset[i] = bake::bc7::subset_of(m.subsets, partition, i);
    // An anchor texel's index is stored without its top bit, which is zero by definition; reading
    // the full width there would shift every later index.
    const bool anchor = i == bake::bc7::anchor_of(m.subsets, partition, subset[i]);
    idx[i] = static_cast<int>(r.get(m.index_bits - (anchor ? 1 : 0)));
  }
  if (m.index2_bits > 0) {
    for (int i = 0; i < 16; ++i) idx2[i] = static_cast<int>(r.get(m.index2_bits - (i == 0 ? 1 : 0)));
  }
  const int* w1 = bake::bc7::weights_for(m.index_bits);
  const int* w2 = bake::bc7::weights_for(m.index2_bits);
  for (int i = 0; i < 16; ++i) {
    const int s = subset[i];
    // With one index set, colour and alpha share a weight. With two, the second drives alpha, or
    // colour when index_select is 1.
    int colour_w = w1[idx[i]], alpha_w = w1[idx[i]];
    if (m.index2_bits > 0) {
      if (index_select == 1) colour_w = w2[idx2[i]];
      else alpha_w = w2[idx2[i]];
    }
    int px[4];
    for (int c = 0; c < 3; ++c) px[c] = bake::bc7::interpolate(e[s][0][c], e[s][1][c], colour_w);
    px[3] = bake::bc7::interpolate(e[s][0][3], e[s][1][3], alpha_w);
    // Applied last, to interpolated texels: rotation 1 swaps alpha with red, 2 with green, 3 with
    // blue.
    if (rotation != 0) std::swap(px[3], px[rotation - 1]);
    for (int c = 0; c < 4; ++c) out[i][c] = static_cast<std::uint8_t>(px[c]);
  }
  return mode;
}

}  // namespace bcdetail

enum class DecodeFormat { kBc1, kBc4, kBc5, kBc7 };

// Decodes a whole image; `modes_seen` (optional) counts BC7 blocks per mode.
inline std::vector<std::uint8_t> decode_blocks(DecodeFormat format, const std::vector<std::uint8_t>& blocks, int width,
                                               int height, int* modes_seen = nullptr) {
  const int bw = (width + 3) / 4, bh = (height + 3) / 4;
  const std::size_t bsize = format == DecodeFormat::kBc1 || format == DecodeFormat::kBc4 ? 8 : 16;
  if (blocks.size() != bsize * static_cast<std::size_t>(bw) * bh) throw std::runtime_error("block stream size");
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4, 0);
  for (int by = 0; by < bh; ++by) {
    for (int bx = 0; bx < bw; ++bx) {
      const std::uint8_t* b = blocks.data() + (static_cast<std::size_t>(by) * bw + bx) * bsize;
      std::uint8_t texels[16][4] = {};
      switch (format) {
        case DecodeFormat::kBc1:
          bcdetail::bc1_block(b, texels);
          break;
        case DecodeFormat::kBc4: {
          std::uint8_t r[16];
          bcdetail::bc4_block(b, r);
          for (int i = 0; i < 16; ++i) texels[i][0] = r[i];
          break;
        }
        case DecodeFormat::kBc5: {
          std::uint8_t r[16], g[16];
          bcdetail::bc4_block(b, r);
          bcdetail::bc4_block(b + 8, g);
          for (int i = 0; i < 16; ++i) texels[i][0] = r[i], texels[i][1] = g[i];
          break;
        }
        case DecodeFormat::kBc7: {
          const int mode = bcdetail::bc7_block(b, texels);
          // The mode is 0 to 7, so the caller's array needs eight counters; they are added to, not
          // cleared.
          if (modes_seen) ++modes_seen[mode];
          break;
        }
      }
      for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
          const int x = bx * 4 + i, y = by * 4 + j;
          // Edge blocks reach past the image when a side is no multiple of 4: width 5 takes two
          // blocks, and the second keeps only column 4.
          if (x >= width || y >= height) continue;
          std::copy(texels[j * 4 + i], texels[j * 4 + i] + 4, out.data() + (static_cast<std::size_t>(y) * width + x) * 4);
        }
      }
    }
  }
  return out;
}

}  // namespace zelvo::test
