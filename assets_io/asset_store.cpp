/*
 * Holds one pak file in memory and serves named blobs from it, with loose files as the second
 * source. Loading reads the file whole, has the pak parser turn it into a directory of ranges, and
 * keeps bytes and directory as a pair, because a range is only an index into those bytes. A read
 * looks the name up and copies its range out; when the name is absent, read() goes on to disk
 * while read_required() throws. Releasing empties both halves, so whatever is needed from the pak
 * has to be read before that.
 */
#include "assets_io/asset_store.h"

#include <exception>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <utility>

#include <SDL3/SDL_filesystem.h>
#include <spdlog/spdlog.h>

#include "app/env.h"
#include "app/utf8_path.h"

#if defined(__unix__) || defined(__APPLE__)
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define ZELVO_POSIX_FILES 1
#endif

namespace zelvo {
namespace detail {

namespace {

// SDL keeps the string (UTF-8); empty when the platform cannot tell.
std::string sdl_base_path() {
  const char* path = SDL_GetBasePath();
  return path != nullptr ? std::string(path) : std::string();
}

}  // namespace

// Called afresh at each default load and each loose lookup, so a swapped function takes effect
// from the next call on.
BasePathFn g_asset_base_path_fn = &sdl_base_path;

#ifdef ZELVO_POSIX_FILES
bool read_regular_file(const std::filesystem::path& path, std::vector<std::uint8_t>& out) {
  // Non-blocking open: a FIFO must not stall start-up waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // The type is checked on the open descriptor rather than on the path, so the file that was
  // checked is the file that gets read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return false;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  // read() may return fewer bytes than asked for, so the loop resumes at `done`. An empty file
  // skips the loop and counts as a success with no bytes.
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // error, or the file shrank under us
    done += static_cast<std::size_t>(n);
  }
  // Assigned only after a full read, so a failure leaves the caller's vector as it was.
  out = std::move(bytes);
  return true;
}
#else
bool read_regular_file(const std::filesystem::path& path, std::vector<std::uint8_t>& out) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  if (end < 0) return false;
  in.seekg(0, std::ios::beg);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end));
  if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), end)) return false;
  out = std::move(bytes);
  return true;
}
#endif

}  // namespace detail

namespace {

const char* or_empty(const char* s) { return s != nullptr ? s : ""; }

}  // namespace

PakDirectory AssetStore::parse_pak(const std::vector<std::uint8_t>& bytes) {
  return parse_pak_directory(bytes);
}

bool AssetStore::try_load_pak(const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes;
  if (!detail::read_regular_file(path, bytes)) return false;
  PakDirectory parsed = parse_pak(bytes);
  pak_path = path;
  // Parsing comes before the first assignment, so a throw cannot leave new ranges paired with old
  // bytes. The ranges are offsets, not pointers, and stay valid when the bytes are moved in.
  entries = std::move(parsed);
  pak_bytes = std::move(bytes);
  spdlog::info("asset: loaded {} entries from {}", entries.size(), path_to_utf8(pak_path));
  return true;
}

void AssetStore::load_default_pak() {
  std::vector<std::filesystem::path> candidates;
  if (const std::optional<std::string> env = env_value("ZELVO_ASSET_PAK"); env && !env->empty()) {
    candidates.push_back(path_from_utf8(*env));
  }
  if (const std::string base = detail::g_asset_base_path_fn(); !base.empty()) {
    candidates.push_back(path_from_utf8(base) / "zelvo.pak");
  }
  candidates.emplace_back("zelvo.pak");

  for (const auto& candidate : candidates) {
    // A pak that reads but does not parse is logged and the next candidate is tried; one that
    // cannot be read is passed over silently.
    try {
      if (try_load_pak(candidate)) return;
    } catch (const std::exception& e) {
      spdlog::warn("asset: failed to load {}: {}", path_to_utf8(candidate), e.what());
    }
  }
  spdlog::warn("asset: zelvo.pak not found; using loose assets");
}

std::vector<std::filesystem::path> AssetStore::loose_candidates(const char* loose_path) {
  std::vector<std::filesystem::path> out;
  out.push_back(path_from_utf8(or_empty(loose_path)));
  if (const std::string base = detail::g_asset_base_path_fn(); !base.empty()) {
    out.push_back(path_from_utf8(base) / path_from_utf8(or_empty(loose_path)));
  }
  return out;
}

AssetBlob AssetStore::blob_from_entry(const std::string& name, const Entry& entry) const {
  AssetBlob blob;
  blob.source = path_to_utf8(pak_path) + ":" + name;
  // No bounds check here: the parser has already held the range against these same bytes. Offset
  // 40 with size 10 copies bytes 40 to 49.
  const auto begin = pak_bytes.begin() + static_cast<std::ptrdiff_t>(entry.offset);
  blob.data.assign(begin, begin + static_cast<std::ptrdiff_t>(entry.size));
  return blob;
}

AssetBlob AssetStore::read(const char* name, const char* loose_path) const {
  const std::string key = or_empty(name);
  const std::string loose = or_empty(loose_path);
  if (auto it = entries.find(key); it != entries.end()) return blob_from_entry(key, it->second);
  if (!pak_bytes.empty()) {
    spdlog::warn("asset: {} not found in {}, falling back to {}", key, path_to_utf8(pak_path), loose);
  }
  for (const auto& candidate : loose_candidates(loose.c_str())) {
    AssetBlob blob;
    if (detail::read_regular_file(candidate, blob.data)) {
      blob.source = path_to_utf8(candidate);
      return blob;
    }
  }
  throw std::runtime_error("asset not found: " + key + " (fallback: " + loose + ")");
}

AssetBlob AssetStore::read_required(const char* name) const {
  const std::string key = or_empty(name);
  if (auto it = entries.find(key); it != entries.end()) return blob_from_entry(key, it->second);
  // Also the message after release(), which leaves the bytes empty.
  if (pak_bytes.empty()) throw std::runtime_error("asset pak not loaded; required asset missing: " + key);
  throw std::runtime_error("required asset not in pak: " + key);
}

void AssetStore::release() {
  // Swapping with a temporary frees the memory; clear() would keep the vector's capacity.
  std::vector<std::uint8_t>().swap(pak_bytes);
  PakDirectory().swap(entries);
}

}  // namespace zelvo
