/*
 * Gives a test its own folder and temporary environment variables, both tied to scope:
 * constructors make the change and destructors undo it.
 */
#pragma once
// A fresh directory under the system's temp folder, removed with its contents.

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace zelvo::test {

class TempDir {
 public:
  TempDir() {
    // Process id plus counter keeps names apart, e.g. zelvo-test-4242-0, then zelvo-test-4242-1.
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("zelvo-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A folder left by an earlier process with the same id would otherwise keep its files.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // Entries can't be deleted from a folder its owner can't write to, so the rights come back
    // first.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets (or unsets, with null) an environment variable for a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied because setenv may invalidate the pointer; had_ tells an empty value from an unset
    // variable.
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      ::setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace zelvo::test
