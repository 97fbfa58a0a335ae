// The baked planet cubemaps go through the game's own loader: every face of
// every level lands where the loader puts it, and the GPU's decode of each
// level-0 face matches the reference CPU decode of the baked blocks.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets_io/asset_store.h"
#include "render/gl.h"
#include "render/texture.h"
#include "support/gl_context.h"
#include "tools/bc_decode.h"

namespace zelvo {
namespace {

struct BakedMap {
  const char* name;
  int size;
  GLenum format;
  test::DecodeFormat decode;
  int channels;   // channels the format carries
  int tolerance;  // largest per-channel difference allowed between decoders
};

// BC1 and BC4 leave the rounding of their interpolated entries to the
// decoder; BC7 interpolation is exact.
const BakedMap kMaps[] = {
    {"earth.albedo", 512, GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, test::DecodeFormat::kBc1, 3, 3},
    {"earth.clouds", 512, GL_COMPRESSED_RED_RGTC1, test::DecodeFormat::kBc4, 1, 2},
    {"earth.spec_mask", 512, GL_COMPRESSED_RED_RGTC1, test::DecodeFormat::kBc4, 1, 2},
    {"earth.water_material", 512, GL_COMPRESSED_RGBA_BPTC_UNORM, test::DecodeFormat::kBc7, 4, 0},
    {"earth.normal", 1024, GL_COMPRESSED_RG_RGTC2, test::DecodeFormat::kBc5, 2, 2},
    {"earth.vegetation", 1024, GL_COMPRESSED_RED_RGTC1, test::DecodeFormat::kBc4, 1, 2},
    {"earth.night_albedo", 512, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, test::DecodeFormat::kBc7, 4, 0},
};

std::string face_name(const char* map, int face, int mip) {
  return std::string(map) + ".face" + std::to_string(face) + ".mip" + std::to_string(mip);
}

TEST(BakedPlanetCubemaps, EveryFaceUploadsAndReadsBackAsTheCpuDecodes) {
  ZELVO_REQUIRE_GL();
  AssetStore store;
  ASSERT_TRUE(store.try_load_pak(std::filesystem::path(ZELVO_BINARY_DIR) / "zelvo.pak"));
  GLint pack = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (const BakedMap& m : kMaps) {
    SCOPED_TRACE(m.name);
    GlTexture tex = detail::load_compressed_baked_cubemap(store, m.name, m.size, m.format);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    int levels = 1;
    for (int s = m.size; s > 1; s >>= 1) ++levels;
    GLint immutable_levels = 0;
    glGetTextureParameteriv(tex.id, GL_TEXTURE_IMMUTABLE_LEVELS, &immutable_levels);
    EXPECT_EQ(immutable_levels, levels);

    for (int level = 0; level < levels; ++level) {
      const int d = std::max(1, m.size >> level);
      for (int face = 0; face < 6; ++face) {
        const std::vector<std::uint8_t>& baked = store.read_required(face_name(m.name, face, level).c_str()).data;
        // The compressed blocks come back unchanged from the face and level
        // they were meant for.
        std::vector<std::uint8_t> blocks(baked.size());
        glGetCompressedTextureSubImage(tex.id, level, 0, 0, face, d, d, 1, static_cast<GLsizei>(blocks.size()),
                                       blocks.data());
        ASSERT_TRUE(blocks == baked) << "face " << face << " level " << level;
        if (level != 0) continue;

        // The GPU's decode of the whole level-0 face.
        std::vector<std::uint8_t> gpu(static_cast<std::size_t>(d) * d * 4);
        glGetTextureSubImage(tex.id, 0, 0, 0, face, d, d, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                             static_cast<GLsizei>(gpu.size()), gpu.data());
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        const std::vector<std::uint8_t> cpu = test::decode_blocks(m.decode, baked, d, d);
        int worst = 0;
        for (std::size_t i = 0; i < cpu.size(); i += 4) {
          for (int c = 0; c < m.channels; ++c) worst = std::max(worst, std::abs(gpu[i + c] - cpu[i + c]));
        }
        EXPECT_LE(worst, m.tolerance) << "face " << face;
      }
    }
  }
  glPixelStorei(GL_PACK_ALIGNMENT, pack);
}

}  // namespace
}  // namespace zelvo
