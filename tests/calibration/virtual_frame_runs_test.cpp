// Calibration end to end on the virtual frame: the view's run, the frame's calibration
// arithmetic and touch output, and the desktop tool's pointer between them, with a virtual
// finger on each target. A frame whose stored calibration is off is calibrated by each method,
// in every mounting and on screens from 800 × 600 to 7680 × 4320, in the one run a user makes;
// the stored result then puts the pointer within a pixel of every target, also after the frame
// starts again.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/virtual_calibration.h"
#include "calibration/frame_ops.h"
#include "calibration/nine_point_run.h"
#include "calibration/two_point_run.h"
#include "link/commands.h"
#include "link/errors.h"
#include "link/touch_device.h"
#include "recording_host.h"
#include "support/link_fixture.h"
#include "support/virtual_rig.h"
#include "virtualframe/virtual_frame.h"
#include "virtualframe/virtual_transport.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using Outcome = VirtualCalibrationResult::Outcome;

// The link and device on a virtual frame whose touch beats run only when the driver says so.
struct ManualRig {
  std::shared_ptr<vf::VirtualFrame> frame;
  std::unique_ptr<CHidLink> link;
  std::unique_ptr<CTouchDevice> device;

  explicit ManualRig(const vf::FrameProfile& profile) {
    vf::FrameOptions options = testing::QuickFrameOptions();
    options.manualTouchClock = true;
    frame = std::make_shared<vf::VirtualFrame>(profile, options);
    link = std::make_unique<CHidLink>(
        testing::TestLinkOptions(std::make_shared<vf::VirtualTransport>(frame)));
    device = std::make_unique<CTouchDevice>(*link);
  }

  // A power cycle: the application starts again with what the frame stored.
  void PowerCycle() {
    frame->Unplug();
    frame->Replug();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!(frame->Present() && frame->Mode() == vf::FrameMode::kApplication) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(frame->Present());
    // The link's handle was the old plug-in's: the first request drops it, the next opens the
    // frame again.
    int rotation = 0;
    for (int i = 0; i < 3 && GetRotation(*device, rotation) != kOk; ++i) {
    }
  }
};

struct Mounting {
  const char* profile;
  int rotation;
  int reverse;
  int w;
  int h;
};

std::string Name(const Mounting& m) {
  std::string profile = m.profile;
  for (char& c : profile) {
    if (c == '-') c = '_';
  }
  return profile + "_" + std::to_string(m.w) + "x" + std::to_string(m.h) + "_rotation" +
         std::to_string(m.rotation) + (m.reverse == 1 ? "_reversed" : "");
}

// Screens wider than the frame's 4096 calibration units are where a unit moves the pointer by
// more than a pixel.
std::vector<Mounting> Mountings() {
  std::vector<Mounting> out;
  const std::pair<int, int> screens[] = {{800, 600},   {1366, 768},  {1920, 1080}, {2560, 1440},
                                         {3440, 1440}, {3840, 2160}, {5120, 2880}, {7680, 4320}};
  for (const auto& [w, h] : screens) {
    for (int reverse = 0; reverse <= 1; ++reverse) {
      for (int rotation = 0; rotation <= 3; ++rotation) {
        out.push_back({"skewed-calibration", rotation, reverse, w, h});
      }
    }
  }
  // A frame of another size and touch mode, on another screen.
  out.push_back({"large", 0, 0, 1280, 1024});
  out.push_back({"large", 3, 1, 800, 800});
  return out;
}

// The profile's frame, mounted as given, with the stored calibration of skewed-calibration.
vf::FrameProfile Mounted(const Mounting& m) {
  const vf::FrameProfile skewed = testing::NamedProfile("skewed-calibration");
  vf::FrameProfile p = testing::NamedProfile(m.profile);
  p.twoPointCal = skewed.twoPointCal;
  p.ninePointCal = skewed.ninePointCal;
  p.rotation = static_cast<std::uint8_t>(m.rotation);
  p.reverse = static_cast<std::uint8_t>(m.reverse);
  return p;
}

int Worst(const std::vector<CalTargetResidual>& targets) {
  int worst = 0;
  for (const CalTargetResidual& t : targets) {
    if (!t.measured) return 1000;
    worst = std::max({worst, std::abs(t.dx), std::abs(t.dy)});
  }
  return worst;
}

std::string Describe(const std::vector<CalTargetResidual>& targets) {
  std::string out;
  for (const CalTargetResidual& t : targets) {
    out += "(" + std::to_string(t.x) + "," + std::to_string(t.y) + ")";
    out += t.measured ? " off by " + std::to_string(t.dx) + "," + std::to_string(t.dy) : " unseen";
    out += "; ";
  }
  return out;
}

