/*
 * Drives the developer panel with simulated mouse and keyboard input and checks what its widgets
 * write into a fake renderer, a game simulation and the global weapon gravity config. A fixture
 * test starts on a fresh ImGui context; a widget's ID is computed from window, tab bar, tab and
 * label path, a sweep of the panel turns IDs into screen positions, and the driver then clicks or
 * types there. The panel is rebuilt each frame from the fixture's fields, so a test changes a
 * field, runs a frame and reads the result. Two plain tests check the value helpers without any
 * context.
 */
#include "app/dev_ui_panel.h"

#include <functional>
#include <limits>
#include <map>

#include <gtest/gtest.h>

#include "support/dev_ui_driver.h"
#include "support/log_capture.h"

namespace zelvo {
namespace {

using test::FakeRenderer;
using test::ImGuiDriver;

// A library context without any back-end: frames are built and ended but
// never drawn, so the widgets' logic runs without a window or GL.
class DevPanelTest : public ::testing::Test {
 protected:
  // The three callbacks begin, build and end one frame. The middle one reads the fixture's members
  // at each call, so a test that sets visible or show_demo sees the effect on the next frame. They
  // need the context that start() creates, so no frame may run before SetUp.
  DevPanelTest()
      : driver_([] { begin_frame(); },
                [this] { detail::draw_panel(renderer, sim, visible, show_demo, window); },
                [] { ImGui::Render(); }) {}

  void SetUp() override { start(ImVec2(1280.0f, 900.0f)); }

  // A fresh library context on a display of the given size, the panel shown
  // from its first frame.
  void start(ImVec2 display) {
    // On a restart the old context goes first, and the cached positions with it, because they
    // belong to the old layout.
    if (context_ != nullptr) {
      ImGui::DestroyContext(context_);
      positions_.clear();
    }
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // With no ini file, window positions saved by an earlier run cannot change the layout under
    // test.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = display;
    io.DeltaTime = 1.0f / 60.0f;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    unsigned char* pixels = nullptr;
    int w = 0;
    int h = 0;
    // ImGui needs a built font atlas before the first frame. A rendering back-end would normally
    // trigger this; here asking for the pixels does it, and the pixels themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    // The config is shared by the whole process, so it is put back to defaults before the panel
    // first draws it.
    weapon_gravity_config() = WeaponGravityConfig{};
    driver_.frames(3);  // the window settles its automatic height
  }

  // Restores the gravity defaults as well, so that values typed here do not reach later tests in
  // the same process.
  void TearDown() override {
    ImGui::DestroyContext(context_);
    weapon_gravity_config() = WeaponGravityConfig{};
  }

  static void begin_frame() { ImGui::NewFrame(); }

  // The path lists the ID scopes from the outside in and ends with the widget's label: {"Beam",
  // "Beam"} is the widget labelled Beam inside the scope Beam, while {"Exposure"} sits directly in
  // the tab.
  static ImGuiID render_item(std::initializer_list<const char*> path) {
    return ImGuiDriver::tab_item_id("Dev", "dev_tabs", "Render", path);
  }

  // Where the widget is on screen; fails the test when it is nowhere.
  ImVec2 locate(ImGuiID id) {
    // The sweep runs once, at the first lookup, and its result is reused until start() clears it.
    // Resize or scroll the panel before the first locate(), not after it.
    if (positions_.empty()) {
      positions_ = driver_.sweep("Dev");
    }
    const auto it = positions_.find(id);
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded and a point outside the display is returned.
    EXPECT_NE(it, positions_.end()) << "widget not found on screen";
    return it == positions_.end() ? ImVec2(-1.0f, -1.0f) : it->second;
  }

  // Ctrl+click the slider, replace its text by `text` and press Enter.
  void type_into_slider(ImGuiID id, const char* text) {
    driver_.click(locate(id), true);
    driver_.type(text);
    driver_.press(test::kKeyEnter);
  }

  FakeRenderer renderer;
  GameSimulation sim;
  bool visible = true;
  bool show_demo = false;
  SDL_Window* window = nullptr;
  ImGuiDriver driver_;

