/*
 * Turns one frame's game state into a fresh list of text draws. build_impl clears the list, then
 * picks by mode: 0 gives the title screen, 2 the end screen, and other values the in-play readouts
 * with optional pause and banner text. Widths come from the caller's measure function, which must
 * describe the font that is drawn for the alignment to hold. List order matters, as outlines come
 * before the text they surround.
 */
#include "app/hud.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

// mingw's C++ library uses its own C99 printf, which a plain "printf" format
// check mistakes for Microsoft's (no %zu); clang knows only "printf".
#ifdef __MINGW_PRINTF_FORMAT
#define ZELVO_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define ZELVO_PRINTF_FORMAT printf
#endif

namespace zelvo {
namespace {

constexpr glm::vec4 kPale{0.85f, 0.92f, 1.0f, 1.0f};
constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr glm::vec4 kDim{0.62f, 0.7f, 0.8f, 0.75f};
constexpr glm::vec4 kOutline{0.0f, 0.0f, 0.0f, 0.85f};

// printf into a fixed buffer of `size` bytes (at most 160); a longer result
// is cut to the buffer.
__attribute__((format(ZELVO_PRINTF_FORMAT, 2, 3))) std::string format_cut(std::size_t size,
                                                                        const char* format, ...) {
  // vsnprintf keeps the last byte for the terminator, so size 48 leaves 47 characters; size must
  // be at least 1 for the buffer to hold a string.
  char buffer[160];
  size = std::min(size, sizeof buffer);
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, size, format, args);
  va_end(args);
  return std::string(buffer);
}

}  // namespace

// Adds nine entries: eight copies shifted by 2 * ui_scale in the outline colour, then the text
// itself, last so that drawing in list order puts it on top. ui_scale must already be set;
// build_impl does so before it adds any text.
void HudBuilder::push_text_with_outline(std::string text, glm::vec2 pos, glm::vec4 color,
                                        glm::vec4 outline, TextSize size) {
  const float o = 2.0f * ui_scale;
  const glm::vec2 offsets[8] = {{-o, 0.0f}, {o, 0.0f},  {0.0f, -o}, {0.0f, o},
                                {-o, -o},   {o, -o},    {-o, o},    {o, o}};
  for (const glm::vec2& offset : offsets) {
    draws.push_back(TextDraw{text, pos + offset, outline, size});
  }
  draws.push_back(TextDraw{std::move(text), pos, color, size});
}

