// The frame's own touch output: which contacts it reports on each beat, in its reported
// coordinates, and the touch reports (byte 0 = 0x02) that carry them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "transport/report.h"
#include "virtualframe/fingers.h"
#include "virtualframe/frame_calibration.h"
#include "virtualframe/frame_geometry.h"

namespace ostrel::vf {

inline constexpr std::uint8_t kTouchReportId = 0x02;
inline constexpr std::size_t kMaxReportedContacts = 10;
inline constexpr std::size_t kContactsPerReport = 6;
inline constexpr std::size_t kContactCountByte = 61;
inline constexpr std::size_t kContactBytes = 10;
inline constexpr std::size_t kFirstContactByte = 3;
inline constexpr std::uint8_t kContactTouching = 0x01;

struct TouchContact {
  int id = 0;  // the finger's id
  ReportedPoint at;
  std::uint8_t widthMm = 0;  // the finger's size along the reported x and y
  std::uint8_t heightMm = 0;
  bool down = true;  // false: its last report, the finger lifted (or left the sensed area)

  bool operator==(const TouchContact&) const = default;
};

struct TouchOutput {
  std::uint8_t touchMode = 0;  // the frame's touch mode on this beat (1 mouse, 2 touch, 3 multi)
  std::vector<TouchContact> contacts;  // down ones in landing order, then the lifted ones

  bool operator==(const TouchOutput&) const = default;
};

// One report for up to six contacts; past six a continuation report follows with contact count
// 0 and the rest from slot 0. Each contact: x, y little-endian, then id, state (bit 0 =
// touching), width and height in mm; its bytes 8 and 9 stay 0 (byte 61 is the count).
std::vector<Report> TouchReports(const TouchOutput& output);

// How many contacts the frame reports at once in a touch mode: one in mouse and single-touch
// mode, else its maximum points, at most ten (0 counts as ten).
std::size_t ContactLimit(std::uint8_t touchMode, std::uint8_t maxPoints);

struct TouchSettings {
  std::uint8_t touchMode = 3;
  std::uint8_t rotation = 0;
  std::uint8_t reverse = 0;
  std::uint8_t maxPoints = 10;
};

// Decides each beat's contacts, remembering the ones last reported so that a finger that lifts
// or leaves the sensed area is reported once more, lifted.
class TouchOutputBuilder {
 public:
  // `fingers` in landing order (FingerSet::ForReport). Nothing when no finger is seen and none
  // was seen on the last beat.
  std::optional<TouchOutput> Next(const std::vector<Finger>& fingers, const FrameGeometry& geometry,
                                  const FrameCalibration& calibration,
                                  const TouchSettings& settings);
  // Ids shown down and ids seen but held back for want of room, on the last beat.
  std::vector<int> Shown() const;
  const std::vector<int>& Deferred() const { return deferred_; }
  // The frame started again: nothing has been reported.
  void Reset() {
    last_.clear();
    deferred_.clear();
  }
  bool Reporting() const { return !last_.empty(); }

 private:
  std::vector<TouchContact> last_;
  std::vector<int> deferred_;
};

}  // namespace ostrel::vf
