#pragma once
// The renderer as the application sees it: one object that owns every GPU
// resource of the game and draws one frame of a RenderScene at a time.
//
// Life cycle, in the order a caller meets it:
//   Renderer r(ui_scale);      with the GL context current: opens the asset
//                              pak, bakes the sky, builds every program, pass,
//                              mesh, buffer, texture and font, releases the pak
//                              bytes, then reads its ZELVO_* settings
//   r.set_viewport(w, h);      window size in pixels; the first call creates
//                              the post-processing targets (frames before it
//                              only clear the window)
//   per frame:
//     r.render(scene);         the scene into the letterboxed window
//     r.draw_text_overlay(t);  HUD texts on top, inside the letterbox
//   ~Renderer()                still with the creating GL context current, or
//                              the GL names leak (and say so in the log)
//
// What it does NOT do: it creates no window or GL context, reads no input and
// swaps no buffers; it reads no asset after construction. Every call runs on
// the thread that owns the GL context.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "render/light_cull.h"
#include "render/postfx/post_fx.h"
#include "render/text_types.h"

namespace zelvo {

struct RenderScene;

namespace detail {
// Benchmark seam: while set, Renderer::render draws the scene as usual but
// skips every post-processing step (ambient occlusion, shield refraction,
// shimmer, bloom, composite, FXAA, outline): it resolves the HDR picture and
// blits it into the letterbox as it is. That frame is what the chain's cost
// is measured against; no setting of the game reaches it.
inline bool g_skip_post_processing = false;
}  // namespace detail

class Renderer {
 public:
  // A ui_scale that is not greater than 0 (or NaN) is taken as 1. Throws
  // std::runtime_error when an asset is missing or a GL resource fails.
  explicit Renderer(float ui_scale);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // ---- the frame ------------------------------------------------------------
  void render(const RenderScene& scene);
  // Nothing happens when `texts` is empty or the letterbox has no area.
  void draw_text_overlay(std::span<const TextDraw> texts);

  // ---- sizes and text metrics -----------------------------------------------
  // Window size in pixels; recomputes the letterbox and makes sure the
  // post-processing targets exist at the render size (throws when they
  // cannot be built).
  void set_viewport(int width, int height);
  // Ignored unless both are positive; rebuilds the post-processing targets.
  void set_render_resolution(int width, int height);
  int render_width() const;
  int render_height() const;
  // The letterbox rectangle's size in window pixels.
  int viewport_width() const;
  int viewport_height() const;
  float ui_scale() const;
  float text_line_height(TextSize size) const;
  float text_measure(std::string_view text, TextSize size) const;

  // ---- developer switches ---------------------------------------------------
  void toggle_haze();
  bool haze_visible() const;
  void toggle_grid();
  bool grid_visible() const;
  void toggle_stars();
  bool stars_visible() const;
  void toggle_clouds();
  bool clouds_visible() const;
  void toggle_planet();
  bool planet_visible() const;
  void toggle_ship_eye_view();
  bool ship_eye_view() const;
  void toggle_ao();
  bool ao_visible() const;
  void toggle_hitboxes();
  bool hitboxes_visible() const;
  void toggle_dev_lights();
  bool dev_lights_visible() const;
  void toggle_lights_off();
  bool lights_off() const;

  // 0 sun: the sun with its shadow and the sky's fill light, no point lights;
  // 1 full: the sun and the scene's point lights (shots, blasts, the dev test
  // lights); 2 unlit: no light at all, albedo and glow only.
  void cycle_lighting_mode();
  int lighting_mode() const;
  // 0 normal picture, 1..7 ambient-occlusion views (only while AO is on).
  void cycle_ao_view();
  int ao_view_mode() const;
  // 0 off, 1 low, 2 high.
  void cycle_shadow_quality();
  std::uint8_t shadow_quality() const;
  // 0 off, 1 shadow map, 2 shadow factor: a view shown instead of the scene.
  void cycle_shadow_debug_view();
  std::uint8_t shadow_debug_view() const;
  // 0 off, 1 low (3 levels), 2 high (5 levels).
  void cycle_bloom_mode();
  std::uint8_t bloom_mode() const;
  // 0 low, 1 high (adds the shield refraction).
  void cycle_render_quality();
  std::uint8_t render_quality() const;
  // 0 Reinhard, 1 Hable, 2 ACES, 3 AgX.
  void cycle_tonemap();
  std::uint8_t tonemap() const;
  // 0 off, 1 tiles, 2 slices, 3 hash, 4 heatmap.
  void cycle_cluster_debug();
  int cluster_debug_mode() const;

  // ---- lights and statistics ------------------------------------------------
  // Any negative index is stored as -1 (all lights).
  void set_light_isolate(int index);
  int light_isolate() const;
  // While set, each completed frame reads the culling statistics back (a
  // synchronous GPU read).
  void set_capture_cluster_stats(bool capture);
  ClusterStats last_cluster_stats() const;
  // Lights uploaded by the last drawn frame (0..256).
  int live_light_count() const;
  // The colour grade of the composite, edited in place by the developer panel.
  PostFx::Grade& grade();
  const PostFx::Grade& grade() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zelvo
