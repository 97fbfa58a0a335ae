#pragma once
// A small off-screen stage for the body passes: an HDR colour target with a
// depth-stencil buffer, the frame uniform block of a chase camera, light
// buffers (empty, or one light that every fragment sees), a lit shadow map and
// the game's rock textures on their fixed units, and the game's baked pak for
// the shaders; the display curve the picture tests show and measure HDR
// frames through; and the base fixture that gives each test a fresh stage.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include "assets_io/asset_store.h"
#include "render/frame_view.h"
#include "render/gl.h"
#include "render/gl_objects.h"
#include "render/passes/asteroid_pass.h"
#include "render/texture.h"
#include "sim/render_scene.h"
#include "support/gl_test.h"

namespace zelvo::test {

// An HDR value as the picture tests show it, 0..255: a plain filmic curve
// and the display gamma, not the game's grade.
inline float display_value(float hdr) {
  const float v = std::max(hdr, 0.0f) * 0.9f;
  const float t = (v * (2.51f * v + 0.03f)) / (v * (2.43f * v + 0.59f) + 0.14f);
  return std::pow(std::clamp(t, 0.0f, 1.0f), 1.0f / 2.2f) * 255.0f;
}

struct BodyFrame {
  int width = 0, height = 0;
  std::vector<float> color;           // RGBA, bottom row first
  std::vector<std::uint8_t> stencil;  // bottom row first

  int stencil_at(glm::ivec2 p) const { return stencil[static_cast<std::size_t>(p.y * width + p.x)]; }
  glm::vec4 color_at(glm::ivec2 p) const {
    const float* c = &color[4 * static_cast<std::size_t>(p.y * width + p.x)];
    return {c[0], c[1], c[2], c[3]};
  }
  bool all_finite() const {
    for (float v : color)
      if (!std::isfinite(v)) return false;
    return true;
  }
};

// Writes the frame through `display_value` as an RGB PNG, top row first.
inline bool write_body_png(const BodyFrame& f, const std::string& path) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(3 * f.width * f.height));
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      const glm::vec4 c = f.color_at({x, f.height - 1 - y});
      for (int k = 0; k < 3; ++k) {
        const auto v = static_cast<std::uint8_t>(display_value(c[k]) + 0.5f);
        rgb[static_cast<std::size_t>(3 * (y * f.width + x) + k)] = v;
      }
    }
  }
  return stbi_write_png(path.c_str(), f.width, f.height, 3, rgb.data(), f.width * 3) != 0;
}

