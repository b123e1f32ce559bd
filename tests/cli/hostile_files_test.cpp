// Files that are not what they claim to be, in every place that reads a file a user names:
// firmware images for `firmware check` and `firmware update`, JSON profiles for the virtual
// frame, HotKey files for `hotkeys load`. A FIFO or a device must not block or fill memory;
// each is refused with one line.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace ostrel::clitest {
namespace {

namespace fs = std::filesystem;

// What stands at the path the command is given.
enum class Thing {
  kFifo,            // a FIFO nobody writes to
  kDevZero,         // /dev/zero itself
  kLinkToDevZero,   // a symbolic link to it
  kHugeSparseFile,  // 100 MB of nothing
  kUnreadable,      // a regular file whose read fails (even for root)
};

struct HostileCase {
  const char* name;
  Thing thing;
  std::vector<std::string> args;  // "@" stands for the path
  int exitCode;
  std::vector<std::string> says;  // in the one line on standard error
};

void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.name;
}

class HostileFileTest : public CliTest, public ::testing::WithParamInterface<HostileCase> {
 protected:
  std::string Make(Thing thing) {
    switch (thing) {
      case Thing::kFifo: {
        const std::string path = Path("image.bin");
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return path;
      }
      case Thing::kDevZero:
        return "/dev/zero";
      case Thing::kLinkToDevZero: {
        const std::string path = Path("zero.json");
        fs::create_symlink("/dev/zero", path);
        return path;
      }
      case Thing::kHugeSparseFile: {
        const std::string path = Path("huge.json");
        std::ofstream{path};
        fs::resize_file(path, 100u << 20);
        return path;
      }
      case Thing::kUnreadable:
        return "/proc/self/mem";
    }
    return {};
  }
};

TEST_P(HostileFileTest, RefusedWithOneLineAndExitTwo) {
  const HostileCase& c = GetParam();
  const std::string path = Make(c.thing);
  std::vector<std::string> args = c.args;
  for (std::string& a : args) {
    if (const auto at = a.find('@'); at != std::string::npos) a.replace(at, 1, path);
  }
  const ChildResult r = Ostrel(args);
  EXPECT_EQ(r.exitCode, c.exitCode) << Show(r);
  EXPECT_EQ(r.out, "") << Show(r);
  const auto lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 1u) << Show(r);
  EXPECT_EQ(lines[0].rfind("ostrel: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(path + ": "), std::string::npos) << lines[0];
  for (const std::string& s : c.says) EXPECT_NE(lines[0].find(s), std::string::npos) << s;
}

constexpr const char* kNotRegular = "not a regular file";

const HostileCase kHostileCases[] = {
    {"CheckOfFifo", Thing::kFifo, {"firmware", "check", "@"}, 2, {kNotRegular}},
    {"CheckOfDevZero", Thing::kDevZero, {"firmware", "check", "@"}, 2, {kNotRegular}},
    {"CheckOfLinkToDevZero", Thing::kLinkToDevZero, {"firmware", "check", "@"}, 2, {kNotRegular}},
    {"CheckOfUnreadableFile",
     Thing::kUnreadable,
     {"firmware", "check", "@"},
     2,
     {"Input/output error", "Failed to open the firmware file"}},
    {"UpdateOfFifo",
     Thing::kFifo,
     {"--frame", "virtual", "firmware", "update", "@"},
     2,
     {kNotRegular}},
    {"UpdateOfUnreadableFile",
     Thing::kUnreadable,
     {"--frame", "virtual", "firmware", "update", "@"},
     2,
     {"Input/output error", "Failed to open the firmware file"}},
    {"UpdateOfHugeFile",
     Thing::kHugeSparseFile,
     {"--frame", "virtual", "firmware", "update", "@"},
     2,
     {"too large (104857600 bytes, at most 917504)", "Firmware and hardware mismatch"}},
    {"ProfileFifo", Thing::kFifo, {"--frame", "virtual:@", "info"}, 2, {kNotRegular}},
    {"ProfileDevZero", Thing::kDevZero, {"--frame", "virtual:@", "info"}, 2, {kNotRegular}},
    {"ProfileLinkToDevZero",
     Thing::kLinkToDevZero,
     {"--frame", "virtual:@", "info"},
     2,
     {kNotRegular}},
    {"ProfileHugeFile",
     Thing::kHugeSparseFile,
     {"--frame", "virtual:@", "info"},
     2,
     {"too large (104857600 bytes, at most 1048576)"}},
    {"HotkeysLoadOfFifo",
     Thing::kFifo,
     {"--frame", "virtual", "hotkeys", "load", "@"},
     2,
     {kNotRegular}},
    {"HotkeysLoadOfLinkToDevZero",
     Thing::kLinkToDevZero,
     {"--frame", "virtual", "hotkeys", "load", "@"},
     2,
     {kNotRegular}},
    {"HotkeysLoadOfHugeFile",
     Thing::kHugeSparseFile,
     {"--frame", "virtual", "hotkeys", "load", "@"},
     2,
     {"too large (104857600 bytes, at most 1048576)"}},
    {"HotkeysLoadOfUnreadableFile",
     Thing::kUnreadable,
     {"--frame", "virtual", "hotkeys", "load", "@"},
     2,
     {"Input/output error"}},
};

INSTANTIATE_TEST_SUITE_P(Cli, HostileFileTest, ::testing::ValuesIn(kHostileCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A file larger than any image is judged by its size, which is said as it is.
TEST_F(CliTest, CheckOfHugeFileSaysItsRealSize) {
  const std::string path = Path("huge.bin");
  std::ofstream{path};
  fs::resize_file(path, 100u << 20);
  ChildResult r = Ostrel({"firmware", "check", path});
  EXPECT_EQ(r.exitCode, 1) << Show(r);
  EXPECT_EQ(r.err, "") << Show(r);
  EXPECT_NE(r.out.find(path + ": 104857600 bytes, too large (at most 917504)"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("no known boot loader takes an image of this size"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("917505"), std::string::npos) << r.out;

  r = Ostrel({"firmware", "check", path, "--release", "0x1809"});
  EXPECT_EQ(r.exitCode, 1) << Show(r);
  EXPECT_NE(r.out.find("boot loader 0x1809: Firmware and hardware mismatch"), std::string::npos)
      << r.out;
}

// An image that cannot be used leaves the frame as it was: still running its application,
// not sent into its boot loader.
TEST_F(CliTest, UnusableImageDoesNotTouchTheFrame) {
  ChildProcess server;
  const std::string socket = StartServer(server, "4401");
  ASSERT_FALSE(socket.empty());
  const std::string frame = "socket:" + socket;
  const ChildResult r = Ostrel({"--frame", frame, "firmware", "update", "/proc/self/mem"});
  EXPECT_EQ(r.exitCode, 2) << Show(r);
  EXPECT_EQ(r.out, "") << Show(r);

  const ChildResult info = Ostrel({"--frame", frame, "info"});
  EXPECT_EQ(info.exitCode, 0) << Show(info);
  EXPECT_NE(LineStarting(info.out, "Version").find("4401"), std::string::npos) << info.out;
}

}  // namespace
}  // namespace ostrel::clitest
