// The sky pass on the game's own data: what a frame's sky draw leaves in the
// target, and the opt-in pictures of it (ZELVO_GALLERY_DIR).

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include "render/gl.h"
#include "render/gl_objects.h"
#include "render/passes/skybox_pass.h"
#include "render/passes/display_png.h"
#include "support/gl_context.h"

namespace zelvo {
namespace {

constexpr GLintptr kInvSkyViewProjOffset = 192;  // in the 448-byte frame block
constexpr GLsizeiptr kFrameBlockSize = 448;

void drain_gl_errors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

// The rotation-only camera the frame builds for the sky: looking along
// `forward` with `up` as the hint.
glm::mat4 inv_sky_view_proj(glm::vec3 forward, glm::vec3 up, float fov_degrees, float aspect) {
  const glm::mat4 view = glm::lookAt(glm::vec3(0.0f), forward, up);
  const glm::mat4 proj = glm::perspective(glm::radians(fov_degrees), aspect, 0.05f, 100.0f);
  return glm::inverse(proj * glm::mat4(glm::mat3(view)));
}

// A colour target with a frame block holding only what the sky reads.
struct SkyTarget {
  int width, height;
  GlTexture color{GL_TEXTURE_2D};
  GlFramebuffer fbo;
  GlBuffer frame_block;

  SkyTarget(int w, int h) : width(w), height(h) {
    glTextureStorage2D(color.id, 1, GL_RGBA16F, w, h);
    glNamedFramebufferTexture(fbo.id, GL_COLOR_ATTACHMENT0, color.id, 0);
    std::vector<std::uint8_t> zero(kFrameBlockSize, 0);
    glNamedBufferData(frame_block.id, kFrameBlockSize, zero.data(), GL_DYNAMIC_DRAW);
  }

