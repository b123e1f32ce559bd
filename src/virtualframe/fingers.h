// Fingers on the virtual frame's glass: placed, moved and lifted, each a disc with an identity.
// The frame's every touch output (touch reports, the pointer, later position reports and beam
// levels) reads them from here.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "virtualframe/frame_geometry.h"

namespace ostrel::vf {

inline constexpr double kDefaultFingerDiameterMm = 10.0;
// Wider than any hand laid flat: larger discs are refused.
inline constexpr double kMaxFingerDiameterMm = 200.0;

struct Finger {
  // 1 upwards; an id comes free again when its finger lifts, as a digitizer reuses contact ids.
  int id = 0;
  GlassPoint centre;
  double diameterMm = kDefaultFingerDiameterMm;

  bool operator==(const Finger&) const = default;
};

class FingerSet {
 public:
  // A new finger with the lowest free id; nullopt for a diameter outside (0, 200] mm or a
  // centre that is not a finite number.
  std::optional<int> Place(GlassPoint centre, double diameterMm = kDefaultFingerDiameterMm);
  // False for an id that is not down (or a centre that is not finite).
  bool Move(int id, GlassPoint centre);
  // False for an id that is not down. The finger stays for the frame's next report: a tap the
  // frame has not reported yet is reported down once, and the id is not given again before the
  // lift is reported.
  bool Lift(int id);
  void LiftAll();

  // Fingers on the glass now, in the order they landed.
  std::vector<Finger> Down() const;
  std::optional<Finger> Find(int id) const;
  // What the frame's next report shows as down: the fingers down and the taps not reported yet.
  std::vector<Finger> ForReport() const;
  // A report went out showing `shown` down and holding `deferred` back for want of room: the
  // shown have been seen, and every other lifted finger goes (its lift is on this report, or
  // the frame never saw it).
  void Reported(std::span<const int> shown, std::span<const int> deferred);
  bool Empty() const { return entries_.empty(); }

 private:
  struct Entry {
    Finger finger;
    bool reported = false;
    bool lifted = false;
  };
  std::vector<Entry> entries_;  // landing order
};

// Millimetres of the straight segment a–b that lie under at least one finger (overlapping
// fingers count once). Allocates nothing for up to 32 fingers.
double CoveredLength(std::span<const Finger> fingers, GlassPoint a, GlassPoint b);

}  // namespace ostrel::vf
