/*
 * Uploads textures made in memory and checks what GL then holds: sizes, formats, mip counts,
 * sampling state and texels read back. The first half encodes small images to PNG and sends them
 * through load_texture_2d; the second makes faces of block data, each filled with a byte of its
 * own, for the cubemap loaders. Failing input must end in an exception whose text is checked and,
 * where the GL error flag is read, in no GL error. Pixel store alignment is context state shared
 * by the tests, so code here that changes it puts it back.
 */
#include "render/texture.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/gl_context.h"
#include "support/log_capture.h"
#include "support/test_pak.h"

namespace zelvo {
namespace {

// PNG bytes of an image given top row first.
AssetBlob png_blob(const std::string& source, int w, int h, int channels,
                   const std::vector<std::uint8_t>& rows_top_first) {
  AssetBlob blob;
  blob.source = source;
  auto sink = [](void* ctx, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(ctx);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
  };
  // EXPECT rather than ASSERT, because a fatal assertion returns void and this function returns a
  // blob. Rows are tightly packed, hence the stride of w * channels.
  EXPECT_NE(stbi_write_png_to_func(sink, &blob.data, w, h, channels, rows_top_first.data(), w * channels), 0);
  return blob;
}

GLint level_param(GLuint tex, GLint level, GLenum pname) {
  GLint v = -1;
  glGetTextureLevelParameteriv(tex, level, pname, &v);
  return v;
}

GLint tex_param(GLuint tex, GLenum pname) {
  GLint v = -1;
  glGetTextureParameteriv(tex, pname, &v);
  return v;
}

// Reads one level with rows packed tightly; bytes must cover the whole level. At the default
// alignment of 4 a row of three RGB texels would take 12 bytes instead of 9 and two rows would no
// longer fit in 18, so the alignment is set to 1 and the caller's value put back.
std::vector<std::uint8_t> read_level(GLuint tex, GLint level, GLenum format, std::size_t bytes) {
  std::vector<std::uint8_t> out(bytes);
  GLint saved = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &saved);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTextureImage(tex, level, format, GL_UNSIGNED_BYTE, static_cast<GLsizei>(bytes), out.data());
  glPixelStorei(GL_PACK_ALIGNMENT, saved);
  return out;
}

// Requires a std::runtime_error with exactly this text. Returning normally counts as a failure,
// and an exception of an unrelated type is not caught here, so GoogleTest reports it.
void expect_throw_message(const std::function<void()>& fn, const std::string& message) {
  try {
    fn();
    ADD_FAILURE() << "expected a throw: " << message;
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), message);
  }
}

