#include "config/firmware_update.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>

#include "config/headless_update_host.h"
#include "link/errors.h"
#include "support/image_files.h"
#include "support/virtual_rig.h"

namespace ostrel {
namespace {

using testing::TempDir;
using testing::WriteImage;

// The headless host, with the page hand-overs and pauses recorded and the long pauses cut short.
class RecordingHost : public HeadlessUpdateHost {
 public:
  std::string chords;
  std::vector<int> waits;
  std::vector<int> blockDelays;
  FirmwareUpdateController* controller = nullptr;

  void SendAltChord(char letter) override {
    chords += letter;
    HeadlessUpdateHost::SendAltChord(letter);
  }
  void RunLater(int ms, std::function<void()> fn) override {
    waits.push_back(ms);
    HeadlessUpdateHost::RunLater(ms >= 1000 ? 0 : ms, std::move(fn));
  }
  std::function<void()> beforeTransfer;
  // The worker hands its result over this much after the transfer returned, as on a loaded
  // machine: the progress poll may see 100 first.
  std::chrono::milliseconds resultDelay{0};
  void RunTransfer(std::function<int()> transfer) override {
    if (beforeTransfer) beforeTransfer();
    blockDelays.push_back(controller->NextBlockDelayMs());
    HeadlessUpdateHost::RunTransfer([transfer = std::move(transfer), delay = resultDelay] {
      const int r = transfer();
      std::this_thread::sleep_for(delay);
      return r;
    });
  }
};

struct UpdateRig : testing::VirtualRig {
  RecordingHost host;
  std::unique_ptr<FirmwareUpdateController> controller;
  TempDir dir;

  explicit UpdateRig(const vf::FrameProfile& profile)
      : VirtualRig(profile, testing::PatientLoaderOptions()) {
    controller = std::make_unique<FirmwareUpdateController>(*device, *loader, host);
    host.controller = controller.get();
    host.Attach(*controller);
  }
  explicit UpdateRig(const std::string& profileName = "4401")
      : UpdateRig(testing::NamedProfile(profileName)) {}

