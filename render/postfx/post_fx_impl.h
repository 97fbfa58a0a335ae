/*
 * Gathers the GPU state owned by one post-processing chain: thirteen shader programs with their
 * uniform locations, the render targets, two chains of image levels, and the sizes that go with
 * them. The programs arrive through the constructor, while the targets depend on the render size
 * and so come later, with the first resize. Until the chain reports that it is ready, the renderer
 * clears the screen and returns, so the optional targets are not to be dereferenced before then.
 */
#pragma once
// PostFx's implementation object. Only post_fx.cpp and the chain's own tests
// include this: the renderer sees PostFx alone.

#include <optional>
#include <vector>

#include "render/gl_objects.h"
#include "render/postfx/post_fx.h"

namespace zelvo {

struct PostFx::Impl {
  // Each program is followed by its uniform locations, in lookup order.
  GlProgram bloom_bright;
  // Locations start at -1, the value GL itself returns for a uniform it cannot find. A glUniform
  // call on -1 is silently ignored, so a location that was never looked up shows as a missing
  // effect and not as a GL error.
  GLint bloom_bright_hdr = -1, bloom_bright_threshold = -1, bloom_bright_soft_knee = -1,
        bloom_bright_stencil = -1, bloom_bright_stencil_mask = -1;
  GlProgram bloom_down;
  GLint bloom_down_src = -1, bloom_down_texel = -1;
  GlProgram bloom_up;
  GLint bloom_up_src = -1, bloom_up_texel = -1;
  GlProgram bloom_composite;
  GLint composite_hdr = -1, composite_bloom = -1, composite_bloom_intensity = -1,
        composite_exposure = -1, composite_tonemap = -1, composite_saturation = -1,
        composite_contrast = -1;
  GlProgram fxaa;
  GLint fxaa_source = -1, fxaa_texel = -1;
  GlProgram gtao_prefilter_depth;
  GLint prefilter_src_depth = -1, prefilter_depth_unpack = -1,
        prefilter_viewport_pixel_size = -1, prefilter_viewport_size = -1,
        prefilter_effect_radius = -1;
  GlProgram gtao_main;
  GLint main_prefiltered_depth = -1, main_viewport_pixel_size = -1, main_viewport_size = -1,
        main_ndc_to_view_mul = -1, main_ndc_to_view_add = -1,
        main_ndc_to_view_mul_pixel_size = -1, main_effect_radius = -1,
        main_final_value_power = -1, main_depth_mip_sampling_offset = -1,
        main_noise_index = -1;
  GlProgram gtao_denoise;
  GLint denoise_working_ao = -1, denoise_working_edges = -1,
        denoise_viewport_pixel_size = -1, denoise_viewport_size = -1,
        denoise_blur_beta = -1, denoise_final_apply = -1;
  GlProgram gtao_apply;
  GLint apply_ao = -1, apply_ao_raw = -1, apply_edges = -1, apply_depth = -1,
        apply_debug_mode = -1, apply_inv_proj = -1, apply_texel = -1, apply_near_far = -1,
        apply_debug_view_z_max = -1, apply_debug_window_z_range = -1;
  GlProgram outline_apply;
  GLint outline_stencil = -1, outline_color = -1, outline_radius = -1, outline_mask = -1;
  GlProgram shockwave_shimmer;
  GLint shimmer_source = -1, shimmer_count = -1, shimmer_time = -1, shimmer_shockwaves = -1;
  GlProgram shield_refract;
  GLint refract_sharp = -1, refract_blurred = -1, refract_depth = -1, refract_inv_vp = -1,
        refract_shield_radius = -1, refract_edge_soft_world = -1, refract_silhouette_aa = -1,
        refract_intensity = -1;
  GlProgram shadow_debug;
  GLint shadow_shadow_map = -1, shadow_shadow_depth = -1, shadow_scene_depth = -1,
        shadow_inv_vp = -1, shadow_mode = -1, shadow_map_gamma = -1;

  std::optional<GlSampler> point_sampler;

  // Render targets: empty until the first resize, replaced whole on each
  // rebuild (the old object goes before its successor is made).
  std::optional<GlTexture> hdr_ms_color;
  std::optional<GlRenderbuffer> hdr_ms_depth;
  std::optional<GlFramebuffer> hdr_ms_fbo;
  std::optional<GlTexture> hdr_resolve;
  std::optional<GlFramebuffer> hdr_resolve_fbo;
  std::optional<GlTexture> hdr_shimmer;
  std::optional<GlFramebuffer> hdr_shimmer_fbo;
  std::optional<GlTexture> depth_resolve;
  std::optional<GlFramebuffer> depth_resolve_fbo;
  std::optional<GlTexture> presented;
  std::optional<GlFramebuffer> presented_fbo;
  std::optional<GlTexture> presented_smooth;
  std::optional<GlFramebuffer> presented_smooth_fbo;
  std::optional<GlTexture> gtao_depth_mips;
  std::optional<GlTexture> ao_dummy_image;
  std::optional<GlTexture> ao_working;
  std::optional<GlTexture> ao_edges;
  std::optional<GlTexture> ao_ping;
  std::optional<GlTexture> ao_pong;
  std::optional<GlTexture> ao_final;

  // The four vectors run in parallel: entry i of each has to describe the same level, so they must
  // be filled and emptied together.
  std::vector<GlTexture> bloom_textures;
  std::vector<GlFramebuffer> bloom_fbos;
  std::vector<int> bloom_widths;
  std::vector<int> bloom_heights;

  std::vector<GlTexture> blur_textures;
  std::vector<GlFramebuffer> blur_fbos;
  std::vector<int> blur_widths;
  std::vector<int> blur_heights;

  // A core profile context refuses to draw without a bound vertex array, even when the vertex
  // shader needs no attributes.
  GlVertexArray empty_vao;

  int render_width = 0;
  int render_height = 0;
  // Zero means not chosen yet, since choose_msaa_samples returns at least 1.
  int msaa_samples = 0;
  int depth_mip_count = 0;
  bool is_ready = false;

  // All thirteen parameters have the same type, so the compiler cannot catch two swapped
  // arguments; the order here and in build_post_fx has to match. They are taken by value because
  // ownership moves in.
  Impl(GlProgram bloom_bright_program, GlProgram bloom_down_program, GlProgram bloom_up_program,
       GlProgram bloom_composite_program, GlProgram fxaa_program,
       GlProgram gtao_prefilter_depth_program, GlProgram gtao_main_program,
       GlProgram gtao_denoise_program, GlProgram gtao_apply_program,
       GlProgram outline_apply_program, GlProgram shockwave_shimmer_program,
       GlProgram shield_refract_program, GlProgram shadow_debug_program);

  bool ready() const;
  // The renderer asks for a resize on window changes too, with an unchanged render size, so a
  // repeated size is an ordinary call.
  void resize(int width, int height);
  void build_targets(int width, int height);
  // Being noexcept, this can also run while another exception is unwinding.
  void free_targets() noexcept;
};

}  // namespace zelvo
