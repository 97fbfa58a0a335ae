// The four translucent layers around the planet, drawn on the game's own data
// with a camera looking at the planet: where each one lands on screen, that
// no pixel is NaN, and how the scene's values move them. With
// ZELVO_GALLERY_DIR set it also writes pictures of them over the sky.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "render/gl.h"
#include "render/frame_view.h"
#include "render/gl_objects.h"
#include "render/mesh.h"
#include "render/mesh_builders.h"
#include "render/passes/cloud_pass.h"
#include "render/passes/display_png.h"
#include "render/passes/haze_pass.h"
#include "render/passes/moss_shell_pass.h"
#include "render/passes/shell_params.h"
#include "render/passes/shield_pass.h"
#include "render/passes/skybox_pass.h"
#include "render/shader_program.h"
#include "render/texture.h"
#include "sim/shield_cells.h"
#include "support/gl_context.h"

namespace zelvo {
namespace {

// Offsets in the 448-byte frame block of what these layers read.
constexpr GLintptr kViewProj = 0, kView = 64, kProj = 128, kInvSkyViewProj = 192, kEye = 256, kTime = 268,
                   kSunDir = 272, kSunW = 284, kRenderSize = 336, kClusterDims = 352;

void drain_gl_errors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

Mesh upload(const SphereMeshData& d) {
  return Mesh(d.vertices.data(), d.vertices.size(), d.indices.data(), d.indices.size());
}

struct Camera {
  glm::vec3 eye;
  glm::mat4 view, proj;
};

Camera look_at_planet(glm::vec3 eye, float fov, float aspect) {
  const glm::vec3 up = std::fabs(glm::normalize(eye).y) > 0.95f ? glm::vec3(0, 0, -1) : glm::vec3(0, 1, 0);
  return {eye, glm::lookAt(eye, glm::vec3(0.0f), up), glm::perspective(glm::radians(fov), aspect, 0.05f, 100.0f)};
}

// The frame block and HDR target the shell passes draw with.
struct ShellTargets {
  GlBuffer frame_block;
  GlTexture color{GL_TEXTURE_2D}, depth{GL_TEXTURE_2D};
  GlFramebuffer fbo;
};

// Everything the shell passes need around them: meshes, the planet cube maps
// on their units, a frame block, empty light buffers and an HDR target.
class ShellScene : public ::testing::Test {
 protected:
  static constexpr int kW = 160, kH = 90;

  void SetUp() override {
    ZELVO_REQUIRE_GL();
    drain_gl_errors();
    gl.emplace();
    ASSERT_TRUE(store.try_load_pak(ZELVO_BINARY_DIR "/zelvo.pak"));
    planet.emplace(upload(make_uv_sphere(96, 192)));
    shield_mesh.emplace(upload(make_icosphere(1.0f, 3)));
    albedo.emplace(detail::load_compressed_baked_cubemap(store, "earth.albedo", 512, 0x8C4C));
    clouds.emplace(detail::load_compressed_baked_cubemap(store, "earth.clouds", 512, 0x8DBB));
    vegetation.emplace(detail::load_compressed_baked_cubemap(store, "earth.vegetation", 1024, 0x8DBB));
    glBindTextureUnit(0, albedo->id);
    glBindTextureUnit(1, clouds->id);
    glBindTextureUnit(9, vegetation->id);

    std::vector<std::uint8_t> zero(448, 0);
    glNamedBufferData(gl->frame_block.id, 448, zero.data(), GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, gl->frame_block.id);
    std::vector<std::uint8_t> empty(4096, 0);
    for (GLuint binding : {4u, 5u, 6u, 8u}) {
      light_buffers.emplace_back();
      glNamedBufferData(light_buffers.back().id, 4096, empty.data(), GL_STATIC_DRAW);
      glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, light_buffers.back().id);
    }
    glTextureStorage2D(gl->color.id, 1, GL_RGBA16F, kW, kH);
    glTextureStorage2D(gl->depth.id, 1, GL_DEPTH24_STENCIL8, kW, kH);
    glNamedFramebufferTexture(gl->fbo.id, GL_COLOR_ATTACHMENT0, gl->color.id, 0);
    glNamedFramebufferTexture(gl->fbo.id, GL_DEPTH_STENCIL_ATTACHMENT, gl->depth.id, 0);
    set_camera(look_at_planet({0.0f, 1.2f, 6.0f}, 54.0f, float(kW) / float(kH)), 10.0f);
  }

