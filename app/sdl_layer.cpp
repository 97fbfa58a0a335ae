/*
 * Translates between the layer's own types and SDL2's: flags, GL attributes and events are mapped
 * by hand in both directions, and SDL's integer or void results become bools. Where SDL2 returns
 * nothing, the wrappers check their arguments first and set SDL's error text, so a false result
 * can be explained through get_error. No state is kept here; the window, error and event queue all
 * live in SDL. Video must be initialised before windows are made, and GL attributes set before the
 * window and context that should use them.
 */
#include "app/sdl_layer.h"

#include <cstring>

#include <SDL.h>

namespace zelvo::sdl {

// poll_event copies the whole SDL event into the raw buffer, so a larger SDL_Event would overrun
// it.
static_assert(sizeof(SDL_Event) <= sizeof(Event::raw), "Event::raw must hold an SDL_Event");

// The layer's key numbers must be SDL's own.
static_assert(keycode::Return == SDLK_RETURN && keycode::Escape == SDLK_ESCAPE &&
              keycode::Tab == SDLK_TAB && keycode::Space == SDLK_SPACE &&
              keycode::Backspace == SDLK_BACKSPACE);
// Letters and digits are checked by sample, since each run is consecutive in both numberings.
static_assert(keycode::A == SDLK_a && keycode::O == SDLK_o && keycode::Z == SDLK_z);
static_assert(keycode::Num0 == SDLK_0 && keycode::Num7 == SDLK_7);
static_assert(keycode::F1 == SDLK_F1 && keycode::F4 == SDLK_F4 && keycode::F12 == SDLK_F12);
static_assert(scancode::F12 == SDL_SCANCODE_F12 && scancode::Escape == SDL_SCANCODE_ESCAPE &&
              scancode::Space == SDL_SCANCODE_SPACE && scancode::RShift == SDL_SCANCODE_RSHIFT);
// The int conversions avoid comparing two unrelated enum types.
static_assert(int{kModLShift} == int{KMOD_LSHIFT} && int{kModRShift} == int{KMOD_RSHIFT} &&
              int{kModLCtrl} == int{KMOD_LCTRL} && int{kModRAlt} == int{KMOD_RALT});

// SDL2 reports success as 0, so its result is compared rather than converted straight to bool.
bool init_video() { return SDL_Init(SDL_INIT_VIDEO) == 0; }

void quit() { SDL_Quit(); }

const char* get_error() {
  const char* text = SDL_GetError();
  return text != nullptr ? text : "";
}

// Asks the library loaded at run time, which can differ from the headers behind compiled_version.
// Version 2.3.4 would pack to 2003004.
int get_version() {
  SDL_version v{};
  SDL_GetVersion(&v);
  return make_version(v.major, v.minor, v.patch);
}

CompiledVersion compiled_version() {
  return {SDL_MAJOR_VERSION, SDL_MINOR_VERSION, SDL_PATCHLEVEL};
}

const char* get_platform() { return SDL_GetPlatform(); }

const char* get_current_video_driver() { return SDL_GetCurrentVideoDriver(); }

std::string base_path() {
  // SDL2 hands out a heap copy that the caller must free.
  char* path = SDL_GetBasePath();
  // Building a std::string from null is undefined, so the failure becomes an empty string here.
  if (path == nullptr) {
    return {};
  }
  std::string result(path);
  SDL_free(path);
  return result;
}

// The layer's bits are numbered independently of SDL's, so each is mapped on its own and unknown
// bits are dropped. Null means failure, with the reason in get_error.
Window* create_window(const char* title, int width, int height, std::uint32_t flags) {
  Uint32 sdl_flags = 0;
  if ((flags & kWindowOpenGL) != 0) sdl_flags |= SDL_WINDOW_OPENGL;
  if ((flags & kWindowResizable) != 0) sdl_flags |= SDL_WINDOW_RESIZABLE;
  // On high-density displays this lets the drawable have more pixels than the window has
  // coordinates.
  if ((flags & kWindowHighPixelDensity) != 0) sdl_flags |= SDL_WINDOW_ALLOW_HIGHDPI;
  if ((flags & kWindowHidden) != 0) sdl_flags |= SDL_WINDOW_HIDDEN;
  if ((flags & kWindowFullscreen) != 0) sdl_flags |= SDL_WINDOW_FULLSCREEN;
  return SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                          sdl_flags);
}

