#pragma once
// Holds the "shockwave" program for the renderer's life. No frame step draws
// with it (the screen-space shimmer of post-processing shows the shockwaves);
// building it makes a missing or broken "shockwave" shader fail start-up like
// any other program.

#include "assets_io/asset_store.h"
#include "render/gl_objects.h"

namespace zelvo {

class ShockwavePass {
 public:
  explicit ShockwavePass(const AssetStore& assets);

  GlProgram program;
};

}  // namespace zelvo