  std::vector<float> draw(SkyboxPass& sky, const glm::mat4& inv_vp, const glm::mat4& sky_rotation) {
    glNamedBufferSubData(frame_block.id, kInvSkyViewProjOffset, 64, glm::value_ptr(inv_vp));
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, frame_block.id);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.id);
    glViewport(0, 0, width, height);
    const float clear[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    glClearNamedFramebufferfv(fbo.id, GL_COLOR, 0, clear);
    sky.render(sky_rotation);
    std::vector<float> px(static_cast<std::size_t>(width * height * 4));
    glGetTextureImage(color.id, 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(px.size() * sizeof(float)), px.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return px;
  }
};

AssetStore game_store() {
  AssetStore store;
  EXPECT_TRUE(store.try_load_pak(ZELVO_BINARY_DIR "/zelvo.pak")) << "the build bakes zelvo.pak";
  return store;
}

float luminance(const float* p) { return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]; }

TEST(SkyboxPass, DrawsFiniteDarkSkyInEveryPixelFromEveryDirection) {
  ZELVO_REQUIRE_GL();
  drain_gl_errors();
  AssetStore store = game_store();
  SkyboxPass sky(store, 64);
  GLint bound = 0;
  glActiveTexture(GL_TEXTURE0 + kSkyCubeUnit);
  glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
  glActiveTexture(GL_TEXTURE0);
  EXPECT_EQ(static_cast<GLuint>(bound), sky.cubemap.id);

  SkyTarget target(48, 27);
  const struct {
    glm::vec3 forward, up;
    float fov;
    glm::mat4 sky_rotation;
  } views[] = {
      {{0, -0.86f, -0.5f}, {0, 0, -1}, 54.0f, glm::mat4(1.0f)},  // the chase camera, down at the ship
      {{1, 0, 0}, {0, 1, 0}, 70.0f, glm::mat4(1.0f)},
      {{0, 1, 0}, {0, 0, -1}, 70.0f, glm::rotate(glm::mat4(1.0f), 2.0f, glm::vec3(0.3f, 1.0f, 0.1f))},
      {{-0.577f, 0.577f, -0.577f}, {0, 1, 0}, 54.0f, glm::rotate(glm::mat4(1.0f), -0.7f, glm::vec3(1, 0, 0))},
      // A degenerate camera: every pixel still gets a finite colour.
      {{0, 0, 1}, {0, 0, 1}, 54.0f, glm::mat4(1.0f)},
  };
  for (const auto& v : views) {
    const std::vector<float> px = target.draw(sky, inv_sky_view_proj(v.forward, v.up, v.fov, 48.0f / 27.0f),
                                              v.sky_rotation);
    float sum = 0.0f;
    for (std::size_t i = 0; i < px.size(); i += 4) {
      for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(std::isfinite(px[i + k])) << "pixel " << i / 4;
        ASSERT_GE(px[i + k], 0.0f) << "pixel " << i / 4 << " not drawn";
      }
      sum += luminance(&px[i]);
    }
    // Deep space: something shows, but far below a lit surface.
    const float mean = sum / static_cast<float>(px.size() / 4);
    EXPECT_GT(mean, 0.0005f);
    EXPECT_LT(mean, 0.1f);
  }
  const PassState& last = gl_state_cache().last;
  EXPECT_FALSE(last.depth_test);
  EXPECT_FALSE(last.depth_write);
  EXPECT_EQ(last.blend, 0);
  EXPECT_EQ(last.cull, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The sky has a focal point: a bright region (the galaxy's band and core)
// standing out of a dark sky, not clouds spread evenly like wallpaper.
TEST(SkyboxPass, BakedSkyHasABrightRegionOverADarkSky) {
  ZELVO_REQUIRE_GL();
  drain_gl_errors();
  AssetStore store = game_store();
  const GlTexture cube = SkyboxPass::bake_sky_cubemap(store, 128);
  // A level where single stars are averaged away and the clouds remain.
  constexpr int kLevel = 3, kSize = 128 >> kLevel;
  std::vector<float> faces(static_cast<std::size_t>(kSize * kSize * 6 * 4));
  glGetTextureImage(cube.id, kLevel, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(faces.size() * sizeof(float)),
                    faces.data());
  std::vector<float> lum;
  for (std::size_t i = 0; i < faces.size(); i += 4) lum.push_back(luminance(&faces[i]));
  std::sort(lum.begin(), lum.end());
  const float median = lum[lum.size() / 2];
  const float bright = lum[lum.size() * 98 / 100];
  EXPECT_GT(bright, 10.0f * median) << "median " << median << ", top 2 % from " << bright;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---- opt-in pictures ------------------------------------------------------


TEST(SkyGallery, SkyFromSeveralDirections) {
  const char* dir = std::getenv("ZELVO_GALLERY_DIR");
  if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "set ZELVO_GALLERY_DIR to write the pictures";
  ZELVO_REQUIRE_GL();
  drain_gl_errors();
  std::filesystem::create_directories(dir);
  AssetStore store = game_store();
  SkyboxPass sky(store, kSkyCubeSize);
  SkyTarget target(1280, 720);
  const struct {
    const char* name;
    glm::vec3 forward, up;
    float fov;
  } views[] = {
      {"chase", {0, -0.86f, -0.5f}, {0, 0, -1}, 54.0f},
      {"horizon-x", {1, 0, 0}, {0, 1, 0}, 70.0f},
      {"up", {0, 1, 0}, {0, 0, -1}, 70.0f},
      {"corner", {0.577f, 0.577f, 0.577f}, {0, 1, 0}, 70.0f},
      // The galaxy's core, the brightest part of the sky.
      {"core", {0.0f, -0.5f, -0.866f}, {0, 1, 0}, 70.0f},
      // The far side, where the two ends of the nebula panorama meet.
      {"wrap-zoom", {0.0f, 0.5f, 0.866f}, {0, 1, 0}, 25.0f},
      // Straight at one of the panorama's poles: a pinch would show here.
      {"pole-zoom", {-0.5f, 0.75f, -0.433f}, {0, 1, 0}, 25.0f},
      // Narrow views straight at a cube edge and a cube corner: seams show here.
      {"edge-zoom", {1, 0, 1}, {0, 1, 0}, 20.0f},
      {"corner-zoom", {-0.577f, -0.577f, 0.577f}, {0, 1, 0}, 20.0f},
  };
  for (const auto& v : views) {
    const std::vector<float> px = target.draw(sky, inv_sky_view_proj(v.forward, v.up, v.fov, 1280.0f / 720.0f),
                                              glm::mat4(1.0f));
    const std::string path = (std::filesystem::path(dir) / (std::string("sky-") + v.name + ".png")).string();
    ASSERT_TRUE(test::write_display_png(path, 1280, 720, px)) << path;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace zelvo
