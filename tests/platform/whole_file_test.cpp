// Writing a file whole, the one policy of every file the tool writes: the new bytes replace the
// old in one step, the file's mode and links are kept, and a write that fails, is abandoned or
// is cut short by a signal leaves the old file and no temporary one.
#include "platform/whole_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

class WholeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "ostrel-wf-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  static mode_t Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
  }
  std::size_t Entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }

  std::string dir_;
};

TEST_F(WholeFileTest, NewFileGetsThePlainCreateMode) {
  const mode_t old = ::umask(027);
  std::string error;
  const bool ok = WriteFileWhole(Path("a.ini"), "x=1\r\n", error);
  ::umask(old);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(Read(Path("a.ini")), "x=1\r\n");
  EXPECT_EQ(Mode(Path("a.ini")), 0640u);
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(WholeFileTest, ExistingFileKeepsItsModeAndALinkStaysALink) {
  std::ofstream(Path("real.ini")) << "old";
  ASSERT_EQ(::chmod(Path("real.ini").c_str(), 0600), 0);
  fs::create_symlink(Path("real.ini"), Path("link.ini"));
  std::string error;
  ASSERT_TRUE(WriteFileWhole(Path("link.ini"), std::string("new\0bytes", 9), error)) << error;
  EXPECT_TRUE(fs::is_symlink(Path("link.ini")));
  EXPECT_EQ(Read(Path("real.ini")), std::string("new\0bytes", 9));
  EXPECT_EQ(Mode(Path("real.ini")), 0600u);
  EXPECT_EQ(Entries(), 2u);
}

TEST_F(WholeFileTest, RefusalsNameThePathAndChangeNothing) {
  fs::create_directory(Path("folder"));
  std::ofstream(Path("keep.ini")) << "old";
  const struct {
    std::string path;
    std::string says;
  } cases[] = {
      {Path("folder"), "not a regular file"},
      {Path("missing/x.ini"), "No such file or directory"},
      // Where a link to nothing would put its file is not what the user named.
      {Path("dangling.ini"), "a symbolic link to gone/x.ini, which does not exist"},
      {"", "no file name"},
  };
  fs::create_symlink("gone/x.ini", Path("dangling.ini"));
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(WriteFileWhole(c.path, "new", error)) << c.path;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find(c.path), 0u) << error;
  }
  EXPECT_EQ(Read(Path("keep.ini")), "old");
  EXPECT_TRUE(fs::is_symlink(Path("dangling.ini")));
  EXPECT_EQ(Entries(), 3u);
}

TEST_F(WholeFileTest, AFileToKeepIsNeverReplaced) {
  std::ofstream(Path("kept.dat")) << "old";
  WholeFileWriter writer;
  std::string error;
  EXPECT_FALSE(writer.Open(Path("kept.dat"), WholeFileWriter::kKeep, error));
  EXPECT_EQ(error, Path("kept.dat") + " already exists and is kept");
  // A file that appears while the new one is written is kept too.
  ASSERT_TRUE(writer.Open(Path("new.dat"), WholeFileWriter::kKeep, error)) << error;
  writer.Write("new");
  std::ofstream(Path("new.dat")) << "theirs";
  EXPECT_FALSE(writer.Commit(error));
  EXPECT_EQ(error, Path("new.dat") + " already exists and is kept");
  EXPECT_EQ(Read(Path("new.dat")), "theirs");
  EXPECT_EQ(Entries(), 2u);
}

TEST_F(WholeFileTest, AnAbandonedFileLeavesNothing) {
  std::ofstream(Path("keep.ini")) << "old";
  {
    WholeFileWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(Path("keep.ini"), WholeFileWriter::kReplace, error)) << error;
    writer.Write("half");
    EXPECT_EQ(Entries(), 2u) << "the temporary file beside it";
  }  // never committed
  EXPECT_EQ(Read(Path("keep.ini")), "old");
  EXPECT_EQ(Entries(), 1u);
}

// A program ended by a signal while it writes leaves the old file and no temporary one; a
// file-size limit fails the write instead of killing it. Each runs in a child process with the
// signals' default actions, as a freshly started program has them.
TEST_F(WholeFileTest, SignalsAndLimitsNeverLeaveATemporaryFile) {
  std::ofstream(Path("keep.dat")) << "old";
  const std::string big(8 << 20, 'b');
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int s : {SIGTERM, SIGINT, SIGHUP, SIGXFSZ}) std::signal(s, SIG_DFL);
      std::string error;
      for (;;) WriteFileWhole(Path("keep.dat"), big, error);
    }
    // Killed while a temporary file exists.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Entries() < 2 && std::chrono::steady_clock::now() < deadline) {
    }
    ::kill(child, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(Entries(), 1u) << "a temporary file was left";
  }

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_DFL);
    struct rlimit small {};
    ::getrlimit(RLIMIT_FSIZE, &small);
    small.rlim_cur = 1000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::string error;
    const bool ok = WriteFileWhole(Path("keep.dat"), big, error);
    ::_exit(!ok && error.find("File too large") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "killed or wrote: " << status;
  EXPECT_EQ(Entries(), 1u);
  const std::string kept = Read(Path("keep.dat"));
  EXPECT_TRUE(kept == "old" || kept == big) << "a cut file of " << kept.size() << " bytes";
}

// A disk that fills part-way (here the file-size limit) leaves the old file whole.
TEST_F(WholeFileTest, AWriteCutShortLeavesTheOldFile) {
  std::ofstream(Path("keep.ini")) << "old contents";
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  small.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  const bool ok = WriteFileWhole(Path("keep.ini"), std::string(100, 'n'), error);
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error.find(Path("keep.ini") + ": "), 0u) << error;
  EXPECT_EQ(Read(Path("keep.ini")), "old contents");
  EXPECT_EQ(Entries(), 1u);
}

}  // namespace
}  // namespace ostrel
