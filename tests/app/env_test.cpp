/*
 * Checks how environment text becomes settings: on/off switches, the log level and the render
 * size. The parsers are fed tables of strings directly, with null for an unset variable, and the
 * functions that read the environment run under scoped overrides of one variable. The log level is
 * global to the process, so its test saves and restores it.
 */
#include "app/env.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "support/scoped_fs.h"

namespace zelvo {
namespace {

// The first character decides: null, empty text and text starting with 0 are off, the rest is on.
// So "0ff" is off, while "no", "false" and " 0" are on.
TEST(SwitchRule, TableOfValues) {
  struct Case {
    const char* value;
    bool on;
  };
  const Case cases[] = {
      {nullptr, false}, {"", false},   {"0", false},     {"00", false}, {"0ff", false},
      {"0abc", false},  {"1", true},   {"yes", true},    {"no", true},  {"false", true},
      {" 0", true},     {"map", true}, {"factor", true},
  };
  for (const Case& c : cases) {
    // Streaming a null char pointer is undefined, so the unset case gets a text of its own.
    EXPECT_EQ(switch_value_on(c.value), c.on) << (c.value ? c.value : "(unset)");
  }
}

TEST(SwitchRule, ReadsTheEnvironment) {
  {
    test::ScopedEnv on("ZELVO_TEST_SWITCH", "1");
    EXPECT_TRUE(env_switch("ZELVO_TEST_SWITCH"));
  }
  {
    test::ScopedEnv off("ZELVO_TEST_SWITCH", "0");
    EXPECT_FALSE(env_switch("ZELVO_TEST_SWITCH"));
  }
  {
    test::ScopedEnv unset("ZELVO_TEST_SWITCH", std::nullopt);
    EXPECT_FALSE(env_switch("ZELVO_TEST_SWITCH"));
    EXPECT_FALSE(env_value("ZELVO_TEST_SWITCH").has_value());
  }
  {
    // Set but empty differs from unset for env_value, which returns an empty string here and no
    // value above; env_switch is off for both.
    test::ScopedEnv empty("ZELVO_TEST_SWITCH", "");
    ASSERT_TRUE(env_value("ZELVO_TEST_SWITCH").has_value());
    EXPECT_EQ(*env_value("ZELVO_TEST_SWITCH"), "");
    EXPECT_FALSE(env_switch("ZELVO_TEST_SWITCH"));
  }
  // Letters beyond ASCII come back as the UTF-8 they were set as, and a value
  // longer than a first guess at its size comes back whole.
  std::string long_value(5000, 'x');
  // A multi-byte character at the very end would be lost or split if the value were cut short.
  long_value.append("ü");
  const std::vector<std::string> values = {"数据 Данные ñ", long_value};
  for (const std::string& value : values) {
    test::ScopedEnv text("ZELVO_TEST_SWITCH", value);
    EXPECT_EQ(env_value("ZELVO_TEST_SWITCH"), value);
  }
}

// Names must match exactly in lower case, with warn and err as aliases. Other text gives no level;
// choosing a fallback is left to the caller.
TEST(LogLevel, NamesAliasesAndIgnoredText) {
  using L = spdlog::level::level_enum;
  struct Case {
    const char* value;
    std::optional<L> level;
  };
  const Case cases[] = {
      {"trace", L::trace},     {"debug", L::debug},   {"info", L::info},
      {"warning", L::warn},    {"warn", L::warn},     {"error", L::err},
      {"err", L::err},         {"critical", L::critical}, {"off", L::off},
      {"Off", std::nullopt},   {"verbose", std::nullopt}, {"", std::nullopt},
      {"INFO", std::nullopt},  {nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(log_level_from_text(c.value), c.level) << (c.value ? c.value : "(unset)");
  }
}

TEST(LogLevel, AppliedFromTheEnvironmentStartingAtInfo) {
  const auto before = spdlog::get_level();
  // Starting from trace shows that unknown text sets info and does not just keep the current
  // level. The last row checks the same for an unset variable, coming from off.
  spdlog::set_level(spdlog::level::trace);
  const struct {
    std::optional<std::string> value;
    spdlog::level::level_enum level;
  } cases[] = {
      {"verbose", spdlog::level::info},
      {"warn", spdlog::level::warn},
      {"off", spdlog::level::off},
      {std::nullopt, spdlog::level::info},
  };
  for (const auto& c : cases) {
    test::ScopedEnv env("ZELVO_LOG_LEVEL", c.value);
    apply_log_level_from_env();
    EXPECT_EQ(spdlog::get_level(), c.level) << c.value.value_or("(unset)");
  }
  spdlog::set_level(before);
}

// Width may be 64 to 3840 and height 64 to 2160, ends included. The whole text must be digits, one
// x or X, and digits: leading zeros pass, but signs, spaces and trailing text do not. A number too
// long for an integer is refused, not wrapped.
TEST(RenderSize, AcceptedAndRefusedText) {
  struct Case {
    const char* value;
    std::optional<RenderSize> size;
  };
  const Case cases[] = {
      {"320x180", RenderSize{320, 180}},
      {"1280X720", RenderSize{1280, 720}},
      {"64x64", RenderSize{64, 64}},
      {"3840x2160", RenderSize{3840, 2160}},
      {"00320x0180", RenderSize{320, 180}},
      {nullptr, std::nullopt},
      {"", std::nullopt},
      {"320", std::nullopt},
      {"x180", std::nullopt},
      {"320x", std::nullopt},
      {"320x180x2", std::nullopt},
      {"320*180", std::nullopt},
      {" 320x180", std::nullopt},
      {"320x180 ", std::nullopt},
      {"+320x180", std::nullopt},
      {"-320x180", std::nullopt},
      {"63x180", std::nullopt},
      {"320x63", std::nullopt},
      {"3841x2160", std::nullopt},
      {"3840x2161", std::nullopt},
      {"0x0", std::nullopt},
      {"99999999999999999999x180", std::nullopt},
      {"320x180.5", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render_size_from_text(c.value), c.size) << (c.value ? c.value : "(unset)");
  }
}

}  // namespace
}  // namespace zelvo
