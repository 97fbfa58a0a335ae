#pragma once
// The best score on disk: one decimal number and a newline in
// $XDG_DATA_HOME/zelvo/best, else $HOME/.local/share/zelvo/best.

#include <cstdint>
#include <filesystem>

namespace zelvo::best_io {

// The file's path, or empty when neither variable is set and non-empty.
// Reads the environment on every call.
std::filesystem::path best_path();

// The stored best score; 0 when the path is empty, is not a regular file,
// cannot be read or does not start with an unsigned decimal number that fits
// 64 bits.
std::uint64_t load_best(const std::filesystem::path& path);

// Replaces the stored score. Failures are logged as warnings; the old file
// survives any failure.
void save_best(std::uint64_t score);

}  // namespace zelvo::best_io
