// Fuzz target: the shader container decoder and the include scanner.
// Input: one byte n, then an asset id of n % 64 bytes, then the container.
// A container that decodes must encode back to the same bytes; expansion of
// any text must either finish or fail with std::runtime_error.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>

#include "render/shader_container.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t id_length = std::min<std::size_t>(data[0] % 64u, size - 1);
  const std::string id(reinterpret_cast<const char*>(data + 1), id_length);
  const std::span<const std::uint8_t> container(data + 1 + id_length, size - 1 - id_length);

  std::string text;
  try {
    text = zelvo::decode_obfuscated_shader(id, container);
    const auto again = zelvo::encode_obfuscated_shader(id, text);
    if (again.size() != container.size() || !std::equal(again.begin(), again.end(), container.begin())) {
      std::abort();
    }
  } catch (const std::runtime_error&) {
    // Not a valid container: scan the raw bytes as a text instead.
    text.assign(container.begin(), container.end());
  }

  try {
    std::size_t calls = 0;
    zelvo::expand_shader_includes_with(text, [&calls](const std::string& asset_id) -> std::string {
      ++calls;
      if (asset_id.size() % 3 == 0) throw std::runtime_error("required asset not in pak: " + asset_id);
      return asset_id.size() % 3 == 1 ? std::string("// #include \"x\"\n") : asset_id;
    });
  } catch (const std::runtime_error&) {
  }
  return 0;
}