  void TearDown() override {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  void put(GLintptr offset, const void* data, GLsizeiptr size) {
    glNamedBufferSubData(gl->frame_block.id, offset, size, data);
  }

  void set_camera(const Camera& c, float time) {
    camera = c;
    const glm::mat4 vp = c.proj * c.view;
    const glm::mat4 inv_sky = glm::inverse(c.proj * glm::mat4(glm::mat3(c.view)));
    const glm::vec3 sun = glm::normalize(glm::vec3(0.8f, 0.4f, 0.6f));
    const float sun_w = 2.5f;
    const glm::vec2 render_size(kW, kH);
    const glm::vec3 dims(40, 23, 24);
    put(kViewProj, glm::value_ptr(vp), 64);
    put(kView, glm::value_ptr(c.view), 64);
    put(kProj, glm::value_ptr(c.proj), 64);
    put(kInvSkyViewProj, glm::value_ptr(inv_sky), 64);
    put(kEye, glm::value_ptr(c.eye), 12);
    put(kTime, &time, 4);
    put(kSunDir, glm::value_ptr(sun), 12);
    put(kSunW, &sun_w, 4);
    put(kRenderSize, glm::value_ptr(render_size), 8);
    put(kClusterDims, glm::value_ptr(dims), 12);
  }

  void begin() {
    glBindFramebuffer(GL_FRAMEBUFFER, gl->fbo.id);
    glViewport(0, 0, kW, kH);
    const float black[4] = {0, 0, 0, 0};
    const float far_depth = 1.0f;
    gl_state_cache().apply(PassState{true, true, 0, 0});
    glClearNamedFramebufferfv(gl->fbo.id, GL_COLOR, 0, black);
    glClearNamedFramebufferfv(gl->fbo.id, GL_DEPTH, 0, &far_depth);
  }

  std::vector<float> read() {
    std::vector<float> px(static_cast<std::size_t>(kW * kH * 4));
    glGetTextureImage(gl->color.id, 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(px.size() * sizeof(float)), px.data());
    return px;
  }

  // Distance from the planet centre of the ray through pixel (x, y).
  float ray_miss_distance(int x, int y) const {
    const glm::mat4 inv = glm::inverse(camera.proj * camera.view);
    const glm::vec2 ndc((static_cast<float>(x) + 0.5f) / kW * 2.0f - 1.0f, (static_cast<float>(y) + 0.5f) / kH * 2.0f - 1.0f);
    const glm::vec4 far = inv * glm::vec4(ndc, 1.0f, 1.0f);
    const glm::vec3 dir = glm::normalize(glm::vec3(far) / far.w - camera.eye);
    const float t = -glm::dot(camera.eye, dir);
    return glm::length(camera.eye + dir * t);
  }

  struct Coverage {
    int inside_lit = 0, inside = 0, outside_lit = 0, non_finite = 0;
  };

  // Lit pixels well inside and well outside a sphere of `radius`.
  Coverage coverage(const std::vector<float>& px, float radius) const {
    Coverage c;
    const float margin = 0.06f;  // about two pixels at this distance
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const float* p = &px[static_cast<std::size_t>((y * kW + x) * 4)];
        bool finite = true;
        for (int k = 0; k < 4; ++k) finite = finite && std::isfinite(p[k]);
        if (!finite) {
          ++c.non_finite;
          continue;
        }
        const bool lit = p[0] + p[1] + p[2] > 1e-4f;
        const float d = ray_miss_distance(x, y);
        if (d < radius - margin) {
          ++c.inside;
          c.inside_lit += lit ? 1 : 0;
        } else if (d > radius + margin) {
          c.outside_lit += lit ? 1 : 0;
        }
      }
    }
    return c;
  }

  AssetStore store;
  std::optional<Mesh> planet, shield_mesh;
  std::optional<GlTexture> albedo, clouds, vegetation;
  std::optional<ShellTargets> gl;  // made in SetUp, once the context exists
  std::vector<GlBuffer> light_buffers;
  Camera camera{};
};

