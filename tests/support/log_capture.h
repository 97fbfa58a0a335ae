/*
 * Swaps spdlog's default logger for one that writes into a string stream, and puts the old logger
 * and level back on destruction. Create it before running the code under test, then read the
 * captured text whole or as lines. Nested captures must end in reverse order of creation, as each
 * restores what it found.
 */
#pragma once
// Captures what the global logger writes while it is alive. Header-only so
// every test executable can use it.

#include <memory>
#include <string>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sstream>

namespace zelvo::test {

class LogCapture {
 public:
  explicit LogCapture(spdlog::level::level_enum level = spdlog::level::trace)
      : previous_(spdlog::default_logger()), previous_level_(spdlog::get_level()) {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
    sink->set_pattern("%l|%v");
    auto logger = std::make_shared<spdlog::logger>("capture", sink);
    spdlog::set_default_logger(logger);
    // Set after the swap so that the level reaches the new logger, which would otherwise drop
    // messages below info.
    spdlog::set_level(level);
  }
  ~LogCapture() {
    spdlog::set_default_logger(previous_);
    spdlog::set_level(previous_level_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Each line as "level|message", e.g. "warning|asset: ...".
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(stream_.str());
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();  // Windows line ends
      out.push_back(line);
    }
    return out;
  }
  // Compares whole lines, so level and message must both match exactly.
  bool contains(const std::string& line) const {
    for (const auto& l : lines()) {
      if (l == line) return true;
    }
    return false;
  }
  std::string text() const { return stream_.str(); }
  void clear() { stream_.str({}); }

 private:
  std::ostringstream stream_;
  std::shared_ptr<spdlog::logger> previous_;
  spdlog::level::level_enum previous_level_;
};

}  // namespace zelvo::test
