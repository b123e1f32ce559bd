/*
 * Tests the simulation page against a virtual frame through ScanRig, with FakeHost standing in for
 * the file dialogs and message box. Each PageTest gets a fresh scratch folder, rig and page.
 * ReadControls sets the source, kind and speed text, Start asks the host for a path and begins the
 * run, and Exit ends it. Recordings are checked by counting frame-end records in the written file.
 * Replays are followed through the pipeline's frame-end count, polled with WaitFor because the run
 * advances on other threads.
 */
#include "simulation/simulation_page.h"

#include <gtest/gtest.h>

#include "scan_rig.h"
#include "sim_fixture.h"

namespace ostrel {
namespace {

using testing::Bytes;
using testing::FrameEnd;
using testing::Levels;
using testing::ReadFile;
using testing::ScanRig;
using testing::TempFolder;
using testing::WaitFor;
using testing::WriteFile;

// Each path question gets the preset recording or replay field back and logs the proposal, so
// tests can check what was asked and in what order. The cancel test leaves both fields unset and
// expects Start to fail without any message.
struct FakeHost : SimulationPageHost {
  RecordingTarget recording;
  std::string replay;
  std::vector<std::string> asked;  // the proposals, in order
  std::vector<std::string> messages;

  RecordingTarget AskRecordingPath(const std::string& proposed) override {
    asked.push_back(proposed);
    return recording;
  }
  std::string AskReplayPath(const std::string& proposed) override {
    asked.push_back(proposed);
    return replay;
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
};

// Steps through whole kReportSize records and tests only each record's first byte. A trailing
// partial record is skipped because at + kReportSize must fit in the buffer.
int FrameEnds(const std::vector<std::uint8_t>& bytes) {
  int n = 0;
  for (std::size_t at = 0; at + kReportSize <= bytes.size(); at += kReportSize) {
    if (bytes[at] == kRecordFrameEnd) ++n;
  }
  return n;
}

struct PageTest : ::testing::Test {
  TempFolder dir;
  FakeHost host;
  std::unique_ptr<ScanRig> rig = std::make_unique<ScanRig>();
  // The page holds a reference to rig's device, so rig is declared first. Members are destroyed in
  // reverse order, so the page goes before the frame and link it uses.
  std::unique_ptr<SimulationPage> page = std::make_unique<SimulationPage>(*rig->device, host);
};

TEST_F(PageTest, DeviceDataAreRecordedToTheChosenFileUntilThePageExits) {
  host.recording = {dir.File("run.dat"), false};
  page->ReadControls(SimSource::kDevice, kSimKindAdc, "100");
  ASSERT_TRUE(page->Start(1920));
  // at(0) is the first proposal, made by this Start; it must name data.dat.
  EXPECT_NE(host.asked.at(0).find("data.dat"), std::string::npos) << "proposed first";
  EXPECT_FALSE(page->StartEnabled());
  // The run view puts the model's full width across 1740 pixels; simulation_view_test works the
  // same figure through for the large model.
  EXPECT_FLOAT_EQ(page->View().scale,
                  1740.0f / static_cast<float>(page->Pipeline().Model().Xsize()));
  rig->frame->PutFinger({400.0, 300.0}, 10.0);
  rig->Beats(4);
  // The page consumes the frame's output on another thread, so the count is polled rather than
  // read at once.
  ASSERT_TRUE(WaitFor([&] { return page->Pipeline().FrameEndsSeen() == 4; }));
  // A frame that falls silent (unplugged, or its output off) is noticed.
  const auto now = std::chrono::steady_clock::now();
  EXPECT_EQ(page->Problem(now), "");
  // Problem takes the moment to judge at. A moment more than kSimSilence after now reports
  // kSimNoScanData, even though no real time has passed.
  EXPECT_EQ(page->Problem(now + kSimSilence + std::chrono::milliseconds(100)), kSimNoScanData);
  page->Exit();
  // After Exit the file holds exactly the four beats scanned during the run.
  EXPECT_EQ(FrameEnds(ReadFile(dir.File("run.dat"))), 4);
  rig->frame->LiftAllFingers();
  // These beats come after Exit. The fingers stay idle only if Exit switched the raw scan output
  // off.
  rig->Beats(2);
  EXPECT_TRUE(rig->frame->FingersIdle()) << "the frame's raw scan output is off";
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(PageTest, ACancelledChoiceOfFileSwitchesNothingOn) {
  // FakeHost returns its unset fields, so both the device and file sources see a cancelled choice.
  // That makes exactly one question per attempt, two in all.
  for (SimSource source : {SimSource::kDevice, SimSource::kFile}) {
    page->ReadControls(source, kSimKindAdc, "100");
    EXPECT_FALSE(page->Start(1920));
    EXPECT_TRUE(page->StartEnabled());
  }
  EXPECT_EQ(host.asked.size(), 2u);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(rig->frame->FingersIdle()) << "the frame's raw scan output stays off";
  EXPECT_TRUE(dir.Names().empty());
  EXPECT_EQ(page->Pipeline().FrameEndsSeen(), 0u);
}

TEST_F(PageTest, AFailedStartSaysWhyAndLeavesStartEnabled) {
  const std::string existing = dir.File("kept.dat");
  WriteFile(existing, {1, 2, 3});
  struct Case {
    const char* what;
    const char* profile;
    RecordingTarget target;
    const char* says;
  };
  for (const Case& c : {
           Case{"no scan offsets", "4401", {dir.File("a.dat"), false}, "打开设备失败！"},
           Case{"a recording not to be replaced", "large", {existing, false}, "创建文件失败！！！"},
       }) {
    // The page is dropped before the rig is replaced because it refers to the old rig's device.
    page.reset();
    rig = std::make_unique<ScanRig>(c.profile);
    page = std::make_unique<SimulationPage>(*rig->device, host);
    host.messages.clear();
    host.recording = c.target;
    page->ReadControls(SimSource::kDevice, kSimKindAdc, "100");
    EXPECT_FALSE(page->Start(1920)) << c.what;
    ASSERT_EQ(host.messages.size(), 1u) << c.what;
    // rfind(says, 0) == 0 checks only that the message begins with the expected text, so any
    // detail after it is allowed.
    EXPECT_EQ(host.messages[0].rfind(c.says, 0), 0u) << c.what << ": " << host.messages[0];
    EXPECT_TRUE(page->StartEnabled()) << c.what;
  }
  // Only the second case asks. The frame with the 4401 profile fails before any file is proposed.
  EXPECT_EQ(host.asked.size(), 1u) << "a frame that cannot run the simulation asks for no file";
  EXPECT_EQ(ReadFile(existing), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_FALSE(std::filesystem::exists(dir.File("a.dat")));

  // Once agreed, the recording is replaced.
  host.recording = {existing, true};
  // This reuses the last case's page and large-profile rig, now with replacing agreed.
  ASSERT_TRUE(page->Start(1920));
  rig->Beats(1);
  ASSERT_TRUE(WaitFor([&] { return page->Pipeline().FrameEndsSeen() == 1; }));
  page->Exit();
  EXPECT_EQ(FrameEnds(ReadFile(existing)), 1);
}

TEST_F(PageTest, FileDataReplayWithPauseAndSteps) {
  const std::string recording = dir.File("old.dat");
  std::vector<Report> records;
  // Three frames numbered 0, 1 and 2, each with 60 beam levels of 70 from offset 0, then a frame
  // end.
  for (int f = 0; f < 3; ++f) {
    records.push_back(Levels(0, 70, static_cast<std::uint8_t>(f)));
    records.push_back(FrameEnd());
  }
  WriteFile(recording, Bytes(records));
  host.replay = recording;
  page->ReadControls(SimSource::kFile, kSimKindPit, "0");
  EXPECT_EQ(page->PauseText(), std::string("暂停"));
  EXPECT_FALSE(page->StepsEnabled());
  // Paused before the start: the replay waits at the first frame for a step.
  page->TogglePause();
  EXPECT_EQ(page->PauseText(), std::string("继续"));
  EXPECT_TRUE(page->StepsEnabled());
  ASSERT_TRUE(page->Start(1920));
  EXPECT_FALSE(page->DrawsModel());
  EXPECT_EQ(host.asked.at(0), page->RecordingPath()) << "data.dat in the working folder";
  // Each step releases exactly one frame, so the count goes 1 then 2.
  page->StepForward();
  ASSERT_TRUE(WaitFor([&] { return page->Pipeline().FrameEndsSeen() == 1; }));
  page->StepForward();
  ASSERT_TRUE(WaitFor([&] { return page->Pipeline().FrameEndsSeen() == 2; }));
  EXPECT_EQ(page->Pipeline().FrameCounter(), 2);
  // Going on, the file is played again and again.
  page->TogglePause();
  EXPECT_EQ(page->PauseText(), std::string("暂停"));
  // The file has three frames per pass, so reaching 7 needs the replay to have looped into at
  // least its third pass.
  ASSERT_TRUE(WaitFor([&] { return page->Pipeline().FrameEndsSeen() >= 7; }));
  // A recording that goes away is looked for again, and the page says why nothing comes.
  std::filesystem::remove(recording);
  ASSERT_TRUE(WaitFor([&] {
    return page->Problem(std::chrono::steady_clock::now()).find(recording) != std::string::npos;
  }));
  page->Exit();
  // The count is sampled after Exit, and is still the same 20 ms later.
  const std::uint64_t ended = page->Pipeline().FrameEndsSeen();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(page->Pipeline().FrameEndsSeen(), ended) << "the replay has ended";
}

// Leading and trailing spaces are allowed. Negative, empty or unit-suffixed text gives 0, and too
// large a number saturates at the int maximum rather than failing.
TEST(SpeedText, AWholeNumberOfMillisecondsElseNothing) {
  struct Case {
    const char* text;
    int ms;
  };
  for (const Case& c :
       {Case{"100", 100}, Case{" 25 ", 25}, Case{"0", 0}, Case{"-5", 0}, Case{"", 0},
        Case{"12ms", 0}, Case{"99999999999", 2147483647}, Case{"-99999999999", 0}}) {
    EXPECT_EQ(ParseSpeedText(c.text), c.ms) << c.text;
  }
}

}  // namespace
}  // namespace ostrel
