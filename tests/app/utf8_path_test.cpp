#include "app/utf8_path.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zelvo
