// The virtual frame's hotkeys: its answers to FD AB, what it keeps across a restart, and what a
// finger on the glass makes of the table — hotkey reports, position reports in the units the
// host's conversion expects, and the touch reports it holds back.
#include "virtualframe/hotkey_zones.h"

#include <gtest/gtest.h>

#include <vector>

#include "link/report_match.h"
#include "touch_rig.h"

namespace ostrel::vf::testing {
namespace {

// Hears the hotkey and position reports (FD AB 02) the frame sends unasked.
class HotkeyRecorder : public FrameListener {
 public:
  void OnReport(const Report& r) override {
    if (r[0] == 0xFD && r[1] == 0xAB && r[2] == 0x02) (r[4] == 0 ? fired : positions).push_back(r);
  }
  void OnBusChange(bool, const HidDeviceEntry&) override {}
  std::vector<Report> fired;
  std::vector<Report> positions;
};

struct HotkeyRig : TouchRig {
  HotkeyRecorder hotkeys;
  explicit HotkeyRig(const std::string& profile = "hotkeys") : TouchRig(Named(profile)) {
    frame->AddListener(&hotkeys);
  }
  ~HotkeyRig() { frame->RemoveListener(&hotkeys); }

  Report Hotkey(std::uint8_t sub,
                std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
    Report q = Req({0xFD, 0xAB, sub});
    for (auto [at, v] : bytes) q[at] = v;
    return Ask(q);
  }
  // A finger down for `beats` beats at `p`, then lifted, and a beat for its lift.
  void Tap(GlassPoint p, int beats = 3) {
    const std::optional<int> id = frame->PutFinger(p);
    ASSERT_TRUE(id);
    Beats(beats);
    frame->LiftFinger(*id);
    Beats(2);
  }
  GlassPoint InZone(int zone) const {
    const std::optional<GlassPoint> p = frame->HotkeyZonePoint(zone);
    EXPECT_TRUE(p) << "zone " << zone;
    return p.value_or(GlassPoint{});
  }
};

Report WriteZone(int zone, std::uint8_t enable, std::uint16_t x1, std::uint16_t y1,
                 std::uint16_t x2, std::uint16_t y2) {
  Report q = Req({0xFD, 0xAB, 0x00, 0, 0, 0x01, static_cast<std::uint8_t>(zone), enable});
  const std::uint16_t corners[] = {x1, y1, x2, y2};
  for (std::size_t i = 0; i < 4; ++i) {
    q[8 + 2 * i] = static_cast<std::uint8_t>(corners[i] & 0xFF);
    q[9 + 2 * i] = static_cast<std::uint8_t>(corners[i] >> 8);
  }
  return q;
}

TEST(VirtualHotkeys, ZonesAndKeysReadBackAsWritten) {
  HotkeyRig rig("4401");
  EXPECT_EQ(rig.Ask(WriteZone(7, 1, 100, 200, 300, 400))[2], 0x80);
  EXPECT_EQ(rig.Hotkey(0x09, {{5, 7}, {7, 1}, {8, 0x01}, {9, 17}, {10, 0x06}})[2], 0x89);

  const Report r = rig.Hotkey(0x01, {{5, 7}});
  EXPECT_EQ(r[2], 0x81);
  EXPECT_EQ(r[5], 7) << "the zone number is echoed";
  const std::vector<std::uint8_t> data(r.begin() + 7, r.begin() + 24);
  EXPECT_EQ(data, (std::vector<std::uint8_t>{1, 100, 0, 200, 0, 0x2C, 0x01, 0x90, 0x01,  //
                                             1, 0x01, 17, 0x06, 0, 0, 0, 0}));
  EXPECT_EQ(rig.Hotkey(0x01, {{5, 8}})[7], 0) << "other zones stay disabled";
}

// Sub-command 0x02 with any status is how the frame's hotkey reports look: no answer of this
// group may take that form, or the host would take it for a fired hotkey.
TEST(VirtualHotkeys, NoAnswerLooksLikeAHotkeyReport) {
  for (int lock : {0, 1}) {
    for (int sub = 0; sub < 256; ++sub) {
      for (int b : {0, 1, 2, 0x33, 0xFF}) {
        const auto byte5 = static_cast<std::uint8_t>(b);
        HotkeyTable flash;
        flash.lock = static_cast<std::uint8_t>(lock);
        HotkeyState state(flash);
        const Report q = Req({0xFD, 0xAB, static_cast<std::uint8_t>(sub), 0, 0, byte5, byte5});
        const std::optional<Report> a = AnswerHotkeyCommand(state, q);
        if (sub == 0x02) {
          EXPECT_FALSE(a) << "sub-command 0x02 is never answered";
          continue;
        }
        ASSERT_TRUE(a) << "sub " << sub;
        EXPECT_NE((*a)[2], 0x02) << "sub " << sub << " byte 5 " << int(byte5) << " lock " << lock;
      }
    }
  }
}

TEST(VirtualHotkeys, Refusals) {
  struct Case {
    const char* what;
    Report request;
  };
  const Case cases[] = {
      {"zone 50 written", WriteZone(50, 1, 1, 1, 2, 2)},
      {"zone 50 read", Req({0xFD, 0xAB, 0x01, 0, 0, 50})},
      {"keys of zone 50", Req({0xFD, 0xAB, 0x09, 0, 0, 50, 0, 1, 1})},
      {"store flag 2", Req({0xFD, 0xAB, 0x03, 0, 0, 2})},
      {"position reports 2", Req({0xFD, 0xAB, 0x04, 0, 0, 2})},
      {"lock 2", Req({0xFD, 0xAB, 0x06, 0, 0, 2})},
      {"an unknown sub-command", Req({0xFD, 0xAB, 0x05})},
  };
  for (const Case& c : cases) {
    HotkeyRig rig("4401");
    const HotkeyTable before = rig.frame->Hotkeys();
    const Report r = rig.Ask(c.request);
    EXPECT_EQ(r[2], c.request[2]) << c.what << ": the sub-command as status, not done";
    EXPECT_EQ(rig.frame->Hotkeys(), before) << c.what;
  }
}

TEST(VirtualHotkeys, TheLockKeepsTheRectanglesNotTheKeys) {
  HotkeyRig rig("4401");
  ASSERT_EQ(rig.Ask(WriteZone(0, 1, 10, 10, 20, 20))[2], 0x80);
  EXPECT_EQ(rig.Hotkey(0x06, {{5, 1}})[2], 0x86);
  EXPECT_EQ(rig.Hotkey(0x07, {})[5], 1);

  EXPECT_EQ(rig.Ask(WriteZone(0, 0, 0, 0, 0, 0))[2], 0x00) << "refused while locked";
  EXPECT_EQ(rig.frame->Hotkeys().zones[0].topLeftX, 10);
  EXPECT_EQ(rig.Hotkey(0x09, {{5, 0}, {7, 53}, {8, 0x28}})[2], 0x89) << "keys are not locked";
  EXPECT_EQ(rig.frame->Hotkeys().zones[0].keys[0], (HotkeyKey{53, 0x28}));

  EXPECT_EQ(rig.Hotkey(0x06, {{5, 0}})[2], 0x86);
  EXPECT_EQ(rig.Ask(WriteZone(0, 1, 30, 30, 40, 40))[2], 0x80);
  EXPECT_EQ(rig.frame->Hotkeys().zones[0].topLeftX, 30);
}

TEST(VirtualHotkeys, ARestartBringsBackWhatWasStored) {
  HotkeyRig rig("4401");
  rig.Ask(WriteZone(0, 1, 10, 10, 20, 20));
  rig.Hotkey(0x09, {{5, 0}, {7, 15}, {8, 0x04}});
  rig.Hotkey(0x03, {{5, 1}});
  rig.Ask(WriteZone(1, 1, 50, 50, 60, 60));  // not stored
  rig.Hotkey(0x09, {{5, 0}, {7, 16}, {8, 0x05}});
  rig.Hotkey(0x03, {{5, 0}});  // announces a new table, stores nothing
  rig.Hotkey(0x06, {{5, 1}});  // the lock needs no store
  rig.Hotkey(0x04, {{5, 1}});
  rig.Ask(Req({0xFD, 0xA4, 0x00, 0, 0, 0xCC}));

  rig.frame->Unplug();
  rig.frame->Replug();
  const HotkeyTable t = rig.frame->Hotkeys();
  EXPECT_EQ(t.zones[0].topLeftX, 10);
  EXPECT_EQ(t.zones[0].keys[0], (HotkeyKey{15, 0x04})) << "the stored keys";
  EXPECT_EQ(t.zones[1].enable, 0) << "the zone written after the store is gone";
  EXPECT_EQ(t.lock, 1);
  EXPECT_EQ(t, rig.frame->Hotkeys(true));

  // Position reports and the placing mode end with the restart: a finger in zone 0 fires.
  rig.Hotkey(0x06, {{5, 0}});
  rig.Ask(WriteZone(0, 1, 0, 0, 60000, 60000));
  rig.Tap(rig.AtRaw(16000, 16000));
  EXPECT_EQ(rig.hotkeys.fired.size(), 1u);
  EXPECT_TRUE(rig.hotkeys.positions.empty());
}

TEST(VirtualHotkeys, AFingerInAZoneFiresOncePerTouch) {
  HotkeyRig rig;
  const HotkeyTable table = rig.frame->Hotkeys();
  rig.Tap(rig.InZone(3), 10);
  ASSERT_EQ(rig.hotkeys.fired.size(), 1u) << "held for ten beats, fired once";
  const Report& r = rig.hotkeys.fired[0];
  EXPECT_EQ(r[6], 3);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(r[20 + 2 * k], table.zones[3].keys[k].index) << "key " << k;
    EXPECT_EQ(r[21 + 2 * k], table.zones[3].keys[k].code) << "key " << k;
  }
  EXPECT_TRUE(rig.recorder.reports.empty()) << "a hotkey touch is not a touch";

