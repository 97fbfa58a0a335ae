#pragma once
// Textures from game data: decoded images as sRGB mipmapped 2D textures, and
// pre-baked block-compressed cube faces as immutable cubemaps.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "assets_io/asset_store.h"
#include "render/gl.h"
#include "render/gl_objects.h"

namespace zelvo {

// One entry per mip level, level 0 first; faces in GL order +X -X +Y -Y +Z -Z.
using BakedCubemapFaces = std::vector<std::array<AssetBlob, 6>>;

// Decodes `blob` (flipping rows when asked) into `channels` channels and
// uploads it as an sRGB texture with a full mip chain. An image wider than
// `max_width` (when positive) is shrunk first, in linear light.
GlTexture load_texture_2d(const AssetBlob& blob, int channels, GLenum internal_format,
                          GLenum pixel_format, int max_width);

// An immutable cubemap with one level per entry of `faces`; every face blob
// must hold exactly the compressed size of its level.
GlTexture load_compressed_cubemap_from_baked_faces(const BakedCubemapFaces& faces, int size,
                                                   GLenum internal_format);

namespace detail {

struct StbiFree {
  void operator()(unsigned char* pixels) const noexcept;
};
using StbiPixels = std::unique_ptr<unsigned char, StbiFree>;

StbiPixels load_image(const AssetBlob& blob, int* width, int* height, int* channels_in_file,
                      int desired_channels, bool flip);

// Reads every face of every level of the baked cubemap `name` from the pak
// (<name>.face<f>.mip<m>) and builds the cubemap.
GlTexture load_compressed_baked_cubemap(const AssetStore& store, const char* name, int size,
                                        GLenum internal_format);

// Bytes per 4x4 block of a supported BCn format; 0 for any other format.
int bcn_block_bytes(GLenum internal_format) noexcept;

// ---- the image shrinking steps, exposed for tests ----------------------------

// Decoded pixels: rows of w texels of `channels` interleaved bytes.
struct ImageBytes {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<std::uint8_t> pixels;
};

float srgb_to_linear(std::uint8_t c) noexcept;
std::uint8_t linear_to_srgb(float linear) noexcept;

// 2x2 box halving of an image with even sides.
ImageBytes halve_image(const ImageBytes& in);
// One bilinear resample to (w, h).
ImageBytes resample_image(const ImageBytes& in, int w, int h);
// Shrinks until the width is at most `max_width` (no limit when it is 0 or
// less): halving while both sides are even, else one bilinear pass.
ImageBytes shrink_to_width(ImageBytes image, int max_width);

}  // namespace detail

}  // namespace zelvo
