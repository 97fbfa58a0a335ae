#pragma once
// The program's only window onto SDL. The platform library here is SDL2; this
// layer gives the rest of the code the semantics it is written against:
// bool results, window pixel-size events, cursor show/hide calls, a single
// packed version number and a base path whose memory the caller owns.
// No other header of the game includes an SDL header.

#include <cstdint>
#include <string>

struct SDL_Window;

namespace zelvo::sdl {

using Window = ::SDL_Window;
using GLContext = void*;  // opaque context handle; null means none

// ---- library lifetime ------------------------------------------------------
bool init_video();
void quit();
// The last error text; never null.
const char* get_error();
// Packed as major * 1000000 + minor * 1000 + micro.
int get_version();
constexpr int make_version(int major, int minor, int micro) {
  return major * 1000000 + minor * 1000 + micro;
}
struct CompiledVersion {
  int major;
  int minor;
  int micro;
};
// The version of the headers the program was built with.
CompiledVersion compiled_version();
const char* get_platform();
// Null before the video subsystem is up.
const char* get_current_video_driver();
// Directory holding the executable, with a trailing separator; empty when
// the platform cannot tell.
std::string base_path();

// ---- windows ---------------------------------------------------------------
enum WindowFlags : std::uint32_t {
  kWindowOpenGL = 1u << 0,
  kWindowResizable = 1u << 1,
  kWindowHighPixelDensity = 1u << 2,
  kWindowHidden = 1u << 3,
  kWindowFullscreen = 1u << 4,
};
Window* create_window(const char* title, int width, int height, std::uint32_t flags);
void destroy_window(Window* window);
bool set_window_title(Window* window, const char* title);
bool set_window_size(Window* window, int width, int height);
bool set_window_fullscreen(Window* window, bool fullscreen);
std::uint32_t get_window_flags(Window* window);
// Size in window coordinates (0 x 0 when unknown).
bool get_window_size(Window* window, int* width, int* height);
bool get_window_size_in_pixels(Window* window, int* width, int* height);
// Pixel size divided by size in window coordinates; 0 when unknown.
float get_window_pixel_density(Window* window);

// ---- OpenGL ----------------------------------------------------------------
enum class GlAttr {
  ContextMajorVersion,
  ContextMinorVersion,
  ContextProfileMask,
  ContextFlags,
  DoubleBuffer,
  DepthSize,
  StencilSize,
  RedSize,
  GreenSize,
  BlueSize,
  AlphaSize,
  MultisampleBuffers,
  MultisampleSamples,
  FramebufferSrgbCapable,
};
constexpr int kGlContextProfileCore = 0x0001;
constexpr int kGlContextProfileCompatibility = 0x0002;
constexpr int kGlContextDebugFlag = 0x0001;

bool gl_set_attribute(GlAttr attribute, int value);
bool gl_get_attribute(GlAttr attribute, int* value);
bool gl_reset_attributes();
GLContext gl_create_context(Window* window);
bool gl_make_current(Window* window, GLContext context);
bool gl_destroy_context(GLContext context);
GLContext gl_get_current_context();
void* gl_get_proc_address(const char* name);
bool gl_set_swap_interval(int interval);
bool gl_swap_window(Window* window);

// ---- cursor and message box ------------------------------------------------
bool show_cursor();
bool hide_cursor();
bool cursor_visible();
// A modal error box; `window` may be null (no parent).
bool show_error_message_box(const char* title, const char* message, Window* window);

// ---- events ----------------------------------------------------------------
enum class EventType : std::uint8_t {
  Other,
  Quit,
  WindowPixelSizeChanged,  // width/height hold the new size in pixels
  KeyDown,
  KeyUp,
  MouseMotion,
  MouseButtonDown,
  MouseButtonUp,
  MouseWheel,
};

// Modifier bits, as SDL numbers them.
enum KeyMod : std::uint16_t {
  kModLShift = 0x0001,
  kModRShift = 0x0002,
  kModLCtrl = 0x0040,
  kModRCtrl = 0x0080,
  kModLAlt = 0x0100,
  kModRAlt = 0x0200,
  kModShift = kModLShift | kModRShift,
  kModCtrl = kModLCtrl | kModRCtrl,
  kModAlt = kModLAlt | kModRAlt,
};

struct Event {
  EventType type = EventType::Other;
  // Key events.
  int scancode = 0;
  std::int32_t keycode = 0;
  std::uint16_t mod = 0;
  bool repeat = false;
  // Pixel-size events, mouse position (window coordinates) and wheel.
  int width = 0;
  int height = 0;
  float x = 0.0f;
  float y = 0.0f;
  int button = 0;
  // The platform event itself, for the developer panel's back-end glue.
  alignas(8) unsigned char raw[64] = {};
};

// Takes the next event off the queue; false when the queue is empty.
bool poll_event(Event& event);
// Puts a quit request on the queue (tests and tools).
bool push_quit_event();
// Puts a quit, key, or pixel-size event built from the layer's fields on the
// queue, as if the system had sent it (tests and tools). A pixel-size event
// names no window, so polling it gives back `width` and `height` unchanged.
// False for other types or when the event system is not running.
bool push_event(const Event& event);

// ---- polled input ----------------------------------------------------------
// Keyboard state indexed by scancode; `count` receives the array length.
const std::uint8_t* get_keyboard_state(int* count);
// Button mask (bit b-1 for button b) and position in window coordinates.
std::uint32_t get_mouse_state(float* x, float* y);
constexpr std::uint32_t button_mask(int button) { return 1u << (button - 1); }
constexpr int kButtonLeft = 1;
constexpr int kButtonMiddle = 2;
constexpr int kButtonRight = 3;

// Scancodes (USB usage ids, the same numbers in every SDL version).
namespace scancode {
constexpr int A = 4, B = 5, C = 6, D = 7, E = 8, F = 9, G = 10, H = 11, I = 12, J = 13, K = 14,
              L = 15, M = 16, N = 17, O = 18, P = 19, Q = 20, R = 21, S = 22, T = 23, U = 24,
              V = 25, W = 26, X = 27, Y = 28, Z = 29;
constexpr int Num1 = 30, Num2 = 31, Num3 = 32, Num4 = 33, Num5 = 34, Num6 = 35, Num7 = 36,
              Num8 = 37, Num9 = 38, Num0 = 39;
constexpr int Return = 40, Escape = 41, Backspace = 42, Tab = 43, Space = 44, Minus = 45,
              Equals = 46, LeftBracket = 47, RightBracket = 48, Backslash = 49, Semicolon = 51,
              Apostrophe = 52, Grave = 53, Comma = 54, Period = 55, Slash = 56;
constexpr int F1 = 58, F2 = 59, F3 = 60, F4 = 61, F5 = 62, F6 = 63, F7 = 64, F8 = 65, F9 = 66,
              F10 = 67, F11 = 68, F12 = 69;
constexpr int Right = 79, Left = 80, Down = 81, Up = 82;
constexpr int KpEnter = 88;
constexpr int LCtrl = 224, LShift = 225, LAlt = 226, RCtrl = 228, RShift = 229, RAlt = 230;
constexpr int Count = 512;
}  // namespace scancode

// Keycodes: the key as the current keyboard layout names it. Letters are their
// lower-case characters, digits their characters; keys without a character
// carry their scancode with bit 30 set. SDL2 and SDL3 number them alike.
namespace keycode {
constexpr std::int32_t from_scancode(int sc) { return sc | (1 << 30); }
constexpr std::int32_t Return = '\r', Escape = 0x1b, Backspace = '\b', Tab = '\t', Space = ' ';
constexpr std::int32_t Num0 = '0', Num1 = '1', Num2 = '2', Num3 = '3', Num4 = '4', Num5 = '5',
                       Num6 = '6', Num7 = '7', Num8 = '8', Num9 = '9';
constexpr std::int32_t A = 'a', B = 'b', C = 'c', D = 'd', E = 'e', F = 'f', G = 'g', H = 'h',
                       I = 'i', J = 'j', K = 'k', L = 'l', M = 'm', N = 'n', O = 'o', P = 'p',
                       Q = 'q', R = 'r', S = 's', T = 't', U = 'u', V = 'v', W = 'w', X = 'x',
                       Y = 'y', Z = 'z';
constexpr std::int32_t F1 = from_scancode(scancode::F1), F2 = from_scancode(scancode::F2),
                       F3 = from_scancode(scancode::F3), F4 = from_scancode(scancode::F4),
                       F5 = from_scancode(scancode::F5), F6 = from_scancode(scancode::F6),
                       F7 = from_scancode(scancode::F7), F8 = from_scancode(scancode::F8),
                       F9 = from_scancode(scancode::F9), F10 = from_scancode(scancode::F10),
                       F11 = from_scancode(scancode::F11), F12 = from_scancode(scancode::F12);
}  // namespace keycode

}  // namespace zelvo::sdl
