// What the two calibration runs share: the window they need, the closing question's answers,
// the finger and its stability test, and each target's residual after a run.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace ostrel {

// Answers of the "Save the calibration data?" box.
enum SaveAnswer : int {
  kSaveYes = 1,
  kSaveCancel = 2,
  kSaveNo = 7,
};

// How a run's view closed, for the page's message line.
struct CalRunEnd {
  // The link's error of the correction the frame did not take, which ended the run (the frame
  // got back its record and touch mode); 0 when the run closed through its closing steps.
  int abandonedBy = 0;
  // The write and store after "是": their result, -1 when none was sent.
  int commitResult = -1;
};

// What a calibration run needs from its window (or from a headless driver).
class CalViewHost {
 public:
  virtual ~CalViewHost() = default;
  // The closing question, modal: kSaveYes, kSaveNo or kSaveCancel.
  virtual int AskSaveCalData() = 0;
  // The view has closed: the page shows the frame's data again, and says what went wrong.
  virtual void ViewClosed(const CalRunEnd& end) = 0;
  // The primary display's orientation 0..3 (0°, 90°, 180°, 270°), -1 when unknown.
  virtual int DisplayOrientation() { return 0; }
};

inline constexpr int kCalTickMs = 20;
inline constexpr int kCalStableMs = 800;
inline constexpr int kCalStableTolerance = 3;
inline constexpr int kCalHitTolerance = 1;
// A near miss is taken once more than this many came before it at the same target.
inline constexpr int kCalNearMissLimit = 10;

struct CalRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;

  bool operator==(const CalRect&) const = default;
};

// The finger as the views see it: the left button (a touch), the last pointer position while
// it is down, and how long the pointer has stayed near its reference point.
struct CalFinger {
  bool down = false;
  int x = 0;
  int y = 0;
  int refX = 0;
  int refY = 0;
  int stableMs = 0;

  void Press(int px, int py);
  void Lift();
  void MoveTo(int px, int py) {
    x = px;
    y = py;
  }
  // One tick of the stability test: true once the pointer has been still for 800 ms. A move of
  // more than 3 px starts the wait again from the new point. Stability is kept until the finger
  // lifts, so every further tick counts as stable.
  bool Steady();
};

// How far the last steady pointer position at a target was from it, in pixels.
struct TargetResidual {
  int targetX = 0;
  int targetY = 0;
  bool measured = false;  // false: nothing was measured at this target
  int dx = 0;
  int dy = 0;

  // The distance, rounded to whole pixels.
  int Distance() const;
};

struct CalPointer {
  int x = 0;
  int y = 0;

  bool operator==(const CalPointer&) const = default;
};

// Each sample's distance from the best straight-line (affine, least squares) map of all the
// samples onto their targets: the map a frame with sound beams gives. A finger that slipped on
// one target stands out as that target's residual. Nothing is measured for fewer than three
// samples or samples on one line.
std::vector<TargetResidual> AffineResiduals(const std::vector<CalPointer>& samples,
                                            const std::vector<CalPointer>& targets);

}  // namespace ostrel
