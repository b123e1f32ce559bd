// The pen-box page without its window: the six slot states the frame reports on its own, handed
// from the link's reader thread to the page's timer, and the pencil picture of each slot.
#pragma once

#include <array>
#include <memory>
#include <mutex>

#include "link/hid_link.h"

namespace ostrel {

inline constexpr int kPenBoxSlots = 6;
using PenBoxStates = std::array<int, kPenBoxSlots>;

inline constexpr int kPencilLightPicture = 576;  // a light grey pencil outline
inline constexpr int kPencilDarkPicture = 575;   // the same pencil dark
inline constexpr int kPencilSize = 200;

inline constexpr int kPenBoxTimerId = 1;
inline constexpr int kPenBoxTimerPeriodMs = 100;

// The page's off-screen image and where it draws.
inline constexpr int kPenBoxImageWidth = 1004;
inline constexpr int kPenBoxImageHeight = 584;
struct PenBoxSpot {
  int x;
  int y;
};
inline constexpr std::array<PenBoxSpot, kPenBoxSlots> kPenBoxSpots{
    {{50, 50}, {285, 50}, {520, 50}, {750, 50}, {50, 350}, {285, 350}}};
inline constexpr PenBoxSpot kPenBoxRuleFrom{10, 300};
inline constexpr PenBoxSpot kPenBoxRuleTo{994, 300};
inline constexpr int kPenBoxRuleWidth = 10;

// The light picture stands for a state of 2 (the frame sent 1); everything else is dark.
constexpr int PencilPictureFor(int state) {
  return state == 2 ? kPencilLightPicture : kPencilDarkPicture;
}

// The last report, shared by the reader thread that stores it and the timer that takes it.
class PenBoxReports {
 public:
  void Store(const PenBoxStates& states);
  // True once for each stored report that has not been taken yet.
  bool TakeNew(PenBoxStates& states);
  PenBoxStates States() const;

 private:
  mutable std::mutex mutex_;
  PenBoxStates states_{};  // each the report byte plus 1; 0 before the first report
  bool newReport_ = false;
};

class PenBoxPage {
 public:
  PenBoxPage();

  // Installs the page's handler on the link. It stays installed, stores the six values and
  // leaves the rest to the timer; it keeps the shared report alive, not the page.
  void Install(CHidLink& link);

  // Timer 1: takes a new report over; true when the page is to be repainted.
  bool Tick();

  int SlotPicture(int slot) const { return pictures_.at(static_cast<std::size_t>(slot)); }
  const std::array<int, kPenBoxSlots>& SlotPictures() const { return pictures_; }
  PenBoxStates SlotStates() const { return reports_->States(); }
  PenBoxReports& Reports() { return *reports_; }

 private:
  std::shared_ptr<PenBoxReports> reports_;
  std::array<int, kPenBoxSlots> pictures_;
};

}  // namespace ostrel
