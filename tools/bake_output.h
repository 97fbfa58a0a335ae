#pragma once
// What a bake module produces: named pak entries and loose files. The baker's
// driver collects every module's output, writes zelvo.pak and the loose files
// under assets/, and fails the build with a clear message on any error.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zelvo::bake {

struct PakEntry {
  std::string name;  // e.g. "shader.sky.frag", "earth.albedo.face0.mip0"
  std::vector<std::uint8_t> bytes;
};

struct LooseFile {
  std::filesystem::path relative;  // under the output folder, e.g. "assets/bgs/bg.png"
  std::vector<std::uint8_t> bytes;
};

struct BakeOutput {
  std::vector<PakEntry> entries;
  std::vector<LooseFile> loose;
};

}  // namespace zelvo::bake
