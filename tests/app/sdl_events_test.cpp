/*
 * Sends events through the SDL layer and reads them back, to show that push_event and poll_event
 * agree on the fields of an event. The one test starts video, empties the queue, pushes six events
 * and polls them in the same order.
 */
#include <gtest/gtest.h>

#include "app/sdl_layer.h"
#include "support/scoped_fs.h"

namespace zelvo::sdl {
namespace {

// Events pushed through the layer come back from the queue field for field,
// the way the event handler reads them.
TEST(SdlEvents, PushedEventsPollBackUnchanged) {
  // Must be set before init_video, as SDL picks its driver then; the dummy driver needs no
  // display.
  test::ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
  ASSERT_TRUE(init_video()) << get_error();
  Event drain;
  // Starting video may queue events of its own, which would come before the pushed ones.
  while (poll_event(drain)) {
  }

  auto key_event = [](EventType type, int sc, std::int32_t kc, std::uint16_t mod, bool repeat) {
    Event e;
    e.type = type;
    e.scancode = sc;
    e.keycode = kc;
    e.mod = mod;
    e.repeat = repeat;
    return e;
  };
  Event size;
  size.type = EventType::WindowPixelSizeChanged;
  size.width = 1024;
  size.height = 768;
  Event quit_event;
  quit_event.type = EventType::Quit;
  const Event sent[] = {
      key_event(EventType::KeyDown, scancode::O, keycode::O, kModRShift, false),
      key_event(EventType::KeyDown, scancode::F12, keycode::F12, 0, true),
      key_event(EventType::KeyUp, scancode::Space, keycode::Space, kModLCtrl | kModLAlt, false),
      key_event(EventType::KeyDown, scancode::F1, keycode::F1, 0, false),
      size,
      quit_event,
  };
  for (const Event& e : sent) ASSERT_TRUE(push_event(e)) << get_error();

  for (const Event& want : sent) {
    Event got;
    ASSERT_TRUE(poll_event(got));
    EXPECT_EQ(got.type, want.type);
    EXPECT_EQ(got.scancode, want.scancode);
    EXPECT_EQ(got.keycode, want.keycode);
    EXPECT_EQ(got.mod, want.mod);
    EXPECT_EQ(got.repeat, want.repeat);
    // Fields an event has no use for are compared too: a key event must come back with the default
    // width.
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
  }
  Event none;
  EXPECT_FALSE(poll_event(none));

  Event motion;
  motion.type = EventType::MouseMotion;
  EXPECT_FALSE(push_event(motion)) << "only the types the handler reacts to can be pushed";
  quit();
}

}  // namespace
}  // namespace zelvo::sdl
