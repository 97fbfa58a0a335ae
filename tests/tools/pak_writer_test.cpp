/*
 * Packs lists of named byte blobs with write_pak and checks the result mostly from the reading
 * side. The main path writes the pak to a temporary directory, loads it with AssetStore and
 * compares names, contents, sources and the logged entry count. Other cases compare raw bytes:
 * input order must not affect the output, and an empty list must still give a header. The last
 * case feeds lists that break a limit and expects an exception whose text starts with a given
 * message.
 */
#include "tools/pak_writer.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets_io/asset_store.h"
#include "support/log_capture.h"
#include "support/scoped_fs.h"

namespace zelvo {
namespace {

using bake::PakEntry;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::vector<PakEntry> sample_entries() {
  // 70000 bytes is more than a 16-bit size could hold. The odd factor 31 makes the pattern run
  // through 256 different bytes before it repeats, so shifted data shows up.
  Bytes big(70000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return {
      {"shader.sky.frag", bytes_of("void main() {}\n")},
      {"font.body", big},
      {"empty", {}},
      {"Case", bytes_of("upper")},
      {"case", bytes_of("lower")},
      {std::string("nul\0inside", 10), bytes_of("raw name bytes")},
      {std::string(300, 'n'), bytes_of("long name")},
      {"earth.albedo.face0.mip0", Bytes(8, 0)},
  };
}

TEST(PakWriter, RoundTripsThroughTheGamesReader) {
  test::TempDir dir;
  const auto entries = sample_entries();
  test::write_file(dir / "zelvo.pak", bake::write_pak(entries));

  test::LogCapture log;
  AssetStore store;
  ASSERT_TRUE(store.try_load_pak(dir / "zelvo.pak"));
  EXPECT_TRUE(log.contains("info|asset: loaded 8 entries from " + (dir / "zelvo.pak").string()));
  ASSERT_EQ(store.entries.size(), entries.size());
  for (const auto& e : entries) {
    if (e.name.find('\0') != std::string::npos) continue;  // a C-string key cannot name it; checked below
    const AssetBlob blob = store.read_required(e.name.c_str());
    EXPECT_EQ(blob.data, e.bytes) << e.name;
    EXPECT_EQ(blob.source, (dir / "zelvo.pak").string() + ":" + e.name);
  }
  // The explicit length 10 keeps the bytes after the embedded zero; built from the bare literal,
  // the key would stop at "nul".
  const auto& nul = store.entries.at(std::string("nul\0inside", 10));
  EXPECT_EQ(nul.size, 14u);
}

TEST(PakWriter, SameEntriesInAnyOrderGiveTheSameBytes) {
  auto entries = sample_entries();
  const Bytes first = bake::write_pak(entries);
  std::reverse(entries.begin(), entries.end());
  EXPECT_EQ(bake::write_pak(entries), first);
}

TEST(PakWriter, EmptyListIsAHeaderOnly) {
  const Bytes pak = bake::write_pak({});
  EXPECT_EQ(pak, Bytes({'Z', 'E', 'L', 'V', 'O', 'P', 'K', '1', 0, 0, 0, 0}));
  EXPECT_TRUE(AssetStore::parse_pak(pak).empty());
}

TEST(PakWriter, RefusesWhatTheReaderWouldReject) {
  struct Case {
    const char* label;
    std::vector<PakEntry> entries;
    std::string message;
  };
  std::vector<PakEntry> too_many;
  for (int i = 0; i < 10001; ++i) too_many.push_back({"e" + std::to_string(i), {}});
  const std::vector<Case> cases = {
      {"empty name", {{"", {}}}, "pak: empty asset name"},
      {"duplicate", {{"a", {}}, {"b", {}}, {"a", {1}}}, "pak: duplicate asset name: a"},
      {"name too long", {{std::string(65536, 'x'), {}}}, "pak: asset name longer than 65535 bytes: "},
      {"too many", too_many, "pak: 10001 entries, at most 10000 fit"},
  };
  for (const auto& c : cases) {
    try {
      bake::write_pak(c.entries);
      ADD_FAILURE() << c.label;
    } catch (const std::runtime_error& e) {
      // rfind from position 0 is a prefix test, so a message may go on after the expected text.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.label << ": " << e.what();
    }
  }
  // 65535 is the longest name that fits, one byte less than the refused case above.
  EXPECT_NO_THROW(bake::write_pak({{std::string(65535, 'x'), {}}}));
}

}  // namespace
}  // namespace zelvo
