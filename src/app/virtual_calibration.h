// Calibration runs without a window, on the built-in frame: a virtual finger is pressed on the
// run's active target until the run moves on, the frame's touch output moves the pointer as
// it moves the desktop tool's (VirtualPointer), and the run gets that pointer's presses, moves
// and releases between its 20 ms ticks, as the full-screen views get them. The frame must keep
// a manual touch clock: the driver gives it the time of each tick, so a run waits for no real
// time and goes the same way every time. `ostrel calibration run` and the end-to-end tests use
// it.
#pragma once

#include <string>
#include <vector>

#include "app/virtual_pointer.h"
#include "calibration/cal_view.h"
#include "virtualframe/frame_geometry.h"

namespace ostrel {

class CTouchDevice;

namespace vf {
class VirtualFrame;
struct FrameProfile;
}  // namespace vf

enum class CalRunMethod { kTwoPoint, kNineGeneral, kNineFeedBack };

struct VirtualCalibrationOptions {
  CalRunMethod method = CalRunMethod::kTwoPoint;
  int screenW = 1920;
  int screenH = 1080;
  // The display orientation the run is told (0..3), as the views read it from the screen.
  int displayOrientation = 0;
  // The answer to "Save the calibration data?", after "取消" the first `cancels` times (the run
  // goes on from its first target).
  int answer = kSaveYes;
  int cancels = 0;
  // A run still going after this much of the frame's time is given up.
  int giveUpMs = 120000;
};

struct CalTargetResidual {
  int x = 0;  // the target
  int y = 0;
  bool measured = false;  // false: the finger there moved no pointer
  int dx = 0;             // where the pointer landed, less the target
  int dy = 0;

  bool operator==(const CalTargetResidual&) const = default;
};

struct VirtualCalibrationResult {
  enum class Outcome {
    kDone,        // the run closed through its closing steps
    kNotStarted,  // the frame's calibration could not be read: no view was shown
    kAbandoned,   // a correction the frame did not take ended the run
    kTimedOut,    // the pointer never settled on a target
    kNoClock,     // the frame keeps its own time
  };
  Outcome outcome = Outcome::kNotStarted;
  // The closing question was asked: the run changed the frame's calibration. A two-point run
  // whose targets were hit at once closes without it.
  bool asked = false;
  // The closing question's answer was "是" and the frame took the write and the store.
  bool stored = false;
  int storeResult = -1;   // the commit's code when one was sent, else -1
  int ticks = 0;          // 20 ms ticks the run took
  CalPointer lastTarget;  // the target the finger was on when the run ended
  // After the run: where the pointer lands for a finger at each target, in the run's order
  // (two-point: top-left, bottom-right; nine-point: display order).
  std::vector<CalTargetResidual> targets;
  // What the closing question showed of each target, in the same order; empty when nothing
  // was asked.
  std::vector<TargetResidual> shown;
};

// One run of the method's view, from its start to its close, with the finger on each target
// the run asks for.
VirtualCalibrationResult RunCalibrationOnVirtualFrame(vf::VirtualFrame& frame, CTouchDevice& device,
                                                      const VirtualCalibrationOptions& options);

// Where the pointer lands now for a finger at each of the method's targets.
std::vector<CalTargetResidual> MeasureCalibrationTargets(vf::VirtualFrame& frame,
                                                         const VirtualCalibrationOptions& options);

// The glass point in front of a screen pixel's centre: the frame sits on the screen so that,
// with its factory calibration, its rotation and reverse as the profile has them, a finger there
// moves the pointer to that pixel.
vf::GlassPoint GlassInFront(const vf::FrameProfile& profile, int px, int py, int screenW,
                            int screenH);

// "two-point", "nine-point General", "nine-point FeedBack".
std::string CalRunMethodName(CalRunMethod method);

}  // namespace ostrel
