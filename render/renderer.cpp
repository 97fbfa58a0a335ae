/*
 * Draws a frame from a RenderScene and owns the GPU objects and settings this takes. Renderer
 * forwards to Impl, whose render uploads lights and frame constants, culls the lights, fills the
 * shadow map, draws the bodies into the HDR target, applies ambient occlusion, adds the remaining
 * layers, and sends the post-processed image to the window before the overlays. Settings changed
 * between calls take effect in the next render. A GL context must be current, and set_viewport has
 * to come before the first useful frame, since it sizes both the targets and the window area. HUD
 * text is drawn after render, over the finished image.
 */
#include "render/renderer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <spdlog/spdlog.h>

#include "app/glctx.h"
#include "assets_io/asset_store.h"
#include "profile/profile.h"
#include "render/frame_view.h"
#include "render/gl.h"
#include "render/gl_bindings.h"
#include "render/gl_objects.h"
#include "render/mesh.h"
#include "render/light_cull.h"
#include "render/light_records.h"
#include "render/render_resources.h"
#include "render/passes/asteroid_pass.h"
#include "render/passes/cloud_pass.h"
#include "render/passes/enemy_body_pass.h"
#include "render/passes/enemy_projectile_pass.h"
#include "render/passes/haze_pass.h"
#include "render/passes/moss_shell_pass.h"
#include "render/passes/particle_pass.h"
#include "render/passes/pickup_glow_pass.h"
#include "render/passes/pickup_pass.h"
#include "render/passes/projectile_pass.h"
#include "render/passes/reticle_pass.h"
#include "render/passes/ribbon_pass.h"
#include "render/passes/shield_pass.h"
#include "render/passes/ship_pass.h"
#include "render/passes/shockwave_pass.h"
#include "render/passes/skybox_pass.h"
#include "render/passes/threat_pip_pass.h"
#include "render/postfx/post_fx_programs.h"
#include "render/renderer_frame.h"
#include "render/renderer_settings.h"
#include "render/scene_span.h"
#include "render/shader_program.h"
#include "render/text_renderer.h"
#include "sim/render_scene.h"

