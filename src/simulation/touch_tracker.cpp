/*
 * Gives each frame's touches a stable identity. Track lists the active tracks' predictions and
 * pairs them greedily with the frame's records by smallest squared distance below kPairingLimit.
 * It then coasts or releases the tracks left unpaired and files every reported record at the index
 * of its identity. Start and Update feed the per-axis filters that KalmanUpdate steps, so each
 * track's stored state is the position predicted for the next frame. Hints reads those same
 * predictions, turned from 0.25 mm units into millimetres, for the next extraction.
 */
#include "simulation/touch_tracker.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ostrel {

namespace {

constexpr float kProcessNoise = 9.0f;      // every entry of Q
constexpr float kMeasurementNoise = 9.0f;  // R
// Constant-acceleration step over one frame: position gains velocity plus half the acceleration,
// and velocity gains the acceleration.
constexpr float kTransition[3][3] = {{1.0f, 1.0f, 0.5f}, {0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f}};
// While this many records exist a missing touch is released at once, in the place of a new one.
constexpr int kCrowded = 10;

// A prediction as a 16-bit position: truncated, and held inside the type's range, since a
// filter fed with hostile positions can run far outside it.
std::int16_t PositionOf(float v) {
  // Each guard keeps the cast defined, since converting NaN or an out-of-range float to an integer
  // is undefined behaviour.
  if (std::isnan(v)) return 0;
  if (v >= 32767.0f) return 32767;
  if (v <= -32768.0f) return -32768;
  return static_cast<std::int16_t>(v);
}

// Only these states carry an identity the tracker already gave; new records get theirs from their
// index later, so the sort by identity leaves them in place.
bool Reported(const TouchRecord& r) {
  return r.state == kTouchContinuing || r.state == kTouchReleased;
}

}  // namespace

// Predicts the covariance as F·P·Fᵀ plus 9 on every entry. Only position is measured, so the gain
// is the first column divided by P'[0][0] + R. The state is corrected by gain times innovation,
// the covariance shrinks to P' − K·P'[0,·], and the corrected state times F is stored as the next
// prediction.
void KalmanUpdate(KalmanAxis& a, float z) {
  float fp[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      fp[i][j] = 0.0f;
      for (int k = 0; k < 3; ++k) fp[i][j] += kTransition[i][k] * a.cov[k][j];
    }
  }
  float p[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      p[i][j] = 0.0f;
      for (int k = 0; k < 3; ++k) p[i][j] += fp[i][k] * kTransition[j][k];
      p[i][j] += kProcessNoise;
    }
  }
  const float denominator = p[0][0] + kMeasurementNoise;
  float gain[3];
  for (int i = 0; i < 3; ++i) gain[i] = p[i][0] / denominator;
  // Worked number for a fresh track (zero covariance): every P' entry is 9, the denominator 18 and
  // each gain 0.5. With state 100 and z 120, the innovation of 20 corrects to 110, 10, 10, and the
  // stored prediction is 110 + 10 + 5 = 125.
  const float innovation = z - a.state[0];
  float corrected[3];
  for (int i = 0; i < 3; ++i) corrected[i] = a.state[i] + gain[i] * innovation;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) a.cov[i][j] = p[i][j] - gain[i] * p[0][j];
  }
  for (int i = 0; i < 3; ++i) {
    a.state[i] = 0.0f;
    for (int k = 0; k < 3; ++k) a.state[i] += kTransition[i][k] * corrected[k];
  }
}

// Seeds both filters at the measured position with zero velocity, acceleration and covariance, so
// the first Update uses the 0.5 gains worked out in KalmanUpdate.
void TouchTracker::Start(int identity, const TouchRecord& r) {
  TouchTrack& t = tracks_[identity];
  t.state = kTrackStarted;
  t.x = KalmanAxis{{static_cast<float>(r.x), 0.0f, 0.0f}, {}};
  t.y = KalmanAxis{{static_cast<float>(r.y), 0.0f, 0.0f}, {}};
  t.w = r.w;
  t.h = r.h;
  t.value = r.value;
}

// Size and value are taken from the measurement as they are; only the positions go through the
// filters.
void TouchTracker::Update(int identity, const TouchRecord& r) {
  TouchTrack& t = tracks_[identity];
  t.w = r.w;
  t.h = r.h;
  t.value = r.value;
  KalmanUpdate(t.x, static_cast<float>(r.x));
  KalmanUpdate(t.y, static_cast<float>(r.y));
  t.state = kTrackFollowed;
}

// Lists slots in ascending index; each record carries the truncated prediction, the value's low 16
// bits and the slot index as its identity.
int TouchTracker::ListActive(std::array<Listed, kTrackSlots>& out) const {
  int n = 0;
  for (int i = 0; i < kTrackSlots; ++i) {
    const TouchTrack& t = tracks_[i];
    if (t.state == kTrackFree || t.state == kTouchReleased) continue;
    TouchRecord r;
    r.x = PositionOf(t.x.state[0]);
    r.y = PositionOf(t.y.state[0]);
    r.w = t.w;
    r.h = t.h;
    r.value = t.value & 0xFFFF;
    r.SetIdentity(i);
    out[n++] = {i, r};
  }
  return n;
}

