#include "hotkeys/zone_layout.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ostrel {

namespace {

constexpr double kLampPitchMm = 8.5;
constexpr int kLampUnits = 32;

std::uint16_t Wrap16(long long v) {
  return static_cast<std::uint16_t>(static_cast<unsigned long long>(v) & 0xFFFF);
}

bool AlongX(int rotation) {
  return rotation == 1 || rotation == 3;
}

enum class Side { kLeft, kRight };

struct Pass {
  ZonePoint P, Q;         // first and last sample of the column
  int n = 0;              // its zone count
  int base = 0;           // number of its first zone
  bool reversed = false;  // numbers run from the column's end
  Side side = Side::kLeft;
};

void AddColumn(const Pass& pass, const ZoneLayoutInput& in, std::vector<NumberedZone>& out) {
  if (pass.n <= 0) return;
  const bool alongX = AlongX(in.rotation);
  const int pu = alongX ? pass.P.x : pass.P.y;
  const int qu = alongX ? pass.Q.x : pass.Q.y;
  const int pw = alongX ? pass.P.y : pass.P.x;
  const int qw = alongX ? pass.Q.y : pass.Q.x;
  const long long a = in.units.a;
  const std::uint16_t cross = Wrap16(a * ((pw + qw) / 2));
  const float step = static_cast<float>(pu - qu) / static_cast<float>(pass.n);
  const auto boundary = [&](int k) {
    return static_cast<long long>(static_cast<float>(pu) - static_cast<float>(k) * step);
  };
  const std::uint16_t G = Wrap16(in.units.G);
  const std::uint16_t Hy = Wrap16(in.units.Hy);
  // The half gap comes off each zone's inner edges, whichever way the column's coordinates
  // run: added the other way it would make neighbouring zones overlap.
  const long long inward = step >= 0 ? in.halfGap : -static_cast<long long>(in.halfGap);

  for (int i = 0; i < pass.n; ++i) {
    long long nearEdge = a * boundary(i);
    long long farEdge = a * boundary(i + 1);
    if (i > 0) nearEdge -= inward;
    if (i < pass.n - 1) farEdge += inward;
    const std::uint16_t nearV = Wrap16(nearEdge);
    const std::uint16_t farV = Wrap16(farEdge);

    HotKeyZone z;
    const bool left = pass.side == Side::kLeft;
    if (in.rotation == 3) {
      z = left ? HotKeyZone{1, farV, Hy, nearV, cross} : HotKeyZone{1, farV, cross, nearV, 0};
    } else if (in.rotation == 1) {
      z = left ? HotKeyZone{1, nearV, cross, farV, 0} : HotKeyZone{1, nearV, Hy, farV, cross};
    } else {
      z = left ? HotKeyZone{1, 0, nearV, cross, farV} : HotKeyZone{1, cross, nearV, G, farV};
    }
    const int j = pass.reversed ? pass.n - 1 - i : i;
    out.push_back({pass.base + j, z});
  }
}

}  // namespace

ZoneUnits UnitsFor(const DeviceInfo& info) {
  ZoneUnits u;
  if (VersionNumber(info) < kQuarterMillimetreVersion) {
    u.a = kLampUnits;
    u.G = info.xLampCount * kLampUnits;
    u.Hy = info.yLampCount * kLampUnits;
  } else {
    u.a = 1;
    u.G = static_cast<int>(
        std::trunc((info.lampInfoWord48 * kLampPitchMm + info.XCornerStart + info.XCornerEnd) * 4));
    u.Hy = static_cast<int>(
        std::trunc((info.lampInfoWord50 * kLampPitchMm + info.YCornerStart + info.YCornerEnd) * 4));
  }
  return u;
}

std::uint16_t HalfGap(int gapMm, int versionNumber) {
  if (versionNumber < kQuarterMillimetreVersion) {
    return Wrap16(static_cast<long long>(
        std::trunc(static_cast<double>(gapMm) / kLampPitchMm * kLampUnits * 0.5)));
  }
  return Wrap16((static_cast<long long>(gapMm) * 4) >> 1);
}

// Each touched column keeps its own count, whatever the mounting: the user saw L zones on the
// left of the screen and R on the right. The numbers, the order of the samples and the side of
// the corner table are the ones the mounting gives with equal counts; each column's numbers are
// one run, the lower run being the left column's except upside down, where it is the right's.
std::vector<NumberedZone> ComputeZoneLayout(const ZoneLayoutInput& in) {
  const ZoneSamples& s = in.samples;
  const int L = in.left;
  const int R = in.right;
  const bool mirrored = in.reverse == 1;
  Pass left{s.LT, s.LB, L, 0, false, Side::kLeft};
  Pass right{s.RT, s.RB, R, L, false, Side::kRight};

  if (AlongX(in.rotation)) {
    if (mirrored) {
      std::swap(left.P, left.Q);
      std::swap(right.P, right.Q);
    }
  } else {
    const bool upsideDown = in.rotation == 2;
    if (upsideDown) {
      // Touched from the top, the frame runs from the bottom: each column is numbered from
      // its other end.
      for (Pass* p : {&left, &right}) {
        std::swap(p->P, p->Q);
        p->reversed = true;
      }
      left.base = R;
      right.base = 0;
    }
    // Mirrored or upside down (not both), the left of the screen is the frame's right.
    if (mirrored != upsideDown) {
      left.side = Side::kRight;
      right.side = Side::kLeft;
    }
  }

  std::vector<NumberedZone> out;
  out.reserve(static_cast<std::size_t>(std::max(0, L) + std::max(0, R)));
  // The frame's left side is written first.
  const bool leftFirst = left.side == Side::kLeft;
  AddColumn(leftFirst ? left : right, in, out);
  AddColumn(leftFirst ? right : left, in, out);
  return out;
}

}  // namespace ostrel