void destroy_window(Window* window) {
  if (window != nullptr) {
    SDL_DestroyWindow(window);
  }
}

bool set_window_title(Window* window, const char* title) {
  if (window == nullptr) {
    SDL_SetError("Invalid window");
    return false;
  }
  SDL_SetWindowTitle(window, title);
  return true;
}

// True means the request was passed on, not that the window already has that size.
bool set_window_size(Window* window, int width, int height) {
  if (window == nullptr || width <= 0 || height <= 0) {
    SDL_SetError("Invalid window size");
    return false;
  }
  SDL_SetWindowSize(window, width, height);
  return true;
}

// Uses desktop fullscreen, which keeps the display's current mode instead of switching resolution;
// 0 goes back to a window.
bool set_window_fullscreen(Window* window, bool fullscreen) {
  return SDL_SetWindowFullscreen(window, fullscreen ? static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u) == 0;
}

std::uint32_t get_window_flags(Window* window) {
  const Uint32 f = SDL_GetWindowFlags(window);
  std::uint32_t out = 0;
  if ((f & SDL_WINDOW_OPENGL) != 0) out |= kWindowOpenGL;
  if ((f & SDL_WINDOW_RESIZABLE) != 0) out |= kWindowResizable;
  if ((f & SDL_WINDOW_ALLOW_HIGHDPI) != 0) out |= kWindowHighPixelDensity;
  if ((f & SDL_WINDOW_HIDDEN) != 0) out |= kWindowHidden;
  // SDL's desktop fullscreen value includes this bit, so the one test recognises both kinds of
  // fullscreen.
  if ((f & SDL_WINDOW_FULLSCREEN) != 0) out |= kWindowFullscreen;
  return out;
}

// Either output pointer may be null, and neither is written on failure.
bool get_window_size(Window* window, int* width, int* height) {
  int w = 0;
  int h = 0;
  if (window == nullptr) {
    SDL_SetError("Invalid window");
    return false;
  }
  SDL_GetWindowSize(window, &w, &h);
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  return true;
}

// This is the size to use for GL viewports; it differs from get_window_size when the display
// scales the window.
bool get_window_size_in_pixels(Window* window, int* width, int* height) {
  int w = 0;
  int h = 0;
  if (window == nullptr) {
    SDL_SetError("Invalid window");
    return false;
  }
  SDL_GetWindowSizeInPixels(window, &w, &h);
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  return true;
}

float get_window_pixel_density(Window* window) {
  if (window == nullptr) {
    return 0.0f;
  }
  int w = 0;
  int h = 0;
  int pw = 0;
  int ph = 0;
  SDL_GetWindowSize(window, &w, &h);
  SDL_GetWindowSizeInPixels(window, &pw, &ph);
  // Rules out a division by zero. Otherwise only the widths are compared: 2560 pixels over 1280
  // coordinates gives 2.0.
  if (w <= 0 || pw <= 0) {
    return 0.0f;
  }
  return static_cast<float>(pw) / static_cast<float>(w);
}

