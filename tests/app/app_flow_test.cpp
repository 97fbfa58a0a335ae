/*
 * Drives the application's event, simulation and frame functions against a fake renderer, panel
 * and platform, with no window or GPU. Tests set the clock relative to t0, queue SDL events or
 * call a flow function directly, then check the shell's state, the captured info log and what the
 * fakes recorded. For whole frames the three fakes write into one shared trace, which turns calls
 * on separate objects into a single ordered list. The fakes keep state between calls, so tests
 * that loop over cases must reset whatever the previous case changed.
 */
#include "app/app_flow.h"

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/flow_shell.h"
#include "support/log_capture.h"

namespace zelvo::app_flow {
namespace {

using namespace std::chrono_literals;

// Everything the frame does, in order, for the order tests.
using Trace = std::vector<std::string>;

// The toggles and cycles really change state, because the flow logs what it reads back after a key
// press. The starting values therefore decide the expected log lines: bloom starts at 2, so its
// first press wraps to 0 and prints "off".
struct FakeRenderer {
  Trace* trace = nullptr;
  int window_w = 0, window_h = 0, viewport_calls = 0;
  // Kept apart from the fixed 1280 by 720 viewport below, so a test can change the picture's
  // aspect alone and tell which of the two sizes was used.
  int render_w = 1280, render_h = 720;
  bool haze = true, grid = true, stars = true, clouds = true, planet = true, ship_eye = false;
  bool ao = true;
  int ao_view = 0, lighting = 0;
  std::uint8_t bloom = 2, quality = 1, tone = 3;
  std::size_t texts_drawn = 0;
  bool throw_in_render = false;

  void note(const char* what) const {
    if (trace != nullptr) trace->push_back(what);
  }
  void set_viewport(int w, int h) {
    window_w = w;
    window_h = h;
    ++viewport_calls;
  }
  void render(const RenderScene&) {
    // Throws before the note, so a failed render leaves no entry in the trace.
    if (throw_in_render) throw std::runtime_error("render failed");
    note("render");
  }
  void draw_text_overlay(std::span<const TextDraw> texts) {
    texts_drawn = texts.size();
    note("text");
  }
  int render_width() const { return render_w; }
  int render_height() const { return render_h; }
  int viewport_width() const { return 1280; }
  int viewport_height() const { return 720; }
  float ui_scale() const { return 1.0f; }
  float text_line_height(TextSize s) const { return s == TextSize::Large ? 36.0f : 18.0f; }
  float text_measure(std::string_view t, TextSize s) const {
    // Each character is half a line high in width: ten small characters measure 10 * 18 * 0.5 =
    // 90. Layout results are thus the same on every machine, with no font loaded.
    return static_cast<float>(t.size()) * text_line_height(s) * 0.5f;
  }
  void toggle_haze() { haze = !haze; }
  bool haze_visible() const { return haze; }
  void toggle_grid() { grid = !grid; }
  bool grid_visible() const { return grid; }
  void toggle_stars() { stars = !stars; }
  bool stars_visible() const { return stars; }
  void toggle_clouds() { clouds = !clouds; }
  bool clouds_visible() const { return clouds; }
  void toggle_planet() { planet = !planet; }
  bool planet_visible() const { return planet; }
  void toggle_ship_eye_view() { ship_eye = !ship_eye; }
  bool ship_eye_view() const { return ship_eye; }
  void toggle_ao() { ao = !ao; }
  bool ao_visible() const { return ao; }
  void cycle_ao_view() { ao_view = (ao_view + 1) % 8; }
  int ao_view_mode() const { return ao_view; }
  void cycle_lighting_mode() { lighting = (lighting + 1) % 3; }
  int lighting_mode() const { return lighting; }
  void cycle_bloom_mode() { bloom = static_cast<std::uint8_t>((bloom + 1) % 3); }
  std::uint8_t bloom_mode() const { return bloom; }
  void cycle_render_quality() { quality = static_cast<std::uint8_t>(1 - quality); }
  std::uint8_t render_quality() const { return quality; }
  void cycle_tonemap() { tone = static_cast<std::uint8_t>((tone + 1) % 4); }
  std::uint8_t tonemap() const { return tone; }
};

// Records the type of every event it is handed, which lets a test prove that the panel saw an
// event even when the flow then stopped on it.
struct FakeDevUi {
  Trace* trace = nullptr;
  bool visible = false;
  bool keyboard = false;
  std::vector<Uint32> seen;
  // Stands in for a panel that fails after the profiler went current.
  profile::FrameProfiler* make_current = nullptr;

