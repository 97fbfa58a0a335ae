/*
 * Checks how keyboard and mouse state becomes steering, aim, fire, dash and bomb input. Devices
 * lays out a fake keyboard and mouse, and PlayerInputCooker::cook_devices turns one frame of it
 * into a CookedInput. The cooker remembers things between frames, so tests of a single frame take
 * a new cooker, while those of aim hand-over and bomb presses run several frames through one.
 * mouse_aim_point is also called directly, to check the picture geometry without a cooker.
 */
#include "app/input.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>

#include <SDL3/SDL_mouse.h>
#include <SDL3/SDL_scancode.h>
#include <glm/glm.hpp>
#include <gtest/gtest.h>

namespace zelvo {
namespace {

// On the y axis at the shell's radius, 2.48; the aim point falls back to it when nothing gives a
// better one.
constexpr glm::vec3 kShip{0.0f, 2.48f, 0.0f};

// A keyboard with the given keys down, the mouse parked at `mouse`.
struct Devices {
  // d.keys points into this array, so a copied Devices would go on reading the keys of the one it
  // was copied from. The tests build each one in place.
  std::array<bool, SDL_SCANCODE_COUNT> keys{};
  InputDevices d;

  Devices(std::initializer_list<SDL_Scancode> down, glm::vec2 mouse = {640.0f, 360.0f}, int w = 1280,
          int h = 720) {
    for (SDL_Scancode k : down) keys[k] = true;
    d.keys = keys.data();
    d.key_count = SDL_SCANCODE_COUNT;
    d.mouse_x = mouse.x;
    d.mouse_y = mouse.y;
    d.window_width = w;
    d.window_height = h;
  }
};

CookedInput cook_once(std::initializer_list<SDL_Scancode> keys, bool force_forward = false,
                      bool force_boost = false) {
  // A new cooker for each call keeps the state of one case out of the next.
  PlayerInputCooker cooker;
  Devices dev(keys);
  return cooker.cook_devices(dev.d, InputMap::defaults(), force_forward, force_boost, kShip);
}

TEST(InputCooking, Steering) {
  struct Case {
    std::initializer_list<SDL_Scancode> keys;
    bool forced;
    float x, y;
  };
  const float diag = 0.70710677f;
  // Opposite keys cancel and a diagonal has length 1. Forced forward sets y to 1 after that: with
  // D the result is (1, 1), not the diagonal, and S cannot pull it back.
  const Case cases[] = {
      {{}, false, 0.0f, 0.0f},
      {{SDL_SCANCODE_W}, false, 0.0f, 1.0f},
      {{SDL_SCANCODE_S}, false, 0.0f, -1.0f},
      {{SDL_SCANCODE_A}, false, -1.0f, 0.0f},
      {{SDL_SCANCODE_D}, false, 1.0f, 0.0f},
      {{SDL_SCANCODE_W, SDL_SCANCODE_D}, false, diag, diag},
      {{SDL_SCANCODE_S, SDL_SCANCODE_A}, false, -diag, -diag},
      {{SDL_SCANCODE_W, SDL_SCANCODE_S}, false, 0.0f, 0.0f},
      {{SDL_SCANCODE_W, SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_D}, false, 0.0f, 0.0f},
      // Arrow keys aim; they never steer.
      {{SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT}, false, 0.0f, 0.0f},
      {{}, true, 0.0f, 1.0f},
      {{SDL_SCANCODE_D}, true, 1.0f, 1.0f},
      {{SDL_SCANCODE_S}, true, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    const CookedInput out = cook_once(c.keys, c.forced);
    EXPECT_EQ(out.input.move_x, c.x);
    EXPECT_EQ(out.input.move_y, c.y);
  }
}

TEST(InputCooking, ArrowHeadings) {
  const float pi = std::numbers::pi_v<float>;
  struct Case {
    std::initializer_list<SDL_Scancode> keys;
    float heading;
  };
  // Heading 0 points up the screen and grows to the left, so right is -pi/2 and up with right is
  // halfway at -pi/4. Down is +pi, not -pi.
  const Case cases[] = {
      {{SDL_SCANCODE_UP}, 0.0f},           {{SDL_SCANCODE_RIGHT}, -pi / 2.0f},          {{SDL_SCANCODE_LEFT}, pi / 2.0f},
      {{SDL_SCANCODE_DOWN}, pi},           {{SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT}, -pi / 4.0f},
  };
  for (const Case& c : cases) {
    const CookedInput out = cook_once(c.keys);
    EXPECT_TRUE(out.input.has_aim_heading);
    EXPECT_FLOAT_EQ(out.input.aim_heading, c.heading);
    EXPECT_EQ(out.aim_point, kShip);  // arrows leave the aim point alone
  }
}

TEST(InputCooking, ArrowAimHandsOverToTheMouseOnlyWhenItMoves) {
  PlayerInputCooker cooker;
  const InputMap map = InputMap::defaults();
  // The mouse stays at this spot in the next frame too, so the cooker sees no movement once the
  // arrow is let go.
  Devices arrow({SDL_SCANCODE_RIGHT}, {640.0f, 100.0f});
  EXPECT_TRUE(cooker.cook_devices(arrow.d, map, false, false, kShip).input.has_aim_heading);
  EXPECT_FALSE(cooker.mouse_aim);

  // Arrow released, mouse still: no heading, default aim point.
  Devices still({}, {640.0f, 100.0f});
  CookedInput out = cooker.cook_devices(still.d, map, false, false, kShip);
  EXPECT_FALSE(out.input.has_aim_heading);
  EXPECT_EQ(out.aim_point, kShip);

  // Up and Down together are no arrow direction, so a moved mouse aims.
  Devices moved({SDL_SCANCODE_UP, SDL_SCANCODE_DOWN}, {640.0f, 101.0f});
  out = cooker.cook_devices(moved.d, map, false, false, kShip);
  EXPECT_TRUE(out.input.has_aim_heading);
  EXPECT_TRUE(cooker.mouse_aim);
}

TEST(InputCooking, MouseAimOnTheShellAndTheTangentPlane) {
  struct Case {
    glm::vec2 cursor;
    glm::vec3 point;
    float heading;
  };
  const float pi = std::numbers::pi_v<float>;
  const Case cases[] = {
      {{640.0f, 360.0f}, {0.0f, 2.48f, 0.0f}, 0.0f},       // the camera's target: the ship
      {{640.0f, 0.0f}, {0.0f, 2.48f, -1.912f}, 0.0f},      // top centre: tangent plane
      {{1280.0f, 360.0f}, {1.989f, 2.48f, 0.0f}, -pi / 2},  // right centre: tangent plane
  };
  for (const Case& c : cases) {
    PlayerInputCooker cooker;
    Devices dev({}, c.cursor);
    const CookedInput out = cooker.cook_devices(dev.d, InputMap::defaults(), false, false, kShip);
    ASSERT_TRUE(out.input.has_aim_heading);
    EXPECT_NEAR(out.aim_point.x, c.point.x, 2e-3f);
    EXPECT_NEAR(out.aim_point.y, c.point.y, 2e-3f);
    EXPECT_NEAR(out.aim_point.z, c.point.z, 2e-3f);
    // With the cursor on the ship there is no direction from one to the other, so the value of the
    // heading isn't checked.
    if (c.point.x != 0.0f || c.point.z != 0.0f) {
      EXPECT_NEAR(out.input.aim_heading, c.heading, 1e-3f);
    }
  }
  // Below the centre the ray meets the shell itself.
  glm::vec3 hit{};
  ASSERT_TRUE(mouse_aim_point(640.0f, 500.0f, 1280, 720, kDefaultRenderAspect, hit));
  EXPECT_NEAR(glm::length(hit), 2.48f, 1e-4f);
  EXPECT_GT(hit.z, 0.0f);
  // Right of centre turns the heading negative, left positive.
  ASSERT_TRUE(mouse_aim_point(800.0f, 300.0f, 1280, 720, kDefaultRenderAspect, hit));
  // The cursor is right of and above the centre, so x > 0 and z < 0, and atan2 of a negative and a
  // positive number lies between -pi/2 and 0.
  EXPECT_LT(std::atan2(-hit.x, -hit.z), 0.0f);
  ASSERT_TRUE(mouse_aim_point(400.0f, 300.0f, 1280, 720, kDefaultRenderAspect, hit));
  EXPECT_GT(std::atan2(-hit.x, -hit.z), 0.0f);
}

TEST(InputCooking, LetterboxedWindowAimsAtWhatIsUnderTheCursor) {
  // A 4:3 window shows the 16:9 picture in a band 1280x720 high in the middle
  // of 1280x960; the same picture point must give the same aim.
  glm::vec3 wide{};
  glm::vec3 boxed{};
  const glm::vec2 points[] = {{640.0f, 0.0f}, {1000.0f, 500.0f}, {100.0f, 700.0f}};
  for (const glm::vec2 p : points) {
    ASSERT_TRUE(mouse_aim_point(p.x, p.y, 1280, 720, kDefaultRenderAspect, wide));
    // The bands take (960 - 720) / 2 = 120 pixels above and below, so the cursor moves down by
    // that much; the wide window below shifts it by (1920 - 1280) / 2 = 320 to the side.
    ASSERT_TRUE(mouse_aim_point(p.x, p.y + 120.0f, 1280, 960, kDefaultRenderAspect, boxed));
    EXPECT_NEAR(wide.x, boxed.x, 1e-4f);
    EXPECT_NEAR(wide.z, boxed.z, 1e-4f);
    // Pillarboxed: a 21:9 window keeps the picture in the middle 1280 columns.
    ASSERT_TRUE(mouse_aim_point(p.x + 320.0f, p.y, 1920, 720, kDefaultRenderAspect, boxed));
    EXPECT_NEAR(wide.x, boxed.x, 1e-4f);
    EXPECT_NEAR(wide.z, boxed.z, 1e-4f);
  }
}

TEST(InputCooking, ZeroSizeWindowGivesNoAim) {
  PlayerInputCooker cooker;
  // A window without size has no picture to map the cursor into; the result must be no heading and
  // the ship's own position.
  Devices dev({}, {10.0f, 10.0f}, 0, 0);
  const CookedInput out = cooker.cook_devices(dev.d, InputMap::defaults(), false, false, kShip);
  EXPECT_FALSE(out.input.has_aim_heading);
  EXPECT_EQ(out.aim_point, kShip);
}

TEST(InputCooking, BombIsOneFrameLongAcrossItsKeys) {
  PlayerInputCooker cooker;
  const InputMap map = InputMap::defaults();
  // The bomb goes off when the keys change from none held to some held. Going straight from X to Q
  // leaves no frame without a bomb key, so the third frame gives nothing; the empty fourth frame
  // arms it for the fifth.
  const std::initializer_list<SDL_Scancode> frames[] = {{SDL_SCANCODE_X}, {SDL_SCANCODE_X}, {SDL_SCANCODE_Q}, {}, {SDL_SCANCODE_Q}};
  const bool expected[] = {true, false, false, false, true};
  for (std::size_t i = 0; i < std::size(frames); ++i) {
    Devices dev(frames[i]);
    EXPECT_EQ(cooker.cook_devices(dev.d, map, false, false, kShip).bomb, expected[i]) << i;
  }
}

TEST(InputCooking, FireAndDashSources) {
  for (SDL_Scancode key : {SDL_SCANCODE_SPACE, SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT}) {
    EXPECT_TRUE(cook_once({key}).fire) << key;
  }
  EXPECT_FALSE(cook_once({SDL_SCANCODE_RCTRL}).fire);
  PlayerInputCooker cooker;
  Devices mouse({});
  mouse.d.mouse_buttons = SDL_BUTTON_LMASK;
  EXPECT_TRUE(cooker.cook_devices(mouse.d, InputMap::defaults(), false, false, kShip).fire);
  // Replaces the left button rather than adding to it. The same cooker must then stop firing, so
  // fire isn't kept from the frame before.
  mouse.d.mouse_buttons = SDL_BUTTON_RMASK;
  EXPECT_FALSE(cooker.cook_devices(mouse.d, InputMap::defaults(), false, false, kShip).fire);

  EXPECT_TRUE(cook_once({SDL_SCANCODE_F}).input.dash);
  EXPECT_FALSE(cook_once({}).input.dash);
  EXPECT_TRUE(cook_once({}, false, true).input.dash);
}

}  // namespace
}  // namespace zelvo
