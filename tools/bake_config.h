#pragma once
// What the baker's driver hands to every bake module.

#include <filesystem>

namespace zelvo::bake {

struct BakeConfig {
  std::filesystem::path source_dir;  // the repository root (shaders/ lives here)
  std::filesystem::path font_file;   // the TrueType font baked as font.body
  std::filesystem::path output_dir;  // zelvo.pak and assets/ go here
  int threads = 0;                     // image bake workers; 0 or less: all hardware threads
  std::filesystem::path contact_sheet_dir{};  // when set, PNG contact sheets of the images go here
};

}  // namespace zelvo::bake
