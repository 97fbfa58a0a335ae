#include "app/env.h"

#include <cstdlib>
#include <cstring>

#include <spdlog/spdlog.h>

namespace zelvo {

bool switch_value_on(const char* value) noexcept {
  return value != nullptr && value[0] != '\0' && value[0] != '0';
}

bool env_switch(const char* name) noexcept {
  return switch_value_on(std::getenv(name));
}

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

std::optional<spdlog::level::level_enum> log_level_from_text(const char* value) {
  if (value == nullptr) {
    return std::nullopt;
  }
  const auto level = spdlog::level::from_str(value);
  if (level == spdlog::level::off && std::strcmp(value, "off") != 0) {
    return std::nullopt;
  }
  return level;
}

void apply_log_level_from_env() {
  spdlog::set_level(spdlog::level::info);
  if (const auto level = log_level_from_text(std::getenv("ZELVO_LOG_LEVEL"))) {
    spdlog::set_level(*level);
  }
}

}  // namespace zelvo
