/*
 * Tests the frame's raw scan output. One request switches it on for a kind of level, and from then
 * on each rig beat sends one scanned frame. That frame is a run of level records, then any touch
 * reports, then outline records, then an end record that repeats the frame number. Split rebuilds
 * frames from everything AllReports captured and checks that order on the way. Other tests call
 * MakeScanPlan and BeamLevels directly to cover noise and seeds, dark lamps and covered axes, and
 * layouts that cannot be scanned.
 */
#include "virtualframe/raw_scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "touch_rig.h"

namespace ostrel::vf::testing {
namespace {

// The kind goes in the last byte, after the sub-command and two zero bytes.
Report RawScan(std::uint8_t kind) {
  return Req({0xFD, 0xA8, kSubRawScanOutput, 0, 0, kind});
}

// Little-endian 16 bits at at: bytes 0x28, 0x0A read as 0x0A28, which is 2600.
std::uint16_t Le16(const Report& r, std::size_t at) {
  return static_cast<std::uint16_t>(r[at] | r[at + 1] << 8);
}

// Little-endian 32 bits, low byte first.
std::uint32_t Le32(const Report& r, std::size_t at) {
  return static_cast<std::uint32_t>(r[at]) | static_cast<std::uint32_t>(r[at + 1]) << 8 |
         static_cast<std::uint32_t>(r[at + 2]) << 16 | static_cast<std::uint32_t>(r[at + 3]) << 24;
}

// Everything the frame sends, in order.
struct AllReports : FrameListener {
  void OnReport(const Report& r) override { reports.push_back(r); }
  void OnBusChange(bool, const HidDeviceEntry&) override {}
  std::vector<Report> reports;
};

// One scanned frame as the frame sent it.
struct Scanned {
  // levels is the concatenated payload of every level record, padding included. number comes from
  // the level records, and the end record must repeat it.
  std::vector<std::uint8_t> levels;
  std::vector<Report> touches;
  std::vector<Report> outlines;
  std::uint8_t number = 0;
};

// The scanned frames of `reports`, checking the order of their records on the way.
std::vector<Scanned> Split(const std::vector<Report>& reports) {
  // f gathers one frame until its end record arrives, then it is pushed and reset to empty.
  std::vector<Scanned> frames;
  Scanned f;
  for (const Report& r : reports) {
    switch (r[0]) {
      case 0xAA:
        // Level records must come before any touch or outline of the same frame. The offset in
        // bytes 2..3 of each record must equal the levels gathered so far, so records arrive
        // contiguous and in order.
        EXPECT_TRUE(f.touches.empty() && f.outlines.empty()) << "levels after the touches";
        EXPECT_EQ(Le16(r, 2), f.levels.size()) << "levels out of order";
        f.levels.insert(f.levels.end(), r.begin() + 4, r.end());
        f.number = r[1];
        break;
      case kTouchReportId:
        EXPECT_TRUE(f.outlines.empty()) << "a touch report after the outlines";
        f.touches.push_back(r);
        break;
      // Outline records are kept whole; the test that reads them places them by their own offsets.
      case 0xDD:
        f.outlines.push_back(r);
        break;
      case 0xCC:
        EXPECT_EQ(r[1], f.number);
        frames.push_back(f);
        f = {};
        break;
      // Other reports, such as replies to requests, are not part of any frame.
      default:
        break;
    }
  }
  EXPECT_TRUE(f.levels.empty() && f.outlines.empty()) << "a scanned frame without its end";
  return frames;
}

struct RawScanTest : ::testing::Test {
  TouchRig rig;
  AllReports sent;
  // Members initialise in declaration order, so rig already exists when its running profile's scan
  // plan is built here.
  std::size_t beams = MakeScanPlan(rig.frame->Running())->beams.size();

  // The listener is removed in the destructor body, which runs before sent and rig are destroyed.
  RawScanTest() { rig.frame->AddListener(&sent); }
  ~RawScanTest() override { rig.frame->RemoveListener(&sent); }