namespace zelvo {

namespace {

// ---- construction helpers (in the order the renderer builds) ----------------

AssetStore open_asset_store() {
  // The result becomes Impl's first member, so the pak is loaded before any pass asks for its
  // shaders.
  AssetStore store;
  store.load_default_pak();
  return store;
}

// An incomplete shadow framebuffer would silently give unshadowed frames;
// fail start-up instead, as the post-processing targets do.
GlFramebuffer make_shadow_fbo(const GlTexture& shadow_map) {
  GlFramebuffer fbo;
  glNamedFramebufferTexture(fbo.id, GL_DEPTH_ATTACHMENT, shadow_map.id, 0);
  // The framebuffer has a depth attachment only, so colour drawing and reading are both switched
  // off.
  glNamedFramebufferDrawBuffer(fbo.id, GL_NONE);
  glNamedFramebufferReadBuffer(fbo.id, GL_NONE);
  const GLenum status = glCheckNamedFramebufferStatus(fbo.id, GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    throw std::runtime_error("framebuffer incomplete [shadow_fbo]: status 0x" +
                             fmt::format("{:x}", status));
  }
  // The map stays on its own unit from here on. Clearing it to the farthest depth makes each
  // comparison pass, so the scene reads as lit if it is drawn before the first shadow pass, as
  // happens with shadows switched off.
  glBindTextureUnit(binding::kUnitShadowMap, shadow_map.id);
  const float one = 1.0f;
  glClearNamedFramebufferfv(fbo.id, GL_DEPTH, 0, &one);
  return fbo;
}

struct PlanetProgram {
  GlProgram program;
  GLint u_model = -1;
  GLint u_normal_mat = -1;
  GLint u_active_count = -1;
  GLint u_active_cells = -1;
};

PlanetProgram build_planet_program(const AssetStore& assets) {
  PlanetProgram p;
  p.program = build_shader_program(assets, "planet");
  p.u_model = required_uniform(p.program.id, "planet", "uModel");
  p.u_normal_mat = required_uniform(p.program.id, "planet", "uNormalMat");
  p.u_active_count = required_uniform(p.program.id, "planet", "uActiveCount");
  p.u_active_cells = required_uniform(p.program.id, "planet", "uActiveCells");
  return p;
}

// The shadow caster has no fragment shader: depth is all the map needs, and the rasteriser writes
// that by itself.
struct ShadowPlanetProgram {
  GlProgram program;
  GLint u_model = -1;
};

ShadowPlanetProgram build_shadow_planet_program(const AssetStore& assets) {
  ShadowPlanetProgram p;
  p.program = build_vs_only_shader_program(assets, "shadow_planet");
  p.u_model = required_uniform(p.program.id, "shadow_planet", "uModel");
  return p;
}

// glUniform1i acts on the program in use, so the program is bound first. It stays bound
// afterwards; set_planet_samplers unbinds it once all samplers are set.
void set_sampler(GLuint program, const char* label, const char* name, GLint unit) {
  glUseProgram(program);
  glUniform1i(required_uniform(program, label, name), unit);
}

// The planet's two programs, built together because the planet's samplers
// are set right after the shadow caster is linked.
struct PlanetPrograms {
  PlanetProgram planet;
  ShadowPlanetProgram shadow;
};

// A sampler uniform stores only a unit number, so this can run before RenderResources has bound
// the textures. The shadow map's unit is the exception in ownership: make_shadow_fbo binds it.
void set_planet_samplers(const PlanetProgram& planet) {
  const GLuint id = planet.program.id;
  set_sampler(id, "planet", "uAlbedo", binding::kUnitAlbedo);
  set_sampler(id, "planet", "uSpecMask", binding::kUnitSpecMask);
  set_sampler(id, "planet", "uNormalMap", binding::kUnitNormal);
  set_sampler(id, "planet", "uNightAlbedo", binding::kUnitNightLights);
  set_sampler(id, "planet", "uVegetation", binding::kUnitVegetation);
  set_sampler(id, "planet", "uWaterMaterial", binding::kUnitWaterMaterial);
  set_sampler(id, "planet", "uShadowMap", binding::kUnitShadowMap);
  glUseProgram(0);
}

PlanetPrograms build_planet_programs(const AssetStore& assets) {
  PlanetPrograms p;
  p.planet = build_planet_program(assets);
  p.shadow = build_shadow_planet_program(assets);
  set_planet_samplers(p.planet);
  return p;
}

// Draws with whatever program and state the caller has set. The index buffer is part of the vertex
// array, so the null pointer means offset 0 in that buffer.
void draw_mesh(const Mesh& mesh) {
  glBindVertexArray(mesh.vao.id);
  glDrawElements(GL_TRIANGLES, mesh.index_count, GL_UNSIGNED_INT, nullptr);
}

// ---- frame constants --------------------------------------------------------

constexpr float kPlanetScale = 1.6f;
// Compared with the eye's distance from the origin; at or below this distance the haze is not
// drawn.
constexpr float kHazeMinEyeDistance = 2.16f;

}  // namespace

// ---- the implementation object ------------------------------------------------
//
// Members are built top to bottom and destroyed bottom to top, so a throw at
// any step releases exactly what was built before it.

struct Renderer::Impl {
  explicit Impl(float scale);
  ~Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  FrameView make_frame_view(float heading, float bank, glm::vec3 focus) const;
  void recompute_letterbox();
  void render(const RenderScene& scene);
  void draw_ship_shadow(const RenderScene& scene);
  void submit_shadow_asteroids();
  void submit_camera_asteroids();
  void draw_text_overlay(std::span<const TextDraw> texts);

  AssetStore assets;
  SkyboxPass sky;
  // The map has to be declared before the framebuffer, because members are built in declaration
  // order and make_shadow_fbo needs the finished texture.
  GlTexture shadow_map;
  GlFramebuffer shadow_fbo;
  PlanetPrograms planet_programs;
  MossShellPass moss;
  CloudPass cloud;
  ShieldPass shield;
  HazePass haze_pass;
  ShipPass ship;
  ProjectilePass projectiles;
  EnemyProjectilePass enemy_shots;
  AsteroidPass asteroids;
  PickupPass pickups;
  PickupGlowPass pickup_glow;
  EnemyBodyPass enemies;
  ParticlePass particles;
  ShockwavePass shockwaves;
  RibbonPass ribbons;
  ReticlePass reticle;
  ThreatPipPass threat_pips;
  LightCullPass light_cull;
  PostFx post_fx;
  TextRenderer text;
  RenderResources resources;

