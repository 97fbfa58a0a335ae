#include "app/best_io.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include "app/windows_api.h"
#else
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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

// The file as the game writes it: the number and a text-mode newline.
std::string stored(std::uint64_t score) {
#ifdef _WIN32
  return std::to_string(score) + "\r\n";
#else
  return std::to_string(score) + "\n";
#endif
}

// Sorted names in `dir`: a save leaves nothing beside the best file.
std::vector<std::string> entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

using Names = std::vector<std::string>;

// A link at `link` leading to the file `target`; false where the system made
// none (on Windows a link needs developer mode or a privilege, and wine
// reports success without making one).
bool make_file_link(const std::filesystem::path& target, const std::filesystem::path& link) {
#ifdef _WIN32
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  if (!::CreateSymbolicLinkW(link.c_str(), target.c_str(), kUnprivileged)) return false;
  const DWORD attributes = ::GetFileAttributesW(link.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
  std::filesystem::create_symlink(target, link);
  return true;
#endif
}

#ifndef _WIN32
// Runs `body` in a forked child; true when it returned true. The child ends
// with _exit so nothing of the test program's own shutdown runs twice.
pid_t start_child(const std::function<bool()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body() ? 0 : 1);
  return pid;
}

bool child_succeeded(pid_t pid) {
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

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
  EXPECT_EQ(read_all(file), stored(1234));
  EXPECT_EQ(load_best(file), 1234u);
  EXPECT_EQ(entries(file.parent_path()), Names{"best"});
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
#ifdef _WIN32
  GTEST_SKIP() << "named pipes cannot stand in the file system on Windows";
#else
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
#endif
}

TEST(BestFile, FailedWriteKeepsTheOldScoreAndLeavesNoTemporaryFile) {
#ifdef _WIN32
  GTEST_SKIP() << "a file size limit that makes writes fail exists only on POSIX systems";
#else
  // A file size limit makes the new file's write fail part way, for root
  // too; the child process carries the limit so the test program does not.
  for (const rlim_t limit : {rlim_t{0}, rlim_t{2}}) {
    TempDir dir;
    ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
    const auto file = dir.path() / "zelvo" / "best";
    write_all(file, "500\n");
    std::string log_text;
    const pid_t child = start_child([&] {
      std::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG
      const rlimit rl{limit, limit};
      if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return false;
      test::LogCapture log;
      save_best(900000);
      const auto lines = log.lines();
      return lines.size() == 1 && lines[0].starts_with("warning|best_io: write(" + file.string() + ".tmp.");
    });
    EXPECT_TRUE(child_succeeded(child)) << "limit " << limit;
    EXPECT_EQ(read_all(file), "500\n") << "limit " << limit;
    EXPECT_EQ(entries(file.parent_path()), Names{"best"}) << "limit " << limit;
  }
#endif
}

TEST(BestFile, RefusedTargetsAreNamedAndLeftUnchanged) {
  // The user's read-only best file, a directory standing at its name and a
  // file whose score cannot be read all refuse the save: one warning that
  // names the best file, nothing written. The unreadable file carries no
  // owner read permission, which the save honours even for root (whom the
  // bits do not stop reading).
  enum class Blocker { ReadOnlyFile, Directory, UnreadableFile };
  using std::filesystem::perms;
  for (const Blocker blocker : {Blocker::ReadOnlyFile, Blocker::Directory, Blocker::UnreadableFile}) {
#ifdef _WIN32
    if (blocker == Blocker::UnreadableFile) continue;  // Windows files cannot drop read permission this way
#endif
    TempDir dir;
    ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
    const auto file = dir.path() / "zelvo" / "best";
    std::string expected = "warning|best_io: open(" + file.string() + ") for write failed";
    switch (blocker) {
      case Blocker::ReadOnlyFile:
        write_all(file, "500\n");
        std::filesystem::permissions(file, perms::owner_read | perms::group_read | perms::others_read);
        break;
      case Blocker::Directory:
        std::filesystem::create_directories(file);
        break;
      case Blocker::UnreadableFile:
        write_all(file, "500\n");
        std::filesystem::permissions(file, perms::owner_write);
        expected = "warning|best_io: open(" + file.string() + ") for read failed; its score is unknown and is kept";
        break;
    }
    test::LogCapture log;
    save_best(900);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u) << static_cast<int>(blocker) << ": " << log.text();
    EXPECT_EQ(lines[0], expected);
    EXPECT_EQ(entries(file.parent_path()), Names{"best"}) << static_cast<int>(blocker);
    if (blocker == Blocker::Directory) {
      EXPECT_TRUE(std::filesystem::is_directory(file));
    } else {
      std::filesystem::permissions(file, perms::owner_read | perms::owner_write);
      EXPECT_EQ(read_all(file), "500\n") << static_cast<int>(blocker);
      EXPECT_EQ(load_best(file), 500u) << static_cast<int>(blocker);
    }
  }
}

