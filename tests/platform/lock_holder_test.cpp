// Naming the process that holds an flock.
#include "platform/lock_holder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace ostrel {
namespace {

// FlockHolderIn parses text in the layout of /proc/locks. It matches FLOCK entries by device
// major:minor (hex) and inode, and returns the pid from the matching line.
TEST(FlockHolder, ReadsTheLineOfTheFile) {
  const std::string locks =
      "1: POSIX  ADVISORY  WRITE 100 fe:00:42 0 EOF\n"
      "2: FLOCK  ADVISORY  WRITE 200 fe:01:42 0 EOF\n"
      "3: FLOCK  ADVISORY  WRITE 300 fe:00:4242 0 EOF\n"
      "3: -> FLOCK  ADVISORY  WRITE 400 fe:00:42 0 EOF\n"
      "4: FLOCK  ADVISORY  READ 500 fe:00:42 0 EOF\n";
  struct Case {
    unsigned major, minor;
    unsigned long inode;
    std::optional<int> holder;
  };
  const Case cases[] = {
      {0xfe, 0, 42, 500},    // the POSIX lock and the waiter do not count
      {0xfe, 1, 42, 200},    // the device tells files apart ...
      {0xfe, 0, 4242, 300},  // ... and so does the inode
      {0xfe, 0, 7, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inode);
    EXPECT_EQ(FlockHolderIn(locks, c.major, c.minor, c.inode), c.holder);
  }
  // Malformed or truncated lines yield nullopt rather than an error or a crash.
  EXPECT_EQ(FlockHolderIn("garbage\n1: FLOCK\n\n", 0xfe, 0, 42), std::nullopt);
}

TEST(FlockHolder, NamesAnotherProcessThatHoldsTheLock) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("ostrel-lh-" + std::to_string(::getpid())))
          .string();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FlockHolder(path), std::nullopt) << "nobody holds it yet";

  // The ready pipe tells the parent the child holds the lock. The release pipe keeps the child
  // holding it until the parent writes.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const int own = ::open(path.c_str(), O_RDWR);
    char byte = 0;
    // The child opens the file itself so that its flock is on its own open file description. _exit
    // skips atexit handlers and static destructors in the forked test process.
    if (own < 0 || ::flock(own, LOCK_EX) != 0 || ::write(ready[1], &byte, 1) != 1) ::_exit(1);
    ::_exit(::read(release[0], &byte, 1) == 1 ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);

  const auto holder = FlockHolder(path);
  ASSERT_TRUE(holder.has_value());
  EXPECT_EQ(holder->pid, child);
  EXPECT_FALSE(holder->program.empty());
  // The program name must be a single line with no newline in it.
  EXPECT_EQ(holder->program.find('\n'), std::string::npos);

  ASSERT_EQ(::write(release[1], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The lock was never unlocked explicitly; it ends when the child exits.
  EXPECT_EQ(FlockHolder(path), std::nullopt) << "the lock went with the process";
  EXPECT_EQ(FlockHolder(path + "-missing"), std::nullopt);
  for (int p : {ready[0], ready[1], release[0], release[1], fd}) ::close(p);
  ::unlink(path.c_str());
}

}  // namespace
}  // namespace ostrel
