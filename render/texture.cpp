/*
 * Turns asset bytes into GL textures along two paths. The 2D path decodes an image with stb,
 * copies the pixels into an ImageBytes, shrinks that on the CPU, checks it against the GL size
 * limit and only then creates storage, uploads level 0 and has GL build the mips. The cubemap path
 * decodes nothing: it checks the byte count of each baked face and hands the compressed blocks
 * straight to GL. Both loaders need a current GL context, while the decoding and shrinking steps
 * make no GL calls. Bad input is reported by throwing std::runtime_error. Two pieces of global
 * state, stb's flip switch and GL's unpack alignment, are changed only around the call that needs
 * them.
 */
#include "render/texture.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace zelvo {

namespace detail {

void StbiFree::operator()(unsigned char* pixels) const noexcept { stbi_image_free(pixels); }

// The returned buffer holds `desired_channels` bytes per texel, whereas `*channels_in_file`
// reports what the file itself had, so sizes must be computed from the former. The buffer belongs
// to the returned pointer, which releases it through stbi_image_free.
StbiPixels load_image(const AssetBlob& blob, int* width, int* height, int* channels_in_file,
                      int desired_channels, bool flip) {
  // stb takes the length as an int, so the size is checked before the narrowing cast below.
  if (blob.data.size() > static_cast<std::size_t>(INT_MAX)) {
    throw std::runtime_error("texture asset is too large: " + blob.source);
  }
  // The flip switch is global decoder state: on only for this one decode.
  stbi_set_flip_vertically_on_load(flip ? 1 : 0);
  StbiPixels pixels(stbi_load_from_memory(blob.data.data(), static_cast<int>(blob.data.size()),
                                          width, height, channels_in_file, desired_channels));
  // Reset before the failure check, so that the throwing path leaves the switch off too.
  stbi_set_flip_vertically_on_load(0);
  if (!pixels) {
    const char* reason = stbi_failure_reason();
    throw std::runtime_error("failed to load texture '" + blob.source +
                             "': " + (reason != nullptr ? reason : "unknown error"));
  }
  return pixels;
}

// ---- sRGB shrinking -------------------------------------------------------------

namespace {

// The table is built once, on the first call, and indexed by the byte itself, which saves a pow
// per channel of every input texel.
const std::array<float, 256>& srgb_decode_table() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int c = 0; c < 256; ++c) {
      const float v = static_cast<float>(c) / 255.0f;
      // The curve starts with a straight segment: bytes 0 to 10 take it (10/255 is about 0.0392)
      // and 11 upwards take the power branch.
      t[static_cast<std::size_t>(c)] =
          v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    }
    return t;
  }();
  return table;
}

// The cast truncates, so callers add 0.5 first to round: 127.6 becomes 128.1 and is stored as 128.
std::uint8_t clamp_to_byte(float value) noexcept {
  const float clamped = std::clamp(value, 0.0f, 255.0f);
  return static_cast<std::uint8_t>(clamped);
}

// Alpha is coverage rather than sRGB-encoded colour, so the shrinking steps average its bytes
// directly. With any channel count other than 4, all channels go through the sRGB curve.
bool is_alpha(int channel, int channels) noexcept { return channels == 4 && channel == 3; }

// The operands are widened before multiplying so that a large image cannot overflow int. For x=2,
// y=1 in a 4-wide, 3-channel image the offset is (1*4+2)*3 = 18.
std::size_t texel_offset(int x, int y, int width, int channels) noexcept {
  return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
          static_cast<std::size_t>(x)) *
         static_cast<std::size_t>(channels);
}

// The two input texels (clamped to the edge) that output texel `i` of a
// resampled axis falls between, and the weight of the second: texel centres
// are matched, so the axes scale about the image's middle.
struct AxisTaps {
  int first;
  int second;
  float weight;
};

// Going from 4 texels to 2, output 0 lands at 0.5/2*4-0.5 = 0.5, so it mixes texels 0 and 1
// equally. Going from 2 to 4, output 0 lands at -0.25: floor gives -1, both taps clamp to texel 0
// and the weight of 0.75 no longer matters. Truncating instead of flooring would make that weight
// negative. `in_count` must be at least 1, or the clamp bounds would cross.
AxisTaps axis_taps(int i, float out_size, float in_size, int in_count) noexcept {
  const float s = (static_cast<float>(i) + 0.5f) / out_size * in_size - 0.5f;
  const float s0 = std::floor(s);
  const int i0 = static_cast<int>(s0);
  return {std::clamp(i0, 0, in_count - 1), std::clamp(i0 + 1, 0, in_count - 1), s - s0};
}

}  // namespace

