#pragma once
// The thin vegetation layer just above the planet's ground, drawn with the
// planet's own vertex stage over the vegetation and albedo cubemaps, shadowed
// by the sun. Alpha-blended after the opaque scene; writes no depth.
//
// Construct once with the GL context current (the planet cubemaps and the
// shadow map sit on their fixed units already or later, it only names the
// units); render() once per frame with the planet mesh.

#include <glm/mat4x4.hpp>

#include "assets_io/asset_store.h"
#include "render/gl.h"
#include "render/gl_objects.h"
#include "render/mesh.h"

namespace zelvo {

class MossShellPass {
 public:
  explicit MossShellPass(const AssetStore& assets);

  // `sphere` is the planet's unit sphere; `world` the scene's treadmill matrix.
  void render(const Mesh& sphere, const glm::mat4& world);

  GlProgram program;
  GLint model_location = -1;
  GLint normal_location = -1;
};

}  // namespace zelvo
