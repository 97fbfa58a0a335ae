/*
 * Checks the list of text items HudBuilder makes from a set of game inputs, without a window or a
 * real font. Each test fills a HudInputs, calls build with a FakeText that supplies viewport and
 * text sizes, and reads hud.draws by position. An outlined text takes nine places in that list, so
 * a new or moved item shifts the indices the tests use.
 */
#include "app/hud.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Text metrics of a monospaced font: every byte advances half the pixel size.
struct FakeText {
  float scale = 1.0f;
  int width = 1280;
  int height = 720;
  float ui_scale() const { return scale; }
  int viewport_width() const { return width; }
  int viewport_height() const { return height; }
  float text_line_height(TextSize size) const {
    return (size == TextSize::Large ? 36.0f : 18.0f) * scale;
  }
  // Counts bytes, not letters, which is enough for the ASCII texts here. Five large letters at
  // scale 1 give 5 * 36 * 0.5 = 90 pixels.
  float text_measure(std::string_view text, TextSize size) const {
    return static_cast<float>(text.size()) * text_line_height(size) * 0.5f;
  }
};

// The text items that are not outline copies, in order.
std::vector<TextDraw> main_items(const HudBuilder& hud, const std::vector<bool>& outlined) {
  std::vector<TextDraw> out;
  std::size_t i = 0;
  for (bool o : outlined) {
    // An outlined text is eight copies followed by the text itself, so the main item is the ninth:
    // three outlined items are read from indices 8, 17 and 26.
    if (o) i += 8;
    out.push_back(hud.draws.at(i));
    ++i;
  }
  // Leftover draws mean the flags don't match what was built; too few draws make at() throw
  // instead.
  EXPECT_EQ(i, hud.draws.size());
  return out;
}

TEST(Hud, TitleScreenAtTwoScales) {
  for (float scale : {1.0f, 2.0f}) {
    FakeText text{scale, 1280, 720};
    HudBuilder hud;
    HudInputs in;
    in.mode = 0;
    in.best = 4321;
    in.lives = 0;  // ignored on the title screen
    hud.build(text, in);
    ASSERT_EQ(hud.draws.size(), 27u);
    const auto items = main_items(hud, {true, true, true});
    const float hS = 18.0f * scale;
    const float hL = 36.0f * scale;
    EXPECT_EQ(items[0].text, "ZELVO");
    EXPECT_EQ(items[0].size, TextSize::Large);
    EXPECT_FLOAT_EQ(items[0].pos.x, (1280.0f - 5.0f * hL * 0.5f) * 0.5f);
    EXPECT_FLOAT_EQ(items[0].pos.y, 0.4f * 720.0f);
    EXPECT_EQ(items[1].text, "press SPACE to start");
    // Only the gaps grow with the scale, the 0.4 of the viewport height doesn't: y is 288 + 50.4 =
    // 338.4 at scale 1 and 288 + 100.8 = 388.8 at scale 2.
    EXPECT_FLOAT_EQ(items[1].pos.y, 0.4f * 720.0f + 1.4f * hL);
    EXPECT_EQ(items[2].text, "best 4321");
    EXPECT_FLOAT_EQ(items[2].pos.y, 0.4f * 720.0f + 1.4f * hL + 1.6f * hS);
    // Outline: eight dark copies two scaled pixels around, then the text.
    const float o = 2.0f * scale;
    const glm::vec2 offsets[8] = {{-o, 0}, {o, 0}, {0, -o}, {0, o}, {-o, -o}, {o, -o}, {-o, o}, {o, o}};
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(hud.draws[k].text, "ZELVO");
      EXPECT_EQ(hud.draws[k].pos, items[0].pos + offsets[k]);
      EXPECT_EQ(hud.draws[k].color, glm::vec4(0.0f, 0.0f, 0.0f, 0.85f));
    }
  }
}