namespace {

// There is no default case, so compilers can warn when a new GlAttr lacks a mapping. A value
// outside the enum falls through to the error, leaving `out` untouched.
bool to_sdl(GlAttr attribute, SDL_GLattr& out) {
  switch (attribute) {
    case GlAttr::ContextMajorVersion: out = SDL_GL_CONTEXT_MAJOR_VERSION; return true;
    case GlAttr::ContextMinorVersion: out = SDL_GL_CONTEXT_MINOR_VERSION; return true;
    case GlAttr::ContextProfileMask: out = SDL_GL_CONTEXT_PROFILE_MASK; return true;
    case GlAttr::ContextFlags: out = SDL_GL_CONTEXT_FLAGS; return true;
    case GlAttr::DoubleBuffer: out = SDL_GL_DOUBLEBUFFER; return true;
    case GlAttr::DepthSize: out = SDL_GL_DEPTH_SIZE; return true;
    case GlAttr::StencilSize: out = SDL_GL_STENCIL_SIZE; return true;
    case GlAttr::RedSize: out = SDL_GL_RED_SIZE; return true;
    case GlAttr::GreenSize: out = SDL_GL_GREEN_SIZE; return true;
    case GlAttr::BlueSize: out = SDL_GL_BLUE_SIZE; return true;
    case GlAttr::AlphaSize: out = SDL_GL_ALPHA_SIZE; return true;
    case GlAttr::MultisampleBuffers: out = SDL_GL_MULTISAMPLEBUFFERS; return true;
    case GlAttr::MultisampleSamples: out = SDL_GL_MULTISAMPLESAMPLES; return true;
    case GlAttr::FramebufferSrgbCapable: out = SDL_GL_FRAMEBUFFER_SRGB_CAPABLE; return true;
  }
  SDL_SetError("Unknown GL attribute");
  return false;
}

}  // namespace

// An unmapped attribute stops at the first operand, so SDL never receives the placeholder value of
// `a`.
bool gl_set_attribute(GlAttr attribute, int value) {
  SDL_GLattr a{};
  return to_sdl(attribute, a) && SDL_GL_SetAttribute(a, value) == 0;
}

// Reports what the current context actually got, which may differ from the value requested.
bool gl_get_attribute(GlAttr attribute, int* value) {
  SDL_GLattr a{};
  return to_sdl(attribute, a) && SDL_GL_GetAttribute(a, value) == 0;
}

// SDL2's call returns nothing, so there is no failure to report.
bool gl_reset_attributes() {
  SDL_GL_ResetAttributes();
  return true;
}

GLContext gl_create_context(Window* window) { return SDL_GL_CreateContext(window); }

bool gl_make_current(Window* window, GLContext context) {
  return SDL_GL_MakeCurrent(window, context) == 0;
}

// Null is refused with an error, unlike destroy_window, which ignores it silently.
bool gl_destroy_context(GLContext context) {
  if (context == nullptr) {
    SDL_SetError("Invalid context");
    return false;
  }
  SDL_GL_DeleteContext(context);
  return true;
}

GLContext gl_get_current_context() { return SDL_GL_GetCurrentContext(); }

void* gl_get_proc_address(const char* name) { return SDL_GL_GetProcAddress(name); }

// 0 swaps immediately and 1 waits for the vertical retrace; an interval the driver refuses gives
// false.
bool gl_set_swap_interval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

bool gl_swap_window(Window* window) {
  if (window == nullptr) {
    SDL_SetError("Invalid window");
    return false;
  }
  SDL_GL_SwapWindow(window);
  return true;
}

// SDL_ShowCursor returns the cursor state, or a negative number on error. Hidden is 0, so success
// has to be tested as >= 0.
bool show_cursor() { return SDL_ShowCursor(SDL_ENABLE) >= 0; }

bool hide_cursor() { return SDL_ShowCursor(SDL_DISABLE) >= 0; }

// The query value reads the state without changing it.
bool cursor_visible() { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

bool show_error_message_box(const char* title, const char* message, Window* window) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, message, window) == 0;
}

