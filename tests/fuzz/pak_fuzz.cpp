// Fuzz target: the pak directory parser. Any input must either be refused
// with std::runtime_error or give ranges that all lie inside the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>

#include "assets_io/pak_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    const zelvo::PakDirectory directory = zelvo::parse_pak_directory(bytes);
    if (directory.size() > zelvo::kPakMaxEntries) std::abort();
    std::uint64_t sum = 0;
    for (const auto& [name, range] : directory) {
      if (name.empty() || range.offset > size || range.size > size - range.offset) std::abort();
      // Touch every byte of the range: AddressSanitizer catches a bad one.
      const auto entry = bytes.subspan(static_cast<std::size_t>(range.offset), static_cast<std::size_t>(range.size));
      for (std::uint8_t b : entry) sum += b;
    }
    if (sum == 0xffffffffffffffffull) std::abort();  // keeps the loop from being optimised away
  } catch (const std::runtime_error&) {
  }
  return 0;
}
