#include "app/best_io.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#ifdef _WIN32
#include "app/windows_api.h"
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <spdlog/spdlog.h>

#include "app/env.h"
#include "app/utf8_path.h"

namespace zelvo::best_io {
namespace {

bool non_empty(const std::optional<std::string>& value) { return value.has_value() && !value->empty(); }

enum class Refusal { None, NotWritable, NotReadable };

#ifdef _WIN32

// Another process may hold the best file or its directory entry for a
// moment (a racing save replacing it, a game reading it at start-up), and
// Windows refuses access until it lets go; such an error is tried again.
template <class Attempt>
bool retry_while_busy(Attempt attempt) {
  constexpr int kTries = 100;
  for (int i = 1;; ++i) {
    if (attempt()) {
      return true;
    }
    const DWORD error = ::GetLastError();
    if (i == kTries || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) {
      ::SetLastError(error);
      return false;
    }
    ::Sleep(static_cast<DWORD>(std::min(i, 10)));
  }
}

// Opening with every sharing mode keeps the check from blocking a racing
// save's replacing rename.
bool opens(const std::filesystem::path& path, DWORD access) {
  return retry_while_busy([&] {
    const HANDLE file = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      return false;
    }
    ::CloseHandle(file);
    return true;
  });
}

bool opens_for_write(const std::filesystem::path& path) { return opens(path, FILE_APPEND_DATA); }
bool opens_for_read(const std::filesystem::path& path) { return opens(path, GENERIC_READ); }

#else

// Opening for append changes nothing in the file.
bool opens_for_write(const std::filesystem::path& path) {
  return static_cast<bool>(std::ofstream(path, std::ios::out | std::ios::app));
}
bool opens_for_read(const std::filesystem::path& path) { return static_cast<bool>(std::ifstream(path)); }

#endif

// Whether the best file may be overwritten: absent, or a regular file (or a
// link to one) that carries its owner's read and write permissions and opens
// for both. A file the user made read-only is theirs to keep; one that cannot
// be read holds a score the game never saw, so replacing it could lower the
// best. The permission bits count even for root, whom they do not stop.
Refusal may_replace(const std::filesystem::path& path) {
  using std::filesystem::perms;
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  if (st.type() == std::filesystem::file_type::not_found) {
    return Refusal::None;
  }
  if (ec || st.type() != std::filesystem::file_type::regular) {
    return Refusal::NotWritable;
  }
  if ((st.permissions() & perms::owner_write) == perms::none || !opens_for_write(path)) {
    return Refusal::NotWritable;
  }
  if ((st.permissions() & perms::owner_read) == perms::none || !opens_for_read(path)) {
    return Refusal::NotReadable;
  }
  return Refusal::None;
}

// The file's text, newline as text mode writes it on this platform.
std::string score_text(std::uint64_t score) {
#ifdef _WIN32
  return std::to_string(score) + "\r\n";
#else
  return std::to_string(score) + "\n";
#endif
}

// A save's temporary file is the best file's name, this mark and a unique
// suffix of this many lower-case letters and digits.
constexpr char kTempMark[] = ".tmp.";
constexpr std::size_t kSuffixLength = 12;

// A name part that differs between calls, threads and processes. It need not
// be secret: the temporary file is created exclusively, so a name that is
// taken (by a racing save or by a planted link) only costs another try.
std::string unique_suffix() {
  static std::atomic<std::uint64_t> counter{0};
#ifdef _WIN32
  const std::uint64_t pid = ::GetCurrentProcessId();
#else
  const std::uint64_t pid = static_cast<std::uint64_t>(::getpid());
#endif
  std::uint64_t x = counter.fetch_add(1, std::memory_order_relaxed);
  x ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) *
       0x9E3779B97F4A7C15ull;
  x ^= pid << 40;
  x ^= static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id())) * 0xD6E8FEB86659FD93ull;
  // splitmix64 finaliser: neighbouring inputs give unrelated names.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  // Lower case and digits only: Windows file names ignore case.
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out(kSuffixLength, '0');
  for (char& c : out) {
    c = kDigits[x % 36];
    x /= 36;
  }
  return out;
}

// A save killed between writing its temporary file and renaming it leaves
// the file behind for good. A save takes milliseconds, so one this old
// belongs to no save still running.
constexpr auto kStaleTempAge = std::chrono::minutes(5);

