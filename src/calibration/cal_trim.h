// CalTrim: the trim page without its window. Each press reads the frame's TwoPointCal, moves
// one edge by the chosen step, shows the values and writes them back at once; "保存到设备"
// makes them permanent. Showing the page only reads.
#pragma once

#include <array>
#include <string>

namespace ostrel {

class CTouchDevice;

// The eight arrow buttons: the edge they sit on and the direction they point.
enum class TrimArrow : int {
  kTopUp = 1045,
  kTopDown = 1046,
  kBottomUp = 1047,
  kBottomDown = 1048,
  kLeftLeft = 1049,
  kLeftRight = 1050,
  kRightLeft = 1051,
  kRightRight = 1052,
};

inline constexpr std::array<int, 4> kTrimSteps = {1, 3, 5, 10};
inline constexpr int kTrimFirstStepIndex = 2;

// The offsets of x1, x2, y1, y2 for an arrow with step `s`. With the frame's reverse flag set
// (1, as in the views) the left and right edges change the other X value.
struct TrimOffsets {
  int dx1 = 0;
  int dx2 = 0;
  int dy1 = 0;
  int dy2 = 0;

  bool operator==(const TrimOffsets&) const = default;
};
TrimOffsets OffsetsFor(TrimArrow arrow, int step, bool reversed);

class CalTrim {
 public:
  explicit CalTrim(CTouchDevice& device) : device_(device) {}

  // Reads, adds the offsets (each value stays within 0..0xFFFF), reads the reverse flag, shows
  // and writes what changed. With no offsets it is the page's refresh, which writes nothing. A
  // failed read changes nothing; the write's result is not shown.
  void AdjustTrim(int dx1, int dx2, int dy1, int dy2);
  void OnArrow(TrimArrow arrow);
  // The radios 2022..2025 as index 0..3.
  void SelectStep(int index);
  // Read, write back, store; nothing is shown, whatever the result. Returns that result.
  int StoreToDevice();

  int StepIndex() const { return stepIndex_; }
  int Step() const { return kTrimSteps[static_cast<std::size_t>(stepIndex_)]; }
  int Reverse() const { return reverse_; }
  // The text of 2062: "%0x-%0x-%0x-%0x" of the values last written, or empty.
  const std::string& ValueText() const { return valueText_; }

 private:
  CTouchDevice& device_;
  int stepIndex_ = kTrimFirstStepIndex;
  int reverse_ = 0;
  std::string valueText_;
};

}  // namespace ostrel
