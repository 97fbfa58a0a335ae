#pragma once
// The renderer's start-up settings from the environment and the letterbox
// rule. GL-free, so both are testable without a context.

#include <cstdint>

namespace zelvo {

// What the ZELVO_* variables select; the defaults are the values used when
// none is set.
struct RendererEnvSettings {
  std::uint8_t bloom = 2;           // 0 off, 1 low, 2 high
  std::uint8_t quality = 1;         // 0 low, 1 high
  std::uint8_t tonemap = 3;         // 0 reinhard, 1 hable, 2 aces, 3 agx
  std::uint8_t shadow_quality = 2;  // 0 off, 1 low, 2 high
  float exposure = 1.0f;            // [0, 4]
  float saturation = 1.0f;          // [0, 2]
  float contrast = 1.0f;            // [0.25, 2]
};

// Reads ZELVO_BLOOM, ZELVO_QUALITY, ZELVO_TONEMAP, ZELVO_SHADOW_QUALITY,
// ZELVO_EXPOSURE, ZELVO_SATURATION and ZELVO_CONTRAST. An unknown word or an
// unreadable number (NaN included) logs a warning and falls back; a number
// out of range is clamped with a warning. Always logs the five info lines.
RendererEnvSettings read_renderer_env_settings();

// A rectangle in window pixels, origin at the bottom left.
struct ViewportRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ViewportRect&) const = default;
};

// The centred rectangle of the window that keeps the render size's aspect
// ratio. With any size not positive it sits at the origin with the window's
// size clamped to 0; otherwise it is at least 1 x 1.
ViewportRect compute_letterbox(int window_width, int window_height, int render_width,
                               int render_height);

// The UI scale the renderer keeps: anything not greater than 0, NaN and
// infinity are 1.
float sanitize_ui_scale(float ui_scale);

}  // namespace zelvo