bool is_temp_name(const std::filesystem::path::string_type& name, const std::filesystem::path::string_type& prefix) {
  if (name.size() != prefix.size() + kSuffixLength || name.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](auto c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

// A file of its own, not a link to one (which a save never leaves). Windows'
// standard library reads a link's target even for symlink_status, so there
// the entry's own attributes tell a link, or any other reparse point, apart.
bool is_plain_file(const std::filesystem::directory_entry& entry) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(entry.symlink_status(ec))) return false;
#ifdef _WIN32
  const DWORD attributes = ::GetFileAttributesW(entry.path().c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
#else
  return true;
#endif
}

// Removes the temporary files that earlier interrupted saves left beside
// `target`. Only regular files of the save's own name pattern that are old
// enough go; anything that fails is left for the next save.
void remove_stale_temps(const std::filesystem::path& target) {
  std::error_code ec;
  std::filesystem::path::string_type prefix = target.filename().native();
  prefix += std::filesystem::path(kTempMark).native();
  const auto now = std::filesystem::file_time_type::clock::now();
  std::filesystem::directory_iterator it(target.parent_path(), ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::filesystem::directory_entry& entry = *it;
    std::error_code entry_ec;
    if (!is_temp_name(entry.path().filename().native(), prefix) || !is_plain_file(entry)) {
      continue;
    }
    const auto written = entry.last_write_time(entry_ec);
    if (entry_ec || now - written < kStaleTempAge) {
      continue;
    }
    if (std::filesystem::remove(entry.path(), entry_ec)) {
      spdlog::debug("best_io: removed {}, left by an interrupted save", path_to_utf8(entry.path()));
    }
  }
}

#ifdef _WIN32

std::error_code last_error() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
  if (!retry_while_busy([&] {
        return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
      })) {
    ec = last_error();
    return false;
  }
  ec.clear();
  return true;
}

#else

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    ec = std::error_code(errno, std::generic_category());
    return false;
  }
  ec.clear();
  return true;
}

#endif

}  // namespace

namespace detail {

#ifdef _WIN32

bool write_new_file(const std::filesystem::path& path, std::string_view bytes, std::error_code& ec) {
  // CREATE_NEW fails on any existing name, a link included.
  const HANDLE file =
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    ec = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
             ? std::make_error_code(std::errc::file_exists)
             : std::error_code(static_cast<int>(error), std::system_category());
    return false;
  }
  ec.clear();
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) {
      ec = last_error();
      break;
    }
    bytes.remove_prefix(written);
  }
  if (!ec && !::FlushFileBuffers(file)) {
    ec = last_error();
  }
  if (!::CloseHandle(file) && !ec) {
    ec = last_error();
  }
  if (ec) {
    ::DeleteFileW(path.c_str());
    return false;
  }
  return true;
}

#else

bool write_new_file(const std::filesystem::path& path, std::string_view bytes, std::error_code& ec) {
  // O_EXCL fails on any existing name, a link included (even one leading
  // nowhere); O_NOFOLLOW says the same should a system bend that rule. The
  // mode is the one a plain stream would create the file with.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    ec = std::error_code(errno, std::generic_category());
    return false;
  }
  ec.clear();
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      ec = written < 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(std::errc::io_error);
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (!ec && ::fsync(fd) != 0) {
    ec = std::error_code(errno, std::generic_category());
  }
  if (::close(fd) != 0 && !ec) {
    ec = std::error_code(errno, std::generic_category());
  }
  if (ec) {
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

#endif

}  // namespace detail

std::filesystem::path best_path() {
  if (const std::optional<std::string> xdg = env_value("XDG_DATA_HOME"); non_empty(xdg)) {
    return path_from_utf8(*xdg) / "zelvo" / "best";
  }
  if (const std::optional<std::string> home = env_value("HOME"); non_empty(home)) {
    return path_from_utf8(*home) / ".local" / "share" / "zelvo" / "best";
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
    spdlog::warn("best_io: create_directories({}) failed: {}", path_to_utf8(dir), error_to_utf8(ec));
    return;
  }
  // The rename below would replace a file the user made read-only (or, as
  // root, one nobody may write), so ask the file itself first: a directory
  // in its place, a file without write permission or one that cannot be
  // opened for writing is left alone, and so is one whose score is unknown.
  switch (may_replace(path)) {
    case Refusal::None:
      break;
    case Refusal::NotWritable:
      spdlog::warn("best_io: open({}) for write failed", path_to_utf8(path));
      return;
    case Refusal::NotReadable:
      spdlog::warn("best_io: open({}) for read failed; its score is unknown and is kept", path_to_utf8(path));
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
  remove_stale_temps(target);
  // Write a new sibling first and rename it over the old file, so a failed
  // or interrupted write never costs the stored score. Each save has a name
  // of its own: games ending at the same moment never write into one
  // another's file, and the last rename leaves one whole score.
  const std::string text = score_text(score);
  constexpr int kNameTries = 100;
  std::filesystem::path temp;
  bool written = false;
  for (int attempt = 0; attempt < kNameTries && !written; ++attempt) {
    temp = target;
    temp += kTempMark + unique_suffix();
    written = detail::write_new_file(temp, text, ec);
    if (!written && ec != std::errc::file_exists) {
      break;
    }
  }
  if (!written) {
    spdlog::warn("best_io: write({}) failed: {}", path_to_utf8(temp), error_to_utf8(ec));
    return;
  }
  if (!replace_file(temp, target, ec)) {
    spdlog::warn("best_io: rename({}, {}) failed: {}", path_to_utf8(temp), path_to_utf8(target), error_to_utf8(ec));
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
  }
}

}  // namespace zelvo::best_io
