#pragma once
// Block compression of whole images into the raw block streams the GPU
// takes: rows of 4x4 blocks, no header. Images smaller than a block (the last
// mip levels) are padded by repeating their edge texels.

#include <cstdint>
#include <vector>

namespace zelvo::bake {

enum class BlockFormat { kBc1, kBc4, kBc5, kBc7 };

int block_bytes(BlockFormat format);
// Exact byte size of one compressed image of w x h texels.
std::size_t compressed_size(BlockFormat format, int width, int height);

// `pixels` has `channels` interleaved bytes per texel: BC1 and BC7 read
// RGBA (4), BC4 reads R (1), BC5 reads RG (2).
std::vector<std::uint8_t> compress_image(BlockFormat format, const std::uint8_t* pixels, int width,
                                         int height);

// BC7 modes the encoder may choose from, one bit per mode number. Mode 4
// (separate alpha at lower endpoint precision) is not written: mode 5 takes
// the blocks whose alpha runs apart from the colour.
inline constexpr unsigned kBc7AllModes = 0xEFu;
// The modes the encoder had before the partitioned ones: kept for measuring
// what the partitions gain.
inline constexpr unsigned kBc7SingleSubsetModes = 0x60u;

// One BC7 block from 16 RGBA texels (row-major), in whichever allowed mode
// leaves the least squared error: mode 6 (one line through RGBA, 4-bit
// indices), mode 5 (separate colour and alpha lines), mode 7 (two RGBA lines
// over one of 64 partitions of the block), and for opaque blocks modes 1 and
// 3 (two RGB lines) and 0 and 2 (three). Smooth blocks that one line already
// fits skip the partition search. An empty mask means mode 6 alone.
void encode_bc7_block(const std::uint8_t rgba[64], std::uint8_t out[16], unsigned modes = kBc7AllModes);

}  // namespace zelvo::bake
