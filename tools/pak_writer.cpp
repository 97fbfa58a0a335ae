/*
 * Checks and measures the entries first, so the buffer is allocated once at its final size, then
 * fills it front to back through one shared write position. Directory records hold offsets summed
 * up before any data is copied, so both write loops must walk the entries in the same order.
 */
#include "tools/pak_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "assets_io/pak_format.h"

namespace zelvo::bake {
std::vector<std::uint8_t> write_pak(std::vector<PakEntry> entries) {
  if (entries.size() > kPakMaxEntries) {
    throw std::runtime_error("pak: " + std::to_string(entries.size()) + " entries, at most " +
                             std::to_string(kPakMaxEntries) + " fit");
  }
  // Sorting also puts equal names side by side, which the duplicate check below relies on.
  std::sort(entries.begin(), entries.end(),
            [](const PakEntry& a, const PakEntry& b) { return a.name < b.name; });
  std::size_t directory_size = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].name;
    if (name.empty()) throw std::runtime_error("pak: empty asset name");
    if (name.size() > std::numeric_limits<std::uint16_t>::max()) {
      throw std::runtime_error("pak: asset name longer than 65535 bytes: " + name.substr(0, 64) + "...");
    }
    if (i > 0 && entries[i - 1].name == name) throw std::runtime_error("pak: duplicate asset name: " + name);
    directory_size += kPakEntryHeaderSize + name.size();
  }

  std::uint64_t data_size = 0;
  for (const PakEntry& e : entries) data_size += e.bytes.size();
  std::vector<std::uint8_t> out(kPakHeaderSize + directory_size + data_size);
  std::size_t pos = 0;
  // Low byte first whatever the host's byte order: 258 at width 2 gives 2, 1.
  auto put_le = [&out, &pos](std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) out[pos++] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  // An empty vector may return a null data(), which memcpy must not get even for zero bytes.
  auto put_bytes = [&out, &pos](const auto& range) {
    if (!range.empty()) std::memcpy(out.data() + pos, range.data(), range.size());
    pos += range.size();
  };
  std::memcpy(out.data(), kPakMagic, sizeof kPakMagic);
  pos = sizeof kPakMagic;
  put_le(entries.size(), 4);
  std::uint64_t data_offset = kPakHeaderSize + directory_size;
  for (const PakEntry& e : entries) {
    // The fixed fields take 2 + 2 + 8 + 8 = 20 bytes; kPakEntryHeaderSize must match, or data
    // misses its recorded offset.
    put_le(e.name.size(), 2);
    put_le(0, 2);  // flags
    put_le(data_offset, 8);
    put_le(e.bytes.size(), 8);
    put_bytes(e.name);
    data_offset += e.bytes.size();
  }
  for (const PakEntry& e : entries) put_bytes(e.bytes);
  return out;
}

}  // namespace zelvo::bake