// A turned world with a danger that is half way and two cells, one just
// visited and one fading.
ActiveCellsPacket two_cells(const glm::mat4& world, float now) {
  ActiveCellsPacket p;
  p.count = 2;
  const glm::mat4 to_render = make_lit_uniforms(world, 1.0f).model;
  const SphereMeshData ico = make_icosphere(1.0f, 3);
  const int ids[2] = {17, 18};
  for (int i = 0; i < 2; ++i) {
    const std::size_t v = static_cast<std::size_t>(ids[i]) * 3;
    const glm::vec3 dir = glm::normalize(ico.vertices[v].position + ico.vertices[v + 1].position +
                                         ico.vertices[v + 2].position);
    p.ids[i] = ids[i];
    p.cells[i] = glm::vec4(dir, now - 0.8f * static_cast<float>(i));
    p.cells_world[i] = glm::vec4(glm::vec3(to_render * glm::vec4(dir, 0.0f)), now - 0.8f * static_cast<float>(i));
  }
  return p;
}

TEST_F(ShellScene, EachLayerDrawsWhereItsSphereIsAndNothingNaN) {
  MossShellPass moss(store);
  CloudPass cloud(store);
  ShieldPass shield(store);
  HazePass haze(store);
  const glm::mat4 world = glm::rotate(glm::mat4(1.0f), 0.7f, glm::normalize(glm::vec3(0.2f, 1.0f, 0.3f)));
  const ActiveCellsPacket cells = two_cells(world, 10.0f);

  const struct {
    const char* name;
    float radius;
    std::function<void()> draw;
    int min_inside_percent;
  } layers[] = {
      // The moss only where something grows, so only part of the disc.
      {"moss", shells::kMossShellScale, [&] { moss.render(*planet, world); }, 3},
      {"clouds", shells::kCloudShellScale, [&] { cloud.render(*planet, world); }, 20},
      {"shield", shells::kShieldRadius, [&] { shield.render(*shield_mesh, world, 0.5f, cells); }, 95},
      {"haze", shells::kHazeRadius, [&] { haze.render(*planet, cells); }, 60},
  };
  for (const auto& layer : layers) {
    begin();
    layer.draw();
    const Coverage c = coverage(read(), layer.radius);
    EXPECT_EQ(c.non_finite, 0) << layer.name;
    EXPECT_EQ(c.outside_lit, 0) << layer.name << " lights pixels outside its sphere";
    ASSERT_GT(c.inside, 0);
    EXPECT_GE(c.inside_lit * 100, c.inside * layer.min_inside_percent)
        << layer.name << ": " << c.inside_lit << " of " << c.inside << " pixels inside";
    // Translucent layers test depth but never write it.
    const PassState& s = gl_state_cache().last;
    EXPECT_TRUE(s.depth_test) << layer.name;
    EXPECT_FALSE(s.depth_write) << layer.name;
  }
}

TEST_F(ShellScene, SceneValuesReachTheShieldAndTheHaze) {
  ShieldPass shield(store);
  HazePass haze(store);
  const glm::mat4 world(1.0f);
  const auto draw_shield = [&](float danger, const ActiveCellsPacket& cells) {
    begin();
    shield.render(*shield_mesh, world, danger, cells);
    return read();
  };
  const auto channel_sum = [](const std::vector<float>& px, int k) {
    double sum = 0.0;
    for (std::size_t i = 0; i < px.size(); i += 4) sum += static_cast<double>(px[i + static_cast<std::size_t>(k)]);
    return sum;
  };

  // Calm is blue, full danger red.
  const ActiveCellsPacket none;
  const std::vector<float> calm = draw_shield(0.0f, none);
  const std::vector<float> alarm = draw_shield(1.0f, none);
  EXPECT_GT(channel_sum(calm, 2), channel_sum(calm, 0));
  EXPECT_GT(channel_sum(alarm, 0), channel_sum(alarm, 2));

  // Counts outside [0, 24] draw as their clamp would: a count past the
  // arrays does not read beyond them, a negative one lights nothing.
  ActiveCellsPacket full;
  for (int i = 0; i < kActiveCellCap; ++i) {
    full.ids[i] = 600 + i * 7;
    full.cells[i] = glm::vec4(glm::normalize(glm::vec3(0.1f * static_cast<float>(i), 1.0f, 0.3f)), 10.0f);
    full.cells_world[i] = full.cells[i];
  }
  full.count = kActiveCellCap;
  ActiveCellsPacket overfull = full;
  overfull.count = 999;
  ActiveCellsPacket negative = full;
  negative.count = -3;
  EXPECT_EQ(draw_shield(0.3f, overfull), draw_shield(0.3f, full));
  EXPECT_EQ(draw_shield(0.3f, negative), draw_shield(0.3f, none));
  EXPECT_NE(draw_shield(0.3f, full), draw_shield(0.3f, none)) << "active cells must show";

  // The haze is faint over the middle of the disc and strongest just
  // outside the limb, on the side the sun lights.
  begin();
  haze.render(*planet, overfull);
  const std::vector<float> px = read();
  float centre = 0.0f, limb = 0.0f;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float* p = &px[static_cast<std::size_t>((y * kW + x) * 4)];
      const float d = ray_miss_distance(x, y);
      const float lum = p[0] + p[1] + p[2];
      if (d < 0.3f) centre = std::max(centre, lum);
      if (d > 1.62f && d < 1.75f) limb = std::max(limb, lum);
    }
  }
  EXPECT_GT(limb, 3.0f * centre);
}

