/*
 * Checks where AssetStore finds its pak and its loose files, and what it logs and throws when they
 * are missing or damaged. The fixture gives each test its own working and program directories,
 * with a hook in place of SDL's base path; tests write files there, load through a new store and
 * compare data, source and log lines. Log lines are mostly compared whole and in order, so a stray
 * warning fails a test just as a missing one does.
 */
#include "assets_io/asset_store.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <SDL3/SDL_filesystem.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "support/log_capture.h"
#include "support/scoped_fs.h"
#include "tools/pak_writer.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes pak_with(const std::string& name, const std::string& data) {
  return bake::write_pak({{name, Bytes(data.begin(), data.end())}});
}

std::string text_of(const AssetBlob& blob) { return std::string(blob.data.begin(), blob.data.end()); }

// fake_base_path reads this on each call, so a test may change it after SetUp.
std::string g_base_path;
std::string fake_base_path() { return g_base_path; }

// A working directory, a program directory and a spare directory of their
// own; ZELVO_ASSET_PAK unset unless a test sets it.
struct AssetStoreTest : ::testing::Test {
  // Comes first because cwd and base are built from it, and is destroyed last, after the members
  // that may still use the directory.
  test::TempDir root;
  fs::path cwd = root / "cwd";
  fs::path base = root / "base";
  std::optional<test::ScopedCurrentDir> in_cwd;
  test::ScopedEnv no_env{"ZELVO_ASSET_PAK", std::nullopt};
  detail::BasePathFn saved_fn = detail::g_asset_base_path_fn;

  void SetUp() override {
    fs::create_directories(cwd);
    fs::create_directories(base);
    in_cwd.emplace(cwd);
    // SDL ends the base path with the platform's separator.
    g_base_path = (base / "").string();
    detail::g_asset_base_path_fn = &fake_base_path;
  }
  void TearDown() override {
    detail::g_asset_base_path_fn = saved_fn;
    // Goes back to the old directory while the temporary one still exists; Windows does not delete
    // a directory that is a process's current one.
    in_cwd.reset();
  }
};

TEST_F(AssetStoreTest, SearchOrderIsEnvThenBasePathThenWorkingDirectory) {
  const fs::path env_pak = root / "env.pak";
  test::write_file(env_pak, pak_with("which", "env"));
  test::write_file(base / "zelvo.pak", pak_with("which", "base"));
  test::write_file(cwd / "zelvo.pak", pak_with("which", "cwd"));

  struct Step {
    std::optional<std::string> env;
    const char* expected;
    std::string loaded_from;
  };
  // A path to a missing file and an empty value both pass on to the base directory. Neither leaves
  // a warning, as the log holds just the loaded line.
  const std::vector<Step> steps = {
      {env_pak.string(), "env", env_pak.string()},
      {(root / "missing.pak").string(), "base", (base / "zelvo.pak").string()},
      {"", "base", (base / "zelvo.pak").string()},
      {std::nullopt, "base", (base / "zelvo.pak").string()},
  };
  for (const auto& s : steps) {
    test::ScopedEnv env("ZELVO_ASSET_PAK", s.env);
    test::LogCapture log;
    AssetStore store;
    store.load_default_pak();
    EXPECT_EQ(text_of(store.read_required("which")), s.expected);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"info|asset: loaded 1 entries from " + s.loaded_from});
  }

  fs::remove(base / "zelvo.pak");
  test::LogCapture log;
  AssetStore store;
  store.load_default_pak();
  EXPECT_EQ(text_of(store.read_required("which")), "cwd");
  // The last candidate is the bare relative name, so the path, the source and the log show no
  // directory.
  EXPECT_EQ(store.pak_path, fs::path("zelvo.pak"));
  EXPECT_EQ(store.read_required("which").source, "zelvo.pak:which");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"info|asset: loaded 1 entries from zelvo.pak"});
}