TEST(Hud, EndScreen) {
  FakeText text;
  HudBuilder hud;
  HudInputs in;
  in.mode = 2;
  in.victory = 1;
  in.final_score = 900;
  in.best = 1000;
  in.phases = 7;
  in.run_time = 61.8f;
  hud.build(text, in);
  ASSERT_EQ(hud.draws.size(), 27u);
  auto items = main_items(hud, {true, true, true});
  EXPECT_EQ(items[0].text, "VICTORY");
  EXPECT_EQ(items[0].color, glm::vec4(1.0f, 0.85f, 0.3f, 1.0f));
  EXPECT_EQ(items[1].text, "score 900   best 1000   phases 7   t 61.8s");
  EXPECT_EQ(items[2].text, "press R to restart");
  EXPECT_FLOAT_EQ(items[2].pos.y, 0.35f * 720.0f + 1.4f * 36.0f + 2.0f * 18.0f);
  in.victory = 0;
  // The same builder is used again, so build has to replace the earlier draws; added ones would
  // fail the count in main_items.
  hud.build(text, in);
  items = main_items(hud, {true, true, true});
  EXPECT_EQ(items[0].text, "GAME OVER");
  EXPECT_EQ(items[0].color, glm::vec4(1.0f, 0.3f, 0.25f, 1.0f));
}

TEST(Hud, PlayingScreenLayout) {
  for (float scale : {1.0f, 1.5f}) {
    FakeText text{scale, 1280, 720};
    HudBuilder hud;
    HudInputs in;
    in.mode = 1;
    in.score = 12345;
    in.multiplier = 3;
    in.multiplier_timer = 0.5f;
    in.lives = 2;
    in.bombs = 1;
    in.weapon = 1;
    in.phase_index = 0;
    in.asteroid_count = 7;
    in.shot_count = 12;
    hud.build(text, in);
    ASSERT_EQ(hud.draws.size(), 6u);
    const float m = 12.0f * scale;
    const float hS = 18.0f * scale;
    const float hL = 36.0f * scale;
    EXPECT_EQ(hud.draws[0].text, "SCORE 12345");
    EXPECT_EQ(hud.draws[0].pos, glm::vec2(m, m));
    EXPECT_EQ(hud.draws[1].text, "x3");
    EXPECT_EQ(hud.draws[1].color, glm::vec4(1.0f, 0.85f, 0.4f, 1.0f));
    EXPECT_FLOAT_EQ(hud.draws[1].pos.y, m + 1.05f * hL);
    EXPECT_EQ(hud.draws[2].text, "PHASE 1");
    EXPECT_FLOAT_EQ(hud.draws[2].pos.y, m + 1.05f * hL + 1.2f * hS);
    EXPECT_EQ(hud.draws[3].text, "LIVES 2");
    EXPECT_EQ(hud.draws[3].color, glm::vec4(1.0f, 0.75f, 0.35f, 1.0f));
    // Right-aligned, measured at the size drawn.
    EXPECT_FLOAT_EQ(hud.draws[3].pos.x, (1280.0f - m) - 7.0f * hS * 0.5f);
    EXPECT_EQ(hud.draws[4].text, "BOMBS 1");
    EXPECT_FLOAT_EQ(hud.draws[4].pos.y, m + 1.3f * hS);
    // Both counts are padded to three characters, so the line keeps its width as they change up to
    // 999.
    EXPECT_EQ(hud.draws[5].text, "WEAPON BEAM   ast   7   shots  12");
    EXPECT_EQ(hud.draws[5].pos, glm::vec2(m, 720.0f - m - hS));
  }
}

