// The sky bake: which way each cube face looks, what it allocates, how it
// fails. A test bake shader writes its own view direction, so a lookup of the
// baked cube along a known direction must give that direction back.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <stb_image_write.h>

#include "render/gl.h"
#include "render/gl_objects.h"
#include "render/passes/skybox_pass.h"
#include "render/shader_container.h"
#include "render/shader_program.h"
#include "support/gl_context.h"
#include "support/scoped_fs.h"
#include "support/log_capture.h"
#include "support/test_pak.h"

namespace zelvo {
namespace {

std::string read_source(const char* relative) {
  return test::read_text(std::filesystem::path(ZELVO_SOURCE_DIR) / relative);
}

test::PakEntry shader_asset(const std::string& id, const std::string& text) {
  return {id, encode_obfuscated_shader(id, text)};
}

void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* p = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

// A w x h PNG of one flat colour.
std::vector<std::uint8_t> flat_png(int w, int h, int channels, std::uint8_t value) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h * channels), value);
  std::vector<std::uint8_t> out;
  stbi_write_png_to_func(append_bytes, &out, w, h, channels, pixels.data(), w * channels);
  return out;
}

// Writes the face direction, shifted into the positive range the target can
// hold. Every image is read (a vanishing share of it) so that all seven
// inputs stay live.
const char* const kDirectionBake = R"(#version 450 core
in vec2 vUv;
out vec4 oColor;
uniform sampler2D uSkyBg;
uniform sampler2D uSkyOverlay;
uniform sampler2D uStarsBig;
uniform sampler2D uStarsSmall;
uniform vec3 uForward;
uniform vec3 uRight;
uniform vec3 uUp;
void main() {
  vec2 st = vUv * 2.0 - 1.0;
  vec3 d = normalize(uForward + st.x * uRight + st.y * uUp);
  vec3 images = textureLod(uSkyBg, vUv, 0.0).rgb + textureLod(uSkyOverlay, vUv, 0.0).rgb +
                textureLod(uStarsBig, vUv, 0.0).rgb + textureLod(uStarsSmall, vUv, 0.0).rgb;
  oColor = vec4(d + 1.0 + images * 1.0e-12, 1.0);
}
)";

// The same without the up axis: the bake must refuse it.
const char* const kNoUpBake = R"(#version 450 core
in vec2 vUv;
out vec4 oColor;
uniform sampler2D uSkyBg;
uniform sampler2D uSkyOverlay;
uniform sampler2D uStarsBig;
uniform sampler2D uStarsSmall;
uniform vec3 uForward;
uniform vec3 uRight;
uniform vec3 uUp;
void main() {
  vec3 images = textureLod(uSkyBg, vUv, 0.0).rgb + textureLod(uSkyOverlay, vUv, 0.0).rgb +
                textureLod(uStarsBig, vUv, 0.0).rgb + textureLod(uStarsSmall, vUv, 0.0).rgb;
  oColor = vec4(uForward + uRight * vUv.x + images * 1.0e-12 + 1.0, 1.0);
}
)";

// Looks the cube up along each direction of a storage buffer.
const char* const kSampleComp = R"(#version 450 core
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer Dirs { vec4 dirs[]; };
layout(std430, binding = 1) buffer Out { vec4 values[]; };
uniform samplerCube uCube;
void main() {
  uint i = gl_GlobalInvocationID.x;
  values[i] = textureLod(uCube, dirs[i].xyz, 0.0);
}
)";

std::vector<test::PakEntry> bake_pak(const char* bake_text) {
  return {
      shader_asset("shader.skybox.vert", read_source("shaders/skybox.vert")),
      shader_asset("shader.skybox_bake.frag", bake_text),
      {"sky.bg", flat_png(8, 4, 3, 40)},
      {"sky.overlay", flat_png(8, 4, 4, 80)},
      {"sky.stars_big", flat_png(4, 4, 4, 120)},
      {"sky.stars_small", flat_png(4, 4, 4, 160)},
  };
}

