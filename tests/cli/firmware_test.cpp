// `firmware check` and `firmware update` with images from ostrel-mkimage.
#include <csignal>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace ostrel::clitest {
namespace {

// One `firmware check` case: the image's options, the check's options, the expected status,
// substrings stdout must hold and substrings it must not.
struct CheckCase {
  const char* name;
  std::vector<std::string> image;  // ostrel-mkimage options
  std::vector<std::string> check;  // options after `firmware check FILE`
  int exitCode;
  std::vector<std::string> says;
  std::vector<std::string> neverSays;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

class FirmwareCheckTest : public CliTest, public ::testing::WithParamInterface<CheckCase> {};

// Stderr must stay empty even for status 1: every verdict, good or bad, goes to stdout.
TEST_P(FirmwareCheckTest, VerdictOfEveryLoader) {
  const CheckCase& c = GetParam();
  const std::string image = MakeImage("image.bin", c.image);
  ASSERT_FALSE(image.empty());
  std::vector<std::string> args{"firmware", "check", image};
  args.insert(args.end(), c.check.begin(), c.check.end());
  const ChildResult r = Ostrel(args);
  EXPECT_EQ(r.exitCode, c.exitCode) << Show(r);
  EXPECT_EQ(r.err, "") << Show(r);
  for (const std::string& s : c.says)
    EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
  for (const std::string& s : c.neverSays)
    EXPECT_EQ(r.out.find(s), std::string::npos) << s << "\n" << r.out;
}

constexpr const char* kNoLoaderTakesSize = "no known boot loader takes an image of this size";

// 262144 is the size reported for a good 0x1809 image; "OneByteTooLong" makes it 262145, which no
// loader takes. 55296 is a size both 0x1410 and 0x1507 accept.
const CheckCase kCheckCases[] = {
    {"Good",
     {"--release", "0x1809", "--version", "4402"},
     {},
     0,
     {"262144 bytes", "boot loader 0x1809: good"},
     {"corrupt", kNoLoaderTakesSize}},
    {"GoodForTheNamedLoader",
     {"--release", "0x1809"},
     {"--release", "0x1809"},
     0,
     {"boot loader 0x1809: good"},
     {}},
    // A size two loaders take: both are listed.
    {"GoodForTwoLoaders",
     {"--release", "0x1507", "--size", "55296"},
     {},
     0,
     {"boot loader 0x1410: good", "boot loader 0x1507: good"},
     {}},
    // The size fits 0x1809, so the only verdict is the checksum's.
    {"BrokenChecksum",
     {"--release", "0x1809", "--break", "checksum"},
     {},
     1,
     {"boot loader 0x1809: Firmware corrupt  . . ."},
     {"good", kNoLoaderTakesSize}},
    {"LengthPastTheEnd",
     {"--release", "0x1809", "--break", "length-past-end"},
     {},
     1,
     {"boot loader 0x1809: Firmware corrupt  . . ."},
     {"good", kNoLoaderTakesSize}},
    {"OneByteTooLong",
     {"--release", "0x1809", "--break", "size-plus-one"},
     {},
     1,
     {"262145 bytes", kNoLoaderTakesSize, "Firmware and hardware mismatch  . . ."},
     {"good"}},
    {"OneByteTooShort",
     {"--release", "0x1809", "--break", "size-minus-one"},
     {},
     1,
     {kNoLoaderTakesSize},
     {"good"}},
    {"WrongSizeForTheNamedLoader",
     {"--release", "0x1809"},
     {"--release", "0x1606"},
     1,
     {"boot loader 0x1606: Firmware and hardware mismatch  . . ."},
     {"good"}},
    {"UnknownLoader",
     {"--release", "0x1809"},
     {"--release", "0x4242"},
     1,
     {"boot loader 0x4242: Use the new tool  . . ."},
     {"good"}},
    // Nothing to send is no image, though its checksum 0 matches.
    {"EmptyPayload",
     {"--release", "0x1809", "--payload", "0"},
     {},
     1,
     {"boot loader 0x1809: Firmware corrupt  . . ."},
     {"good"}},
};

// Test names come from each case's name, so names must be unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(Cli, FirmwareCheckTest, ::testing::ValuesIn(kCheckCases),
                         [](const auto& p) { return std::string(p.param.name); });

struct UpdateCase {
  const char* name;
  std::vector<std::string> image;  // empty: no file at all
  int exitCode;
  std::vector<std::string> says;
  std::vector<std::string> neverSays;
};

void PrintTo(const UpdateCase& c, std::ostream* os) {
  *os << c.name;
}

class FirmwareUpdateTest : public CliTest, public ::testing::WithParamInterface<UpdateCase> {};

constexpr const char* kComplete = "The firmware update is complete  . . .";

// The image path defaults to missing.bin, which is never created; this is the MissingFile case.
TEST_P(FirmwareUpdateTest, OnTheVirtualFrame) {
  const UpdateCase& c = GetParam();
  std::string image = Path("missing.bin");
  if (!c.image.empty()) {
    image = MakeImage("image.bin", c.image);
    ASSERT_FALSE(image.empty());
  }
  const ChildResult r = Ostrel({"--frame", "virtual", "firmware", "update", image});
  EXPECT_EQ(r.exitCode, c.exitCode) << Show(r);
  // Status 2 means the file was rejected on its own: nothing on stdout and a single line on
  // stderr.
  if (c.exitCode == 2) {
    EXPECT_TRUE(r.out.empty()) << Show(r);
    EXPECT_EQ(Lines(r.err).size(), 1u) << Show(r);
  }
  // Expected and forbidden texts are searched in stdout and stderr together.
  const std::string all = r.out + r.err;
  for (const std::string& s : c.says)
    EXPECT_NE(all.find(s), std::string::npos) << s << "\n" << Show(r);
  for (const std::string& s : c.neverSays)
    EXPECT_EQ(all.find(s), std::string::npos) << s << "\n" << Show(r);
}

// The status-2 cases forbid "Detecting Equipment", so they end before any frame is sought.
// ImageForAnotherLoader expects status 1 and does not rule that text out.
const UpdateCase kUpdateCases[] = {
    {"GoodImage",
     {"--release", "0x1809", "--version", "4402"},
     0,
     {"The device is connected, BOOTLOAD version:0x1809", "Matching the correct firmware  . . .",
      kComplete, "progress 100%"},
     {"try again"}},
    // What the file alone tells ends the command before the frame restarts into its loader.
    {"BrokenChecksum",
     {"--release", "0x1809", "--break", "checksum"},
     2,
     {"image.bin: its checksum", "does not match its payload", "Firmware corrupt  . . ."},
     {"Detecting Equipment", kComplete}},
    {"OneByteTooLong",
     {"--release", "0x1809", "--break", "size-plus-one"},
     2,
     {"image.bin: 262145 bytes: no known boot loader takes an image of this size",
      "Firmware and hardware mismatch  . . ."},
     {"Detecting Equipment", kComplete}},
    {"EmptyPayload",
     {"--release", "0x1809", "--payload", "0"},
     2,
     {"image.bin: its payload is empty: Firmware corrupt  . . ."},
     {"Detecting Equipment", kComplete}},
    {"ImageForAnotherLoader",
     {"--release", "0x1606"},
     1,
     {"Firmware and hardware mismatch  . . ."},
     {kComplete}},
    {"MissingFile",
     {},
     2,
     {"Firmware file does not exist, please re-select the firmware."},
     {"Detecting Equipment", kComplete}},
};

INSTANTIATE_TEST_SUITE_P(Cli, FirmwareUpdateTest, ::testing::ValuesIn(kUpdateCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A frame that has no application runs its boot loader all the time: the update goes
// straight to the transfer.
TEST_F(CliTest, UpdateOfFrameStuckInItsBootLoader) {
  const std::string image = MakeImage("good.bin", {"--release", "0x1809"});
  ASSERT_FALSE(image.empty());
  // "virtual:bootloader" gives a frame that answers only in its boot loader.
  const ChildResult r = Ostrel({"--frame", "virtual:bootloader", "firmware", "update", image});
  EXPECT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_NE(r.out.find(kComplete), std::string::npos) << Show(r);
}

// Without any frame the wait for a boot loader ends after --wait seconds, as a failure.
TEST_F(CliTest, UpdateGivesUpWhenNoBootLoaderAnswers) {
  const std::string image = MakeImage("good.bin", {"--release", "0x1809"});
  ASSERT_FALSE(image.empty());
  // Nothing listens on nobody.sock. --wait 1 bounds the wait, and the 15 s limit catches a command
  // that never gives up.
  const ChildResult r = Ostrel(
      {"--frame", "socket:" + Path("nobody.sock"), "firmware", "update", "--wait", "1", image},
      seconds(15));
  EXPECT_EQ(r.exitCode, 1) << Show(r);
  EXPECT_NE(r.out.find("no boot loader answered within 1 s"), std::string::npos) << Show(r);
  EXPECT_EQ(r.out.find("The device is connected"), std::string::npos) << Show(r);
}

// A production line: the automatic mode updates each board that arrives in its boot loader and
// waits for the next, until it is interrupted; boards updated and none failed is success.
TEST_F(CliTest, AutomaticUpdateTakesBoardAfterBoardUntilInterrupted) {
  const std::string image = MakeImage("good.bin", {"--release", "0x1809", "--version", "4402"});
  ASSERT_FALSE(image.empty());
  // The built-in line lets each board run for the desktop pages' pauses; here the next comes
  // soon after.
  const std::string line = Path("line.json");
  // The line file starts from the built-in "board-line" and overrides only the delay before the
  // next board, to 200 ms.
  std::ofstream(line) << R"({"base": "board-line", "nextBoardAfterMs": 200})";
  ChildProcess child;
  ASSERT_TRUE(
      StartOstrel(child, {"--frame", "virtual:" + line, "firmware", "update", image, "--auto"}));
  const auto deadline = std::chrono::steady_clock::now() + kChildLimit;
  // Pumps output until board 2 is reported, the child exits, or kChildLimit passes; a missing line
  // then fails the assertion below with the output shown.
  while (LineStarting(child.Out(), "board 2:").empty() && child.Running() &&
         std::chrono::steady_clock::now() < deadline) {
    child.Pump(milliseconds(100));
  }
  const std::string second = LineStarting(child.Out(), "board 2:");
  ASSERT_FALSE(second.empty()) << child.Out() << child.Err();
  // rfind(text, 0) == 0 is a starts-with test: the board's line must begin with "updated".
  EXPECT_EQ(second.rfind("board 2: updated", 0), 0u) << second;
  EXPECT_EQ(LineStarting(child.Out(), "board 1:").rfind("board 1: updated", 0), 0u) << child.Out();

  // SIGINT is the only way the automatic mode ends. Status 0 then requires at least one board
  // updated and no "failed" anywhere in the output.
  child.Signal(SIGINT);
  const ChildResult r = child.Wait(seconds(15));
  EXPECT_FALSE(r.timedOut) << Show(r);
  EXPECT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_EQ(LineStarting(r.out, "interrupted").rfind("interrupted: ", 0), 0u) << Show(r);
  EXPECT_NE(LineStarting(r.out, "interrupted").find(" boards updated"), std::string::npos)
      << Show(r);
  EXPECT_EQ(r.out.find("failed"), std::string::npos) << Show(r);
}

// Ctrl+C during the transfer lets the image finish, then says that the frame has it.
TEST_F(CliTest, InterruptedTransferFinishesAndSaysTheFrameHasItsFirmware) {
  const std::string image = MakeImage("good.bin", {"--release", "0x1809", "--version", "4402"});
  ASSERT_FALSE(image.empty());
  ChildProcess server;
  // The frame runs as a separate server process, so it keeps running and takes the image after the
  // command is interrupted.
  const std::string socket = StartServer(server, "4401");
  ASSERT_FALSE(socket.empty());
  ChildProcess child;
  ASSERT_TRUE(StartOstrel(child, {"--frame", "socket:" + socket, "firmware", "update", image}));
  const auto deadline = std::chrono::steady_clock::now() + kChildLimit;
  // Polls every 5 ms until the first "progress " line, so SIGINT arrives while the transfer is
  // under way.
  while (child.Out().find("progress ") == std::string::npos && child.Running() &&
         std::chrono::steady_clock::now() < deadline) {
    child.Pump(milliseconds(5));
  }
  ASSERT_NE(child.Out().find("progress "), std::string::npos) << child.Out() << child.Err();
  child.Signal(SIGINT);
  const ChildResult r = child.Wait(seconds(30));
  EXPECT_FALSE(r.timedOut) << Show(r);
  // Status 0: the interrupt waited for the transfer, and the update completed.
  EXPECT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_NE(r.out.find(kComplete), std::string::npos) << Show(r);
  EXPECT_EQ(LineStarting(r.out, "interrupted"),
            "interrupted once the transfer under way had finished: the frame has its new firmware")
      << Show(r);
  // The frame boots the new image.
  ChildResult info;
  // The frame restarts after the update, so `info` is retried for up to 10 s until it succeeds;
  // then the image's version 4402 must be reported.
  const auto booted = std::chrono::steady_clock::now() + seconds(10);
  do {
    info = Ostrel({"--frame", "socket:" + socket, "info"});
  } while (info.exitCode != 0 && std::chrono::steady_clock::now() < booted);
  EXPECT_NE(info.out.find("4402"), std::string::npos) << Show(info);
}

}  // namespace
}  // namespace ostrel::clitest
