/*
 * Builds the ten fullscreen and three compute programs of the post-processing chain and moves them
 * into one PostFx.
 */
#include "render/postfx/post_fx_programs.h"

#include <utility>

#include "render/shader_program.h"

namespace zelvo {

// The programs are built in one order and handed over in another; the
// temporaries are empty once moved.
PostFx build_post_fx(const AssetStore& assets) {
  const auto fullscreen = [&assets](const char* name) {
    return build_shader_program(assets, name, "skybox");
  };
  // Named locals fix the build order, which C++ leaves open for function arguments. If a later
  // build throws, the programs already built are released as the locals go out of scope.
  GlProgram shadow_debug = fullscreen("shadow_debug");
  GlProgram shield_refract = fullscreen("shield_refract");
  GlProgram shockwave_shimmer = fullscreen("shockwave_shimmer");
  GlProgram outline_apply = fullscreen("outline_apply");
  GlProgram gtao_apply = fullscreen("gtao_apply");
  GlProgram gtao_denoise = build_compute_shader_program(assets, "gtao_denoise");
  GlProgram gtao_main = build_compute_shader_program(assets, "gtao_main");
  GlProgram gtao_prefilter_depth = build_compute_shader_program(assets, "gtao_prefilter_depth");
  GlProgram fxaa = fullscreen("fxaa");
  GlProgram bloom_composite = fullscreen("bloom_composite");
  GlProgram bloom_up = fullscreen("bloom_up");
  GlProgram bloom_down = fullscreen("bloom_down");
  GlProgram bloom_bright = fullscreen("bloom_bright");
  // The arguments are matched by position alone and share one type, so a new or moved program
  // needs the same change in the PostFx constructor.
  return PostFx(std::move(bloom_bright), std::move(bloom_down), std::move(bloom_up),
                std::move(bloom_composite), std::move(fxaa), std::move(gtao_prefilter_depth),
                std::move(gtao_main), std::move(gtao_denoise), std::move(gtao_apply),
                std::move(outline_apply), std::move(shockwave_shimmer),
                std::move(shield_refract), std::move(shadow_debug));
}

}  // namespace zelvo
