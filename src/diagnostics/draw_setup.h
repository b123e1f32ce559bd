// The drawing test's pen: the record the test and its set-up box copy between them, the box's
// rules and texts, and the dots mode, which outlives one opening of the test.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace ostrel {

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kPenRed{240, 64, 30};
inline constexpr Rgb kPenGreen{92, 193, 24};
inline constexpr Rgb kPenYellow{250, 138, 18};
inline constexpr Rgb kPenBlue{25, 134, 199};
// The colour radios in order: "RED", "GREEN", "YELLOW", "BLUE".
inline constexpr std::array<Rgb, 4> kPenChoices{kPenRed, kPenGreen, kPenYellow, kPenBlue};

inline constexpr int kMinPenWidth = 1;
inline constexpr int kMaxPenWidth = 10;
inline constexpr int kMinGridSize = 10;
inline constexpr int kMaxGridSize = 100;
inline constexpr int kInitialPenWidth = 4;
inline constexpr int kDotsPenWidth = 1;
inline constexpr int kInitialGridSize = 20;

struct PenSetup {
  int width = kInitialPenWidth;
  int gridOn = 1;
  int gridSize = kInitialGridSize;
  std::array<Rgb, 10> colours{kPenRed, kPenRed, kPenRed, kPenRed, kPenRed,
                              kPenRed, kPenRed, kPenRed, kPenRed, kPenRed};  // only [0] is used
  friend constexpr bool operator==(const PenSetup&, const PenSetup&) = default;

  const Rgb& Colour() const { return colours[0]; }
};

// Dots mode and the pen width it gives back when it is turned off. Both belong to the
// process, not to one opening of the test: the width is remembered once, at the first toggle.
struct DotsMemory {
  bool dotsMode = false;
  std::optional<int> rememberedWidth;
};

// The memory the desktop tool shares between openings of the drawing test.
DotsMemory& ProcessDotsMemory();

// The record a new opening of the test starts from.
PenSetup OpeningSetup(const DotsMemory& memory);

// "Z": dots mode on (width 1) or off (the remembered width). The caller restarts the strokes.
void ToggleDots(PenSetup& setup, DotsMemory& memory);

// OK of the set-up box: takes the box's record. True when something the drawing uses changed;
// then dots mode is off and the caller restarts the strokes. Nothing happens otherwise.
bool AcceptSetup(PenSetup& setup, const PenSetup& edited, DotsMemory& memory);

// The set-up box's controls acting on its copy of the record.
class PenSetupBox {
 public:
  explicit PenSetupBox(const PenSetup& setup) : setup_(setup) {}

  void WidthUp();
  void WidthDown();
  // The grid buttons work only while the grid box is ticked.
  void GridUp();
  void GridDown();
  void SetGridOn(bool on) { setup_.gridOn = on ? 1 : 0; }
  // A colour radio: index into kPenChoices; others are ignored.
  void ChooseColour(int index);

  // The radio to check when the box opens: the choice matching colours[0], or none.
  std::optional<int> CheckedColour() const;
  std::string WidthText() const;  // "Width( 04 )"
  std::string GridText() const;   // "Grid( 20 )"

  const PenSetup& Setup() const { return setup_; }

 private:
  PenSetup setup_;
};

}  // namespace ostrel