void HudBuilder::build_impl(const HudMetrics& m, const HudInputs& in, const void* measure_ctx,
                            MeasureFn measure) {
  draws.clear();
  ui_scale = m.ui_scale;
  const float s = m.ui_scale;
  const float margin = 12.0f * s;
  const float W = m.width;
  const float H = m.height;
  const float hS = m.line_small;
  const float hL = m.line_large;

  auto centred = [&](const std::string& text, TextSize size) {
    // A text 200 wide on a screen 800 wide starts at 300; one wider than the screen starts at 0,
    // so its beginning stays visible.
    const float x = (W - measure(measure_ctx, text, size)) * 0.5f;
    return x > 0.0f ? x : 0.0f;
  };
  auto right_aligned = [&](const std::string& text, TextSize size) {
    const float x = (W - margin) - measure(measure_ctx, text, size);
    return x > 0.0f ? x : 0.0f;
  };
  auto centred_outlined = [&](std::string text, float y, glm::vec4 color, TextSize size) {
    // Measured first, because the next line moves the text away.
    const float x = centred(text, size);
    push_text_with_outline(std::move(text), {x, y}, color, kOutline, size);
  };

  if (in.mode == 0) {
    const float y = 0.4f * H;
    centred_outlined("ZELVO", y, kWhite, TextSize::Large);
    centred_outlined("press SPACE to start", y + 1.4f * hL, kPale, TextSize::Small);
    centred_outlined(format_cut(160, "best %llu", static_cast<unsigned long long>(in.best)),
                     y + 1.4f * hL + 1.6f * hS, kPale, TextSize::Small);
    return;
  }

  if (in.mode == 2) {
    const float y = 0.35f * H;
    if (in.victory != 0) {
      centred_outlined("VICTORY", y, {1.0f, 0.85f, 0.3f, 1.0f}, TextSize::Large);
    } else {
      centred_outlined("GAME OVER", y, {1.0f, 0.3f, 0.25f, 1.0f}, TextSize::Large);
    }
    centred_outlined(format_cut(160, "score %llu   best %llu   phases %d   t %.1fs",
                                       static_cast<unsigned long long>(in.final_score),
                                       static_cast<unsigned long long>(in.best), in.phases,
                                       static_cast<double>(in.run_time)),
                     y + 1.4f * hL, kPale, TextSize::Small);
    centred_outlined("press R to restart", y + 1.4f * hL + 2.0f * hS, kPale, TextSize::Small);
    return;
  }

  draws.push_back(TextDraw{
      format_cut(160, "SCORE %llu", static_cast<unsigned long long>(in.score)),
      {margin, margin}, kPale, TextSize::Large});
  // The colour turns from gold to grey once the timer has run out, while the number itself is
  // still shown.
  const glm::vec4 multiplier_color =
      in.multiplier_timer > 0.0f ? glm::vec4{1.0f, 0.85f, 0.4f, 1.0f}
                                 : glm::vec4{0.55f, 0.62f, 0.72f, 0.85f};
  draws.push_back(TextDraw{format_cut(160, "x%d", in.multiplier),
                           {margin, margin + 1.05f * hL}, multiplier_color, TextSize::Small});
  // phase_index counts from 0, so index 2 shows as PHASE 3.
  draws.push_back(TextDraw{in.finale != 0 ? std::string("FINALE")
                                          : format_cut(160, "PHASE %d", in.phase_index + 1),
                           {margin, margin + 1.05f * hL + 1.2f * hS}, kDim, TextSize::Small});

  {
    std::string lives = format_cut(160, "LIVES %d", in.lives);
    const glm::vec4 color = in.lives <= 1   ? glm::vec4{1.0f, 0.3f, 0.25f, 1.0f}
                            : in.lives == 2 ? glm::vec4{1.0f, 0.75f, 0.35f, 1.0f}
                                            : kPale;
    const float x = right_aligned(lives, TextSize::Small);
    draws.push_back(TextDraw{std::move(lives), {x, margin}, color, TextSize::Small});
  }
  {
    const bool jammed = in.bomb_jam_until > in.now;
    std::string bombs = jammed ? format_cut(48, "BOMBS %d [JAMMED]", in.bombs)
                               : format_cut(48, "BOMBS %d", in.bombs);
    glm::vec4 color = kPale;
    if (jammed) {
      // Alpha swings between 0.10 and 1.00, twelve times per unit of in.now.
      const float blink = 0.55f + 0.45f * std::sin((6.28318548f * in.now) * 12.0f);
      color = {1.0f, 0.2f, 0.2f, blink};
    }
    const float x = right_aligned(bombs, TextSize::Small);
    draws.push_back(TextDraw{std::move(bombs), {x, margin + 1.3f * hS}, color, TextSize::Small});
  }
  // The duration test also keeps the division below from dividing by zero.
  if (in.buff_remaining > 0.0f && in.buff_duration > 0.0f) {
    char buffer[48];
    int len = std::snprintf(buffer, sizeof buffer, "BUFF %.1fs [",
                            static_cast<double>(in.buff_remaining));
    // snprintf returns the length the full text would have had, or a negative value on error; the
    // clamp keeps len a valid index from 0 to 47.
    len = std::clamp(len, 0, static_cast<int>(sizeof buffer) - 1);
    // Rounded up so that a nearly spent buff still shows a cell: 3 of 10 gives 2.4, hence 3 cells.
    // The cap holds the meter at 8 when more remains than the duration.
    const int cells = static_cast<int>(
        std::ceil(8.0f * std::min(in.buff_remaining / in.buff_duration, 1.0f)));
    auto append = [&](char c) {
      // The last character can go to index 46, which leaves the final byte for the terminator.
      if (len < 47) {
        buffer[len++] = c;
        buffer[len] = '\0';
      }
    };
    for (int i = 0; i < 8; ++i) {
      append(i < cells ? '#' : '-');
    }
    append(']');
    std::string meter(buffer);
    const float x = right_aligned(meter, TextSize::Small);
    draws.push_back(TextDraw{std::move(meter), {x, margin + 2.6f * hS},
                             {0.4f, 1.0f, 0.55f, 1.0f}, TextSize::Small});
  }
  {
    // Values other than 0 and 1 show as SHOCK. The counts are padded to three places, so changes
    // up to 999 keep the line's length.
    const char* weapon = in.weapon == 0 ? "ORBIT" : in.weapon == 1 ? "BEAM" : "SHOCK";
    draws.push_back(TextDraw{format_cut(160, "WEAPON %s   ast %3zu   shots %3zu", weapon,
                                               in.asteroid_count, in.shot_count),
                             {margin, H - margin - hS}, kDim, TextSize::Small});
  }
  // Added to the in-play readouts, not shown instead of them.
  if (in.paused != 0) {
    centred_outlined("PAUSED", 0.45f * H, kWhite, TextSize::Large);
  }
  if (in.banner_text != nullptr && in.banner_text[0] != '\0' && in.banner_until > in.now) {
    // Full strength until half a unit of time is left, then a linear fade: with 0.25 left the text
    // has alpha 0.5 and its outline 0.425.
    const float a = std::min(1.0f, std::max(0.0f, 2.0f * (in.banner_until - in.now)));
    std::string banner(in.banner_text);
    const float x = centred(banner, TextSize::Large);
    push_text_with_outline(std::move(banner), {x, 3.0f * margin}, {1.0f, 1.0f, 1.0f, a},
                           {0.0f, 0.0f, 0.0f, 0.85f * a}, TextSize::Large);
  }
}

}  // namespace zelvo