  // Runs the loop until `done` or the time limit; false on the time limit.
  bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::atomic<bool> stop{false};
    bool timedOut = false;
    host.Run(
        [&] {
          if (done()) return true;
          timedOut = std::chrono::steady_clock::now() > deadline;
          return timedOut;
        },
        stop);
    return !timedOut;
  }
  bool RunToIdle() {
    return RunUntil([&] { return host.Idle(); }, std::chrono::seconds(60));
  }
  std::string Image(const std::string& name, mkimage::Break b = mkimage::Break::kNone,
                    std::uint16_t release = 0x1809, int version = 4402) {
    mkimage::ImageOptions o;
    o.release = release;
    o.version = version;
    o.breakKind = b;
    return WriteImage(dir, name, o);
  }
};

TEST(FirmwareUpdate, UpdatesARunningFrameThroughItsBootLoader) {
  UpdateRig rig;
  rig.controller->SetPath(rig.Image("good.bin"));
  rig.controller->Start();
  ASSERT_TRUE(rig.RunToIdle());
  const auto& c = *rig.controller;
  EXPECT_TRUE(c.Complete());
  EXPECT_EQ(c.Progress(), 100.0f);
  EXPECT_EQ(c.Text(UpdateLine::kDetection), "Detecting Equipment  . . .  . . .");
  char loaderLine[96];
  std::snprintf(loaderLine, sizeof loaderLine,
                "The device is connected, BOOTLOAD version:0x1809-%04d  . . .",
                rig.frame->Running().loaderVersion);
  EXPECT_EQ(c.Text(UpdateLine::kLoader), loaderLine);
  EXPECT_EQ(c.Text(UpdateLine::kMatch), "Matching the correct firmware  . . .");
  EXPECT_EQ(c.Text(UpdateLine::kTransfer), "Updating data to the device  . . .");
  EXPECT_EQ(c.Text(UpdateLine::kResult), "The firmware update is complete  . . .");
  for (UpdateLine line : {UpdateLine::kDetection, UpdateLine::kMatch, UpdateLine::kResult}) {
    EXPECT_FALSE(c.IsWarning(line));
  }
  EXPECT_TRUE(c.ButtonsEnabled());
  EXPECT_EQ(rig.host.chords, "") << "no hand-over outside automatic mode";
  EXPECT_EQ(rig.host.blockDelays, (std::vector<int>{0}));
  EXPECT_TRUE(rig.frame->LastTransfer().outcome == vf::TransferReport::Outcome::kAccepted);
  // The frame boots the new image and comes back as the application.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (rig.frame->Mode() != vf::FrameMode::kApplication &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(rig.frame->Running().version, (std::array<std::uint8_t, 2>{0x44, 0x02}));
}

TEST(FirmwareUpdate, MissingFileIsReportedAndNothingIsSent) {
  UpdateRig rig;
  rig.controller->SetPath(rig.dir.File("absent.bin"));
  rig.controller->Start();
  EXPECT_TRUE(rig.host.Idle());
  EXPECT_EQ(rig.controller->Text(UpdateLine::kDetection),
            "Firmware file does not exist, please re-select the firmware.");
  EXPECT_TRUE(rig.controller->IsWarning(UpdateLine::kDetection));
  EXPECT_EQ(rig.frame->RequestCount(), 0u);
}

// What the file alone tells is told before the frame is asked anything: it is not sent into
// its boot loader for an image that no boot loader takes.
TEST(FirmwareUpdate, FilesNoLoaderTakesAreRefusedBeforeTheFrameIsAsked) {
  struct Case {
    const char* what;
    std::function<std::string(UpdateRig&)> file;
    int code;
    const char* text;
  };
  const auto bytes = [](UpdateRig& rig, const char* name, const std::string& content) {
    const std::string path = rig.dir.File(name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
  };
  const Case cases[] = {
      {"one byte long",
       [](UpdateRig& rig) { return rig.Image("long.bin", mkimage::Break::kSizePlusOne); },
       ERR_FW_SIZE, "Firmware and hardware mismatch  . . ."},
      {"a bad checksum",
       [](UpdateRig& rig) { return rig.Image("sum.bin", mkimage::Break::kChecksum); },
       ERR_FW_CORRUPT, "Firmware corrupt  . . ."},
      {"a length past the end",
       [](UpdateRig& rig) { return rig.Image("past.bin", mkimage::Break::kLengthPastEnd); },
       ERR_FW_CORRUPT, "Firmware corrupt  . . ."},
      {"an empty payload",
       [](UpdateRig& rig) {
         mkimage::ImageOptions o;
         o.release = 0x1809;
         o.payload = 0;
         return WriteImage(rig.dir, "empty.bin", o);
       },
       ERR_FW_CORRUPT, "Firmware corrupt  . . ."},
      {"0 bytes", [&](UpdateRig& rig) { return bytes(rig, "zero.bin", ""); }, ERR_FW_SIZE,
       "Firmware and hardware mismatch  . . ."},
      {"a picture",
       [&](UpdateRig& rig) {
         return bytes(rig, "logo.bin", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(900, 'p'));
       },
       ERR_FW_SIZE, "Firmware and hardware mismatch  . . ."},
  };
  for (bool automatic : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (automatic ? ", automatic" : ""));
      UpdateRig rig;
      if (automatic) rig.controller->EnableAutomatic(AfterUpdate::kHomePage);
      const std::string path = c.file(rig);
      ASSERT_FALSE(path.empty());
      std::string why;
      EXPECT_EQ(PrecheckFirmwareFile(path, why), c.code);
      EXPECT_EQ(why.find(path + ": "), 0u) << why;
      rig.controller->SetPath(path);
      rig.controller->Start();
      EXPECT_TRUE(rig.host.Idle()) << "no poll for a boot loader";
      EXPECT_EQ(rig.controller->LastHeaderResult(), c.code);
      EXPECT_EQ(rig.controller->Text(UpdateLine::kMatch), c.text);
      EXPECT_TRUE(rig.controller->IsWarning(UpdateLine::kMatch));
      EXPECT_FALSE(rig.controller->Busy());
      EXPECT_EQ(rig.controller->PrecheckProblem(), why);
      EXPECT_EQ(rig.frame->RequestCount(), 0u) << "the frame was not asked anything";
      EXPECT_EQ(rig.frame->Mode(), vf::FrameMode::kApplication);
    }
  }
}

