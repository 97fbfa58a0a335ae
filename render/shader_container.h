#pragma once
// The scrambled container every shader stage is stored in, and the one-level
// include directive of shader sources. GL-free: the game decodes with it and
// the baker encodes with it, so both sides always agree on the format.
//
// Layout (little-endian):
//   0  8  magic "ZSHOBF1\0"
//   8  8  L, length of the plain text and of the payload
//   16 8  FNV-1a 64 of the asset id (e.g. "shader.skybox.vert")
//   24 8  FNV-1a 64 of the plain text
//   32 L  payload: the plain text XORed with an xorshift64* key stream

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

inline constexpr std::size_t kShaderContainerHeaderSize = 32;
inline constexpr char kShaderContainerMagic[8] = {'Z', 'S', 'H', 'O', 'B', 'F', '1', '\0'};

// Mixed into the key-stream seed. Changing it makes every existing pak's
// shaders unreadable, so the baker and the game must share this one value.
inline constexpr std::uint64_t kShaderMixKey = 0x7A656C766F5F6B31ull;

// The 13 bytes that open an include directive: `// #include "`.
inline constexpr std::string_view kShaderIncludeDirective = "// #include \"";

std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes) noexcept;
std::uint64_t fnv1a64(std::string_view text) noexcept;

// XORs `bytes` in place with the key stream for a container whose id hash is
// `id_hash` and whose text is bytes.size() long. Applying it twice restores
// the input.
void apply_shader_key_stream(std::uint64_t id_hash, std::span<std::uint8_t> bytes) noexcept;

// Validates the container for `asset_id` and returns its plain text.
// Throws std::runtime_error whose message names the first failed check,
// followed by the asset id.
std::string decode_obfuscated_shader(std::string_view asset_id, std::span<const std::uint8_t> bytes);

// The inverse of decode_obfuscated_shader: the container for `text` stored
// under `asset_id`.
std::vector<std::uint8_t> encode_obfuscated_shader(std::string_view asset_id, std::string_view text);

// "a/b" -> "shader.a.b": the asset an include path names.
std::string shader_include_asset_id(std::string_view path);

// One include directive found in a text.
struct ShaderIncludeDirective {
  std::size_t begin = 0;       // first byte of the 13-byte opener
  std::size_t path_begin = 0;  // first byte of the path
  std::size_t path_end = 0;    // the closing quote
  std::size_t resume = 0;      // first byte after the directive's line (its line feed dropped)
};

// The first directive at or after `from`, or nothing. Throws
// std::runtime_error("shader include directive missing closing quote") when
// the directive has no closing quote.
std::optional<ShaderIncludeDirective> find_shader_include(std::string_view text, std::size_t from);

// Replaces each directive's line in `text` by the decoded text of the asset it
// names, which `load_decoded` returns for an asset id. One level only: the
// inserted texts are not scanned again.
using ShaderIncludeLoader = std::function<std::string(const std::string& asset_id)>;
void expand_shader_includes_with(std::string& text, const ShaderIncludeLoader& load_decoded);

}  // namespace zelvo
