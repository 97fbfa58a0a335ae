/*
 * Carries the picture from the multisampled HDR scene to the window through a chain of full-screen
 * steps. The scene is drawn after bind_hdr(); ambient occlusion darkens it there, and
 * resolve_hdr() then makes the single-sample copy that shimmer and refraction rewrite and bloom
 * reads. Compositing merges that copy with the bloom into an 8-bit picture, which FXAA may smooth
 * before it is blitted to the window. The steps share the programs and render-sized targets in
 * Impl, so resize() must succeed first; until then they return without drawing.
 */
#include "render/postfx/post_fx.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

#include <glm/gtc/type_ptr.hpp>
#include <spdlog/spdlog.h>

#include "profile/profile.h"
#include "render/gl_bindings.h"
#include "render/postfx/post_fx_impl.h"
#include "render/postfx/post_fx_plan.h"
#include "render/shader_program.h"

namespace zelvo {

namespace {

// Image writes from a compute shader are not ordered against later reads by themselves. The two
// bits cover both ways the next step may reach the result: sampling it as a texture or accessing
// it as an image.
constexpr GLbitfield kComputeBarrier =
    GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT;

// Throws with the target's name and the GL status in hex. During a build the exception passes
// through resize(), which frees all targets before handing it on.
void check_fbo_complete(unsigned fbo, const std::string& name) {
  const GLenum status = glCheckNamedFramebufferStatus(fbo, GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04x", static_cast<unsigned>(status));
    throw std::runtime_error("post_fx: framebuffer '" + name + "' incomplete (status " + hex + ")");
  }
}

// Framebuffer completeness covers the attached targets; the AO images have
// no framebuffer, so their storage is checked directly.
void check_texture_allocated(unsigned texture, const char* name, int width, int height) {
  // The flag starts as false and becomes true only when glTextureStorage2D has succeeded, so it
  // shows a failed allocation without depending on the GL error queue.
  GLint immutable = GL_FALSE;
  glGetTextureParameteriv(texture, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
  if (immutable == GL_FALSE) {
    throw std::runtime_error(std::string("post_fx: texture '") + name + "' has no storage (" +
                             std::to_string(width) + "x" + std::to_string(height) + ")");
  }
}

// Clamping matters because the filters sample beyond the border: with GL's default repeat, a
// bright left edge would bleed into the right one.
void set_clamp_linear(unsigned texture) {
  glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTextureParameteri(texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTextureParameteri(texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// The storage is immutable, so a texture cannot be given another size later; that is why a resize
// makes new texture objects.
GlTexture make_texture_2d(GLenum format, int width, int height, int levels = 1) {
  GlTexture texture(GL_TEXTURE_2D);
  glTextureStorage2D(texture.id, levels, format, width, height);
  return texture;
}

void attach_colour(const GlFramebuffer& fbo, const GlTexture& texture) {
  glNamedFramebufferTexture(fbo.id, GL_COLOR_ATTACHMENT0, texture.id, 0);
}

// State every full-screen step starts from. The scene passes may leave
// culling, scissor or stencil on, and a culled or clipped full-screen
// triangle would silently leave the target untouched.
void fullscreen_state() {
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
}

// The draw has no vertex buffer, but the core profile still refuses to draw without a bound vertex
// array, hence the empty one.
void draw_fullscreen_triangle(const GlVertexArray& vao) {
  glBindVertexArray(vao.id);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Blending is left to the caller, since some steps overwrite their target and others blend into
// it. A caller has to choose one, or it inherits what the step before left.
void fullscreen_on(GLuint fbo, int width, int height) {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(0, 0, width, height);
  fullscreen_state();
}

// Copies a whole render-sized picture between two of the chain's targets.
void blit_whole(const PostFx::Impl& m, GLuint from, GLuint to, GLbitfield mask) {
  // Source and target rectangles are the same size, which GL demands when a multisampled source is
  // resolved. GL_NEAREST is the only filter it accepts for depth and stencil.
  glBlitNamedFramebuffer(from, to, 0, 0, m.render_width, m.render_height, 0, 0, m.render_width,
                         m.render_height, mask, GL_NEAREST);
}

// A render-sized picture into the window's letterbox rectangle (x, y, w, h),
// the rest of the window cleared to black.
void blit_to_window(const PostFx::Impl& m, GLuint source, int x, int y, int w, int h, int win_w,
                    int win_h) {
  // The clear covers the whole window so the bars hold no old picture. The scissor test goes off
  // first because it would limit both the clear and the blit. In a 1600x1200 window a 1600x900
  // letterbox at y = 150 leaves black bars of 150 pixels below and above.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, win_w, win_h);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The target is given by its corners, so the size is added to the origin. Linear filtering
  // serves the case where the letterbox and the render size differ.
  glBlitNamedFramebuffer(source, 0, 0, 0, m.render_width, m.render_height, x, y, x + w, y + h,
                         GL_COLOR_BUFFER_BIT, GL_LINEAR);
}

// One of the chain's mip pyramids: the bloom, or the scene blur seen through
// the shield. Both are filtered down and back up by the same programs.
struct MipChain {
  // These refer to the vectors inside Impl and own nothing. A chain is therefore made afresh for
  // each call and must not be kept across a resize, which clears and refills the vectors.
  const std::vector<GlFramebuffer>& fbos;
  const std::vector<GlTexture>& textures;
  const std::vector<int>& widths;
  const std::vector<int>& heights;
};

MipChain bloom_chain(const PostFx::Impl& m) {
  return {m.bloom_fbos, m.bloom_textures, m.bloom_widths, m.bloom_heights};
}

MipChain blur_chain(const PostFx::Impl& m) {
  return {m.blur_fbos, m.blur_textures, m.blur_widths, m.blur_heights};
}

// Fills levels [first, levels) each from the one above it; level 0 reads the
// resolved scene. Expects the empty VAO bound.
void filter_down(const PostFx::Impl& m, const MipChain& chain, int first, int levels) {
  // Bloom starts at level 1 because its level 0 already holds the bright part; the shield blur
  // starts at 0 and so reads the scene. Each level needs the one above it finished, so the loop
  // has to run from large to small.
  glUseProgram(m.bloom_down.id);
  for (int i = first; i < levels; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const bool from_scene = i == 0;
    const int src_w = from_scene ? m.render_width : chain.widths[k - 1];
    const int src_h = from_scene ? m.render_height : chain.heights[k - 1];
    glBindFramebuffer(GL_FRAMEBUFFER, chain.fbos[k].id);
    glViewport(0, 0, chain.widths[k], chain.heights[k]);
    // The texel size is that of the picture being read, not of the level being drawn. Level 0 of a
    // 1920x1080 scene gets 1/1920 and 1/1080, whatever its own size.
    glUniform2f(m.bloom_down_texel, 1.0f / static_cast<float>(src_w),
                1.0f / static_cast<float>(src_h));
    glBindTextureUnit(binding::kUnitPostSource, from_scene ? m.hdr_resolve->id : chain.textures[k - 1].id);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
}

// Adds each of the first `levels` levels into the one above it, smallest
// first, so level 0 ends up with all of them. Expects the empty VAO bound.
void add_up(const PostFx::Impl& m, const MipChain& chain, int levels) {
  // Source and target are added with weight one each, so a level keeps what filter_down() put
  // there and gains the smaller one on top.
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glUseProgram(m.bloom_up.id);
  // With 3 levels, level 2 is added into 1 and then 1 into 0, so level 0 receives both. The
  // reverse order would leave level 2 out of the result. With a single level the loop does
  // nothing.
  for (int j = levels - 1; j >= 1; --j) {
    const auto k = static_cast<std::size_t>(j);
    glBindFramebuffer(GL_FRAMEBUFFER, chain.fbos[k - 1].id);
    glViewport(0, 0, chain.widths[k - 1], chain.heights[k - 1]);
    glUniform2f(m.bloom_up_texel, 1.0f / static_cast<float>(chain.widths[k]),
                1.0f / static_cast<float>(chain.heights[k]));
    glBindTextureUnit(binding::kUnitPostSource, chain.textures[k].id);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  // Later steps that overwrite their target would otherwise add to it.
  glDisable(GL_BLEND);
}

// The AO apply program reads every AO image and the depth in all its modes.
void use_ao_apply(const PostFx::Impl& m, int debug_mode) {
  glBindTextureUnit(binding::kUnitPostAoFinal, m.ao_final->id);
  glBindTextureUnit(binding::kUnitPostAoWorking, m.ao_working->id);
  glBindTextureUnit(binding::kUnitPostAoEdges, m.ao_edges->id);
  glBindTextureUnit(binding::kUnitPostDepth, m.depth_resolve->id);
  glUseProgram(m.gtao_apply.id);
  // Mode 0 is what the normal multiply uses; the debug view passes its own mode. The uniform keeps
  // its value between draws, so it is set on each use.
  glUniform1i(m.apply_debug_mode, debug_mode);
}

// Reads a texture's depth/stencil mode, switches it to stencil and gives the
// old mode back on destruction: AO and refraction read the same texture as
// depth in the next frame.
class StencilReadMode {
 public:
  explicit StencilReadMode(GLuint texture) : texture_(texture) {
    GLint mode = 0;
    glGetTextureParameteriv(texture_, GL_DEPTH_STENCIL_TEXTURE_MODE, &mode);
    // A query that fails leaves `mode` at 0, which is no valid mode to restore; depth, the mode
    // build_targets() sets, takes its place.
    saved_ = mode == 0 ? GL_DEPTH_COMPONENT : mode;
    glTextureParameteri(texture_, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_STENCIL_INDEX);
  }
  ~StencilReadMode() { glTextureParameteri(texture_, GL_DEPTH_STENCIL_TEXTURE_MODE, saved_); }
  // A copy would put the mode back when it ended, perhaps in the middle of the other object's
  // stencil read.
  StencilReadMode(const StencilReadMode&) = delete;
  StencilReadMode& operator=(const StencilReadMode&) = delete;

 private:
  GLuint texture_;
  GLint saved_ = GL_DEPTH_COMPONENT;
};

// Replaces NaN and both infinities; finite values pass unchanged, also negative ones.
float finite_or(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

// Only the two NDC terms follow the projection; the other values are constants. They map a 0 to 1
// screen coordinate to a view-space offset at unit depth: with proj[0][0] = 2, mul is 1 and add is
// -0.5, so 0 gives -0.5, 0.5 gives 0 and 1 gives 0.5. Both diagonal entries of `proj` must be
// non-zero.
PostFx::XeGtaoParams frame_ao_params(const glm::mat4& proj) {
  PostFx::XeGtaoParams p;
  p.depth_unpack = {0.050025013f, 1.0005003f};
  p.ndc_to_view_mul = {2.0f / proj[0][0], 2.0f / proj[1][1]};
  p.ndc_to_view_add = {-1.0f / proj[0][0], -1.0f / proj[1][1]};
  p.effect_radius = 0.12f;
  p.final_value_power = 2.2f;
  p.depth_mip_sampling_offset = 3.3f;
  p.denoise_blur_beta = 1.2f;
  p.noise_index = 0;
  p.denoise_passes = 2;
  return p;
}

// Needs an invertible `view_proj`; the inverse leads from clip space back to the space that matrix
// starts from. The intensity has to stay above 0, or apply_shield_refraction() skips the step.
PostFx::ShieldRefractionParams frame_shield_refraction(const glm::mat4& view_proj) {
  PostFx::ShieldRefractionParams p;
  p.inv_view_proj = glm::inverse(view_proj);
  p.shield_radius = 2.18f;
  p.edge_soft_world = 0.08f;
  p.silhouette_aa = 0.004f;
  p.intensity = 0.3f;
  return p;
}

// ---- construction -----------------------------------------------------------

PostFx::Impl::Impl(GlProgram bloom_bright_program, GlProgram bloom_down_program,
                   GlProgram bloom_up_program, GlProgram bloom_composite_program,
                   GlProgram fxaa_program, GlProgram gtao_prefilter_depth_program,
                   GlProgram gtao_main_program, GlProgram gtao_denoise_program,
                   GlProgram gtao_apply_program, GlProgram outline_apply_program,
                   GlProgram shockwave_shimmer_program, GlProgram shield_refract_program,
                   GlProgram shadow_debug_program)
    : bloom_bright(std::move(bloom_bright_program)),
      bloom_down(std::move(bloom_down_program)),
      bloom_up(std::move(bloom_up_program)),
      bloom_composite(std::move(bloom_composite_program)),
      fxaa(std::move(fxaa_program)),
      gtao_prefilter_depth(std::move(gtao_prefilter_depth_program)),
      gtao_main(std::move(gtao_main_program)),
      gtao_denoise(std::move(gtao_denoise_program)),
      gtao_apply(std::move(gtao_apply_program)),
      outline_apply(std::move(outline_apply_program)),
      shockwave_shimmer(std::move(shockwave_shimmer_program)),
      shield_refract(std::move(shield_refract_program)),
      shadow_debug(std::move(shadow_debug_program)) {
  // Locations are looked up once here and kept, so the per-frame steps upload values without
  // searching by name.
  const auto lookup = [](const GlProgram& program, const char* label, const char* uniform) {
    return required_uniform(program.id, label, uniform);
  };
  bloom_bright_hdr = lookup(bloom_bright, "bloom_bright", "uHdr");
  bloom_bright_threshold = lookup(bloom_bright, "bloom_bright", "uThreshold");
  bloom_bright_soft_knee = lookup(bloom_bright, "bloom_bright", "uSoftKnee");
  bloom_bright_stencil = lookup(bloom_bright, "bloom_bright", "uStencil");
  bloom_bright_stencil_mask = lookup(bloom_bright, "bloom_bright", "uStencilMask");

  bloom_down_src = lookup(bloom_down, "bloom_down", "uSrc");
  bloom_down_texel = lookup(bloom_down, "bloom_down", "uTexel");

  bloom_up_src = lookup(bloom_up, "bloom_up", "uSrc");
  bloom_up_texel = lookup(bloom_up, "bloom_up", "uTexel");

  composite_hdr = lookup(bloom_composite, "bloom_composite", "uHdr");
  composite_bloom = lookup(bloom_composite, "bloom_composite", "uBloom");
  composite_bloom_intensity = lookup(bloom_composite, "bloom_composite", "uBloomIntensity");
  composite_exposure = lookup(bloom_composite, "bloom_composite", "uExposure");
  composite_tonemap = lookup(bloom_composite, "bloom_composite", "uTonemap");
  composite_saturation = lookup(bloom_composite, "bloom_composite", "uSaturation");
  composite_contrast = lookup(bloom_composite, "bloom_composite", "uContrast");

  fxaa_source = lookup(fxaa, "fxaa", "uSource");
  fxaa_texel = lookup(fxaa, "fxaa", "uTexel");

  prefilter_src_depth = lookup(gtao_prefilter_depth, "gtao_prefilter_depth", "uSrcDepth");
  prefilter_depth_unpack = lookup(gtao_prefilter_depth, "gtao_prefilter_depth", "uDepthUnpack");
  prefilter_viewport_pixel_size =
      lookup(gtao_prefilter_depth, "gtao_prefilter_depth", "uViewportPixelSize");
  prefilter_viewport_size = lookup(gtao_prefilter_depth, "gtao_prefilter_depth", "uViewportSize");
  prefilter_effect_radius = lookup(gtao_prefilter_depth, "gtao_prefilter_depth", "uEffectRadius");

  main_prefiltered_depth = lookup(gtao_main, "gtao_main", "uPrefilteredDepth");
  main_viewport_pixel_size = lookup(gtao_main, "gtao_main", "uViewportPixelSize");
  main_viewport_size = lookup(gtao_main, "gtao_main", "uViewportSize");
  main_ndc_to_view_mul = lookup(gtao_main, "gtao_main", "uNDCToViewMul");
  main_ndc_to_view_add = lookup(gtao_main, "gtao_main", "uNDCToViewAdd");
  main_ndc_to_view_mul_pixel_size = lookup(gtao_main, "gtao_main", "uNDCToViewMulPixelSize");
  main_effect_radius = lookup(gtao_main, "gtao_main", "uEffectRadius");
  main_final_value_power = lookup(gtao_main, "gtao_main", "uFinalValuePower");
  main_depth_mip_sampling_offset = lookup(gtao_main, "gtao_main", "uDepthMIPSamplingOffset");
  main_noise_index = lookup(gtao_main, "gtao_main", "uNoiseIndex");

  denoise_working_ao = lookup(gtao_denoise, "gtao_denoise", "uWorkingAo");
  denoise_working_edges = lookup(gtao_denoise, "gtao_denoise", "uWorkingEdges");
  denoise_viewport_pixel_size = lookup(gtao_denoise, "gtao_denoise", "uViewportPixelSize");
  denoise_viewport_size = lookup(gtao_denoise, "gtao_denoise", "uViewportSize");
  denoise_blur_beta = lookup(gtao_denoise, "gtao_denoise", "uDenoiseBlurBeta");
  denoise_final_apply = lookup(gtao_denoise, "gtao_denoise", "uFinalApply");

  apply_ao = lookup(gtao_apply, "gtao_apply", "uAo");
  apply_ao_raw = lookup(gtao_apply, "gtao_apply", "uAoRaw");
  apply_edges = lookup(gtao_apply, "gtao_apply", "uEdges");
  apply_depth = lookup(gtao_apply, "gtao_apply", "uDepth");
  apply_debug_mode = lookup(gtao_apply, "gtao_apply", "uDebugMode");
  apply_inv_proj = lookup(gtao_apply, "gtao_apply", "uInvProj");
  apply_texel = lookup(gtao_apply, "gtao_apply", "uTexel");
  apply_near_far = lookup(gtao_apply, "gtao_apply", "uNearFar");
  apply_debug_view_z_max = lookup(gtao_apply, "gtao_apply", "uDebugViewZMax");
  apply_debug_window_z_range = lookup(gtao_apply, "gtao_apply", "uDebugWindowZRange");

  outline_stencil = lookup(outline_apply, "outline_apply", "uStencil");
  outline_color = lookup(outline_apply, "outline_apply", "uColor");
  outline_radius = lookup(outline_apply, "outline_apply", "uRadius");
  outline_mask = lookup(outline_apply, "outline_apply", "uMask");

  shimmer_source = lookup(shockwave_shimmer, "shockwave_shimmer", "uSource");
  shimmer_count = lookup(shockwave_shimmer, "shockwave_shimmer", "uCount");
  shimmer_time = lookup(shockwave_shimmer, "shockwave_shimmer", "uTime");
  shimmer_shockwaves = lookup(shockwave_shimmer, "shockwave_shimmer", "uShockwaves");

  refract_sharp = lookup(shield_refract, "shield_refract", "uSharp");
  refract_blurred = lookup(shield_refract, "shield_refract", "uBlurred");
  refract_depth = lookup(shield_refract, "shield_refract", "uDepth");
  refract_inv_vp = lookup(shield_refract, "shield_refract", "uInvVP");
  refract_shield_radius = lookup(shield_refract, "shield_refract", "uShieldRadius");
  refract_edge_soft_world = lookup(shield_refract, "shield_refract", "uEdgeSoftWorld");
  refract_silhouette_aa = lookup(shield_refract, "shield_refract", "uSilhouetteAA");
  refract_intensity = lookup(shield_refract, "shield_refract", "uIntensity");

  shadow_shadow_map = lookup(shadow_debug, "shadow_debug", "uShadowMap");
  shadow_shadow_depth = lookup(shadow_debug, "shadow_debug", "uShadowDepth");
  shadow_scene_depth = lookup(shadow_debug, "shadow_debug", "uSceneDepth");
  shadow_inv_vp = lookup(shadow_debug, "shadow_debug", "uInvVP");
  shadow_mode = lookup(shadow_debug, "shadow_debug", "uMode");
  shadow_map_gamma = lookup(shadow_debug, "shadow_debug", "uMapGamma");

  // Fixed texture units: set once, never again.
  const auto unit = [](GLint location, GLuint value) {
    glUniform1i(location, static_cast<GLint>(value));
  };
  // glUniform calls act on the program in use, so each group must stay below its own glUseProgram.
  // Moved under another one, a location would set some other program's uniform or raise a GL
  // error.
  glUseProgram(bloom_bright.id);
  unit(bloom_bright_hdr, binding::kUnitPostSource);
  unit(bloom_bright_stencil, binding::kUnitPostStencil);
  // Bloom's stencil mask is fixed at 2, the second lowest bit, whereas the outline receives its
  // mask with each call.
  glUniform1ui(bloom_bright_stencil_mask, 2u);
  glUseProgram(bloom_down.id);
  // Bright pass, down, up, composite and FXAA all read their main input from this one unit. Each
  // step therefore has to bind its own source before it draws.
  unit(bloom_down_src, binding::kUnitPostSource);
  glUseProgram(bloom_up.id);
  unit(bloom_up_src, binding::kUnitPostSource);
  glUseProgram(bloom_composite.id);
  unit(composite_hdr, binding::kUnitPostSource);
  unit(composite_bloom, binding::kUnitPostBloom);
  glUseProgram(fxaa.id);
  unit(fxaa_source, binding::kUnitPostSource);
  glUseProgram(gtao_prefilter_depth.id);
  unit(prefilter_src_depth, binding::kUnitPostDepth);
  glUseProgram(gtao_main.id);
  unit(main_prefiltered_depth, binding::kUnitPostDepthMips);
  glUseProgram(gtao_denoise.id);
  unit(denoise_working_ao, binding::kUnitPostAoWorking);
  unit(denoise_working_edges, binding::kUnitPostAoEdges);
  glUseProgram(gtao_apply.id);
  unit(apply_ao, binding::kUnitPostAoFinal);
  unit(apply_ao_raw, binding::kUnitPostAoWorking);
  unit(apply_edges, binding::kUnitPostAoEdges);
  unit(apply_depth, binding::kUnitPostDepth);
  glUseProgram(outline_apply.id);
  unit(outline_stencil, binding::kUnitPostStencil);
  glUseProgram(shockwave_shimmer.id);
  // Shimmer and refraction share this unit and the scratch texture bound to it; each refills the
  // scratch from the resolved scene before sampling.
  unit(shimmer_source, binding::kUnitPostShimmerCopy);
  glUseProgram(shadow_debug.id);
  glUniform1i(shadow_shadow_map, static_cast<GLint>(binding::kUnitShadowMap));
  unit(shadow_shadow_depth, binding::kUnitPostShadowRaw);
  unit(shadow_scene_depth, binding::kUnitPostDepth);

  // A sampler object overrides the filter, wrap and compare settings of the texture on its unit.
  // With comparison off, the shadow debug view can read stored depths without changing the shadow
  // texture's own parameters.
  point_sampler.emplace();
  glSamplerParameteri(point_sampler->id, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glSamplerParameteri(point_sampler->id, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glSamplerParameteri(point_sampler->id, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(point_sampler->id, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(point_sampler->id, GL_TEXTURE_COMPARE_MODE, GL_NONE);

  glUseProgram(shield_refract.id);
  unit(refract_sharp, binding::kUnitPostShimmerCopy);
  unit(refract_blurred, binding::kUnitPostSceneBlur);
  unit(refract_depth, binding::kUnitPostDepth);
  // Leaves no program current, so a later glUniform call cannot silently alter the last one set
  // up.
  glUseProgram(0);

  // Fills the image units for which the depth chain has no mip, as happens with small render
  // sizes. It does not depend on the render size, so resizes leave it alone.
  ao_dummy_image.emplace(make_texture_2d(GL_R32F, 1, 1));
}

// Asks for more than the flag: the listed objects must exist and both chains must have their full
// number of levels. resize() uses the answer to tell a finished build from one it has to repeat.
bool PostFx::Impl::ready() const {
  return is_ready && hdr_ms_color && hdr_ms_depth && hdr_ms_fbo && hdr_resolve &&
         hdr_resolve_fbo && depth_resolve && depth_resolve_fbo && presented && presented_fbo &&
         presented_smooth && presented_smooth_fbo && gtao_depth_mips && ao_dummy_image &&
         ao_working && ao_edges && ao_ping && ao_pong && ao_final && depth_mip_count > 0 &&
         bloom_textures.size() == postfx::kBloomLevels &&
         bloom_fbos.size() == postfx::kBloomLevels &&
         blur_textures.size() == postfx::kSceneBlurLevels &&
         blur_fbos.size() == postfx::kSceneBlurLevels;
}

// Drops the size-dependent objects, with each framebuffer going before the textures attached to
// it. Programs, the sampler, the dummy image and the empty vertex array stay, so a later resize()
// can build again. It must not throw, since it runs while another exception is being handled.
void PostFx::Impl::free_targets() noexcept {
  ao_final.reset();
  ao_pong.reset();
  ao_ping.reset();
  ao_edges.reset();
  ao_working.reset();
  gtao_depth_mips.reset();
  presented_smooth_fbo.reset();
  presented_smooth.reset();
  presented_fbo.reset();
  presented.reset();
  depth_resolve_fbo.reset();
  depth_resolve.reset();
  blur_fbos.clear();
  blur_textures.clear();
  bloom_fbos.clear();
  bloom_textures.clear();
  hdr_shimmer_fbo.reset();
  hdr_shimmer.reset();
  hdr_resolve_fbo.reset();
  hdr_resolve.reset();
  hdr_ms_fbo.reset();
  hdr_ms_depth.reset();
  hdr_ms_color.reset();
}

void PostFx::Impl::resize(int width, int height) {
  // A size without area, such as a minimised window may report, is ignored; the targets of the
  // last good size stay in use.
  if (width < 1 || height < 1) return;
  // A build that failed half-way may be retried at the same size.
  if (width == render_width && height == render_height && ready()) return;

  // Cleared before anything is replaced, so the steps that test the flag stay idle if the build
  // throws. The new size is stored at once, which means it also describes a failed attempt.
  is_ready = false;
  render_width = width;
  render_height = height;
  try {
    build_targets(width, height);
  } catch (...) {
    // Nothing half-built stays behind; ready() is false until a build succeeds.
    free_targets();
    // Passed on so the caller learns that there are no targets now.
    throw;
  }
  is_ready = true;
}

void PostFx::Impl::build_targets(int width, int height) {
  // The scene's colour is a texture and its depth a renderbuffer, and both must have the same
  // sample count to form a complete framebuffer. Both driver limits therefore enter the choice.
  GLint max_color = 0;
  GLint max_depth = 0;
  glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &max_color);
  glGetIntegerv(GL_MAX_DEPTH_TEXTURE_SAMPLES, &max_depth);
  const int samples = postfx::choose_msaa_samples(max_color, max_depth);
  if (samples < 2) spdlog::warn("post_fx: driver reports <2 MSAA samples, falling back to 1x");
  msaa_samples = samples;

  // Multisampled scene target.
  hdr_ms_fbo.reset();
  hdr_ms_depth.reset();
  hdr_ms_color.reset();
  hdr_ms_color.emplace(GL_TEXTURE_2D_MULTISAMPLE);
  // The last argument asks for fixed sample locations. GL requires them when a framebuffer mixes
  // multisampled textures with renderbuffers, as this one does.
  glTextureStorage2DMultisample(hdr_ms_color->id, samples, GL_RGBA16F, width, height, GL_TRUE);
  hdr_ms_depth.emplace();
  // A renderbuffer is enough because no step samples the multisampled depth; shaders read the copy
  // made by resolve_depth().
  glNamedRenderbufferStorageMultisample(hdr_ms_depth->id, samples, GL_DEPTH24_STENCIL8, width,
                                        height);
  hdr_ms_fbo.emplace();
  glNamedFramebufferTexture(hdr_ms_fbo->id, GL_COLOR_ATTACHMENT0, hdr_ms_color->id, 0);
  glNamedFramebufferRenderbuffer(hdr_ms_fbo->id, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                 hdr_ms_depth->id);
  check_fbo_complete(hdr_ms_fbo->id, "hdr_ms_fbo");

  GLint got_samples = 0;
  // A driver may allocate more samples than requested, so the real number is read back for the
  // log.
  glGetTextureLevelParameteriv(hdr_ms_color->id, 0, GL_TEXTURE_SAMPLES, &got_samples);
  spdlog::info("post_fx: HDR FBO {}x{} sample count = {} (requested {})", width, height,
               got_samples, samples);

  const auto colour_target = [&](std::optional<GlTexture>& texture,
                                 std::optional<GlFramebuffer>& fbo, GLenum format,
                                 const char* name) {
    // The old pair goes before the new one is made, so the memory of both sizes is not needed
    // together. The framebuffer leads because it refers to the texture.
    fbo.reset();
    texture.reset();
    texture.emplace(make_texture_2d(format, width, height));
    set_clamp_linear(texture->id);
    fbo.emplace();
    attach_colour(*fbo, *texture);
    check_fbo_complete(fbo->id, name);
  };
  colour_target(hdr_resolve, hdr_resolve_fbo, GL_RGBA16F, "hdr_resolve_fbo");
  colour_target(hdr_shimmer, hdr_shimmer_fbo, GL_RGBA16F, "hdr_shimmer_fbo");

  const auto build_chain = [&](std::vector<GlTexture>& textures, std::vector<GlFramebuffer>& fbos,
                               std::vector<int>& widths, std::vector<int>& heights, int levels,
                               const char* prefix) {
    fbos.clear();
    textures.clear();
    // The level sizes are kept next to the textures because filter_down() and add_up() need them
    // for viewports and texel sizes.
    widths.assign(static_cast<std::size_t>(levels), 0);
    heights.assign(static_cast<std::size_t>(levels), 0);
    for (int i = 0; i < levels; ++i) {
      const glm::ivec2 size = postfx::chain_level_size(width, height, i);
      widths[static_cast<std::size_t>(i)] = size.x;
      heights[static_cast<std::size_t>(i)] = size.y;
      // This format takes 32 bits per texel against 64 for RGBA16F. It has no alpha and no sign,
      // which additive light does not need.
      textures.push_back(make_texture_2d(GL_R11F_G11F_B10F, size.x, size.y));
      set_clamp_linear(textures.back().id);
      fbos.emplace_back();
      attach_colour(fbos.back(), textures.back());
      check_fbo_complete(fbos.back().id, prefix + std::to_string(i));
    }
  };
  build_chain(bloom_textures, bloom_fbos, bloom_widths, bloom_heights, postfx::kBloomLevels,
              "bloom_mip");
  build_chain(blur_textures, blur_fbos, blur_widths, blur_heights, postfx::kSceneBlurLevels,
              "scene_blur_mip");

  depth_resolve_fbo.reset();
  depth_resolve.reset();
  // The format has to equal that of the multisampled depth buffer, because GL rejects a depth or
  // stencil blit between different formats.
  depth_resolve.emplace(make_texture_2d(GL_DEPTH24_STENCIL8, width, height));
  // Linear filtering would invent depths between a near and a far surface. Stencil values are
  // integers, and a texture read that way is only complete with nearest filtering.
  glTextureParameteri(depth_resolve->id, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTextureParameteri(depth_resolve->id, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTextureParameteri(depth_resolve->id, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTextureParameteri(depth_resolve->id, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTextureParameteri(depth_resolve->id, GL_TEXTURE_COMPARE_MODE, GL_NONE);
  // Depth is the resting mode. Steps that need the stencil switch it for one draw through
  // StencilReadMode.
  glTextureParameteri(depth_resolve->id, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_DEPTH_COMPONENT);
  depth_resolve_fbo.emplace();
  glNamedFramebufferTexture(depth_resolve_fbo->id, GL_DEPTH_STENCIL_ATTACHMENT, depth_resolve->id,
                            0);
  // There is no colour attachment, so the framebuffer is told not to draw or read one.
  glNamedFramebufferDrawBuffer(depth_resolve_fbo->id, GL_NONE);
  glNamedFramebufferReadBuffer(depth_resolve_fbo->id, GL_NONE);
  check_fbo_complete(depth_resolve_fbo->id, "depth_resolve_fbo");

  // The two pictures must match in format and size, because apply_fxaa_to_presented() swaps their
  // roles.
  colour_target(presented, presented_fbo, GL_RGBA8, "presented_fbo");
  colour_target(presented_smooth, presented_smooth_fbo, GL_RGBA8, "presented_smooth_fbo");

  depth_mip_count = postfx::depth_mip_count(width, height);
  gtao_depth_mips.reset();
  gtao_depth_mips.emplace(make_texture_2d(GL_R32F, width, height, depth_mip_count));
  // Nearest filtering within and between mips returns a depth as the prefilter wrote it, with no
  // blend across edges or levels.
  glTextureParameteri(gtao_depth_mips->id, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
  glTextureParameteri(gtao_depth_mips->id, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTextureParameteri(gtao_depth_mips->id, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTextureParameteri(gtao_depth_mips->id, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Limits sampling to the mips that exist: a count of 5 allows levels 0 to 4.
  glTextureParameteri(gtao_depth_mips->id, GL_TEXTURE_BASE_LEVEL, 0);
  glTextureParameteri(gtao_depth_mips->id, GL_TEXTURE_MAX_LEVEL, depth_mip_count - 1);
  check_texture_allocated(gtao_depth_mips->id, "gtao_depth_mips", width, height);

  const auto ao_image = [&](std::optional<GlTexture>& texture, const char* name) {
    texture.reset();
    // run_xegtao() binds these images as GL_R8, so the format here and the one in those bindings
    // have to change together.
    texture.emplace(make_texture_2d(GL_R8, width, height));
    set_clamp_linear(texture->id);
    check_texture_allocated(texture->id, name, width, height);
  };
  ao_image(ao_working, "ao_working");
  ao_image(ao_edges, "ao_edges");
  ao_image(ao_ping, "ao_ping");
  ao_image(ao_pong, "ao_pong");
  ao_image(ao_final, "ao_final");
}

// Takes over the programs by move. No targets exist yet, so ready() is false until the first
// resize() succeeds.
PostFx::PostFx(GlProgram bloom_bright, GlProgram bloom_down, GlProgram bloom_up,
               GlProgram bloom_composite, GlProgram fxaa, GlProgram gtao_prefilter_depth,
               GlProgram gtao_main, GlProgram gtao_denoise, GlProgram gtao_apply,
               GlProgram outline_apply, GlProgram shockwave_shimmer, GlProgram shield_refract,
               GlProgram shadow_debug)
    : impl_(std::make_unique<Impl>(
          std::move(bloom_bright), std::move(bloom_down), std::move(bloom_up),
          std::move(bloom_composite), std::move(fxaa), std::move(gtao_prefilter_depth),
          std::move(gtao_main), std::move(gtao_denoise), std::move(gtao_apply),
          std::move(outline_apply), std::move(shockwave_shimmer), std::move(shield_refract),
          std::move(shadow_debug))) {}

// Defined here, where Impl is a complete type, because the unique_ptr has to delete it.
PostFx::~PostFx() = default;

bool PostFx::ready() const { return impl_->ready(); }

void PostFx::bind_hdr() {
  // Without targets the window's framebuffer is bound instead, so scene passes still have
  // something valid to draw into.
  glBindFramebuffer(GL_FRAMEBUFFER, impl_->hdr_ms_fbo ? impl_->hdr_ms_fbo->id : 0);
  glViewport(0, 0, impl_->render_width, impl_->render_height);
}

void PostFx::resize(int width, int height) { impl_->resize(width, height); }

// ---- colour chain -----------------------------------------------------------

void PostFx::resolve_hdr() {
  Impl& m = *impl_;
  if (!m.is_ready) return;  // no targets to work on
  profile::CpuScope cpu("postfx.resolve_hdr");
  profile::GpuScope gpu("postfx.resolve_hdr");
  // The blit combines the samples of each pixel into one value. It overwrites earlier results in
  // the copy, so it belongs after the last scene draw and before shimmer, refraction, bloom and
  // compositing.
  blit_whole(m, m.hdr_ms_fbo->id, m.hdr_resolve_fbo->id, GL_COLOR_BUFFER_BIT);
}

// Refreshes the single-sample depth and stencil. Refraction and bloom call it themselves, while
// run_xegtao(), apply_outline() and the shadow debug view use the copy as it stands and rely on an
// earlier call.
void PostFx::resolve_depth() {
  Impl& m = *impl_;
  if (!m.is_ready) return;  // no targets to work on
  profile::CpuScope cpu("postfx.resolve_depth");
  profile::GpuScope gpu("postfx.resolve_depth");
  blit_whole(m, m.hdr_ms_fbo->id, m.depth_resolve_fbo->id,
             GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// Distorts the resolved scene in place around the selected rings. Without shockwaves, or when the
// selection keeps none of them, it returns before the full-size copy is made.
void PostFx::apply_shockwave_shimmer(std::span<const Shockwave> shockwaves, const glm::mat4& scene,
                                     const glm::mat4& view_proj, glm::vec3 right, float time) {
  Impl& m = *impl_;
  if (shockwaves.empty() || !m.is_ready) return;
  const postfx::ShimmerSelection sel =
      postfx::select_shimmer_rings(shockwaves, scene, view_proj, right);
  if (sel.count == 0) return;

  profile::CpuScope cpu("postfx.shockwave_shimmer");
  profile::GpuScope gpu("postfx.shockwave_shimmer");
  // A shader may not sample the texture it is drawing into, so the scene is first copied to the
  // scratch target and read from there.
  blit_whole(m, m.hdr_resolve_fbo->id, m.hdr_shimmer_fbo->id, GL_COLOR_BUFFER_BIT);
  fullscreen_on(m.hdr_resolve_fbo->id, m.render_width, m.render_height);
  glDisable(GL_BLEND);
  glBindTextureUnit(binding::kUnitPostShimmerCopy, m.hdr_shimmer->id);
  glUseProgram(m.shockwave_shimmer.id);
  glUniform1i(m.shimmer_count, sel.count);
  // A NaN or infinite time would spread through the shader's arithmetic; 0 replaces it.
  glUniform1f(m.shimmer_time, std::isfinite(time) ? time : 0.0f);
  // All slots are uploaded whatever the count, so `rings` must hold kMaxShimmerRings entries;
  // uCount carries the number that was selected.
  glUniform4fv(m.shimmer_shockwaves, postfx::kMaxShimmerRings, glm::value_ptr(sel.rings[0]));
  draw_fullscreen_triangle(m.empty_vao);
}

void PostFx::apply_shield_refraction(const ShieldRefractionParams& params) {
  Impl& m = *impl_;
  // Written as a negated comparison so that a NaN intensity is turned away along with zero and
  // negative ones.
  if (!m.is_ready || !(params.intensity > 0.0f)) return;
  profile::CpuScope cpu("postfx.shield_refract");
  profile::GpuScope gpu("postfx.shield_refract");
  resolve_depth();
  fullscreen_state();
  glDisable(GL_BLEND);
  glBindVertexArray(m.empty_vao.id);

  // Blurred copy of the scene for the refracted look through the shield.
  const int blur_levels = static_cast<int>(m.blur_fbos.size());
  // Starting at level 0 makes the chain read the resolved scene, so the blur has to be built
  // before the refraction draw changes that picture. add_up() then gathers all levels in level 0,
  // the only one bound below.
  filter_down(m, blur_chain(m), 0, blur_levels);
  add_up(m, blur_chain(m), blur_levels);

  // Reuses the shimmer's scratch target as the sharp source. The shimmer is already part of the
  // resolved scene by then if it ran earlier, so overwriting its scratch copy loses nothing.
  blit_whole(m, m.hdr_resolve_fbo->id, m.hdr_shimmer_fbo->id, GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_FRAMEBUFFER, m.hdr_resolve_fbo->id);
  glViewport(0, 0, m.render_width, m.render_height);
  glBindTextureUnit(binding::kUnitPostShimmerCopy, m.hdr_shimmer->id);
  glBindTextureUnit(binding::kUnitPostSceneBlur, m.blur_textures[0].id);
  glBindTextureUnit(binding::kUnitPostDepth, m.depth_resolve->id);
  glUseProgram(m.shield_refract.id);
  glUniformMatrix4fv(m.refract_inv_vp, 1, GL_FALSE, glm::value_ptr(params.inv_view_proj));
  glUniform1f(m.refract_shield_radius, params.shield_radius);
  glUniform1f(m.refract_edge_soft_world, params.edge_soft_world);
  glUniform1f(m.refract_silhouette_aa, params.silhouette_aa);
  glUniform1f(m.refract_intensity, params.intensity);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

void PostFx::run_bloom(float threshold, float soft_knee, int mips) {
  Impl& m = *impl_;
  if (!m.is_ready) return;
  profile::CpuScope cpu("postfx.bloom");
  profile::GpuScope gpu("postfx.bloom");
  // The same count goes to filter_down() and add_up(). Adding more levels than were filtered would
  // mix in light left from an earlier run.
  const int levels = postfx::bloom_level_count(mips);
  // The bright pass reads the stencil, so marks drawn since the last resolve have to be copied
  // over first.
  resolve_depth();
  fullscreen_state();
  glDisable(GL_BLEND);
  glBindVertexArray(m.empty_vao.id);

  {
    // The block restores depth reads right after the bright draw, before anything else can sample
    // this texture.
    StencilReadMode stencil(m.depth_resolve->id);
    glBindTextureUnit(binding::kUnitPostStencil, m.depth_resolve->id);
    glBindFramebuffer(GL_FRAMEBUFFER, m.bloom_fbos[0].id);
    glViewport(0, 0, m.bloom_widths[0], m.bloom_heights[0]);
    glUseProgram(m.bloom_bright.id);
    // A broken setting falls back to a threshold of 1 and a knee of 0.5, so NaN does not get into
    // the bloom.
    glUniform1f(m.bloom_bright_threshold, finite_or(threshold, 1.0f));
    glUniform1f(m.bloom_bright_soft_knee, finite_or(soft_knee, 0.5f));
    glBindTextureUnit(binding::kUnitPostSource, m.hdr_resolve->id);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }

  // Level 0 holds the bright part; the rest is filtered from it.
  filter_down(m, bloom_chain(m), 1, levels);
  // Leaves the sum of the levels in level 0, where composite_to_presented() looks for it.
  add_up(m, bloom_chain(m), levels);
}

// Stands in for run_bloom() when no bloom is wanted, so the composite does not add light from an
// earlier frame. Clearing level 0 is enough because the composite reads no other level.
void PostFx::clear_bloom_target() {
  Impl& m = *impl_;
  if (!m.is_ready) return;  // no targets to work on
  profile::CpuScope cpu("postfx.bloom_clear");
  profile::GpuScope gpu("postfx.bloom_clear");
  const std::array<float, 4> zero{0.0f, 0.0f, 0.0f, 0.0f};
  glClearTexImage(m.bloom_textures[0].id, 0, GL_RGBA, GL_FLOAT, zero.data());
}

void PostFx::composite_to_presented(float bloom_intensity, const Grade& grade, int tonemap) {
  Impl& m = *impl_;
  if (!m.is_ready) return;
  profile::CpuScope cpu("postfx.composite");
  profile::GpuScope gpu("postfx.composite");
  // Turns the HDR scene into the 8-bit picture, so every change to the resolved scene has to come
  // first. Bloom level 0 is read as it stands: run_bloom() or clear_bloom_target() must have set
  // it for this frame.
  fullscreen_on(m.presented_fbo->id, m.render_width, m.render_height);
  glDisable(GL_BLEND);
  glUseProgram(m.bloom_composite.id);
  // A NaN here would turn the whole picture black: the neutral value stands in.
  glUniform1f(m.composite_bloom_intensity, finite_or(bloom_intensity, 0.0f));
  glUniform1f(m.composite_exposure, finite_or(grade.exposure, 1.0f));
  glUniform1f(m.composite_saturation, finite_or(grade.saturation, 1.0f));
  glUniform1f(m.composite_contrast, finite_or(grade.contrast, 1.0f));
  // The mode goes to the shader unchecked; being an integer, it needs no guard against NaN.
  glUniform1i(m.composite_tonemap, tonemap);
  glBindTextureUnit(binding::kUnitPostSource, m.hdr_resolve->id);
  glBindTextureUnit(binding::kUnitPostBloom, m.bloom_textures[0].id);
  draw_fullscreen_triangle(m.empty_vao);
}

void PostFx::apply_fxaa_to_presented() {
  Impl& m = *impl_;
  // Tests the targets themselves rather than the ready flag; both are missing before the first
  // build and after a failed one.
  if (!m.presented || !m.presented_smooth_fbo) return;
  profile::CpuScope cpu("postfx.fxaa");
  profile::GpuScope gpu("postfx.fxaa");
  fullscreen_on(m.presented_smooth_fbo->id, m.render_width, m.render_height);
  glDisable(GL_BLEND);
  glUseProgram(m.fxaa.id);
  // The lower bound of 1 keeps the division defined should a size be zero.
  glUniform2f(m.fxaa_texel, 1.0f / static_cast<float>(std::max(m.render_width, 1)),
              1.0f / static_cast<float>(std::max(m.render_height, 1)));
  glBindTextureUnit(binding::kUnitPostSource, m.presented->id);
  draw_fullscreen_triangle(m.empty_vao);
  // Exchanging the handles makes the smoothed picture the presented one without a copy. Texture
  // and framebuffer must be swapped together, or a later step would draw into one picture and read
  // the other.
  std::swap(m.presented, m.presented_smooth);
  std::swap(m.presented_fbo, m.presented_smooth_fbo);
}

// Blends the outline into whichever framebuffer is bound at the call, since it binds none itself;
// the caller has to bind a render-sized target first. A mask of 0 selects no stencil bit and ends
// the call.
void PostFx::apply_outline(int radius, glm::vec4 colour, unsigned mask) {
  Impl& m = *impl_;
  if (!m.depth_resolve || mask == 0) return;
  profile::CpuScope cpu("postfx.outline");
  profile::GpuScope gpu("postfx.outline");
  glViewport(0, 0, m.render_width, m.render_height);
  fullscreen_state();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  {
    // The draw sits inside this object's life, as the shader needs stencil values and the next
    // reader of the texture expects depth.
    StencilReadMode stencil(m.depth_resolve->id);
    glBindTextureUnit(binding::kUnitPostStencil, m.depth_resolve->id);
    glUseProgram(m.outline_apply.id);
    glUniform4fv(m.outline_color, 1, glm::value_ptr(colour));
    // A radius of 0 or below is raised to 1, the narrowest outline drawn.
    glUniform1i(m.outline_radius, std::max(radius, 1));
    glUniform1ui(m.outline_mask, mask);
    draw_fullscreen_triangle(m.empty_vao);
  }
  glDisable(GL_BLEND);
}

void PostFx::blit_presented_to_default(int x, int y, int w, int h, int win_w, int win_h) {
  Impl& m = *impl_;
  // A window without area, as when minimised, or a missing target leaves the window untouched.
  if (!m.presented_fbo || win_w <= 0 || win_h <= 0) return;
  profile::CpuScope cpu("postfx.blit_present");
  profile::GpuScope gpu("postfx.blit_present");
  blit_to_window(m, m.presented_fbo->id, x, y, w, h, win_w, win_h);
}

// Shows the resolved scene without composite or FXAA. No tone mapping takes place, so values above
// 1 are clipped if the window's buffer is fixed-point.
void PostFx::blit_resolved_hdr_to_default(int x, int y, int w, int h, int win_w, int win_h) {
  Impl& m = *impl_;
  if (!m.hdr_resolve_fbo || win_w <= 0 || win_h <= 0) return;
  profile::CpuScope cpu("postfx.blit_hdr");
  profile::GpuScope gpu("postfx.blit_hdr");
  blit_to_window(m, m.hdr_resolve_fbo->id, x, y, w, h, win_w, win_h);
}

// ---- ambient occlusion and debug views --------------------------------------

void PostFx::run_xegtao(const XeGtaoParams& params) {
  // Works in three compute stages: the resolved depth is turned into a mip chain, the main stage
  // writes raw occlusion and edge images, and the denoise steps smooth the result. resolve_depth()
  // has to run first. Nothing visible changes until apply_ssao_multiply() or the debug view reads
  // the images.
  Impl& m = *impl_;
  if (!m.is_ready) return;
  profile::CpuScope cpu("postfx.gtao");
  const int rw = m.render_width;
  const int rh = m.render_height;
  const glm::vec2 pixel{1.0f / static_cast<float>(std::max(rw, 1)),
                        1.0f / static_cast<float>(std::max(rh, 1))};

  {
    profile::GpuScope gpu("postfx.gtao.prefilter");
    glBindTextureUnit(binding::kUnitPostDepth, m.depth_resolve->id);
    // Gives every image unit up to kMaxDepthMips a valid target. With 3 mips, units 0 to 2 get
    // levels 0 to 2 and the rest get level 0 of the 1x1 dummy.
    for (GLuint unit = 0; unit < static_cast<GLuint>(postfx::kMaxDepthMips); ++unit) {
      const bool has_mip = static_cast<int>(unit) < m.depth_mip_count;
      glBindImageTexture(unit, has_mip ? m.gtao_depth_mips->id : m.ao_dummy_image->id,
                         has_mip ? static_cast<GLint>(unit) : 0, GL_FALSE, 0, GL_WRITE_ONLY,
                         GL_R32F);
    }
    glUseProgram(m.gtao_prefilter_depth.id);
    glUniform2fv(m.prefilter_depth_unpack, 1, glm::value_ptr(params.depth_unpack));
    glUniform2fv(m.prefilter_viewport_pixel_size, 1, glm::value_ptr(pixel));
    glUniform2i(m.prefilter_viewport_size, rw, rh);
    glUniform1f(m.prefilter_effect_radius, params.effect_radius);
    // The group counts come from the render size and 16x16 here, 8x8 in the main stage and 16x8 in
    // the denoise. These numbers belong to the shaders' work-group layout, so both sides have to
    // change together.
    glDispatchCompute(static_cast<GLuint>(postfx::dispatch_groups(rw, 16)),
                      static_cast<GLuint>(postfx::dispatch_groups(rh, 16)), 1);
    // The main stage samples the mips just written, so they must be visible before it starts.
    glMemoryBarrier(kComputeBarrier);
  }
  {
    profile::GpuScope gpu("postfx.gtao.main");
    glBindTextureUnit(binding::kUnitPostDepthMips, m.gtao_depth_mips->id);
    // Image units 0 and 1 still hold depth mips from the prefilter and have to be pointed at the
    // outputs of this stage.
    glBindImageTexture(0, m.ao_working->id, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R8);
    glBindImageTexture(1, m.ao_edges->id, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R8);
    glUseProgram(m.gtao_main.id);
    glUniform2fv(m.main_viewport_pixel_size, 1, glm::value_ptr(pixel));
    glUniform2i(m.main_viewport_size, rw, rh);
    glUniform2fv(m.main_ndc_to_view_mul, 1, glm::value_ptr(params.ndc_to_view_mul));
    glUniform2fv(m.main_ndc_to_view_add, 1, glm::value_ptr(params.ndc_to_view_add));
    // The view-space step from one pixel to the next at unit depth: a factor of 2 across 1000
    // pixels gives 0.002.
    const glm::vec2 mul_pixel = params.ndc_to_view_mul * pixel;
    glUniform2fv(m.main_ndc_to_view_mul_pixel_size, 1, glm::value_ptr(mul_pixel));
    glUniform1f(m.main_effect_radius, params.effect_radius);
    glUniform1f(m.main_final_value_power, params.final_value_power);
    glUniform1f(m.main_depth_mip_sampling_offset, params.depth_mip_sampling_offset);
    glUniform1i(m.main_noise_index, params.noise_index);
    glDispatchCompute(static_cast<GLuint>(postfx::dispatch_groups(rw, 8)),
                      static_cast<GLuint>(postfx::dispatch_groups(rh, 8)), 1);
    glMemoryBarrier(kComputeBarrier);
  }

  // All denoise steps use the same edges and settings, so these are set once; only the input, the
  // output and the final flag change inside the loop.
  glBindTextureUnit(binding::kUnitPostAoEdges, m.ao_edges->id);
  glUseProgram(m.gtao_denoise.id);
  glUniform2fv(m.denoise_viewport_pixel_size, 1, glm::value_ptr(pixel));
  glUniform2i(m.denoise_viewport_size, rw, rh);
  glUniform1f(m.denoise_blur_beta, params.denoise_blur_beta);
  const auto image = [&m](postfx::AoImage which) -> GLuint {
    switch (which) {
      case postfx::AoImage::working: return m.ao_working->id;
      case postfx::AoImage::ping: return m.ao_ping->id;
      case postfx::AoImage::pong: return m.ao_pong->id;
      case postfx::AoImage::final: return m.ao_final->id;
    }
    // Reached only by a value outside the enum; it keeps the function returning a real image.
    return m.ao_final->id;
  };
  const postfx::DenoisePlan plan = postfx::denoise_plan(params.denoise_passes);
  for (int k = 0; k < plan.count; ++k) {
    const postfx::DenoiseStep& step = plan.steps[static_cast<std::size_t>(k)];
    profile::GpuScope gpu("postfx.gtao.denoise");
    // The input is chosen by rebinding the unit that the sampler already points to. For a later
    // step this can be the image an earlier one wrote, so the plan's order must be kept.
    glBindTextureUnit(binding::kUnitPostAoWorking, image(step.input));
    glBindImageTexture(0, image(step.output), 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R8);
    glUniform1i(m.denoise_final_apply, step.final_apply);
    glDispatchCompute(static_cast<GLuint>(postfx::dispatch_groups(rw, 16)),
                      static_cast<GLuint>(postfx::dispatch_groups(rh, 8)), 1);
    // Needed after each step, since the next one samples this output, and after the last for the
    // pass that applies the result.
    glMemoryBarrier(kComputeBarrier);
  }
}

void PostFx::apply_ssao_multiply() {
  Impl& m = *impl_;
  if (!m.is_ready) return;  // no targets to work on
  profile::CpuScope cpu("postfx.gtao.apply");
  profile::GpuScope gpu("postfx.gtao.apply");
  // The target is the multisampled scene, so this has to run before resolve_hdr() for the
  // occlusion to reach the final picture.
  fullscreen_on(m.hdr_ms_fbo->id, m.render_width, m.render_height);
  glEnable(GL_BLEND);
  // The colour already there is multiplied by the shader's output: occlusion 0.5 over a colour of
  // 0.8 leaves 0.4.
  glBlendFuncSeparate(GL_DST_COLOR, GL_ZERO, GL_ONE, GL_ZERO);
  std::array<GLboolean, 4> mask{GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask.data());
  // Alpha writes are switched off so the scene's alpha survives. The mask read just above is put
  // back at the end, because later draws would otherwise go on without alpha.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  use_ao_apply(m, 0);
  draw_fullscreen_triangle(m.empty_vao);
  glDisable(GL_BLEND);
  glColorMask(mask[0], mask[1], mask[2], mask[3]);
}

void PostFx::apply_ssao_debug(int mode, int w, int h, const ApplyDebugUniforms& uniforms) {
  Impl& m = *impl_;
  if (!m.is_ready) return;
  profile::CpuScope cpu("postfx.gtao.debug");
  profile::GpuScope gpu("postfx.gtao.debug");
  // Draws straight to the window's framebuffer at the given size and covers what is there, so it
  // has to come after any blit to the window.
  fullscreen_on(0, w, h);
  glDisable(GL_BLEND);
  use_ao_apply(m, mode);
  glUniformMatrix4fv(m.apply_inv_proj, 1, GL_FALSE, glm::value_ptr(uniforms.inv_proj));
  // The texel size follows the render targets being sampled, not the `w` by `h` area being drawn.
  glUniform2f(m.apply_texel, 1.0f / static_cast<float>(std::max(m.render_width, 1)),
              1.0f / static_cast<float>(std::max(m.render_height, 1)));
  glUniform2fv(m.apply_near_far, 1, glm::value_ptr(uniforms.near_far));
  glUniform1f(m.apply_debug_view_z_max, uniforms.view_z_max);
  glUniform2fv(m.apply_debug_window_z_range, 1, glm::value_ptr(uniforms.window_z_range));
  draw_fullscreen_triangle(m.empty_vao);
}

void PostFx::apply_shadow_debug(int mode, unsigned shadow_tex, int w, int h,
                                const ShadowDebugUniforms& uniforms) {
  Impl& m = *impl_;
  if (!m.is_ready) return;
  profile::CpuScope cpu("postfx.shadow.debug");
  profile::GpuScope gpu("postfx.shadow.debug");
  fullscreen_on(0, w, h);
  glDisable(GL_BLEND);
  glBindTextureUnit(binding::kUnitPostDepth, m.depth_resolve->id);
  // Only the raw view of the shadow map is bound here. The program's uShadowMap sampler reads what
  // is already bound to kUnitShadowMap.
  glBindTextureUnit(binding::kUnitPostShadowRaw, shadow_tex);
  glBindSampler(binding::kUnitPostShadowRaw, m.point_sampler->id);
  glUseProgram(m.shadow_debug.id);
  glUniform1i(m.shadow_mode, mode);
  glUniform1f(m.shadow_map_gamma, uniforms.map_gamma);
  glUniformMatrix4fv(m.shadow_inv_vp, 1, GL_FALSE, glm::value_ptr(uniforms.inv_view_proj));
  draw_fullscreen_triangle(m.empty_vao);
  // A sampler left on the unit would go on overriding the settings of any texture bound there
  // later.
  glBindSampler(binding::kUnitPostShadowRaw, 0);
}

}  // namespace zelvo
