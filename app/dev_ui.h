#pragma once
// The developer panel: one Dear ImGui window ("Dev") for switching renderer
// modes, reading light-culling statistics and GPU timings, editing the
// weapons' gravity holds, a few cheats, the render resolution and the window.
//
// Life cycle, in the order the application meets it:
//   DevUi ui(window, context);   after the GL context is current, before the renderer
//   every frame:
//     ui.process_event(e)        for each event, before the game looks at it
//     ui.new_frame()             right after the events
//     ui.draw(renderer, sim)     after the scene is rendered (builds the widgets)
//     ui.render()                after the HUD, into the bound framebuffer
//   ~DevUi()                     after the renderer, before the GL context goes
//
// What it does not do: own the window or the context, read or write any file,
// change the mouse cursor (the main loop owns its visibility), or take
// keyboard focus for its widgets, so Tab and the other game keys keep working
// while the panel is open. Changes are written straight into the renderer, the
// simulation and the gravity configuration; nothing is saved or undone.
//
// There is one panel per process (the library context is process-wide); a
// second one throws.

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_video.h>

namespace zelvo {

class Renderer;
struct GameSimulation;

class DevUi {
 public:
  // Throws std::runtime_error when a back-end cannot start or another panel
  // exists. Starts visible when ZELVO_DEV_UI is on.
  DevUi(SDL_Window* window, SDL_GLContext context);
  ~DevUi();
  DevUi(const DevUi&) = delete;
  DevUi& operator=(const DevUi&) = delete;
  DevUi(DevUi&&) = delete;
  DevUi& operator=(DevUi&&) = delete;

  // Hands the event to the platform back-end; returns its answer (the main
  // loop ignores it and asks wants_keyboard() instead).
  bool process_event(const SDL_Event& event);
  // A widget holds the keyboard this frame: game keys other than F12 and
  // Escape must not act.
  bool wants_keyboard() const;
  bool wants_mouse() const;

  // Begins the library frame; called every frame, shown or not.
  void new_frame();
  // Builds the panel's widgets (nothing while hidden) and tells the renderer
  // whether to capture light-culling statistics.
  void draw(Renderer& renderer, GameSimulation& sim);
  // Ends the library frame and draws it into the bound framebuffer.
  void render();

  SDL_Window* window = nullptr;  // not owned; may be null (no display tab)
  bool visible = false;           // Escape flips it, the close box clears it
  bool show_demo = false;         // the library's demo window, shown with the panel

 private:
  bool platform_up_ = false;
  bool renderer_up_ = false;
};

}  // namespace zelvo
