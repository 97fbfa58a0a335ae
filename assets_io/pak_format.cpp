/*
 * Turns a pak's bytes into a map from name to data range in one forward pass, copying names but no
 * asset data. Each entry's length gives the start of the next, and the first problem throws, so a
 * partial directory is never returned.
 */
#include "assets_io/pak_format.h"

#include <cstring>
#include <stdexcept>

namespace zelvo {
namespace {

std::uint64_t load_le(const std::uint8_t* p, int width) noexcept {
  std::uint64_t v = 0;
  // Folds from the highest byte down: bytes 34 12 (hex) give 12, then 1234.
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

PakDirectory parse_pak_directory(std::span<const std::uint8_t> bytes) {
  const std::size_t file_size = bytes.size();
  if (file_size < kPakHeaderSize || std::memcmp(bytes.data(), kPakMagic, sizeof kPakMagic) != 0) {
    throw std::runtime_error("invalid asset pak header");
  }
  const auto count = static_cast<std::uint32_t>(load_le(bytes.data() + 8, 4));
  if (count > kPakMaxEntries) throw std::runtime_error("asset pak directory is too large");

  PakDirectory directory;
  // The loop tests the count only after an insertion, so zero has to leave here.
  if (count == 0) return directory;

  std::size_t pos = kPakHeaderSize;
  while (true) {
    // Field by field, so the message for a cut-short directory does not
    // depend on which field the file ends in.
    const std::size_t remaining = file_size - pos;
    if (remaining < 2) throw std::runtime_error("truncated asset pak");
    const auto name_length = static_cast<std::size_t>(load_le(bytes.data() + pos, 2));
    if (remaining < 4) throw std::runtime_error("truncated asset pak");
    const auto flags = static_cast<std::uint16_t>(load_le(bytes.data() + pos + 2, 2));
    if (remaining < 12) throw std::runtime_error("truncated asset pak");
    const std::uint64_t offset = load_le(bytes.data() + pos + 4, 8);
    if (remaining < kPakEntryHeaderSize) throw std::runtime_error("truncated asset pak");
    const std::uint64_t size = load_le(bytes.data() + pos + 12, 8);

    if (flags != 0) throw std::runtime_error("unsupported asset pak entry flags");
    if (name_length == 0) throw std::runtime_error("empty asset name in pak");
    // Subtracting avoids the wrap that offset + size could have. In a 100-byte file, offset 90
    // with size 11 fails, as 11 > 10.
    if (offset > file_size || size > file_size - offset) {
      throw std::runtime_error("asset pak entry points outside the file");
    }
    // Also keeps the advanced pos within the file, so the next pass's `remaining` cannot wrap.
    if (remaining - kPakEntryHeaderSize < name_length) throw std::runtime_error("truncated asset pak");

    const auto* name_bytes = reinterpret_cast<const char*>(bytes.data() + pos + kPakEntryHeaderSize);
    const bool inserted =
        directory.try_emplace(std::string(name_bytes, name_length), PakEntryRange{offset, size}).second;
    if (!inserted) throw std::runtime_error("duplicate asset name in pak");
    // Each pass adds exactly one name, so the map's size doubles as the entry counter.
    if (directory.size() == count) return directory;
    pos += kPakEntryHeaderSize + name_length;
  }
}

}  // namespace zelvo