// An image a known loader takes, but not the loader of this frame: that takes the frame.
TEST(FirmwareUpdate, ImageForAnotherLoaderIsRefusedByTheLoader) {
  UpdateRig rig("bootloader");
  rig.controller->SetPath(rig.Image("other.bin", mkimage::Break::kNone, 0x1606));
  rig.controller->Start();
  ASSERT_TRUE(rig.RunToIdle());
  EXPECT_EQ(rig.controller->LastHeaderResult(), ERR_FW_SIZE);
  EXPECT_EQ(rig.controller->Text(UpdateLine::kMatch), "Firmware and hardware mismatch  . . .");
  EXPECT_TRUE(rig.controller->Busy()) << "a boot loader was found";
  EXPECT_EQ(rig.frame->LastTransfer().blocksReceived, 0u);
}

TEST(FirmwareUpdate, UnknownBootLoaderAsksForTheNewTool) {
  vf::FrameProfile p = testing::NamedProfile("bootloader");
  p.loaderRelease = 0x4242;
  UpdateRig rig(p);
  rig.controller->SetPath(rig.Image("good.bin"));
  rig.controller->Start();
  ASSERT_TRUE(rig.RunToIdle());
  EXPECT_EQ(rig.controller->Text(UpdateLine::kMatch), "Use the new tool  . . .");
}