TEST_F(AssetStoreTest, DamagedCandidatesWarnAndTheNextOneIsTried) {
  const fs::path env_pak = root / "env.pak";
  // The length is given because the text holds zero bytes: 8 bytes of magic and a 4-byte count,
  // low byte first, 0x2711 = 10001. The count is refused before the missing entries are noticed,
  // as the message is about size and not truncation.
  test::write_file(env_pak, std::string("ZELVOPK1\x11\x27\0\0", 12));  // count 10001
  test::write_file(base / "zelvo.pak", std::string());                 // 0 bytes: reads, fails to parse
  test::write_file(cwd / "zelvo.pak", pak_with("ok", "1"));
  test::ScopedEnv env("ZELVO_ASSET_PAK", env_pak.string());
  test::LogCapture log;
  AssetStore store;
  store.load_default_pak();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "warning|asset: failed to load " + env_pak.string() + ": asset pak directory is too large",
                             "warning|asset: failed to load " + (base / "zelvo.pak").string() +
                                 ": invalid asset pak header",
                             "info|asset: loaded 1 entries from zelvo.pak",
                         }));
}

TEST_F(AssetStoreTest, FoldersNamedWithLettersBeyondAscii) {
  // SDL's base path and the environment hand over UTF-8 text: a player's
  // folder of any name holds the pak and the loose files, and the log names
  // it as it is.
  const auto utf8 = [](const fs::path& p) {
    // u8string is UTF-8 on every platform, while string() on Windows uses the ANSI code page,
    // which may lack these letters.
    const std::u8string text = p.u8string();
    return std::string(text.begin(), text.end());
  };
  const fs::path game = root / fs::path(u8"Mein Spiel ñ 游戏 Игра");
  const fs::path data = root / fs::path(u8"数据 Данные");
  test::write_file(game / "zelvo.pak", pak_with("which", "base"));
  test::write_file(data / "zelvo.pak", pak_with("which", "env"));
  test::write_file(game / "assets" / "loose.bin", std::string("loose"));
  g_base_path = utf8(game / "");

  struct Step {
    std::optional<std::string> env;
    const char* expected;
    fs::path loaded_from;
  };
  const Step steps[] = {
      {std::nullopt, "base", game / "zelvo.pak"},
      {utf8(data / "zelvo.pak"), "env", data / "zelvo.pak"},
  };
  for (const Step& s : steps) {
    test::ScopedEnv env("ZELVO_ASSET_PAK", s.env);
    test::LogCapture log;
    AssetStore store;
    store.load_default_pak();
    EXPECT_EQ(store.pak_path, s.loaded_from);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"info|asset: loaded 1 entries from " + utf8(s.loaded_from)});
    const AssetBlob blob = store.read_required("which");
    EXPECT_EQ(text_of(blob), s.expected);
    EXPECT_EQ(blob.source, utf8(s.loaded_from) + ":which");
  }

  AssetStore no_pak;
  const AssetBlob loose = no_pak.read("loose", "assets/loose.bin");
  EXPECT_EQ(text_of(loose), "loose");
  // Compared as paths, since the two strings may use different separators on Windows; the u8string
  // makes path read the bytes as UTF-8.
  EXPECT_EQ(fs::path(std::u8string(loose.source.begin(), loose.source.end())), game / "assets/loose.bin");
}

TEST_F(AssetStoreTest, BasePathThatIsTheWorkingDirectoryTriesItsDamagedPakTwice) {
  g_base_path = (cwd / "").string();
  test::write_file(cwd / "zelvo.pak", std::string("ZELVOPK2\0\0\0\0", 12));
  test::LogCapture log;
  AssetStore store;
  store.load_default_pak();
  // The two candidates name the same file, once with the full path and once relative. They are not
  // merged, so it is read and reported twice.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "warning|asset: failed to load " + (cwd / "zelvo.pak").string() +
                                 ": invalid asset pak header",
                             "warning|asset: failed to load zelvo.pak: invalid asset pak header",
                             "warning|asset: zelvo.pak not found; using loose assets",
                         }));
  EXPECT_TRUE(store.pak_path.empty());
  EXPECT_TRUE(store.pak_bytes.empty());
  EXPECT_TRUE(store.entries.empty());
}

