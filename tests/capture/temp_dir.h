// A private directory per test, removed with everything in it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace ostrel::capture::testing {

class TempDir {
 public:
  TempDir() {
    std::string base = (std::filesystem::temp_directory_path() / "ostrel-capture-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place with a unique suffix and creates the directory; if it
    // fails, the test is marked failed but the object is still made.
    if (::mkdtemp(base.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir_ = base;
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(dir_, ec);
  }
  // Not copyable, so one owner alone removes the directory.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

}  // namespace ostrel::capture::testing