class VirtualFrameCalibration
    : public ::testing::TestWithParam<std::tuple<Mounting, CalRunMethod>> {};

// One run of the view with "是" leaves every target within a pixel.
TEST_P(VirtualFrameCalibration, EveryTargetIsHitAndStaysHitAfterARestart) {
  const auto& [mounting, method] = GetParam();
  ManualRig rig(Mounted(mounting));
  const int mode = method == CalRunMethod::kTwoPoint ? CAL_MODE_TWO_POINT : CAL_MODE_NINE_POINT;
  ASSERT_EQ(SetCalMode(*rig.device, mode), kOk);

  VirtualCalibrationOptions options;
  options.method = method;
  options.screenW = mounting.w;
  options.screenH = mounting.h;
  // The General formula turns the display as the frame turns its touches.
  options.displayOrientation = mounting.rotation;
  const std::vector<CalTargetResidual> before = MeasureCalibrationTargets(*rig.frame, options);
  ASSERT_GT(Worst(before), 5) << "a frame that misses to start with: " << Describe(before);

  const VirtualCalibrationResult r = RunCalibrationOnVirtualFrame(*rig.frame, *rig.device, options);
  ASSERT_EQ(r.outcome, Outcome::kDone);
  EXPECT_TRUE(r.stored) << "commit gave " << r.storeResult;
  EXPECT_LT(r.ticks, 30000 / kCalTickMs) << "half a minute of touching at most";
  EXPECT_LE(Worst(r.targets), 1) << Describe(r.targets);
  // The question showed every target, each as near as it is.
  ASSERT_EQ(r.shown.size(), r.targets.size());
  for (std::size_t i = 0; i < r.shown.size(); ++i) {
    EXPECT_TRUE(r.shown[i].measured) << "target " << i;
    EXPECT_LE(r.shown[i].Distance(), 1) << "target " << i;
  }

  // What was stored is what the frame starts with.
  rig.PowerCycle();
  const std::vector<CalTargetResidual> restarted = MeasureCalibrationTargets(*rig.frame, options);
  EXPECT_LE(Worst(restarted), 1) << Describe(restarted);
  int rotation = -1;
  ASSERT_EQ(GetRotation(*rig.device, rotation), kOk);
  EXPECT_EQ(rotation, mounting.rotation);
}

INSTANTIATE_TEST_SUITE_P(Mountings, VirtualFrameCalibration,
                         ::testing::Combine(::testing::ValuesIn(Mountings()),
                                            ::testing::Values(CalRunMethod::kTwoPoint,
                                                              CalRunMethod::kNineGeneral,
                                                              CalRunMethod::kNineFeedBack)),
                         [](const auto& tp) {
                           const CalRunMethod m = std::get<1>(tp.param);
                           const char* method = m == CalRunMethod::kTwoPoint      ? "TwoPoint"
                                                : m == CalRunMethod::kNineGeneral ? "General"
                                                                                  : "FeedBack";
                           return Name(std::get<0>(tp.param)) + "_" + method;
                         });

// "否" takes the frame back to what it had before the run, and a run puts the frame's touch
// mode and its lock back as they were.
TEST(VirtualFrameCalibrationRun, NoKeepsTheFramesCalibrationAndTheSettingsComeBack) {
  vf::FrameProfile profile = testing::NamedProfile("skewed-calibration");
  profile.touchMode = 2;
  profile.touchLock = 1;
  ManualRig rig(profile);
  for (CalRunMethod method :
       {CalRunMethod::kTwoPoint, CalRunMethod::kNineFeedBack, CalRunMethod::kNineGeneral}) {
    SCOPED_TRACE(CalRunMethodName(method));
    const int mode = method == CalRunMethod::kTwoPoint ? CAL_MODE_TWO_POINT : CAL_MODE_NINE_POINT;
    ASSERT_EQ(SetCalMode(*rig.device, mode), kOk);
    VirtualCalibrationOptions options;
    options.method = method;
    options.answer = kSaveNo;
    const std::vector<CalTargetResidual> before = MeasureCalibrationTargets(*rig.frame, options);
    const VirtualCalibrationResult r =
        RunCalibrationOnVirtualFrame(*rig.frame, *rig.device, options);
    ASSERT_EQ(r.outcome, Outcome::kDone);
    EXPECT_FALSE(r.stored);
    EXPECT_EQ(r.targets, before) << "the pointer lands where it landed before the run";
    int touchMode = 0, lock = 0, extension = 0;
    ASSERT_EQ(GetTouchMode(*rig.device, touchMode, lock, extension), kOk);
    EXPECT_EQ(touchMode, 2);
    EXPECT_EQ(lock, 1) << "a calibration does not unlock the touch mode";
  }
}

