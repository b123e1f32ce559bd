// Every file the tool writes follows one policy, tried here on each command that writes one: the
// file is whole or the old one stays, no temporary file is left, an empty name and a symbolic
// link to nothing are refused with one line.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace ostrel::clitest {
namespace {

namespace fs = std::filesystem;

struct Writer {
  const char* name;
  std::vector<std::string> before;  // the arguments before FILE
  std::vector<std::string> after;   // and after it
};

const Writer kWriters[] = {
    {"config export", {"--frame", "virtual", "config", "export"}, {}},
    {"calibration export", {"--frame", "virtual", "calibration", "export"}, {}},
    {"hotkeys save", {"--frame", "virtual:hotkeys", "hotkeys", "save"}, {}},
    {"simulate record",
     {"--frame", "virtual:large", "simulate", "record"},
     {"--frames", "3", "--overwrite"}},
    // A capture takes the old file's place once it has begun (docs/capture.md); a limit below
    // its header stops it before.
    {"capture", {"--frame", "virtual", "capture", "--seconds", "1"}, {}},
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class WrittenFilesTest : public CliTest {
 protected:
  std::vector<std::string> Args(const Writer& w, const std::string& file) const {
    std::vector<std::string> args = w.before;
    args.push_back(file);
    args.insert(args.end(), w.after.begin(), w.after.end());
    return args;
  }
  static std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::vector<std::string> Hidden(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename();
      if (name.front() == '.') names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(WrittenFilesTest, EveryWriterKeepsTheOneFilePolicy) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    fs::remove_all(Path("out"));
    fs::create_directory(Path("out"));
    const std::string file = Path("out/file");

    // Written: the file, and nothing beside it.
    ChildResult r = Ostrel(Args(w, file));
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    const std::string written = ReadText(file);
    EXPECT_FALSE(written.empty());

    // A disk that fills part-way (the file-size limit) leaves the old file as it was.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "old";
    std::vector<std::string> limited = {"/usr/bin/prlimit", "--fsize=20", "--", kOstrel};
    for (const std::string& a : Args(w, file)) limited.push_back(a);
    r = RunChild(limited, Env(), kChildLimit);
    EXPECT_NE(r.exitCode, 0) << Show(r);
    EXPECT_EQ(r.signal, 0) << "killed by the limit\n" << Show(r);
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << Show(r);
    EXPECT_EQ(ReadText(file), "old");

    // A symbolic link to nothing is not replaced by a file, nor is its target made.
    fs::create_symlink("missing/target", Path("out/link"));
    r = Ostrel(Args(w, Path("out/link")));
    EXPECT_EQ(r.exitCode, 2) << Show(r);
    EXPECT_NE(r.err.find("a symbolic link to missing/target, which does not exist"),
              std::string::npos)
        << Show(r);
    EXPECT_EQ(Lines(r.err).size(), 1u) << Show(r);
    EXPECT_TRUE(fs::is_symlink(Path("out/link")));

    // No name: one line, and no hidden file in the working folder.
    const std::vector<std::string> hidden = Hidden(fs::current_path());
    r = Ostrel(Args(w, ""));
    EXPECT_EQ(r.exitCode, 2) << Show(r);
    EXPECT_NE(r.err.find("no file name given"), std::string::npos) << Show(r);
    EXPECT_EQ(Lines(r.err).size(), 1u) << Show(r);
    EXPECT_EQ(Hidden(fs::current_path()), hidden);

    EXPECT_EQ(Names(Path("out")), (std::vector<std::string>{"file", "link"}))
        << "no temporary file left";
  }
}

// Interrupted while its file is being written, a recording leaves the old one and no
// temporary file; a second interruption ends the program at once, just as clean.
TEST_F(WrittenFilesTest, AnInterruptedRecordingLeavesTheOldOne) {
  for (int signals : {1, 2}) {
    SCOPED_TRACE(signals);
    fs::create_directories(Path("rec"));
    const std::string file = Path("rec/data.dat");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "old";
    ChildProcess child;
    ASSERT_TRUE(StartOstrel(child, {"--frame", "virtual:large", "simulate", "record", file,
                                    "--frames", "100000", "--overwrite"}));
    // Recording: its temporary file is there.
    const auto deadline = std::chrono::steady_clock::now() + kChildLimit;
    while (Names(Path("rec")).size() < 2 && child.Running() &&
           std::chrono::steady_clock::now() < deadline) {
      child.Pump(milliseconds(20));
    }
    ASSERT_EQ(Names(Path("rec")).size(), 2u) << child.Err();
    for (int i = 0; i < signals; ++i) child.Signal(i == 0 ? SIGTERM : SIGINT);
    const ChildResult r = child.Wait(seconds(15));
    EXPECT_FALSE(r.timedOut) << Show(r);
    if (signals == 1) {
      EXPECT_EQ(r.exitCode, 1) << Show(r);
      EXPECT_NE(r.err.find("nothing recorded, " + file + " is as it was"), std::string::npos)
          << Show(r);
    }
    EXPECT_EQ(ReadText(file), "old");
    EXPECT_EQ(Names(Path("rec")), std::vector<std::string>{"data.dat"}) << Show(r);
  }
}

}  // namespace
}  // namespace ostrel::clitest