  // Settings and per-frame lists (the defaults are the start values).
  float ui_scale = 1.0f;
  int window_width = 0;
  int window_height = 0;
  // The size the scene is drawn at, independent of the window; viewport is the part of the window
  // that the result is placed in.
  int render_width = 1280;
  int render_height = 720;
  ViewportRect viewport{};
  bool haze = true;
  bool grid = true;
  bool stars = true;
  bool clouds = true;
  bool planet = true;
  bool ship_eye = false;
  int lighting_mode = 0;
  bool ao = true;
  int ao_view = 0;
  std::uint8_t shadow_quality = 2;
  std::uint8_t shadow_debug = 0;
  bool hitboxes = false;
  bool dev_lights = false;
  // Kept as a member, like the other per-frame lists, so that its memory is reused from frame to
  // frame.
  std::vector<SceneLight> frame_lights;
  int light_isolate = -1;
  bool lights_off = false;
  int live_lights = 0;
  float last_cap_warning = -10.0f;
  std::vector<glm::vec4> light_spheres;
  int cluster_debug = 0;
  bool capture_stats = false;
  ClusterStats cluster_stats{};
  std::uint8_t bloom = 2;
  std::uint8_t quality = 1;
  std::uint8_t tonemap = 3;
  PostFx::Grade grade{1.0f, 1.0f, 1.0f};
  std::vector<Ribbon> hitbox_ribbons;
  std::vector<TextDraw> floater_texts;
};

// The initialisers follow the declaration order. The ui_scale member is set after text, so text
// gets the sanitised argument directly; reading the member there would read an uninitialised
// value.
Renderer::Impl::Impl(float scale)
    : assets(open_asset_store()),
      sky(assets),
      shadow_map(make_shadow_map()),
      shadow_fbo(make_shadow_fbo(shadow_map)),
      planet_programs(build_planet_programs(assets)),
      moss(assets),
      cloud(assets),
      shield(assets),
      haze_pass(assets),
      ship(assets),
      projectiles(assets),
      enemy_shots(assets),
      asteroids(assets),
      pickups(assets),
      pickup_glow(assets),
      enemies(assets),
      particles(assets),
      shockwaves(assets),
      ribbons(assets),
      reticle(assets),
      threat_pips(assets),
      light_cull(assets),
      post_fx(build_post_fx(assets)),
      text(assets, sanitize_ui_scale(scale)),
      resources(assets),
      ui_scale(sanitize_ui_scale(scale)) {
  glEnable(GL_DEPTH_TEST);
  // Lets filtering cross from one cube face to the next; without it the face edges of the planet's
  // cubemaps could show as seams.
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  // GL stores colours as the shaders output them, with no sRGB encoding of its own.
  glDisable(GL_FRAMEBUFFER_SRGB);
  glEnable(GL_MULTISAMPLE);
  // Set once: the window blit clears with black and leaves that behind, so
  // this colour shows only where the first frame draws no sky.
  glClearColor(0.02f, 0.02f, 0.04f, 1.0f);
  // Everything the renderer reads has been read; the pak's bytes can go.
  assets.release();
}

// The call is qualified because this member's name hides the free function; without the namespace
// the compiler would look only at the member.
FrameView Renderer::Impl::make_frame_view(float heading, float bank, glm::vec3 focus) const {
  FrameViewSettings s;
  s.render_width = render_width;
  s.render_height = render_height;
  s.viewport_width = viewport.width;
  s.viewport_height = viewport.height;
  s.ship_eye = ship_eye;
  s.lighting_mode = lighting_mode;
  return zelvo::make_frame_view(s, heading, bank, focus);
}

// Has to run after a change to the window size or the render size, since the letterbox depends on
// both.
void Renderer::Impl::recompute_letterbox() {
  viewport = compute_letterbox(window_width, window_height, render_width, render_height);
}

// Two debug views end the frame early: an AO view and the shadow view each put their own picture
// on the window and skip the layers, post-processing, overlays and popups that follow them.
void Renderer::Impl::render(const RenderScene& scene) {
  profile::CpuScope frame_scope("render.frame");
  // Post-processing and text set GL state behind the cache's back.
  GlStateCache& cache = gl_state_cache();
  cache.invalidate();
  cache.apply({true, true, 0, 0});
  // The clear depth is context state that the tools and any other user of the
  // context set too: a depth cleared to less than 1 would drop the whole scene
  // behind the sky. The clear colour is whatever the last user left (black
  // after the window blit); only a frame without the sky shows it.
  glClearDepth(1.0);

  if (!post_fx.ready()) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return;
  }

