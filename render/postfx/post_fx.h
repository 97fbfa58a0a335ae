#pragma once
// PostFx: everything between the scene passes and the window.
//
// Life cycle, in the order a caller meets it:
//   1. construct from the 13 linked programs (GL context current); no render
//      target exists yet and ready() is false;
//   2. resize(render w, render h) builds every target at the render size
//      (again whenever that size changes; the window size never matters here);
//   3. per frame: bind_hdr() and draw the scene into the multisampled HDR
//      target, then the steps in the frame's order: resolve_depth,
//      run_xegtao, apply_ssao_multiply (or a debug view, which ends the
//      frame), resolve_hdr, apply_shield_refraction, apply_shockwave_shimmer,
//      run_bloom or clear_bloom_target, composite_to_presented,
//      apply_fxaa_to_presented, apply_outline, blit_presented_to_default;
//   4. destroy while the context is still current.
//
// What it does NOT do: it owns no window, context or swap; it never tests
// ready() inside a step (the frame only runs the chain while it is true); it
// sets depth, blend and framebuffer state with raw GL calls, so the caller
// must invalidate its GL state cache after the steps; it reports no GL error.

#include <memory>
#include <span>

#include <glm/glm.hpp>

#include "render/gl_objects.h"
#include "sim/effects.h"

namespace zelvo {

class PostFx {
 public:
  // Colour grade of the composite.
  struct Grade {
    float exposure = 1.0f;
    float saturation = 1.0f;
    float contrast = 1.0f;
  };

  struct ShieldRefractionParams {
    glm::mat4 inv_view_proj{1.0f};
    float shield_radius = 1.0f;
    float edge_soft_world = 0.05f;
    float silhouette_aa = 0.02f;
    float intensity = 1.0f;  // <= 0 skips the step entirely
  };

  // Ambient-occlusion inputs (see run_xegtao).
  struct XeGtaoParams {
    glm::vec2 depth_unpack{0.0f};     // window depth -> linear view depth
    glm::vec2 ndc_to_view_mul{0.0f};
    glm::vec2 ndc_to_view_add{0.0f};
    float effect_radius = 0.0f;       // world units
    float final_value_power = 0.0f;
    float depth_mip_sampling_offset = 0.0f;
    float denoise_blur_beta = 0.0f;
    int noise_index = 0;
    int denoise_passes = 0;           // 1..3 are used; anything else clamps
  };

  struct ApplyDebugUniforms {
    glm::mat4 inv_proj{1.0f};
    glm::vec2 near_far{0.0f};
    float view_z_max = 0.0f;
    glm::vec2 window_z_range{0.0f};
  };

  struct ShadowDebugUniforms {
    glm::mat4 inv_view_proj{1.0f};
    float map_gamma = 1.0f;
  };

  struct Impl;

  PostFx(GlProgram bloom_bright, GlProgram bloom_down, GlProgram bloom_up,
         GlProgram bloom_composite, GlProgram fxaa, GlProgram gtao_prefilter_depth,
         GlProgram gtao_main, GlProgram gtao_denoise, GlProgram gtao_apply,
         GlProgram outline_apply, GlProgram shockwave_shimmer, GlProgram shield_refract,
         GlProgram shadow_debug);
  ~PostFx();
  PostFx(const PostFx&) = delete;
  PostFx& operator=(const PostFx&) = delete;
  PostFx(PostFx&&) = delete;
  PostFx& operator=(PostFx&&) = delete;

  // ---- targets -------------------------------------------------------------

  // True once a resize has built the whole chain (AO images included).
  bool ready() const;
  // Multisampled HDR framebuffer as draw and read target, viewport at the
  // render size.
  void bind_hdr();
  // Rebuilds every target for a new render size. A side below 1 or the size
  // already built changes nothing; a target that cannot be made throws with
  // ready() left false.
  void resize(int width, int height);

  // ---- colour chain --------------------------------------------------------

  void resolve_hdr();
  void resolve_depth();
  // `scene` turns simulation positions into render space; `right` is the
  // camera's right axis in render space. At most the 8 strongest rings
  // distort the picture.
  void apply_shockwave_shimmer(std::span<const Shockwave> shockwaves, const glm::mat4& scene,
                               const glm::mat4& view_proj, glm::vec3 right, float time);
  void apply_shield_refraction(const ShieldRefractionParams& params);
  // `mips` is clamped to 1..5 chain levels.
  void run_bloom(float threshold, float soft_knee, int mips);
  void clear_bloom_target();
  // `tonemap`: 0 Reinhard, 1 Hable, 2 ACES, 3 AgX.
  void composite_to_presented(float bloom_intensity, const Grade& grade, int tonemap);
  void apply_fxaa_to_presented();
  // Draws on whatever framebuffer is bound (the frame leaves the presented
  // image bound after FXAA).
  void apply_outline(int radius, glm::vec4 colour, unsigned mask);
  // Letterboxed blit into the window; clears the window to black first.
  void blit_presented_to_default(int x, int y, int w, int h, int win_w, int win_h);
  // The resolved HDR picture, untouched by the chain, blitted the same way
  // (clamped to the window's format): what a frame without post-processing
  // shows, for measuring what the chain costs. The game never calls it.
  void blit_resolved_hdr_to_default(int x, int y, int w, int h, int win_w, int win_h);

  // ---- ambient occlusion and debug views -----------------------------------

  void run_xegtao(const XeGtaoParams& params);
  void apply_ssao_multiply();
  // `mode` 1..7 selects the AO view; w, h are the window's pixel size.
  void apply_ssao_debug(int mode, int w, int h, const ApplyDebugUniforms& uniforms);
  // `mode` 1 shows the shadow map, 2 the shadow factor on the scene.
  void apply_shadow_debug(int mode, unsigned shadow_tex, int w, int h,
                          const ShadowDebugUniforms& uniforms);

  // The chain's internals, for its own tests and tools (post_fx_impl.h).
  Impl& impl() noexcept { return *impl_; }
  const Impl& impl() const noexcept { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// The values the game's frame runs the chain with, for a camera with the
// frame's near and far planes; the chain's tests and benchmarks use them too.
PostFx::XeGtaoParams frame_ao_params(const glm::mat4& proj);
PostFx::ShieldRefractionParams frame_shield_refraction(const glm::mat4& view_proj);

}  // namespace zelvo