TEST_F(AssetStoreTest, CandidatesThatAreNotRegularFilesArePassedOverSilently) {
  fs::create_directories(base / "zelvo.pak");  // a directory named like the pak
#ifdef _WIN32
  const fs::path fifo = base / "zelvo.pak";  // Windows has no FIFOs: the directory again
#else
  const fs::path fifo = root / "fifo.pak";
  // Opening a FIFO to read waits until something opens it to write, so the store has to look at
  // the file type before it opens the candidate.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
#endif
  test::ScopedEnv env("ZELVO_ASSET_PAK", fifo.string());
  test::LogCapture log;
  AssetStore store;
  store.load_default_pak();  // must not block on the FIFO
  EXPECT_EQ(log.lines(), std::vector<std::string>{"warning|asset: zelvo.pak not found; using loose assets"});
  // A candidate that isn't a regular file gives false, while one that is read and fails to parse
  // throws; load_default_pak warns only for the latter.
  EXPECT_FALSE(store.try_load_pak(fifo));
  EXPECT_FALSE(store.try_load_pak(base / "zelvo.pak"));
  EXPECT_FALSE(store.try_load_pak(root / "absent.pak"));
}

TEST_F(AssetStoreTest, NoBasePathLeavesEnvAndWorkingDirectory) {
  // An empty base path removes that candidate instead of turning into a relative one, so the pak
  // in base stays unseen.
  g_base_path.clear();
  test::write_file(base / "zelvo.pak", pak_with("x", "base"));
  test::LogCapture log;
  AssetStore store;
  store.load_default_pak();
  EXPECT_TRUE(store.entries.empty());
  EXPECT_EQ(AssetStore::loose_candidates("assets/a.png"), std::vector<fs::path>{"assets/a.png"});
}

TEST_F(AssetStoreTest, EmptyDirectoryPakLoadsWithZeroEntries) {
  test::write_file(cwd / "zelvo.pak", std::string("ZELVOPK1\0\0\0\0", 12));
  test::LogCapture log;
  AssetStore store;
  store.load_default_pak();
  EXPECT_TRUE(log.contains("info|asset: loaded 0 entries from zelvo.pak"));
  // The 12 header bytes are held although there are no entries, so an empty entries map doesn't
  // mean that no pak is loaded.
  EXPECT_EQ(store.pak_bytes.size(), 12u);
}

TEST_F(AssetStoreTest, FailedParseLeavesTheHeldPakUntouched) {
  test::write_file(root / "good.pak", pak_with("k", "v"));
  // The count promises one entry but the file ends after the count. The store already holds a good
  // pak, so parsing must finish before any member is replaced.
  test::write_file(root / "bad.pak", std::string("ZELVOPK1\1\0\0\0", 12));
  AssetStore store;
  ASSERT_TRUE(store.try_load_pak(root / "good.pak"));
  try {
    store.try_load_pak(root / "bad.pak");
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "truncated asset pak");
  }
  EXPECT_EQ(store.pak_path, root / "good.pak");
  EXPECT_EQ(text_of(store.read_required("k")), "v");
}

TEST_F(AssetStoreTest, LooseFallbackTriesWorkingDirectoryThenBasePathAndWarnsWhileAPakIsHeld) {
  test::write_file(cwd / "zelvo.pak", pak_with("in.pak", "packed"));
  test::write_file(base / "assets/only_base.txt", "from base");
  test::write_file(base / "assets/both.txt", "base copy");
  test::write_file(cwd / "assets/both.txt", "cwd copy");
  test::write_file(cwd / "assets/empty.txt", "");
  fs::create_directories(cwd / "assets/dir.txt");
  test::write_file(base / "assets/dir.txt", "file behind a directory");
  AssetStore store;
  store.load_default_pak();

  test::LogCapture log;
  const AssetBlob packed = store.read("in.pak", "assets/unused.txt");
  EXPECT_EQ(text_of(packed), "packed");
  EXPECT_EQ(packed.source, "zelvo.pak:in.pak");
  EXPECT_TRUE(log.lines().empty());

  struct Case {
    const char* name;
    const char* loose;
    std::string data;
    std::string source;
  };
  // The empty file counts as found, so its size can't be the test for a miss. The directory named
  // dir.txt in the working directory is passed over, and the file in base is used. Files from the
  // working directory have a relative source, those from base a full one.
  const std::vector<Case> cases = {
      {"both", "assets/both.txt", "cwd copy", "assets/both.txt"},
      {"base", "assets/only_base.txt", "from base", (base / "assets/only_base.txt").string()},
      {"empty", "assets/empty.txt", "", "assets/empty.txt"},
      {"dir", "assets/dir.txt", "file behind a directory", (base / "assets/dir.txt").string()},
  };
  for (const auto& c : cases) {
    log.clear();
    const AssetBlob blob = store.read(c.name, c.loose);
    EXPECT_EQ(text_of(blob), c.data) << c.name;
    EXPECT_EQ(blob.source, c.source) << c.name;
    EXPECT_EQ(log.lines(), std::vector<std::string>{"warning|asset: " + std::string(c.name) +
                                                    " not found in zelvo.pak, falling back to " + c.loose});
  }

  log.clear();
  try {
    store.read("gone", "assets/gone.txt");
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "asset not found: gone (fallback: assets/gone.txt)");
  }
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"warning|asset: gone not found in zelvo.pak, falling back to assets/gone.txt"});

  try {
    // The name is also a real loose file, which shows that read_required does not fall back to
    // one.
    store.read_required("assets/both.txt");
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "required asset not in pak: assets/both.txt");
  }
}

