#pragma once
// The aiming reticle: four corner brackets and a dot around the projected aim
// point, drawn flat into the window framebuffer after post-processing, so it
// is never tone mapped, outlined or blurred.
//
// Constructed once with the renderer (before the threat pips); `render` once
// per playing frame, last among the scene's marks.

#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "assets_io/asset_store.h"
#include "render/gl_objects.h"
#include "render/passes/screen_marks.h"

namespace zelvo {

struct FrameView;

class ReticlePass {
 public:
  explicit ReticlePass(const AssetStore& assets);

  // x, y, w, h: the letterbox in window pixels, origin bottom-left. `aim` is
  // the scene's aim point in render space.
  void render(const FrameView& view, int x, int y, int w, int h, const glm::vec3& aim);

  GlProgram program;  // "threat_pip"
  GlVertexArray vao;
  GlBuffer vbo;
  std::int64_t capacity = 0;  // bytes; only grows
  std::vector<ScreenVertex> vertices;
};

}  // namespace zelvo