  void process_event(const SDL_Event& e) { seen.push_back(e.type); }
  bool wants_keyboard() const { return keyboard; }
  void new_frame() {
    // The current profiler is a static pointer shared by the whole process, so what is set here
    // outlives this call and has to be cleared by the frame.
    if (make_current != nullptr) profile::FrameProfiler::current() = make_current;
    if (trace != nullptr) trace->push_back("dev_ui.new_frame");
  }
  void draw(FakeRenderer&, GameSimulation&) {
    if (trace != nullptr) trace->push_back("dev_ui.draw");
  }
  void render() {
    if (trace != nullptr) trace->push_back("dev_ui.render");
  }
};

// The application object's members that the flow reads, in the same order.
using FakeShell = test::FlowShell<FakeDevUi, FakeRenderer>;

// Stands in for the clock, event queue, window and save file. Nothing moves by itself: time
// changes through a test or through step, and events arrive in the order they were queued.
struct FakePlatform {
  Trace* trace = nullptr;
  Clock::time_point time{};
  Clock::duration step{};  // added after every reading
  std::deque<SDL_Event> queue;
  std::vector<std::string> cursor;
  std::vector<std::string> titles;
  std::vector<std::uint64_t> saved;
  int pixel_w = 1280, pixel_h = 720;
  int captures = 0, swaps = 0, capture_saves = 0;
  float cooked_aspect = 0.0f;
  CookedInput cooked;

  void note(const char* what) {
    if (trace != nullptr) trace->push_back(what);
  }
  Clock::time_point now() {
    const Clock::time_point t = time;
    // The reading is taken before step is added. With step at 250 ms and time at 0.25 s,
    // successive calls return 0.25, 0.5 and 0.75; with step zero the clock stands still.
    time += step;
    return t;
  }
  bool poll_event(SDL_Event& e) {
    // False only on an empty queue, so whatever a stopped drain leaves behind can still be counted
    // afterwards.
    if (queue.empty()) return false;
    e = queue.front();
    queue.pop_front();
    return true;
  }
  void show_cursor() { cursor.push_back("show"); }
  void hide_cursor() { cursor.push_back("hide"); }
  void set_window_title(const char* t) { titles.emplace_back(t); }
  // Ignores the real input and returns the canned result. Only the aspect is kept, since that is
  // the argument the flow has to work out itself.
  CookedInput cook(PlayerInputCooker&, const InputMap&, bool, bool, glm::vec3, float aspect) {
    cooked_aspect = aspect;
    note("cook");
    return cooked;
  }
  void save_best(std::uint64_t score) { saved.push_back(score); }
  void window_pixel_size(int& w, int& h) {
    w = pixel_w;
    h = pixel_h;
  }
  void capture_back_buffer(int, int) {
    ++captures;
    note("capture");
  }
  void swap_window() {
    ++swaps;
    note("swap");
  }
  void save_capture() {
    ++capture_saves;
    note("save_capture");
  }
};

SDL_Event key(SDL_Keycode keycode, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN,
              SDL_Keymod mod = SDL_KMOD_NONE) {
  // Value initialisation zeroes the whole union, so repeat is false unless a test sets it, and no
  // field holds leftover bytes.
  SDL_Event e{};
  e.type = SDL_EVENT_KEY_DOWN;
  e.key.type = SDL_EVENT_KEY_DOWN;
  e.key.down = true;
  e.key.key = keycode;
  e.key.scancode = scancode;
  e.key.mod = mod;
  return e;
}
SDL_Event escape() { return key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE); }
SDL_Event f12() { return key(SDLK_F12, SDL_SCANCODE_F12); }
SDL_Event quit() {
  SDL_Event e{};
  e.type = SDL_EVENT_QUIT;
  return e;
}
SDL_Event resize(int w, int h) {
  SDL_Event e{};
  e.type = SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED;
  // For this event SDL carries the new width in data1 and the height in data2, both in pixels.
  e.window.data1 = w;
  e.window.data2 = h;
  return e;
}

// Each test gets a fresh shell, platform and log capture. Events go through drain when the queue
// rules matter, while tests about a single key call handle_key_down directly.
class AppFlow : public ::testing::Test {
 protected:
  // Seconds since the loop started, as the clock will read next.
  void at(float seconds) {
    // The cast is explicit because fractional seconds would not convert implicitly to a clock that
    // counts whole ticks.
    platform.time = t0 + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(seconds));
  }
  bool drain(std::initializer_list<SDL_Event> events) {
    // Appends to whatever is already queued, so leftovers from an earlier drain are handled first.
    // The result is false once a quit was met.
    for (const SDL_Event& e : events) platform.queue.push_back(e);
    return handle_events(app, platform, t0);
  }
  std::vector<std::string> info_lines() const {
    std::vector<std::string> out;
    for (const std::string& l : log.lines()) {
      // Keeps only info lines and cuts the five characters of "info|", so tests compare the bare
      // message and ignore other levels.
      if (l.rfind("info|", 0) == 0) out.push_back(l.substr(5));
    }
    return out;
  }