// Every layer is drawn with culling off, so seen from outside its far half
// would lay a second, brighter film over the near one. A depth wall through
// the planet's centre hides that far half: each layer must look the same
// with and without the wall.
TEST_F(ShellScene, NoLayerAddsItsFarHalf) {
  MossShellPass moss(store);
  CloudPass cloud(store);
  ShieldPass shield(store);
  HazePass haze(store);
  const glm::mat4 world = glm::rotate(glm::mat4(1.0f), 0.4f, glm::vec3(0.0f, 1.0f, 0.0f));
  const ActiveCellsPacket cells = two_cells(world, 10.0f);
  // The window depth of the plane through the centre, facing the camera.
  const glm::vec4 centre = camera.proj * camera.view * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  const float wall = centre.z / centre.w * 0.5f + 0.5f;

  const struct {
    const char* name;
    std::function<void()> draw;
  } layers[] = {
      {"moss", [&] { moss.render(*planet, world); }},
      {"clouds", [&] { cloud.render(*planet, world); }},
      {"shield", [&] { shield.render(*shield_mesh, world, 0.5f, cells); }},
      {"haze", [&] { haze.render(*planet, cells); }},
  };
  for (const auto& layer : layers) {
    begin();
    layer.draw();
    const std::vector<float> open = read();
    begin();
    glClearNamedFramebufferfv(gl->fbo.id, GL_DEPTH, 0, &wall);
    layer.draw();
    const std::vector<float> walled = read();
    std::size_t differ = 0;
    for (std::size_t i = 0; i < open.size(); ++i) differ += std::fabs(open[i] - walled[i]) > 1e-4f ? 1 : 0;
    EXPECT_EQ(differ, 0u) << layer.name << " draws its far half";
  }
}

// ---- opt-in pictures ------------------------------------------------------

// A plain lit planet under the layers (the game's planet has its own pass):
// albedo in sunlight, depth written so the layers sort against it.
const char* const kStandInPlanetVert = R"(#version 450 core
layout(std140, binding = 0) uniform FrameBlock { mat4 view_proj; mat4 view; mat4 proj; mat4 inv_sky;
  vec3 eye; float time; vec3 sun_dir; float sun_w; } f;
layout(location = 0) in vec3 aPosition;
uniform mat4 uModel;
out vec3 vDir;
out vec3 vNormal;
void main() {
  vDir = aPosition;
  vNormal = mat3(uModel) * aPosition;
  gl_Position = f.view_proj * uModel * vec4(aPosition, 1.0);
}
)";
const char* const kStandInPlanetFrag = R"(#version 450 core
layout(std140, binding = 0) uniform FrameBlock { mat4 view_proj; mat4 view; mat4 proj; mat4 inv_sky;
  vec3 eye; float time; vec3 sun_dir; float sun_w; } f;
layout(binding = 0) uniform samplerCube uAlbedo;
in vec3 vDir;
in vec3 vNormal;
out vec4 oColor;
void main() {
  float ndl = max(dot(normalize(vNormal), f.sun_dir), 0.0);
  oColor = vec4(texture(uAlbedo, normalize(vDir)).rgb * (ndl * f.sun_w + 0.02), 1.0);
}
)";

class ShellGallery : public ShellScene {};