float srgb_to_linear(std::uint8_t c) noexcept { return srgb_decode_table()[c]; }

// Inverse of the decode table; the exponent is 1/2.4. Clamping first keeps slight overshoot from
// the float sums within the curve's domain.
std::uint8_t linear_to_srgb(float linear) noexcept {
  const float l = std::clamp(linear, 0.0f, 1.0f);
  const float v = l <= 0.0031308f ? 12.92f * l : 1.055f * std::pow(l, 0.41666666f) - 0.055f;
  return clamp_to_byte(v * 255.0f + 0.5f);
}

// Both sides must be even: with an odd side the last row or column would be dropped, and a side of
// 1 would become 0. shrink_to_width checks this before calling.
ImageBytes halve_image(const ImageBytes& in) {
  ImageBytes out;
  out.width = in.width / 2;
  out.height = in.height / 2;
  out.channels = in.channels;
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) *
                    static_cast<std::size_t>(out.channels));
  const int ch = in.channels;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const std::size_t p00 = texel_offset(2 * x, 2 * y, in.width, ch);
      const std::size_t p10 = texel_offset(2 * x + 1, 2 * y, in.width, ch);
      const std::size_t p01 = texel_offset(2 * x, 2 * y + 1, in.width, ch);
      const std::size_t p11 = texel_offset(2 * x + 1, 2 * y + 1, in.width, ch);
      const std::size_t o = texel_offset(x, y, out.width, ch);
      for (int c = 0; c < ch; ++c) {
        const auto k = static_cast<std::size_t>(c);
        if (is_alpha(c, ch)) {
          const int sum = in.pixels[p00 + k] + in.pixels[p10 + k] + in.pixels[p01 + k] +
                          in.pixels[p11 + k];
          // Adding 2 before dividing by 4 rounds to nearest: a sum of 6 gives 2, not 1.
          out.pixels[o + k] = static_cast<std::uint8_t>((sum + 2) / 4);
        } else {
          // Averaging is done on linear light because sRGB bytes are not proportional to
          // brightness. Two black and two white texels average to 0.5, which encodes as 188;
          // averaging the bytes would give about 128 and darken the image.
          const float mean = (srgb_to_linear(in.pixels[p00 + k]) + srgb_to_linear(in.pixels[p10 + k]) +
                              srgb_to_linear(in.pixels[p01 + k]) + srgb_to_linear(in.pixels[p11 + k])) /
                             4.0f;
          out.pixels[o + k] = linear_to_srgb(mean);
        }
      }
    }
  }
  return out;
}

ImageBytes resample_image(const ImageBytes& in, int w, int h) {
  ImageBytes out;
  out.width = w;
  out.height = h;
  out.channels = in.channels;
  out.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) *
                    static_cast<std::size_t>(in.channels));
  const int ch = in.channels;
  const float in_w = static_cast<float>(in.width);
  const float in_h = static_cast<float>(in.height);
  const float out_w = static_cast<float>(w);
  const float out_h = static_cast<float>(h);
  for (int y = 0; y < h; ++y) {
    const AxisTaps ty = axis_taps(y, out_h, in_h, in.height);
    const int ya = ty.first;
    const int yb = ty.second;
    const float fy = ty.weight;
    for (int x = 0; x < w; ++x) {
      const AxisTaps tx = axis_taps(x, out_w, in_w, in.width);
      const int xa = tx.first;
      const int xb = tx.second;
      const float fx = tx.weight;
      const std::size_t p00 = texel_offset(xa, ya, in.width, ch);
      const std::size_t p10 = texel_offset(xb, ya, in.width, ch);
      const std::size_t p01 = texel_offset(xa, yb, in.width, ch);
      const std::size_t p11 = texel_offset(xb, yb, in.width, ch);
      const std::size_t o = texel_offset(x, y, w, ch);
      // The four weights sum to 1, so flat areas keep their value. With fx=0.25 and fy=0.5 they
      // are 0.375, 0.125, 0.375 and 0.125.
      const float w00 = (1.0f - fx) * (1.0f - fy);
      const float w10 = fx * (1.0f - fy);
      const float w01 = (1.0f - fx) * fy;
      const float w11 = fx * fy;
      for (int c = 0; c < ch; ++c) {
        const auto k = static_cast<std::size_t>(c);
        if (is_alpha(c, ch)) {
          const float mix = w00 * static_cast<float>(in.pixels[p00 + k]) +
                            w10 * static_cast<float>(in.pixels[p10 + k]) +
                            w01 * static_cast<float>(in.pixels[p01 + k]) +
                            w11 * static_cast<float>(in.pixels[p11 + k]);
          out.pixels[o + k] = clamp_to_byte(mix + 0.5f);
        } else {
          const float mix = w00 * srgb_to_linear(in.pixels[p00 + k]) +
                            w10 * srgb_to_linear(in.pixels[p10 + k]) +
                            w01 * srgb_to_linear(in.pixels[p01 + k]) +
                            w11 * srgb_to_linear(in.pixels[p11 + k]);
          out.pixels[o + k] = linear_to_srgb(mix);
        }
      }
    }
  }
  return out;
}

