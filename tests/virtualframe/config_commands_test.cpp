// The frame's firmware configuration: support, point count, board layout and edge settings,
// their refusals, and that what was written is what the frame reports from its next start on.
#include "virtualframe/config_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame_rig.h"
#include "link/device_info.h"
#include "virtualframe/app_commands.h"

namespace ostrel::vf::testing {
namespace {

// Looks up a built-in profile by name; if the lookup fails, the test fails with the name, and the
// caller gets whatever BuiltInProfile left in a default profile.
FrameProfile Named(const std::string& name) {
  FrameProfile p;
  EXPECT_TRUE(BuiltInProfile(name, p)) << name;
  return p;
}

// Sends the request straight to AnswerAppCommand, with no rig or transport. A missing reply fails
// the test with request bytes 1 and 2 in hex, and an empty Report comes back so the caller's byte
// checks still run.
Report Ask(AppState& s, const Report& q) {
  const AppAnswer a = AnswerAppCommand(s, q);
  EXPECT_TRUE(a.reply) << std::hex << int(q[1]) << "/" << int(q[2]);
  return a.reply.value_or(Report{});
}

// True when `pairs` byte pairs in a row, starting at `at`, each read 0xAA then 0x55. For example,
// pairs 2 at 6 checks bytes 6 to 9, and pairs 0 is always true. The point-count cases below show
// the marker only on accepted replies.
bool Marker(const Report& r, std::size_t at, int pairs) {
  for (int i = 0; i < pairs; ++i) {
    if (r[at + 2 * i] != 0xAA || r[at + 2 * i + 1] != 0x55) return false;
  }
  return true;
}

// FD A3 0x07 with these totals and layout text.
Report LayoutWrite(int xTotal, int yTotal, const std::string& text) {
  // Each total goes little-endian into two bytes: 416 (0x01A0) gives q[5] = 0xA0 and q[6] = 0x01.
  // The text starts at byte 9 and is cut to 55 bytes. It is copied by std::string size, so NULs
  // inside it are kept.
  Report q = Req({0xFD, 0xA3, 0x07});
  q[5] = static_cast<std::uint8_t>(xTotal & 0xFF);
  q[6] = static_cast<std::uint8_t>(xTotal >> 8);
  q[7] = static_cast<std::uint8_t>(yTotal & 0xFF);
  q[8] = static_cast<std::uint8_t>(yTotal >> 8);
  std::memcpy(q.data() + 9, text.data(), std::min<std::size_t>(text.size(), 55));
  return q;
}

// FD A8 0x11: cuts X start, X end, Y start, Y end, magnifications X, Y, corners.
Report EdgeWrite(std::array<int, 4> cuts, std::array<int, 2> mangs, std::array<int, 4> corners) {
  // Each cut and each magnification fills one byte at 5 to 10, so only its low eight bits are
  // sent. Each corner is little-endian over two bytes at 11/12, 13/14, 15/16 and 17/18.
  Report q = Req({0xFD, 0xA8, 0x11});
  for (std::size_t i = 0; i < 4; ++i) q[5 + i] = static_cast<std::uint8_t>(cuts[i]);
  q[9] = static_cast<std::uint8_t>(mangs[0]);
  q[10] = static_cast<std::uint8_t>(mangs[1]);
  for (std::size_t i = 0; i < 4; ++i) {
    q[11 + 2 * i] = static_cast<std::uint8_t>(corners[i] & 0xFF);
    q[12 + 2 * i] = static_cast<std::uint8_t>(corners[i] >> 8);
  }
  return q;
}

std::string Repeat(const std::string& code, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += code;
  return out;
}

// `<<` binds tighter than `|`, so this is r[at] + 256 * r[at + 1]: bytes 0xA0 0x01 read as 416.
int Le16(const Report& r, std::size_t at) {
  return r[at] | r[at + 1] << 8;
}

// On "4401", sub-command 0x01 answers 0x81 with support level 1 and one marker pair. Sub-command
// 0x02 answers 0x82 with the current count of 20 and two marker pairs.
TEST(ConfigCommands, SupportAndPointCount) {
  AppState s(Named("4401"));
  Report r = Ask(s, Req({0xFD, 0xA8, 0x01}));
  EXPECT_EQ(r[2], 0x81);
  EXPECT_EQ(r[5], 1);
  EXPECT_TRUE(Marker(r, 6, 1));

  r = Ask(s, Req({0xFD, 0xA8, 0x02}));
  EXPECT_EQ(r[2], 0x82);
  EXPECT_EQ(r[5], 20);
  EXPECT_TRUE(Marker(r, 6, 2));

  struct Case {
    int wanted;
    bool accepted;
  };
  // Counts 1 to 20 are accepted; 0, 21 and 255 are refused, and the refusal reply carries 20 in
  // byte 5. The order matters: 12 is the last accepted value, so it is the one pending at the next
  // Boot.
  for (const Case c : {Case{0, false}, Case{21, false}, Case{255, false}, Case{1, true},
                       Case{20, true}, Case{12, true}}) {
    SCOPED_TRACE(c.wanted);
    r = Ask(s, Req({0xFD, 0xA8, 0x03, 0, 0, static_cast<std::uint8_t>(c.wanted)}));
    EXPECT_EQ(r[2], 0x83);
    EXPECT_EQ(Marker(r, 6, 2), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(r[5], 20);  // the frame's maximum
    }
  }
  // Taken at the next start: until then the frame runs with its old count.
  EXPECT_EQ(Ask(s, Req({0xFD, 0xA8, 0x02}))[5], 20);
  // The identity reply's byte 11 also still shows the old count while the write is pending.
  EXPECT_EQ(IdentityReply(s.running)[11], 20);
  // Boot applies the pending count: both the 0x02 reply and identity byte 11 now read 12.
  s.Boot();
  EXPECT_EQ(Ask(s, Req({0xFD, 0xA8, 0x02}))[5], 12);
  EXPECT_EQ(IdentityReply(s.running)[11], 12);
  s.Boot();  // and keeps it
  EXPECT_EQ(s.running.maxPoints, 12);
}

// On "no-config", every configuration request, whether read or write, answers status 0x02 with no
// marker. Boot then leaves the running profile equal to the named one, so none of the refused
// writes was stored for later.
TEST(ConfigCommands, FramesWithoutThem) {
  AppState none(Named("no-config"));
  for (const Report& q :
       {Req({0xFD, 0xA8, 0x01}), Req({0xFD, 0xA8, 0x02}), Req({0xFD, 0xA8, 0x03, 0, 0, 5}),
        LayoutWrite(416, 224, "AAAAAAB\0AAAB"), EdgeWrite({0, 0, 0, 0}, {1, 1}, {0, 0, 0, 0})}) {
    SCOPED_TRACE(std::to_string(q[1]) + "/" + std::to_string(q[2]));
    const Report r = Ask(none, q);
    EXPECT_EQ(r[2], 0x02);
    EXPECT_FALSE(Marker(r, 6, 1));
  }
  none.Boot();
  EXPECT_EQ(none.running, Named("no-config"));

  // Old firmware knows the configuration but not the point-count commands.
  AppState old(Named("4099"));
  EXPECT_EQ(Ask(old, Req({0xFD, 0xA8, 0x01}))[2], 0x81);
  EXPECT_EQ(Ask(old, Req({0xFD, 0xA8, 0x02}))[2], 0x02);
  EXPECT_EQ(Ask(old, Req({0xFD, 0xA8, 0x03, 0, 0, 4}))[2], 0x02);
  // The refused 0x03 write leaves nothing pending: after Boot, "4099" still runs with 6 points.
  old.Boot();
  EXPECT_EQ(old.running.maxPoints, 6);
}

// The JSON profile keys feed the same replies: configSupport 3 shows up in the 0x01 reply. With
// maxPointCount 8, a request for 9 is refused and the reply carries 8.
TEST(ConfigCommands, ProfileFilesSetThem) {
  FrameProfile p;
  std::string error;
  ASSERT_TRUE(ParseProfileJson(R"({"configSupport": 3, "maxPointCount": 8})", p, &error)) << error;
  AppState s(p);
  EXPECT_EQ(Ask(s, Req({0xFD, 0xA8, 0x01}))[5], 3);
  const Report refused = Ask(s, Req({0xFD, 0xA8, 0x03, 0, 0, 9}));
  EXPECT_FALSE(Marker(refused, 6, 2));
  EXPECT_EQ(refused[5], 8);
  // With pointCountCommands false, the 0x02 read answers status 0x02, as on the old firmware.
  ASSERT_TRUE(ParseProfileJson(R"({"pointCountCommands": false})", p, &error)) << error;
  AppState without(p);
  EXPECT_EQ(Ask(without, Req({0xFD, 0xA8, 0x02}))[2], 0x02);
  // A maxPointCount of 300 fails to parse, and the error names the key.
  EXPECT_FALSE(ParseProfileJson(R"({"maxPointCount": 300})", p, &error));
  EXPECT_NE(error.find("maxPointCount"), std::string::npos) << error;
}

// Each case gives the expected status (byte 2) and refusal (byte 5). The text lists the X board
// codes, a NUL, then the Y codes. The totals must equal the sum of the boards: "A1608" gives 64 +
// 16 + 8 = 88, as the read-back test below shows.
TEST(ConfigCommands, BoardLayoutWrites) {
  struct Case {
    const char* what;
    const char* profile;
    int xTotal;
    int yTotal;
    std::string text;
    std::uint8_t status;   // reply byte 2
    std::uint8_t refused;  // reply byte 5
  };
  const Case cases[] = {
      {"letters and two digits", "4401", 64 + 16 + 8, 48, std::string("A1608\0C\0", 8), 0x87, 0},
      {"twelve X boards on a short frame", "4401", 12 * 32, 64, std::string(12, 'B') + '\0' + "A",
       0x87, 0},
      {"eight Y boards need no NUL", "extended", 64, 8 * 24, std::string("A\0", 2) + "EEEEEEEE",
       0x87, 0},
      {"a thirteenth X board on a short frame", "4401", 13 * 32, 64,
       std::string(13, 'B') + '\0' + "A", 0x87, 1},
      {"sixteen on an extended one", "extended", 16 * 32, 64, std::string(16, 'B') + '\0' + "A",
       0x87, 0},
      {"a ninth Y board", "extended", 64, 9 * 24, std::string("A\0", 2) + "EEEEEEEEE", 0x87, 1},
      {"totals that are not the boards' sum", "4401", 100, 48, std::string("A\0C\0", 4), 0x87, 1},
      {"no Y boards", "4401", 64, 0, std::string("A\0\0", 3), 0x87, 1},
      {"no X boards", "4401", 0, 48, std::string("\0C\0", 3), 0x87, 1},
      {"a board of more than 64 lamps", "4401", 65, 48, std::string("65\0C\0", 5), 0x87, 1},
      {"a board of no lamps", "4401", 64, 48, std::string("A00\0C\0", 6), 0x87, 1},
      // 40 bytes are sent, but the lamp reply has 30 for the text before its marker.
      {"more than the lamp reply can carry", "extended", 14 * 10, 64, Repeat("10", 14) + '\0' + "A",
       0x87, 1},
      {"as much as it can carry", "extended", 13 * 10, 64, Repeat("10", 13) + '\0' + "A", 0x87, 0},
      {"a byte that is no board code", "4401", 64, 48, std::string("AG\0C\0", 5), 0x02, 0},
      {"an X list without its NUL", "4401", 0, 0, std::string(20, 'A'), 0x02, 0},
  };
  // Each case gets a fresh AppState, so no case sees a layout left pending by an earlier one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrameProfile before = Named(c.profile);
    AppState s(before);
    const Report r = Ask(s, LayoutWrite(c.xTotal, c.yTotal, c.text));
    EXPECT_EQ(r[2], c.status);
    EXPECT_EQ(r[5], c.refused);
    // Nothing changes before the next start.
    EXPECT_EQ(LampReply(s.running), LampReply(before));
    s.Boot();
    const Report lamps = LampReply(s.running);
    // A layout is applied only when status is 0x87 and byte 5 is 0; every other result must leave
    // the profile's own lamp counts after Boot.
    const bool taken = c.status == 0x87 && c.refused == 0;
    EXPECT_EQ(Le16(lamps, 6), taken ? c.xTotal : before.xLampCount);
    EXPECT_EQ(Le16(lamps, 8), taken ? c.yTotal : before.yLampCount);
    if (taken) {
      std::vector<int> x, y;
      // The board sizes read back from the lamp reply must add up to the written totals.
      // ValidateProfile then checks that the booted profile is consistent as a whole.
      ParseBoardLayout(lamps, x, y);
      int xSum = 0, ySum = 0;
      for (int b : x) xSum += b;
      for (int b : y) ySum += b;
      EXPECT_EQ(xSum, c.xTotal);
      EXPECT_EQ(ySum, c.yTotal);
      std::string error;
      EXPECT_TRUE(ValidateProfile(s.running, &error)) << error;
    }
  }
}

// "A1608\0CF" reads back as X boards of 64, 16 and 8 lamps and Y boards of 48 and 40, both
// totalling 88. xBoards keeps the codes as written, including the leading zero of "08".
TEST(ConfigCommands, LayoutReadBackAsTheToolReadsIt) {
  AppState s(Named("4401"));
  Ask(s, LayoutWrite(64 + 16 + 8, 48 + 40, std::string("A1608\0CF\0", 9)));
  s.Boot();
  std::vector<int> x, y;
  ParseBoardLayout(LampReply(s.running), x, y);
  EXPECT_EQ(x, (std::vector<int>{64, 16, 8}));
  EXPECT_EQ(y, (std::vector<int>{48, 40}));
  EXPECT_EQ(s.running.xBoards, (std::vector<std::string>{"A", "16", "08"}));
}

// Each case expects status 0x91 with byte 5 as the refusal flag, except the magnification of 8,
// which gets status 0x02. The X cases mark the limit on the 416 lamps: cuts of 200 + 214 = 414
// leave two lamps and are taken, while 200 + 215 leave one and are refused.
TEST(ConfigCommands, EdgeSettingsWrites) {
  struct Case {
    const char* what;
    std::array<int, 4> cuts;
    std::array<int, 2> mangs;
    std::uint8_t status;
    std::uint8_t refused;
  };
  // 4401: 416 × 224 lamps.
  const Case cases[] = {
      {"within the axes", {3, 4, 5, 6}, {7, 0}, 0x91, 0},
      {"two lamps of X left", {200, 214, 0, 0}, {1, 1}, 0x91, 0},
      {"one lamp of X left", {200, 215, 0, 0}, {1, 1}, 0x91, 1},
      {"no Y lamp left", {0, 0, 112, 112}, {1, 1}, 0x91, 1},
      {"a magnification above 7", {0, 0, 0, 0}, {8, 1}, 0x02, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrameProfile before = Named("4401");
    AppState s(before);
    // The corners 0x1234 and 300 need both bytes, so the read-back below checks both halves of
    // each corner.
    const Report r = Ask(s, EdgeWrite(c.cuts, c.mangs, {10, 0x1234, 300, 7}));
    EXPECT_EQ(r[2], c.status);
    EXPECT_EQ(r[5], c.refused);
    EXPECT_EQ(EdgeReply(s.running), EdgeReply(before));
    s.Boot();
    const Report edge = EdgeReply(s.running);
    if (c.status == 0x91 && c.refused == 0) {
      // The reply after Boot lays the values out differently from the write: cuts at 13 to 16,
      // magnifications at 6 and 8, and corners little-endian from 17.
      EXPECT_EQ(edge[13], c.cuts[0]);
      EXPECT_EQ(edge[14], c.cuts[1]);
      EXPECT_EQ(edge[15], c.cuts[2]);
      EXPECT_EQ(edge[16], c.cuts[3]);
      EXPECT_EQ(edge[6], c.mangs[0]);
      EXPECT_EQ(edge[8], c.mangs[1]);
      EXPECT_EQ(Le16(edge, 17), 10);
      EXPECT_EQ(Le16(edge, 19), 0x1234);
      EXPECT_EQ(Le16(edge, 21), 300);
      EXPECT_EQ(Le16(edge, 23), 7);
      // The parts of the reply the configuration does not own stay.
      EXPECT_EQ(edge[2], 0x90);
      EXPECT_EQ(edge[10], before.edge.xEdgeParamA);
    } else {
      // A refused write leaves the whole edge reply as it was before Boot.
      EXPECT_EQ(edge, EdgeReply(before));
    }
  }
}

// The cuts are checked against the lamps the frame will have: the layout written before them.
TEST(ConfigCommands, CutsAreCheckedAgainstANewLayout) {
  AppState s(Named("4401"));
  // "B\0B" is one board of 32 lamps on each axis. Cuts of 20 + 20 = 40 are refused against the 32
  // pending lamps, though the 416 running ones would allow them. Cuts of 15 + 15 leave two lamps
  // and are taken.
  ASSERT_EQ(Ask(s, LayoutWrite(32, 32, std::string("B\0B\0", 4)))[5], 0);
  EXPECT_EQ(Ask(s, EdgeWrite({20, 20, 0, 0}, {1, 1}, {0, 0, 0, 0}))[5], 1);
  EXPECT_EQ(Ask(s, EdgeWrite({15, 15, 0, 0}, {1, 1}, {0, 0, 0, 0}))[5], 0);
}

// Lamp faults of a frame that gets fewer lamps are cut to the new axis or dropped.
TEST(ConfigCommands, LampFaultsFollowASmallerLayout) {
  FrameProfile p = Named("4401");
  p.lamps.faults = {{.axis = 0, .side = 1, .firstLamp = 60, .lastLamp = 70, .level = 0},
                    {.axis = 0, .side = 0, .firstLamp = 100, .lastLamp = 107, .level = 0},
                    {.axis = 1, .side = 0, .firstLamp = 10, .lastLamp = 12, .level = 5}};
  AppState s(p);
  // After this write, X has 64 lamps (A) and Y has 48 (C). The X fault on lamps 60–70 is cut to
  // 60–63, and the one on 100–107 lies wholly past the new axis and is dropped. The Y fault on
  // 10–12 fits within 48 and keeps its level of 5.
  Ask(s, LayoutWrite(64, 48, std::string("A\0C\0", 4)));
  s.Boot();
  const std::vector<LampFault> expected = {
      {.axis = 0, .side = 1, .firstLamp = 60, .lastLamp = 63, .level = 0},
      {.axis = 1, .side = 0, .firstLamp = 10, .lastLamp = 12, .level = 5}};
  EXPECT_EQ(s.running.lamps.faults, expected);
  std::string error;
  EXPECT_TRUE(ValidateProfile(s.running, &error)) << error;
}

// On the frame itself: the written values appear once the frame has restarted, and a power
// cycle keeps them.
TEST(ConfigCommands, TakenWhenTheFrameRestarts) {
  // The same writes go through a connected device instead of AppState, so restart and power cycle
  // behave as they do on the bus.
  FrameRig rig(Named("4401"));
  auto reader = rig.Connect();
  ASSERT_TRUE(reader);
  const auto ask = [&](HandleReader& r, const Report& q) {
    auto reply = FrameRig::Exchange(r, q);
    EXPECT_TRUE(reply);
    return reply.value_or(Report{});
  };
  ASSERT_EQ(ask(*reader, Req({0xFD, 0xA8, 0x03, 0, 0, 4}))[2], 0x83);
  ASSERT_EQ(ask(*reader, LayoutWrite(96, 48, std::string("BA\0C\0", 5)))[5], 0);
  ASSERT_EQ(ask(*reader, EdgeWrite({1, 2, 3, 4}, {5, 6}, {7, 8, 9, 10}))[5], 0);
  // The lamp reply still gives X as 416, and the running count is still 20: nothing written has
  // been applied yet.
  EXPECT_EQ(Le16(ask(*reader, Req({0xFD, 0xA5, 0x00})), 6), 416);
  EXPECT_EQ(rig.frame->Running().maxPoints, 20);

  // The reply to this request is not checked; what matters is that the device then leaves, which
  // WaitGone confirms.
  ask(*reader, Req({0xFD, 0xA8, 0x00, 0, 0, 1}));
  EXPECT_TRUE(reader->WaitGone());
  // Off the bus, the loader for its window, the application again.
  for (bool present : {false, true, false, true}) {
    const auto event = rig.bus.Next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->present, present);
  }
  reader = rig.Connect();
  ASSERT_TRUE(reader);
  // After the restart, identity byte 11 reads 4, and the edge reply's byte 16, the fourth cut,
  // reads 4 as written.
  EXPECT_EQ(ask(*reader, Req({0xFD, 0xA3, 0x00}))[11], 4);
  const Report lamps = ask(*reader, Req({0xFD, 0xA5, 0x00}));
  EXPECT_EQ(Le16(lamps, 6), 96);
  EXPECT_EQ(Le16(lamps, 8), 48);
  EXPECT_EQ(ask(*reader, Req({0xFD, 0xA8, 0x10}))[16], 4);

  // A power cycle keeps the values: X boards "B" and "A" (32 + 64 = 96) and the last corner, 10.
  rig.frame->Unplug();
  rig.frame->Replug();
  const FrameProfile after = rig.frame->Running();
  EXPECT_EQ(after.maxPoints, 4);
  EXPECT_EQ(after.xBoards, (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(after.edge.yCornerEnd, 10);
}

}  // namespace
}  // namespace ostrel::vf::testing
