// The virtual frame's raw scan against the host's beam model: the frame scans the beams the
// model expects for its layout, in the model's order, and a finger blocks the beams the model
// says pass through it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "simulation/beam_model.h"
#include "simulation/blocked_beams.h"
#include "virtualframe/raw_scan.h"
#include "virtualframe/virtual_profile.h"

namespace ostrel {
namespace {

// Widens the 8-bit scan offsets to the int list that MakeScanAxis takes.
std::vector<int> Offsets(const std::vector<std::int8_t>& v) {
  return {v.begin(), v.end()};
}

// Builds the host's beam model from the same profile fields the virtual frame plans its scan from,
// X axis first. A failed build is reported together with its error, and the default model is still
// returned.
BeamModel HostModel(const vf::FrameProfile& p) {
  BeamModel m;
  std::string error;
  EXPECT_TRUE(BeamModel::Build(
      MakeScanAxis(p.xLampCount, p.edge.xCutStart, p.edge.xCutEnd, p.edge.xCornerStart,
                   p.edge.xCornerEnd, Offsets(p.xScanOffsets)),
      MakeScanAxis(p.yLampCount, p.edge.yCutStart, p.edge.yCutEnd, p.edge.yCornerStart,
                   p.edge.yCornerEnd, Offsets(p.yScanOffsets)),
      m, &error))
      << error;
  return m;
}

vf::FrameProfile Large() {
  vf::FrameProfile p;
  EXPECT_TRUE(vf::BuiltInProfile("large", p));
  return p;
}

struct Layout {
  const char* what;
  std::uint16_t xLamps, yLamps;
  std::uint8_t xCut0, xCut1, yCut0, yCut1;
  std::vector<std::int8_t> xOffsets, yOffsets;
};

// Starts from the built-in large profile and overrides only lamp counts, cut values and scan
// offsets. The corner fields stay those of the large profile.
vf::FrameProfile WithLayout(const Layout& l) {
  vf::FrameProfile p = Large();
  p.xLampCount = l.xLamps;
  p.yLampCount = l.yLamps;
  p.edge.xCutStart = l.xCut0;
  p.edge.xCutEnd = l.xCut1;
  p.edge.yCutStart = l.yCut0;
  p.edge.yCutEnd = l.yCut1;
  p.xScanOffsets = l.xOffsets;
  p.yScanOffsets = l.yOffsets;
  return p;
}

TEST(VirtualScan, TheFrameScansTheHostModelsBeamsInItsOrder) {
  std::vector<std::int8_t> wide;
  // Nine offsets: −8, −6, …, 8.
  for (int o = -8; o <= 8; o += 2) wide.push_back(static_cast<std::int8_t>(o));
  const Layout layouts[] = {
      {"large", 200, 120, 0, 0, 0, 0, Large().xScanOffsets, Large().yScanOffsets},
      {"cut lamps", 416, 224, 2, 2, 1, 1, wide, {-6, -3, 0, 3, 6}},
      {"lopsided offsets", 61, 37, 3, 0, 0, 2, {-7, -4, -1, 0, 2, 5, 9}, {-2, 1, 4}},
      {"a tiny frame", 9, 8, 0, 1, 1, 0, {-3, -1, 0, 2, 5}, {1, -1}},
  };
  for (const Layout& l : layouts) {
    const vf::FrameProfile p = WithLayout(l);
    const auto plan = vf::MakeScanPlan(p);
    ASSERT_TRUE(plan) << l.what;
    const BeamModel model = HostModel(p);
    std::vector<vf::ScanBeam> expected;
    // The expected list holds every X emitter's targets in emitter order, followed by every Y
    // emitter's targets. The plan must match it beam for beam, and firstY must be the index where
    // the Y beams begin.
    for (int axis : {kScanX, kScanY}) {
      for (int k = 0; k < model.EmitterCount(axis); ++k) {
        const EmitterList e = model.Emitter(axis, k);
        for (std::uint16_t target : e.targets) {
          expected.push_back(
              {static_cast<std::uint8_t>(axis), static_cast<std::uint16_t>(e.lamp), target});
        }
      }
    }
    EXPECT_EQ(plan->beams, expected) << l.what;
    EXPECT_EQ(plan->firstY, static_cast<std::size_t>(model.FirstYBeam())) << l.what;
  }
}

// The host's line of a beam across the frame, as a segment.
struct Segment {
  double x0, y0, x1, y1;
};

// X beams, the indices below FirstYBeam, run from y = 0 to ySize and move by slope per unit of y.
// Y beams run from x = 0 to xSize in the same way.
Segment HostLine(const BeamModel& m, int b) {
  const Beam& beam = m.Beams()[b];
  const double xSize = m.Xsize();
  const double ySize = m.Ysize();
  if (b < m.FirstYBeam()) return {beam.start, 0.0, beam.start + beam.slope * ySize, ySize};
  return {0.0, beam.start, xSize, beam.start + beam.slope * xSize};
}

// Projects the point onto the segment and clamps t to [0, 1], so past an end the distance is taken
// to that end. For example, the segment (0,0)–(10,0) and the point (15,3) give t = 1.5, clamped to
// 1, and a distance of hypot(5, 3).
double Distance(double px, double py, const Segment& s) {
  const double dx = s.x1 - s.x0;
  const double dy = s.y1 - s.y0;
  const double t =
      std::clamp(((px - s.x0) * dx + (py - s.y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - (s.x0 + t * dx), py - (s.y0 + t * dy));
}

TEST(VirtualScan, AFingerBlocksTheBeamsThatPassWithinItsRadius) {
  const vf::FrameProfile p = Large();
  const vf::ScanPlan plan = *vf::MakeScanPlan(p);
  const BeamModel model = HostModel(p);
  BlockedBeams blocked;
  blocked.Prepare(model);
  // The host's lines end on the frame's size in whole millimetres, the frame's on its glass:
  // they part by well under a tenth of a millimetre. Inside the soft edge either may hold.
  const double margin = vf::kSoftEdgeMm / 2 + 0.1;
  struct Place {
    double x, y, diameter;
  };
  for (const Place& f : {Place{850.0, 500.0, 10.0}, Place{60.0, 40.0, 8.0},
                         Place{1600.0, 980.0, 20.0}, Place{333.3, 777.7, 3.0}}) {
    const std::vector<vf::Finger> fingers = {{1, {f.x, f.y}, f.diameter}};
    const auto levels = vf::BeamLevels(plan, vf::FrameGeometry::Of(p), p.lamps, fingers,
                                       vf::kScanOutputAdc, p.rawScanNoise, 7, 0);
    blocked.Compute(model, levels);
    int inside = 0;
    for (int b = 0; b < static_cast<int>(model.Beams().size()); ++b) {
      const double d = Distance(f.x, f.y, HostLine(model, b));
      const double r = f.diameter / 2;
      // For a 10 mm finger, r = 5, so beams nearer than 5 − margin must be blocked and beams
      // farther than 5 + margin must not be. Beams in between are not checked.
      if (d < r - margin) {
        ++inside;
        EXPECT_TRUE(blocked.Blocked(b)) << "beam " << b << " passes " << d << " mm from " << f.x;
      } else if (d > r + margin) {
        EXPECT_FALSE(blocked.Blocked(b)) << "beam " << b << " passes " << d << " mm from " << f.x;
      }
    }
    // Requiring at least one beam well inside the finger, and blocked beams on both axes, keeps
    // the checks above from passing without testing anything.
    EXPECT_GT(inside, 0) << f.x;
    EXPECT_GT(blocked.BlockedCount(kScanX), 0) << f.x;
    EXPECT_GT(blocked.BlockedCount(kScanY), 0) << f.x;
    // The same BlockedBeams object is reused for each finger place, so its marks are cleared
    // before the next place.
    blocked.ClearMarks();
  }
}

}  // namespace
}  // namespace ostrel