// Halving can end below the limit: 1000x500 with a limit of 300 goes to 500x250, then 250x125. If
// a side turns odd while the image is still too wide, the last pass hits the limit exactly:
// 1500x750 becomes 750x375, then 300x150.
ImageBytes shrink_to_width(ImageBytes image, int max_width) {
  if (max_width <= 0) return image;
  while (image.width > max_width) {
    if (image.width % 2 == 0 && image.height % 2 == 0) {
      image = halve_image(image);
      continue;
    }
    // The product is taken in 64 bits, as width limit times height may not fit an int. The
    // division rounds down, so a very flat image could reach height 0: 5001x3 at limit 1000 gives
    // 3000/5001 = 0, which the next line raises to 1.
    const auto h = static_cast<std::int64_t>(max_width) * image.height / image.width;
    image = resample_image(image, max_width, std::max<int>(1, static_cast<int>(h)));
    break;
  }
  return image;
}

// ---- BCn cubemaps ----------------------------------------------------------------

int bcn_block_bytes(GLenum internal_format) noexcept {
  switch (internal_format) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
    case GL_COMPRESSED_SRGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RED_RGTC1:
    case GL_COMPRESSED_SIGNED_RED_RGTC1:
      // Eight bytes for 16 texels, so a 256x256 face takes 64*64*8 = 32768 bytes.
      return 8;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
    case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT:
    case GL_COMPRESSED_RG_RGTC2:
    case GL_COMPRESSED_SIGNED_RG_RGTC2:
    case GL_COMPRESSED_RGBA_BPTC_UNORM:
    case GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM:
      return 16;
    default:
      // The cubemap loader treats 0 as unsupported and throws. The floating-point BPTC formats are
      // not listed above, so they end here as well.
      return 0;
  }
}

GlTexture load_compressed_baked_cubemap(const AssetStore& store, const char* name, int size,
                                        GLenum internal_format) {
  // Counts the full chain down to 1x1: size 256 gives 9 levels. Sizes below 2 use one level, which
  // also keeps a negative size from turning into a huge unsigned value; the loader called at the
  // end rejects sizes that are not positive.
  const int levels = size >= 2 ? std::bit_width(static_cast<unsigned>(size)) : 1;
  BakedCubemapFaces faces(static_cast<std::size_t>(levels));
  for (int m = 0; m < levels; ++m) {
    for (int f = 0; f < 6; ++f) {
      const std::string asset = fmt::format("{}.face{}.mip{}", name, f, m);
      faces[static_cast<std::size_t>(m)][static_cast<std::size_t>(f)] =
          store.read_required(asset.c_str());
    }
  }
  return load_compressed_cubemap_from_baked_faces(faces, size, internal_format);
}

}  // namespace detail

namespace {

// The longer side decides, since the chain runs until both sides are 1: 300x200 needs 9 levels
// (300, 150, 75, 37, 18, 9, 4, 2, 1).
int mip_levels_for(int width, int height) noexcept {
  return std::bit_width(static_cast<unsigned>(std::max(width, height)));
}

}  // namespace