  // HDR target: the stencil marks of the ship and the enemies start at 0.
  post_fx.bind_hdr();
  glClearStencil(0);
  // glClear obeys the stencil write mask, so all eight bits must be writable or marks from the
  // previous frame could survive.
  glStencilMask(0xFF);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

  FrameView view = make_frame_view(scene.ship_heading, scene.ship_roll, glm::vec3(0.0f));
  complete_frame_view(view, scene.treadmill, scene.time);

  int light_count = 0;
  {
    profile::CpuScope scope("render.lights.upload");
    const LightSelection selection{lights_off, dev_lights, light_isolate};
    gather_frame_lights(scene_span(scene.lights), selection, scene.time, last_cap_warning,
                        frame_lights);
    light_spheres.clear();
    light_count = static_cast<int>(frame_lights.size());
    // With no lights the buffers keep their old records, and the zero count passed on to the frame
    // uniforms and to the culling is what marks them as unused.
    if (light_count > 0) {
      stream_records(resources.lights.id, resources.light_capacity, frame_lights.data(),
                     frame_lights.size(), kLightRecordBytes);
      make_light_spheres(frame_lights, view.view, light_spheres);
      stream_records(resources.light_spheres.id, resources.light_sphere_capacity,
                     light_spheres.data(), light_spheres.size(), kLightSphereBytes);
    }
    live_lights = light_count;
  }

  const glm::mat4 light_view_proj = make_light_view_proj(view.sun_dir);

  FrameUniformInputs inputs;
  inputs.light_count = light_count;
  inputs.cluster_debug = cluster_debug;
  inputs.render_width = render_width;
  inputs.render_height = render_height;
  inputs.shadow_quality = shadow_quality;
  inputs.light_view_proj = light_view_proj;
  const FrameUniforms uniforms = make_frame_uniforms(view, inputs);
  // Written once, ahead of the first dispatch and draw, because the buffer sits on a shared
  // binding point and programs read it from there.
  glNamedBufferSubData(resources.frame_uniforms.id, 0, sizeof(FrameUniforms), &uniforms);

  // The reciprocals undo the projection's x and y scale: with a scale of 2, the screen edge at 1
  // lies 0.5 to the side for each unit of depth.
  const glm::vec2 inv_proj_xy(1.0f / view.proj[0][0], 1.0f / view.proj[1][1]);
  {
    profile::CpuScope cpu("render.light_cull");
    profile::GpuScope gpu("render.light_cull");
    // Runs after both light uploads, so it works on this frame's lights and not on the last ones.
    light_cull.run(light_count, inv_proj_xy, capture_stats);
  }

  if (scene.asteroids != nullptr) asteroids.upload(*scene.asteroids);