 private:
  ImGuiContext* context_ = nullptr;
  // Screen position by widget ID; empty means that no sweep has been made for the current context.
  std::map<ImGuiID, ImVec2> positions_;
};

// Only infinities and NaN fall back to the previous value. The largest finite float is kept, which
// shows that the test is for being finite and not for being large.
TEST(DevPanelValues, FiniteSliderEditsAreKeptAsGivenAndNonNumbersKeepThePreviousValue) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float edited;
    float previous;
    float expected;
  };
  constexpr float kMax = std::numeric_limits<float>::max();
  const Case cases[] = {
      {2.5f, 1.0f, 2.5f},
      {9.0f, 1.0f, 9.0f},    // past the slider's range
      {-3.0f, 1.0f, -3.0f},  // below it
      {kMax, 1.0f, kMax},
      {kInf, 1.0f, 1.0f},
      {-kInf, 1.0f, 1.0f},
      {std::numeric_limits<float>::quiet_NaN(), 1.5f, 1.5f},
  };
  for (const Case& c : cases) {
    // Plain equality is enough even for the NaN row, since the expected value is never NaN itself.
    EXPECT_EQ(detail::accepted_slider_value(c.edited, c.previous), c.expected)
        << "edited " << c.edited;
  }
}

// Checks both sides of the table's end: index 3 is the last tonemap name and 4 is the first index
// past it. Negative indices must not reach the table either.
TEST(DevPanelValues, ModeNamesFallBackToAQuestionMarkOutsideTheTable) {
  EXPECT_STREQ(detail::mode_name(detail::kTonemapNames, 0), "Reinhard");
  EXPECT_STREQ(detail::mode_name(detail::kTonemapNames, 3), "AgX");
  EXPECT_STREQ(detail::mode_name(detail::kTonemapNames, 4), "?");
  EXPECT_STREQ(detail::mode_name(detail::kClusterDebugNames, -1), "?");
  EXPECT_STREQ(detail::mode_name(detail::kQualityNames, 255), "?");
}

// The rows run in order on the same state, and the refused inputs depend on it: "1e39" and "nan"
// must leave the 0.1 typed just before them, and "-inf" must leave the 20.
TEST_F(DevPanelTest, TypedSliderValuesAreWrittenAsTypedAndNonNumbersAreRefused) {
  WeaponGravityConfig& gravity = weapon_gravity_config();
  struct Row {
    const char* scope;  // the gravity row's id scope; null for the grade
    const char* label;
    const char* typed;
    float expected;
    // Points into the live renderer or config, so it is read after the edit has been made.
    float* field;
  };
  const Row rows[] = {
      {nullptr, "Exposure", "2.5", 2.5f, &renderer.grade_value.exposure},
      {nullptr, "Exposure", "9", 9.0f, &renderer.grade_value.exposure},  // the range bounds dragging only
      {nullptr, "Saturation", "-1", -1.0f, &renderer.grade_value.saturation},
      {nullptr, "Contrast", "0.1", 0.1f, &renderer.grade_value.contrast},
      {nullptr, "Contrast", "1e39", 0.1f, &renderer.grade_value.contrast},  // overflows to infinity
      {nullptr, "Contrast", "nan", 0.1f, &renderer.grade_value.contrast},
      {"Beam", "Beam", "20", 20.0f, &gravity.beam},
      {"Beam", "Beam", "-inf", 20.0f, &gravity.beam},
  };
  for (const Row& row : rows) {
    // Gravity sliders are nested in a scope of their own and need a two-part path; grade sliders
    // need only their label.
    type_into_slider(row.scope != nullptr ? render_item({row.scope, row.label}) : render_item({row.label}),
                     row.typed);
    EXPECT_FLOAT_EQ(*row.field, row.expected) << row.label << " typed " << row.typed;
    EXPECT_FALSE(ImGui::GetIO().WantCaptureKeyboard) << "the text field stayed active";
  }
}