  FakeShell app;
  FakePlatform platform;
  // A start far from the clock's zero separates time since the loop began from the raw reading.
  // After at(2) the clock reads 1002 s, so code that forgot to subtract t0 would fail.
  Clock::time_point t0 = Clock::time_point{} + 1000s;
  test::LogCapture log{spdlog::level::info};
};

// Runs every key in all three modes to show that these keys work everywhere and never change the
// mode.
TEST_F(AppFlow, RendererAndWeaponKeysLogTheStateReadBack) {
  struct Case {
    SDL_Keycode keycode;
    SDL_Keymod mod;
    const char* line;
  };
  // From the renderer's start-up settings, one press each.
  const Case cases[] = {
      {SDLK_B, 0, "bloom: off"},
      {SDLK_B, SDL_KMOD_LSHIFT, "bloom: off"},  // Shift is only read by O
      {SDLK_C, 0, "clouds off"},
      {SDLK_E, 0, "earth off"},
      {SDLK_G, 0, "grid off"},
      {SDLK_H, 0, "haze off"},
      {SDLK_K, 0, "stars off"},
      {SDLK_L, 0, "lighting full"},
      {SDLK_O, 0, "ao off"},
      {SDLK_O, SDL_KMOD_LCTRL, "ao off"},
      {SDLK_O, SDL_KMOD_LSHIFT, "ao view: depth_mask"},
      {SDLK_O, SDL_KMOD_RSHIFT | SDL_KMOD_LALT, "ao view: depth_mask"},
      {SDLK_T, 0, "tonemap: reinhard"},
      {SDLK_V, 0, "view: ship-eye"},
      {SDLK_F4, 0, "render quality: low"},
      {SDLK_TAB, 0, "weapon: beam"},
  };
  for (const AppMode mode : {AppMode::Title, AppMode::Playing, AppMode::RunOver}) {
    for (const Case& c : cases) {
      // A new renderer for each case makes every expectation one press from the defaults. Without
      // it the second B would print "low" instead of "off".
      app.renderer = FakeRenderer{};
      app.sim.weapon = WeaponType::Orbital;
      // Non-zero beforehand, so the check after Tab can show that changing weapon clears the
      // cooldown and the new weapon may fire at once.
      app.sim.fire_cooldown = 0.4f;
      app.mode = mode;
      log.clear();
      handle_key_down(app, platform, key(c.keycode, SDL_SCANCODE_UNKNOWN, c.mod).key, t0);
      EXPECT_EQ(info_lines(), std::vector<std::string>{c.line})
          << "key " << c.keycode << " mod " << c.mod << " mode " << static_cast<int>(mode);
      EXPECT_EQ(app.mode, mode);
      if (c.keycode == SDLK_TAB) {
        EXPECT_EQ(app.sim.fire_cooldown, 0.0f);
      }
    }
  }
}

TEST_F(AppFlow, CyclesWrapAndUnknownValuesPrintAQuestionMark) {
  const SDL_Keycode b_keys[] = {SDLK_B, SDLK_B, SDLK_B};  // a held key repeats
  std::vector<std::string> expected = {"bloom: off", "bloom: low", "bloom: high"};
  for (SDL_Keycode k : b_keys) {
    SDL_Event e = key(k);
    // Marked as auto-repeat to show that repeats count as presses: three of them take bloom 2
    // through 0 and 1 back to 2.
    e.key.repeat = true;
    handle_key_down(app, platform, e.key, t0);
  }
  EXPECT_EQ(info_lines(), expected);

  log.clear();
  // The last of eight views, so one more press gives (7 + 1) % 8 = 0, the composite. Likewise
  // lighting 1 moves on to 2 below.
  app.renderer.ao_view = 7;
  handle_key_down(app, platform, key(SDLK_O, SDL_SCANCODE_UNKNOWN, SDL_KMOD_RSHIFT).key, t0);
  app.renderer.lighting = 1;
  handle_key_down(app, platform, key(SDLK_L).key, t0);
  handle_key_down(app, platform, key(SDLK_TAB).key, t0);
  handle_key_down(app, platform, key(SDLK_TAB).key, t0);
  handle_key_down(app, platform, key(SDLK_TAB).key, t0);
  EXPECT_EQ(info_lines(), (std::vector<std::string>{"ao view: composite", "lighting unlit",
                                                     "weapon: beam", "weapon: shock",
                                                     "weapon: orbital"}));

  EXPECT_STREQ(bloom_name(3), "?");
  EXPECT_STREQ(tonemap_name(4), "?");
  EXPECT_STREQ(quality_name(2), "?");
  EXPECT_STREQ(ao_view_name(8), "?");
  EXPECT_STREQ(ao_view_name(-1), "?");
  // Unlike the other name functions, this one answers an unknown value with "unlit" rather than a
  // question mark.
  EXPECT_STREQ(lighting_name(7), "unlit");
  EXPECT_STREQ(weapon_name(static_cast<WeaponType>(9)), "?");
}

