#pragma once
// Text records handed to the renderer's text overlay.

#include <cstdint>
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

namespace zelvo {

// Any value other than Large reads as Small.
enum class TextSize : std::uint8_t { Small = 0, Large = 1 };

struct TextDraw {
  std::string text;       // printable ASCII; '\n' starts a new line at the same x
  glm::vec2 pos{0.0f};    // top-left of the first line, letterbox pixels, y down
  glm::vec4 color{1.0f};  // RGBA 0..1, alpha blended
  TextSize size = TextSize::Small;
};

}  // namespace zelvo