TEST(BestFile, NewFileIsCreatedExclusivelyAndNeverThroughALink) {
  // Whatever stands at the name already (a file, a directory, a link to a
  // file or a link leading nowhere) is left as it was, and the caller learns
  // the name is taken so it can pick another.
  enum class Planted { Nothing, File, Directory, LinkToFile, DanglingLink };
  for (const Planted planted :
       {Planted::Nothing, Planted::File, Planted::Directory, Planted::LinkToFile, Planted::DanglingLink}) {
#ifdef _WIN32
    // Making a link on Windows needs a privilege a test cannot count on.
    if (planted == Planted::LinkToFile || planted == Planted::DanglingLink) continue;
#endif
    const int c = static_cast<int>(planted);
    TempDir dir;
    const auto name = dir.path() / "best.tmp.x";
    const auto victim = dir.path() / "victim";
    switch (planted) {
      case Planted::Nothing:
        break;
      case Planted::File:
        write_all(name, "500\n");
        break;
      case Planted::Directory:
        std::filesystem::create_directory(name);
        break;
      case Planted::LinkToFile:
        write_all(victim, "500\n");
        std::filesystem::create_symlink(victim, name);
        break;
      case Planted::DanglingLink:
        std::filesystem::create_symlink(victim, name);
        break;
    }
    std::error_code ec;
    const bool created = detail::write_new_file(name, "900\n", ec);
    switch (planted) {
      case Planted::Nothing: {
        EXPECT_TRUE(created) << ec.message();
        EXPECT_EQ(read_all(name), "900\n");
#ifndef _WIN32
        // The mode a plain stream would have given the file.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        struct stat st {};
        ASSERT_EQ(::stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
#endif
        break;
      }
      case Planted::File:
        EXPECT_FALSE(created);
        EXPECT_EQ(ec, std::errc::file_exists) << ec.message();
        EXPECT_EQ(read_all(name), "500\n");
        break;
      case Planted::Directory:
        EXPECT_FALSE(created);
        EXPECT_EQ(ec, std::errc::file_exists) << ec.message();
        EXPECT_TRUE(std::filesystem::is_directory(name));
        break;
      case Planted::LinkToFile:
      case Planted::DanglingLink:
        EXPECT_FALSE(created) << c;
        EXPECT_EQ(ec, std::errc::file_exists) << c << ": " << ec.message();
        EXPECT_TRUE(std::filesystem::is_symlink(name)) << c;
        if (planted == Planted::LinkToFile) {
          EXPECT_EQ(read_all(victim), "500\n");
        } else {
          EXPECT_FALSE(std::filesystem::exists(victim));
        }
        break;
    }
  }
}

TEST(BestFile, LeftoversAtTheOldTemporaryNameNeitherBlockNorAreWrittenThrough) {
  // Older saves wrote through "best.tmp"; a directory left there, or a link
  // planted there, must not stop a save nor receive it.
  for (const bool link : {false, true}) {
#ifdef _WIN32
    if (link) continue;  // making a link needs a privilege on Windows
#endif
    TempDir dir;
    ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
    const auto file = dir.path() / "zelvo" / "best";
    const auto victim = dir.path() / "victim";
    write_all(file, "500\n");
    write_all(victim, "victim\n");
    if (link) {
      std::filesystem::create_symlink(victim, file.string() + ".tmp");
    } else {
      std::filesystem::create_directory(file.string() + ".tmp");
    }
    test::LogCapture log;
    save_best(900);
    EXPECT_TRUE(log.lines().empty()) << log.text();
    EXPECT_EQ(read_all(file), stored(900));
    EXPECT_EQ(read_all(victim), "victim\n");
    EXPECT_EQ(entries(file.parent_path()), (Names{"best", "best.tmp"}));
  }
}

TEST(BestFile, RacingSavesLeaveOneWholeScore) {
  // Games ending a run at the same moment. Scores of different lengths show
  // a garbled file ("22\n1111\n" reads as 22); a reader checks the file
  // throughout, and every save must succeed.
  constexpr int kWorkers = 8;
  constexpr int kSaves = 40;
  const auto score_of = [](int worker, int save) {
    return std::stoull(std::string(static_cast<std::size_t>(1 + (worker * 7 + save) % 19), static_cast<char>('1' + worker)));
  };
  std::set<std::string> valid{stored(1)};
  for (int w = 0; w < kWorkers; ++w) {
    for (int i = 0; i < kSaves; ++i) valid.insert(stored(score_of(w, i)));
  }
  const auto saves = [&](int worker) {
    for (int i = 0; i < kSaves; ++i) save_best(score_of(worker, i));
  };

  enum class Racers { Threads, Processes };
  for (const Racers racers : {Racers::Threads, Racers::Processes}) {
    const int r = static_cast<int>(racers);
    TempDir dir;
    ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
    const auto file = dir.path() / "zelvo" / "best";
    write_all(file, stored(1));

    std::atomic<bool> done{false};
    std::set<std::string> bad;
    // The reader pauses between reads: on Windows a file held open cannot
    // be replaced, and a game reads its best file only once. A read that
    // cannot open the file (Windows, mid-replace) sees nothing to judge.
    const auto watch = [&] {
      do {
        std::ifstream in(file, std::ios::binary);
        if (!in) continue;
        std::string seen(std::istreambuf_iterator<char>(in), {});
        in.close();
        if (!valid.contains(seen)) bad.insert(seen);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } while (!done);
    };

    if (racers == Racers::Threads) {
      test::LogCapture log;
      std::thread reader(watch);
      std::vector<std::thread> workers;
      for (int w = 0; w < kWorkers; ++w) workers.emplace_back(saves, w);
      for (auto& t : workers) t.join();
      done = true;
      reader.join();
      EXPECT_TRUE(log.lines().empty()) << log.text();
    } else {
#ifdef _WIN32
      continue;  // no fork on Windows; the threads above race the same way
#else
      // Children wait at a pipe so they all start together; each reports
      // through its exit status whether every save went through silently.
      int gate[2];
      ASSERT_EQ(::pipe(gate), 0);
      std::vector<pid_t> children;
      for (int w = 0; w < kWorkers; ++w) {
        children.push_back(start_child([&, w] {
          ::close(gate[1]);
          char byte;
          while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
          }
          test::LogCapture log;
          saves(w);
          return log.lines().empty();
        }));
      }
      ::close(gate[0]);
      std::thread reader(watch);
      ::close(gate[1]);
      for (const pid_t child : children) EXPECT_TRUE(child_succeeded(child)) << "a child logged a warning";
      done = true;
      reader.join();
#endif
    }
    EXPECT_TRUE(bad.empty()) << r << ": " << bad.size() << " torn reads, e.g. \"" << (bad.empty() ? "" : *bad.begin())
                             << '"';
    EXPECT_TRUE(valid.contains(read_all(file))) << r << ": " << read_all(file);
    EXPECT_EQ(entries(file.parent_path()), Names{"best"}) << r;
  }
}

