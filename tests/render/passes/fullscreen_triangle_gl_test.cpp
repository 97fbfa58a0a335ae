// The shared full-screen vertex stage: every post-processing step and the sky
// rely on its coverage, its counter-clockwise winding and its uv convention.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/gl.h"
#include "render/gl_objects.h"
#include "render/shader_program.h"
#include "support/gl_context.h"
#include "support/scoped_fs.h"

namespace zelvo {
namespace {

std::string read_source(const char* relative) {
  return test::read_text(std::filesystem::path(ZELVO_SOURCE_DIR) / relative);
}

// Writes the interpolated uv and whether GL saw the front face.
const char* const kUvFrag = R"(#version 450 core
in vec2 vUv;
out vec4 oColor;
void main() { oColor = vec4(vUv, gl_FrontFacing ? 1.0 : 0.0, 1.0); }
)";

TEST(FullscreenTriangle, CoversTheViewportCounterClockwiseWithUvFromTheBottomLeft) {
  ZELVO_REQUIRE_GL();
  while (glGetError() != GL_NO_ERROR) {
  }
  const std::string vert_text = read_source("shaders/skybox.vert");
  ASSERT_FALSE(vert_text.empty());

  GlProgram program;
  {
    GlShader vs = compile_shader(GL_VERTEX_SHADER, "fullscreen", vert_text.c_str());
    GlShader fs = compile_shader(GL_FRAGMENT_SHADER, "fullscreen", kUvFrag);
    glAttachShader(program.id, vs.id);
    glAttachShader(program.id, fs.id);
    glLinkProgram(program.id);
    GLint ok = 0;
    glGetProgramiv(program.id, GL_LINK_STATUS, &ok);
    ASSERT_EQ(ok, GL_TRUE) << get_program_info_log(program.id);
  }
  // Usable before any uniform block is bound.
  GLint uniforms = -1, blocks = -1;
  glGetProgramiv(program.id, GL_ACTIVE_UNIFORMS, &uniforms);
  glGetProgramiv(program.id, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
  EXPECT_EQ(uniforms, 0);
  EXPECT_EQ(blocks, 0);

  constexpr int kW = 8, kH = 4;
  GlTexture target(GL_TEXTURE_2D);
  glTextureStorage2D(target.id, 1, GL_RGBA32F, kW, kH);
  GlFramebuffer fbo;
  glNamedFramebufferTexture(fbo.id, GL_COLOR_ATTACHMENT0, target.id, 0);
  ASSERT_EQ(glCheckNamedFramebufferStatus(fbo.id, GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  const float clear[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  glClearNamedFramebufferfv(fbo.id, GL_COLOR, 0, clear);

  GlVertexArray vao;
  glBindFramebuffer(GL_FRAMEBUFFER, fbo.id);
  glViewport(0, 0, kW, kH);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  // Back faces culled with the default counter-clockwise front: a clockwise
  // triangle would leave the target at its clear value.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glUseProgram(program.id);
  glBindVertexArray(vao.id);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDisable(GL_CULL_FACE);

  std::vector<float> px(static_cast<std::size_t>(kW * kH * 4));
  glGetTextureImage(target.id, 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(px.size() * sizeof(float)), px.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindVertexArray(0);
  glUseProgram(0);
  glEnable(GL_DEPTH_TEST);

  // Row 0 of a read-back is the bottom row.
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float* p = &px[static_cast<std::size_t>((y * kW + x) * 4)];
      EXPECT_NEAR(p[0], (static_cast<float>(x) + 0.5f) / kW, 1e-4f) << x << "," << y;
      EXPECT_NEAR(p[1], (static_cast<float>(y) + 0.5f) / kH, 1e-4f) << x << "," << y;
      EXPECT_EQ(p[2], 1.0f) << "front facing at " << x << "," << y;
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace zelvo