// The index has no upper clamp here: 999 arrives as 999. A negative entry is folded to the single
// off value, so -5 arrives as -1.
TEST_F(DevPanelTest, TypedIsolateIndexIsPassedOnAndNegativeMeansOff) {
  // ImGui hides the text from ## onwards but still hashes it into the ID, so the full string is
  // needed to find the widget.
  const ImGuiID isolate = render_item({"Isolate##light"});
  type_into_slider(isolate, "17");
  EXPECT_EQ(renderer.isolate, 17);
  type_into_slider(isolate, "999");
  EXPECT_EQ(renderer.isolate, 999);
  type_into_slider(isolate, "-5");
  EXPECT_EQ(renderer.isolate, -1);
}

TEST_F(DevPanelTest, TabWithThePanelFocusedLeavesEverySliderAlone) {
  // Focus the panel the way a player does: click into it.
  driver_.click(locate(render_item({"Exposure"})));
  // The focusing click lands on the Exposure slider and may change it. Resetting the grade makes
  // the checks below see only what Tab and typing do.
  renderer.grade_value = test::FakeGrade{};
  // Without focus on the panel, the Tab presses would prove nothing, so the test stops here if the
  // click did not give it.
  ASSERT_EQ(ImGui::GetCurrentContext()->NavWindow, ImGui::FindWindowByName("Dev"));
  for (int i = 0; i < 6; ++i) {
    driver_.press(test::kKeyTab);
    EXPECT_EQ(ImGui::GetActiveID(), 0u) << "Tab press " << i << " activated a widget";
    EXPECT_FALSE(ImGui::GetIO().WantCaptureKeyboard) << "Tab press " << i;
  }
  // Digits typed afterwards must not land in a slider either.
  driver_.type("3");
  // Enter would commit the digit if a text field had been opened.
  driver_.press(test::kKeyEnter);
  EXPECT_EQ(renderer.grade_value.exposure, 1.0f);
  EXPECT_EQ(renderer.grade_value.saturation, 1.0f);
  EXPECT_EQ(renderer.grade_value.contrast, 1.0f);
  EXPECT_EQ(renderer.isolate, -1);
}

// One click moves a mode one step from the fake's starting value. The tonemap starts at its last
// index, 3, and so wraps to 0.
TEST_F(DevPanelTest, ValueRowButtonsCycleTheirRendererModes) {
  struct Row {
    const char* button;
    // A function instead of a pointer, so that each mode is converted to int whatever the field's
    // own type is.
    std::function<int()> read;
    int expected;
  };
  const Row rows[] = {
      {"Cycle##tonemap", [&] { return int{renderer.tonemap_value}; }, 0},  // AgX wraps to Reinhard
      {"Cycle##bloom", [&] { return int{renderer.bloom}; }, 0},
      {"Cycle##quality", [&] { return int{renderer.quality}; }, 0},
      {"Cycle##shadow", [&] { return int{renderer.shadow}; }, 0},
      {"Cycle##shadow_debug", [&] { return int{renderer.shadow_debug}; }, 1},
      {"Cycle##cluster_debug", [&] { return renderer.cluster_debug; }, 1},
  };
  for (const Row& row : rows) {
    driver_.click(locate(render_item({row.button})));
    EXPECT_EQ(row.read(), row.expected) << row.button;
  }
}

TEST_F(DevPanelTest, CheckBoxesFlipTheirTogglesAndCheats) {
  driver_.click(locate(render_item({"Show hitboxes"})));
  driver_.click(locate(render_item({"Dev test lights"})));
  driver_.click(locate(render_item({"Lights off (no dyn lights)"})));
  driver_.click(locate(render_item({"Asteroids invulnerable"})));
  driver_.click(locate(render_item({"Weapons no cooldown"})));
  EXPECT_TRUE(renderer.hitboxes);
  EXPECT_TRUE(renderer.dev_lights);
  EXPECT_TRUE(renderer.lights_off_value);
  EXPECT_TRUE(sim.asteroids_invulnerable);
  EXPECT_TRUE(sim.no_weapon_cooldown);
  // A second click must clear the flag, which shows that the box toggles and does not merely set.
  driver_.click(locate(render_item({"Asteroids invulnerable"})));
  EXPECT_FALSE(sim.asteroids_invulnerable);
}

// Starting from 2 lives tells setting from adding: the result must be 100, not 102.
TEST_F(DevPanelTest, GrantSetsExactlyOneHundredLivesAndLogsIt) {
  sim.lives = 2;
  test::LogCapture log(spdlog::level::info);
  driver_.click(locate(render_item({"Grant 100"})));
  EXPECT_EQ(sim.lives, 100);
  EXPECT_TRUE(log.contains("info|dev: shield.lives set to 100"));
}