TEST_F(ShellGallery, PlanetWithItsLayersFromSeveralViews) {
  const char* dir = std::getenv("ZELVO_GALLERY_DIR");
  if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "set ZELVO_GALLERY_DIR to write the pictures";
  std::filesystem::create_directories(dir);
  constexpr int kPw = 1280, kPh = 720;
  GlTexture color(GL_TEXTURE_2D), depth_tex(GL_TEXTURE_2D);
  glTextureStorage2D(color.id, 1, GL_RGBA16F, kPw, kPh);
  glTextureStorage2D(depth_tex.id, 1, GL_DEPTH24_STENCIL8, kPw, kPh);
  GlFramebuffer fbo;
  glNamedFramebufferTexture(fbo.id, GL_COLOR_ATTACHMENT0, color.id, 0);
  glNamedFramebufferTexture(fbo.id, GL_DEPTH_STENCIL_ATTACHMENT, depth_tex.id, 0);

  GlProgram stand_in;
  {
    GlShader vs = compile_shader(GL_VERTEX_SHADER, "stand_in_planet", kStandInPlanetVert);
    GlShader fs = compile_shader(GL_FRAGMENT_SHADER, "stand_in_planet", kStandInPlanetFrag);
    glAttachShader(stand_in.id, vs.id);
    glAttachShader(stand_in.id, fs.id);
    glLinkProgram(stand_in.id);
  }
  SkyboxPass sky(store, 512);
  MossShellPass moss(store);
  CloudPass cloud(store);
  ShieldPass shield(store);
  HazePass haze(store);

  const glm::mat4 world = glm::rotate(glm::mat4(1.0f), 2.2f, glm::vec3(0.0f, 1.0f, 0.0f));
  const struct {
    const char* name;
    glm::vec3 eye, target, up;
    float fov, danger;
  } views[] = {
      {"chase", {0.0f, 4.35f, 1.15f}, {0.0f, 2.48f, 0.0f}, {0, 0, -1}, 54.0f, 0.0f},
      {"ship-eye", {0.0f, 2.73f, 0.6f}, {0.0f, 2.48f, -1.5f}, {0, 1, 0}, 70.0f, 0.2f},
      {"whole", {0.0f, 1.5f, 6.5f}, {0.0f, 0.0f, 0.0f}, {0, 1, 0}, 54.0f, 0.0f},
      {"whole-danger", {-5.5f, 2.0f, -3.0f}, {0.0f, 0.0f, 0.0f}, {0, 1, 0}, 54.0f, 1.0f},
  };
  for (const auto& v : views) {
    const Camera cam{v.eye, glm::lookAt(v.eye, v.target, v.up),
                     glm::perspective(glm::radians(v.fov), float(kPw) / float(kPh), 0.05f, 100.0f)};
    set_camera(cam, 10.0f);
    // The trail a ship leaves flying over the planet for two seconds.
    ShieldCellHistory history;
    ActiveCellsPacket cells;
    for (int f = 0; f <= 40; ++f) {
      const float t = 8.0f + 0.05f * static_cast<float>(f);
      const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), 0.35f * (t - 10.0f), glm::vec3(1.0f, 0.0f, 0.0f)) * world;
      cells = history.update(t, turn);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.id);
    glViewport(0, 0, kPw, kPh);
    const float black[4] = {0, 0, 0, 1};
    const float far_depth = 1.0f;
    // The layers leave depth writes off, and a depth clear obeys the mask.
    gl_state_cache().apply(PassState{true, true, 0, 0});
    glClearNamedFramebufferfv(fbo.id, GL_COLOR, 0, black);
    glClearNamedFramebufferfv(fbo.id, GL_DEPTH, 0, &far_depth);
    sky.render(glm::mat4(1.0f));
    gl_state_cache().apply(PassState{true, true, 0, 0});
    glUseProgram(stand_in.id);
    const LitUniforms planet_t = make_lit_uniforms(world, kPlanetRadius);
    glUniformMatrix4fv(glGetUniformLocation(stand_in.id, "uModel"), 1, GL_FALSE, glm::value_ptr(planet_t.model));
    glBindVertexArray(planet->vao.id);
    glDrawElements(GL_TRIANGLES, planet->index_count, GL_UNSIGNED_INT, nullptr);
    moss.render(*planet, world);
    cloud.render(*planet, world);
    shield.render(*shield_mesh, world, v.danger, cells);
    if (glm::length(v.eye) > shells::kHazeRadius) haze.render(*planet, cells);

    std::vector<float> px(static_cast<std::size_t>(kPw * kPh * 4));
    glGetTextureImage(color.id, 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(px.size() * sizeof(float)), px.data());
    const std::string path = (std::filesystem::path(dir) / (std::string("shells-") + v.name + ".png")).string();
    EXPECT_TRUE(test::write_display_png(path, kPw, kPh, px)) << path;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace
}  // namespace zelvo