TEST_F(AppFlow, StartKeysByMode) {
  struct Case {
    AppMode mode;
    SDL_Keycode keycode;
    bool starts;
  };
  const Case cases[] = {
      {AppMode::Title, SDLK_SPACE, true},    {AppMode::Title, SDLK_RETURN, true},
      {AppMode::Title, SDLK_R, true},        {AppMode::RunOver, SDLK_R, true},
      {AppMode::RunOver, SDLK_SPACE, false}, {AppMode::RunOver, SDLK_RETURN, false},
      {AppMode::Playing, SDLK_SPACE, false}, {AppMode::Playing, SDLK_RETURN, false},
      {AppMode::Playing, SDLK_R, false},     {AppMode::Title, SDLK_X, false},
  };
  for (const Case& c : cases) {
    app.mode = c.mode;
    // These values all differ from those of a new run, so both outcomes are visible: a start must
    // replace each of them, and an ignored key must leave each as it is.
    app.sim.score = 77;
    app.sim.lives = 0;
    app.cooker.mouse_aim = false;
    app.cooker.bomb_held = true;
    app.cooker.last_mouse = {5.0f, 6.0f};
    log.clear();
    handle_key_down(app, platform, key(c.keycode).key, t0);
    const char* what = c.starts ? "starts" : "does nothing";
    EXPECT_EQ(app.mode, c.starts ? AppMode::Playing : c.mode) << c.keycode << " " << what;
    EXPECT_EQ(app.sim.score, c.starts ? 0u : 77u) << c.keycode << " " << what;
    EXPECT_EQ(app.sim.lives, c.starts ? 2 : 0);
    EXPECT_EQ(app.cooker.mouse_aim, c.starts);
    EXPECT_EQ(app.cooker.bomb_held, !c.starts);
    // A start puts the remembered mouse position at -1, outside the window, so the old position of
    // 5 does not carry over into the new run.
    EXPECT_EQ(app.cooker.last_mouse.x, c.starts ? -1.0f : 5.0f);
    EXPECT_TRUE(info_lines().empty());
  }
}

// Enemy keys act only during play, whereas the asteroid keys are also accepted on the title
// screen.
TEST_F(AppFlow, SpawnKeysByMode) {
  const char* names[] = {"skimmer", "driller", "hunter", "turret", "swarmer", "minelayer"};
  const SDL_Keycode keys[] = {SDLK_2, SDLK_3, SDLK_4, SDLK_5, SDLK_6, SDLK_7};
  for (const AppMode mode : {AppMode::Title, AppMode::RunOver}) {
    app.mode = mode;
    for (SDL_Keycode k : keys) handle_key_down(app, platform, key(k).key, t0);
    EXPECT_TRUE(app.sim.enemies.items.empty());
    EXPECT_TRUE(info_lines().empty());
  }
  app.mode = AppMode::Playing;
  // The enemies are not cleared between keys, so the total in the log grows by one each time. Keys
  // 2 to 7 map in order to archetypes 0 to 5.
  for (int i = 0; i < 6; ++i) {
    log.clear();
    handle_key_down(app, platform, key(keys[i]).key, t0);
    ASSERT_EQ(app.sim.enemies.items.size(), static_cast<std::size_t>(i + 1));
    EXPECT_EQ(app.sim.enemies.items.back().archetype, static_cast<EnemyArchetype>(i));
    EXPECT_EQ(info_lines(), std::vector<std::string>{std::string("spawned ") + names[i] +
                                                     ", total " + std::to_string(i + 1)});
  }
  // In key order: the driller and the minelayer are gold, the other four rock.
  const AsteroidMaterial materials[] = {AsteroidMaterial::Rock, AsteroidMaterial::Gold,
                                        AsteroidMaterial::Rock, AsteroidMaterial::Rock,
                                        AsteroidMaterial::Rock, AsteroidMaterial::Gold};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(app.sim.enemies.items[i].material, materials[i]) << i;

  // Asteroid keys work on the title screen as well.
  app.mode = AppMode::Title;
  // Later counts are relative to this, so asteroids already in the pool don't matter.
  const std::size_t before = app.sim.asteroids.size();
  log.clear();
  handle_key_down(app, platform, key(SDLK_1).key, t0);
  handle_key_down(app, platform, key(SDLK_F1).key, t0);
  handle_key_down(app, platform, key(SDLK_F2).key, t0);
  handle_key_down(app, platform, key(SDLK_F3).key, t0);
  EXPECT_EQ(app.sim.asteroids.size(), before + 1003);
  EXPECT_EQ(info_lines(),
            (std::vector<std::string>{
                "stress: spawned 1000 asteroids, total " + std::to_string(before + 1000),
                "spawned rock asteroid, total " + std::to_string(before + 1001),
                "spawned gold asteroid, total " + std::to_string(before + 1002),
                "spawned ice asteroid, total " + std::to_string(before + 1003)}));
  // Only the 1000 stress asteroids are counted, not the three single ones after them. 1000 does
  // not divide by three, so the split is 333, 333 and one extra for the last material.
  std::size_t per_material[3] = {};
  for (std::size_t i = before; i < before + 1000; ++i) {
    ++per_material[static_cast<int>(app.sim.asteroids.material[i])];
  }
  EXPECT_EQ(per_material[0], 333u);
  EXPECT_EQ(per_material[1], 333u);
  EXPECT_EQ(per_material[2], 334u);
}

