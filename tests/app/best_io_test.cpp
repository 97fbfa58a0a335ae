#include "app/best_io.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/log_capture.h"
#include "support/scoped_fs.h"

namespace zelvo::best_io {
namespace {

using test::ScopedEnv;
using test::TempDir;

std::string read_all(const std::filesystem::path& p) {
  const auto bytes = test::read_file(p);
  return std::string(bytes.begin(), bytes.end());
}

void write_all(const std::filesystem::path& p, const std::string& text) { test::write_file(p, text); }

TEST(BestPath, EnvironmentRules) {
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/tmp/x");
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(best_path(), std::filesystem::path("/tmp/x/zelvo/best"));
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", "");
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(best_path(), std::filesystem::path("/home/u/.local/share/zelvo/best"));
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", "");
    EXPECT_TRUE(best_path().empty());
  }
}

TEST(BestFile, NothingPersistedWithoutADirectory) {
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  test::LogCapture log;
  save_best(77);
  EXPECT_TRUE(log.contains("warning|best_io: no XDG_DATA_HOME or HOME; best=77 not persisted"));
  EXPECT_EQ(load_best(best_path()), 0u);
}

TEST(BestFile, RoundTripCreatesDirectoriesAndReplacesLongerContent) {
  TempDir dir;
  ScopedEnv xdg("XDG_DATA_HOME", (dir.path() / "a" / "b").string());
  const auto file = dir.path() / "a" / "b" / "zelvo" / "best";
  write_all(file, "99999999999999\nsecond line\n");
  save_best(1234);
  EXPECT_EQ(read_all(file), "1234\n");
  EXPECT_EQ(load_best(file), 1234u);
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
  std::filesystem::remove_all(dir.path() / "a");
  save_best(18446744073709551615ull);
  EXPECT_EQ(load_best(file), 18446744073709551615ull);
}

TEST(BestFile, DamagedContentReadsAsZero) {
  TempDir dir;
  const auto file = dir.path() / "best";
  struct Case {
    const char* text;
    std::uint64_t value;
  };
  const Case cases[] = {
      {"1234\n", 1234},
      {"   42\nmore", 42},
      {"7abc", 7},
      {"abc7", 0},
      {"", 0},
      {"-1\n", 0},
      {"+5\n", 0},
      {"123456789012345678901\n", 0},  // 21 digits: beyond 64 bits
  };
  for (const Case& c : cases) {
    write_all(file, c.text);
    EXPECT_EQ(load_best(file), c.value) << '"' << c.text << '"';
  }
  EXPECT_EQ(load_best(dir.path() / "missing"), 0u);
  EXPECT_EQ(load_best(dir.path()), 0u);  // a directory
  EXPECT_EQ(load_best({}), 0u);
}

TEST(BestFile, PipeAtTheBestFileReadsAsZeroWithoutWaitingForAWriter) {
  TempDir dir;
  const auto pipe = dir.path() / "best";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Opening the pipe to read would block start-up until some writer came.
  // This thread plays that writer, so a read that opens the pipe ends with
  // its number instead of hanging the test.
  std::atomic<bool> done{false};
  std::thread writer([&] {
    while (!done) {
      const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);  // only succeeds with a reader
      if (fd >= 0) {
        const bool written = ::write(fd, "999\n", 4) == 4;
        ::close(fd);
        EXPECT_TRUE(written);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  EXPECT_EQ(load_best(pipe), 0u);
  done = true;
  writer.join();
}

TEST(BestFile, FailedWriteKeepsTheOldScore) {
  // The write goes to a sibling first; make that impossible (a directory in
  // its place works for root too, unlike permission bits).
  TempDir dir;
  ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  const auto file = dir.path() / "zelvo" / "best";
  write_all(file, "500\n");
  std::filesystem::create_directories(dir.path() / "zelvo" / "best.tmp");
  test::LogCapture log;
  save_best(900);
  EXPECT_NE(log.text().find("warning|best_io: open("), std::string::npos);
  EXPECT_EQ(read_all(file), "500\n");
  EXPECT_EQ(load_best(file), 500u);
}

TEST(BestFile, RefusedTargetsAreNamedAndLeftUnchanged) {
  // The user's read-only best file and a directory standing at its name both
  // refuse the save: one warning that names the best file, nothing written.
  enum class Blocker { ReadOnlyFile, Directory, TempIsDirectory };
  for (const Blocker blocker : {Blocker::ReadOnlyFile, Blocker::Directory, Blocker::TempIsDirectory}) {
    TempDir dir;
    ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
    const auto file = dir.path() / "zelvo" / "best";
    switch (blocker) {
      case Blocker::ReadOnlyFile:
        write_all(file, "500\n");
        std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
        break;
      case Blocker::Directory:
        std::filesystem::create_directories(file);
        break;
      case Blocker::TempIsDirectory:
        write_all(file, "500\n");
        std::filesystem::create_directories(file.string() + ".tmp");
        break;
    }
    test::LogCapture log;
    save_best(900);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u) << static_cast<int>(blocker) << ": " << log.text();
    EXPECT_EQ(lines[0], "warning|best_io: open(" + file.string() + ") for write failed");
    if (blocker == Blocker::Directory) {
      EXPECT_TRUE(std::filesystem::is_directory(file));
      EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
    } else {
      EXPECT_EQ(read_all(file), "500\n");
      EXPECT_EQ(load_best(file), 500u);
    }
    if (blocker == Blocker::ReadOnlyFile) {
      EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
    }
  }
}

TEST(BestFile, BestFileThatIsALinkKeepsTheLinkAndUpdatesItsTarget) {
  // A best file kept elsewhere (a synced folder) and linked into the data
  // directory: the new score goes to the linked file, and the link stays.
  for (const bool relative : {false, true}) {
    TempDir dir;
    ScopedEnv xdg("XDG_DATA_HOME", (dir.path() / "data").string());
    const auto target = dir.path() / "synced" / "zelvo-best";
    const auto link = dir.path() / "data" / "zelvo" / "best";
    write_all(target, "500\n");
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink(relative ? std::filesystem::path("../../synced/zelvo-best") : target,
                                    link);
    test::LogCapture log;
    save_best(900);
    EXPECT_TRUE(log.lines().empty()) << log.text();
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << "relative link: " << relative;
    EXPECT_EQ(read_all(target), "900\n") << "relative link: " << relative;
    EXPECT_EQ(load_best(best_path()), 900u);
    EXPECT_FALSE(std::filesystem::exists(link.string() + ".tmp"));
    EXPECT_FALSE(std::filesystem::exists(target.string() + ".tmp"));
  }
}

TEST(BestFile, UncreatableDirectoryIsReported) {
  TempDir dir;
  write_all(dir.path() / "blocker", "x");
  ScopedEnv xdg("XDG_DATA_HOME", (dir.path() / "blocker").string());
  test::LogCapture log;
  save_best(5);
  EXPECT_NE(log.text().find("warning|best_io: create_directories("), std::string::npos);
  EXPECT_EQ(read_all(dir.path() / "blocker"), "x");
}

TEST(BestFile, TargetThatIsADirectoryIsReportedAndLeftAlone) {
  TempDir dir;
  ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  std::filesystem::create_directories(dir.path() / "zelvo" / "best");
  test::LogCapture log;
  save_best(3);
  EXPECT_NE(log.text().find("warning|best_io: "), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "zelvo" / "best"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "zelvo" / "best.tmp"));
}

}  // namespace
}  // namespace zelvo::best_io
