#pragma once
// Paths to and from UTF-8 text. SDL and the environment hand over UTF-8, and
// the log prints it. On Windows a std::string path is read in the ANSI code
// page, which garbles (or cannot hold) most letters beyond ASCII, so every
// path made from text and every path put into text goes through here. On
// other systems the bytes pass unchanged.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace zelvo {

// The path named by UTF-8 text. On Windows invalid UTF-8 becomes U+FFFD.
std::filesystem::path path_from_utf8(std::string_view text);

// The path as UTF-8 text, for logs and messages. Never throws on a name the
// code page cannot hold; on Windows a lone surrogate becomes U+FFFD.
std::string path_to_utf8(const std::filesystem::path& path);

// A system error's text as UTF-8, for logs and messages. On Windows the
// standard library formats it in the ANSI code page, which garbles the
// system's own text in any language but English, so it is asked for in wide
// characters; elsewhere, and for the portable error codes, it is ec.message().
std::string error_to_utf8(const std::error_code& ec);

#ifdef _WIN32
std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);
#endif

}  // namespace zelvo