// One world pause has two owners. Closing the panel resumes only if paused_by_panel says the panel
// began the pause, so a pause made with P survives opening and closing it.
TEST_F(AppFlow, PanelAndPKeyShareOnePause) {
  // Each step: the key, when it is pressed, and the state afterwards.
  enum Key { Esc, P, CloseBox };
  struct Step {
    Key key;
    float at;
    bool visible, paused, by_panel;
    const char* log;  // expected info line, or null
  };
  struct Scenario {
    const char* name;
    std::vector<Step> steps;
  };
  // In the last scenario the close box hides the panel without resuming, and P does not clear
  // by_panel. When P pauses again at 4, the panel opened at 5 finds the world already paused and
  // logs nothing, yet closing it at 6 resumes because the flag is still set.
  const Scenario scenarios[] = {
      {"panel pauses and resumes",
       {{Esc, 1, true, true, true, "world paused"}, {Esc, 2, false, false, false, "world running"}}},
      {"P pause survives the panel",
       {{P, 1, false, true, false, "world paused"},
        {Esc, 2, true, true, false, nullptr},
        {Esc, 3, false, true, false, nullptr}}},
      {"P does nothing while the panel is open",
       {{Esc, 1, true, true, true, "world paused"},
        {P, 2, true, true, true, nullptr},
        {Esc, 3, false, false, false, "world running"}}},
      {"close box keeps the pause, P resumes, panel pause flag stays",
       {{Esc, 1, true, true, true, "world paused"},
        {CloseBox, 2, false, true, true, nullptr},
        {P, 3, false, false, true, "world running"},
        {P, 4, false, true, true, "world paused"},
        {Esc, 5, true, true, true, nullptr},
        {Esc, 6, false, false, false, "world running"}}},
  };
  for (const Scenario& s : scenarios) {
    // The scenarios share one fixture and each restarts its clock near 1 s, so the pause times
    // must be cleared along with the flags.
    app.dev_ui.visible = false;
    app.world_paused = false;
    app.paused_by_panel = false;
    app.paused_at = 0.0f;
    app.pause_offset = 0.0f;
    platform.cursor.clear();
    for (const Step& step : s.steps) {
      log.clear();
      at(step.at);
      if (step.key == CloseBox) {
        // The close box belongs to the panel itself, so it only drops the visible flag; no event
        // reaches the handler and no cursor call is made.
        app.dev_ui.visible = false;
      } else {
        drain({step.key == Esc ? escape() : key(SDLK_P, SDL_SCANCODE_P)});
      }
      SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(step.at));
      EXPECT_EQ(app.dev_ui.visible, step.visible);
      EXPECT_EQ(app.world_paused, step.paused);
      EXPECT_EQ(app.paused_by_panel, step.by_panel);
      EXPECT_EQ(info_lines(), step.log ? std::vector<std::string>{step.log}
                                       : std::vector<std::string>{});
    }
    EXPECT_FALSE(app.cursor_hidden) << "the event handler never records the cursor";
  }
  // The last scenario's cursor: shown on open, the close box leaves it,
  // then open and close again.
  EXPECT_EQ(platform.cursor, (std::vector<std::string>{"show", "show", "hide"}));
}

TEST_F(AppFlow, PausedAppTimeStandsStillAndContinuesWithoutAJump) {
  at(2.0f);
  drain({key(SDLK_P)});
  EXPECT_FLOAT_EQ(app.paused_at, 2.0f);
  // While paused, app_time returns paused_at and ignores the loop time it is given.
  EXPECT_FLOAT_EQ(app_time(app, 4.0f), 2.0f);
  at(5.0f);
  drain({key(SDLK_P)});
  // The pause ran from 2 to 5, so 3 s are taken off from now on: 5 maps to 2 and 6.5 to 3.5.
  EXPECT_FLOAT_EQ(app.pause_offset, 3.0f);
  EXPECT_FLOAT_EQ(app_time(app, 5.0f), 2.0f);
  EXPECT_FLOAT_EQ(app_time(app, 6.5f), 3.5f);
  // A second pause measures from the new offset.
  at(7.0f);
  drain({key(SDLK_P)});
  // Stored in application time, not loop time: 7 - 3 = 4.
  EXPECT_FLOAT_EQ(app.paused_at, 4.0f);
}

