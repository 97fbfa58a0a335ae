#pragma once
// The cloud layer just above the moss shell, lit by the sun from the cloud
// cubemap. Alpha-blended after the opaque scene; writes no depth.
//
// Construct once with the GL context current; render() once per frame with
// the planet mesh.

#include <glm/mat4x4.hpp>

#include "assets_io/asset_store.h"
#include "render/gl.h"
#include "render/gl_objects.h"
#include "render/mesh.h"

namespace zelvo {

class CloudPass {
 public:
  explicit CloudPass(const AssetStore& assets);

  // `sphere` is the planet's unit sphere; `world` the scene's treadmill matrix.
  void render(const Mesh& sphere, const glm::mat4& world);

  GlProgram program;
  GLint model_location = -1;
  GLint normal_location = -1;
};

}  // namespace zelvo
