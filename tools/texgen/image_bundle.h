#pragma once
// The image bake runs as its own build step (it is slow and depends only on
// the generator code) and hands its output to the baker in one file:
//   "ZIMG" magic, u32 version 1, u32 entry count, entries, u32 loose count,
//   loose files; each item a u32 name length, the name bytes, a u64 byte
//   count and the bytes. Integers little-endian.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/bake_output.h"

namespace zelvo::bake {

std::vector<std::uint8_t> encode_image_bundle(const BakeOutput& out);
// Appends the bundle's entries and loose files to `out`. Throws
// std::runtime_error naming `source` on a damaged or truncated bundle.
void decode_image_bundle(const std::vector<std::uint8_t>& bytes, const std::string& source, BakeOutput& out);

}  // namespace zelvo::bake
