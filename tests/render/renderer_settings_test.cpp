// Start-up settings from the environment and the letterbox rule.

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/renderer_settings.h"
#include "support/log_capture.h"
#include "support/scoped_fs.h"

namespace zelvo {
namespace {

using test::LogCapture;
using test::ScopedEnv;

// Checks how start-up settings are read from environment variables, how the picture is fitted into
// a window of another shape, and how a UI scale is made usable. The environment tests first fix
// the variables, then start a log capture, then call read_renderer_env_settings(), so both the
// returned values and the logged lines belong to that one call. Words and numbers have a table
// each, whose rows carry the expected value and the expected warning. The letterbox and UI scale
// tests call plain functions and need no environment. This list must name each variable the reader
// looks at, or a value set in the developer's shell could leak into a case.
constexpr const char* kVars[] = {"ZELVO_BLOOM",    "ZELVO_QUALITY",    "ZELVO_TONEMAP",
                                 "ZELVO_SHADOW_QUALITY", "ZELVO_EXPOSURE", "ZELVO_SATURATION",
                                 "ZELVO_CONTRAST"};

// Every variable unset except one, so a case sees only its own effect.
struct OneVariable {
  // A null name leaves the whole list unset, which is how the defaults are tested.
  explicit OneVariable(const char* name, std::optional<std::string> value) {
    for (const char* var : kVars) {
      envs.emplace_back(std::make_unique<ScopedEnv>(var, std::nullopt));
    }
    // Set after the loop, because the loop also unsets this same variable; the other way round the
    // value would be gone before the test reads it.
    if (name != nullptr) envs.emplace_back(std::make_unique<ScopedEnv>(name, std::move(value)));
  }
  // Held for as long as the object lives, so a test must keep its OneVariable in scope while it
  // reads the settings. The pointers keep each ScopedEnv at one address when the vector grows.
  std::vector<std::unique_ptr<ScopedEnv>> envs;
};

std::vector<std::string> warnings(const LogCapture& log) {
  std::vector<std::string> out;
  for (const std::string& line : log.lines()) {
    // Searching backwards from position 0 can only match at the start of the line, so an info line
    // that mentions a warning is not taken. The prefix is 8 characters long: "warning|abc" gives
    // "abc".
    if (line.rfind("warning|", 0) == 0) out.push_back(line.substr(8));
  }
  return out;
}

// The log warned exactly `warning`, or nothing when it is nullptr.
void expect_one_warning_or_none(const LogCapture& log, const char* warning) {
  const std::vector<std::string> w = warnings(log);
  if (warning == nullptr) {
    EXPECT_TRUE(w.empty()) << log.text();
  } else {
    // Comparing whole lists also fails on a second warning or a repeated one, not just on a wrong
    // text.
    EXPECT_EQ(w, std::vector<std::string>{warning});
  }
}

TEST(RendererEnvSettings, NothingSetGivesDefaultsAndFiveInfoLines) {
  OneVariable env(nullptr, std::nullopt);
  LogCapture log;
  const RendererEnvSettings s = read_renderer_env_settings();
  EXPECT_EQ(s.bloom, 2);
  EXPECT_EQ(s.quality, 1);
  EXPECT_EQ(s.tonemap, 3);
  EXPECT_EQ(s.shadow_quality, 2);
  EXPECT_EQ(s.exposure, 1.0f);
  EXPECT_EQ(s.saturation, 1.0f);
  EXPECT_EQ(s.contrast, 1.0f);
  const std::vector<std::string> expected = {
      "info|bloom: high",
      "info|render quality: high",
      "info|tonemap: agx",
      "info|shadow quality: high",
      "info|grade: exposure=1.00 saturation=1.00 contrast=1.00",
  };
  // The full log is compared, so a reordered line, an extra line or a warning about an unset
  // variable fails here.
  EXPECT_EQ(log.lines(), expected);
}

// Test names from a variable and the text it was set to, e.g. "exposure_minus1"
// for ZELVO_EXPOSURE=-1: only letters, digits and underscores, spelled out so
// that texts differing in one character still get different names.
std::string case_name(const char* var, const char* value) {
  std::string name;
  // Steps over the prefix without checking it, so var has to begin with ZELVO_. The cast matters
  // because tolower is undefined for negative char values.
  for (const char* p = var + std::strlen("ZELVO_"); *p != '\0'; ++p) {
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  }
  name += '_';
  // Without this, an empty text would leave a name that ends in a bare underscore: ZELVO_BLOOM=""
  // becomes "bloom_empty".
  if (*value == '\0') return name + "empty";
  for (const char* p = value; *p != '\0'; ++p) {
    const char ch = *p;
    if (std::isalnum(static_cast<unsigned char>(ch))) {
      // Case is kept, since "low" and "Low" are separate rows and the test framework rejects
      // duplicate names in a suite.
      name += ch;
    } else if (ch == '.') {
      name += 'p';
    } else if (ch == '-') {
      name += "minus";
    } else if (ch == ' ') {
      name += "sp";
    } else {
      // Brackets and other signs end up here: "-NAN(1)" turns into "minusNAN_1_".
      name += '_';
    }
  }
  return name;
}

// A minus sign is not allowed in a test name, so -5 is written "minus5".
std::string signed_name(int v) { return v < 0 ? "minus" + std::to_string(-v) : std::to_string(v); }

// Both texts are stored without their level prefix: the test adds "info|" itself, and warnings()
// has already cut off "warning|".
struct WordCase {
  const char* var;
  const char* value;
  int expected;
  const char* info;     // the info line of that variable
  const char* warning;  // nullptr: no warning
};

class RendererEnvWords : public ::testing::TestWithParam<WordCase> {};

TEST_P(RendererEnvWords, SelectsTheModeAndLogsIt) {
  const WordCase& c = GetParam();
  // Wrapped in a string even when empty, so "" means set to nothing, which is expected to warn,
  // unlike an unset variable, which stays silent.
  OneVariable env(c.var, std::string(c.value));
  LogCapture log;
  const RendererEnvSettings s = read_renderer_env_settings();
  const std::string var = c.var;
  // The last branch takes any other name, so a row for a new variable needs its own branch or it
  // is compared with shadow_quality.
  const int got = var == "ZELVO_BLOOM"     ? s.bloom
                  : var == "ZELVO_QUALITY" ? s.quality
                  : var == "ZELVO_TONEMAP" ? s.tonemap
                                           : s.shadow_quality;
  EXPECT_EQ(got, c.expected);
  EXPECT_TRUE(log.contains(std::string("info|") + c.info)) << log.text();
  expect_one_warning_or_none(log, c.warning);
}

// Words are matched with their case, and each variable has its own list: "off" is accepted for
// bloom but not for quality. An unknown word gives the same value as the default, so only the
// warning tells the two apart.
INSTANTIATE_TEST_SUITE_P(
    AllWords, RendererEnvWords,
    ::testing::Values(
        WordCase{"ZELVO_BLOOM", "off", 0, "bloom: off", nullptr},
        WordCase{"ZELVO_BLOOM", "0", 0, "bloom: off", nullptr},
        WordCase{"ZELVO_BLOOM", "none", 0, "bloom: off", nullptr},
        WordCase{"ZELVO_BLOOM", "low", 1, "bloom: low", nullptr},
        WordCase{"ZELVO_BLOOM", "high", 2, "bloom: high", nullptr},
        // "1" is high, not low.
        WordCase{"ZELVO_BLOOM", "1", 2, "bloom: high", nullptr},
        WordCase{"ZELVO_BLOOM", "", 2, "bloom: high",
                 "ZELVO_BLOOM=\"\" not recognized; using high"},
        WordCase{"ZELVO_BLOOM", "Low", 2, "bloom: high",
                 "ZELVO_BLOOM=\"Low\" not recognized; using high"},
        WordCase{"ZELVO_QUALITY", "low", 0, "render quality: low", nullptr},
        WordCase{"ZELVO_QUALITY", "0", 0, "render quality: low", nullptr},
        WordCase{"ZELVO_QUALITY", "high", 1, "render quality: high", nullptr},
        WordCase{"ZELVO_QUALITY", "1", 1, "render quality: high", nullptr},
        WordCase{"ZELVO_QUALITY", "off", 1, "render quality: high",
                 "ZELVO_QUALITY=\"off\" not recognized; using high"},
        WordCase{"ZELVO_TONEMAP", "reinhard", 0, "tonemap: reinhard", nullptr},
        WordCase{"ZELVO_TONEMAP", "hable", 1, "tonemap: hable", nullptr},
        WordCase{"ZELVO_TONEMAP", "filmic", 1, "tonemap: hable", nullptr},
        WordCase{"ZELVO_TONEMAP", "aces", 2, "tonemap: aces", nullptr},
        WordCase{"ZELVO_TONEMAP", "agx", 3, "tonemap: agx", nullptr},
        WordCase{"ZELVO_TONEMAP", "AgX", 3, "tonemap: agx",
                 "ZELVO_TONEMAP=\"AgX\" not recognized; using agx"},
        WordCase{"ZELVO_SHADOW_QUALITY", "off", 0, "shadow quality: off", nullptr},
        WordCase{"ZELVO_SHADOW_QUALITY", "0", 0, "shadow quality: off", nullptr},
        WordCase{"ZELVO_SHADOW_QUALITY", "none", 0, "shadow quality: off", nullptr},
        WordCase{"ZELVO_SHADOW_QUALITY", "low", 1, "shadow quality: low", nullptr},
        WordCase{"ZELVO_SHADOW_QUALITY", "high", 2, "shadow quality: high", nullptr},
        WordCase{"ZELVO_SHADOW_QUALITY", "1", 2, "shadow quality: high", nullptr},
        WordCase{"ZELVO_SHADOW_QUALITY", "2", 2, "shadow quality: high",
                 "ZELVO_SHADOW_QUALITY=\"2\" not recognized; using high"}),
    [](const ::testing::TestParamInfo<WordCase>& case_info) {
      return case_name(case_info.param.var, case_info.param.value);
    });

struct NumberCase {
  const char* var;
  const char* value;
  float expected;
  const char* warning;  // nullptr: no warning
};

class RendererEnvNumbers : public ::testing::TestWithParam<NumberCase> {};

// Exact float comparison works because the expected values, such as 2.5 and 0.25, have exact
// binary forms.
TEST_P(RendererEnvNumbers, ParsesClampsOrFallsBack) {
  const NumberCase& c = GetParam();
  OneVariable env(c.var, std::string(c.value));
  LogCapture log;
  const RendererEnvSettings s = read_renderer_env_settings();
  const std::string var = c.var;
  const float got = var == "ZELVO_EXPOSURE"     ? s.exposure
                    : var == "ZELVO_SATURATION" ? s.saturation
                                                : s.contrast;
  EXPECT_EQ(got, c.expected);
  expect_one_warning_or_none(log, c.warning);
}

// Two failures are kept apart. Text that is no number, NaN included, falls back to 1 and is quoted
// in the warning; a number out of range, infinity included, moves to the nearest limit and is
// shown unquoted. The limits themselves are valid, so exposure 4 does not warn.
INSTANTIATE_TEST_SUITE_P(
    AllNumbers, RendererEnvNumbers,
    ::testing::Values(
        NumberCase{"ZELVO_EXPOSURE", "2.5", 2.5f, nullptr},
        NumberCase{"ZELVO_EXPOSURE", "  0.5", 0.5f, nullptr},
        // The longest numeric prefix counts; the rest is ignored.
        NumberCase{"ZELVO_EXPOSURE", "2.5x", 2.5f, nullptr},
        NumberCase{"ZELVO_EXPOSURE", "abc", 1.0f, "ZELVO_EXPOSURE=\"abc\" not a number; using 1"},
        NumberCase{"ZELVO_EXPOSURE", "", 1.0f, "ZELVO_EXPOSURE=\"\" not a number; using 1"},
        // NaN would reach every pixel of the composite.
        NumberCase{"ZELVO_EXPOSURE", "nan", 1.0f, "ZELVO_EXPOSURE=\"nan\" not a number; using 1"},
        NumberCase{"ZELVO_EXPOSURE", "-NAN(1)", 1.0f,
                   "ZELVO_EXPOSURE=\"-NAN(1)\" not a number; using 1"},
        NumberCase{"ZELVO_EXPOSURE", "5", 4.0f, "ZELVO_EXPOSURE=5 outside [0, 4]; clamping"},
        NumberCase{"ZELVO_EXPOSURE", "inf", 4.0f, "ZELVO_EXPOSURE=inf outside [0, 4]; clamping"},
        NumberCase{"ZELVO_EXPOSURE", "-1", 0.0f, "ZELVO_EXPOSURE=-1 outside [0, 4]; clamping"},
        NumberCase{"ZELVO_EXPOSURE", "4", 4.0f, nullptr},
        NumberCase{"ZELVO_SATURATION", "0", 0.0f, nullptr},
        NumberCase{"ZELVO_SATURATION", "2.5", 2.0f,
                   "ZELVO_SATURATION=2.5 outside [0, 2]; clamping"},
        NumberCase{"ZELVO_SATURATION", "nan", 1.0f,
                   "ZELVO_SATURATION=\"nan\" not a number; using 1"},
        NumberCase{"ZELVO_CONTRAST", "0.1", 0.25f,
                   "ZELVO_CONTRAST=0.1 outside [0.25, 2]; clamping"},
        NumberCase{"ZELVO_CONTRAST", "1.5", 1.5f, nullptr},
        NumberCase{"ZELVO_CONTRAST", "x1.5", 1.0f,
                   "ZELVO_CONTRAST=\"x1.5\" not a number; using 1"}),
    [](const ::testing::TestParamInfo<NumberCase>& case_info) {
      return case_name(case_info.param.var, case_info.param.value);
    });

TEST(RendererEnvSettings, GradeInfoLineShowsTheValuesInUse) {
  OneVariable env(nullptr, std::nullopt);
  // Declared after env, so these override the unset state and are undone before env restores its
  // own variables.
  ScopedEnv exposure("ZELVO_EXPOSURE", "9");
  ScopedEnv contrast("ZELVO_CONTRAST", "0.5");
  LogCapture log;
  read_renderer_env_settings();
  // The line reports the value after clamping: 9 was set, 4.00 is shown.
  EXPECT_TRUE(log.contains("info|grade: exposure=4.00 saturation=1.00 contrast=0.50"))
      << log.text();
}

// The expected rectangle is x, y, width, height in window pixels.
struct LetterboxCase {
  int window_w, window_h, render_w, render_h;
  ViewportRect expected;
};

class Letterbox : public ::testing::TestWithParam<LetterboxCase> {};

TEST_P(Letterbox, CentresTheRenderAspect) {
  const LetterboxCase& c = GetParam();
  EXPECT_EQ(compute_letterbox(c.window_w, c.window_h, c.render_w, c.render_h), c.expected);
}

// The side that limits the picture fills the window and the other is rounded, then centred with
// integer division: 800 * 1280 / 720 = 1422.2 gives 1422, and (2000 - 1422) / 2 = 289. A negative
// window side counts as 0 while the other side is kept, and a render size of 0 gives the whole
// window.
INSTANTIATE_TEST_SUITE_P(
    Cases, Letterbox,
    ::testing::Values(
        LetterboxCase{1920, 1080, 1280, 720, {0, 0, 1920, 1080}},
        // lround(562.5) = 563, (1000 - 563) / 2 = 218.
        LetterboxCase{1000, 1000, 1280, 720, {0, 218, 1000, 563}},
        LetterboxCase{2000, 800, 1280, 720, {289, 0, 1422, 800}},
        LetterboxCase{1280, 720, 1280, 720, {0, 0, 1280, 720}},
        // A minimised window: nothing to show.
        LetterboxCase{0, 0, 1280, 720, {0, 0, 0, 0}},
        LetterboxCase{-5, 300, 1280, 720, {0, 0, 0, 300}},
        LetterboxCase{800, 600, 0, 720, {0, 0, 800, 600}},
        // Never thinner than one pixel.
        LetterboxCase{100, 100, 4000, 10, {0, 49, 100, 1}},
        LetterboxCase{100, 100, 10, 4000, {49, 0, 1, 100}}),
    [](const ::testing::TestParamInfo<LetterboxCase>& case_info) {
      const LetterboxCase& c = case_info.param;
      return "window" + signed_name(c.window_w) + "x" + signed_name(c.window_h) + "_render" +
             signed_name(c.render_w) + "x" + signed_name(c.render_h);
    });

// NaN compares unequal to everything, so a NaN passed through would fail its line. The final check
// shows that a usable scale is left alone.
TEST(UiScale, NonPositiveNanAndInfinityBecomeOne) {
  EXPECT_EQ(sanitize_ui_scale(0.0f), 1.0f);
  EXPECT_EQ(sanitize_ui_scale(-1.0f), 1.0f);
  EXPECT_EQ(sanitize_ui_scale(std::numeric_limits<float>::quiet_NaN()), 1.0f);
  EXPECT_EQ(sanitize_ui_scale(std::numeric_limits<float>::infinity()), 1.0f);
  EXPECT_EQ(sanitize_ui_scale(1.5f), 1.5f);
}

}  // namespace
}  // namespace zelvo