TEST_F(AssetStoreTest, WithoutAPakReadsGoToLooseFilesSilentlyAndRequiredReadsFail) {
  test::write_file(cwd / "assets/f.txt", "loose");
  test::LogCapture log;
  AssetStore store;
  EXPECT_EQ(text_of(store.read("f", "assets/f.txt")), "loose");
  // With no pak loaded a loose read is the normal way, so no warning is due.
  EXPECT_TRUE(log.lines().empty());
  try {
    store.read_required("shader.sky.vert");
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "asset pak not loaded; required asset missing: shader.sky.vert");
  }
}

TEST_F(AssetStoreTest, ReleaseDropsThePakButKeepsItsPathAndEarlierBlobs) {
  test::write_file(cwd / "zelvo.pak", pak_with("font.body", "pak font"));
  test::write_file(cwd / "assets/fonts/f.ttf", "loose font");
  AssetStore store;
  store.load_default_pak();
  // Read before release and compared after it: the blob must own its bytes, as a view into
  // pak_bytes would be left dangling.
  const AssetBlob before = store.read("font.body", "assets/fonts/f.ttf");
  store.release();
  EXPECT_EQ(text_of(before), "pak font");
  EXPECT_EQ(store.pak_path, fs::path("zelvo.pak"));
  EXPECT_TRUE(store.pak_bytes.empty());
  // clear() alone would keep the memory; zero capacity shows that it was given back.
  EXPECT_EQ(store.pak_bytes.capacity(), 0u);
  EXPECT_TRUE(store.entries.empty());

  test::LogCapture log;
  const AssetBlob after = store.read("font.body", "assets/fonts/f.ttf");
  EXPECT_EQ(text_of(after), "loose font");
  EXPECT_EQ(after.source, "assets/fonts/f.ttf");
  // pak_path is still set here, so the missing-entry warning can't depend on it.
  EXPECT_TRUE(log.lines().empty()) << log.text();
  // The inner catch checks the message and throws again, so that EXPECT_THROW can see that
  // something was thrown at all.
  EXPECT_THROW(
      {
        try {
          store.read_required("font.body");
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "asset pak not loaded; required asset missing: font.body");
          throw;
        }
      },
      std::runtime_error);
}

TEST_F(AssetStoreTest, ZeroSizeEntryAtTheEndOfTheFileReadsAsEmpty) {
  test::write_file(cwd / "zelvo.pak", bake::write_pak({{"a", {}}, {"b", {1, 2}}, {"c", {}}}));
  AssetStore store;
  store.load_default_pak();
  // An entry of no bytes may start exactly at the end of the file, so the bounds check must allow
  // an offset equal to the size there.
  EXPECT_EQ(store.entries.at("c").offset, store.pak_bytes.size());
  EXPECT_TRUE(store.read_required("c").data.empty());
  EXPECT_EQ(store.read_required("b").data, (Bytes{1, 2}));
}

TEST(AssetStoreLoose, CandidatesFollowTheProgramsOwnDirectory) {
  // Runs without the fixture, so the candidates follow SDL's real base path. It may be null, and
  // then the relative candidate is the only one.
  const char* base_path = SDL_GetBasePath();
  const std::string base = base_path != nullptr ? base_path : "";
  const auto candidates = AssetStore::loose_candidates("assets/fonts/x.ttf");
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(candidates[0], fs::path("assets/fonts/x.ttf"));
  if (base.empty()) {
    EXPECT_EQ(candidates.size(), 1u);
  } else {
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[1], fs::path(base) / "assets/fonts/x.ttf");
  }
}

}  // namespace
}  // namespace zelvo