TrackResult TouchTracker::Track(std::span<const TouchRecord> input) {
  // Working records: the frame's, then the tracks reported again or released. Appending
  // stops at kCrowded, so the frame's 15 places are enough.
  std::array<TouchRecord, kMaxFrameTouches> rec{};
  // Records past 15 are dropped, and every kept one starts unassigned whatever state it came with.
  const int n = static_cast<int>(std::min<std::size_t>(input.size(), kMaxFrameTouches));
  for (int i = 0; i < n; ++i) {
    rec[i] = input[i];
    rec[i].state = kTouchUnassigned;
  }
  int count = n;

  std::array<Listed, kTrackSlots> listed;
  const int tracks = ListActive(listed);

  // Squared distances in 64 bits: 16-bit positions far apart overflow 32.
  std::int64_t d[kTrackSlots][kMaxFrameTouches];
  for (int t = 0; t < tracks; ++t) {
    for (int r = 0; r < n; ++r) {
      const std::int64_t dx = std::int64_t{rec[r].x} - listed[t].record.x;
      const std::int64_t dy = std::int64_t{rec[r].y} - listed[t].record.y;
      d[t][r] = dx * dx + dy * dy;
    }
  }

  std::array<bool, kTrackSlots> paired{};
  const int wanted = std::min(tracks, n);
  // Each round takes the closest unpaired track and unassigned record over all pairs, ties going
  // to the lower track and then record index. The first best pair at 100 mm or more ends pairing,
  // since every later pair is at least as far.
  for (int pairs = 0; pairs < wanted; ++pairs) {
    int bestTrack = -1;
    int bestRecord = -1;
    for (int t = 0; t < tracks; ++t) {
      if (paired[t]) continue;
      for (int r = 0; r < n; ++r) {
        if (rec[r].state != kTouchUnassigned) continue;
        if (bestTrack < 0 || d[t][r] < d[bestTrack][bestRecord]) {
          bestTrack = t;
          bestRecord = r;
        }
      }
    }
    if (bestTrack < 0 || d[bestTrack][bestRecord] >= kPairingLimit) break;
    const int id = listed[bestTrack].identity;
    rec[bestRecord].SetIdentity(id);
    rec[bestRecord].state = kTouchContinuing;
    Update(id, rec[bestRecord]);
    paired[bestTrack] = true;
  }

  // An unpaired track is released in place of an unassigned record among the first ten while 10 or
  // more records exist. After a frame of coasting it is released and appended. Otherwise it
  // coasts, repeating its last output as continuing and feeding that position to its filter.
  for (int t = 0; t < tracks; ++t) {
    if (paired[t]) continue;
    const int id = listed[t].identity;
    TouchTrack& track = tracks_[id];
    TouchRecord released = listed[t].record;
    released.x = track.lastOutput.x;
    released.y = track.lastOutput.y;
    released.state = kTouchReleased;
    // count grows as coasting or released records are appended, so later unpaired tracks in the
    // same frame can reach the crowded path.
    if (count >= kCrowded) {
      for (int r = 0; r < kCrowded; ++r) {
        if (rec[r].state != kTouchUnassigned) continue;
        rec[r] = released;
        track.state = kTrackFree;
        break;
      }
    } else if (track.coast) {
      rec[count++] = released;
      track.coast = false;
      track.state = kTrackFree;
    } else {
      track.coast = true;
      // seen lets coast survive the reset loop after the sort; it is set only on the frame the
      // track coasts.
      track.seen = true;
      TouchRecord again = track.lastOutput;
      again.SetIdentity(id);
      again.state = kTouchContinuing;
      rec[count++] = again;
      Update(id, again);
    }
  }

  // Whatever is still unassigned is a touch no track claimed.
  for (int r = 0; r < count; ++r) {
    if (rec[r].state == kTouchUnassigned) rec[r].state = kTouchNew;
  }

  // Every reported record to the index of its identity. Identities are distinct, so each
  // swap settles one record for good.
  for (int i = 0; i < kMaxFrameTouches; ++i) {
    for (int guard = 0; guard < kMaxFrameTouches && Reported(rec[i]) && rec[i].Identity() != i;
         ++guard) {
      const int id = rec[i].Identity();
      if (id >= kMaxFrameTouches) break;
      std::swap(rec[i], rec[id]);
    }
  }

  // Indices 10 to 14 are cleared, since identities stop at 9; a new record takes the identity of
  // the index it sits at and starts that slot's track.
  for (int j = 0; j < kMaxFrameTouches; ++j) {
    if (j >= kMaxIdentities) {
      rec[j].state = kTouchUnassigned;
      continue;
    }
    if (rec[j].state == kTouchNew) {
      rec[j].SetIdentity(j);
      Start(j, rec[j]);
    }
    // lastOutput is what a coasting or released track repeats in the next frame.
    if (rec[j].state != kTouchUnassigned) tracks_[j].lastOutput = rec[j];
  }
  // Coast stays set only for tracks that coasted in this frame.
  for (TouchTrack& t : tracks_) {
    if (!t.seen) t.coast = false;
    t.seen = false;
  }

  // A record whose identity lies past the frame's count still belongs in the result.
  TrackResult result;
  // Covers both the frame's records and any record filed past them by identity.
  result.count = std::min(count, kMaxIdentities);
  for (int j = 0; j < kMaxIdentities; ++j) {
    result.touches[j] = rec[j];
    if (rec[j].state != kTouchUnassigned) result.count = std::max(result.count, j + 1);
  }
  return result;
}

int TouchTracker::Hints(std::array<TouchHint, kMaxFrameTouches>& out) const {
  std::array<Listed, kTrackSlots> listed;
  const int n = std::min(ListActive(listed), kMaxFrameTouches);
  for (int i = 0; i < n; ++i) {
    const TouchRecord& r = listed[i].record;
    // Division by 4 turns 0.25 mm units into millimetres: a predicted x of 1000 becomes 250 mm.
    out[i] = {static_cast<float>(r.x) / 4.0f,
              static_cast<float>(r.y) / 4.0f,
              static_cast<float>(r.w) / 4.0f,
              static_cast<float>(r.h) / 4.0f,
              r.value,
              listed[i].identity};
  }
  return n;
}

void TouchTracker::Clear() {
  tracks_ = {};
}

}  // namespace ostrel
