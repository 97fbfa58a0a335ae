#pragma once
// Named, read-only access to game data: one pak file read whole into memory,
// and loose files under assets/ standing in for entries the pak lacks.
//
// The renderer owns one store: it loads the default pak once, builds every
// GPU resource from it, then releases the pak's bytes. Required reads come
// from the pak only (shader stages, cubemap faces); ordinary reads fall back
// to a loose file (images, the font).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "assets_io/pak_format.h"

namespace zelvo {

// One asset's bytes, owned, and where they came from ("<pak>:<name>" or the
// loose file's path) for the caller's error messages. Outlives the store.
struct AssetBlob {
  std::string source;
  std::vector<std::uint8_t> data;
};

class AssetStore {
 public:
  using Entry = PakEntryRange;

  // Tries ZELVO_ASSET_PAK, then zelvo.pak in the program's directory, then
  // zelvo.pak in the working directory; the first that reads and parses is
  // kept. A missing pak is a warning: loose files then serve ordinary reads.
  void load_default_pak();

  // Reads and parses one pak file and on success replaces the held pak.
  // False when the file cannot be read (missing, not a regular file, I/O
  // error); a parse error propagates and leaves the store unchanged.
  bool try_load_pak(const std::filesystem::path& path);

  static PakDirectory parse_pak(const std::vector<std::uint8_t>& bytes);

  // The pak entry `name`, else (warning while a pak is held) the first
  // loose candidate of `loose_path` that reads. Throws when neither exists.
  AssetBlob read(const char* name, const char* loose_path) const;

  // The pak entry `name`; never touches the file system.
  AssetBlob read_required(const char* name) const;

  // Where read() looks for a loose file: the working directory, then the
  // program's directory.
  static std::vector<std::filesystem::path> loose_candidates(const char* loose_path);

  // Gives the pak's bytes and directory back; the path is kept.
  void release();

  std::filesystem::path pak_path;
  std::vector<std::uint8_t> pak_bytes;
  PakDirectory entries;

 private:
  AssetBlob blob_from_entry(const std::string& name, const Entry& entry) const;
};

namespace detail {

// Reads a whole regular file. False when it cannot be opened, is not a
// regular file (a directory, a FIFO) or does not read in full.
bool read_regular_file(const std::filesystem::path& path, std::vector<std::uint8_t>& out);

// The program's directory as the store asks for it; tests swap it to point
// the store at a directory of their own. Defaults to SDL's base path.
using BasePathFn = std::string (*)();
extern BasePathFn g_asset_base_path_fn;

}  // namespace detail

}  // namespace zelvo
