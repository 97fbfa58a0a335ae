/*
 * Turns environment variables into checked start-up settings and fits the render picture into the
 * window. Words are looked up in small tables and numbers are parsed and clamped, so bad input
 * ends in a usable value plus a warning instead of an error. The letterbox and UI scale functions
 * are pure calculations that share no state with the settings.
 */
#include "render/renderer_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

#include "app/env.h"

namespace zelvo {

namespace {

// One accepted spelling and the setting it selects; several spellings may share a value.
struct Word {
  std::string_view text;
  std::uint8_t value;
};

// Exact, case-sensitive lookup; unset keeps the default silently, anything
// unknown (the empty string too) warns and keeps it.
std::uint8_t parse_word_env(const char* name, std::span<const Word> words,
                            std::uint8_t fallback, std::string_view fallback_name) {
  const std::optional<std::string> value = env_value(name);
  if (!value) return fallback;
  for (const Word& w : words) {
    if (*value == w.text) return w.value;
  }
  spdlog::warn("{}=\"{}\" not recognized; using {}", name, *value, fallback_name);
  return fallback;
}

// The digits here are switches, not stored values: "1" selects 2, the same as "high".
constexpr Word kOffLowHigh[] = {{"off", 0}, {"0", 0},    {"none", 0},
                                {"low", 1}, {"high", 2}, {"1", 2}};
constexpr Word kQuality[] = {{"low", 0}, {"0", 0}, {"high", 1}, {"1", 1}};
// No digits are accepted here, so "2" warns and keeps the default.
constexpr Word kTonemap[] = {
    {"reinhard", 0}, {"hable", 1}, {"filmic", 1}, {"aces", 2}, {"agx", 3}};

// The default branch stands for 2, the largest value in kOffLowHigh; a new level needs its own
// case.
const char* off_low_high_name(std::uint8_t v) {
  switch (v) {
    case 0:
      return "off";
    case 1:
      return "low";
    default:
      return "high";
  }
}

const char* tonemap_name(std::uint8_t v) {
  switch (v) {
    case 0:
      return "reinhard";
    case 1:
      return "hable";
    case 2:
      return "aces";
    default:
      return "agx";
  }
}

// strtof takes "nan" (and "nan(...)") as a number; a NaN grade value would
// spread through the whole bloom chain, so it reads as no number at all.
float parse_float_env(const char* name, float fallback, float lo, float hi) {
  const std::optional<std::string> value = env_value(name);
  if (!value) return fallback;
  const char* begin = value->c_str();
  char* end = nullptr;
  const float parsed = std::strtof(begin, &end);
  // When end equals begin, strtof consumed nothing. NaN has to be caught here because both range
  // comparisons below are false for it and would let it through.
  if (end == begin || std::isnan(parsed)) {
    spdlog::warn("{}=\"{}\" not a number; using {}", name, *value, fallback);
    return fallback;
  }
  // Infinity is caught here too: "inf" for an exposure limited to [0, 4] becomes 4.
  if (parsed < lo || parsed > hi) {
    spdlog::warn("{}={} outside [{}, {}]; clamping", name, parsed, lo, hi);
    return parsed < lo ? lo : hi;
  }
  return parsed;
}

}  // namespace

// Each fallback repeats the default of its field in RendererEnvSettings, and the fallback name is
// only text for the warning, so all of them have to change together.
RendererEnvSettings read_renderer_env_settings() {
  RendererEnvSettings s;
  s.bloom = parse_word_env("ZELVO_BLOOM", kOffLowHigh, 2, "high");
  spdlog::info("bloom: {}", off_low_high_name(s.bloom));
  s.quality = parse_word_env("ZELVO_QUALITY", kQuality, 1, "high");
  spdlog::info("render quality: {}", s.quality == 0 ? "low" : "high");
  s.tonemap = parse_word_env("ZELVO_TONEMAP", kTonemap, 3, "agx");
  spdlog::info("tonemap: {}", tonemap_name(s.tonemap));
  s.shadow_quality = parse_word_env("ZELVO_SHADOW_QUALITY", kOffLowHigh, 2, "high");
  spdlog::info("shadow quality: {}", off_low_high_name(s.shadow_quality));
  s.exposure = parse_float_env("ZELVO_EXPOSURE", 1.0f, 0.0f, 4.0f);
  s.saturation = parse_float_env("ZELVO_SATURATION", 1.0f, 0.0f, 2.0f);
  s.contrast = parse_float_env("ZELVO_CONTRAST", 1.0f, 0.25f, 2.0f);
  spdlog::info("grade: exposure={:.2f} saturation={:.2f} contrast={:.2f}", s.exposure,
               s.saturation, s.contrast);
  return s;
}

ViewportRect compute_letterbox(int window_width, int window_height, int render_width,
                               int render_height) {
  // Returning early keeps zero sizes out of the divisions below.
  if (window_width <= 0 || window_height <= 0 || render_width <= 0 || render_height <= 0) {
    return {0, 0, std::max(window_width, 0), std::max(window_height, 0)};
  }
  const double render_aspect = static_cast<double>(render_width) / render_height;
  const double window_aspect = static_cast<double>(window_width) / window_height;
  int width = window_width;
  int height = window_height;
  // A window wider than the picture gets bars at the sides, a taller one above and below. For a
  // 1920x1080 picture, a 2560x1080 window gives width 1920 at x = 320, and a 1920x1200 window
  // gives height 1080 at y = 60.
  if (window_aspect > render_aspect) {
    width = static_cast<int>(std::lround(render_aspect * window_height));
  } else if (window_aspect < render_aspect) {
    height = static_cast<int>(std::lround(window_width / render_aspect));
  }
  // Rounding can reach 0 for extreme shapes: a 1x1000 picture in a 1000x1 window computes a width
  // of 0.001.
  width = std::max(width, 1);
  height = std::max(height, 1);
  // Integer division gives the odd pixel to the right or top bar: 5 spare pixels split into 2 and
  // 3.
  return {(window_width - width) / 2, (window_height - height) / 2, width, height};
}

// An infinite scale would make the text atlases infinitely large.
float sanitize_ui_scale(float ui_scale) {
  // NaN fails the first comparison, so isfinite is there for positive infinity.
  return ui_scale > 0.0f && std::isfinite(ui_scale) ? ui_scale : 1.0f;
}

}  // namespace zelvo
