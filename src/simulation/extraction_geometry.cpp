/*
 * Clips convex outlines by near-axis beam lines and measures them. CutOutline clips one side,
 * flipping the side sign so that kept points are never negative. CutBand runs CutOutline twice and
 * restores the outline from a copy when the second cut refuses. Area, centre, bounds, containment
 * and gap work on the resulting point lists, and BandMeetsRect tests a band against a rectangle
 * without building an outline.
 */
#include "simulation/extraction_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ostrel {

OutlinePoint Crossing(const AxisLine& xLine, const AxisLine& yLine) {
  // x = a + b y and y = c + d x.
  const float x = (xLine.start + xLine.slope * yLine.start) / (1.0f - xLine.slope * yLine.slope);
  return {x, yLine.At(x)};
}

Cut CutOutline(Outline& outline, int axis, const AxisLine& line, bool keepAbove) {
  const int n = outline.count;
  if (n == 0) return Cut::kRefused;
  float side[kMaxOutlinePoints];
  bool removes = false;
  bool keeps = false;
  for (int i = 0; i < n; ++i) {
    const float s = SideOf(axis, line, outline.points[i]);
    // After the flip the kept side is non-negative in both modes, so a point exactly on the line
    // counts as kept.
    side[i] = keepAbove ? s : -s;
    if (side[i] < 0) {
      removes = true;
    } else {
      keeps = true;
    }
  }
  if (!removes) return Cut::kNothing;
  // Every point strictly on the removed side; the outline is left as it was.
  if (!keeps) return Cut::kRefused;
  // Plain arrays, left uninitialised: this runs thousands of times a frame.
  float xs[kMaxOutlinePoints];
  float ys[kMaxOutlinePoints];
  int count = 0;
  for (int i = 0; i < n; ++i) {
    // Wraps to point 0 so the closing edge is looked at too.
    const int j = i + 1 == n ? 0 : i + 1;
    const float sa = side[i];
    const float sb = side[j];
    const OutlinePoint a = outline.points[i];
    if (sa >= 0) {
      // Results go to xs/ys first, so refusing here still leaves the outline untouched.
      if (count == kMaxOutlinePoints) return Cut::kRefused;
      xs[count] = a.x;
      ys[count++] = a.y;
    }
    // Strictly across the line: a point on it is kept once, not once more as a crossing.
    if ((sa > 0 && sb < 0) || (sa < 0 && sb > 0)) {
      if (count == kMaxOutlinePoints) return Cut::kRefused;
      const OutlinePoint b = outline.points[j];
      // Where the signed distance reaches zero: sa=2, sb=-6 gives t=0.25, a quarter of the way
      // from a to b; opposite signs keep the divisor nonzero and t inside (0, 1).
      const float t = sa / (sa - sb);
      xs[count] = a.x + t * (b.x - a.x);
      ys[count++] = a.y + t * (b.y - a.y);
    }
  }
  // A touch at a corner only: nothing of the outline's area would be left.
  if (count < 3 && n >= 3) return Cut::kRefused;
  // Written back only once every check has passed.
  for (int i = 0; i < count; ++i) outline.points[i] = {xs[i], ys[i]};
  outline.count = count;
  return Cut::kCut;
}

Cut CutBand(Outline& outline, int axis, const AxisLine& low, const AxisLine& high) {
  const int n = outline.count;
  // Most bands an outline is cut by hold it already (it was cut by them before, or by
  // narrower ones): one look at both lines settles that without copying anything.
  bool inside = n > 0;
  // Stops at the first point outside either line; an empty outline falls through to CutOutline,
  // which refuses it.
  for (int i = 0; i < n && inside; ++i) {
    inside =
        SideOf(axis, low, outline.points[i]) >= 0 && SideOf(axis, high, outline.points[i]) <= 0;
  }
  if (inside) return Cut::kNothing;
  // Whether the high line leaves anything is known only after the low cut; the outline is
  // put back when it does not.
  float xs[kMaxOutlinePoints];
  float ys[kMaxOutlinePoints];
  // Copied before the low cut because CutOutline changes the outline in place.
  for (int i = 0; i < n; ++i) xs[i] = outline.points[i].x, ys[i] = outline.points[i].y;
  const Cut first = CutOutline(outline, axis, low, true);
  if (first == Cut::kRefused) return Cut::kRefused;
  const Cut second = CutOutline(outline, axis, high, false);
  if (second == Cut::kRefused) {
    // When the low cut changed nothing, the outline is still the original and needs no restoring.
    if (first == Cut::kCut) {
      for (int i = 0; i < n; ++i) outline.points[i] = {xs[i], ys[i]};
      outline.count = n;
    }
    return Cut::kRefused;
  }
  return first == Cut::kNothing && second == Cut::kNothing ? Cut::kNothing : Cut::kCut;
}

