// TargetAim: how a calibration run steers the pointer onto one target. A run adds the pointer's
// pixel error into the frame's record as record units, but how far the pointer moves per unit
// is the frame's: it depends on the record and the screen (on a screen wider than the frame's
// 4096 units one unit moves it more than a pixel, and a skewed record stretches some places
// more than others). So the aim starts at one unit per pixel, learns the real figure from what
// each correction did, waits for the pointer to show a correction before it asks for the next,
// and says when the pointer is as close to the target as the frame can put it.
#pragma once

namespace ostrel {

// Ticks after a correction before the pointer is read again: a frame's pointer may lag a
// report or two behind the write.
inline constexpr int kCalSettleTicks = 2;

// Which screen axes of a correction the record followed (false: no units asked, or the values
// were already at the end of what the frame holds).
struct AxesMoved {
  bool x = false;
  bool y = false;
};

class TargetAim {
 public:
  struct Step {
    enum class Kind { kWait, kCorrect, kOnTarget };
    Kind kind = Kind::kWait;
    int ux = 0;  // record units to add for the error on each screen axis
    int uy = 0;
  };

  // A new target: its near misses count from 0 and no correction is pending. `recheck`: the
  // target was on its place earlier in this run and is touched again to see that it stayed
  // there, so a pointer within a pixel of it is on target at once.
  void NewTarget(bool recheck);
  // A new run: nothing learnt yet.
  void Restart();

  // A steady pointer `dx`, `dy` pixels off the target. kOnTarget: on it, or as near as the
  // frame can put it for now (within a pixel where no whole unit does better, or with the
  // values at the end of what the frame holds).
  Step Next(int dx, int dy);
  // Which axes the record followed: an axis whose values were already at the end of what the
  // frame holds is corrected no more at this target.
  void Applied(AxesMoved moved);
  // The correction reached the frame (true) or did not.
  void Written(bool written);

  int NearMisses() const { return nearMisses_; }
  // Pixels the pointer moves per record unit on each screen axis, as learnt so far.
  double GainX() const { return x_.gain; }
  double GainY() const { return y_.gain; }

 private:
  struct Axis {
    double gain = 1.0;
    int pendingUnits = 0;  // written and not yet seen
    int errorBefore = 0;   // the error that asked for them
    // Units written since the pointer was last at `learnFrom`: small steps add up to a move
    // that can be told from the pixel grid.
    int learnUnits = 0;
    int learnFrom = 0;
    bool bracketed = false;
    bool atLimit = false;  // the record could not follow this axis at this target

    void Learn(int error);
    int Units(int error) const;
    // Nothing more to do on this axis at this target.
    bool Done(int error) const;
  };

  Axis x_;
  Axis y_;
  int waitTicks_ = 0;
  int nearMisses_ = 0;
  bool recheck_ = false;
};

}  // namespace ostrel
