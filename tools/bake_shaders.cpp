/*
 * Turns the files under shaders/ into pak entries in three passes: load the texts into a map keyed
 * by asset id, check the includes of the stage sources, then encode. The check needs the complete
 * map, because an include may name a file that the walk reaches later. A failed load or check adds
 * no entries.
 */
#include "tools/bake_shaders.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "render/shader_container.h"
#include "tools/bake_driver.h"

namespace zelvo::bake {
namespace fs = std::filesystem;

namespace {

bool is_stage_source(const fs::path& relative) {
  const fs::path ext = relative.extension();
  return ext == ".vert" || ext == ".frag" || ext == ".comp";
}

// A leading dot on any component counts, so ".cache/a.frag" is hidden as well as "sky/.a.frag".
bool is_hidden(const fs::path& relative) {
  for (const auto& part : relative) {
    if (!part.empty() && part.string().front() == '.') return true;
  }
  return false;
}

}  // namespace

// Include directives get their ids from the same function, so a file and a directive naming it
// agree. generic_string keeps the separators as forward slashes on Windows too.
std::string shader_asset_id(const fs::path& relative) {
  return shader_include_asset_id(relative.generic_string());
}

void bake_shaders(BakeOutput& out, const BakeConfig& config) {
  const fs::path root = config.source_dir / "shaders";
  std::error_code ec;
  if (!fs::exists(root, ec)) return;  // no shaders yet
  if (!fs::is_directory(root, ec)) throw std::runtime_error("not a folder: " + root.string());

  // Sorted by asset id: the walk order of the file system must not leak into the pak.
  std::map<std::string, std::pair<fs::path, std::string>> texts;
  // On failure the constructor and increment set ec and leave the iterator at the end, so the loop
  // simply stops. The check after the loop tells an error from a finished walk.
  for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path relative = it->path().lexically_relative(root);
    if (is_hidden(relative)) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    const std::vector<std::uint8_t> bytes = read_input_file(it->path());
    const auto nul = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    if (nul != bytes.end()) {
      throw std::runtime_error("shader source contains a NUL byte at offset " +
                               std::to_string(nul - bytes.begin()) + ": " + it->path().string());
    }
    std::string text(bytes.begin(), bytes.end());
    // Text ending in "}" gains one newline, text already ending in a newline is kept, and an empty
    // file becomes a single newline.
    if (text.empty() || text.back() != '\n') text.push_back('\n');
    const std::string id = shader_asset_id(relative);
    if (!texts.try_emplace(id, it->path(), std::move(text)).second) {
      throw std::runtime_error("two shader files map to the asset " + id + ": " + it->path().string());
    }
  }
  if (ec) throw std::runtime_error("cannot list " + root.string() + ": " + ec.message());

  for (const auto& [id, file] : texts) {
    const auto& [path, text] = file;
    if (!is_stage_source(path)) continue;
    std::size_t pos = 0;
    try {
      while (auto d = find_shader_include(text, pos)) {
        const std::string include_path = text.substr(d->path_begin, d->path_end - d->path_begin);
        const std::string include_id = shader_include_asset_id(include_path);
        if (texts.find(include_id) == texts.end()) {
          throw std::runtime_error("include \"" + include_path + "\" names " + include_id +
                                   ", but no file under shaders/ gives that asset");
        }
        pos = d->resume;
      }
    } catch (const std::runtime_error& e) {
      // Adds the path of the including file, which the message thrown above does not carry.
      throw std::runtime_error(path.string() + ": " + e.what());
    }
  }

  for (const auto& [id, file] : texts) {
    out.entries.push_back(PakEntry{id, encode_obfuscated_shader(id, file.second)});
  }
}

}  // namespace zelvo::bake
