#pragma once
// Builds the HUD's text list for the title, playing and end screens.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "render/text_types.h"

namespace zelvo {

struct HudInputs {
  std::uint8_t mode = 0;  // 0 title, 2 run over, anything else playing
  std::uint8_t victory = 0;
  std::uint8_t paused = 0;
  std::uint8_t finale = 0;
  std::uint64_t score = 0;
  std::int32_t multiplier = 1;
  float multiplier_timer = 0.0f;
  std::uint64_t final_score = 0;
  std::int32_t lives = 0;
  std::int32_t phases = 0;
  float run_time = 0.0f;
  std::uint64_t best = 0;
  std::uint8_t weapon = 0;
  std::int32_t bombs = 0;
  float bomb_jam_until = 0.0f;
  float buff_remaining = 0.0f;
  float buff_duration = 0.0f;
  std::int32_t phase_index = 0;
  std::size_t asteroid_count = 0;
  std::size_t shot_count = 0;
  const char* banner_text = nullptr;  // not owned; valid for the build
  float banner_until = 0.0f;
  float now = 0.0f;
};

// The text metrics the layout needs, read from the renderer once per build.
struct HudMetrics {
  float ui_scale = 1.0f;
  float width = 0.0f;   // letterbox viewport, pixels
  float height = 0.0f;
  float line_small = 18.0f;
  float line_large = 36.0f;
};

struct HudBuilder {
  float ui_scale = 1.0f;
  std::vector<TextDraw> draws;

  HudBuilder() { draws.reserve(8); }

  // `Text` is anything with the renderer's five constant text queries:
  // ui_scale(), viewport_width(), viewport_height(), text_line_height(TextSize)
  // and text_measure(std::string_view, TextSize).
  template <typename Text>
  void build(const Text& renderer, const HudInputs& in) {
    HudMetrics m;
    m.ui_scale = renderer.ui_scale();
    m.width = static_cast<float>(renderer.viewport_width());
    m.height = static_cast<float>(renderer.viewport_height());
    m.line_small = renderer.text_line_height(TextSize::Small);
    m.line_large = renderer.text_line_height(TextSize::Large);
    build_with(m, in, [&renderer](std::string_view text, TextSize size) {
      return renderer.text_measure(text, size);
    });
  }

  // Eight outline copies at two scaled pixels, then the text itself.
  void push_text_with_outline(std::string text, glm::vec2 pos, glm::vec4 color,
                              glm::vec4 outline, TextSize size);

 private:
  using MeasureFn = float (*)(const void* context, std::string_view, TextSize);
  template <typename Measure>
  void build_with(const HudMetrics& m, const HudInputs& in, const Measure& measure) {
    build_impl(m, in, &measure, [](const void* ctx, std::string_view text, TextSize size) {
      return (*static_cast<const Measure*>(ctx))(text, size);
    });
  }
  void build_impl(const HudMetrics& m, const HudInputs& in, const void* measure_ctx,
                  MeasureFn measure);
};

}  // namespace zelvo
