#pragma once
// The star field and nebulae behind the scene.
//
// Life cycle: construct once while the GL context is current (it builds the
// sky program and bakes the sky cubemap from the four sky images, then leaves
// the cubemap on texture unit 5 for the rest of the run); call render() once
// per frame, before any geometry, while the frame uniform block is bound;
// destroy with the context still current.
//
// What it does not do: it does not rotate the sky on its own (the scene hands
// over the rotation), write depth, or read any image after construction.

#include <array>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "assets_io/asset_store.h"
#include "render/gl.h"
#include "render/gl_bindings.h"
#include "render/gl_objects.h"

namespace zelvo {

// Edge length of one face of the sky cubemap the renderer bakes.
inline constexpr int kSkyCubeSize = 1024;

// Texture unit the baked cubemap stays bound to for the whole run.
inline constexpr GLuint kSkyCubeUnit = binding::kUnitSkyCube;

// The sky images, in the order the bake loads them, and where each waits
// while the bake runs.
struct SkyImage {
  const char* asset;
  const char* loose_path;
  int channels;
  GLenum internal_format;
  int max_width;
  GLuint unit;
  const char* sampler;
};

inline constexpr std::array<SkyImage, 4> kSkyImages = {{
    {"sky.bg", "assets/bgs/Nebula Blue.png", 3, GL_SRGB8, 2048, 5, "uSkyBg"},
    {"sky.overlay", "assets/bgs/Nebula Aqua-Pink.png", 4, GL_SRGB8_ALPHA8, 2048, 6, "uSkyOverlay"},
    {"sky.stars_big", "assets/bgs/Stars-Big_1_1_PC.png", 4, GL_SRGB8_ALPHA8, 1024, 7, "uStarsBig"},
    {"sky.stars_small", "assets/bgs/Stars Small_1.png", 4, GL_SRGB8_ALPHA8, 1024, 8, "uStarsSmall"},
}};

// The frame of one cube face: the direction through its centre and the
// directions in which its s and t coordinates grow (GL's face orientation).
struct CubeFaceBasis {
  glm::vec3 forward;
  glm::vec3 right;
  glm::vec3 up;
};

inline constexpr std::array<CubeFaceBasis, 6> kCubeFaceBases = {{
    {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, -1.0f, 0.0f}},   // +X
    {{-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}},   // -X
    {{0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},     // +Y
    {{0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},   // -Y
    {{0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},    // +Z
    {{0.0f, 0.0f, -1.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},  // -Z
}};

// Mip levels of a full chain for a face of `size` texels: the bit length of
// size (11 for 1024); 1 for anything below 1.
int full_mip_levels(int size) noexcept;

class SkyboxPass {
 public:
  // Builds the "skybox" program, bakes a cubemap of `cube_size` (the game
  // uses kSkyCubeSize; tests bake smaller ones), points "uSkyCube" at unit 5
  // and binds the cubemap there.
  explicit SkyboxPass(const AssetStore& assets, int cube_size = kSkyCubeSize);

  // Combines the four sky images into a GL_R11F_G11F_B10F cubemap with a
  // full mip chain. Changes the framebuffer binding, depth test, depth mask,
  // blending, the vertex array binding, the viewport, the current program and
  // texture units 5 to 8 with raw GL calls: whoever calls it afterwards
  // invalidates the state cache and rebinds what it needs. Releases every
  // temporary (also on a throw).
  static GlTexture bake_sky_cubemap(const AssetStore& store, int size);

  // The frame's sky draw: no depth test, no depth write, no blending, no
  // culling; `sky_rotation` turns the sky (its inverse reaches the shader).
  void render(const glm::mat4& sky_rotation);

  // Released in reverse: cubemap, vertex array, program.
  GlProgram program;
  GLint sky_rotation_location = -1;
  GlVertexArray empty_vao;
  GlTexture cubemap;
};

}  // namespace zelvo
