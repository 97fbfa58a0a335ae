// Program entry: sets the log level, runs the application object until the
// user quits and turns any exception that escapes start-up, the main loop or
// shutdown into a reported fatal error and exit status 1.

#include <cstdio>
#include <exception>

#include <SDL3/SDL.h>
// The main glue: on Windows it supplies the real entry point and calls main
// through SDL_RunApp; elsewhere it only declares.
#include <SDL3/SDL_main.h>
#include <spdlog/spdlog.h>

#include "app/app.h"
#include "app/env.h"

#ifdef _WIN32
#include "app/windows_api.h"
#endif

namespace {

#ifdef _WIN32
// The log is UTF-8 (paths may hold any letter), and a console shows it so
// only in the UTF-8 code page. The console may be the player's own shell's,
// so its code page is given back at exit.
struct Utf8Console {
  const UINT previous = ::GetConsoleOutputCP();
  Utf8Console() {
    if (previous != 0) ::SetConsoleOutputCP(CP_UTF8);
  }
  ~Utf8Console() {
    if (previous != 0) ::SetConsoleOutputCP(previous);
  }
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;
};
#endif

// The QA switch is read now, not at start-up, so a harness can rely on it
// for failures of any stage. Without a display the message box cannot open;
// the text then still reaches standard error.
void report_fatal(const char* message) {
  const bool qa = zelvo::env_switch("ZELVO_QA");
  if (qa || !SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Zelvo: fatal error", message, nullptr)) {
    std::fprintf(stderr, "\n=== zelvo fatal error ===\n%s\n=========================\n", message);
    std::fflush(stderr);
  }
}

}  // namespace

int main(int /*argc*/, char** /*argv*/) {
#ifdef _WIN32
  const Utf8Console console;
#endif
  zelvo::apply_log_level_from_env();
  spdlog::info("zelvo starting");
  try {
    zelvo::App app;
    app.run();
  } catch (const std::exception& e) {
    spdlog::error("fatal: {}", e.what());
    report_fatal(e.what());
    return 1;
  } catch (...) {
    spdlog::error("fatal: unknown exception");
    report_fatal("Unknown exception (not derived from std::exception)");
    return 1;
  }
  spdlog::info("zelvo stopped");
  return 0;
}