TEST_F(AppFlow, EventDrainRules) {
  // Only the last of several sizes is applied, once, after the drain.
  EXPECT_TRUE(drain({resize(800, 600), resize(1000, 1000), resize(1024, 768)}));
  EXPECT_EQ(app.renderer.viewport_calls, 1);
  EXPECT_EQ(app.renderer.window_w, 1024);
  EXPECT_EQ(app.renderer.window_h, 768);
  EXPECT_FALSE(app.resize_pending);

  // A quit ends the drain at once: the size before it waits, the Escape
  // behind it stays queued; the panel still saw the quit.
  app.dev_ui.seen.clear();
  EXPECT_FALSE(drain({resize(640, 480), quit(), escape()}));
  // Still one from the first drain, which shows that the 640 by 480 size was not applied.
  EXPECT_EQ(app.renderer.viewport_calls, 1);
  EXPECT_FALSE(app.dev_ui.visible);
  EXPECT_EQ(platform.queue.size(), 1u);
  EXPECT_EQ(app.dev_ui.seen, (std::vector<Uint32>{SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED,
                                                          SDL_EVENT_QUIT}));
  // Without this the Escape left behind would be handled first in the next drain and open the
  // panel too early.
  platform.queue.clear();

  // While the panel holds the keyboard only F12 and Escape act.
  app.dev_ui.keyboard = true;
  log.clear();
  EXPECT_TRUE(drain({key(SDLK_B), key(SDLK_1), key(SDLK_TAB), f12(),
                     escape()}));
  // B, 1 and Tab were swallowed, so bloom and weapon keep their defaults, and the log below has no
  // spawn line either.
  EXPECT_EQ(app.renderer.bloom, 2);
  EXPECT_EQ(app.sim.weapon, WeaponType::Orbital);
  EXPECT_TRUE(app.capture_requested);
  EXPECT_TRUE(app.dev_ui.visible);
  EXPECT_EQ(info_lines(), (std::vector<std::string>{
                              "F12: queued back-buffer capture (last 5 frames)", "world paused"}));
  // Escape closes the panel it opened and resumes, keyboard held or not.
  EXPECT_TRUE(drain({escape()}));
  EXPECT_FALSE(app.world_paused);
}

TEST_F(AppFlow, FinishedRunKeepsSummaryAndOnlyABetterBestIsSaved) {
  struct Case {
    std::uint64_t best, score;
    bool saved;
  };
  // The comparison is strict: equalling the best, even at 0, writes nothing. 101 against 100 is
  // the only case that saves.
  const Case cases[] = {{100, 100, false}, {100, 101, true}, {0, 0, false}, {500, 20, false}};
  for (const Case& c : cases) {
    app.best_score = c.best;
    app.mode = AppMode::Playing;
    app.sim.score = c.score;
    app.sim.director.phases_completed = 3;
    app.sim.run_time = 61.5f;
    platform.saved.clear();
    finish_run(app, platform);
    EXPECT_EQ(app.mode, AppMode::RunOver);
    EXPECT_EQ(app.last_run.score, c.score);
    EXPECT_EQ(app.last_run.phases, 3);
    EXPECT_EQ(app.last_run.run_time, 61.5f);
    EXPECT_EQ(app.best_score, c.saved ? c.score : c.best);
    EXPECT_EQ(platform.saved,
              c.saved ? std::vector<std::uint64_t>{c.score} : std::vector<std::uint64_t>{});
  }
}

TEST_F(AppFlow, LostRunEndsInTheSameFrameAndStaysOver) {
  app.mode = AppMode::Playing;
  app.sim.score = 4200;
  app.sim.game_over = true;  // the last life went; the run ends 1.8 s later
  app.best_score = 10;
  // Two ticks of one second bracket the 1.8 s delay: after the first the run is still on, after
  // the second it has ended, and the mode changes within that same call.
  simulate(app, platform, 1.0f, 1.0f, true);
  EXPECT_EQ(app.mode, AppMode::Playing);
  simulate(app, platform, 1.0f, 2.0f, true);
  EXPECT_EQ(app.mode, AppMode::RunOver);
  EXPECT_EQ(app.last_run.score, 4200u);
  EXPECT_EQ(platform.saved, std::vector<std::uint64_t>{4200});
  // Later end-screen frames report the run over again: nothing new.
  simulate(app, platform, 1.0f, 3.0f, false);
  EXPECT_EQ(app.mode, AppMode::RunOver);
  EXPECT_EQ(platform.saved, std::vector<std::uint64_t>{4200});
  // Cursor: hidden for play, shown for the end screen, once each.
  EXPECT_EQ(platform.cursor, (std::vector<std::string>{"hide", "show"}));
}

