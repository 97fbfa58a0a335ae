// Program entry: sets the log level, runs the application object until the
// user quits and turns any exception that escapes start-up, the main loop or
// shutdown into a reported fatal error and exit status 1.

#include <cstdio>
#include <exception>

#include <spdlog/spdlog.h>

#include "app/app.h"
#include "app/env.h"
#include "app/sdl_layer.h"

namespace {

// The QA switch is read now, not at start-up, so a harness can rely on it
// for failures of any stage. Without a display the message box cannot open;
// the text then still reaches standard error.
void report_fatal(const char* message) {
  const bool qa = zelvo::env_switch("ZELVO_QA");
  if (qa || !zelvo::sdl::show_error_message_box("Zelvo: fatal error", message, nullptr)) {
    std::fprintf(stderr, "\n=== zelvo fatal error ===\n%s\n=========================\n", message);
    std::fflush(stderr);
  }
}

}  // namespace

#ifdef _WIN32
// SDL's main glue provides WinMain and calls this.
extern "C" int SDL_main(int /*argc*/, char** /*argv*/) {
#else
int main(int /*argc*/, char** /*argv*/) {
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
