#include "app/env.h"

#include <cstdlib>
#include <cstring>
#include <exception>

#include <spdlog/spdlog.h>

#ifdef _WIN32
#include "app/utf8_path.h"
#include "app/windows_api.h"
#endif

namespace zelvo {

bool switch_value_on(const char* value) noexcept {
  return value != nullptr && value[0] != '\0' && value[0] != '0';
}

bool env_switch(const char* name) noexcept {
  try {
    const std::optional<std::string> value = env_value(name);
    return switch_value_on(value ? value->c_str() : nullptr);
  } catch (const std::exception&) {
    return false;  // out of memory for a variable's text
  }
}

#ifdef _WIN32

// The C runtime's getenv answers in the ANSI code page, and its copy of the
// environment drops empty values; the process environment itself holds any
// letter and keeps an empty value.
std::optional<std::string> env_value(const char* name) {
  const std::wstring wide_name = wide_from_utf8(name);
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD got = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (got == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (got < value.size()) {
      value.resize(got);
      return utf8_from_wide(value);
    }
    value.resize(got);  // the size it needs, its terminator included
  }
}

#else

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

#endif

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

namespace {

// Digits only (no sign, no spaces), at most five of them: enough for any
// allowed side and no overflow on the way.
std::optional<int> side_from_text(const char* begin, const char* end) {
  if (begin == end || end - begin > 5) {
    return std::nullopt;
  }
  int value = 0;
  for (const char* c = begin; c != end; ++c) {
    if (*c < '0' || *c > '9') {
      return std::nullopt;
    }
    value = value * 10 + (*c - '0');
  }
  return value;
}

}  // namespace

std::optional<RenderSize> render_size_from_text(const char* value) {
  if (value == nullptr) {
    return std::nullopt;
  }
  const char* end = value + std::strlen(value);
  const char* x = value;
  while (x != end && *x != 'x' && *x != 'X') {
    ++x;
  }
  if (x == end) {
    return std::nullopt;
  }
  const std::optional<int> width = side_from_text(value, x);
  const std::optional<int> height = side_from_text(x + 1, end);
  if (!width || !height || *width < kMinRenderSize.width || *width > kMaxRenderSize.width ||
      *height < kMinRenderSize.height || *height > kMaxRenderSize.height) {
    return std::nullopt;
  }
  return RenderSize{*width, *height};
}

void apply_log_level_from_env() {
  spdlog::set_level(spdlog::level::info);
  const std::optional<std::string> text = env_value("ZELVO_LOG_LEVEL");
  if (const auto level = log_level_from_text(text ? text->c_str() : nullptr)) {
    spdlog::set_level(*level);
  }
}

}  // namespace zelvo
