#pragma once
// A small off-screen target, a fixed camera in the frame uniform block and
// the baked game pak, for the GL tests of the effect passes.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include "assets_io/asset_store.h"
#include "render/frame_view.h"
#include "render/gl.h"
#include "render/gl_objects.h"
#include "support/gl_context.h"
#include "support/gl_test.h"
#include <cstdio>
#include <algorithm>

namespace zelvo::test {

// The camera of these tests: 3 units out on +Z looking at the origin, square.
struct TestCamera {
  glm::vec3 eye{0.0f, 0.0f, 3.0f};
  glm::mat4 view = glm::lookAt(glm::vec3(0.0f, 0.0f, 3.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
  glm::mat4 proj = glm::perspective(glm::radians(60.0f), 1.0f, 0.05f, 100.0f);
  glm::mat4 view_proj = proj * view;
  glm::vec3 right{1.0f, 0.0f, 0.0f};
  glm::vec3 up{0.0f, 1.0f, 0.0f};

  // The game's chase camera above the ship, looking down at it.
  static TestCamera chase(float aspect) {
    TestCamera c;
    c.eye = {0.0f, 4.35f, 1.15f};
    c.view = glm::lookAt(c.eye, glm::vec3(0.0f, 2.48f, 0.0f), glm::vec3(0.0f, 0.0f, -1.0f));
    c.proj = glm::perspective(glm::radians(54.0f), aspect, 0.05f, 100.0f);
    c.view_proj = c.proj * c.view;
    c.right = {c.view[0][0], c.view[1][0], c.view[2][0]};
    c.up = {c.view[0][1], c.view[1][1], c.view[2][1]};
    return c;
  }

  FrameView frame_view(int size) const { return frame_view(size, size); }
  FrameView frame_view(int width, int height) const {
    FrameView v{};
    v.viewport_width = width;
    v.viewport_height = height;
    v.eye = eye;
    v.proj = proj;
    v.view = view;
    v.view_proj = view_proj;
    v.right = right;
    v.up = up;
    return v;
  }

  // Pixel of a render-space point, origin at the bottom-left as glReadPixels has it.
  glm::vec2 pixel(glm::vec3 p, int size) const {
    const glm::vec4 c = view_proj * glm::vec4(p, 1.0f);
    return (glm::vec2(c) / c.w * 0.5f + 0.5f) * static_cast<float>(size);
  }
};

// The frame block: the fields these passes read, at their std140 offsets.
inline std::vector<std::uint8_t> frame_block_bytes(const TestCamera& cam, int width, int height,
                                                   float time) {
  std::vector<std::uint8_t> b(448, 0);
  auto put = [&b](std::size_t offset, const void* data, std::size_t bytes) {
    std::memcpy(b.data() + offset, data, bytes);
  };
  put(0, glm::value_ptr(cam.view_proj), 64);
  put(64, glm::value_ptr(cam.view), 64);
  put(128, glm::value_ptr(cam.proj), 64);
  put(256, glm::value_ptr(cam.eye), 12);
  put(268, &time, 4);
  put(288, glm::value_ptr(cam.right), 12);
  put(304, glm::value_ptr(cam.up), 12);
  const glm::vec2 viewport(static_cast<float>(width), static_cast<float>(height));
  put(320, glm::value_ptr(viewport), 8);
  put(336, glm::value_ptr(viewport), 8);
  return b;
}

// A square RGBA16F colour target with a depth buffer, bound for drawing.
class EffectTarget {
 public:
  explicit EffectTarget(int size, const TestCamera& cam = {}, float time = 0.0f)
      : EffectTarget(size, size, cam, time) {}

  EffectTarget(int width, int height, const TestCamera& cam, float time)
      : size_(width), height_(height), color_(GL_TEXTURE_2D), depth_(GL_TEXTURE_2D) {
    glTextureStorage2D(color_.id, 1, GL_RGBA16F, width, height);
    glTextureStorage2D(depth_.id, 1, GL_DEPTH24_STENCIL8, width, height);
    glNamedFramebufferTexture(fbo_.id, GL_COLOR_ATTACHMENT0, color_.id, 0);
    glNamedFramebufferTexture(fbo_.id, GL_DEPTH_STENCIL_ATTACHMENT, depth_.id, 0);
    const auto block = frame_block_bytes(cam, width, height, time);
    glNamedBufferData(ubo_.id, static_cast<GLsizeiptr>(block.size()), block.data(), GL_DYNAMIC_DRAW);
    bind();
    clear();
  }

  void bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_.id);
    glViewport(0, 0, size_, height_);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo_.id);
  }

  void clear(glm::vec4 color = glm::vec4(0.0f)) const {
    const float black[4] = {color.r, color.g, color.b, color.a};
    const float far = 1.0f;
    // A pass leaves depth writes off, and a clear obeys the depth mask.
    glDepthMask(GL_TRUE);
    gl_state_cache().invalidate();
    glClearNamedFramebufferfv(fbo_.id, GL_COLOR, 0, black);
    glClearNamedFramebufferfv(fbo_.id, GL_DEPTH, 0, &far);
  }

  // RGBA floats, rows from the bottom.
  std::vector<float> read() const {
    std::vector<float> px(static_cast<std::size_t>(size_) * static_cast<std::size_t>(height_) * 4);
    glGetTextureImage(color_.id, 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(px.size() * sizeof(float)),
                      px.data());
    return px;
  }

  int size() const { return size_; }
  GLuint color_texture() const { return color_.id; }
  int height() const { return height_; }
  GLuint fbo() const { return fbo_.id; }

 private:
  int size_;
  int height_;
  GlFramebuffer fbo_;
  GlTexture color_;
  GlTexture depth_;
  GlBuffer ubo_;
};

struct PixelStats {
  bool all_finite = true;
  float max_luma = 0.0f;
  glm::vec2 centroid{0.0f};  // luma-weighted, pixels from the bottom-left
  std::size_t lit = 0;       // pixels with luma above 0.01
};

inline PixelStats pixel_stats(const std::vector<float>& px, int size, int height = -1) {
  if (height < 0) height = size;
  PixelStats s;
  double sum = 0.0, sx = 0.0, sy = 0.0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < size; ++x) {
      const float* p = &px[(static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)) * 4];
      for (int c = 0; c < 4; ++c) {
        if (!std::isfinite(p[c])) s.all_finite = false;
      }
      const float luma = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
      if (!std::isfinite(luma)) continue;
      s.max_luma = std::max(s.max_luma, luma);
      if (luma > 0.01f) ++s.lit;
      const double l = static_cast<double>(luma);
      sum += l;
      sx += l * (x + 0.5);
      sy += l * (y + 0.5);
    }
  }
  if (sum > 0.0) s.centroid = glm::vec2(static_cast<float>(sx / sum), static_cast<float>(sy / sum));
  return s;
}

// The pak the build baked from shaders/ (and the rest of the game data).
inline AssetStore& game_assets() {
  static AssetStore* store = [] {
    auto* s = new AssetStore();
    s->try_load_pak(ZELVO_BINARY_DIR "/zelvo.pak");
    return s;
  }();
  return *store;
}

// Base of the effect pass tests: the pak must be there, and the state cache
// starts and ends each test unknown, since the passes and the tests both
// change GL state behind its back.
class EffectPassGl : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_FALSE(game_assets().entries.empty()) << "the baked pak is missing";
    gl_state_cache().invalidate();
  }
  void TearDown() override {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl_state_cache().invalidate();
    GlTest::TearDown();
  }
};

}  // namespace zelvo::test