  // Debug view 1 needs a fresh map even when shadow quality is 0.
  if (shadow_quality != 0 || shadow_debug == 1) {
    // The sun's frustum picks the asteroids here. The camera's occlusion state is left out,
    // because a rock hidden from the camera can still throw a shadow into view.
    if (scene.asteroids != nullptr && asteroids.has_draws()) {
      asteroids.run_assemble(scene.treadmill, extract_frustum_planes(light_view_proj),
                             glm::vec3(0.0f), PlanetOcclusionState{});
    }
    {
      profile::CpuScope cpu("render.shadow");
      profile::GpuScope gpu("render.shadow");
      glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo.id);
      glViewport(0, 0, kShadowMapSize, kShadowMapSize);
      const float one = 1.0f;
      glClearNamedFramebufferfv(shadow_fbo.id, GL_DEPTH, 0, &one);
      {
        // The planet casts whatever the planet switch says.
        profile::CpuScope cpu_planet("render.shadow.planet");
        profile::GpuScope gpu_planet("render.shadow.planet");
        cache.apply({true, true, 0, 2});
        const LitUniforms lit = make_lit_uniforms(scene.treadmill, kPlanetScale);
        glUseProgram(planet_programs.shadow.program.id);
        glUniformMatrix4fv(planet_programs.shadow.u_model, 1, GL_FALSE, glm::value_ptr(lit.model));
        draw_mesh(resources.planet_mesh);
      }
      {
        profile::CpuScope cpu_ship("render.shadow.ship");
        profile::GpuScope gpu_ship("render.shadow.ship");
        draw_ship_shadow(scene);
      }
      if (scene.asteroids != nullptr) submit_shadow_asteroids();
    }
    // The shadow pass left its own framebuffer bound, so the HDR target has to come back before
    // the scene is drawn.
    post_fx.bind_hdr();
  }

  // Assembled a second time, now for the camera. submit_draws takes only a program and draws what
  // the last run_assemble produced, so the shadow draws must be submitted before this point.
  if (scene.asteroids != nullptr && asteroids.has_draws()) {
    asteroids.run_assemble(scene.treadmill, extract_frustum_planes(view.view_proj), view.eye,
                           compute_planet_occlusion_state(view));
  }

  if (stars) sky.render(scene.sky_rotation);

  if (planet) {
    profile::CpuScope cpu("render.planet");
    profile::GpuScope gpu("render.planet");
    const LitUniforms lit = make_lit_uniforms(scene.treadmill, kPlanetScale);
    cache.apply({true, true, 0, 2});
    const PlanetProgram& p = planet_programs.planet;
    glUseProgram(p.program.id);
    glUniformMatrix4fv(p.u_model, 1, GL_FALSE, glm::value_ptr(lit.model));
    glUniformMatrix3fv(p.u_normal_mat, 1, GL_FALSE, glm::value_ptr(lit.normal));
    // The packet's count indexes a fixed array of 24 cells.
    const int cells = std::clamp(scene.active_cells.count, 0, kActiveCellCap);
    glUniform1i(p.u_active_count, cells);
    // With no active cells only the count is sent, and the program keeps whatever cells it held
    // before.
    if (cells > 0) {
      glUniform4fv(p.u_active_cells, cells, glm::value_ptr(scene.active_cells.cells[0]));
    }
    draw_mesh(resources.planet_mesh);
  }

  ship.render(resources.ship_mesh, scene.ship_heading, scene.ship_roll, scene.invulnerability,
              scene.boost, scene.death_time);
  if (scene.asteroids != nullptr) submit_camera_asteroids();
  pickups.render(scene.treadmill, scene_span(scene.lobe_pickups), 0.0f);
  pickups.render(scene.treadmill, scene_span(scene.pickups), 1.0f);
  enemies.render(scene.treadmill, scene_span(scene.enemies));

  const bool post = !detail::g_skip_post_processing;
  // The position in the frame matters: occlusion darkens what has been drawn so far, so the ship,
  // rocks, pickups and enemies get it, while the clouds, shield, haze, shots and particles drawn
  // later do not.
  if (ao && post) {
    post_fx.resolve_depth();
    post_fx.run_xegtao(frame_ao_params(view.proj));
    if (ao_view != 0) {
      PostFx::ApplyDebugUniforms debug;
      debug.inv_proj = glm::inverse(view.proj);
      debug.near_far = {kNearPlane, kFarPlane};
      debug.view_z_max = 8.0f;
      debug.window_z_range = {0.97f, 1.0f};
      post_fx.apply_ssao_debug(ao_view, window_width, window_height, debug);
      return;
    }
    post_fx.apply_ssao_multiply();
    // The occlusion passes change GL state without telling the cache, which would otherwise skip
    // state changes that the next passes need.
    cache.invalidate();
  }

  if (shadow_debug != 0) {
    post_fx.resolve_depth();
    post_fx.apply_shadow_debug(shadow_debug, shadow_map.id, window_width, window_height,
                               {glm::inverse(view.view_proj), 50.0f});
    cache.invalidate();
    return;
  }

  if (planet) moss.render(resources.planet_mesh, scene.treadmill);
  if (clouds) cloud.render(resources.planet_mesh, scene.treadmill);
  if (grid) shield.render(resources.shield_mesh, scene.treadmill, scene.shield_danger, scene.active_cells);
  if (haze && glm::length(view.eye) > kHazeMinEyeDistance) {
    haze_pass.render(resources.planet_mesh, scene.active_cells);
  }

  pickup_glow.render(scene.treadmill, scene_span(scene.pickups));
  projectiles.render(scene.treadmill, scene_span(scene.projectiles));
  enemy_shots.render(scene.treadmill, scene_span(scene.enemy_shots));
  particles.render(scene.treadmill, scene_span(scene.particles));
  ribbons.render(scene_span(scene.ribbons));
  if (hitboxes) {
    build_hitbox_ribbons(hitbox_ribbons, scene, scene.treadmill);
    ribbons.render(hitbox_ribbons);
  }

  // From here on the passes work on the resolved image, so anything that belongs in the scene must
  // be drawn before this line.
  post_fx.resolve_hdr();
  if (post) {
    if (quality == 1) {
      post_fx.apply_shield_refraction(frame_shield_refraction(view.view_proj));
    }
    post_fx.apply_shockwave_shimmer(scene_span(scene.shockwaves), scene.treadmill,
                                    view.view_proj, view.right, scene.time);
    if (bloom != 0) {
      // Mode 2 uses five levels and mode 1 uses three; more levels spread the glow wider.
      post_fx.run_bloom(1.05f, 0.5f, bloom == 2 ? 5 : 3);
    } else {
      // The composite runs with bloom off too, so the target is emptied to keep an earlier frame's
      // glow out of it.
      post_fx.clear_bloom_target();
    }
    post_fx.composite_to_presented(bloom != 0 ? 0.4f : 0.0f, grade, tonemap);
    post_fx.apply_fxaa_to_presented();
    // With AO on the depth is resolved already.
    if (!ao) post_fx.resolve_depth();
    // Drawn after FXAA, so the outline is not smoothed by that filter.
    post_fx.apply_outline(1, glm::vec4(0.05f, 0.06f, 0.1f, 0.92f), 1u);
    post_fx.blit_presented_to_default(viewport.x, viewport.y, viewport.width, viewport.height,
                                      window_width, window_height);
  } else {
    post_fx.blit_resolved_hdr_to_default(viewport.x, viewport.y, viewport.width,
                                         viewport.height, window_width, window_height);
  }
  cache.invalidate();

  // These go straight onto the window at window resolution, after the blit, so tone mapping and
  // bloom do not touch them.
  if (scene.overlays) {
    reticle.render(view, viewport.x, viewport.y, viewport.width, viewport.height,
                   scene.aim_point);
    threat_pips.render(view, viewport.x, viewport.y, viewport.width, viewport.height,
                       scene.treadmill, scene.aim_point, scene_span(scene.threats));
  }

  if (!scene.popups.empty() && viewport.width >= 1 && viewport.height >= 1) {
    profile::CpuScope cpu("render.floaters");
    profile::GpuScope gpu("render.floaters");
    FloaterFrame f;
    f.treadmill = scene.treadmill;
    f.eye = view.eye;
    f.view_proj = view.view_proj;
    f.viewport_width = static_cast<float>(viewport.width);
    f.viewport_height = static_cast<float>(viewport.height);
    f.line_height = text.line_height(TextSize::Small);
    // Layout needs the width of each text, so the renderer lends it the measuring function, at the
    // same small size as the line height above.
    layout_floater_texts(
        scene_span(scene.popups), f,
        [this](std::string_view t) { return text.measure_text(t, TextSize::Small); },
        floater_texts);
    if (!floater_texts.empty()) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
      text.draw(viewport.width, viewport.height, floater_texts);
    }
  }

  // Read only on request and at the end of the frame. With capture off, last_cluster_stats goes on
  // returning the last values read.
  if (capture_stats) {
    profile::CpuScope cpu("render.light_cull.read_stats");
    cluster_stats = light_cull.read_stats();
  }
}