// The result only says whether an event was taken. Unmapped ones still return true with type
// Other, so a draining loop does not stop early.
bool poll_event(Event& event) {
  SDL_Event e;
  if (SDL_PollEvent(&e) == 0) {
    return false;
  }
  // Clears what the last event left, since each branch below fills only its own fields.
  event = Event{};
  // Copied for every event, including those the switch does not translate.
  std::memcpy(event.raw, &e, sizeof(e));
  switch (e.type) {
    case SDL_QUIT:
      event.type = EventType::Quit;
      break;
    case SDL_WINDOWEVENT:
      // SDL2 reports sizes in window coordinates only; the pixel size has to
      // be asked for.
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        SDL_Window* window = SDL_GetWindowFromID(e.window.windowID);
        if (window != nullptr) {
          event.type = EventType::WindowPixelSizeChanged;
          // This is the size at polling time, so several queued resizes of one window can all
          // report the latest size. If the window is already gone and its id is not 0, the event
          // stays Other.
          SDL_GetWindowSizeInPixels(window, &event.width, &event.height);
        } else if (e.window.windowID == 0) {
          // Pushed by push_event: the sizes travel in the event itself.
          event.type = EventType::WindowPixelSizeChanged;
          event.width = e.window.data1;
          event.height = e.window.data2;
        }
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      event.type = e.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
      event.scancode = static_cast<int>(e.key.keysym.scancode);
      event.keycode = e.key.keysym.sym;
      event.mod = e.key.keysym.mod;
      event.repeat = e.key.repeat != 0;
      break;
    case SDL_MOUSEMOTION:
      event.type = EventType::MouseMotion;
      event.x = static_cast<float>(e.motion.x);
      event.y = static_cast<float>(e.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      event.type = e.type == SDL_MOUSEBUTTONDOWN ? EventType::MouseButtonDown
                                                 : EventType::MouseButtonUp;
      event.button = e.button.button;
      event.x = static_cast<float>(e.button.x);
      event.y = static_cast<float>(e.button.y);
      break;
    case SDL_MOUSEWHEEL:
      event.type = EventType::MouseWheel;
      // The precise fields keep fractions of a wheel step, which the integer ones would lose.
      event.x = e.wheel.preciseX;
      event.y = e.wheel.preciseY;
      break;
    default:
      break;
  }
  return true;
}

bool push_quit_event() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  // SDL_PushEvent returns 1 when queued, 0 when an event filter dropped it and a negative number
  // on error; only the first counts as success.
  return SDL_PushEvent(&e) == 1;
}

// Fills in the SDL fields that poll_event reads back, so a pushed event survives the round trip.
// The two switches must be kept in step.
bool push_event(const Event& event) {
  SDL_Event e{};
  switch (event.type) {
    case EventType::Quit:
      e.type = SDL_QUIT;
      break;
    case EventType::KeyDown:
    case EventType::KeyUp:
      e.type = event.type == EventType::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
      // SDL stores the press both in the event type and in this field, so both are set to agree.
      e.key.state = event.type == EventType::KeyDown ? SDL_PRESSED : SDL_RELEASED;
      e.key.repeat = event.repeat ? 1 : 0;
      e.key.keysym.scancode = static_cast<SDL_Scancode>(event.scancode);
      e.key.keysym.sym = event.keycode;
      e.key.keysym.mod = event.mod;
      break;
    case EventType::WindowPixelSizeChanged:
      e.type = SDL_WINDOWEVENT;
      e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
      // Real window ids start at 1, so 0 tells poll_event to take the sizes from data1 and data2.
      e.window.windowID = 0;
      e.window.data1 = event.width;
      e.window.data2 = event.height;
      break;
    default:
      // Mouse events and Other end here, before anything reaches the queue.
      SDL_SetError("push_event: unsupported event type");
      return false;
  }
  return SDL_PushEvent(&e) == 1;
}

// The array belongs to SDL and must not be freed. Its contents change as events are pumped, so
// copy it if a fixed snapshot is needed.
const std::uint8_t* get_keyboard_state(int* count) { return SDL_GetKeyboardState(count); }

// SDL2 gives whole-number positions, so they are read into local integers and then widened; either
// pointer may be null.
std::uint32_t get_mouse_state(float* x, float* y) {
  int ix = 0;
  int iy = 0;
  const Uint32 buttons = SDL_GetMouseState(&ix, &iy);
  if (x != nullptr) *x = static_cast<float>(ix);
  if (y != nullptr) *y = static_cast<float>(iy);
  return buttons;
}

}  // namespace zelvo::sdl