TEST_F(DevPanelTest, ResetGradeRestoresTheNeutralGrade) {
  // All three values start away from the neutral 1.0, so a field left out of the reset would show.
  renderer.grade_value = {3.0f, 0.5f, 1.75f};
  driver_.click(locate(render_item({"Reset grade"})));
  EXPECT_EQ(renderer.grade_value.exposure, 1.0f);
  EXPECT_EQ(renderer.grade_value.saturation, 1.0f);
  EXPECT_EQ(renderer.grade_value.contrast, 1.0f);
}

TEST_F(DevPanelTest, GravityForeverBoxAndSliderFollowTheHoldRules) {
  WeaponGravityConfig& gravity = weapon_gravity_config();
  const ImGuiID orbital_box = render_item({"Orbital", "##forever"});
  const ImGuiID orbital_slider = render_item({"Orbital", "Orbital"});
  // Find the slider while it is enabled; it stays in the same place.
  gravity.orbital = 2.0f;
  driver_.frame();
  const ImVec2 slider_at = locate(orbital_slider);

  gravity.orbital = 5e8f;  // exactly the threshold counts as forever
  driver_.frame();
  // Uses the position saved earlier, since the slider is disabled now. The typed 3 must go
  // nowhere.
  driver_.click(slider_at, true);
  driver_.type("3");
  driver_.press(test::kKeyEnter);
  EXPECT_EQ(gravity.orbital, 5e8f) << "the slider is disabled while forever";

  // At 5e8 the box is shown ticked, so this click unticks it. The value becomes 1.0; the 2.0 set
  // earlier is not remembered.
  driver_.click(locate(orbital_box));
  EXPECT_EQ(gravity.orbital, 1.0f) << "unticking forever";
  driver_.click(locate(orbital_box));
  EXPECT_EQ(gravity.orbital, 1e9f) << "ticking forever";
}

TEST_F(DevPanelTest, GravityRowsEditTheirOwnWeaponAndResetRestoresTheDefaults) {
  WeaponGravityConfig& gravity = weapon_gravity_config();
  struct Row {
    const char* name;
    // A pointer to member lets the same row name its field both as the one edited and as one that
    // must stay untouched.
    float WeaponGravityConfig::*field;
  };
  const Row rows[] = {{"Beam", &WeaponGravityConfig::beam}, {"Shock", &WeaponGravityConfig::shock}};
  for (const Row& row : rows) {
    // Beam and shock are both 0 by default, so a non-zero value in the other field can only come
    // from this edit.
    gravity = WeaponGravityConfig{};
    type_into_slider(render_item({row.name, row.name}), "2.5");
    EXPECT_FLOAT_EQ(gravity.*row.field, 2.5f) << row.name;
    for (const Row& other : rows) {
      if (other.field != row.field) {
        EXPECT_EQ(gravity.*other.field, 0.0f) << row.name << " wrote into " << other.name;
      }
    }
  }
  // None of the four values equals its default, so each check below proves that its field was
  // reset.
  gravity = {1.0f, 2.0f, 3.0f, 4.0f};
  driver_.click(locate(render_item({"Reset gravity"})));
  EXPECT_EQ(gravity.orbital, 1e9f);
  EXPECT_EQ(gravity.shock, 0.0f);
  EXPECT_EQ(gravity.beam, 0.0f);
  EXPECT_EQ(gravity.turret, 1e9f);
}

TEST_F(DevPanelTest, StatisticsAreCapturedOnlyWhileThePanelIsShown) {
  driver_.frame();
  EXPECT_TRUE(renderer.capture_stats);
  visible = false;
  // Counted after hiding: two hidden frames must add exactly two calls, each telling the renderer
  // to stop capturing.
  const int calls = renderer.capture_calls;
  driver_.frames(2);
  EXPECT_FALSE(renderer.capture_stats);
  EXPECT_EQ(renderer.capture_calls, calls + 2) << "told every frame, hidden or not";
  // ImGui keeps a window's record after the window is no longer built, so it is still found by
  // name; Active tells whether it was part of the last frame.
  ImGuiWindow* dev = ImGui::FindWindowByName("Dev");
  ASSERT_NE(dev, nullptr);
  EXPECT_FALSE(dev->Active) << "a hidden panel builds no window";
}