// Uses the same heading, roll and death time as the visible ship, so that the shadow keeps
// matching it. The shadow framebuffer must be bound already.
void Renderer::Impl::draw_ship_shadow(const RenderScene& scene) {
  gl_state_cache().apply({true, true, 0, 0});
  glUseProgram(ship.shadow_program.id);
  const glm::mat4 model = ship_model_matrix(scene.ship_heading, scene.ship_roll);
  glUniformMatrix4fv(ship.shadow_model, 1, GL_FALSE, glm::value_ptr(model));
  glUniform1f(ship.shadow_death_seconds, scene.death_time);
  draw_mesh(resources.ship_mesh);
}

// One asteroid pass serves both views; only the program differs, and the list is the one assembled
// last.
void Renderer::Impl::submit_shadow_asteroids() { asteroids.submit_draws(asteroids.shadow_program.id); }

void Renderer::Impl::submit_camera_asteroids() { asteroids.submit_draws(asteroids.program.id); }

// Draws over the window, so it has to follow render, whose blit would cover the text. The state it
// leaves behind does no harm to the next frame, because render starts by invalidating the cache.
void Renderer::Impl::draw_text_overlay(std::span<const TextDraw> texts) {
  if (viewport.width <= 0 || viewport.height <= 0 || texts.empty()) return;
  profile::CpuScope cpu("render.hud_text");
  profile::GpuScope gpu("render.hud_text");
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
  text.draw(viewport.width, viewport.height, texts);
}

