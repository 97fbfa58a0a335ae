#pragma once
// Shared pieces of the post-processing GL tests: the chain built from the
// baked pak, scissored scene set-up and read-backs.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "assets_io/asset_store.h"
#include "render/gl.h"
#include "render/postfx/post_fx.h"
#include "render/postfx/post_fx_impl.h"
#include "render/postfx/post_fx_programs.h"
#include "render/shader_program.h"
#include "support/baked_pak.h"

namespace zelvo::test {

// The renderer's own chain; PostFx cannot move, so it is built in place.
inline std::unique_ptr<PostFx> make_post_fx() {
  return std::unique_ptr<PostFx>(new PostFx(build_post_fx(baked_store())));
}

// One scissored clear of the bound framebuffer; negative parts are left alone.
struct ClearRect {
  int x = 0, y = 0, w = 0, h = 0;
  glm::vec4 colour{-1.0f};
  float depth = -1.0f;
  int stencil = -1;
};

inline void clear_rect(const ClearRect& r) {
  glEnable(GL_SCISSOR_TEST);
  glScissor(r.x, r.y, r.w, r.h);
  GLbitfield bits = 0;
  if (r.colour.r >= 0.0f) {
    glClearColor(r.colour.r, r.colour.g, r.colour.b, r.colour.a);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (r.depth >= 0.0f) {
    glDepthMask(GL_TRUE);
    glClearDepth(r.depth);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  if (r.stencil >= 0) {
    glStencilMask(0xFF);
    glClearStencil(r.stencil);
    bits |= GL_STENCIL_BUFFER_BIT;
  }
  glClear(bits);
  glDisable(GL_SCISSOR_TEST);
}

// The HDR target cleared to black, far depth and no marks, then `rects`.
inline void set_scene(PostFx& fx, const std::vector<ClearRect>& rects) {
  fx.bind_hdr();
  const PostFx::Impl& m = fx.impl();
  clear_rect({0, 0, m.render_width, m.render_height, {0, 0, 0, 1}, 1.0f, 0});
  for (const ClearRect& r : rects) clear_rect(r);
}

struct Image {
  int w = 0, h = 0, channels = 0;
  std::vector<float> px;
  float at(int x, int y, int c = 0) const {
    return px[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
               static_cast<std::size_t>(x)) * static_cast<std::size_t>(channels) +
              static_cast<std::size_t>(c)];
  }
  bool all_finite() const {
    for (float v : px) {
      if (!std::isfinite(v)) return false;
    }
    return true;
  }
};

// Level 0 of a 2D texture as floats (8-bit formats come back as 0..255).
inline Image read_texture(GLuint texture, int channels) {
  Image img;
  img.channels = channels;
  glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_WIDTH, &img.w);
  glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_HEIGHT, &img.h);
  GLint internal = 0;
  glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
  const GLenum format = channels == 1 ? GL_RED : (channels == 3 ? GL_RGB : GL_RGBA);
  const std::size_t count = static_cast<std::size_t>(img.w) * static_cast<std::size_t>(img.h) *
                            static_cast<std::size_t>(channels);
  img.px.resize(count);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (internal == GL_RGBA8) {
    std::vector<std::uint8_t> bytes(count);
    glGetTextureImage(texture, 0, format, GL_UNSIGNED_BYTE, static_cast<GLsizei>(bytes.size()),
                      bytes.data());
    for (std::size_t i = 0; i < count; ++i) img.px[i] = static_cast<float>(bytes[i]);
  } else {
    glGetTextureImage(texture, 0, format, GL_FLOAT,
                      static_cast<GLsizei>(count * sizeof(float)), img.px.data());
  }
  return img;
}

}  // namespace zelvo::test
