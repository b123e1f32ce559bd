/*
 * Tests ZoneCalibration against HotkeyTestFrame over the link fixture. Each test starts a
 * calibration, injects position reports as the frame would send them, and checks the view's state
 * and samples, the zones written into the frame's table, and the FD AB commands sent. Touch sends
 * a report through the link's reader and waits for the state to move. Settle puts a request after
 * the injected reports, so its reply shows they were delivered. OnTimer1 computes and writes the
 * zones, OnTimer2 steps the pulse, and OnFrameGone and OnFrameBack cover an unplugged frame.
 */
#include "hotkeys/zone_calibration.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "hotkeys/frame_ops.h"
#include "hotkeys/hotkey_test_frame.h"
#include "link/errors.h"

namespace ostrel {
namespace {

using testing::HotkeyRequests;
using testing::HotkeyTestFrame;
using testing::LinkFixture;

constexpr int kScreenW = 1920;
constexpr int kScreenH = 1080;

// The counters are atomic because the calibration can update them while reports are handled
// through the link's reader, and the test reads them at the same time.
struct Host : ZoneCalibrationHost {
  std::atomic<int> shows{0};
  std::atomic<int> hides{0};
  std::atomic<int> leftRepaints{0};
  std::atomic<int> rightRepaints{0};
  void ShowView() override { ++shows; }
  void HideView() override { ++hides; }
  void RepaintBands(bool left, bool right) override {
    if (left) ++leftRepaints;
    if (right) ++rightRepaints;
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

// Polls every millisecond for up to ten seconds. It returns false when the condition never held,
// and the callers turn that into a failed expectation.
bool WaitFor(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Builds an FD AB 02 report: byte 5 is the kind, bytes 6 and 7 hold x, and bytes 8 and 9 hold y,
// low byte first. Example: x = 1900 is 0x076C, so it sends 0x6C, 0x07.
Report PositionReport(int kind, int x, int y) {
  return MakeReport({0xFD, 0xAB, 0x02, 0, 0x01, static_cast<std::uint8_t>(kind),
                     static_cast<std::uint8_t>(x & 0xFF), static_cast<std::uint8_t>(x >> 8),
                     static_cast<std::uint8_t>(y & 0xFF), static_cast<std::uint8_t>(y >> 8)});
}

// The members are built in order: the fixture, then the frame that answers as its responder, then
// the calibration on the fixture's device. The destructor shuts the link down before the members
// are destroyed, so the reader stops first.
struct Rig {
  LinkFixture fx;
  HotkeyTestFrame frame{fx};
  Host host;
  ZoneCalibration cal{*fx.device, host, kScreenW, kScreenH};

  ~Rig() { fx.link->Shutdown(); }

  // A touch as the frame reports it, through the link's reader; waits until it was taken.
  void Touch(int x, int y, int kind = kSampleReportKind) {
    const ZoneCalState before = cal.View().state;
    fx.transport->Inject(PositionReport(kind, x, y));
    // Waits only for a sample in a sampling state. In Idle or Ready a sample changes no state, so
    // waiting there would time out.
    if (kind == kSampleReportKind && before != ZoneCalState::kIdle &&
        before != ZoneCalState::kReady) {
      EXPECT_TRUE(WaitFor([&] { return cal.View().state != before; }));
    }
  }
  // Waits until everything injected so far has been delivered.
  void Settle() {
    fx.transport->Inject(PositionReport(9, 0, 0));
    HotKeyZone z;
    KeyCombo c;
    ReadZone(*fx.device, 0, z, c);  // a request after the reports: they are delivered by now
  }
  HotKeyZone FrameZone(int n) { return frame.GetZone(n).rect; }
};

// Start puts the frame into position-report mode. The last three writes are FD A4 00 with 0xCC in
// byte 5, then FD AB 06 with lock 0 although lock 1 was passed, then FD AB 04 with 1.
TEST(ZoneCalibration, StartSwitchesTheFrameToPositionReports) {
  Rig rig;
  rig.fx.transport->ClearWritten();
  ASSERT_EQ(rig.cal.StartZoneCalibration(1, 17, 17, 10), kOk);
  const ZoneCalibrationView v = rig.cal.View();
  EXPECT_EQ(v.state, ZoneCalState::kWaitLeftTop);
  EXPECT_TRUE(v.visible);
  EXPECT_EQ(rig.host.shows, 1);
  // Example: (1080 - (5 * 17 + 155)) / 17 = 840 / 17 = 49 in integer division.
  EXPECT_EQ(v.leftZoneHeight, (1080 - (5 * 17 + 155)) / 17);
  // A 10 mm gap at four units per millimetre is 40 units, so half of it is 20.
  EXPECT_EQ(rig.cal.HalfGapUnits(), 20) << "firmware 4401 counts quarter millimetres";

  const std::vector<Report> written = rig.fx.transport->Written();
  ASSERT_GE(written.size(), 3u);
  const std::vector<Report> last(written.end() - 3, written.end());
  EXPECT_EQ(last[0], MakeReport({0xFD, 0xA4, 0x00, 0, 0, 0xCC, 0}));
  EXPECT_EQ(last[1], MakeReport({0xFD, 0xAB, 0x06, 0, 0, 0}));
  EXPECT_EQ(last[2], MakeReport({0xFD, 0xAB, 0x04, 0, 0, 1}));
}

// A fixture built with false gives ERR_NO_DEVICE, and nothing is shown. With a frame present, 26 +
// 25 zones pass the 50-zone table, so the start is refused before any write.
TEST(ZoneCalibration, StartRefusals) {
  {
    LinkFixture fx(false);
    Host host;
    ZoneCalibration cal(*fx.device, host, kScreenW, kScreenH);
    EXPECT_EQ(cal.StartZoneCalibration(0, 17, 17, 10), ERR_NO_DEVICE);
    EXPECT_EQ(host.shows, 0);
    EXPECT_EQ(cal.View().state, ZoneCalState::kIdle);
    fx.link->Shutdown();
  }
  Rig rig;
  rig.fx.transport->ClearWritten();
  EXPECT_EQ(rig.cal.StartZoneCalibration(0, 26, 25, 10), ERR_TOO_MANY_ZONES);
  EXPECT_TRUE(rig.fx.transport->Written().empty()) << "nothing sent for 51 zones";
  EXPECT_EQ(rig.host.shows, 0);
}

// Two zones per column. All 50 zones are enabled beforehand so that the disabling of the unused
// ones shows up in the table. Samples are taken in this order: left top, left bottom, right top,
// right bottom.
TEST(ZoneCalibration, FourTouchesPlaceTheZones) {
  Rig rig;
  rig.frame.EnableZones(50);
  ASSERT_EQ(rig.cal.StartZoneCalibration(1, 2, 2, 10), kOk);

  rig.Touch(100, 1000);
  EXPECT_EQ(rig.cal.View().state, ZoneCalState::kWaitLeftBottom);
  rig.Touch(500, 500, 2);  // other kinds are not samples
  rig.Touch(120, 200);
  EXPECT_EQ(rig.cal.View().state, ZoneCalState::kWaitRightTop);
  rig.Touch(1900, 990);
  rig.Touch(1880, 210);
  EXPECT_EQ(rig.cal.View().state, ZoneCalState::kReady);
  EXPECT_EQ(rig.cal.View().samples,
            (ZoneSamples{{100, 1000}, {120, 200}, {1900, 990}, {1880, 210}}));
  EXPECT_GE(rig.host.leftRepaints, 2);
  EXPECT_GE(rig.host.rightRepaints, 3);

  rig.fx.transport->ClearWritten();
  rig.cal.OnTimer1();

  // Left column: x runs from 0 to 110, the mean of the left x samples 100 and 120. Its y range
  // 1000 to 200 is split at the midpoint 600, and each side is pulled back by the half gap of 20.
  // That gives 1000 to 620 and 580 to 200. The right column starts at the mean 1890 and splits 990
  // to 210 at 600 the same way.
  EXPECT_EQ(rig.FrameZone(0), (HotKeyZone{1, 0, 1000, 110, 620}));
  EXPECT_EQ(rig.FrameZone(1), (HotKeyZone{1, 0, 580, 110, 200}));
  EXPECT_EQ(rig.FrameZone(2), (HotKeyZone{1, 1890, 990, 5188, 620}));
  EXPECT_EQ(rig.FrameZone(3), (HotKeyZone{1, 1890, 580, 5188, 210}));
  for (int n = 4; n < kZoneCount; ++n) EXPECT_EQ(rig.FrameZone(n), HotKeyZone{}) << n;

  // The order of the frame commands around the writes.
  std::vector<int> subs;
  for (const Report& r : HotkeyRequests(rig.fx.transport->Written())) subs.push_back(r[2]);
  // Three setup commands, then 50 in between, one for each zone of the table, enabled or not, then
  // three closing commands.
  ASSERT_EQ(subs.size(), 3u + 50u + 3u);
  EXPECT_EQ(std::vector<int>(subs.begin(), subs.begin() + 3), (std::vector<int>{0x06, 0x04, 0x03}));
  EXPECT_EQ(std::vector<int>(subs.end() - 3, subs.end()), (std::vector<int>{0x03, 0x04, 0x06}))
      << "store, then exit: reports off and the lock given at start";
  EXPECT_EQ(rig.frame.stores, (std::vector<int>{0, 1}));
  EXPECT_EQ(rig.frame.touchModes, (std::vector<int>{0xCC, 0xFF, 0xFF}));
  // The lock written back at exit is the 1 passed to start, although start itself wrote 0.
  EXPECT_EQ(rig.frame.lock, 1);
  EXPECT_EQ(rig.cal.View().state, ZoneCalState::kIdle);
  EXPECT_FALSE(rig.cal.View().visible);
  EXPECT_EQ(rig.host.hides, 1);
}

// With version 0x42 0x00 (4200), samples are in lamp units and the written zones are scaled by 32,
// so x 4 becomes 128. Rotation 2 makes zone 0 take the right samples: x runs up to their mean 59,
// and y spans 6 to 31. Zone 1 runs from the left x 4 to the frame's 120 X lamps.
TEST(ZoneCalibration, OlderFirmwareCountsLamps) {
  Rig rig;
  rig.frame.versionHigh = 0x42;  // 4200
  rig.frame.versionLow = 0x00;
  rig.frame.rotation = 2;
  ASSERT_EQ(rig.cal.StartZoneCalibration(0, 1, 1, 10), kOk);
  EXPECT_EQ(rig.cal.HalfGapUnits(), 18);
  for (auto [x, y] : {std::pair{4, 30}, {4, 5}, {60, 31}, {58, 6}}) rig.Touch(x, y);
  rig.cal.OnTimer1();
  // Upside down: the left pass lays out the right column's samples, reversed (one zone each).
  EXPECT_EQ(rig.FrameZone(0), (HotKeyZone{1, 0, 32 * 6, 32 * 59, 32 * 31}));
  EXPECT_EQ(rig.FrameZone(1), (HotKeyZone{1, 32 * 4, 32 * 5, 120 * 32, 32 * 30}));
  EXPECT_EQ(rig.frame.lock, 0) << "no lock given at start";
}

// With no zones in either column, start waits for the right ends only. The computed table then
// disables all 50 zones that EnableZones had set.
TEST(ZoneCalibration, NoColumnsTakesTheRightEndsAndDisablesAll) {
  Rig rig;
  rig.frame.EnableZones(50);
  ASSERT_EQ(rig.cal.StartZoneCalibration(0, 0, 0, 0), kOk);
  EXPECT_EQ(rig.cal.View().state, ZoneCalState::kWaitRightTop);
  rig.Touch(10, 20);
  rig.Touch(30, 40);
  EXPECT_EQ(rig.cal.View().samples.RT, (ZonePoint{10, 20}));
  EXPECT_EQ(rig.cal.View().samples.RB, (ZonePoint{30, 40}));
  rig.cal.OnTimer1();
  for (int n = 0; n < kZoneCount; ++n) EXPECT_EQ(rig.FrameZone(n), HotKeyZone{}) << n;
}

// Samples are taken only in the waiting states, so a report in Idle or in Ready changes nothing.
// After ExitZoneCalibration the timer writes nothing, so no store is sent.
TEST(ZoneCalibration, ReportsOutsideTheSamplingChangeNothing) {
  Rig rig;
  rig.Touch(10, 20);  // never started: Idle
  rig.Settle();
  EXPECT_EQ(rig.cal.View().samples, ZoneSamples{});

  ASSERT_EQ(rig.cal.StartZoneCalibration(0, 1, 1, 0), kOk);
  for (auto [x, y] : {std::pair{1, 2}, {3, 4}, {5, 6}, {7, 8}}) rig.Touch(x, y);
  rig.Touch(99, 99);  // Ready: ignored
  rig.Settle();
  EXPECT_EQ(rig.cal.View().samples, (ZoneSamples{{1, 2}, {3, 4}, {5, 6}, {7, 8}}));

  rig.cal.ExitZoneCalibration();
  rig.cal.OnTimer1();  // hidden: no computation
  EXPECT_EQ(rig.cal.View().state, ZoneCalState::kReady);
  EXPECT_TRUE(rig.frame.stores.empty());
}

// Reset disables only the 2 + 3 zones of the columns and clears the samples. It then sends the
// touch mode and reporting commands again, so each is logged twice.
TEST(ZoneCalibration, ResetClearsTheColumnsAndStartsAgain) {
  Rig rig;
  rig.frame.EnableZones(50);
  ASSERT_EQ(rig.cal.StartZoneCalibration(0, 2, 3, 0), kOk);
  rig.Touch(1, 2);
  rig.Touch(3, 4);
  EXPECT_EQ(rig.cal.ResetZoneCalibration(), kOk);
  EXPECT_EQ(rig.cal.View().state, ZoneCalState::kWaitLeftTop);
  EXPECT_EQ(rig.cal.View().samples, ZoneSamples{});
  for (int n = 0; n < 5; ++n) EXPECT_EQ(rig.FrameZone(n), HotKeyZone{}) << n;
  EXPECT_EQ(rig.FrameZone(5).enable, 1) << "zones past the columns are left alone";
  EXPECT_EQ(rig.frame.touchModes, (std::vector<int>{0xCC, 0xCC}));
  EXPECT_EQ(rig.frame.reporting, (std::vector<int>{1, 1}));
}

// For both the timer's computation and Reset, the frame unplugs at the write of zone 2. Each run
// must report failure: the view stays visible, or the result is not kOk. Nothing may be sent after
// that write, and zone 3 keeps the TopLeftX of 3 that EnableZones gave it.
TEST(ZoneCalibration, AFailedZoneWriteStopsWhereItIs) {
  struct Case {
    const char* what;
    std::function<int(ZoneCalibration&)> run;
  };
  const Case cases[] = {
      {"compute",
       [](ZoneCalibration& cal) {
         cal.OnTimer1();
         return cal.View().visible ? 1 : 0;
       }},
      {"reset", [](ZoneCalibration& cal) { return cal.ResetZoneCalibration() != kOk ? 1 : 0; }},
  };
  for (const Case& k : cases) {
    Rig rig;
    rig.frame.EnableZones(50);
    ASSERT_EQ(rig.cal.StartZoneCalibration(0, 2, 2, 0), kOk);
    for (auto [x, y] : {std::pair{100, 1000}, {120, 200}, {1900, 990}, {1880, 210}}) {
      rig.Touch(x, y);
    }
    // The frame goes away at the write of zone 2.
    rig.frame.unplugWhen = [](const Report& q) {
      // Matches a zone write, sub-command 0x00, whose zone byte q[6] is 2.
      return q[1] == 0xAB && q[2] == 0x00 && q[6] == 2;
    };
    rig.fx.transport->ClearWritten();
    EXPECT_EQ(k.run(rig.cal), 1) << k.what;
    const std::vector<Report> sent = HotkeyRequests(rig.fx.transport->Written());
    ASSERT_FALSE(sent.empty()) << k.what;
    EXPECT_EQ(sent.back()[2], 0x00) << k.what << ": nothing after the failed write";
    EXPECT_EQ(sent.back()[6], 2) << k.what;
    EXPECT_EQ(rig.FrameZone(3).TopLeftX, 3) << k.what << ": later zones untouched";
    EXPECT_EQ(rig.host.hides, 0) << k.what << ": the view stays";
  }
  // The view that stays says why it waits.
  Rig rig;
  ASSERT_EQ(rig.cal.StartZoneCalibration(0, 1, 1, 0), kOk);
  for (auto [x, y] : {std::pair{100, 1000}, {120, 200}, {1900, 990}, {1880, 210}}) rig.Touch(x, y);
  // With one zone per column, the first zone write is zone 0, and the frame drops at that write,
  // so the notice names zone 0.
  rig.frame.unplugWhen = [](const Report& q) { return q[1] == 0xAB && q[2] == 0x00; };
  rig.cal.OnTimer1();
  EXPECT_NE(rig.cal.View().notice.find("Writing hotkey 0 to the frame failed"), std::string::npos)
      << rig.cal.View().notice;
}

// Unplugged while the view is open, the placing takes no touch and says so; a frame plugged in
// again starts it over, back in the placing mode, from the first end; a frame that does not
// answer then closes the view with a message.
TEST(ZoneCalibration, AnUnplugWaitsForTheFrameAndStartsOver) {
  Rig rig;
  ASSERT_EQ(rig.cal.StartZoneCalibration(0, 2, 2, 10), kOk);
  rig.Touch(100, 1000);
  // The entry is kept so that the same frame can be added back after it is unplugged.
  const HidDeviceEntry entry = testing::FrameEntry();
  // As the removal reaches the tool: the device goes, the link lets go of it.
  rig.fx.transport->Unplug(entry.path);
  rig.fx.link->DropDevice();
  rig.cal.OnFrameGone();
  ZoneCalibrationView v = rig.cal.View();
  EXPECT_EQ(v.state, ZoneCalState::kIdle);
  EXPECT_EQ(v.samples, ZoneSamples{});
  EXPECT_NE(v.notice.find("unplugged"), std::string::npos) << v.notice;
  EXPECT_TRUE(v.visible);

  rig.fx.transport->AddDevice(entry);
  // The logs are cleared so that only the commands sent by OnFrameBack are counted.
  rig.frame.touchModes.clear();
  rig.frame.reporting.clear();
  EXPECT_EQ(rig.cal.OnFrameBack(), kOk);
  v = rig.cal.View();
  EXPECT_EQ(v.state, ZoneCalState::kWaitLeftTop);
  EXPECT_EQ(rig.frame.touchModes, (std::vector<int>{0xCC}));
  EXPECT_EQ(rig.frame.reporting, (std::vector<int>{1}));
  EXPECT_NE(v.notice.find("touch the ends again"), std::string::npos) << v.notice;
  rig.Touch(110, 990);
  EXPECT_EQ(rig.cal.View().state, ZoneCalState::kWaitLeftBottom);
  EXPECT_EQ(rig.cal.View().notice, "") << "the first touch takes the notice away";
  EXPECT_EQ(rig.cal.OnFrameBack(), kOk) << "a detection while nothing waits changes nothing";
  EXPECT_EQ(rig.frame.touchModes.size(), 1u);

  // This time the frame is not added back, so OnFrameBack fails. The view closes with exactly one
  // message.
  rig.fx.transport->Unplug(entry.path);
  rig.fx.link->DropDevice();
  rig.cal.OnFrameGone();
  EXPECT_NE(rig.cal.OnFrameBack(), kOk);
  EXPECT_FALSE(rig.cal.View().visible);
  EXPECT_EQ(rig.host.hides, 1);
  ASSERT_EQ(rig.host.messages.size(), 1u);
  EXPECT_NE(rig.host.messages[0].find("were not placed"), std::string::npos);
}

TEST(ZoneCalibration, PulseAndPicture) {
  Rig rig;
  ASSERT_EQ(rig.cal.StartZoneCalibration(0, 3, 2, 0), kOk);
  // Each OnTimer2 tick asks for a repaint of the left bands, so seven ticks give at least seven.
  for (int i = 0; i < 7; ++i) rig.cal.OnTimer2();
  EXPECT_EQ(rig.cal.View().pulse, 2);
  EXPECT_GE(rig.host.leftRepaints, 7);

  rig.Touch(11, 22);
  ZoneCalibrationView v = rig.cal.View();
  const int hl = v.leftZoneHeight;   // (1080 - 165) / 2
  const int hr = v.rightZoneHeight;  // (1080 - 170) / 3
  ASSERT_EQ(hl, 457);
  ASSERT_EQ(hr, 303);
  const ZoneCalibrationPicture pic = DrawZoneCalibration(v, kScreenW);
  ASSERT_EQ(pic.zones.size(), 5u);
  // Left zone i spans x 10 to 90 and y from 80 + i * (hl + 5) over a height of hl. Zone 1
  // therefore runs from y 542 to 999. pic.zones lists the left zones first, so zones[4] is right
  // zone 2.
  EXPECT_EQ(pic.zones[1], (PixelRect{10, 80 + hl + 5, 90, 80 + 2 * hl + 5}));
  EXPECT_EQ(pic.zones[4],
            (PixelRect{kScreenW - 90, 80 + 2 * (hr + 5), kScreenW - 10, 80 + 2 * (hr + 5) + hr}));
  using Dot = ZoneCalibrationPicture::Dot;
  // After one touch the awaited end is the left bottom, dots[1], at y (457 + 5) * 2 + 75 = 999,
  // the bottom edge of left zone 1. The two pulse rings repeat that point with 5 and 6 in the last
  // field.
  ASSERT_EQ(pic.dots.size(), 4u + 2u) << "four ends and two pulse rings on the awaited one";
  EXPECT_EQ(pic.dots[1], (Dot{90, (hl + 5) * 2 + 75, 5}));
  EXPECT_EQ(pic.dots[4], (Dot{90, (hl + 5) * 2 + 75, 5}));
  EXPECT_EQ(pic.dots[5], (Dot{90, (hl + 5) * 2 + 75, 6}));
  ASSERT_EQ(pic.labels.size(), 4u);
  // Each label shows its sample as (x,y). Ends not yet touched show (0,0).
  EXPECT_EQ(pic.labels[0], (PixelText{105, 55, "(11,22)", false}));
  EXPECT_EQ(pic.labels[3], (PixelText{kScreenW - 150, (hr + 5) * 3 + 85, "(0,0)", false}));

  // A copied view can be changed to draw another case. With no left zones, the right top awaited
  // and pulse 0, only the three right zones, their two ends and two labels are drawn, and no ring.
  v.left = 0;
  v.state = ZoneCalState::kWaitRightTop;
  v.pulse = 0;
  const ZoneCalibrationPicture right = DrawZoneCalibration(v, kScreenW);
  EXPECT_EQ(right.zones.size(), 3u);
  EXPECT_EQ(right.dots.size(), 2u);
  EXPECT_EQ(right.labels.size(), 2u);
}

}  // namespace
}  // namespace ostrel