// `channels` must be the real count, from 1 to 4: with 0 stb would keep the file's own count while
// the byte count computed here came to zero. `internal_format` must be a sized format, as
// immutable storage demands, and `pixel_format` must describe the same number of channels.
GlTexture load_texture_2d(const AssetBlob& blob, int channels, GLenum internal_format,
                          GLenum pixel_format, int max_width) {
  int w0 = 0;
  int h0 = 0;
  int in_file = 0;
  detail::ImageBytes image;
  {
    // Rows are flipped because stb delivers the top row first and GL takes the first row as the
    // bottom. The inner scope frees stb's buffer before shrinking allocates more.
    detail::StbiPixels decoded = detail::load_image(blob, &w0, &h0, &in_file, channels, true);
    image.width = w0;
    image.height = h0;
    image.channels = channels;
    const std::size_t bytes = static_cast<std::size_t>(w0) * static_cast<std::size_t>(h0) *
                              static_cast<std::size_t>(channels);
    image.pixels.assign(decoded.get(), decoded.get() + bytes);
  }
  image = detail::shrink_to_width(std::move(image), max_width);

  // Only the width is shrunk: a tall image, or a wide one with no width
  // limit, can still be more than GL stores, and a texture without storage
  // would sample as black.
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  if (image.width > max_size || image.height > max_size) {
    throw std::runtime_error(fmt::format("texture '{}' of {}x{} exceeds the GL texture size limit of {}",
                                         blob.source, image.width, image.height, max_size));
  }

  spdlog::info("loaded texture {} ({}x{} -> {}x{}, {} channels)", blob.source, w0, h0, image.width,
               image.height, channels);

  GlTexture texture(GL_TEXTURE_2D);
  glTextureStorage2D(texture.id, mip_levels_for(image.width, image.height), internal_format,
                     image.width, image.height);
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  // The rows are packed without padding. Under GL's default alignment of 4, a 5-wide RGB row of 15
  // bytes would be read as 16 and the image would skew. The setting belongs to the context, so the
  // previous value is put back after the upload.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTextureSubImage2D(texture.id, 0, 0, 0, image.width, image.height, pixel_format,
                      GL_UNSIGNED_BYTE, image.pixels.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  // Must follow the upload, since the smaller levels are computed from level 0.
  glGenerateTextureMipmap(texture.id);
  glTextureParameteri(texture.id, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTextureParameteri(texture.id, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Filtering across the left and right edges blends them into each other, while the top and
  // bottom rows do not mix.
  glTextureParameteri(texture.id, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTextureParameteri(texture.id, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return texture;
}

GlTexture load_compressed_cubemap_from_baked_faces(const BakedCubemapFaces& faces, int size,
                                                   GLenum internal_format) {
  // The block size is looked up before anything is created, so an unsupported format fails without
  // touching GL.
  const int block = detail::bcn_block_bytes(internal_format);
  if (block == 0) {
    throw std::runtime_error(fmt::format("unsupported BCn internal_format 0x{:04x}", internal_format));
  }
  // GL would refuse the storage and leave a texture without it, which the
  // renderer would then sample as if it worked.
  const std::size_t max_levels =
      size > 0 ? static_cast<std::size_t>(std::bit_width(static_cast<unsigned>(size))) : 0;
  // A face size of 256 allows 1 to 9 levels. A shorter chain than the full one is accepted.
  if (size <= 0 || faces.empty() || faces.size() > max_levels) {
    throw std::runtime_error(fmt::format(
        "baked cubemap of face size {} cannot hold {} mip levels (needs a positive size and 1 to "
        "{} levels)",
        size, faces.size(), max_levels));
  }

  const auto levels = static_cast<GLsizei>(faces.size());
  GlTexture texture(GL_TEXTURE_CUBE_MAP);
  glTextureStorage2D(texture.id, levels, internal_format, size, size);
  for (GLsizei i = 0; i < levels; ++i) {
    const int d = std::max(1, size >> i);
    // Partial blocks are stored whole, so the side is rounded up: 10 texels need 3 blocks, and the
    // 2x2 and 1x1 levels still take one full block each.
    const std::uint64_t blocks = static_cast<std::uint64_t>((d + 3) / 4);
    const std::uint64_t expected = blocks * blocks * static_cast<std::uint64_t>(block);
    for (int k = 0; k < 6; ++k) {
      const AssetBlob& blob = faces[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
      // GL is told to read `expected` bytes from the blob's pointer, so a shorter blob would be
      // read past its end.
      if (blob.data.size() != expected) {
        throw std::runtime_error(fmt::format(
            "baked cubemap face '{}' size mismatch: got {} bytes, expected {} (mip {}, face {})",
            blob.source, blob.data.size(), expected, i, k));
      }
      if (expected > 2147483647ULL) {
        throw std::runtime_error("baked cubemap face '" + blob.source + "' exceeds GLsizei capacity");
      }
      // The direct-state-access call addresses a cubemap as a stack of six layers: `k` is passed
      // as the z offset, with a depth of 1.
      glCompressedTextureSubImage3D(texture.id, i, 0, 0, k, d, d, 1, internal_format,
                                    static_cast<GLsizei>(expected), blob.data.data());
    }
  }
  // Immutable storage limits sampling to the levels it was created with, so mipmap filtering also
  // works when the chain stops before 1x1.
  glTextureParameteri(texture.id, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTextureParameteri(texture.id, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTextureParameteri(texture.id, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTextureParameteri(texture.id, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTextureParameteri(texture.id, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  spdlog::info("loaded compressed cubemap from 6 baked faces (face {}x{}, {} mips, internal_format=0x{:x})",
               size, size, levels, internal_format);
  return texture;
}

}  // namespace zelvo
