// The request lock every user of the machine shares: where it lives, how it is opened in a
// directory anyone may write to, and that another user's program is kept out by it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/file_lock.h"
#include "platform/shared_lock_file.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

class SharedLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() / ("ostrel-shared-" + std::to_string(::getpid()))).string();
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

TEST_F(SharedLockTest, TheFirstDirectoryEveryUserMayUseHoldsTheLock) {
  const std::string open = Path("open"), closed = Path("closed"), plain = Path("plain");
  fs::create_directory(open);
  fs::create_directory(closed);
  ASSERT_EQ(::chmod(open.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(closed.c_str(), 0777), 0);  // writable by all, but not sticky
  {
    const int fd = ::open(plain.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  const bool root = ::geteuid() == 0;
  const char* const dirs[] = {"/no/such/dir", closed.c_str(), plain.c_str(), open.c_str()};
  std::string error;
  const auto file = SharedLockFileIn(dirs, "DEVICESEVICE", &error);
  if (root) {
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(*file, open + "/ostrel-DEVICESEVICE.lock");
  } else {
    EXPECT_FALSE(file) << "a directory of this user is no directory of every user";
  }
  const char* const none[] = {"/no/such/dir", closed.c_str(), plain.c_str()};
  EXPECT_FALSE(SharedLockFileIn(none, "DEVICESEVICE", &error));
  EXPECT_NE(error.find(closed + ": not a sticky directory"), std::string::npos) << error;
  EXPECT_NE(error.find(plain + ": not a directory"), std::string::npos) << error;
  EXPECT_NE(error.find("/no/such/dir: "), std::string::npos) << error;
}

TEST_F(SharedLockTest, LockNamesStandForTheirText) {
  const std::string a = LockNameFor("DEVICESEVICE", "/run/frame.sock");
  EXPECT_EQ(a, LockNameFor("DEVICESEVICE", "/run/frame.sock"));
  EXPECT_NE(a, LockNameFor("DEVICESEVICE", "/run/frame2.sock"));
  EXPECT_EQ(a.rfind("DEVICESEVICE-", 0), 0u);
  EXPECT_EQ(a.size(), std::string("DEVICESEVICE-").size() + 16);
  EXPECT_EQ(a.find_first_not_of("DEVICSabcdef0123456789-"), std::string::npos) << a;
}

TEST_F(SharedLockTest, TheFileIsMadeForEveryUserWhateverTheUmask) {
  const mode_t old = ::umask(077);
  FileLock lock(Path("made.lock"), LockUsers::kEveryUser);
  ::umask(old);
  ASSERT_TRUE(lock.Ready()) << lock.Error();
  struct stat st {};
  ASSERT_EQ(::stat(Path("made.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_TRUE(lock.TryLock());
}

// Another user may have put anything at the path: nothing but a regular file is a lock, and
// none is reached through a link or blocks the opening.
TEST_F(SharedLockTest, OnlyARegularFileIsTakenForTheLock) {
  const std::string target = Path("target");
  {
    FileLock made(target, LockUsers::kEveryUser);
    ASSERT_TRUE(made.Ready());
  }
  fs::create_symlink(target, Path("link.lock"));
  ASSERT_EQ(::mkfifo(Path("fifo.lock").c_str(), 0666), 0);
  fs::create_directory(Path("dir.lock"));
  for (const char* name : {"link.lock", "fifo.lock", "dir.lock"}) {
    SCOPED_TRACE(name);
    FileLock lock(Path(name), LockUsers::kEveryUser);
    EXPECT_FALSE(lock.Ready());
    EXPECT_EQ(lock.Error().rfind(Path(name) + ": ", 0), 0u) << lock.Error();
    EXPECT_FALSE(lock.TryLock());
  }
  EXPECT_NE(FileLock(Path("link.lock"), LockUsers::kEveryUser).Error().find("symbolic link"),
            std::string::npos);
}

// The point of the lock: a program of another user is kept out while this one holds it.
TEST_F(SharedLockTest, AnotherUserIsKeptOutWhileTheLockIsHeld) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run a child as another user";
  ASSERT_EQ(::chmod(dir_.c_str(), 01777), 0);
  const std::string path = Path("frame.lock");
  FileLock mine(path, LockUsers::kEveryUser);
  ASSERT_TRUE(mine.TryLock());
  const auto tryAsNobody = [&] {
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
      FileLock theirs(path, LockUsers::kEveryUser);
      if (!theirs.Ready()) ::_exit(2);
      ::_exit(theirs.TryLock() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(tryAsNobody(), 1) << "0: it took the lock, 2: it could not open the file";
  mine.Unlock();
  EXPECT_EQ(tryAsNobody(), 0);
}

}  // namespace
}  // namespace ostrel
