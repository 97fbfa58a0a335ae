#pragma once
// The pak file's directory parser: a pure function of the file's bytes, so it
// runs the same in the game, the baker's self-check, the tests and the fuzzer.
//
// Layout (little-endian, packed):
//   0  8  magic "ZELVOPK1"
//   8  4  entry count, 0..10000
//   12    entries back to back: u16 name length (>= 1), u16 flags (0),
//         u64 data offset (from the start of the file), u64 data size, name

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

namespace zelvo {

inline constexpr char kPakMagic[8] = {'Z', 'E', 'L', 'V', 'O', 'P', 'K', '1'};
inline constexpr std::size_t kPakHeaderSize = 12;
inline constexpr std::size_t kPakEntryHeaderSize = 20;
inline constexpr std::uint32_t kPakMaxEntries = 10000;

// One directory entry as kept in memory: the data range exactly as stored.
struct PakEntryRange {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

using PakDirectory = std::unordered_map<std::string, PakEntryRange>;

// Parses the directory of a whole pak file. Every returned range lies inside
// `bytes`. Throws std::runtime_error naming the first problem found.
PakDirectory parse_pak_directory(std::span<const std::uint8_t> bytes);

}  // namespace zelvo
