#pragma once
// What the baker's driver hands to every bake module.

#include <filesystem>

namespace zelvo::bake {

struct BakeConfig {
  std::filesystem::path source_dir;  // the repository root (shaders/ lives here)
  std::filesystem::path font_file;   // the TrueType font baked as font.body
  std::filesystem::path output_dir;  // zelvo.pak and assets/ go here
  // The image bake step's bundle (zelvo_image_baker); empty: no game images.
  std::filesystem::path image_bundle{};
};

}  // namespace zelvo::bake