TEST_F(AppFlow, PlayingFramesCookWithThePictureAspectAndAimTheSimulation) {
  app.mode = AppMode::Playing;
  // 1600 by 1200 is 4:3, while the fake's viewport stays 16:9, so the check fails if the aspect is
  // taken from the viewport.
  app.renderer.render_w = 1600;
  app.renderer.render_h = 1200;
  platform.cooked.aim_point = {0.5f, 2.4f, 0.1f};
  simulate(app, platform, 0.016f, 1.0f, true);
  EXPECT_FLOAT_EQ(platform.cooked_aspect, 4.0f / 3.0f);
  EXPECT_EQ(app.sim.aim_point, platform.cooked.aim_point);

  app.renderer.render_h = 0;  // never divide by a missing size
  simulate(app, platform, 0.016f, 1.0f, true);
  EXPECT_FLOAT_EQ(platform.cooked_aspect, kDefaultRenderAspect);

  // No real aspect is negative, so this value survives only if cook is not called.
  platform.cooked_aspect = -1.0f;
  app.mode = AppMode::Title;
  simulate(app, platform, 0.016f, 1.0f, false);
  EXPECT_EQ(platform.cooked_aspect, -1.0f) << "no cooking outside play";
}

// Nearly every source gets its own value, so a field wired to the wrong member shows up. The live
// score 4321 and the finished run's 1234 must land in score and final_score respectively.
TEST_F(AppFlow, HudInputsComeFromTheirSources) {
  app.mode = AppMode::RunOver;
  app.world_paused = true;
  app.best_score = 9000;
  app.last_run = {1234, 5, 77.5f};
  GameSimulation& s = app.sim;
  s.finale_cleared = true;
  s.finale_active = true;
  s.score = 4321;
  s.multiplier = 6;
  s.combo_timer = 1.25f;
  s.lives = 3;
  s.weapon = WeaponType::Shock;
  s.bombs = 4;
  s.bomb_jam_until = 12.5f;
  s.rapid_remaining = 2.5f;
  s.director.runtime.phase_index = 8;
  s.set_banner("PHASE 9");
  s.banner_until = 14.0f;
  s.projectiles.resize(7);
  const HudInputs in = hud_inputs(app, 11.0f);
  // The HUD takes plain integers, so this pins the numeric value of RunOver, as the weapon check
  // below does for Shock.
  EXPECT_EQ(in.mode, 2);
  EXPECT_EQ(in.victory, 1);
  EXPECT_EQ(in.paused, 1);
  EXPECT_EQ(in.finale, 1);
  EXPECT_EQ(in.score, 4321u);
  EXPECT_EQ(in.multiplier, 6);
  EXPECT_EQ(in.multiplier_timer, 1.25f);
  EXPECT_EQ(in.final_score, 1234u);
  EXPECT_EQ(in.lives, 3);
  EXPECT_EQ(in.phases, 5);
  EXPECT_EQ(in.run_time, 77.5f);
  EXPECT_EQ(in.best, 9000u);
  EXPECT_EQ(in.weapon, 2);
  EXPECT_EQ(in.bombs, 4);
  EXPECT_EQ(in.bomb_jam_until, 12.5f);
  EXPECT_EQ(in.buff_remaining, 2.5f);
  // Not set by this test: the full length of the buff is supplied by the flow, and only the
  // remaining 2.5 comes from the simulation.
  EXPECT_EQ(in.buff_duration, 4.0f);
  EXPECT_EQ(in.phase_index, 8);
  EXPECT_EQ(in.asteroid_count, s.asteroids.size());
  EXPECT_EQ(in.shot_count, 7u);
  EXPECT_STREQ(in.banner_text, "PHASE 9");
  EXPECT_EQ(in.banner_until, 14.0f);
  EXPECT_EQ(in.now, 11.0f);
}

TEST(ShadowDebugStart, ValuesSelectTheView) {
  struct Case {
    const char* value;
    int steps;
  };
  // A leading 0 switches the view off whatever follows it, and exactly "map" gives one step. Other
  // text gives two, and the match is strict: "MAP", "maps" and "map " with a space all miss it.
  const Case cases[] = {{nullptr, 0}, {"", 0},       {"0", 0},      {"0map", 0}, {"map", 1},
                        {"maps", 2},  {"1", 2},      {"factor", 2}, {"MAP", 2},  {"map ", 2}};
  for (const Case& c : cases) {
    // Streaming a null char pointer is undefined behaviour, hence the substitute text for the
    // unset case.
    EXPECT_EQ(shadow_debug_steps(c.value), c.steps) << (c.value ? c.value : "(unset)");
  }
}

