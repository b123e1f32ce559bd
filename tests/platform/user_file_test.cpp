// Reading user-named files: regular files whole, everything else refused with one line, and
// never more than the limit read.
#include "platform/user_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

class UserFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "ostrel-uf-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

TEST_F(UserFileTest, RegularFilesUpToTheLimitAreReadWhole) {
  struct Case {
    const char* name;
    std::string content;
    std::size_t limit;
  };
  const Case cases[] = {
      {"empty", "", 10},
      {"short", std::string("abc\0def", 7), 10},
      {"exactly-the-limit", std::string(10, 'x'), 10},
      // Larger than the first read buffer, so the buffer has to grow.
      {"many-pages", std::string(100000, 'y'), 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UserFile f = ReadUserFile(Write(c.name, c.content), c.limit);
    ASSERT_TRUE(f) << f.message;
    EXPECT_EQ(f.error, UserFileError::kNone);
    EXPECT_EQ(f.message, "");
    EXPECT_EQ(f.Text(), c.content);
    EXPECT_EQ(f.size, c.content.size());
  }
}

TEST_F(UserFileTest, FileOverTheLimitIsRefusedWithItsSize) {
  const std::string path = Write("big.bin", std::string(11, 'x'));
  const UserFile f = ReadUserFile(path, 10);
  EXPECT_FALSE(f);
  EXPECT_EQ(f.error, UserFileError::kTooLarge);
  EXPECT_EQ(f.message, path + ": too large (11 bytes, at most 10)");
  EXPECT_EQ(f.size, 11u);
  EXPECT_TRUE(f.bytes.empty());
}

// A sparse file of 100 MB costs no disk, and must cost no memory either.
TEST_F(UserFileTest, HugeSparseFileIsRefusedWithoutReadingIt) {
  const std::string path = Path("huge.bin");
  { std::ofstream out(path, std::ios::binary); }
  fs::resize_file(path, 100u << 20);
  const UserFile f = ReadUserFile(path, 917504);
  EXPECT_EQ(f.error, UserFileError::kTooLarge);
  EXPECT_EQ(f.message, path + ": too large (104857600 bytes, at most 917504)");
}

TEST_F(UserFileTest, WhatIsNotARegularFileIsRefused) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = Path("zero-link");
  fs::create_symlink("/dev/zero", link);
  for (const std::string& path :
       {dir_, fifo, std::string("/dev/zero"), link, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    const UserFile f = ReadUserFile(path, 1 << 20);
    EXPECT_EQ(f.error, UserFileError::kNotRegular);
    EXPECT_EQ(f.message, path + ": not a regular file");
    EXPECT_TRUE(f.bytes.empty());
  }
}

// A FIFO with no writer must not hold the reader. Should the read block after all, the test
// opens the other end itself so that it fails instead of hanging.
TEST_F(UserFileTest, FifoWithoutWriterDoesNotBlock) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto read = std::async(std::launch::async, [&] { return ReadUserFile(fifo, 100); });
  if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    FAIL() << "reading a FIFO blocked";
  }
  EXPECT_EQ(read.get().error, UserFileError::kNotRegular);
}

TEST_F(UserFileTest, OpenFailureCarriesTheSystemText) {
  const std::string missing = Path("missing.json");
  const UserFile f = ReadUserFile(missing, 100);
  EXPECT_EQ(f.error, UserFileError::kOpen);
  EXPECT_EQ(f.message, missing + ": No such file or directory");
  EXPECT_EQ(f.systemError, ENOENT);

  const std::string locked = Write("locked.json", "{}");
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  if (::geteuid() != 0) {  // root reads it anyway
    const UserFile g = ReadUserFile(locked, 100);
    EXPECT_EQ(g.error, UserFileError::kOpen);
    EXPECT_EQ(g.message, locked + ": Permission denied");
  }
}

// A regular file that refuses to be read, even by root: memory that is not mapped at 0.
TEST_F(UserFileTest, ReadFailureCarriesTheSystemText) {
  const UserFile f = ReadUserFile("/proc/self/mem", 100);
  EXPECT_EQ(f.error, UserFileError::kRead);
  EXPECT_EQ(f.message, "/proc/self/mem: Input/output error");
  EXPECT_EQ(f.systemError, EIO);
  EXPECT_TRUE(f.bytes.empty());
}

// Files under /proc say they are empty; what they hold is read all the same, and bounded.
TEST_F(UserFileTest, SizeFromFstatIsOnlyAHint) {
  const UserFile whole = ReadUserFile("/proc/self/status", 1 << 20);
  ASSERT_TRUE(whole) << whole.message;
  EXPECT_EQ(whole.size, 0u);
  EXPECT_NE(whole.Text().find("Name:"), std::string::npos);

  const UserFile cut = ReadUserFile("/proc/self/status", 8);
  EXPECT_EQ(cut.error, UserFileError::kTooLarge);
  EXPECT_EQ(cut.message, "/proc/self/status: too large (more than 8 bytes)");
  EXPECT_TRUE(cut.bytes.empty());
}

}  // namespace
}  // namespace ostrel