std::string Hex4(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

// Each loader release takes the file sizes it knows, with its own width of the length field;
// a frame stuck in that loader ends up running the image.
TEST(FirmwareUpdate, EveryLoaderReleaseTakesAnImageOfItsSize) {
  struct Case {
    std::uint16_t release;
    std::uint32_t fileSize;
  };
  const Case cases[] = {
      {0x1305, 53248},  {0x1410, 55296},  {0x1507, 65536},  {0x1507, 55296},
      {0x1606, 131072}, {0x1809, 262144}, {0x1812, 245760}, {0x1910, 129024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex4(c.release) + " with " + std::to_string(c.fileSize) + " bytes");
    vf::FrameProfile p = testing::NamedProfile("bootloader");
    p.loaderRelease = c.release;
    UpdateRig rig(p);
    mkimage::ImageOptions o;
    o.release = c.release;
    o.version = 4402;
    o.fileSize = c.fileSize;
    const std::string image = WriteImage(rig.dir, "image.bin", o);
    ASSERT_FALSE(image.empty());
    rig.controller->SetPath(image);
    rig.controller->Start();
    ASSERT_TRUE(rig.RunToIdle());
    const auto& u = *rig.controller;
    EXPECT_EQ(u.LastHeaderResult(), kOk) << u.Text(UpdateLine::kMatch);
    EXPECT_TRUE(u.Complete()) << u.Text(UpdateLine::kResult);
    EXPECT_EQ(u.Progress(), 100.0f);
    EXPECT_NE(u.Text(UpdateLine::kLoader).find("BOOTLOAD version:0x" + Hex4(c.release)),
              std::string::npos)
        << u.Text(UpdateLine::kLoader);
    const vf::TransferReport t = rig.frame->LastTransfer();
    EXPECT_EQ(t.outcome, vf::TransferReport::Outcome::kAccepted) << t.reason;
    EXPECT_EQ(t.length, c.fileSize - 256) << "the length field was read with the wrong width";
    EXPECT_EQ(t.blocksReceived, t.blocksExpected);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (rig.frame->Mode() != vf::FrameMode::kApplication &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(rig.frame->Running().version, (std::array<std::uint8_t, 2>{0x44, 0x02}));
  }
}

TEST(FirmwareUpdate, WithoutABootLoaderThePollGoesOnUntilStopped) {
  UpdateRig rig;
  rig.frame->Unplug();
  rig.controller->SetPath(rig.Image("good.bin"));
  rig.controller->Start();
  std::vector<std::string> dots;
  ASSERT_TRUE(rig.RunUntil(
      [&] {
        const std::string& t = rig.controller->Text(UpdateLine::kDetection);
        if (dots.empty() || dots.back() != t) dots.push_back(t);
        return dots.size() >= 5;
      },
      std::chrono::seconds(30)));
  EXPECT_TRUE(rig.host.PollTimerRunning());
  EXPECT_EQ(dots[1], "Detecting Equipment  . . .  .");
  EXPECT_EQ(dots[2], "Detecting Equipment  . . .  . .");
  EXPECT_EQ(dots[3], "Detecting Equipment  . . .  . . .");
  EXPECT_EQ(dots[4], "Detecting Equipment  . . .") << "and round again";
  rig.controller->Stop();
  EXPECT_FALSE(rig.host.PollTimerRunning());
  EXPECT_EQ(rig.controller->Text(UpdateLine::kDetection), "");
}

// Each retry runs with the reason of the last failure still on screen, in red, and says which
// retry it is; by hand and in automatic mode alike.
TEST(FirmwareUpdate, FailedTransferIsRetriedFiveTimesWithGrowingDelays) {
  constexpr const char* kTryAgain = "Devices are connected correctly, please try again.";
  for (const bool automatic : {false, true}) {
    SCOPED_TRACE(automatic ? "automatic" : "by hand");
    UpdateRig rig("bootloader");
    vf::FaultPlan plan;
    plan.unplugAtBlock = 20;
    plan.replugAfter = std::chrono::milliseconds(30);
    rig.frame->SetFaultPlan(plan);
    if (automatic) rig.controller->EnableAutomatic(AfterUpdate::kHomePage);
    struct Shown {
      std::string result;
      bool red;
      std::string transfer;
    };
    std::vector<Shown> atTransfer;
    rig.host.beforeTransfer = [&] {
      const auto& c = *rig.controller;
      atTransfer.push_back({c.Text(UpdateLine::kResult), c.IsWarning(UpdateLine::kResult),
                            c.Text(UpdateLine::kTransfer)});
    };
    rig.controller->SetPath(rig.Image("good.bin"));
    rig.controller->Start();
    ASSERT_TRUE(rig.RunToIdle());
    EXPECT_EQ(rig.host.blockDelays, (std::vector<int>{0, 2, 4, 6, 8, 10}));
    ASSERT_EQ(atTransfer.size(), 6u);
    EXPECT_EQ(atTransfer[0].result, "");
    EXPECT_EQ(atTransfer[0].transfer, "Updating data to the device  . . .");
    for (std::size_t i = 1; i < atTransfer.size(); ++i) {
      EXPECT_EQ(atTransfer[i].result, kTryAgain) << "retry " << i;
      EXPECT_TRUE(atTransfer[i].red) << "retry " << i;
      EXPECT_EQ(atTransfer[i].transfer,
                "Updating data to the device  . . .  (retry " + std::to_string(i) + " of 5)");
    }
    EXPECT_TRUE(rig.controller->RetriesExhausted());
    EXPECT_FALSE(rig.controller->Complete());
    EXPECT_EQ(rig.controller->Text(UpdateLine::kResult), kTryAgain);
    EXPECT_TRUE(rig.controller->IsWarning(UpdateLine::kResult));
    EXPECT_EQ(rig.controller->RetryCount(), 0);
    EXPECT_FALSE(rig.host.PollTimerRunning()) << "the page stops retrying";
    EXPECT_EQ(rig.frame->Mode(), vf::FrameMode::kBootLoader) << "no partial image runs";

    // With the fault gone the next update goes through, from clear lines.
    rig.frame->SetFaultPlan({});
    rig.controller->Start();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.controller->Complete(); }, std::chrono::seconds(60)));
    EXPECT_EQ(atTransfer.back().result, "");
    EXPECT_EQ(atTransfer.back().transfer, "Updating data to the device  . . .");
    EXPECT_TRUE(rig.frame->LastTransfer().outcome == vf::TransferReport::Outcome::kAccepted);
  }
}

