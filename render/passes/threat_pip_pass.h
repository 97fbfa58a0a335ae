#pragma once
// Up to six small arrowheads just outside the reticle pointing at the nearest
// threats the player cannot see well (off screen, behind the camera, hidden by
// the planet, near the edge), yellow when far and red when close. Drawn flat
// into the window framebuffer after the reticle.

#include <cstdint>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "assets_io/asset_store.h"
#include "render/gl_objects.h"
#include "render/passes/screen_marks.h"

namespace zelvo {

struct FrameView;

class ThreatPipPass {
 public:
  explicit ThreatPipPass(const AssetStore& assets);

  // x, y, w, h: the letterbox in window pixels, origin bottom-left. `threats`
  // are in simulation space; `treadmill` turns them into render space.
  void render(const FrameView& view, int x, int y, int w, int h, const glm::mat4& treadmill,
              const glm::vec3& aim, std::span<const glm::vec3> threats);

  GlProgram program;  // "threat_pip", its own copy
  GlVertexArray vao;
  GlBuffer vbo;
  std::int64_t capacity = 0;  // bytes; only grows
  std::vector<ScreenVertex> vertices;
};

}  // namespace zelvo