// Adds the shared trace and the time of the last frame, so that a test can run complete frames and
// compare the order of calls across all three fakes.
class AppFrame : public AppFlow {
 protected:
  void SetUp() override {
    app.renderer.trace = &trace;
    app.dev_ui.trace = &trace;
    platform.trace = &trace;
  }
  bool frame() { return run_frame(app, platform, t0, last); }

  Trace trace;
  // Starts at t0 and is carried from frame to frame, so the first dt is the time since the loop
  // began.
  Clock::time_point last = t0;
};

TEST_F(AppFrame, StepsRunInOrder) {
  app.mode = AppMode::Playing;
  at(0.5f);
  platform.queue.push_back(f12());
  EXPECT_TRUE(frame());
  // The picture is captured after the panel is drawn but before the swap, as the back buffer's
  // contents are undefined once swapped. Writing the capture out waits until after the swap.
  EXPECT_EQ(trace, (Trace{"dev_ui.new_frame", "cook", "render", "dev_ui.draw", "text",
                          "dev_ui.render", "capture", "swap", "save_capture"}));
  EXPECT_FALSE(app.capture_requested);
  EXPECT_GT(app.renderer.texts_drawn, 0u);
}

TEST_F(AppFrame, AnAmbientOcclusionViewDropsTheHudAndAnEmptyWindowTheCapture) {
  // Any view but the composite leaves "text" out of the trace, while the panel is still drawn. The
  // mode is the default title screen, so there is no "cook" either.
  app.renderer.ao_view = 3;
  app.renderer.ao = false;  // also when occlusion itself is off
  platform.pixel_w = 0;
  at(0.5f);
  EXPECT_TRUE(frame());
  EXPECT_EQ(trace, (Trace{"dev_ui.new_frame", "render", "dev_ui.draw", "dev_ui.render", "swap"}));
}

TEST_F(AppFrame, QuitWithAResizeStillFinishesTheFrame) {
  // The quit stops the drain before the new size is applied, but the frame still runs through to
  // its swap and only then returns false.
  platform.queue = {resize(800, 600), quit()};
  at(0.5f);
  EXPECT_FALSE(frame());
  EXPECT_EQ(app.renderer.viewport_calls, 0);
  EXPECT_EQ(platform.swaps, 1);
  EXPECT_EQ(trace.back(), "swap");
}

TEST_F(AppFrame, TheFirstDtCountsFromTheLoopStartAndTheTitleShowsTheRate) {
  // 0.25 s frames: a new title every second frame, showing 4.0.
  platform.step = std::chrono::milliseconds(250);
  at(0.25f);
  frame();
  EXPECT_FLOAT_EQ(app.fps_seconds, 0.25f);
  EXPECT_TRUE(platform.titles.empty());
  frame();
  frame();
  frame();
  EXPECT_EQ(platform.titles, (std::vector<std::string>{"zelvo   FPS 4.0", "zelvo   FPS 4.0"}));
  // 0.6 s frames: one each frame.
  platform.step = std::chrono::milliseconds(600);
  // The clock had already been moved on by the old 250 ms step. Setting it from last makes the
  // first long frame a full 0.6 s, and 1 / 0.6 rounds to 1.7.
  platform.time = last + platform.step;
  platform.titles.clear();
  frame();
  frame();
  frame();
  EXPECT_EQ(platform.titles.size(), 3u);
  EXPECT_EQ(platform.titles.back(), "zelvo   FPS 1.7");
}

TEST_F(AppFrame, AnExceptionLeavingAFrameClearsTheCurrentProfiler) {
  // The panel makes the profiler current early in the frame and the renderer then throws, so the
  // pointer has to be cleared while the exception unwinds. Left set, it would point into this
  // fixture after the test had destroyed it.
  app.dev_ui.make_current = &app.profiler;
  app.renderer.throw_in_render = true;
  at(0.5f);
  EXPECT_THROW(frame(), std::runtime_error);
  EXPECT_EQ(profile::FrameProfiler::current(), nullptr);
}

TEST_F(AppFrame, PanelPauseOnTheTitleScreenTicksPaused) {
  app.dev_ui.visible = true;
  // Sets the state that opening the panel would leave, without sending an Escape.
  app.world_paused = true;
  app.paused_by_panel = true;
  at(3.0f);
  frame();
  EXPECT_EQ(app.mode, AppMode::Title);
  // Space starts a run that begins paused.
  platform.queue.push_back(key(SDLK_SPACE, SDL_SCANCODE_SPACE));
  at(4.0f);
  frame();
  EXPECT_EQ(app.mode, AppMode::Playing);
  EXPECT_TRUE(app.world_paused);
  // A whole second passes between the two frames, so zero shows that the pause held the run and
  // not that no time went by.
  EXPECT_EQ(app.sim.run_time, 0.0f) << "a paused run does not advance";
}

}  // namespace
}  // namespace zelvo::app_flow
