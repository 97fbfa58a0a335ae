/*
 * Reads one shader stage from the asset store, unscrambles it, and replaces its include directives
 * with other assets decoded the same way.
 */
#include "render/shader_source.h"

#include "render/shader_container.h"

namespace zelvo {

void expand_shader_includes(const AssetStore& store, std::string& text) {
  expand_shader_includes_with(text, [&store](const std::string& asset_id) {
    const AssetBlob blob = store.read_required(asset_id.c_str());
    // The container is checked against the included asset's own id, not the including shader's.
    return decode_obfuscated_shader(asset_id, blob.data);
  });
}

std::string read_shader(const AssetStore& store, const std::string& name, const std::string& stage) {
  const std::string id = "shader." + name + "." + stage;
  const AssetBlob blob = store.read_required(id.c_str());
  std::string text = decode_obfuscated_shader(id, blob.data);
  expand_shader_includes(store, text);
  return text;
}

}  // namespace zelvo