TEST(Hud, PlayingScreenStates) {
  FakeText text;
  HudBuilder hud;
  HudInputs in;
  in.mode = 7;  // anything but 0 and 2 is the playing screen
  in.finale = 1;
  in.phase_index = 4;
  in.lives = 1;
  in.weapon = 9;
  in.bomb_jam_until = 1.0f;
  in.now = 0.0f;
  // A fortieth of the buff is 0.2 of the eight cells, yet one cell still shows while time is left.
  in.buff_remaining = 0.1f;
  in.buff_duration = 4.0f;
  in.paused = 1;
  in.banner_text = "PHASE 5";
  in.banner_until = 0.25f;
  hud.build(text, in);
  // Six lines, the buff line, then PAUSED and the banner with nine draws each. The buff goes in
  // before the weapon line and moves it to 6, which puts the main texts at 7 + 8 = 15 and 16 + 8 =
  // 24.
  ASSERT_EQ(hud.draws.size(), 6u + 1u + 9u + 9u);
  EXPECT_EQ(hud.draws[1].color, glm::vec4(0.55f, 0.62f, 0.72f, 0.85f));  // timer 0: dim
  EXPECT_EQ(hud.draws[2].text, "FINALE");
  EXPECT_EQ(hud.draws[3].color, glm::vec4(1.0f, 0.3f, 0.25f, 1.0f));
  EXPECT_EQ(hud.draws[4].text, "BOMBS 0 [JAMMED]");
  EXPECT_FLOAT_EQ(hud.draws[4].color.a, 0.55f);
  EXPECT_EQ(hud.draws[5].text, "BUFF 0.1s [#-------]");
  EXPECT_EQ(hud.draws[6].text, "WEAPON SHOCK   ast   0   shots   0");
  EXPECT_EQ(hud.draws[15].text, "PAUSED");
  EXPECT_EQ(hud.draws[24].text, "PHASE 5");
  EXPECT_FLOAT_EQ(hud.draws[24].color.a, 0.5f);
  EXPECT_FLOAT_EQ(hud.draws[16].color.a, 0.425f);
  EXPECT_FLOAT_EQ(hud.draws[24].pos.y, 36.0f);

  // Jam ends when its time is reached; a full buff fills every cell; a
  // finished, empty or missing banner shows nothing.
  in.bomb_jam_until = 0.0f;
  in.buff_remaining = 9.0f;
  in.paused = 0;
  for (const char* banner : {static_cast<const char*>(nullptr), "", "GONE"}) {
    in.banner_text = banner;
    // Null and the empty string get time left, so it is their text that hides them; GONE has text,
    // and ends because its time equals now. The null test must come before banner[0] is read.
    in.banner_until = banner != nullptr && banner[0] == 'G' ? 0.0f : 5.0f;
    hud.build(text, in);
    ASSERT_EQ(hud.draws.size(), 7u);
    EXPECT_EQ(hud.draws[4].text, "BOMBS 0");
    EXPECT_EQ(hud.draws[5].text, "BUFF 9.0s [########]");
  }
  in.buff_duration = 0.0f;
  hud.build(text, in);
  EXPECT_EQ(hud.draws.size(), 6u);
}

TEST(Hud, OversizedTextsAndEmptyViewportSitAtTheLeftEdge) {
  HudBuilder hud;
  HudInputs in;
  in.mode = 0;
  in.best = 1;
  FakeText empty{1.0f, 0, 0};
  hud.build(empty, in);
  for (const TextDraw& d : hud.draws) {
    EXPECT_LE(d.pos.x, 2.0f);  // 0 plus at most the outline offset
  }
  FakeText narrow{1.0f, 40, 720};
  in.mode = 1;
  in.lives = 123456789;
  // LIVES 123456789 is 15 bytes or 135 pixels: 40 - 12 - 135 = -107, which is raised to 0.
  hud.build(narrow, in);
  EXPECT_EQ(hud.draws[3].pos.x, 0.0f);
}

TEST(Hud, LongTextsAreCutToTheirBuffers) {
  FakeText text;
  HudBuilder hud;
  HudInputs in;
  in.mode = 1;
  in.bomb_jam_until = 10.0f;
  in.bombs = -2147483647 - 1;
  in.buff_remaining = 1e30f;
  in.buff_duration = 1.0f;
  hud.build(text, in);
  EXPECT_EQ(hud.draws[4].text, "BOMBS -2147483648 [JAMMED]");
  // 1e30 has 31 digits before the point, so the full line would need 5 + 31 + 2 + 12 = 50
  // characters; only its start and its limit are checked.
  EXPECT_LE(hud.draws[5].text.size(), 47u);
  EXPECT_EQ(hud.draws[5].text.substr(0, 5), "BUFF ");
}

}  // namespace
}  // namespace zelvo