void drain_gl_errors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

class SkyBake : public ::testing::Test {
 protected:
  void SetUp() override {
    ZELVO_REQUIRE_GL();
    drain_gl_errors();
  }
  void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
};

TEST_F(SkyBake, EachFaceLooksWhereGlCubeLookupsExpectIt) {
  AssetStore store;
  test::load_test_pak(store, bake_pak(kDirectionBake));
  test::LogCapture log;
  constexpr int kSize = 32;
  const GlTexture cube = SkyboxPass::bake_sky_cubemap(store, kSize);
  EXPECT_TRUE(log.contains("info|skybox bake: filled 32x32 cubemap")) << log.text();

  // Face centres, points off-centre on both face axes of every face, and
  // directions near cube edges and corners.
  std::vector<glm::vec3> dirs = {{1, 0, 0},        {-1, 0, 0},      {0, 1, 0},        {0, -1, 0},
                                 {0, 0, 1},        {0, 0, -1},      {1, 0.4f, -0.6f}, {-1, -0.5f, 0.3f},
                                 {0.2f, 1, 0.7f},  {-0.6f, -1, 0.3f}, {0.5f, -0.3f, 1}, {-0.4f, 0.6f, -1},
                                 {1, 0.95f, 0.1f}, {0.9f, -0.9f, -1}, {-1, 0.98f, 0.97f}};
  std::vector<float> packed;
  for (glm::vec3& d : dirs) {
    d = glm::normalize(d);
    packed.insert(packed.end(), {d.x, d.y, d.z, 0.0f});
  }

  GlProgram sampler;
  {
    GlShader cs = compile_shader(GL_COMPUTE_SHADER, "cube_sample", kSampleComp);
    glAttachShader(sampler.id, cs.id);
    glLinkProgram(sampler.id);
    GLint ok = 0;
    glGetProgramiv(sampler.id, GL_LINK_STATUS, &ok);
    ASSERT_EQ(ok, GL_TRUE) << get_program_info_log(sampler.id);
  }
  GlBuffer in_buf, out_buf;
  const auto bytes = static_cast<GLsizeiptr>(packed.size() * sizeof(float));
  glNamedBufferData(in_buf.id, bytes, packed.data(), GL_STATIC_DRAW);
  glNamedBufferData(out_buf.id, bytes, nullptr, GL_STATIC_READ);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, in_buf.id);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, out_buf.id);
  glUseProgram(sampler.id);
  glUniform1i(glGetUniformLocation(sampler.id, "uCube"), 7);
  glBindTextureUnit(7, cube.id);
  glDispatchCompute(static_cast<GLuint>(dirs.size()), 1, 1);
  glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
  std::vector<float> got(packed.size());
  glGetNamedBufferSubData(out_buf.id, 0, bytes, got.data());
  glBindTextureUnit(7, 0);
  glUseProgram(0);

  for (std::size_t i = 0; i < dirs.size(); ++i) {
    const glm::vec3 back(got[i * 4] - 1.0f, got[i * 4 + 1] - 1.0f, got[i * 4 + 2] - 1.0f);
    // 11/10-bit floats and one texel of interpolation on a 32-texel face.
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(back[k], dirs[i][k], 0.05f) << "direction " << i << " component " << k;
    }
  }
}

// A panorama whose texels spell their own coordinates in linear light: red
// and green split as u : 1 - u, blue is t (t = 1 on the first row, which the
// loader turns into the top of the texture).
std::vector<std::uint8_t> coordinate_panorama(int w, int h) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w * h * 3));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
      const float t = 1.0f - (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
      const float linear[3] = {u, 1.0f - u, t};
      for (int k = 0; k < 3; ++k) {
        const float v =
            linear[k] <= 0.0031308f ? linear[k] * 12.92f : 1.055f * std::pow(linear[k], 1.0f / 2.4f) - 0.055f;
        px[static_cast<std::size_t>((y * w + x) * 3 + k)] = static_cast<std::uint8_t>(std::lround(v * 255.0f));
      }
    }
  }
  std::vector<std::uint8_t> out;
  stbi_write_png_to_func(append_bytes, &out, w, h, 3, px.data(), w * 3);
  return out;
}