TEST(Texture2d, UploadsFlippedSrgbPixelsWithAFullMipChain) {
  ZELVO_REQUIRE_GL();
  test::LogCapture log;
  // 3 x 2 RGB: rows of 9 bytes, so the upload only works with tight unpacking.
  const std::vector<std::uint8_t> top_first = {
      255, 0, 0, 0, 255, 0, 0, 0, 255,  // top row
      1, 2, 3, 4, 5, 6, 7, 8, 9,        // bottom row
  };
  // An alignment of 8 differs from GL's default of 4, so the check below tells a restored value
  // from a mere reset to the default.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  GlTexture tex = load_texture_2d(png_blob("mem:rgb", 3, 2, 3, top_first), 3, GL_SRGB8, GL_RGB, 0);
  GLint alignment = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 8) << "the caller's unpack alignment is restored";
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

  EXPECT_EQ(level_param(tex.id, 0, GL_TEXTURE_WIDTH), 3);
  EXPECT_EQ(level_param(tex.id, 0, GL_TEXTURE_HEIGHT), 2);
  EXPECT_EQ(level_param(tex.id, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_SRGB8);
  EXPECT_EQ(tex_param(tex.id, GL_TEXTURE_IMMUTABLE_LEVELS), 2);  // floor(log2 3) + 1
  EXPECT_EQ(tex_param(tex.id, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(tex_param(tex.id, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  EXPECT_EQ(tex_param(tex.id, GL_TEXTURE_WRAP_S), GL_REPEAT);
  EXPECT_EQ(tex_param(tex.id, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);

  // Rows come back bottom-up: the PNG's bottom row is row 0.
  const std::vector<std::uint8_t> bottom_first = {
      1, 2, 3, 4, 5, 6, 7, 8, 9, 255, 0, 0, 0, 255, 0, 0, 0, 255,
  };
  EXPECT_EQ(read_level(tex.id, 0, GL_RGB, 18), bottom_first);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"info|loaded texture mem:rgb (3x2 -> 3x2, 3 channels)"});
}

TEST(Texture2d, ShrinksWideImagesToTheWidthLimitInLinearLight) {
  ZELVO_REQUIRE_GL();
  test::LogCapture log;
  // 4 x 2 RGBA, each 2x2 block a checker of black and white; alpha 0/0/1/1.
  std::vector<std::uint8_t> px;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      const std::uint8_t c = (x + y) % 2 == 0 ? 0 : 255;
      px.insert(px.end(), {c, c, c, static_cast<std::uint8_t>(y)});
    }
  }
  GlTexture tex = load_texture_2d(png_blob("mem:checker", 4, 2, 4, px), 4, GL_SRGB8_ALPHA8, GL_RGBA, 2);
  EXPECT_EQ(level_param(tex.id, 0, GL_TEXTURE_WIDTH), 2);
  EXPECT_EQ(level_param(tex.id, 0, GL_TEXTURE_HEIGHT), 1);
  EXPECT_EQ(level_param(tex.id, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_SRGB8_ALPHA8);
  EXPECT_EQ(tex_param(tex.id, GL_TEXTURE_IMMUTABLE_LEVELS), 2);
  // The limit of 2 halves 4x2 to 2x1. Each block has two black and two white texels, a mean of 0.5
  // in linear light, which encodes to 188; alpha is averaged as bytes, (0 + 0 + 1 + 1 + 2) / 4 = 1
  // in whole numbers.
  const std::vector<std::uint8_t> expected = {188, 188, 188, 1, 188, 188, 188, 1};
  EXPECT_EQ(read_level(tex.id, 0, GL_RGBA, 8), expected);
  EXPECT_TRUE(log.contains("info|loaded texture mem:checker (4x2 -> 2x1, 4 channels)")) << log.text();

  // A wider limit than the image changes nothing.
  GlTexture same = load_texture_2d(png_blob("mem:checker", 4, 2, 4, px), 4, GL_SRGB8_ALPHA8, GL_RGBA, 4);
  EXPECT_EQ(level_param(same.id, 0, GL_TEXTURE_WIDTH), 4);
  EXPECT_EQ(tex_param(same.id, GL_TEXTURE_IMMUTABLE_LEVELS), 3);
}

TEST(Texture2d, UndecodableBytesNameTheirSource) {
  ZELVO_REQUIRE_GL();
  AssetBlob junk{"zelvo.pak:sky.bg", {1, 2, 3, 4, 5, 6, 7, 8}};
  try {
    (void)load_texture_2d(junk, 3, GL_SRGB8, GL_RGB, 0);
    FAIL() << "expected a throw";
  } catch (const std::runtime_error& e) {
    const std::string msg = e.what();
    // rfind with position 0 is a starts-with test. The reason that follows the prefix is checked
    // only for being there.
    EXPECT_EQ(msg.rfind("failed to load texture 'zelvo.pak:sky.bg': ", 0), 0u) << msg;
    EXPECT_GT(msg.size(), std::string("failed to load texture 'zelvo.pak:sky.bg': ").size());
  }
  // The flip switch is off again: a later decode of a 1 x 2 image is not flipped.
  int w = 0, h = 0, n = 0;
  // The top row is all 9s and the bottom row all 1s, so a decode that still flipped would put 1
  // first.
  detail::StbiPixels p = detail::load_image(png_blob("m", 1, 2, 3, {9, 9, 9, 1, 1, 1}), &w, &h, &n, 3, false);
  EXPECT_EQ(p.get()[0], 9);
}

// GL refuses the storage of such an image; the texture would stay without it
// and sample as black behind a trail of GL errors.
TEST(Texture2d, ImagesBeyondTheGlSizeLimitFailWithTheirSource) {
  ZELVO_REQUIRE_GL();
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  ASSERT_GT(max_size, 0);
  struct Case {
    const char* what;
    int w, h, max_width;
  };
  // The limit of 512 cannot help the first image, whose width is already 1; a limit of 0 leaves
  // the second at full width. Both take the driver's own maximum and go one texel over it.
  for (const Case& c : {Case{"taller than the limit, narrow enough", 1, max_size + 1, 512},
                        Case{"wider than the limit, no width limit", max_size + 1, 1, 0}}) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> px(static_cast<std::size_t>(c.w) * c.h * 3, 128);
    const AssetBlob blob = png_blob("loose:tall.png", c.w, c.h, 3, px);
    expect_throw_message([&] { (void)load_texture_2d(blob, 3, GL_SRGB8, GL_RGB, c.max_width); },
                         fmt::format("texture 'loose:tall.png' of {}x{} exceeds the GL texture size "
                                     "limit of {}",
                                     c.w, c.h, max_size));
    // An error flag stays set until it is read, so GL_NO_ERROR here shows the image was refused
    // before GL was asked for storage.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// ---- baked cubemaps -------------------------------------------------------------

std::size_t face_bytes(int size, int level, int block) {
  // The side halves per level but stops at 1, and is rounded up to whole 4x4 blocks: size 8 at
  // level 3 has side 1, and (1 + 3) / 4 = 1 block.
  const int d = std::max(1, size >> level);
  const auto blocks = static_cast<std::size_t>((d + 3) / 4);
  return blocks * blocks * static_cast<std::size_t>(block);
}

// Builds a valid set indexed by level, then face. Each blob is filled with level * 6 + face, a
// value that differs from blob to blob in chains this short, so a block read back from GL shows
// which blob it came from.
BakedCubemapFaces exact_faces(const std::string& name, int size, int levels, int block) {
  BakedCubemapFaces faces(static_cast<std::size_t>(levels));
  for (int m = 0; m < levels; ++m) {
    for (int f = 0; f < 6; ++f) {
      AssetBlob& b = faces[static_cast<std::size_t>(m)][static_cast<std::size_t>(f)];
      b.source = fmt::format("test.pak:{}.face{}.mip{}", name, f, m);
      b.data.assign(face_bytes(size, m, block), static_cast<std::uint8_t>(m * 6 + f));
    }
  }
  return faces;
}

TEST(BakedCubemap, UploadsExactSizeFacesIntoAnImmutableCubemap) {
  ZELVO_REQUIRE_GL();
  struct Case {
    GLenum format;
    int block;
    int size;
  };
  for (const Case& c : {Case{GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, 8, 16},
                        Case{GL_COMPRESSED_RG_RGTC2, 16, 8},
                        Case{GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, 16, 4}}) {
    SCOPED_TRACE(c.format);
    test::LogCapture log;
    const int levels = std::bit_width(static_cast<unsigned>(c.size));
    GlTexture tex = load_compressed_cubemap_from_baked_faces(exact_faces("t", c.size, levels, c.block),
                                                              c.size, c.format);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(tex_param(tex.id, GL_TEXTURE_IMMUTABLE_LEVELS), levels);
    EXPECT_EQ(tex_param(tex.id, GL_TEXTURE_WRAP_R), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(tex_param(tex.id, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(level_param(tex.id, 0, GL_TEXTURE_INTERNAL_FORMAT), static_cast<GLint>(c.format));
    EXPECT_EQ(level_param(tex.id, levels - 1, GL_TEXTURE_WIDTH), 1);
    // Face 5 of the last level came from the last blob.
    std::vector<std::uint8_t> got(static_cast<std::size_t>(c.block));
    // The z offset picks the cube face. A 1x1 region is allowed although blocks cover 4x4, because
    // it spans the whole level. The case of size 16 has five levels and expects bytes of 4 * 6 + 5
    // = 29.
    glGetCompressedTextureSubImage(tex.id, levels - 1, 0, 0, 5, 1, 1, 1, c.block, got.data());
    EXPECT_EQ(got, std::vector<std::uint8_t>(static_cast<std::size_t>(c.block),
                                             static_cast<std::uint8_t>((levels - 1) * 6 + 5)));
    EXPECT_EQ(log.lines(), std::vector<std::string>{fmt::format(
                               "info|loaded compressed cubemap from 6 baked faces (face {}x{}, {} mips, "
                               "internal_format=0x{:x})",
                               c.size, c.size, levels, c.format)});
  }
}

TEST(BakedCubemap, EveryFaceOfTheWrongSizeIsNamed) {
  ZELVO_REQUIRE_GL();
  const int size = 8;
  const int levels = 4;
  const BakedCubemapFaces good = exact_faces("earth.albedo", size, levels, 8);
  for (int m = 0; m < levels; ++m) {
    for (int f = 0; f < 6; ++f) {
      for (bool longer : {false, true}) {
        BakedCubemapFaces faces = good;
        AssetBlob& bad = faces[static_cast<std::size_t>(m)][static_cast<std::size_t>(f)];
        // Taken before the change; bad refers into faces, so bad.data.size() in the message is the
        // altered length. At level 3 a byte too few reads as got 7, expected 8.
        const std::size_t expected = bad.data.size();
        if (longer) {
          bad.data.push_back(0);
        } else {
          bad.data.pop_back();
        }
        expect_throw_message(
            [&] { (void)load_compressed_cubemap_from_baked_faces(faces, size, GL_COMPRESSED_SRGB_S3TC_DXT1_EXT); },
            fmt::format("baked cubemap face 'test.pak:earth.albedo.face{}.mip{}' size mismatch: got {} bytes, "
                        "expected {} (mip {}, face {})",
                        f, m, bad.data.size(), expected, m, f));
      }
    }
  }
  // A level-0 face of a 512 cubemap: DXT1 needs 131072 bytes, BC7 262144.
  EXPECT_EQ(face_bytes(512, 0, 8), 131072u);
  // 512 / 4 = 128 blocks a side make 16384 blocks, at 8 or 16 bytes each.
  EXPECT_EQ(face_bytes(512, 0, 16), 262144u);
}

TEST(BakedCubemap, RefusesFormatsAndShapesGlCannotStore) {
  ZELVO_REQUIRE_GL();
  const BakedCubemapFaces four = exact_faces("c", 8, 4, 8);
  expect_throw_message([&] { (void)load_compressed_cubemap_from_baked_faces(four, 8, GL_RGBA8); },
                       "unsupported BCn internal_format 0x8058");
  struct Case {
    int size;
    std::size_t levels;
    int max_levels;
  };
  for (const Case& c : {Case{0, 1, 0}, Case{-8, 1, 0}, Case{8, 0, 4}, Case{8, 5, 4}, Case{1, 2, 1}}) {
    SCOPED_TRACE(c.size);
    // The faces are built for a size of at least 1, while the loader gets c.size as it stands.
    // Even with a level too many, each face has the length its level calls for, so the level count
    // alone is at fault there.
    BakedCubemapFaces faces = exact_faces("c", std::max(c.size, 1), static_cast<int>(c.levels), 8);
    expect_throw_message(
        [&] { (void)load_compressed_cubemap_from_baked_faces(faces, c.size, GL_COMPRESSED_RED_RGTC1); },
        fmt::format("baked cubemap of face size {} cannot hold {} mip levels (needs a positive size and 1 to "
                    "{} levels)",
                    c.size, c.levels, c.max_levels));
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(BakedCubemap, ReadsEveryFaceAndLevelFromThePak) {
  ZELVO_REQUIRE_GL();
  const int size = 4;
  const BakedCubemapFaces faces = exact_faces("earth.clouds", size, 3, 8);
  std::vector<test::PakEntry> entries;
  for (int m = 0; m < 3; ++m) {
    for (int f = 0; f < 6; ++f) {
      entries.push_back({fmt::format("earth.clouds.face{}.mip{}", f, m),
                         faces[static_cast<std::size_t>(m)][static_cast<std::size_t>(f)].data});
    }
  }
  {
    AssetStore store;
    test::load_test_pak(store, entries);
    // The loader gets only the name prefix and the size, so it has to work out the three levels
    // (4, 2, 1) and the entry names itself.
    GlTexture tex = detail::load_compressed_baked_cubemap(store, "earth.clouds", size, GL_COMPRESSED_RED_RGTC1);
    EXPECT_EQ(tex_param(tex.id, GL_TEXTURE_IMMUTABLE_LEVELS), 3);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  {
    std::vector<test::PakEntry> missing = entries;
    // Entries run level by level with six faces each, so index 9 is level 1, face 3, the name the
    // message must carry.
    missing.erase(missing.begin() + 6 + 3);  // face 3 of level 1
    AssetStore store;
    test::load_test_pak(store, missing);
    expect_throw_message(
        [&] { (void)detail::load_compressed_baked_cubemap(store, "earth.clouds", size, GL_COMPRESSED_RED_RGTC1); },
        "required asset not in pak: earth.clouds.face3.mip1");
  }
}

}  // namespace
}  // namespace zelvo