TEST_F(DevPanelTest, CloseBoxHidesThePanelAndTheDemoWithIt) {
  show_demo = true;
  driver_.frame();
  // ImGui derives the close button's ID by hashing "#CLOSE" with the window's own ID as seed, and
  // that ID is the hash of the window name.
  const ImGuiID close = ImHashStr("#CLOSE", 0, ImHashStr("Dev", 0, 0));
  driver_.click(locate(close));
  EXPECT_FALSE(visible);
  EXPECT_TRUE(show_demo) << "the demo comes back with the panel";
  driver_.frame();
  ImGuiWindow* demo = ImGui::FindWindowByName("Dear ImGui Demo");
  ASSERT_NE(demo, nullptr);
  EXPECT_FALSE(demo->Active);
  visible = true;
  driver_.frame();
  EXPECT_TRUE(demo->Active);
}

TEST_F(DevPanelTest, InASmallWindowThePanelScrollsToItsLastRowAndItsTitleBarStaysInside) {
  ImGuiIO& io = ImGui::GetIO();
  ImGuiWindow* panel = ImGui::FindWindowByName("Dev");
  ASSERT_NE(panel, nullptr);
  ASSERT_GT(panel->Size.y, 360.0f) << "the panel must be taller than the small window";

  // The game window shrinks to 640 x 360 with the panel open.
  io.DisplaySize = ImVec2(640.0f, 360.0f);
  driver_.frames(3);
  EXPECT_GE(panel->Pos.y, 0.0f);
  EXPECT_LE(panel->Pos.y + panel->Size.y, 360.0f) << "the panel runs off the window";
  // The last row comes into reach by scrolling the panel with the wheel.
  io.AddMousePosEvent(panel->Pos.x + 40.0f, panel->Pos.y + 60.0f);
  for (int i = 0; i < 40; ++i) {
    io.AddMouseWheelEvent(0.0f, -1.0f);
    driver_.frame();
  }
  EXPECT_GT(panel->Scroll.y, 0.0f);
  // This is the test's first lookup, so the sweep sees the panel already scrolled down.
  driver_.click(locate(render_item({"ImGui demo"})));
  EXPECT_TRUE(show_demo) << "the last row could not be reached";

  // Down to one pixel and back: the title bar is inside the window again.
  show_demo = false;
  for (const ImVec2 display : {ImVec2(1.0f, 1.0f), ImVec2(1280.0f, 720.0f)}) {
    io.DisplaySize = display;
    driver_.frames(3);
  }
  EXPECT_GE(panel->Pos.x, 0.0f);
  EXPECT_GE(panel->Pos.y, 0.0f);
  EXPECT_LE(panel->Pos.x + panel->Size.x, 1280.0f);
  EXPECT_LE(panel->Pos.y + panel->TitleBarHeight, 720.0f);
  EXPECT_LE(panel->Pos.y + panel->Size.y, 720.0f);

  // Opened for the first time in a small window, it starts inside it.
  start(ImVec2(640.0f, 360.0f));
  // start() destroyed the old context and its windows, so the earlier panel pointer is dead and
  // must be fetched again.
  panel = ImGui::FindWindowByName("Dev");
  ASSERT_NE(panel, nullptr);
  EXPECT_GE(panel->Pos.y, 0.0f);
  EXPECT_LE(panel->Pos.y + panel->Size.y, 360.0f) << "the first-opened panel runs off the window";
}

// The fixture's window is null, so showing this tab must not ask the renderer for a new
// resolution.
TEST_F(DevPanelTest, DisplayTabWithoutAWindowChangesNothing) {
  driver_.click(locate(ImGuiDriver::tab_id("Dev", "dev_tabs", "Display options")));
  driver_.frames(2);
  EXPECT_EQ(renderer.resolution_calls, 0);
  EXPECT_EQ(renderer.render_w, 1280);
}

}  // namespace
}  // namespace zelvo
