/*
 * Gathers what the bake modules produce in memory, checks it, and only then touches the output
 * folder. run_bake_modules fills a single BakeOutput; write_bake_output takes it, validates the
 * loose paths, builds the pak and parses it back, then writes the pak followed by the loose files.
 * A rejected path or pak therefore leaves earlier output as it was.
 */
#include "tools/bake_driver.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

#include "assets_io/pak_format.h"
#include "tools/bake_font.h"
#include "tools/bake_shaders.h"
#include "tools/pak_writer.h"
#include "tools/texgen/image_bundle.h"

namespace zelvo::bake {
namespace fs = std::filesystem;

namespace {

// The temporary file sits beside its target so that the rename stays within one folder. Each file
// is replaced as a unit, but the set is not: if a later file fails, those written before it stay
// replaced.
void write_file_atomically(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) throw std::runtime_error("cannot create folder " + path.parent_path().string() + ": " + ec.message());
  fs::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + tmp.string());
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so a full disk may show in the stream state only after
    // this call. It also releases the file before the rename.
    out.close();
    if (!out) {
      fs::remove(tmp, ec);
      throw std::runtime_error("cannot write " + tmp.string());
    }
  }
  fs::rename(tmp, path, ec);
  if (ec) {
    fs::remove(tmp, ec);
    throw std::runtime_error("cannot move " + tmp.string() + " to " + path.string());
  }
}

bool stays_inside(const fs::path& relative) {
  // On Windows "/x" is not absolute (no drive) but still leaves the folder.
  if (relative.empty() || relative.has_root_path()) return false;
  // Normalizing first lets "a/../b" pass as "b", while "a/../../b" becomes "../b" and is refused.
  for (const auto& part : relative.lexically_normal()) {
    if (part == "..") return false;
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> read_input_file(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) throw std::runtime_error("input file missing or not a file: " + path.string());
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(fs::file_size(path, ec)));
  if (ec || !in) throw std::runtime_error("cannot read input file: " + path.string());
  // An empty file skips the read and returns an empty vector; callers that need content check for
  // it, as bake_font does.
  if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    throw std::runtime_error("cannot read input file: " + path.string());
  }
  return bytes;
}

BakeOutput run_bake_modules(const BakeConfig& config) {
  BakeOutput out;
  bake_shaders(out, config);
  bake_font(out, config);
  if (!config.image_bundle.empty()) {
    decode_image_bundle(read_input_file(config.image_bundle), config.image_bundle.string(), out);
  }
  return out;
}

void write_bake_output(const BakeOutput& output, const fs::path& output_dir) {
  std::set<fs::path> loose_seen;
  for (const LooseFile& f : output.loose) {
    if (!stays_inside(f.relative)) {
      throw std::runtime_error("loose file path must stay inside the output folder: " + f.relative.string());
    }
    // Paths are compared in normal form, so "assets/./x" and "assets/x" count as the same file.
    if (!loose_seen.insert(f.relative.lexically_normal()).second) {
      throw std::runtime_error("two modules write the loose file " + f.relative.string());
    }
  }

  const std::vector<std::uint8_t> pak = write_pak(output.entries);
  // The game's own parser must accept what we ship.
  const PakDirectory check = parse_pak_directory(pak);
  if (check.size() != output.entries.size()) throw std::runtime_error("pak self-check: entry count differs");

  write_file_atomically(output_dir / "zelvo.pak", pak);
  for (const LooseFile& f : output.loose) write_file_atomically(output_dir / f.relative, f.bytes);
}

}  // namespace zelvo::bake
