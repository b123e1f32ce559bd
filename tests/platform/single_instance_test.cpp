// One running copy: two holders in one process, and across a fork.
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace ostrel {
namespace {

// Creates a uniquely named directory with mkdtemp and removes it, with its contents, when
// destroyed.
class TempDir {
 public:
  TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "ostrel-si-XXXXXX").string();
    // On failure only a test failure is recorded; path_ still receives the unexpanded template.
    if (::mkdtemp(templ.data()) == nullptr) ADD_FAILURE() << "mkdtemp";
    path_ = templ;
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Runs `body` in a child process; its return value is the child's exit code.
template <typename Body>
int InChild(Body body) {
  // Returns -1 when fork fails, waitpid fails, or the child does not exit normally, so -1 cannot
  // be confused with a body result of 0 or 1.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(SingleInstance, SecondHolderInTheSameProcessIsRefused) {
  TempDir dir;
  SingleInstance first(dir.File("OSTREL.lock"));
  SingleInstance second(dir.File("OSTREL.lock"));
  ASSERT_TRUE(first.Acquire()) << first.Error();
  // Acquiring again while already holding succeeds. The second object is refused with an empty
  // Error, so a refusal caused by another holder is not an error.
  EXPECT_TRUE(first.Acquire()) << "holding it already counts";
  EXPECT_FALSE(second.Acquire());
  EXPECT_TRUE(second.Error().empty()) << "another copy is not an error";

  first.Release();
  EXPECT_TRUE(second.Acquire());
  // After the release, the second object holds the lock, and the first is now the one refused.
  EXPECT_FALSE(first.Acquire());
}

TEST(SingleInstance, TheLockGoesWithTheObject) {
  TempDir dir;
  {
    SingleInstance first(dir.File("OSTREL.lock"));
    // Leaving this scope destroys first, which must free the lock for next.
    ASSERT_TRUE(first.Acquire());
  }
  SingleInstance next(dir.File("OSTREL.lock"));
  EXPECT_TRUE(next.Acquire());
}

TEST(SingleInstance, ChildProcessIsRefusedWhileTheParentHoldsIt) {
  TempDir dir;
  const std::string path = dir.File("OSTREL.lock");
  SingleInstance parent(path);
  ASSERT_TRUE(parent.Acquire());
  // The child exits with 0 when refused and 1 when it acquired the lock, so 0 is expected while
  // the parent holds it.
  EXPECT_EQ(InChild([&] { return SingleInstance(path).Acquire() ? 1 : 0; }), 0);
  parent.Release();
  EXPECT_EQ(InChild([&] { return SingleInstance(path).Acquire() ? 1 : 0; }), 1);
}

TEST(SingleInstance, ALockHeldByAProcessThatEndedIsFree) {
  TempDir dir;
  const std::string path = dir.File("OSTREL.lock");
  int toParent[2];
  int toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Holds the lock until told to end, then ends without releasing it.
    SingleInstance child(path);
    const char held = child.Acquire() ? 'y' : 'n';
    [[maybe_unused]] ssize_t w = ::write(toParent[1], &held, 1);
    char go = 0;
    [[maybe_unused]] ssize_t r = ::read(toChild[0], &go, 1);
    ::_exit(0);
  }
  char held = 0;
  ASSERT_EQ(::read(toParent[0], &held, 1), 1);
  EXPECT_EQ(held, 'y');
  SingleInstance parent(path);
  // The lock is refused while the child process is still alive.
  EXPECT_FALSE(parent.Acquire());
  const char go = 'g';
  ASSERT_EQ(::write(toChild[1], &go, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // After waitpid the child has ended, so its lock is free without any Release.
  EXPECT_TRUE(parent.Acquire());
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
}

TEST(SingleInstance, DefaultLockLivesInTheRuntimeDirectory) {
  TempDir dir;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // The old value is saved and restored afterwards, or the variable is unset if it was absent, so
  // later tests see the environment unchanged.
  const std::string saved = old ? old : "";
  ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
  {
    SingleInstance first;
    SingleInstance second;
    EXPECT_TRUE(first.Acquire()) << first.Error();
    EXPECT_FALSE(second.Acquire());
    struct stat st {};
    // The default lock file goes in an ostrel subdirectory of XDG_RUNTIME_DIR, and that
    // subdirectory is created as needed.
    EXPECT_EQ(::stat(dir.File("ostrel/OSTREL.lock").c_str(), &st), 0);
  }
  if (old) {
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

TEST(SingleInstance, UnusableLockFileIsAnErrorNotAnotherCopy) {
  TempDir dir;
  // The lock file's parent directory does not exist. Acquire fails, and unlike refusal by another
  // holder, Error is set and names the path.
  SingleInstance instance(dir.File("missing/OSTREL.lock"));
  EXPECT_FALSE(instance.Acquire());
  EXPECT_NE(instance.Error().find("missing/OSTREL.lock"), std::string::npos) << instance.Error();
}

}  // namespace
}  // namespace ostrel