class BodyScene {
 public:
  BodyScene(int width, int height) : width_(width), height_(height) {
    if (!store_.try_load_pak(ZELVO_BINARY_DIR "/zelvo.pak")) {
      error_ = "no baked pak at " ZELVO_BINARY_DIR "/zelvo.pak";
      return;
    }
    glTextureStorage2D(color_.id, 1, GL_RGBA32F, width, height);
    glTextureStorage2D(depth_.id, 1, GL_DEPTH24_STENCIL8, width, height);
    glNamedFramebufferTexture(fbo_.id, GL_COLOR_ATTACHMENT0, color_.id, 0);
    glNamedFramebufferTexture(fbo_.id, GL_DEPTH_STENCIL_ATTACHMENT, depth_.id, 0);
    if (glCheckNamedFramebufferStatus(fbo_.id, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      error_ = "incomplete framebuffer";
      return;
    }
    // Lights: none, but every block the lighting include declares is backed.
    for (GlBuffer* b : {&lights_, &clusters_, &cluster_lists_, &spheres_}) {
      std::vector<std::uint8_t> zeros(2u << 20, 0);
      glNamedBufferData(b->id, static_cast<GLsizeiptr>(zeros.size()), zeros.data(), GL_STATIC_DRAW);
    }
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 4, lights_.id);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 5, clusters_.id);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 6, cluster_lists_.id);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 8, spheres_.id);
    glNamedBufferData(frame_ubo_.id, 448, nullptr, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, frame_ubo_.id);

    glTextureStorage2D(shadow_.id, 1, GL_DEPTH_COMPONENT32F, 16, 16);
    glTextureParameteri(shadow_.id, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(shadow_.id, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTextureParameteri(shadow_.id, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTextureParameteri(shadow_.id, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    const float one = 1.0f;
    glClearTexImage(shadow_.id, 0, GL_DEPTH_COMPONENT, GL_FLOAT, &one);
    glBindTextureUnit(24, shadow_.id);

    // The game's own rock images (pak entry or loose file), repeating both ways.
    const char* rock_assets[3][2] = {{"asteroid.rock0", "assets/asteroids/1.jpg"},
                                     {"asteroid.rock1", "assets/asteroids/2.jpg"},
                                     {"asteroid.rock2", "assets/asteroids/3.jpg"}};
    for (int k = 0; k < 3; ++k) {
      try {
        rocks_[k] = load_texture_2d(store_.read(rock_assets[k][0], rock_assets[k][1]), 3, GL_SRGB8, GL_RGB, 512);
      } catch (const std::exception& e) {
        error_ = e.what();
        return;
      }
      glTextureParameteri(rocks_[k].id, GL_TEXTURE_WRAP_T, GL_REPEAT);
      glBindTextureUnit(static_cast<GLuint>(11 + k), rocks_[k].id);
    }
    set_camera({0.0f, 4.35f, 1.15f}, {0.0f, 2.48f, 0.0f}, {0.0f, 0.0f, -1.0f}, 54.0f);
  }

  bool ready() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const AssetStore& store() const { return store_; }
  glm::vec3 eye() const { return eye_; }
  const glm::mat4& view_proj() const { return view_proj_; }
  FrameView frame_view() const {
    FrameView v{};
    v.eye = eye_;
    v.view = view_;
    v.proj = proj_;
    v.view_proj = view_proj_;
    v.sun_dir = sun_dir_;
    return v;
  }

  void set_camera(glm::vec3 eye, glm::vec3 target, glm::vec3 up, float fov_degrees) {
    eye_ = eye;
    view_ = glm::lookAt(eye, target, up);
    proj_ = glm::perspective(glm::radians(fov_degrees), static_cast<float>(width_) / static_cast<float>(height_),
                             0.05f, 100.0f);
    view_proj_ = proj_ * view_;
    write_frame_block();
  }
  void set_sun(glm::vec3 dir) {
    sun_dir_ = glm::normalize(dir);
    write_frame_block();
  }
  // The sun's view-projection the shadow programs draw with.
  void set_light_view_proj(const glm::mat4& m) {
    light_view_proj_ = m;
    write_frame_block();
  }
  void set_time(float t) {
    time_ = t;
    write_frame_block();
  }
  void set_lighting_mode(int mode) {
    lighting_mode_ = mode;
    write_frame_block();
  }
  // One point light, listed in the only cluster there is (a 1x1x1 grid), or
  // none again.
  void set_point_light(const SceneLight& light) {
    glNamedBufferSubData(lights_.id, 0, sizeof(light), &light);
    const std::uint32_t record[2] = {1, 1};
    glNamedBufferSubData(clusters_.id, 0, sizeof(record), record);
    light_count_ = 1;
    write_frame_block();
  }
  void clear_point_lights() {
    light_count_ = 0;
    write_frame_block();
  }

  // The asteroid pass's draws for this camera, as the game builds them: cut to
  // its frustum and without what the planet hides.
  void assemble_asteroids(AsteroidPass& pass) const {
    pass.run_assemble(glm::mat4(1.0f), extract_frustum_planes(view_proj_), eye_,
                      compute_planet_occlusion_state(frame_view()));
  }
  void draw_asteroids(AsteroidPass& pass, const AsteroidPool& pool) const {
    pass.upload(pool);
    assemble_asteroids(pass);
    pass.submit_draws(pass.program.id);
  }

  // Binds the target, clears colour to transparent black, depth to 1, stencil to 0.
  void begin() {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_.id);
    glViewport(0, 0, width_, height_);
    glStencilMask(0xFF);
    glDepthMask(GL_TRUE);
    const float zero[4] = {0, 0, 0, 0};
    glClearNamedFramebufferfv(fbo_.id, GL_COLOR, 0, zero);
    glClearNamedFramebufferfi(fbo_.id, GL_DEPTH_STENCIL, 0, 1.0f, 0);
    gl_state_cache().invalidate();
  }

  BodyFrame read_back() const {
    BodyFrame f;
    f.width = width_;
    f.height = height_;
    f.color.resize(static_cast<std::size_t>(4 * width_ * height_));
    f.stencil.resize(static_cast<std::size_t>(width_ * height_));
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_.id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_FLOAT, f.color.data());
    glReadPixels(0, 0, width_, height_, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, f.stencil.data());
    return f;
  }

  // The pixel (bottom row 0) a render-space point projects to.
  glm::ivec2 project(glm::vec3 p) const {
    const glm::vec4 c = view_proj_ * glm::vec4(p, 1.0f);
    const glm::vec2 ndc = glm::vec2(c) / c.w;
    return {static_cast<int>((ndc.x * 0.5f + 0.5f) * static_cast<float>(width_)),
            static_cast<int>((ndc.y * 0.5f + 0.5f) * static_cast<float>(height_))};
  }

  // Whether something opaque was drawn at `p`.
  static bool covered(const BodyFrame& f, glm::ivec2 p) {
    if (p.x < 0 || p.y < 0 || p.x >= f.width || p.y >= f.height) return false;
    return f.color_at(p).a > 0.5f;
  }
  // The drawn pixels of a frame: how many, and their mean colour (zero when none).
  struct Coverage {
    std::size_t pixels = 0;
    glm::dvec3 mean{0.0};
  };
  static Coverage coverage(const BodyFrame& f) {
    Coverage c;
    glm::dvec3 sum(0.0);
    for (int y = 0; y < f.height; ++y) {
      for (int x = 0; x < f.width; ++x) {
        if (!covered(f, {x, y})) continue;
        sum += glm::dvec3(f.color_at({x, y}));
        ++c.pixels;
      }
    }
    if (c.pixels > 0) c.mean = sum / static_cast<double>(c.pixels);
    return c;
  }
  std::size_t covered_pixels() const { return coverage(read_back()).pixels; }

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  void write_frame_block() {
    std::uint8_t block[448] = {};
    auto put = [&block](std::size_t off, const void* p, std::size_t n) { std::memcpy(block + off, p, n); };
    put(0, glm::value_ptr(view_proj_), 64);
    put(64, glm::value_ptr(view_), 64);
    put(128, glm::value_ptr(proj_), 64);
    put(256, glm::value_ptr(eye_), 12);
    put(268, &time_, 4);
    put(272, glm::value_ptr(sun_dir_), 12);
    const float sun_w = 2.5f;
    put(284, &sun_w, 4);
    put(368, glm::value_ptr(light_view_proj_), 64);
    put(316, &light_count_, 4);
    const glm::vec2 size(static_cast<float>(width_), static_cast<float>(height_));
    put(320, glm::value_ptr(size), 8);
    put(328, &lighting_mode_, 4);
    put(336, glm::value_ptr(size), 8);
    // With a light, one cluster holds it for every fragment.
    const float one_cluster[5] = {0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    const float cluster[5] = {3.1575198f, 9.4590836f, 40.0f, 23.0f, 24.0f};
    put(344, light_count_ > 0 ? one_cluster : cluster, sizeof(cluster));
    glNamedBufferSubData(frame_ubo_.id, 0, 448, block);
  }

  AssetStore store_;
  std::string error_;
  int width_, height_;
  GlTexture color_{GL_TEXTURE_2D};
  GlTexture depth_{GL_TEXTURE_2D};
  GlFramebuffer fbo_;
  GlBuffer frame_ubo_, lights_, clusters_, cluster_lists_, spheres_;
  GlTexture shadow_{GL_TEXTURE_2D};
  GlTexture rocks_[3] = {GlTexture(GL_TEXTURE_2D), GlTexture(GL_TEXTURE_2D), GlTexture(GL_TEXTURE_2D)};
  glm::vec3 eye_{0.0f};
  glm::mat4 view_{1.0f}, proj_{1.0f}, view_proj_{1.0f}, light_view_proj_{1.0f};
  glm::vec3 sun_dir_ = glm::normalize(glm::vec3(0.8f, 0.4f, 0.6f));
  float time_ = 0.0f;
  std::int32_t lighting_mode_ = 0;
  std::int32_t light_count_ = 0;
};

// Base of the body pass GL tests: a fresh stage of the fixture's size for
// every test, gone before the GL error watch closes so that its deletes are
// watched too.
class BodySceneGl : public GlTest {
 protected:
  BodySceneGl(int width, int height) : width_(width), height_(height) {}
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    scene_ = std::make_unique<BodyScene>(width_, height_);
    ASSERT_TRUE(scene_->ready()) << scene_->error();
  }
  void TearDown() override {
    scene_.reset();
    GlTest::TearDown();
  }
  std::unique_ptr<BodyScene> scene_;

 private:
  int width_, height_;
};

}  // namespace zelvo::test