float OutlineArea(const Outline& outline) {
  const int n = outline.count;
  if (n <= 0) return 0.0f;
  if (n == 1) return 1.0f;
  if (n == 2) {
    return std::hypot(outline.points[1].x - outline.points[0].x,
                      outline.points[1].y - outline.points[0].y);
  }
  // Summed in double; fabs makes either winding give a positive area, e.g. the unit square's sum
  // is 2, area 1.
  double twice = 0;
  for (int i = 0; i < n; ++i) {
    const OutlinePoint& a = outline.points[i];
    const OutlinePoint& b = outline.points[(i + 1) % n];
    twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  return static_cast<float>(std::fabs(twice) / 2.0);
}

OutlinePoint OutlineCentre(const Outline& outline) {
  const int n = outline.count;
  if (n <= 0) return {};
  // Relative to the first point, which keeps the sums small.
  const OutlinePoint o = outline.points[0];
  // cx and cy hold the centroid numerators; mx and my are plain sums for the no-area case.
  double twice = 0, cx = 0, cy = 0, mx = 0, my = 0;
  for (int i = 0; i < n; ++i) {
    const double ax = outline.points[i].x - o.x;
    const double ay = outline.points[i].y - o.y;
    const double bx = outline.points[(i + 1) % n].x - o.x;
    const double by = outline.points[(i + 1) % n].y - o.y;
    const double c = ax * by - bx * ay;
    twice += c;
    cx += (ax + bx) * c;
    cy += (ay + by) * c;
    mx += ax;
    my += ay;
  }
  // A single point or collinear points give no area, and the mean of the points is used; for one
  // point that is the point itself.
  if (std::fabs(twice) < 1e-9) {
    return {static_cast<float>(o.x + mx / n), static_cast<float>(o.y + my / n)};
  }
  // twice is twice the area, so dividing by 3 * twice is the usual division by six times the area.
  return {static_cast<float>(o.x + cx / (3.0 * twice)),
          static_cast<float>(o.y + cy / (3.0 * twice))};
}

AreaRect OutlineBounds(const Outline& outline) {
  if (outline.count <= 0) return {};
  AreaRect r{outline.points[0].x, outline.points[0].y, outline.points[0].x, outline.points[0].y};
  for (int i = 1; i < outline.count; ++i) {
    const OutlinePoint& p = outline.points[i];
    r.left = std::min(r.left, p.x);
    r.right = std::max(r.right, p.x);
    r.top = std::min(r.top, p.y);
    r.bottom = std::max(r.bottom, p.y);
  }
  return r;
}

bool InsideOutline(const Outline& o, OutlinePoint p) {
  if (o.count < 3) return false;
  bool pos = false, neg = false;
  for (int i = 0; i < o.count; ++i) {
    const OutlinePoint a = o.points[i];
    const OutlinePoint b = o.points[i + 1 == o.count ? 0 : i + 1];
    // Inside a convex outline every edge sees p on the same side; a zero (p on an edge's line)
    // sets neither flag, so boundary points count as inside.
    const float c = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    if (c > 0) pos = true;
    if (c < 0) neg = true;
  }
  return !(pos && neg);
}

Outline RectOutline(const AreaRect& r) {
  Outline o;
  o.points[0] = {r.left, r.top};
  o.points[1] = {r.right, r.top};
  o.points[2] = {r.right, r.bottom};
  o.points[3] = {r.left, r.bottom};
  o.count = 4;
  return o;
}

namespace {

float PointSegment2(OutlinePoint p, OutlinePoint a, OutlinePoint b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float len2 = dx * dx + dy * dy;
  // Projection of p onto the segment, clamped to its ends; a zero-length segment measures the
  // distance to a.
  float t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const float ex = a.x + t * dx - p.x;
  const float ey = a.y + t * dy - p.y;
  return ex * ex + ey * ey;
}

bool EdgesCross(OutlinePoint a, OutlinePoint b, OutlinePoint c, OutlinePoint d) {
  const auto orient = [](OutlinePoint p, OutlinePoint q, OutlinePoint r) {
    return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
  };
  const float o1 = orient(a, b, c), o2 = orient(a, b, d);
  const float o3 = orient(c, d, a), o4 = orient(c, d, b);
  // Each edge's ends must lie on opposite sides of the other's line; an orientation of exactly
  // zero is grouped with the negative side.
  return ((o1 > 0) != (o2 > 0)) && ((o3 > 0) != (o4 > 0));
}

}  // namespace

float OutlineGap2(const Outline& a, const Outline& b) {
  if (a.count == 0 || b.count == 0) return std::numeric_limits<float>::max();
  // One outline wholly inside the other has no crossing edges, so containment is checked first.
  if (InsideOutline(a, b.points[0]) || InsideOutline(b, a.points[0])) return 0.0f;
  float best = std::numeric_limits<float>::max();
  for (int i = 0; i < a.count; ++i) {
    const OutlinePoint a0 = a.points[i];
    const OutlinePoint a1 = a.points[(i + 1) % a.count];
    for (int j = 0; j < b.count; ++j) {
      const OutlinePoint b0 = b.points[j];
      const OutlinePoint b1 = b.points[(j + 1) % b.count];
      if (EdgesCross(a0, a1, b0, b1)) return 0.0f;
      // Without crossings, the nearest approach of two convex outlines is from a corner to an
      // edge, so both directions are tried.
      best = std::min({best, PointSegment2(a0, b0, b1), PointSegment2(b0, a0, a1)});
    }
  }
  return best;
}

int Outcode(OutlinePoint p, const AreaRect& area) {
  int code = 0;
  if (p.x < area.left) code += 4;
  if (p.x > area.right) code += 8;
  if (p.y < area.top) code += 1;
  if (p.y > area.bottom) code += 2;
  // Points on the area's edge give 0 and so 16; a point left of and above the area gives 4 + 1 =
  // 5.
  return code == 0 ? 16 : code;
}

namespace {

// Narrows [lo, hi] to the `along` values where start + slope * along <= limit (or >= limit
// when `atLeast`). False when nothing is left.
bool Narrow(float& lo, float& hi, const AxisLine& line, float limit, bool atLeast) {
  const float slope = atLeast ? -line.slope : line.slope;
  const float room = atLeast ? line.start - limit : limit - line.start;  // slope * a <= room
  // Zero slope: the condition does not depend on the along value, so it holds everywhere or
  // nowhere.
  if (slope == 0.0f) return room >= 0.0f;
  const float bound = room / slope;
  if (slope > 0) {
    // A positive slope bounds along from above; dividing by a negative slope flips the inequality
    // into a lower bound.
    hi = std::min(hi, bound);
  } else {
    lo = std::max(lo, bound);
  }
  return lo <= hi;
}

}  // namespace

bool BandMeetsRect(int axis, const AxisLine& left, const AxisLine& right, const AreaRect& r) {
  float lo = axis == kScanX ? r.top : r.left;
  float hi = axis == kScanX ? r.bottom : r.right;
  const float acrossLo = axis == kScanX ? r.left : r.top;
  const float acrossHi = axis == kScanX ? r.right : r.bottom;
  // The band meets the rectangle when some along value within it has the left line at or below the
  // rectangle's far edge and the right line at or above its near edge.
  return Narrow(lo, hi, left, acrossHi, false) && Narrow(lo, hi, right, acrossLo, true);
}

}  // namespace ostrel