TEST(BestFile, BestFileThatIsALinkKeepsTheLinkAndUpdatesItsTarget) {
  // A best file kept elsewhere (a synced folder) and linked into the data
  // directory: the new score goes to the linked file, and the link stays.
#ifdef _WIN32
  GTEST_SKIP() << "making a link needs a privilege on Windows";
#endif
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
    EXPECT_EQ(entries(link.parent_path()), Names{"best"});
    EXPECT_EQ(entries(target.parent_path()), Names{"zelvo-best"});
  }
}

TEST(BestFile, DirectoryNamedWithLettersBeyondAsciiIsReadAndWritten) {
  // The environment's text is UTF-8 and reaches the file system unchanged:
  // the game reads the score stored there and saves over it, and writes
  // nothing anywhere else.
  TempDir dir;
  const auto data = dir.path() / std::filesystem::path(u8"数据 Данные ñ");
  const std::u8string data_text = data.u8string();
  ScopedEnv xdg("XDG_DATA_HOME", std::string(data_text.begin(), data_text.end()));
  const auto file = data / "zelvo" / "best";
  write_all(file, stored(888));
  EXPECT_EQ(best_path(), file);
  EXPECT_EQ(load_best(best_path()), 888u);
  test::LogCapture log;
  save_best(999);
  EXPECT_TRUE(log.lines().empty()) << log.text();
  EXPECT_EQ(read_all(file), stored(999));
  std::filesystem::remove_all(data);
  save_best(1000);  // the folders are made again under their own name
  EXPECT_EQ(read_all(file), stored(1000));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(BestFile, SaveRemovesWhatInterruptedSavesLeftAndNothingElse) {
  // A save killed between writing its temporary file and renaming it leaves
  // that file behind. The next save removes such files once they are too old
  // for any running save to own them; a young one may be a racing save's, and
  // other names are not the game's to touch.
  TempDir dir;
  ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  const auto zelvo_dir = dir.path() / "zelvo";
  write_all(zelvo_dir / "best", stored(500));
  const auto an_hour_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  const auto age = [&](const std::string& name) {
    std::error_code ec;  // a directory's time may not be settable everywhere
    std::filesystem::last_write_time(zelvo_dir / name, an_hour_ago, ec);
  };
  const Names stale = {"best.tmp.0123456789ab", "best.tmp.zzzzzzzzzzzz"};
  const Names kept = {
      "best.tmp",                   // the name saves once used
      "best.tmp.0123456789a",       // one letter short
      "best.tmp.0123456789abc",     // one letter over
      "best.tmp.0123456789a-",      // not a letter or digit
      "best.tmp.QRSTUVWXYZQR",      // saves name in lower case
      "best.tmp.0123456789ab.png",  // more after the name
      "notes.tmp.0123456789ab",     // another file's name
  };
  for (const std::string& name : stale) {
    write_all(zelvo_dir / name, "7");
    age(name);
  }
  for (const std::string& name : kept) {
    write_all(zelvo_dir / name, "7");
    age(name);
  }
  write_all(zelvo_dir / "best.tmp.abcdefghijkl", "7");  // a racing save's, just written
  std::filesystem::create_directory(zelvo_dir / "best.tmp.dddddddddddd");
  age("best.tmp.dddddddddddd");
  Names expected = kept;
  expected.insert(expected.end(), {"best", "best.tmp.abcdefghijkl", "best.tmp.dddddddddddd"});
  std::sort(expected.begin(), expected.end());

  test::LogCapture log(spdlog::level::info);
  save_best(900);
  EXPECT_TRUE(log.lines().empty()) << log.text();
  EXPECT_EQ(read_all(zelvo_dir / "best"), stored(900));
  EXPECT_EQ(entries(zelvo_dir), expected);
}

TEST(BestFile, SaveLeavesALinkNamedLikeWhatAnInterruptedSaveLeft) {
  // A link of that name is not a file a save wrote: neither it nor what it
  // leads to is removed, however old that is.
  TempDir dir;
  ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  const auto zelvo_dir = dir.path() / "zelvo";
  write_all(zelvo_dir / "best", stored(500));
  const auto victim = dir.path() / "victim";
  write_all(victim, "victim");
  std::filesystem::last_write_time(victim, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  if (!make_file_link(victim, zelvo_dir / "best.tmp.eeeeeeeeeeee")) {
    GTEST_SKIP() << "no link could be made here (Windows needs developer mode for one; wine makes none)";
  }

  test::LogCapture log(spdlog::level::info);
  save_best(900);
  EXPECT_TRUE(log.lines().empty()) << log.text();
  EXPECT_EQ(read_all(zelvo_dir / "best"), stored(900));
  EXPECT_EQ(entries(zelvo_dir), (Names{"best", "best.tmp.eeeeeeeeeeee"}));
  EXPECT_EQ(read_all(victim), "victim");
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
  EXPECT_EQ(entries(dir.path() / "zelvo"), Names{"best"});
}

}  // namespace
}  // namespace zelvo::best_io
