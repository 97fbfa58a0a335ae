#pragma once
// Writes the bytes of a pak file that the game's reader accepts.

#include <cstdint>
#include <vector>

#include "tools/bake_output.h"

namespace zelvo::bake {

// Header, then the directory sorted by name, then each entry's data in the
// same order: the same entries always give the same bytes. Throws
// std::runtime_error on an empty, over-long or duplicate name, or on more
// entries than a pak may hold.
std::vector<std::uint8_t> write_pak(std::vector<PakEntry> entries);

}  // namespace zelvo::bake