// An image the boot loader's checks refuse (or a header that goes unanswered) ends automatic
// mode's update there: the reason stays, polling stops, and the hand-over's own start does not
// begin it all again.
TEST(FirmwareUpdate, AutomaticModeStopsAtARefusedImageWithItsMessage) {
  struct Case {
    const char* what;
    mkimage::Break breakKind;
    std::uint16_t loaderRelease;
    bool headerUnanswered;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {"unknown loader", mkimage::Break::kNone, 0x4242, false, ERR_FW_OTHER_LOADER,
       "Use the new tool  . . ."},
      {"header unanswered", mkimage::Break::kNone, 0x1809, true, ERR_NO_REPLY, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vf::FrameProfile p = testing::NamedProfile("bootloader");
    p.loaderRelease = c.loaderRelease;
    UpdateRig rig(p);
    if (c.headerUnanswered) {
      // The loader vanishes as the header arrives and is back at once, ready for another try.
      vf::FaultPlan plan;
      plan.unplugAtRequest = 2;  // the identity, then the header
      plan.replugAfter = std::chrono::milliseconds(20);
      rig.frame->SetFaultPlan(plan);
    }
    rig.controller->EnableAutomatic(AfterUpdate::kHomePage);
    rig.controller->SetPath(rig.Image("image.bin", c.breakKind));
    rig.controller->Start();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.host.Idle(); }, std::chrono::seconds(10)))
        << "still at it: " << rig.host.chords.size() << " hand-overs";
    EXPECT_EQ(rig.host.chords, "X");
    EXPECT_EQ(rig.controller->LastHeaderResult(), c.code);
    EXPECT_EQ(rig.controller->Text(UpdateLine::kMatch), c.text);
    EXPECT_TRUE(rig.controller->IsWarning(UpdateLine::kMatch));
    EXPECT_FALSE(rig.controller->Text(UpdateLine::kLoader).empty());
    EXPECT_EQ(rig.frame->LastTransfer().blocksReceived, 0u);

    // The operator starts again by hand: the wait for a board begins anew.
    rig.controller->Start();
    EXPECT_TRUE(rig.host.PollTimerRunning());
    EXPECT_EQ(rig.controller->Text(UpdateLine::kMatch), "");
  }
}

TEST(FirmwareUpdate, StopIsIgnoredOnceABootLoaderWasFound) {
  UpdateRig rig("bootloader");
  rig.controller->SetPath(rig.Image("good.bin"));
  rig.controller->Start();
  ASSERT_TRUE(rig.RunUntil([&] { return rig.controller->Busy(); }, std::chrono::seconds(10)));
  rig.controller->Stop();
  EXPECT_TRUE(rig.controller->Busy());
  EXPECT_FALSE(rig.controller->Text(UpdateLine::kLoader).empty());
  ASSERT_TRUE(rig.RunToIdle());
  EXPECT_TRUE(rig.controller->Complete());
}

TEST(FirmwareUpdate, AutomaticModeWaitsForBoardsWithoutRestartingThem) {
  UpdateRig rig;  // an application frame: automatic mode must leave it alone
  rig.controller->EnableAutomatic(AfterUpdate::kSignalTest);
  rig.controller->EnableAutomatic(AfterUpdate::kHomePage);  // the switch works once only
  EXPECT_TRUE(rig.controller->Automatic());
  EXPECT_FALSE(rig.controller->AutomaticButtonEnabled());
  // Nothing is waited for before "开始", and the page says so.
  EXPECT_EQ(rig.controller->Text(UpdateLine::kDetection), kAutomaticWaitsForStart);
  EXPECT_FALSE(rig.host.PollTimerRunning());
  rig.controller->SetPath(rig.Image("good.bin"));
  rig.controller->Start();
  EXPECT_NE(rig.controller->Text(UpdateLine::kDetection), kAutomaticWaitsForStart)
      << "the start replaces the hint";
  rig.RunUntil([] { return false; }, std::chrono::seconds(2));
  EXPECT_EQ(rig.frame->Mode(), vf::FrameMode::kApplication) << "never restarted";
  EXPECT_FALSE(rig.controller->Busy());

  // A board that arrives in its boot loader is updated, then the signal test is asked for.
  rig.frame->SetFaultPlan({});
  Report reply{};
  ASSERT_EQ(rig.link->Request(MakeReport({0xFD, 0xA8, 0x00, 0, 0, 1}), reply, 400), kOk);
  ASSERT_TRUE(
      rig.RunUntil([&] { return rig.controller->Complete() && rig.host.chords.size() >= 2; },
                   std::chrono::seconds(60)));
  EXPECT_EQ(rig.host.chords, "XD");
  EXPECT_NE(std::find(rig.host.waits.begin(), rig.host.waits.end(), 9000), rig.host.waits.end());
  EXPECT_TRUE(rig.host.PollTimerRunning()) << "waiting for the next board";
}

