// The touch tracker: gives the touches of each scanned frame a stable identity. Each known
// touch is predicted by a Kalman filter per axis (position, velocity, acceleration), paired
// with the nearest new touch inside 100 mm, kept for one frame when it goes missing and
// released when it is missing twice. Its predictions are the next frame's hints.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "simulation/touch_record.h"

namespace ostrel {

// One axis's filter. The stored state is always the prediction for the next frame.
struct KalmanAxis {
  std::array<float, 3> state{};
  std::array<std::array<float, 3>, 3> cov{};
};

enum TrackState : std::int32_t {
  kTrackFree = 0,
  kTrackStarted = 17,
  kTrackFollowed = 18,
};

struct TouchTrack {
  std::int32_t state = kTrackFree;
  KalmanAxis x;
  KalmanAxis y;
  // Of the last measurement.
  std::int16_t w = 0;
  std::int16_t h = 0;
  std::int32_t value = 0;
  TouchRecord lastOutput;
  bool coast = false;  // missing in the previous frame
  bool seen = false;   // coasted this frame
};

// The records of one frame, indexed by identity: touches[i] belongs to identity i when its
// state is not kTouchUnassigned. `count` covers every such record.
struct TrackResult {
  std::array<TouchRecord, kMaxIdentities> touches{};
  int count = 0;
};

inline constexpr int kTrackSlots = 15;
// Squared distance (0.25 mm units) from which a touch is no longer the same touch: 100 mm.
inline constexpr std::int64_t kPairingLimit = 160000;

class TouchTracker {
 public:
  // One frame: the extraction's records (at most 15 are read; each is taken as unassigned).
  TrackResult Track(std::span<const TouchRecord> records);

  // The active tracks' predictions in millimetres, for the next frame's extraction; returns
  // how many were written.
  int Hints(std::array<TouchHint, kMaxFrameTouches>& out) const;

  // Frees every track.
  void Clear();

  const TouchTrack& Slot(int identity) const { return tracks_[identity]; }

 private:
  struct Listed {
    int identity = 0;
    TouchRecord record;
  };
  int ListActive(std::array<Listed, kTrackSlots>& out) const;
  void Start(int identity, const TouchRecord& r);
  void Update(int identity, const TouchRecord& r);

  std::array<TouchTrack, kTrackSlots> tracks_{};
};

// One Kalman step on an axis with measured position z; the stored state becomes the
// prediction for the next frame.
void KalmanUpdate(KalmanAxis& axis, float z);

}  // namespace ostrel
