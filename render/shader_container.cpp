/*
 * Packs shader text into a scrambled container, unpacks it again, and splices the text of named
 * assets into shader sources. Encoding hashes the asset id and the text, fills the header, then
 * XORs the payload with a stream seeded from the id hash and the length. Decoding checks size,
 * length and id before it unscrambles, and the text hash afterwards. Include expansion works on
 * plain text only and gets each replacement from a callback, so it does not depend on where assets
 * are stored.
 */
#include "render/shader_container.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zelvo {
namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
constexpr std::uint64_t kXorshiftMultiplier = 0x2545F4914F6CDD1Dull;

// Builds the value from the highest byte down, so the result is the same on any host and p needs
// no alignment: bytes 01 02 followed by six zeros give 0x0201.
std::uint64_t load_u64(const std::uint8_t* p) noexcept {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void store_u64(std::uint8_t* p, std::uint64_t v) noexcept {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

[[noreturn]] void fail(const char* what, std::string_view asset_id) {
  std::string message(what);
  message.append(asset_id);
  throw std::runtime_error(message);
}

}  // namespace

std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes) noexcept {
  std::uint64_t h = kFnvOffset;
  for (std::uint8_t b : bytes) {
    h ^= b;
    h *= kFnvPrime;
  }
  return h;
}

std::uint64_t fnv1a64(std::string_view text) noexcept {
  std::uint64_t h = kFnvOffset;
  for (char c : text) {
    // The cast stops a negative char from sign-extending into the upper hash bits. Text and its
    // raw bytes must hash alike, because encoding stores this overload's result and decoding
    // compares it with the byte overload's.
    h ^= static_cast<std::uint8_t>(c);
    h *= kFnvPrime;
  }
  return h;
}

void apply_shader_key_stream(std::uint64_t id_hash, std::span<std::uint8_t> bytes) noexcept {
  // The length is part of the seed, so both directions must pass the payload alone, without the
  // header.
  const std::uint64_t seed = id_hash ^ static_cast<std::uint64_t>(bytes.size());
  // xorshift64* is stuck at 0 for ever, so that seed keeps its own value.
  std::uint64_t state = (seed == kShaderMixKey) ? seed : (seed ^ kShaderMixKey);
  std::uint64_t out = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // One generator step yields eight key bytes, lowest first: byte 10 takes the second output
    // shifted right by 16.
    if (i % 8 == 0) {
      state ^= state >> 12;
      state ^= state << 25;
      state ^= state >> 27;
      out = state * kXorshiftMultiplier;
    }
    bytes[i] ^= static_cast<std::uint8_t>(out >> (8 * (i % 8)));
  }
}

std::string decode_obfuscated_shader(std::string_view asset_id, std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kShaderContainerHeaderSize ||
      std::memcmp(bytes.data(), kShaderContainerMagic, sizeof kShaderContainerMagic) != 0) {
    fail("shader asset missing ZSHOBF1 header: ", asset_id);
  }
  const std::uint64_t length = load_u64(bytes.data() + 8);
  // Cannot wrap, since the size is at least 32 here. A 40-byte asset leaves 8, so only a stored
  // length of 8 passes both tests.
  const std::uint64_t available = bytes.size() - kShaderContainerHeaderSize;
  if (length > available) fail("shader asset truncated: ", asset_id);
  if (length < available) fail("shader asset trailing bytes: ", asset_id);
  const std::uint64_t id_hash = load_u64(bytes.data() + 16);
  // Ties the container to its name: one stored under another asset's id fails here, even if it is
  // intact.
  if (id_hash != fnv1a64(asset_id)) fail("shader asset id seed mismatch: ", asset_id);

  std::vector<std::uint8_t> plain(bytes.begin() + kShaderContainerHeaderSize, bytes.end());
  apply_shader_key_stream(id_hash, plain);
  if (load_u64(bytes.data() + 24) != fnv1a64(plain)) fail("shader asset checksum mismatch: ", asset_id);
  return std::string(plain.begin(), plain.end());
}

std::vector<std::uint8_t> encode_obfuscated_shader(std::string_view asset_id, std::string_view text) {
  std::vector<std::uint8_t> out(kShaderContainerHeaderSize + text.size());
  std::memcpy(out.data(), kShaderContainerMagic, sizeof kShaderContainerMagic);
  const std::uint64_t id_hash = fnv1a64(asset_id);
  store_u64(out.data() + 8, static_cast<std::uint64_t>(text.size()));
  store_u64(out.data() + 16, id_hash);
  store_u64(out.data() + 24, fnv1a64(text));
  std::span<std::uint8_t> payload(out.data() + kShaderContainerHeaderSize, text.size());
  std::transform(text.begin(), text.end(), payload.begin(),
                 [](char c) { return static_cast<std::uint8_t>(c); });
  apply_shader_key_stream(id_hash, payload);
  return out;
}

std::string shader_include_asset_id(std::string_view path) {
  std::string id = "shader.";
  for (char c : path) id.push_back(c == '/' ? '.' : c);
  return id;
}

std::optional<ShaderIncludeDirective> find_shader_include(std::string_view text, std::size_t from) {
  // A start equal to the text size is valid: it is the resume point after a directive on an
  // unterminated last line.
  if (from > text.size()) return std::nullopt;
  const std::size_t begin = text.find(kShaderIncludeDirective, from);
  if (begin == std::string_view::npos) return std::nullopt;
  ShaderIncludeDirective d;
  d.begin = begin;
  d.path_begin = begin + kShaderIncludeDirective.size();
  const std::size_t quote =
      d.path_begin < text.size() ? text.find('"', d.path_begin) : std::string_view::npos;
  if (quote == std::string_view::npos) {
    throw std::runtime_error("shader include directive missing closing quote");
  }
  d.path_end = quote;
  const std::size_t line_feed = text.find('\n', quote);
  // For a directive with path "a" at offset 0, the path is byte 13, the quote byte 14, the line
  // feed byte 15, and scanning resumes at 16.
  d.resume = line_feed == std::string_view::npos ? text.size() : line_feed + 1;
  return d;
}

void expand_shader_includes_with(std::string& text, const ShaderIncludeLoader& load_decoded) {
  std::string result;
  std::size_t p = 0;
  // This view points into text, so text must not change until the last append. If the loader
  // throws, text keeps its old content.
  const std::string_view t(text);
  while (auto d = find_shader_include(t, p)) {
    result.append(t.substr(p, d->begin - p));
    // The directive's own line feed is gone, so an inserted text that does not end in one runs
    // into the next source line.
    result.append(load_decoded(shader_include_asset_id(t.substr(d->path_begin, d->path_end - d->path_begin))));
    p = d->resume;
  }
  result.append(t.substr(p));
  text = std::move(result);
}

}  // namespace zelvo