  // Old reports are cleared first, so only these beats are split.
  std::vector<Scanned> Scan(int beats) {
    sent.reports.clear();
    rig.Beats(beats);
    return Split(sent.reports);
  }
};

// On "large", kinds 0 to 2 get one status and kind 3 gets the other. On "4401", kind 1 gets the
// refusing status while kind 0 is answered like the accepted kinds.
TEST(RawScanOutput, AnswersEachKindAndRefusesAFrameWithoutScanOffsets) {
  struct Case {
    const char* profile;
    std::uint8_t kind;
    std::uint8_t status;
  };
  for (const Case& c : {Case{"large", 0, 0x92}, Case{"large", 1, 0x92}, Case{"large", 2, 0x92},
                        Case{"large", 3, 0x02}, Case{"4401", 1, 0x02}, Case{"4401", 0, 0x92}}) {
    TouchRig rig(Named(c.profile));
    const Report reply = rig.Ask(RawScan(c.kind));
    EXPECT_EQ(reply[1], 0xA8);
    EXPECT_EQ(reply[2], c.status) << c.profile << " kind " << int{c.kind};
  }
}

// Before the request, and again after switching off, beats send no scanned frames. While the
// output is on, each beat sends exactly one, numbered from 0.
TEST_F(RawScanTest, EveryBeatIsOneScannedFrameWhileTheOutputIsOn) {
  EXPECT_TRUE(Scan(3).empty());
  rig.Ask(RawScan(kScanOutputAdc));
  EXPECT_FALSE(rig.frame->FingersIdle()) << "the scan keeps the touch clock going";
  const std::vector<Scanned> frames = Scan(3);
  ASSERT_EQ(frames.size(), 3u);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Scanned& f = frames[i];
    EXPECT_EQ(f.number, i);
    // Whole records of 60 levels, the last one padded.
    EXPECT_EQ(f.levels.size(), (beams + kLevelsPerRecord - 1) / kLevelsPerRecord * 60);
    // Only the first beams levels are checked, not the padding after them; ±2 leaves room for
    // noise.
    for (std::size_t b = 0; b < beams; ++b) ASSERT_NEAR(f.levels[b], kLitLevel, 2) << b;
    EXPECT_TRUE(f.touches.empty());
    // No finger: only the outline count, 0, at byte 2600 of the table.
    ASSERT_EQ(f.outlines.size(), 1u);
    EXPECT_EQ(Le16(f.outlines[0], 2), 2600);
    EXPECT_EQ(Le32(f.outlines[0], 4), 0u);
  }
  rig.Ask(RawScan(kScanOutputOff));
  EXPECT_TRUE(Scan(3).empty());
  EXPECT_TRUE(rig.frame->FingersIdle());
}

// PutFinger gets 12 and the outline ring lies 6 mm from the centre, half of it.
TEST_F(RawScanTest, AFingerDarkensBeamsAndIsSentAsTouchReportAndOutline) {
  rig.Ask(RawScan(kScanOutputAdc));
  const GlassPoint centre{400.0, 300.0};
  ASSERT_TRUE(rig.frame->PutFinger(centre, 12.0));
  const std::vector<Scanned> frames = Scan(1);
  ASSERT_EQ(frames.size(), 1u);
  const Scanned& f = frames[0];
  const std::size_t firstY = MakeScanPlan(rig.frame->Running())->firstY;
  int darkX = 0;
  int darkY = 0;
  for (std::size_t b = 0; b < beams; ++b) {
    // Beams before firstY are X beams and the rest are Y; a level at or below 42 is counted as
    // darkened.
    if (f.levels[b] <= 42) ++(b < firstY ? darkX : darkY);
  }
  EXPECT_GE(darkX, 3);
  EXPECT_GE(darkY, 3);
  ASSERT_EQ(f.touches.size(), 1u);
  EXPECT_EQ(f.touches[0][kContactCountByte], 1);

  // Outline 0 and the count: a ring of points 6 mm around the centre.
  std::vector<std::uint8_t> table(2604 + 60);
  // Each outline record carries 60 bytes that go into the table at the offset in its bytes 2..3.
  for (const Report& r : f.outlines) std::memcpy(&table[Le16(r, 2)], &r[4], 60);
  Report count{};
  std::memcpy(count.data(), &table[2600], 4);
  EXPECT_EQ(Le32(count, 0), 1u);
  Report head{};
  // The point count of outline 0 sits at byte 256, and its points are x, y float pairs of 8 bytes
  // each from byte 0.
  std::memcpy(head.data(), &table[256], 4);
  const std::uint32_t points = Le32(head, 0);
  ASSERT_EQ(points, static_cast<std::uint32_t>(kFrameOutlinePoints));
  for (std::uint32_t i = 0; i < points; ++i) {
    float x = 0;
    float y = 0;
    std::memcpy(&x, &table[8 * i], 4);
    std::memcpy(&y, &table[8 * i + 4], 4);
    EXPECT_NEAR(std::hypot(x - centre.x, y - centre.y), 6.0, 1e-3) << i;
  }
}

// Levels repeat exactly for the same seed and scan, and differ when either changes. Noise 2 keeps
// every level within 2 of the noiseless one, and PIT levels are only 0 or kLitLevel.
TEST(RawScanLevels, FollowTheSeedAndTheKind) {
  const FrameProfile large = Named("large");
  const ScanPlan plan = *MakeScanPlan(large);
  const FrameGeometry g = FrameGeometry::Of(large);
  const std::vector<Finger> finger = {{1, {300.0, 200.0}, 10.0}};
  const auto levels = [&](RawScanKind kind, std::uint8_t noise, std::uint32_t seed,
                          std::uint32_t scan) {
    return BeamLevels(plan, g, large.lamps, finger, kind, noise, seed, scan);
  };
  const auto adc = levels(kScanOutputAdc, 2, 1, 0);
  EXPECT_EQ(adc, levels(kScanOutputAdc, 2, 1, 0)) << "the same scene gives the same levels";
  EXPECT_NE(adc, levels(kScanOutputAdc, 2, 2, 0)) << "another seed, other noise";
  EXPECT_NE(adc, levels(kScanOutputAdc, 2, 1, 1)) << "every scan has noise of its own";

  const auto quiet = levels(kScanOutputAdc, 0, 1, 0);
  const auto pit = levels(kScanOutputPit, 2, 1, 0);
  int soft = 0;
  for (std::size_t b = 0; b < plan.beams.size(); ++b) {
    EXPECT_NEAR(adc[b], quiet[b], 2);
    ASSERT_TRUE(pit[b] == 0 || pit[b] == kLitLevel) << b;
    // PIT is the ADC level decided at its middle.
    EXPECT_EQ(pit[b] == 0, quiet[b] < (kLitLevel + kDarkLevel) / 2) << b;
    // A beam strictly between dark and lit is one the finger dims only partly.
    if (quiet[b] > kDarkLevel && quiet[b] < kLitLevel) ++soft;
  }
  EXPECT_GT(soft, 0) << "beams that graze the finger are dimmed, not cut";
}

// With yBlocked every axis-1 beam is dark. A level-0 fault on side 0 darkens the beams lamp 50
// emits, and one on side 1 darkens the beams lamp 80 receives. With no finger and no noise, every
// other beam is exactly lit.
TEST(RawScanLevels, ACoveredAxisAndDeadLampsAreDark) {
  FrameProfile p = Named("large");
  p.lamps.yBlocked = true;
  p.lamps.faults = {{.axis = 0, .side = 0, .firstLamp = 50, .lastLamp = 50, .level = 0},
                    {.axis = 0, .side = 1, .firstLamp = 80, .lastLamp = 80, .level = 0}};
  const ScanPlan plan = *MakeScanPlan(p);
  const auto levels = BeamLevels(plan, FrameGeometry::Of(p), p.lamps, {}, kScanOutputAdc, 0, 1, 0);
  for (std::size_t b = 0; b < plan.beams.size(); ++b) {
    const ScanBeam& beam = plan.beams[b];
    const bool dark = beam.axis == 1 || beam.emitter == 50 || beam.receiver == 80;
    EXPECT_EQ(levels[b], dark ? kDarkLevel : kLitLevel) << b;
  }
}

// Unplugging stops the frames. After replugging, the output stays off and the touch clock is idle
// again.
TEST_F(RawScanTest, AStartOfTheApplicationSwitchesTheOutputOff) {
  rig.Ask(RawScan(kScanOutputPit));
  ASSERT_EQ(Scan(1).size(), 1u);
  rig.frame->Unplug();
  EXPECT_TRUE(Scan(2).empty()) << "off the bus nothing is scanned";
  rig.frame->Replug();
  EXPECT_TRUE(Scan(2).empty());
  EXPECT_TRUE(rig.frame->FingersIdle());
}

// MakeScanPlan gives an empty result for three X layouts: no scan offsets, a single lamp, and 400
// lamps with the 58 offsets from -29 to 28, more beams than the host's table takes.
TEST(RawScanPlan, RefusesLayoutsTheFrameCannotScan) {
  struct Case {
    const char* what;
    std::uint16_t xLamps;
    std::vector<std::int8_t> xOffsets;
  };
  std::vector<std::int8_t> wide;
  for (int o = -29; o <= 28; ++o) wide.push_back(static_cast<std::int8_t>(o));
  for (const Case& c : {Case{"no offsets", 200, {}}, Case{"one lamp", 1, {0}},
                        Case{"more beams than the host's table", 400, wide}}) {
    FrameProfile p = Named("large");
    p.xLampCount = c.xLamps;
    p.xScanOffsets = c.xOffsets;
    EXPECT_FALSE(MakeScanPlan(p)) << c.what;
  }
}

}  // namespace
}  // namespace ostrel::vf::testing