// ---- the public object ----------------------------------------------------------

Renderer::Renderer(float ui_scale) : impl_(std::make_unique<Impl>(ui_scale)) {
  // These values replace the defaults that Impl started with. They are read per frame, so setting
  // them after construction needs no rebuild.
  const RendererEnvSettings env = read_renderer_env_settings();
  impl_->bloom = env.bloom;
  impl_->quality = env.quality;
  impl_->tonemap = env.tonemap;
  impl_->shadow_quality = env.shadow_quality;
  impl_->grade = PostFx::Grade{env.exposure, env.saturation, env.contrast};
}

// Defined here, where Impl is complete; the unique_ptr could not delete it from the header.
Renderer::~Renderer() = default;

void Renderer::render(const RenderScene& scene) { impl_->render(scene); }

void Renderer::draw_text_overlay(std::span<const TextDraw> texts) {
  impl_->draw_text_overlay(texts);
}

// The render size is left alone, but the targets are still requested, since the first call is what
// creates them if set_render_resolution has not run.
void Renderer::set_viewport(int width, int height) {
  impl_->window_width = width;
  impl_->window_height = height;
  // GL rejects a negative size with an error; a minimised window is 0 x 0.
  glViewport(0, 0, std::max(width, 0), std::max(height, 0));
  impl_->recompute_letterbox();
  impl_->post_fx.resize(impl_->render_width, impl_->render_height);
}

// A size of zero or less is ignored and the last good one stays in force, so the targets and the
// letterbox never see an empty render size.
void Renderer::set_render_resolution(int width, int height) {
  if (width <= 0 || height <= 0) return;
  impl_->render_width = width;
  impl_->render_height = height;
  impl_->post_fx.resize(width, height);
  impl_->recompute_letterbox();
}

int Renderer::render_width() const { return impl_->render_width; }
int Renderer::render_height() const { return impl_->render_height; }
int Renderer::viewport_width() const { return impl_->viewport.width; }
int Renderer::viewport_height() const { return impl_->viewport.height; }
float Renderer::ui_scale() const { return impl_->ui_scale; }

float Renderer::text_line_height(TextSize size) const { return impl_->text.line_height(size); }

float Renderer::text_measure(std::string_view text, TextSize size) const {
  return impl_->text.measure_text(text, size);
}

