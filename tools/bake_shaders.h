#pragma once
// Bake module: every file under shaders/ as a scrambled shader asset.

#include <filesystem>
#include <string>

#include "tools/bake_config.h"
#include "tools/bake_output.h"

namespace zelvo::bake {

// The asset id of a file under shaders/: "shader." followed by its relative
// path with slashes turned into dots ("sky.vert" -> "shader.sky.vert",
// "common/frame.glsl" -> "shader.common.frame.glsl", the asset that
// `// #include "common/frame.glsl"` names).
std::string shader_asset_id(const std::filesystem::path& relative);

// Packs every file under `config.source_dir / "shaders"`. Each text gets a
// closing line feed (an include directive swallows its own line feed, so an
// included text must bring one). Throws std::runtime_error on a text holding
// a NUL byte, or on a stage source (.vert, .frag, .comp) whose include
// directive is unclosed or names a file that does not exist.
void bake_shaders(BakeOutput& out, const BakeConfig& config);

}  // namespace zelvo::bake
