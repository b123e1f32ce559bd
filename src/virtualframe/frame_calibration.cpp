/*
 * Maps a raw touch through the live two-point or nine-point record, then through the frame's
 * mirror and rotation, and builds, checks and resets those records. The mapping works in
 * calibration values (raw ÷ 8) as doubles and converts back to clamped raw units only at the end.
 * FromProfile fills the stored records and Boot copies them to live, while ViewMarker snapshots
 * live so Reset can return to it.
 */
#include "virtualframe/frame_calibration.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ostrel::vf {

namespace {

constexpr double kFull = kCalFull;
// (32767 + 1) / 4096 = 8 raw units per calibration value, so raw 16384 is value 2048.
constexpr double kRawPerValue = (kRawMax + 1.0) / kCalFull;

struct Vec {
  double x;
  double y;
};

Vec operator-(Vec a, Vec b) {
  return {a.x - b.x, a.y - b.y};
}
double Cross(Vec a, Vec b) {
  return a.x * b.y - a.y * b.x;
}
double Dot(Vec a, Vec b) {
  return a.x * b.x + a.y * b.y;
}

double Value(std::uint16_t v) {
  return v;
}

// The outer points in order around the centre P4: top-left, top-centre, top-right,
// middle-right, bottom-right, bottom-centre, bottom-left, middle-left.
constexpr std::array<int, 8> kRing = {0, 6, 1, 7, 2, 8, 3, 5};
constexpr int kCentre = 4;

Vec Point(const std::array<double, 18>& v, int slot) {
  return {v[static_cast<std::size_t>(2 * slot)], v[static_cast<std::size_t>(2 * slot + 1)]};
}

std::array<double, 18> Values(const NinePointRecord& r) {
  std::array<double, 18> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = Value(r.values[i]);
  return out;
}

std::array<double, 18> IdealValues() {
  std::array<double, 18> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = kIdealNinePoints[i];
  return out;
}

// Each of the eight triangles (centre, ring[i], ring[i + 1]) maps affinely onto the same
// triangle of the ideal points. A position outside the ring is carried on by the triangle of
// the wedge it lies in.
Vec NinePoint(const NinePointRecord& record, Vec u) {
  static const std::array<double, 18> ideal = IdealValues();
  const std::array<double, 18> p = Values(record);
  const Vec c = Point(p, kCentre);
  const Vec tc = Point(ideal, kCentre);
  const Vec d = u - c;
  // If every wedge is degenerate (det 0), the ideal centre comes back. A position exactly at the
  // measured centre gives s = t = 0 on the first usable wedge, so it also maps to the ideal
  // centre.
  double bestScore = -1e300;
  Vec best = tc;
  for (std::size_t i = 0; i < kRing.size(); ++i) {
    const int sa = kRing[i];
    const int sb = kRing[(i + 1) % kRing.size()];
    const Vec a = Point(p, sa) - c;
    const Vec b = Point(p, sb) - c;
    const double det = Cross(a, b);
    if (det == 0.0) continue;
    // Cramer's rule writes d as s·a + t·b. Both are at least 0 exactly when d lies between a and
    // b, so min(s, t) scores how far inside the wedge it is. The same s and t then weight the
    // ideal triangle's edges.
    const double s = Cross(d, b) / det;
    const double t = Cross(a, d) / det;
    const double score = std::min(s, t);
    if (score <= bestScore) continue;
    bestScore = score;
    const Vec ta = Point(ideal, sa) - tc;
    const Vec tb = Point(ideal, sb) - tc;
    best = {tc.x + s * ta.x + t * tb.x, tc.y + s * ta.y + t * tb.y};
    if (score >= 0.0) break;  // inside this wedge
  }
  return best;
}

Vec TwoPoint(const TwoPointRecord& r, Vec u) {
  const double x1 = Value(r.values[0]);
  const double y1 = Value(r.values[1]);
  const double x2 = Value(r.values[4]);
  const double y2 = Value(r.values[5]);
  // Value x1 maps to 0 and x2 to 4096. With corners 100 and 3996, u.x = 2048 gives 1948 × 4096 /
  // 3896 = 2048. UsableTwoPoint is the test that x2 ≠ x1 and y2 ≠ y1 for these divisions.
  return {(u.x - x1) * kFull / (x2 - x1), (u.y - y1) * kFull / (y2 - y1)};
}

Vec Orient(Vec c, std::uint8_t rotation, std::uint8_t reverse) {
  // The mirror comes before the rotation, and UndoMounting applies them in the opposite order.
  // Rotation 1 turns (1000, 0) into (4096, 1000).
  if (reverse == 1) c.x = kFull - c.x;
  switch (rotation) {
    case 1:
      return {kFull - c.y, c.x};
    case 2:
      return {kFull - c.x, kFull - c.y};
    case 3:
      return {c.y, kFull - c.x};
    default:
      return c;
  }
}

std::uint16_t ToReported(double v) {
  const double raw = std::round(v * kRawPerValue);
  // Value 2048 gives raw 16384. Value 4096 gives 32768, clamped to 32767, and negative values
  // clamp to 0.
  return static_cast<std::uint16_t>(std::clamp(raw, 0.0, static_cast<double>(kRawMax)));
}

std::uint16_t Low16(int v) {
  // Keeps the low 16 bits, so 65541 becomes 5 and −1 becomes 65535.
  return static_cast<std::uint16_t>(v & 0xFFFF);
}

}  // namespace

