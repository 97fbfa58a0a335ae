#pragma once
// The baker's driver: runs every bake module, then writes zelvo.pak and the
// loose files. Adding game data is adding a module: a function
// `void bake_xxx(BakeOutput&, const BakeConfig&)` called from run_bake_modules.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/bake_config.h"
#include "tools/bake_output.h"

namespace zelvo::bake {

// Every module's output, in module order.
BakeOutput run_bake_modules(const BakeConfig& config);

// Writes `output_dir/zelvo.pak` and each loose file under `output_dir`, each
// through a temporary file renamed into place, so a failed bake never leaves
// a half-written file behind. The pak is parsed back before it is written.
// Throws std::runtime_error on a duplicate name, a loose path that is absolute
// or climbs out of `output_dir`, or an I/O error.
void write_bake_output(const BakeOutput& output, const std::filesystem::path& output_dir);

// A whole input file; throws std::runtime_error naming the path when it is
// missing, not a regular file or unreadable.
std::vector<std::uint8_t> read_input_file(const std::filesystem::path& path);

}  // namespace zelvo::bake