// The game's bake lays the nebula panorama round the sky exactly once, by a
// plain turn: angles between any two sky directions come back unchanged
// between the panorama points they show. A panorama laid twice round, a
// mirror, or a stretch breaks this.
TEST_F(SkyBake, NebulaPanoramaCoversTheSkyOnceByATurn) {
  AssetStore store;
  test::load_test_pak(store, {
                                 shader_asset("shader.skybox.vert", read_source("shaders/skybox.vert")),
                                 shader_asset("shader.skybox_bake.frag", read_source("shaders/skybox_bake.frag")),
                                 {"sky.bg", coordinate_panorama(128, 64)},
                                 {"sky.overlay", flat_png(8, 4, 4, 0)},
                                 {"sky.stars_big", flat_png(4, 4, 4, 0)},
                                 {"sky.stars_small", flat_png(4, 4, 4, 0)},
                             });
  constexpr int kSize = 64;
  const GlTexture cube = SkyboxPass::bake_sky_cubemap(store, kSize);
  std::vector<float> faces(static_cast<std::size_t>(kSize * kSize * 6 * 4));
  glGetTextureImage(cube.id, 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(faces.size() * sizeof(float)), faces.data());

  // Every texel centre of every face, with the panorama point it shows.
  struct Sample {
    glm::vec3 sky, panorama;
  };
  std::vector<Sample> samples;
  for (int face = 0; face < 6; ++face) {
    const CubeFaceBasis& b = kCubeFaceBases[static_cast<std::size_t>(face)];
    for (int y = 0; y < kSize; y += 3) {
      for (int x = 0; x < kSize; x += 3) {
        const float s = (static_cast<float>(x) + 0.5f) / kSize * 2.0f - 1.0f;
        const float t = (static_cast<float>(y) + 0.5f) / kSize * 2.0f - 1.0f;
        const auto decoded_u = [&](int tx, int ty) {
          const float* p = &faces[((static_cast<std::size_t>(face) * kSize + ty) * kSize + tx) * 4];
          return p[0] / std::max(p[0] + p[1], 1e-12f);
        };
        const float* p = &faces[((static_cast<std::size_t>(face) * kSize + y) * kSize + x) * 4];
        const float sum = p[0] + p[1];
        ASSERT_GT(sum, 0.0f) << "face " << face;
        const float pu = p[0] / sum, pt = p[2] / sum;
        // Round the wrap the filter blends the two ends of the ramp (and
        // round the poles u turns fast): only smooth neighbourhoods count.
        const float right_u = decoded_u(std::min(x + 1, kSize - 1), y);
        const float up_u = decoded_u(x, std::min(y + 1, kSize - 1));
        if (std::fabs(right_u - pu) > 0.04f || std::fabs(up_u - pu) > 0.04f) continue;
        const float lon = (pu - 0.5f) * 6.2831853f, lat = (pt - 0.5f) * 3.1415927f;
        samples.push_back({glm::normalize(b.forward + s * b.right + t * b.up),
                           {std::cos(lat) * std::sin(lon), std::sin(lat), -std::cos(lat) * std::cos(lon)}});
      }
    }
  }
  ASSERT_GT(samples.size(), 2000u);
  float worst = 0.0f;
  for (std::size_t i = 0; i < samples.size(); i += 7) {
    for (std::size_t j = i + 1; j < samples.size(); j += 5) {
      const float sky = std::acos(std::clamp(glm::dot(samples[i].sky, samples[j].sky), -1.0f, 1.0f));
      const float pano = std::acos(std::clamp(glm::dot(samples[i].panorama, samples[j].panorama), -1.0f, 1.0f));
      worst = std::max(worst, std::fabs(sky - pano));
    }
  }
  // 11/10-bit floats and the ramp's 8-bit steps: a few degrees at most.
  EXPECT_LT(worst * 57.29578f, 6.0f);
}