  rig.Tap(rig.InZone(3));
  rig.Tap(rig.InZone(15));
  ASSERT_EQ(rig.hotkeys.fired.size(), 3u) << "every new touch fires";
  EXPECT_EQ(rig.hotkeys.fired[2][6], 15);
}

TEST(VirtualHotkeys, OnlyWhereAFingerComesDownCounts) {
  HotkeyRig rig;
  const GlassPoint middle{rig.frame->Geometry().Width() / 2, rig.InZone(2).y};
  // Down in the middle of the glass and slid into zone 2: a touch, never a hotkey.
  const int id = *rig.frame->PutFinger(middle);
  rig.Beats(2);
  rig.frame->MoveFinger(id, rig.InZone(2));
  rig.Beats(2);
  EXPECT_TRUE(rig.hotkeys.fired.empty());
  EXPECT_FALSE(rig.recorder.reports.empty());
  rig.frame->LiftFinger(id);
  rig.Beats(2);

  // Down in zone 2 and slid out over zone 3: one hotkey, and no touch on the way.
  rig.recorder.Clear();
  const int other = *rig.frame->PutFinger(rig.InZone(2));
  rig.Beats(2);
  rig.frame->MoveFinger(other, rig.InZone(3));
  rig.Beats(2);
  rig.frame->MoveFinger(other, middle);
  rig.Beats(2);
  rig.frame->LiftFinger(other);
  rig.Beats(2);
  ASSERT_EQ(rig.hotkeys.fired.size(), 1u);
  EXPECT_EQ(rig.hotkeys.fired[0][6], 2);
  EXPECT_TRUE(rig.recorder.reports.empty());

  // With touch disabled the frame sees no finger at all.
  rig.Ask(Req({0xFD, 0xA4, 0x08, 0, 0, 0}));
  rig.Tap(rig.InZone(4));
  EXPECT_EQ(rig.hotkeys.fired.size(), 1u);
}

TEST(VirtualHotkeys, PlacingTheZonesGivesPositionReportsOnly) {
  HotkeyRig rig;
  rig.Ask(Req({0xFD, 0xA4, 0x00, 0, 0, 0xCC}));
  rig.Hotkey(0x04, {{5, 1}});
  const FrameGeometry g = rig.frame->Geometry();
  const GlassPoint p = rig.InZone(5);
  rig.Tap(p, 6);
  EXPECT_TRUE(rig.hotkeys.fired.empty()) << "no hotkey fires while the zones are placed";
  EXPECT_TRUE(rig.recorder.reports.empty()) << "no touch reports either";
  ASSERT_EQ(rig.hotkeys.positions.size(), 2u) << "one for the landing, one for the lift";
  const HotkeyPoint h = HotkeyPosition(g, rig.frame->Running().releaseNumber, p);
  const Report& landed = rig.hotkeys.positions[0];
  EXPECT_EQ(landed[5], kPositionLanded);
  EXPECT_EQ(landed[6] | landed[7] << 8, h.x);
  EXPECT_EQ(landed[8] | landed[9] << 8, h.y);
  EXPECT_EQ(rig.hotkeys.positions[1][5], kPositionLifted);

  // Back to normal: touches are touches again, and zones fire.
  rig.Ask(Req({0xFD, 0xA4, 0x00, 0, 0, 0xFF}));
  rig.Hotkey(0x04, {{5, 0}});
  rig.Tap({g.Width() / 2, g.Height() / 2});
  EXPECT_FALSE(rig.recorder.reports.empty());
  rig.Tap(p);
  EXPECT_EQ(rig.hotkeys.fired.size(), 1u);
  EXPECT_EQ(rig.hotkeys.positions.size(), 2u);
}

// What the host makes of a position report (the link's conversion for the frame's release,
// times the unit factor of the zone calibration) is the frame's own hotkey position, so that
// the zones the host computes from touches lie where they were touched.
TEST(VirtualHotkeys, PositionReportsAreInTheUnitsOfTheRelease) {
  struct Case {
    const char* profile;
    int a;  // 32 below firmware 4400: the link hands lamp numbers
  };
  for (const Case& c : {Case{"4401", 1}, Case{"4099", 32}}) {
    HotkeyRig rig(c.profile);
    const std::uint16_t release = rig.frame->Running().releaseNumber;
    rig.Hotkey(0x04, {{5, 1}});
    const FrameGeometry g = rig.frame->Geometry();
    // On lamp centres, where the older units lose nothing.
    const GlassPoint points[] = {{g.LampX(10), g.LampY(20)}, {g.LampX(11), g.LampY(19)}};
    std::vector<HotkeyPoint> host;
    for (const GlassPoint& p : points) {
      rig.hotkeys.positions.clear();
      rig.Tap(p);
      ASSERT_FALSE(rig.hotkeys.positions.empty()) << c.profile;
      const HotkeyPositionArgs args = DecodeHotkeyPosition(rig.hotkeys.positions[0], release);
      const HotkeyPoint got{static_cast<std::uint16_t>((args.point & 0xFFFF) * c.a),
                            static_cast<std::uint16_t>((args.point >> 16) * c.a)};
      EXPECT_EQ(got, HotkeyPosition(g, release, p)) << c.profile;
      host.push_back(got);
    }
    // One lamp to the right and one up (towards the frame's top, y counts from the bottom).
    const int pitch = c.a == 1 ? 34 : 32;  // 8.5 mm in quarter millimetres, or one lamp
    EXPECT_EQ(host[1].x - host[0].x, pitch) << c.profile;
    EXPECT_EQ(host[1].y - host[0].y, pitch) << c.profile;
  }
}

TEST(VirtualHotkeys, TheHotkeyReportsPointGivesTheLamp) {
  HotkeyRig rig;
  const FrameGeometry g = rig.frame->Geometry();
  rig.Ask(WriteZone(0, 1, 0, 0, 65535, 65535));
  rig.Tap({g.LampX(40), g.LampY(30)});
  ASSERT_EQ(rig.hotkeys.fired.size(), 1u);
  const HotkeyEventArgs args = DecodeHotkeyEvent(rig.hotkeys.fired[0], 0x4401);
  EXPECT_EQ(args.point & 0xFFFF, 41u) << "lamp 40 counted from 1";
  EXPECT_EQ(args.point >> 16, static_cast<unsigned>(g.yLamps - 30)) << "from the bottom lamp";
}

TEST(VirtualHotkeys, ProfilesGiveTheTable) {
  FrameProfile p;
  std::string error;
  ASSERT_TRUE(ParseProfileJson(R"({"hotkeys": {"lock": 1, "zones": [
      {"zone": 4, "corners": [1, 2, 3, 4], "keys": [[1, 1], [17, 6]]},
      {"zone": 9, "corners": [5, 6, 7, 8], "enable": 0}]}})",
                               p, &error))
      << error;
  EXPECT_EQ(p.hotkeys.lock, 1);
  EXPECT_EQ(p.hotkeys.zones[4], (HotkeyZoneEntry{1, 1, 2, 3, 4, {{{1, 1}, {17, 6}}}}));
  EXPECT_EQ(p.hotkeys.zones[9].enable, 0);
  EXPECT_EQ(p.hotkeys.zones[9].bottomRightY, 8);
  EXPECT_EQ(p.hotkeys.zones[0], HotkeyZoneEntry{}) << "zones not given are off";

  const std::pair<const char*, const char*> bad[] = {
      {R"({"hotkeys": {"zones": [{"corners": [1, 2, 3, 4]}]}})", "hotkeys.zones[0].zone: missing"},
      {R"({"hotkeys": {"zones": [{"zone": 50}]}})", "hotkeys.zones[0].zone: 50 is out of range"},
      {R"({"hotkeys": {"zones": [{"zone": 1, "corners": [1, 2, 3]}]}})",
       "hotkeys.zones[0].corners"},
      {R"({"hotkeys": {"zones": [{"zone": 1, "keys": [[1, 1], [1, 1], [1, 1], [1, 1], [1, 1]]}]}})",
       "hotkeys.zones[0].keys"},
      {R"({"hotkeys": {"zones": [{"zone": 1, "keys": [[300, 1]]}]}})",
       "hotkeys.zones[0].keys[0][0]: 300 is out of range"},
      {R"({"hotkeys": {"lock": 2}})", "hotkeys.lock: 2 is out of range"},
      {R"({"hotkeys": {"locked": 1}})", "hotkeys.locked: unknown key"},
  };
  for (const auto& [text, why] : bad) {
    FrameProfile q;
    EXPECT_FALSE(ParseProfileJson(text, q, &error)) << text;
    EXPECT_EQ(error.rfind(why, 0), 0u) << error;
  }
}

