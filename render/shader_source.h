#pragma once
// Shader sources as the renderer reads them: from the pak only, unscrambled,
// with their include directives expanded (one level).

#include <string>

#include "assets_io/asset_store.h"

namespace zelvo {

// The plain, include-expanded text of the asset "shader.<name>.<stage>",
// `stage` being "vert", "frag" or "comp".
std::string read_shader(const AssetStore& store, const std::string& name, const std::string& stage);

// Replaces each include directive's line in `text` by the decoded text of
// the asset it names (required read from `store`).
void expand_shader_includes(const AssetStore& store, std::string& text);

}  // namespace zelvo