CalValuePoint UndoMounting(CalValuePoint o, int rotation, int reverse) {
  CalValuePoint c = o;
  switch (rotation) {
    case 1:
      c = {o.y, kFull - o.x};
      break;
    case 2:
      c = {kFull - o.x, kFull - o.y};
      break;
    case 3:
      c = {kFull - o.y, o.x};
      break;
    default:
      break;
  }
  if (reverse == 1) c.x = kFull - c.x;
  return c;
}

TwoPointRecord TwoPointFromCorners(int x1, int y1, int x2, int y2) {
  TwoPointRecord r;
  // TwoPoint reads only indices 0, 1, 4 and 5 of these.
  r.values = {Low16(x1), Low16(y1), Low16(x2), Low16(y1),
              Low16(x2), Low16(y2), Low16(x1), Low16(y2)};
  return r;
}

NinePointRecord NinePointFromValues(const std::array<std::int32_t, 18>& values) {
  NinePointRecord r;
  for (std::size_t i = 0; i < values.size(); ++i) r.values[i] = Low16(values[i]);
  return r;
}

TwoPointRecord FactoryTwoPoint() {
  // Corners (0, 0) and (4096, 4096) make TwoPoint the identity.
  return TwoPointFromCorners(0, 0, kCalFull, kCalFull);
}

NinePointRecord FactoryNinePoint() {
  return NinePointFromValues(kIdealNinePoints);
}

bool UsableTwoPoint(const TwoPointRecord& r) {
  return r.values[0] != r.values[4] && r.values[1] != r.values[5];
}

bool UsableNinePoint(const NinePointRecord& record) {
  const std::array<double, 18> p = Values(record);
  const Vec c = Point(p, kCentre);
  double turn = 0.0;
  int sign = 0;
  for (std::size_t i = 0; i < kRing.size(); ++i) {
    const Vec a = Point(p, kRing[i]) - c;
    const Vec b = Point(p, kRing[(i + 1) % kRing.size()]) - c;
    const double det = Cross(a, b);
    const int s = det > 0.0 ? 1 : det < 0.0 ? -1 : 0;
    // A zero or sign-changing cross product means two neighbours are collinear with the centre or
    // the ring folds back.
    if (s == 0 || (sign != 0 && s != sign)) return false;
    sign = s;
    // atan2(cross, dot) is the signed angle from a to b, so the sum is the total turn round the
    // centre: about ±2π once round, ±4π twice.
    turn += std::atan2(det, Dot(a, b));
  }
  // Eight same-way turns can also wind round twice; once round is 2π.
  return std::abs(std::abs(turn) - 2.0 * std::numbers::pi) < 0.5;
}

FrameCalibration FrameCalibration::FromProfile(const FrameProfile& p) {
  FrameCalibration c;
  c.mode = p.calMode;
  c.twoStored =
      TwoPointFromCorners(p.twoPointCal[0], p.twoPointCal[1], p.twoPointCal[2], p.twoPointCal[3]);
  c.nineStored = NinePointFromValues(p.ninePointCal);
  c.Boot();
  return c;
}

void FrameCalibration::ViewMarker(bool starting) {
  // Only a start takes a snapshot. An end just closes the view and leaves the live records as the
  // view wrote them.
  viewOpen = starting;
  if (starting) {
    twoAtViewStart = twoLive;
    nineAtViewStart = nineLive;
  }
}

void FrameCalibration::Reset() {
  // Any mode other than 2 resets the two-point record, matching MapToReported, which maps any such
  // mode through it.
  if (mode == 2) {
    nineLive = viewOpen ? nineAtViewStart : FactoryNinePoint();
  } else {
    twoLive = viewOpen ? twoAtViewStart : FactoryTwoPoint();
  }
}

ReportedPoint MapToReported(const FrameCalibration& cal, RawPoint raw, std::uint8_t rotation,
                            std::uint8_t reverse) {
  const Vec u{raw.x / kRawPerValue, raw.y / kRawPerValue};
  const Vec c = cal.mode == 2 ? NinePoint(cal.nineLive, u) : TwoPoint(cal.twoLive, u);
  const Vec o = Orient(c, rotation, reverse);
  return {ToReported(o.x), ToReported(o.y)};
}

}  // namespace ostrel::vf
