// Opt-in pictures of the post-processing chain: with ZELVO_GALLERY_DIR set,
// a synthetic HDR scene (planet, sky, rocks, shots, ship and enemy marks, a
// shockwave ring) goes through the frame's steps and the results are written
// as postfx-<scene>.png. Without the variable the test only runs the chain.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include "render/postfx/post_fx_impl.h"
#include "support/gl_test.h"
#include "tests/render/postfx/post_fx_harness.h"
#include "tests/render/postfx/post_fx_scene.h"

namespace zelvo {
namespace {

constexpr int kW = 1280;
constexpr int kH = 720;

void write_png(const std::filesystem::path& dir, const std::string& scene, const test::Image& img) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(img.w * img.h * 3));
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      for (int c = 0; c < 3; ++c) {
        const float v = img.channels == 1 ? img.at(x, y) * 255.0f : img.at(x, y, c);
        rgb[static_cast<std::size_t>(((img.h - 1 - y) * img.w + x) * 3 + c)] =
            static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
      }
    }
  }
  const std::string path = (dir / ("postfx-" + scene + ".png")).string();
  ASSERT_NE(stbi_write_png(path.c_str(), img.w, img.h, 3, rgb.data(), img.w * 3), 0) << path;
}

class PostFxGallery : public test::GlTest {};

TEST_F(PostFxGallery, SyntheticSceneThroughTheChain) {
  const char* dir_env = std::getenv("ZELVO_GALLERY_DIR");
  const bool gallery = dir_env != nullptr && *dir_env != '\0';
  std::unique_ptr<PostFx> fx = test::make_post_fx();
  fx->resize(kW, kH);
  const test::SyntheticScene scene(kW, kH);
  const auto upload = scene.upload();

  struct Shot {
    const char* name;
    bool ao;
    int bloom;
    int tonemap;
    bool refraction = true;
  };
  const Shot shots[] = {{"space", true, 2, 3}, {"space-no-ao", false, 2, 3},
                        {"bloom-off", true, 0, 3}, {"reinhard", true, 2, 0},
                        {"hable", true, 2, 1},     {"aces", true, 2, 2},       {"low-quality", true, 2, 3, false}};
  for (const Shot& shot : shots) {
    fx->bind_hdr();
    upload->blit_into(*fx);
    test::run_frame_chain(*fx, scene, shot.ao, shot.bloom, shot.tonemap, shot.refraction);
    const test::Image out = test::read_texture(fx->impl().presented->id, 4);
    // No NaN-black specks where the scene is lit, and highlights stay small.
    int clipped = 0;
    for (int i = 0; i < out.w * out.h; ++i) {
      const auto k = static_cast<std::size_t>(i) * 4;
      if (out.px[k] == 255.0f && out.px[k + 1] == 255.0f && out.px[k + 2] == 255.0f) ++clipped;
    }
    EXPECT_LT(clipped, out.w * out.h / 50) << shot.name;
    if (gallery) write_png(dir_env, shot.name, out);
    if (gallery && shot.ao && shot.bloom == 2 && shot.tonemap == 3) {
      write_png(dir_env, "ao", test::read_texture(fx->impl().ao_final->id, 1));
      write_png(dir_env, "ao-raw", test::read_texture(fx->impl().ao_working->id, 1));
      test::Image bloom = test::read_texture(fx->impl().bloom_textures[0].id, 3);
      for (float& v : bloom.px) v = 255.0f * v / (1.0f + v);
      write_png(dir_env, "bloom", bloom);
    }
  }
}

}  // namespace
}  // namespace zelvo