// The built-in table: twelve zones down each side, each reachable by a finger, numbered from
// the top of the left side and then the right.
TEST(VirtualHotkeys, TheHotkeysProfile) {
  HotkeyRig rig;
  const FrameGeometry g = rig.frame->Geometry();
  double lastY = -1;
  for (int n = 0; n < 50; ++n) {
    const std::optional<GlassPoint> p = rig.frame->HotkeyZonePoint(n);
    ASSERT_EQ(p.has_value(), n < 24) << "zone " << n;
    if (!p) continue;
    EXPECT_EQ(p->x < g.Width() / 2, n < 12) << "zone " << n;
    if (n % 12 != 0) {
      EXPECT_GT(p->y, lastY) << "zone " << n << " lies below zone " << n - 1;
    }
    lastY = p->y;
    rig.hotkeys.fired.clear();
    rig.Tap(*p);
    ASSERT_EQ(rig.hotkeys.fired.size(), 1u) << "zone " << n;
    EXPECT_EQ(rig.hotkeys.fired[0][6], n);
    EXPECT_NE(rig.hotkeys.fired[0][20], 0) << "zone " << n << " has a key";
  }
  EXPECT_EQ(rig.frame->Hotkeys().zones[0].keys[1], (HotkeyKey{17, 0x06})) << "Ctrl+C";
}

}  // namespace
}  // namespace ostrel::vf::testing
