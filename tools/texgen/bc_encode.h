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

// One BC7 block from 16 RGBA texels (row-major). Picks the better of mode 6
// (one line through RGBA, 4-bit indices) and mode 5 (separate colour and
// alpha lines, for alpha that does not follow the colour).
void encode_bc7_block(const std::uint8_t rgba[64], std::uint8_t out[16]);

}  // namespace zelvo::bake
