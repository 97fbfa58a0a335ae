/*
 * Builds pak files byte by byte and checks which ones parse_pak_directory accepts, what it
 * returns, and which error it raises. The builders append to one byte vector in file order: a
 * 12-byte header, then entry records with their names, then data. Because they do no validation, a
 * test can write counts, lengths and ranges that contradict the bytes present. Error messages are
 * compared exactly, so both their wording and the order of the parser's checks are pinned here.
 */
#include "assets_io/pak_format.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low width bytes of v, least significant first, so put(b, 0x0102, 2) appends 02 then
// 01. The width must not exceed 8, as a larger one would shift a 64-bit value by 64 or more.
void put(Bytes& b, std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The count is taken as given and not tied to the entries appended later, which lets tests claim
// more entries than exist. The result is 8 + 4 = 12 bytes, the base of the offsets worked out
// below.
Bytes header(std::uint32_t count) {
  Bytes b{'Z', 'E', 'L', 'V', 'O', 'P', 'K', '1'};
  put(b, count, 4);
  return b;
}

// An entry takes 20 fixed bytes plus its name. SIZE_MAX as name_length means "use the real
// length"; another value is written as is, while the bytes appended still come from name, so the
// two can disagree.
void entry(Bytes& b, const std::string& name, std::uint64_t offset, std::uint64_t size,
           std::uint16_t flags = 0, std::size_t name_length = SIZE_MAX) {
  put(b, name_length == SIZE_MAX ? name.size() : name_length, 2);
  put(b, flags, 2);
  put(b, offset, 8);
  put(b, size, 8);
  b.insert(b.end(), name.begin(), name.end());
}

// A well-formed two-entry pak: "a" -> "xyz", "B" -> "" (empty).
Bytes good_pak() {
  Bytes b = header(2);
  // A one-letter name makes an entry 20 + 1 = 21 bytes, so the data starts at 12 + 21 + 21 = 54
  // and the whole file is 57 bytes long.
  const std::uint64_t data = 12 + 21 + 21;
  entry(b, "a", data, 3);
  entry(b, "B", data + 3, 0);
  b.insert(b.end(), {'x', 'y', 'z'});
  return b;
}

// Only std::runtime_error is turned into text. An exception of another kind escapes and fails the
// calling test instead of being compared with a message.
std::string parse_error(const Bytes& b) {
  try {
    parse_pak_directory(b);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "accepted";
}

TEST(PakFormat, ParsesNamesAndRangesOfAWellFormedPak) {
  const Bytes b = good_pak();
  const PakDirectory d = parse_pak_directory(b);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d.at("a").offset, 54u);
  EXPECT_EQ(d.at("a").size, 3u);
  EXPECT_EQ(d.at("B").offset, 57u);  // offset == file size, size 0: valid
  EXPECT_EQ(d.at("B").size, 0u);
  EXPECT_EQ(d.count("b"), 0u) << "names are case-sensitive";
}

struct DamageCase {
  const char* label;
  std::function<Bytes()> make;
  const char* expected;  // exact message, or "accepted"
};

TEST(PakFormat, DamagedPaksFailWithTheFirstCheckThatTrips) {
  // Where a pak has two faults, the expected message shows which check runs first: flags and range
  // both come before the name bytes are read. Sizes near a limit follow from 12 + 20 + name
  // length, so a single entry "n" gives a 33-byte file, where offset 34 or range 30 + 4 is one too
  // far.
  const std::vector<DamageCase> cases = {
      {"empty file", [] { return Bytes{}; }, "invalid asset pak header"},
      {"11 bytes", [] { Bytes b = header(0); b.pop_back(); return b; }, "invalid asset pak header"},
      {"bad magic first byte", [] { Bytes b = header(0); b[0] = 'z'; return b; }, "invalid asset pak header"},
      {"bad magic last byte", [] { Bytes b = header(0); b[7] = '2'; return b; }, "invalid asset pak header"},
      {"count 0, nothing else", [] { return header(0); }, "accepted"},
      {"count 0 ignores garbage after", [] { Bytes b = header(0); b.push_back(0xff); return b; }, "accepted"},
      {"count 10001", [] { return header(10001); }, "asset pak directory is too large"},
      {"count 0xffffffff", [] { return header(0xffffffffu); }, "asset pak directory is too large"},
      {"count 10000, no entries", [] { return header(10000); }, "truncated asset pak"},
      {"count over entries present", [] { Bytes b = good_pak(); b[8] = 3; return b; }, "truncated asset pak"},
      {"1 byte of entry", [] { Bytes b = header(1); b.push_back(1); return b; }, "truncated asset pak"},
      {"entry header cut in size",
       [] { Bytes b = header(1); entry(b, "", 0, 0); b.resize(b.size() - 1); return b; },
       "truncated asset pak"},
      {"flags non-zero", [] { Bytes b = header(1); entry(b, "n", 0, 0, 1); return b; },
       "unsupported asset pak entry flags"},
      {"flags checked before a cut-short name",
       [] { Bytes b = header(1); entry(b, "", 0, 0, 0x8000, 5); return b; },
       "unsupported asset pak entry flags"},
      {"name length 0", [] { Bytes b = header(1); entry(b, "", 0, 0); return b; }, "empty asset name in pak"},
      {"offset past the end", [] { Bytes b = header(1); entry(b, "n", 34, 0); return b; },
       "asset pak entry points outside the file"},
      {"size past the end", [] { Bytes b = header(1); entry(b, "n", 30, 4); return b; },
       "asset pak entry points outside the file"},
      {"offset + size wraps around",
       [] { Bytes b = header(1); entry(b, "n", 1, 0xffffffffffffffffull); return b; },
       "asset pak entry points outside the file"},
      {"huge offset", [] { Bytes b = header(1); entry(b, "n", 0xffffffffffffffffull, 1); return b; },
       "asset pak entry points outside the file"},
      {"range checked before a cut-short name",
       [] { Bytes b = header(1); entry(b, "", 0, 1000, 0, 3); return b; },
       "asset pak entry points outside the file"},
      {"name cut short", [] { Bytes b = header(1); entry(b, "ab", 0, 0, 0, 3); return b; }, "truncated asset pak"},
      {"duplicate name", [] { Bytes b = header(2); entry(b, "n", 0, 0); entry(b, "n", 0, 1); return b; },
       "duplicate asset name in pak"},
      {"names differing in case", [] { Bytes b = header(2); entry(b, "n", 0, 0); entry(b, "N", 0, 0); return b; },
       "accepted"},
      {"overlapping ranges and one over the header",
       [] { Bytes b = header(2); entry(b, "x", 0, 20); entry(b, "y", 5, 20); return b; }, "accepted"},
      {"whole file as one entry", [] { Bytes b = header(1); entry(b, "w", 0, 33); return b; }, "accepted"},
      {"trailing bytes after the last name",
       [] { Bytes b = good_pak(); b.insert(b.end(), 100, 0xee); return b; }, "accepted"},
  };
  for (const auto& c : cases) {
    // The input is built only here, when its case runs, and the label identifies the row if the
    // comparison fails.
    EXPECT_EQ(parse_error(c.make()), c.expected) << c.label;
  }
}

TEST(PakFormat, CountAtTheLimitIsAccepted) {
  Bytes b = header(kPakMaxEntries);
  // The index makes the names distinct, since a repeated name would be rejected before the limit
  // could be shown to hold. Offset 12 with size 0 stays inside the file for all of them.
  for (std::uint32_t i = 0; i < kPakMaxEntries; ++i) entry(b, "e" + std::to_string(i), 12, 0);
  EXPECT_EQ(parse_pak_directory(b).size(), kPakMaxEntries);
}

TEST(PakFormat, EveryRangeOfAnAcceptedPakLiesInsideTheFile) {
  // Ranges at the edges: offset == size, size == file, both 0.
  Bytes b = header(3);
  entry(b, "end", 0, 0);
  entry(b, "all", 0, 0);
  entry(b, "tail", 0, 0);
  // Three-letter names make each entry 23 bytes, so n is 12 + 3 * 23 = 81.
  const std::uint64_t n = b.size();
  // Patch offsets/sizes now that the file size is known.
  auto patch = [&b](std::size_t entry_start, std::uint64_t off, std::uint64_t size) {
    // Within an entry the offset field starts at byte 4, after name length and flags, and the size
    // field at byte 12. Patching overwrites in place, so n stays valid.
    for (int i = 0; i < 8; ++i) b[entry_start + 4 + i] = static_cast<std::uint8_t>(off >> (8 * i));
    for (int i = 0; i < 8; ++i) b[entry_start + 12 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  };
  patch(12, n, 0);
  patch(12 + 23, 0, n);
  patch(12 + 23 + 23, n - 1, 1);
  const PakDirectory d = parse_pak_directory(b);
  for (const auto& [name, r] : d) {
    EXPECT_LE(r.offset, n) << name;
    // Comparing with n - r.offset avoids the sum offset + size, which could wrap around and look
    // small.
    EXPECT_LE(r.size, n - r.offset) << name;
  }
  EXPECT_EQ(d.at("all").size, n);
}

}  // namespace
}  // namespace zelvo
