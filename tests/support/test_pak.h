#pragma once
// Builds a small pak in memory and hands it to an AssetStore, for tests of the
// code that reads game data through the store.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "assets_io/asset_store.h"

namespace zelvo::test {

struct PakEntry {
  std::string name;
  std::vector<std::uint8_t> data;
};

inline void put_le(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The bytes of a pak file holding `entries`, data after the directory.
inline std::vector<std::uint8_t> build_pak(const std::vector<PakEntry>& entries) {
  std::uint64_t directory_end = 12;
  for (const PakEntry& e : entries) directory_end += 20 + e.name.size();
  std::vector<std::uint8_t> out = {'Z', 'E', 'L', 'V', 'O', 'P', 'K', '1'};
  put_le(out, entries.size(), 4);
  std::uint64_t offset = directory_end;
  for (const PakEntry& e : entries) {
    put_le(out, e.name.size(), 2);
    put_le(out, 0, 2);
    put_le(out, offset, 8);
    put_le(out, e.data.size(), 8);
    out.insert(out.end(), e.name.begin(), e.name.end());
    offset += e.data.size();
  }
  for (const PakEntry& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
  return out;
}

// Puts the pak into `store` as if it had been loaded from "test.pak".
inline void load_test_pak(AssetStore& store, const std::vector<PakEntry>& entries) {
  std::vector<std::uint8_t> bytes = build_pak(entries);
  store.entries = AssetStore::parse_pak(bytes);
  store.pak_bytes = std::move(bytes);
  store.pak_path = "test.pak";
}

}  // namespace zelvo::test
