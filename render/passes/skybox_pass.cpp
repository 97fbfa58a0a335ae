#include "render/passes/skybox_pass.h"

namespace zelvo {

int full_mip_levels(int size) noexcept {
  int levels = 1;
  while (size > 1) {
    size >>= 1;
    ++levels;
  }
  return levels;
}

// Placeholder until the sky shaders land: an empty cubemap, no draw.
SkyboxPass::SkyboxPass(const AssetStore&, int) : cubemap(GL_TEXTURE_CUBE_MAP) {}

GlTexture SkyboxPass::bake_sky_cubemap(const AssetStore&, int) { return GlTexture(GL_TEXTURE_CUBE_MAP); }

void SkyboxPass::render(const glm::mat4&) {}

}  // namespace zelvo
