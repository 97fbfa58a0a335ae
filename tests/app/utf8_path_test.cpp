#include "app/utf8_path.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#ifdef _WIN32
#include "app/windows_api.h"
#endif

namespace zelvo {
namespace {

std::string bytes(std::u8string_view text) { return std::string(text.begin(), text.end()); }

TEST(Utf8Path, NamesOfAnyLetterRoundTrip) {
  // Each name is what the standard library makes of the same UTF-8 text, so
  // on Windows the path holds the letters themselves, not their bytes read in
  // the ANSI code page. The emoji takes a surrogate pair there.
  const std::u8string_view names[] = {
      u8"plain/zelvo.pak", u8"Mein Spiel ñ/zelvo.pak", u8"游戏 Игра", u8"数据 Данные/zelvo/best", u8"🚀 ship", u8"",
  };
  for (const std::u8string_view name : names) {
    const std::filesystem::path expected(name);
    EXPECT_EQ(path_from_utf8(bytes(name)), expected) << bytes(name);
    EXPECT_EQ(path_to_utf8(expected), bytes(name)) << bytes(name);
  }
}

TEST(Utf8Path, TextThatIsNotUtf8NeitherThrowsNorIsLost) {
#ifdef _WIN32
  // Bytes that are not UTF-8, and a name holding half a surrogate pair (which
  // Windows allows), become U+FFFD instead of throwing as the standard
  // library's conversions do.
  EXPECT_EQ(path_from_utf8("a\xff" "b"), std::filesystem::path(L"a\xFFFD" L"b"));
  EXPECT_EQ(path_to_utf8(std::filesystem::path(std::wstring(L"a") + wchar_t(0xD800) + L"b")), "a\xEF\xBF\xBD" "b");
#else
  // File names are bytes here: any of them pass through unchanged.
  const std::string raw = "a\xff\xfe" "b";
  EXPECT_EQ(path_from_utf8(raw).native(), raw);
  EXPECT_EQ(path_to_utf8(std::filesystem::path(raw)), raw);
#endif
}

#ifdef _WIN32
// Whether the system reads `text` as well-formed UTF-8.
bool is_utf8(std::string_view text) {
  return text.empty() || ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                               static_cast<int>(text.size()), nullptr, 0) > 0;
}
#endif

TEST(ErrorText, SystemErrorsReadAsTheSystemWordsThemInUtf8) {
#ifdef _WIN32
  // The standard library's message() hands the system's text over in the
  // ANSI code page: in Russian or French that is not UTF-8, and the log and
  // the UTF-8 console show it garbled. ZELVO_TEST_UI_LANGUAGE names the
  // language a run expects the system to speak (wine takes it from the
  // locale), so a run meant to be in another language cannot pass in English.
  const DWORD codes[] = {ERROR_ACCESS_DENIED, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_DISK_FULL,
                         ERROR_SHARING_VIOLATION};
  for (const DWORD code : codes) {
    const std::string text = error_to_utf8({static_cast<int>(code), std::system_category()});
    wchar_t* raw = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<LPWSTR>(&raw), 0, nullptr);
    ASSERT_GT(length, 0u) << code;
    const std::wstring system_text(raw, length);
    ::LocalFree(raw);
    ASSERT_FALSE(text.empty()) << code;
    EXPECT_TRUE(is_utf8(text)) << code << ": " << text;
    // The system's own sentence, less its closing full stop and line break.
    EXPECT_EQ(system_text.rfind(wide_from_utf8(text), 0), 0u) << code << ": " << text;
    EXPECT_TRUE(text.back() != '.' && text.back() != '\n' && text.back() != '\r') << code << ": " << text;
  }
  if (const char* language = std::getenv("ZELVO_TEST_UI_LANGUAGE"); language != nullptr && *language != '\0') {
    wchar_t name[16] = {};
    ASSERT_GT(::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, name, 16), 0);
    EXPECT_EQ(utf8_from_wide(name), language) << "the system speaks another language than this run expects";
    const std::string denied = error_to_utf8({ERROR_ACCESS_DENIED, std::system_category()});
    EXPECT_TRUE(std::any_of(denied.begin(), denied.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        << "no letter beyond ASCII in \"" << denied << "\"";
  }
  // A code the system has no text for still names itself.
  EXPECT_EQ(error_to_utf8({0x3FFFFFFF, std::system_category()}), "system error 1073741823");
#endif
  // The portable codes read as the standard library words them, everywhere.
  const std::error_code portable = std::make_error_code(std::errc::no_such_file_or_directory);
  EXPECT_EQ(error_to_utf8(portable), portable.message());
}

}  // namespace
}  // namespace zelvo