void Renderer::toggle_haze() { impl_->haze = !impl_->haze; }
bool Renderer::haze_visible() const { return impl_->haze; }
void Renderer::toggle_grid() { impl_->grid = !impl_->grid; }
bool Renderer::grid_visible() const { return impl_->grid; }
void Renderer::toggle_stars() { impl_->stars = !impl_->stars; }
bool Renderer::stars_visible() const { return impl_->stars; }
void Renderer::toggle_clouds() { impl_->clouds = !impl_->clouds; }
bool Renderer::clouds_visible() const { return impl_->clouds; }
void Renderer::toggle_planet() { impl_->planet = !impl_->planet; }
bool Renderer::planet_visible() const { return impl_->planet; }
void Renderer::toggle_ship_eye_view() { impl_->ship_eye = !impl_->ship_eye; }
bool Renderer::ship_eye_view() const { return impl_->ship_eye; }
void Renderer::toggle_ao() { impl_->ao = !impl_->ao; }
bool Renderer::ao_visible() const { return impl_->ao; }
void Renderer::toggle_hitboxes() { impl_->hitboxes = !impl_->hitboxes; }
bool Renderer::hitboxes_visible() const { return impl_->hitboxes; }
void Renderer::toggle_dev_lights() { impl_->dev_lights = !impl_->dev_lights; }
bool Renderer::dev_lights_visible() const { return impl_->dev_lights; }
void Renderer::toggle_lights_off() { impl_->lights_off = !impl_->lights_off; }
bool Renderer::lights_off() const { return impl_->lights_off; }

void Renderer::cycle_lighting_mode() { impl_->lighting_mode = (impl_->lighting_mode + 1) % 3; }
int Renderer::lighting_mode() const { return impl_->lighting_mode; }
// Mode 0 is the normal picture, 1 to 7 are debug views, and 7 wraps back to 0. The view shows only
// while AO is on.
void Renderer::cycle_ao_view() { impl_->ao_view = (impl_->ao_view + 1) % 8; }
int Renderer::ao_view_mode() const { return impl_->ao_view; }
void Renderer::cycle_shadow_quality() {
  impl_->shadow_quality = static_cast<std::uint8_t>((impl_->shadow_quality + 1) % 3);
}
std::uint8_t Renderer::shadow_quality() const { return impl_->shadow_quality; }
void Renderer::cycle_shadow_debug_view() {
  impl_->shadow_debug = static_cast<std::uint8_t>((impl_->shadow_debug + 1) % 3);
}
std::uint8_t Renderer::shadow_debug_view() const { return impl_->shadow_debug; }
// Steps from 0 (off) through 1 (three levels) to 2 (five levels), then back to 0.
void Renderer::cycle_bloom_mode() {
  impl_->bloom = static_cast<std::uint8_t>((impl_->bloom + 1) % 3);
}
std::uint8_t Renderer::bloom_mode() const { return impl_->bloom; }
// Any value other than 0 goes to 0, and 0 goes to 1, the setting that turns on shield refraction.
void Renderer::cycle_render_quality() {
  impl_->quality = static_cast<std::uint8_t>(impl_->quality == 0 ? 1 : 0);
}
std::uint8_t Renderer::render_quality() const { return impl_->quality; }
void Renderer::cycle_tonemap() {
  impl_->tonemap = static_cast<std::uint8_t>((impl_->tonemap + 1) % 4);
}
std::uint8_t Renderer::tonemap() const { return impl_->tonemap; }
void Renderer::cycle_cluster_debug() { impl_->cluster_debug = (impl_->cluster_debug + 1) % 5; }
int Renderer::cluster_debug_mode() const { return impl_->cluster_debug; }

// Negative indices all become -1, so the getter reports a single value for them.
void Renderer::set_light_isolate(int index) { impl_->light_isolate = index < 0 ? -1 : index; }
int Renderer::light_isolate() const { return impl_->light_isolate; }
void Renderer::set_capture_cluster_stats(bool capture) { impl_->capture_stats = capture; }
ClusterStats Renderer::last_cluster_stats() const { return impl_->cluster_stats; }
int Renderer::live_light_count() const { return impl_->live_lights; }
// Hands out the stored grade itself: a change made through the reference shows in the next
// composite, and the reference is valid only as long as the renderer lives.
PostFx::Grade& Renderer::grade() { return impl_->grade; }
const PostFx::Grade& Renderer::grade() const { return impl_->grade; }

}  // namespace zelvo
