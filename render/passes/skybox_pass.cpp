/*
 * Bakes four sky images into one cubemap at start-up and then draws that cubemap behind the scene
 * with a single triangle per frame. The constructor builds the sky program, runs the bake and
 * leaves the result bound to its texture unit, so render() only sets state and uploads a rotation.
 * The bake draws each cube face through its own program and framebuffer, then derives the smaller
 * mips from the six finished faces.
 */
#include "render/passes/skybox_pass.h"

#include <optional>
#include <stdexcept>

#include <fmt/format.h>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>
#include <spdlog/spdlog.h>

#include "profile/profile.h"
#include "render/shader_program.h"
#include "render/texture.h"

namespace zelvo {

// Halving rounds down, as GL does for mip sizes: 5 goes to 2 and then 1, which makes 3 levels.
int full_mip_levels(int size) noexcept {
  int levels = 1;
  while (size > 1) {
    size >>= 1;
    ++levels;
  }
  return levels;
}

namespace {

// Puts back the state the bake changes with raw GL calls that the rest of
// start-up relies on, also when a face fails.
struct BakeStateRestore {
  BakeStateRestore() = default;
  BakeStateRestore(const BakeStateRestore&) = delete;
  BakeStateRestore& operator=(const BakeStateRestore&) = delete;
  ~BakeStateRestore() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
  }
};

}  // namespace

// The cubemap is the last member set up, so a throw from the bake still releases the program and
// the vertex array.
SkyboxPass::SkyboxPass(const AssetStore& assets, int cube_size)
    : program(build_shader_program(assets, "skybox")),
      sky_rotation_location(required_uniform(program.id, "skybox", "uSkyRotation")),
      empty_vao(),
      cubemap(bake_sky_cubemap(assets, cube_size)) {
  const GLint cube_sampler = required_uniform(program.id, "skybox", "uSkyCube");
  glUseProgram(program.id);
  glUniform1i(cube_sampler, static_cast<GLint>(kSkyCubeUnit));
  glBindTextureUnit(kSkyCubeUnit, cubemap.id);
}

GlTexture SkyboxPass::bake_sky_cubemap(const AssetStore& store, int size) {
  // Checked before any shader or image is loaded, so a bad size costs no GL work.
  if (size < 1) throw std::runtime_error(fmt::format("skybox bake: face size {} is not positive", size));

  GlProgram bake = build_shader_program(store, "skybox_bake", "skybox", "skybox_bake");

  // The slots are optional because each texture only comes into being when the loop loads its
  // image.
  std::array<std::optional<GlTexture>, kSkyImages.size()> images;
  for (std::size_t i = 0; i < kSkyImages.size(); ++i) {
    const SkyImage& img = kSkyImages[i];
    // The blob (and its bytes) ends with this iteration, right after upload.
    const AssetBlob blob = store.read(img.asset, img.loose_path);
    images[i].emplace(load_texture_2d(blob, img.channels, img.internal_format,
                                      img.channels == 3 ? GL_RGB : GL_RGBA, img.max_width));
    // The loader clamps t; the sky images repeat both ways.
    glTextureParameteri(images[i]->id, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTextureParameteri(images[i]->id, GL_TEXTURE_WRAP_T, GL_REPEAT);
  }

  glUseProgram(bake.id);
  for (const SkyImage& img : kSkyImages) {
    glUniform1i(required_uniform(bake.id, "skybox_bake", img.sampler), static_cast<GLint>(img.unit));
  }
  const GLint forward = required_uniform(bake.id, "skybox_bake", "uForward");
  const GLint right = required_uniform(bake.id, "skybox_bake", "uRight");
  const GLint up = required_uniform(bake.id, "skybox_bake", "uUp");
  for (std::size_t i = 0; i < kSkyImages.size(); ++i) glBindTextureUnit(kSkyImages[i].unit, images[i]->id);

  GlTexture cube(GL_TEXTURE_CUBE_MAP);
  // Storage is immutable, so room for the full chain is reserved now; glGenerateTextureMipmap
  // fills the levels below the first later.
  glTextureStorage2D(cube.id, full_mip_levels(size), GL_R11F_G11F_B10F, size, size);
  GlFramebuffer framebuffer;
  GlVertexArray vao;

  {
    // The inner scope ends before the framebuffer does, so the default framebuffer is bound again
    // before this one is deleted, also when a face throws.
    const BakeStateRestore restore;
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glBindVertexArray(vao.id);
    glViewport(0, 0, size, size);
    for (int face = 0; face < 6; ++face) {
      // For a cube map the layer number is the face: 0 is +X, 1 is -X and so on to 5 for -Z.
      // kCubeFaceBases must keep that same order, or faces would show the wrong part of the sky.
      glNamedFramebufferTextureLayer(framebuffer.id, GL_COLOR_ATTACHMENT0, cube.id, 0, face);
      const GLenum status = glCheckNamedFramebufferStatus(framebuffer.id, GL_FRAMEBUFFER);
      if (status != GL_FRAMEBUFFER_COMPLETE) {
        throw std::runtime_error(
            fmt::format("skybox bake: face {} FBO incomplete (status 0x{:04x})", face, status));
      }
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.id);
      const CubeFaceBasis& basis = kCubeFaceBases[static_cast<std::size_t>(face)];
      glUniform3fv(forward, 1, glm::value_ptr(basis.forward));
      glUniform3fv(right, 1, glm::value_ptr(basis.right));
      glUniform3fv(up, 1, glm::value_ptr(basis.up));
      glDrawArrays(GL_TRIANGLES, 0, 3);
    }
  }

  // Runs after the loop because the smaller levels are computed from level 0 of all six faces.
  glGenerateTextureMipmap(cube.id);
  glTextureParameteri(cube.id, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTextureParameteri(cube.id, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTextureParameteri(cube.id, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTextureParameteri(cube.id, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTextureParameteri(cube.id, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  spdlog::info("skybox bake: filled {}x{} cubemap", size, size);
  // The vertex array, framebuffer, images and bake program go in that order
  // as the locals end.
  return cube;
}

void SkyboxPass::render(const glm::mat4& sky_rotation) {
  const profile::CpuScope cpu("render.skybox");
  const profile::GpuScope gpu("render.skybox");
  gl_state_cache().apply(PassState{false, false, 0, 0});
  glUseProgram(program.id);
  // For the pure rotation the scene hands over, the transpose is its inverse:
  // it carries a render-space view direction back into the cubemap's frame.
  const glm::mat3 to_cube = glm::transpose(glm::mat3(sky_rotation));
  glUniformMatrix3fv(sky_rotation_location, 1, GL_FALSE, glm::value_ptr(to_cube));
  glBindVertexArray(empty_vao.id);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

}  // namespace zelvo