// "取消" in the closing question goes on with the run, and the run still ends with every target
// within a pixel.
TEST(VirtualFrameCalibrationRun, ARunGoesOnAfterCancelAndStillEndsOnTarget) {
  for (CalRunMethod method : {CalRunMethod::kNineGeneral, CalRunMethod::kNineFeedBack}) {
    SCOPED_TRACE(CalRunMethodName(method));
    ManualRig rig(testing::NamedProfile("skewed-calibration"));
    ASSERT_EQ(SetCalMode(*rig.device, CAL_MODE_NINE_POINT), kOk);
    VirtualCalibrationOptions options;
    options.method = method;
    options.cancels = 1;
    const VirtualCalibrationResult r =
        RunCalibrationOnVirtualFrame(*rig.frame, *rig.device, options);
    ASSERT_EQ(r.outcome, Outcome::kDone);
    EXPECT_TRUE(r.stored);
    EXPECT_LE(Worst(r.targets), 1) << Describe(r.targets);
  }
}

// An unfinished General run gives the frame back what it had; a second General run still
// measures raw positions and puts every target right.
TEST(VirtualFrameCalibrationRun, GeneralAfterAnUnfinishedGeneralRun) {
  ManualRig rig(testing::NamedProfile("skewed-calibration"));
  ASSERT_EQ(SetCalMode(*rig.device, CAL_MODE_NINE_POINT), kOk);
  testing::RecordingHost host;
  NinePointRun run(*rig.device, host);
  run.SetScreenSize(1920, 1080);
  VirtualCalibrationOptions options;
  options.method = CalRunMethod::kNineGeneral;
  const std::vector<CalTargetResidual> before = MeasureCalibrationTargets(*rig.frame, options);
  run.Start(NINE_METHOD_GENERAL);
  ASSERT_TRUE(run.State().visible);
  run.Exit();  // before the first target: nothing is asked
  EXPECT_EQ(host.asked, 0);
  EXPECT_EQ(MeasureCalibrationTargets(*rig.frame, options), before);

  const VirtualCalibrationResult r = RunCalibrationOnVirtualFrame(*rig.frame, *rig.device, options);
  ASSERT_EQ(r.outcome, Outcome::kDone);
  EXPECT_LE(Worst(r.targets), 1) << Describe(r.targets);
}

TEST(VirtualFrameCalibrationRun, OutcomesOfRunsThatCannotEnd) {
  {
    // The application is not on the bus: the first read fails and no view is shown.
    ManualRig rig(testing::NamedProfile("skewed-calibration"));
    rig.frame->Unplug();
    const VirtualCalibrationResult r = RunCalibrationOnVirtualFrame(*rig.frame, *rig.device, {});
    EXPECT_EQ(r.outcome, Outcome::kNotStarted);
    EXPECT_TRUE(r.targets.empty());
  }
  {
    // Touch disabled by the host: no pointer ever comes, the run is given up and the frame
    // gets its mode back.
    ManualRig rig(testing::NamedProfile("skewed-calibration"));
    Report reply{};
    ASSERT_EQ(rig.device->Request(MakeReport({0xFD, 0xA4, 0x08, 0, 0, 0}), reply, 400), kOk);
    VirtualCalibrationOptions options;
    options.giveUpMs = 2000;
    const VirtualCalibrationResult r =
        RunCalibrationOnVirtualFrame(*rig.frame, *rig.device, options);
    EXPECT_EQ(r.outcome, Outcome::kTimedOut);
    EXPECT_FALSE(r.stored);
    EXPECT_EQ(r.ticks, 2000 / kCalTickMs);
  }
  {
    // A frame that keeps its own time cannot be driven tick by tick.
    testing::VirtualRig rig("4401");
    const VirtualCalibrationResult r = RunCalibrationOnVirtualFrame(*rig.frame, *rig.device, {});
    EXPECT_EQ(r.outcome, Outcome::kNoClock);
    int touchMode = 0, lock = 0, extension = 0;
    ASSERT_EQ(GetTouchMode(*rig.device, touchMode, lock, extension), kOk);
    EXPECT_EQ(touchMode, 3) << "the mode it had";
  }
}

}  // namespace
}  // namespace ostrel