// Each board is complete only once its own transfer has finished, even when the progress poll
// sees 100 before the worker's result is in. The next board arrives when the test puts it on
// the bus, so nothing races the assertions.
TEST(FirmwareUpdate, AutomaticModeStartsEachBoardFromClearLines) {
  vf::FrameProfile line = testing::NamedProfile("board-line");
  line.nextBoardAfterMs = 0;  // boards come only by NextBoard()
  UpdateRig rig(line);
  rig.host.resultDelay = std::chrono::milliseconds(150);
  rig.controller->EnableAutomatic(AfterUpdate::kHomePage);
  rig.controller->SetPath(rig.Image("good.bin"));
  // What the lines say when each transfer starts.
  std::vector<std::string> resultAtTransfer;
  std::vector<float> progressAtTransfer;
  rig.host.beforeTransfer = [&] {
    resultAtTransfer.push_back(rig.controller->Text(UpdateLine::kResult));
    progressAtTransfer.push_back(rig.controller->Progress());
  };
  auto boardDone = [&] {
    return rig.controller->Complete() && rig.controller->Progress() == 100.0f;
  };
  rig.controller->Start();
  ASSERT_TRUE(rig.RunUntil(boardDone, std::chrono::seconds(60)));
  EXPECT_EQ(rig.controller->Text(UpdateLine::kResult), "The firmware update is complete  . . .");
  ASSERT_TRUE(rig.RunUntil([&] { return rig.host.PollTimerRunning(); }, std::chrono::seconds(10)))
      << "waiting for the next board";

  rig.frame->NextBoard();
  ASSERT_TRUE(rig.RunUntil([&] { return resultAtTransfer.size() == 2 && boardDone(); },
                           std::chrono::seconds(60)));
  EXPECT_EQ(resultAtTransfer[1], "") << "board 1's result is gone when board 2 starts";
  EXPECT_EQ(progressAtTransfer[1], 0.0f);
  EXPECT_EQ(rig.frame->BoardNumber(), 2);
  EXPECT_EQ(rig.controller->Text(UpdateLine::kResult), "The firmware update is complete  . . .");
  EXPECT_FALSE(rig.controller->IsWarning(UpdateLine::kResult));
}

// The production-line demonstration: a board runs its new firmware long enough for the page
// the automatic mode brings up after its pause, and for a look at it, before the next arrives.
TEST(FirmwareUpdate, BoardLineBoardsOutlastThePauseBeforeTheNextPage) {
  const vf::FrameProfile line = testing::NamedProfile("board-line");
  EXPECT_GE(line.nextBoardAfterMs, static_cast<std::uint32_t>(kSignalTestAfterUpdateMs + 2000));
}

TEST(FirmwareUpdate, DroppedPathsAreTakenByTheirName) {
  const struct {
    const char* path;
    bool taken;
  } cases[] = {
      {"/srv/images/frame.bin", true},
      {"/srv/images/frame.bin.bak", true},
      {"/srv/images/notes.txt", false},
      {"/srv/images/FRAME.BIN", false},
      {"/.bin", false} /* from the second character */,
      {"ab.bin", true},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsFirmwareDropPath(c.path), c.taken) << c.path;
}

}  // namespace
}  // namespace ostrel
