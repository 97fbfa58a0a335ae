/*
 * Builds the "shockwave" shader program from the asset store on construction.
 */
#include "render/passes/shockwave_pass.h"

#include "render/shader_program.h"

namespace zelvo {

ShockwavePass::ShockwavePass(const AssetStore& assets)
    : program(build_shader_program(assets, "shockwave")) {}

}  // namespace zelvo
