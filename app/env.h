#pragma once
// Environment switches and the start-up log level.

#include <optional>
#include <string>

#include <spdlog/common.h>

namespace zelvo {

// A boolean switch is on when the variable is set, non-empty and does not
// start with '0' ("0ff" is off, "false" is on). `value` is null when unset.
bool switch_value_on(const char* value) noexcept;

// Reads `name` from the environment and applies the switch rule.
bool env_switch(const char* name) noexcept;

// The variable's value as UTF-8 text, or nothing when it is unset. An empty
// value is a value, on Windows too.
std::optional<std::string> env_value(const char* name);

// The level that a ZELVO_LOG_LEVEL value selects, or nothing when the value
// must be ignored. Level names are the logging library's, compared
// case-sensitively; "off" is honoured only when spelled exactly so, since the
// library's parser also answers "off" for any name it does not know.
std::optional<spdlog::level::level_enum> log_level_from_text(const char* value);

// A render resolution as ZELVO_RENDER_SIZE gives it: "<width>x<height>" in
// decimal digits (an upper-case X too), each side from 64 up to the largest
// preset's 3840 x 2160. Anything else is nothing, so the caller keeps its size.
struct RenderSize {
  int width = 0;
  int height = 0;
  bool operator==(const RenderSize&) const = default;
};
inline constexpr RenderSize kMinRenderSize{64, 64};
inline constexpr RenderSize kMaxRenderSize{3840, 2160};
std::optional<RenderSize> render_size_from_text(const char* value);

// Start-up steps 1 and 2: info, then ZELVO_LOG_LEVEL when it names a level.
void apply_log_level_from_env();

}  // namespace zelvo