TEST_F(SkyBake, AllocatesAFullChainOfSmallFloatLevels) {
  AssetStore store;
  test::load_test_pak(store, bake_pak(kDirectionBake));
  const struct {
    int size, levels;
  } cases[] = {{1, 1}, {16, 5}, {24, 5}, {64, 7}};
  for (const auto& c : cases) {
    const GlTexture cube = SkyboxPass::bake_sky_cubemap(store, c.size);
    GLint levels = 0, format = 0, width = 0, min_filter = 0, mag_filter = 0, wrap_r = 0;
    glGetTextureParameteriv(cube.id, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
    glGetTextureLevelParameteriv(cube.id, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTextureLevelParameteriv(cube.id, 0, GL_TEXTURE_WIDTH, &width);
    glGetTextureParameteriv(cube.id, GL_TEXTURE_MIN_FILTER, &min_filter);
    glGetTextureParameteriv(cube.id, GL_TEXTURE_MAG_FILTER, &mag_filter);
    glGetTextureParameteriv(cube.id, GL_TEXTURE_WRAP_R, &wrap_r);
    EXPECT_EQ(levels, c.levels) << c.size;
    EXPECT_EQ(levels, full_mip_levels(c.size)) << c.size;
    EXPECT_EQ(format, GL_R11F_G11F_B10F) << c.size;
    EXPECT_EQ(width, c.size);
    EXPECT_EQ(min_filter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(mag_filter, GL_LINEAR);
    EXPECT_EQ(wrap_r, GL_CLAMP_TO_EDGE);
    // The smallest level comes from the mipmap build, not from a draw: the
    // average of a face that holds direction + 1 stays inside (0, 2].
    std::vector<float> last(3);
    glGetTextureSubImage(cube.id, c.levels - 1, 0, 0, 4, 1, 1, 1, GL_RGB, GL_FLOAT,
                         static_cast<GLsizei>(last.size() * sizeof(float)), last.data());
    for (float v : last) {
      EXPECT_GT(v, 0.0f) << c.size;
      EXPECT_LE(v, 2.01f) << c.size;
    }
  }
  // The bake leaves the state the rest of start-up expects.
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  GLboolean depth_mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
  EXPECT_EQ(depth_mask, GL_TRUE);
  GLint fbo = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
  EXPECT_EQ(fbo, 0);
}

TEST_F(SkyBake, FailuresThrowAndLeaveNothingHalfDone) {
  const struct {
    const char* what;
    const char* bake_shader;
    int size;
    const char* message_part;
  } cases[] = {
      {"a bake shader without one of its inputs", kNoUpBake, 16, "uUp"},
      {"a face size of zero", kDirectionBake, 0, "skybox bake: face size 0"},
      {"a negative face size", kDirectionBake, -8, "skybox bake: face size -8"},
  };
  for (const auto& c : cases) {
    AssetStore store;
    test::load_test_pak(store, bake_pak(c.bake_shader));
    const GLboolean depth_test_before = glIsEnabled(GL_DEPTH_TEST);
    GLint fbo_before = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo_before);
    try {
      (void)SkyboxPass::bake_sky_cubemap(store, c.size);
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << c.what << ": " << e.what();
    }
    // These fail before any state is touched.
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), depth_test_before) << c.what;
    GLint fbo_after = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo_after);
    EXPECT_EQ(fbo_after, fbo_before) << c.what;
  }
  // A pak without a shader stage fails before any image is read.
  AssetStore empty;
  test::load_test_pak(empty, {{"sky.bg", flat_png(8, 4, 3, 40)}});
  EXPECT_THROW((void)SkyboxPass::bake_sky_cubemap(empty, 16), std::runtime_error);
}

}  // namespace
}  // namespace zelvo
