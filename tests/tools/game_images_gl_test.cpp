// The baked planet cubemaps go through the game's own loader: every face of
// every level lands where the loader puts it, and the GPU's decode of each
// level-0 face matches the reference CPU decode of the baked blocks. BC7
// blocks of every partition of every partitioned mode decode on the GPU as on
// the CPU, which pins the partition and anchor tables both share.

#include <algorithm>
#include <cstring>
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
#include "tools/texgen/bc7_tables.h"
#include "tools/texgen/bc_encode.h"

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

// Bits [first, first + count) of a 128-bit block, LSB first.
unsigned block_bits(const std::uint8_t* block, int first, int count) {
  unsigned v = 0;
  for (int i = 0; i < count; ++i) v |= ((block[(first + i) >> 3] >> ((first + i) & 7)) & 1u) << i;
  return v;
}

TEST(Bc7Blocks, EveryPartitionOfEveryPartitionedModeDecodesOnTheGpuAsOnTheCpu) {
  ZELVO_REQUIRE_GL();
  // Block k of each fixture is cut by partition k (mode 0 addresses only
  // the first 16, so it cycles through them four times): the texels of each
  // subset are distinct points on that subset's own line through RGBA, so
  // partition k is the only one whose subsets each fit one line, and the
  // encoder must find it.
  const float base[3][4] = {{60, 40, 200, 230}, {200, 60, 40, 80}, {40, 200, 120, 150}};
  const float dir[3][4] = {{60, 0, 0, -30}, {0, 60, 0, 30}, {0, 0, 60, -20}};
  struct ModeCase {
    int mode;
    int tolerance;  // largest channel error after the round trip
  };
  const ModeCase modes[] = {{7, 12}, {1, 12}, {3, 12}, {0, 12}, {2, 12}};
  constexpr int kSide = 32;  // 8 x 8 blocks
  for (const ModeCase& mc : modes) {
    SCOPED_TRACE("mode " + std::to_string(mc.mode));
    const bake::bc7::ModeLayout& layout = bake::bc7::kModes[mc.mode];
    const bool opaque = layout.alpha_bits == 0;
    std::vector<std::uint8_t> src(kSide * kSide * 4), blocks(64 * 16);
    const int shapes = 1 << layout.partition_bits;
    for (int k = 0; k < 64; ++k) {
      const int part = k % shapes;
      std::uint8_t texels[64];
      int members[3] = {}, seen_so_far[3] = {};
      for (int i = 0; i < 16; ++i) ++members[bake::bc7::subset_of(layout.subsets, part, i)];
      for (int i = 0; i < 16; ++i) {
        const int s = bake::bc7::subset_of(layout.subsets, part, i);
        const float t = members[s] > 1 ? static_cast<float>(seen_so_far[s]++) / static_cast<float>(members[s] - 1) : 0.0f;
        for (int c = 0; c < 4; ++c) texels[i * 4 + c] = static_cast<std::uint8_t>(base[s][c] + t * dir[s][c] + 0.5f);
        if (opaque) texels[i * 4 + 3] = 255;
      }
      bake::encode_bc7_block(texels, blocks.data() + k * 16, 1u << mc.mode);
      EXPECT_EQ(block_bits(blocks.data() + k * 16, mc.mode + 1, layout.partition_bits), static_cast<unsigned>(part))
          << "partition " << part;
      const int bx = k % 8, by = k / 8;
      for (int j = 0; j < 4; ++j)
        std::memcpy(src.data() + ((by * 4 + j) * kSide + bx * 4) * 4, texels + j * 16, 16);
    }
    int seen[8] = {};
    const std::vector<std::uint8_t> cpu = test::decode_blocks(test::DecodeFormat::kBc7, blocks, kSide, kSide, seen);
    EXPECT_EQ(seen[mc.mode], 64);
    int worst = 0;
    for (std::size_t i = 0; i < src.size(); ++i) worst = std::max(worst, std::abs(cpu[i] - src[i]));
    EXPECT_LE(worst, mc.tolerance);

    GlTexture tex{GL_TEXTURE_2D};
    glTextureStorage2D(tex.id, 1, GL_COMPRESSED_RGBA_BPTC_UNORM, kSide, kSide);
    glCompressedTextureSubImage2D(tex.id, 0, 0, 0, kSide, kSide, GL_COMPRESSED_RGBA_BPTC_UNORM,
                                  static_cast<GLsizei>(blocks.size()), blocks.data());
    GLint pack = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<std::uint8_t> gpu(src.size());
    glGetTextureImage(tex.id, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(gpu.size()), gpu.data());
    glPixelStorei(GL_PACK_ALIGNMENT, pack);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (int k = 0; k < 64; ++k) {
      const int bx = k % 8, by = k / 8;
      int diff = 0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 16; ++i) {
          const std::size_t at = ((by * 4 + j) * kSide + bx * 4) * 4 + i;
          diff = std::max(diff, std::abs(gpu[at] - cpu[at]));
        }
      EXPECT_EQ(diff, 0) << "partition " << k;
    }
  }
}

}  // namespace
}  // namespace zelvo
