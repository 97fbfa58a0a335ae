#pragma once
// The best score on disk: one decimal number and a newline in
// $XDG_DATA_HOME/zelvo/best, else $HOME/.local/share/zelvo/best.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace zelvo::best_io {

// The file's path, or empty when neither variable is set and non-empty.
// Reads the environment on every call.
std::filesystem::path best_path();

// The stored best score; 0 when the path is empty, is not a regular file,
// cannot be read or does not start with an unsigned decimal number that fits
// 64 bits.
std::uint64_t load_best(const std::filesystem::path& path);

// Replaces the stored score. Failures are logged as warnings; the old file
// survives any failure, and so does a file whose score cannot be read.
// Saves racing each other (threads or processes) leave one whole score. A
// save also removes the temporary files that saves killed part-way left
// beside the file, once they are a few minutes old.
void save_best(std::uint64_t score);

namespace detail {

// Creates `path` as a new file (never an existing one, never through a
// link standing at that name), writes `bytes` and flushes them to the disk.
// On failure nothing stays behind at `path` that this call created; `ec` is
// std::errc::file_exists when the name was already taken.
bool write_new_file(const std::filesystem::path& path, std::string_view bytes, std::error_code& ec);

}  // namespace detail

}  // namespace zelvo::best_io
