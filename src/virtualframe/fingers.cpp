/*
 * Keeps the fingers on the glass, and measures how much of a segment from a to b lies under them.
 * Entries stay in the set after Lift until Reported has seen them. Meanwhile ForReport goes on
 * listing a lifted finger that was never shown, so even a brief touch is reported once.
 * CoveredLength clips the segment to each finger's disc and merges the overlaps, so that two
 * overlapping fingers are not counted twice.
 */
#include "virtualframe/fingers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace ostrel::vf {

namespace {

bool Finite(GlassPoint p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

struct Interval {
  double from;
  double to;
};

// The part of t in [0, 1] where a + t·(b − a) lies inside the disc; false when none does.
bool DiscInterval(const Finger& f, GlassPoint a, GlassPoint b, Interval& out) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double ex = a.x - f.centre.x;
  const double ey = a.y - f.centre.y;
  const double r = f.diameterMm / 2.0;
  // This solves |a + t·d − c|² = r² as qa·t² + qb·t + qc = 0. For example, a = (0, 0), b = (10,
  // 0), a centre at (5, 0) and a diameter of 4 give the roots 0.3 and 0.7.
  const double qa = dx * dx + dy * dy;
  const double qb = 2.0 * (dx * ex + dy * ey);
  const double qc = ex * ex + ey * ey - r * r;
  const double disc = qb * qb - 4.0 * qa * qc;
  // A zero-length segment (qa = 0) or a segment that only touches the disc (disc = 0) covers
  // nothing.
  if (qa == 0.0 || disc <= 0.0) return false;
  const double root = std::sqrt(disc);
  const double t0 = std::max((-qb - root) / (2.0 * qa), 0.0);
  const double t1 = std::min((-qb + root) / (2.0 * qa), 1.0);
  if (t1 <= t0) return false;
  out = {t0, t1};
  return true;
}

// Sorts the intervals in place and sweeps them, so that overlapping or touching intervals count
// once. The result is a fraction of the segment; [0.2, 0.5] and [0.4, 0.7] give 0.5.
double MergedLength(std::span<Interval> intervals) {
  std::sort(intervals.begin(), intervals.end(),
            [](const Interval& l, const Interval& r) { return l.from < r.from; });
  double total = 0.0;
  double start = 0.0;
  // end starts at −1, below any clamped `from`, so the first interval always opens a run.
  double end = -1.0;
  for (const Interval& i : intervals) {
    if (i.from > end) {
      if (end > start) total += end - start;
      start = i.from;
      end = i.to;
    } else {
      end = std::max(end, i.to);
    }
  }
  if (end > start) total += end - start;
  return total;
}

}  // namespace

// Takes the lowest positive id not held by any entry, lifted ones included, so an id is not reused
// while its lifted finger is still waiting to be reported.
std::optional<int> FingerSet::Place(GlassPoint centre, double diameterMm) {
  if (!Finite(centre) || !(diameterMm > 0.0 && diameterMm <= kMaxFingerDiameterMm)) {
    return std::nullopt;
  }
  int id = 1;
  while (std::any_of(entries_.begin(), entries_.end(),
                     [id](const Entry& e) { return e.finger.id == id; })) {
    ++id;
  }
  entries_.push_back({{id, centre, diameterMm}});
  return id;
}

// Only a finger that is still down moves. An unknown or lifted id gives false.
bool FingerSet::Move(int id, GlassPoint centre) {
  if (!Finite(centre)) return false;
  for (Entry& e : entries_) {
    if (e.finger.id == id && !e.lifted) {
      e.finger.centre = centre;
      return true;
    }
  }
  return false;
}

bool FingerSet::Lift(int id) {
  for (Entry& e : entries_) {
    if (e.finger.id == id && !e.lifted) {
      e.lifted = true;
      return true;
    }
  }
  return false;
}

void FingerSet::LiftAll() {
  for (Entry& e : entries_) e.lifted = true;
}

std::vector<Finger> FingerSet::Down() const {
  std::vector<Finger> out;
  for (const Entry& e : entries_) {
    if (!e.lifted) out.push_back(e.finger);
  }
  return out;
}

std::optional<Finger> FingerSet::Find(int id) const {
  for (const Entry& e : entries_) {
    if (e.finger.id == id && !e.lifted) return e.finger;
  }
  return std::nullopt;
}

// Lists the fingers that are down, together with lifted fingers that no report has shown yet.
std::vector<Finger> FingerSet::ForReport() const {
  std::vector<Finger> out;
  out.reserve(entries_.size());
  for (const Entry& e : entries_) {
    if (!e.lifted || !e.reported) out.push_back(e.finger);
  }
  return out;
}

// Lifted entries that are neither shown nor deferred are removed first, and shown entries are
// marked after that. A lifted finger shown now is therefore kept once more, is left out of the
// next ForReport, and goes at the next call.
void FingerSet::Reported(std::span<const int> shown, std::span<const int> deferred) {
  const auto in = [](std::span<const int> ids, const Entry& e) {
    return std::find(ids.begin(), ids.end(), e.finger.id) != ids.end();
  };
  std::erase_if(entries_,
                [&](const Entry& e) { return e.lifted && !in(shown, e) && !in(deferred, e); });
  for (Entry& e : entries_) {
    if (in(shown, e)) e.reported = true;
  }
}

// Returns millimetres: the merged fraction times the segment length. Up to 32 intervals fit in the
// buffer on the stack, and more fingers than that use the heap.
double CoveredLength(std::span<const Finger> fingers, GlassPoint a, GlassPoint b) {
  constexpr std::size_t kOnStack = 32;
  std::array<Interval, kOnStack> local;
  std::vector<Interval> heap;
  std::span<Interval> store(local);
  if (fingers.size() > kOnStack) {
    heap.resize(fingers.size());
    store = heap;
  }
  std::size_t n = 0;
  for (const Finger& f : fingers) {
    if (DiscInterval(f, a, b, store[n])) ++n;
  }
  if (n == 0) return 0.0;
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  return MergedLength(store.first(n)) * length;
}

}  // namespace ostrel::vf
