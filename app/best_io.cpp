#include "app/best_io.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

#include <spdlog/spdlog.h>

namespace zelvo::best_io {
namespace {

bool non_empty(const char* value) { return value != nullptr && value[0] != '\0'; }

// Whether the best file may be overwritten: absent, or a regular file (or a
// link to one) that carries its owner's write permission and opens for
// writing. Opening for append changes nothing in the file.
bool may_replace(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  if (st.type() == std::filesystem::file_type::not_found) {
    return true;
  }
  if (ec || st.type() != std::filesystem::file_type::regular) {
    return false;
  }
  if ((st.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none) {
    return false;
  }
  std::ofstream probe(path, std::ios::out | std::ios::app);
  return static_cast<bool>(probe);
}

}  // namespace

std::filesystem::path best_path() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); non_empty(xdg)) {
    return std::filesystem::path(xdg) / "zelvo" / "best";
  }
  if (const char* home = std::getenv("HOME"); non_empty(home)) {
    return std::filesystem::path(home) / ".local" / "share" / "zelvo" / "best";
  }
  return {};
}

std::uint64_t load_best(const std::filesystem::path& path) {
  if (path.empty()) {
    return 0;
  }
  // Only a regular file (or a link to one) is read: opening a pipe left at
  // the best file's name would block start-up until something wrote to it.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    return 0;
  }
  std::ifstream in(path);
  if (!in) {
    return 0;
  }
  // Formatted extraction of an unsigned value would wrap a leading minus
  // sign ("-1" becomes 18446744073709551615); accept digits only.
  in >> std::ws;
  if (!std::isdigit(in.peek())) {
    return 0;
  }
  std::uint64_t value = 0;
  if (!(in >> value)) {
    return 0;
  }
  return value;
}

void save_best(std::uint64_t score) {
  const std::filesystem::path path = best_path();
  if (path.empty()) {
    spdlog::warn("best_io: no XDG_DATA_HOME or HOME; best={} not persisted", score);
    return;
  }
  const std::filesystem::path dir = path.parent_path();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    spdlog::warn("best_io: create_directories({}) failed: {}", dir.string(), ec.message());
    return;
  }
  // The rename below would replace a file the user made read-only (or, as
  // root, one nobody may write), so ask the file itself first: a directory
  // in its place, a file without write permission or one that cannot be
  // opened for writing is left alone.
  if (!may_replace(path)) {
    spdlog::warn("best_io: open({}) for write failed", path.string());
    return;
  }
  // A best file that is a link is replaced where it points: renaming over the
  // link itself would turn it into a plain file and leave the linked one
  // stale. A link that leads nowhere is replaced as before.
  std::filesystem::path target = path;
  if (std::filesystem::is_symlink(path, ec)) {
    if (std::filesystem::path resolved = std::filesystem::canonical(path, ec); !ec) {
      target = std::move(resolved);
    }
  }
  // Write a sibling first and rename it over the old file, so a failed or
  // interrupted write never costs the stored score.
  std::filesystem::path temp = target;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::out | std::ios::trunc);
    if (!out) {
      spdlog::warn("best_io: open({}) for write failed", path.string());
      return;
    }
    out << score << '\n';
    out.close();
    if (!out) {
      spdlog::warn("best_io: write({}) failed", temp.string());
      std::filesystem::remove(temp, ec);
      return;
    }
  }
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    spdlog::warn("best_io: rename({}, {}) failed: {}", temp.string(), target.string(), ec.message());
    std::filesystem::remove(temp, ec);
  }
}

}  // namespace zelvo::best_io
