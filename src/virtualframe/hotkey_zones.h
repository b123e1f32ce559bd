// The frame's hotkeys: the FD AB commands on its zone table, and what its fingers make of the
// table — one hotkey report when a finger comes down in an enabled zone, and position reports
// while the host places the zones. docs/virtual-frame.md writes down the units and the rules.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "transport/report.h"
#include "virtualframe/fingers.h"
#include "virtualframe/frame_geometry.h"
#include "virtualframe/hotkey_table.h"

namespace ostrel::vf {

// From this USB release on the hotkey units are quarter millimetres; before it 1/32 lamp.
inline constexpr std::uint16_t kQuarterMillimetreRelease = 0x4400;
// The one release whose hotkey reports carry lamp numbers themselves.
inline constexpr std::uint16_t kLampNumberEventRelease = 0x1910;

// The kinds of position report: a finger came down, a finger lifted.
inline constexpr std::uint8_t kPositionLanded = 3;
inline constexpr std::uint8_t kPositionLifted = 4;

// A place in the frame's hotkey units. x runs from the frame's left edge, y from its bottom
// edge: in quarter millimetres of the outline, or (before release 0x4400) in 1/32 lamp with the
// first lamp of each axis counted as lamp 1.
struct HotkeyPoint {
  std::uint16_t x = 0;
  std::uint16_t y = 0;

  bool operator==(const HotkeyPoint&) const = default;
};

HotkeyPoint HotkeyPosition(const FrameGeometry& geometry, std::uint16_t release, GlassPoint p);

// The lowest-numbered enabled zone whose rectangle (corners in either order, edges included)
// holds `p`.
std::optional<int> ZoneAt(const HotkeyTable& table, HotkeyPoint p);

// A point of zone `zone` where the frame sees a finger: the middle of the part of the zone's
// rectangle inside the sensed area. None for a disabled zone or one that lies off the glass.
std::optional<GlassPoint> ZoneTouchPoint(const HotkeyTable& table, int zone,
                                         const FrameGeometry& geometry, std::uint16_t release);

struct HotkeyState {
  HotkeyTable live;                  // what fires and what the reads give
  HotkeyTable stored;                // what a start of the application brings back
  bool positionReporting = false;    // FD AB 0x04
  bool zoneCalibrationMode = false;  // FD A4 0x00 with 0xCC, ended by 0xFF: no touch reports

  // The touches the hotkeys follow, by finger id: where each was last, and whether it came down
  // in a zone (then it is the hotkey's, not a touch, until it lifts).
  struct Touch {
    int id = 0;
    HotkeyPoint at;
    bool hotkey = false;
  };
  std::vector<Touch> touches;

  explicit HotkeyState(const HotkeyTable& flash = {}) : live(flash), stored(flash) {}

  // A start of the application: the stored table, position reports and the calibration mode
  // off, no touch followed.
  void Boot();
  // The touch output stays silent while the host places the zones.
  bool SilencesTouch() const { return zoneCalibrationMode; }
  bool Following() const { return !touches.empty(); }
};

// The answer to an FD AB request; none for sub-command 0x02, whose "reply" would read as the
// frame's own hotkey report. Refusals carry the sub-command as their status: in this group the
// usual "not done" (0x02) is the form of the hotkey reports.
std::optional<Report> AnswerHotkeyCommand(HotkeyState& state, const Report& request);

struct HotkeyBeat {
  std::vector<Report> reports;  // hotkey and position reports, in order
  std::vector<int> heldBack;    // fingers that are hotkey touches, kept out of the touch output
};

// One beat of the touch output: `fingers` as the frame's next report would show them
// (FingerSet::ForReport()). Fingers outside the sensed area are not seen.
HotkeyBeat HotkeyTouchBeat(HotkeyState& state, const std::vector<Finger>& fingers,
                           const FrameGeometry& geometry, std::uint16_t release);

}  // namespace ostrel::vf
