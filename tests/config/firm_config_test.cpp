// The firmware configuration record, its board layout text and its frame operations, byte for
// byte on a scripted frame.
#include "config/firm_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "link/device_info.h"
#include "link/errors.h"
#include "support/link_fixture.h"

namespace ostrel {
namespace {

using testing::DoneReply;
using testing::LinkFixture;
using Bytes = std::vector<std::uint8_t>;

// Builds a configuration whose first X and Y boards take the given lamp counts. Every later entry
// keeps FirmConfig's default, which the layout cases need to be 0, since a 0 ends each board list.
FirmConfig Boards(std::vector<int> x, std::vector<int> y) {
  FirmConfig c;
  for (std::size_t i = 0; i < x.size(); ++i) c.XBoard[i] = x[i];
  for (std::size_t i = 0; i < y.size(); ++i) c.YBoard[i] = y[i];
  return c;
}

// Gives the characters without a terminating NUL, so each case adds its NULs with kNul exactly
// where the layout places them.
Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The one zero byte that closes an X or Y list in the layout text.
const Bytes kNul{0};

// Lamp counts 64, 32, 48, 56, 24 and 40 become the letters A to F, and any other count becomes two
// decimal digits. For example, X {64, 64, 32} with Y {48} encodes as "AAB", NUL, "C", NUL.
TEST(BoardLayout, Codes) {
  struct Case {
    const char* what;
    FirmConfig cfg;
    bool extended;
    Bytes expected;
  };
  // Twelve X boards fill a short frame's text. Twelve letters, a NUL, "CC" and a NUL come to 16
  // bytes, within its 20.
  const std::vector<int> twelve(12, 64);
  std::vector<int> sixteen(16, 32);
  // The last X board is not a letter count, so fifteen letters plus two digits make 17 bytes.
  // After those come the NUL and eight Y letters, with no closing NUL.
  sixteen[15] = 16;
  // Only the first and last X entries are set. Encoding stops at the first 0, so the 24 in the
  // last slot never appears.
  std::vector<int> gapThenLast(16, 0);
  gapThenLast[0] = 48;
  gapThenLast[15] = 24;
  const Case cases[] = {
      {"letters, each list ended by its 0", Boards({64, 64, 32, 0}, {48, 0}), false,
       Cat({Text("AAB"), kNul, Text("C"), kNul})},
      {"every letter", Boards({64, 32, 48, 56, 24, 40}, {}), true,
       Cat({Text("ABCDEF"), kNul, kNul})},
      {"other counts as two digits", Boards({16, 8}, {12}), false,
       Cat({Text("1608"), kNul, Text("12"), kNul})},
      {"sixteen X boards of an extended frame get their NUL",
       Boards(sixteen, {64, 64, 64, 64, 64, 64, 64, 64}), true,
       Cat({Text("BBBBBBBBBBBBBBB16"), kNul, Text("AAAAAAAA")})},
      {"twelve X boards of a short frame: one NUL, the Y list follows", Boards(twelve, {48, 48}),
       false, Cat({Text("AAAAAAAAAAAA"), kNul, Text("CC"), kNul})},
      {"a 0 inside the list ends it, whatever follows", Boards(gapThenLast, {40}), true,
       Cat({Text("C"), kNul, Text("F"), kNul})},
      {"no boards at all", FirmConfig{}, true, Cat({kNul, kNul})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto layout = EncodeBoardLayout(c.cfg, c.extended);
    // ASSERT rather than EXPECT, since the next line dereferences the optional.
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(*layout, c.expected);
  }
}

// Both 100 and -1 fall outside what two decimal digits can hold, so the whole encoding yields no
// value rather than a cut text.
TEST(BoardLayout, CountsTwoDigitsCannotHoldAreRefused) {
  EXPECT_FALSE(EncodeBoardLayout(Boards({64, 100}, {}), true).has_value());
  EXPECT_FALSE(EncodeBoardLayout(Boards({}, {-1}), true).has_value());
}

// What the frame is sent is what it reports back: the reader of the layout text gives the
// same boards.
TEST(BoardLayout, ReadsBackAsTheBoardsItWasMadeFrom) {
  // Round trip: the encoded text is placed where a frame's reply carries it, then parsed back into
  // board lists.
  struct Case {
    FirmConfig cfg;
    bool extended;
  };
  const Case cases[] = {
      {Boards({64, 64, 32}, {48, 48}), false},
      {Boards(std::vector<int>(12, 56), {24, 24, 24, 24}), false},
      {Boards({64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 12, 10},
              {32, 32, 32, 32, 32, 32, 32, 32}),
       true},
      {Boards({10, 20, 30}, {5, 6, 7, 8, 9, 11, 13, 14}), true},
  };
  for (const Case& c : cases) {
    const auto layout = EncodeBoardLayout(c.cfg, c.extended);
    ASSERT_TRUE(layout.has_value());
    // Each text must fit the 40 bytes of the extended layout before it is copied into the reply.
    ASSERT_LE(layout->size(), LayoutSendSize(true));
    // A zeroed reply, so the bytes after the copied text also read as list terminators.
    Report reply{};
    // The parser reads the layout text from byte 16 of the reply.
    std::copy(layout->begin(), layout->end(), reply.begin() + 16);
    std::vector<int> x;
    std::vector<int> y;
    ParseBoardLayout(reply, x, y);
    std::vector<int> wantX(c.cfg.XBoard.begin(), c.cfg.XBoard.end());
    std::vector<int> wantY(c.cfg.YBoard.begin(), c.cfg.YBoard.end());
    // The parser returns only the boards present, so unused 0 slots are dropped from the expected
    // lists.
    std::erase(wantX, 0);
    std::erase(wantY, 0);
    EXPECT_EQ(x, wantX);
    EXPECT_EQ(y, wantY);
  }
}

TEST(BoardLayout, TotalsAndSendSizes) {
  const FirmConfig c = Boards({64, 64, 32, 0, 16}, {48, 8});
  // 64 + 64 + 32 + 0 + 16 = 176, whereas the encoder would stop at the 0. The Y total is 48 + 8 =
  // 56.
  EXPECT_EQ(XLampTotal(c), 176);  // a board after the first 0 still counts
  EXPECT_EQ(YLampTotal(c), 56);
  EXPECT_EQ(LayoutSendSize(true), 40U);
  EXPECT_EQ(LayoutSendSize(false), 20U);
}

// Reading takes leading hex digits in either case and stops at the first other character, so "12g"
// gives 0x12. Empty or non-hex text gives 0. Writing uses lowercase with no padding.
TEST(HexTexts, ReadAsHexadecimalNumbers) {
  struct Case {
    const char* text;
    std::uint32_t value;
  };
  const Case cases[] = {{"1f4", 500},  {"1F4", 500}, {"", 0},       {"zz", 0},
                        {"12g", 0x12}, {"0", 0},     {"fff", 0xFFF}};
  for (const Case& c : cases) EXPECT_EQ(HexTextValue(c.text), c.value) << c.text;
  EXPECT_EQ(HexText(500), "1f4");
  EXPECT_EQ(HexText(0), "0");
}

TEST(ConfigFields, FileOrderAndAccess) {
  const std::vector<ConfigField>& f = ConfigFields();
  ASSERT_EQ(f.size(), ConfigFieldCount());
  EXPECT_EQ(f.front().key, "DeviceName");
  // XBoard1 to XBoard16 occupy indexes 2 to 17, so YBoard1 comes at 18.
  EXPECT_EQ(f[1].key, "PointNO");
  EXPECT_EQ(f[2].key, "XBoard1");
  EXPECT_EQ(f[ConfigFieldIndex("YBoard1")].key, "YBoard1");
  EXPECT_EQ(ConfigFieldIndex("YBoard1"), 18U);
  EXPECT_EQ(f.back().key, "Cal9Y9");
  // An unknown key gives the field count, one past the last index.
  EXPECT_EQ(ConfigFieldIndex("nothing"), f.size());

  // Every field reaches its own member and no other.
  FirmConfig c;
  // Each field gets a value unique to its index, so a field that shared another's member would
  // read back the other's value.
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i].kind == FieldKind::kText) {
      TextField(c, i) = "t" + std::to_string(i);
    } else {
      NumberField(c, i) = static_cast<int>(i) + 1000;
    }
  }
  for (std::size_t i = 0; i < f.size(); ++i) {
    const std::string want =
        f[i].kind == FieldKind::kText ? "t" + std::to_string(i) : std::to_string(i + 1000);
    EXPECT_EQ(FieldText(c, i), want) << f[i].key;
  }
  EXPECT_EQ(c.DeviceName, "t0");
  // XBoard16 is index 17, so it holds 1017. Cal9[17] is the last field, index 63.
  EXPECT_EQ(c.XBoard[15], 1017);
  EXPECT_EQ(c.YBoard[7], 1025);
  EXPECT_EQ(c.YMang, 1035);
  EXPECT_EQ(c.PID, "t37");
  EXPECT_EQ(c.CALMode, 1041);
  EXPECT_EQ(c.CalY2, "t45");
  EXPECT_EQ(c.Cal9[17], "t63");
}

// The frame ops against one scripted answer each.
struct OpsRig {
  LinkFixture link;
  Report answer{};
  bool useAnswer = false;

  OpsRig() {
    // Each request gets one reply. Until Reply is called it is DoneReply of that request, and
    // afterwards it is the scripted answer.
    link.Respond([this](const Report& q) -> std::vector<Report> {
      if (!useAnswer) return {DoneReply(q)};
      return {answer};
    });
  }
  // The next reply: the request's own group and status, then these bytes from byte 5.
  void Reply(std::uint8_t group, std::uint8_t status, Bytes from5) {
    // Cleared first, so bytes from an earlier script cannot leak into this one.
    answer = Report{};
    answer[0] = 0xFD;
    answer[1] = group;
    answer[2] = status;
    std::copy(from5.begin(), from5.end(), answer.begin() + 5);
    useAnswer = true;
  }
  // The requests the link transport received, in order.
  std::vector<Report> Written() const { return link.transport->Written(); }
};

TEST(ConfigOps, RequestsByteForByte) {
  FirmConfig edge;
  edge.XCutStart = 1;
  edge.XCutEnd = 2;
  edge.YCutStart = 3;
  edge.YCutEnd = 4;
  edge.XMang = 5;
  edge.YMang = 6;
  // The corner values are sent low byte first: 0x1234 goes as 34 12 and 300 (0x012C) as 2C 01.
  edge.XCornerStart = 0x1234;
  edge.XCornerEnd = 300;
  edge.YCornerStart = 7;
  edge.YCornerEnd = 0xFFFF;
  const Bytes layout = Cat({Text("AAB"), kNul, Text("C"), kNul});
  // Group 0xA3, command 0x07. The X total 160 is A0 00 at bytes 5 and 6, the Y total 48 is 30 00
  // at bytes 7 and 8, and the text starts at byte 9.
  Report layout40 = MakeReport({0xFD, 0xA3, 0x07, 0, 0, 0xA0, 0x00, 0x30, 0x00});
  std::copy(layout.begin(), layout.end(), layout40.begin() + 9);

  struct Case {
    const char* what;
    std::function<int(CTouchDevice&)> run;
    Report expected;
    int result = kOk;  // to a plain "done" reply
  };
  // Shared by the capturing lambdas, so each case writes into the same variable.
  int out = 0;
  const Case cases[] = {
      {"QueryConfigSupport", [&](CTouchDevice& d) { return QueryConfigSupport(d, out); },
       MakeReport({0xFD, 0xA8, 0x01})},
      {"ReadPointCount", [&](CTouchDevice& d) { return ReadPointCount(d, out); },
       MakeReport({0xFD, 0xA8, 0x02}), kPointCountNotAccepted},
      {"WritePointCount", [&](CTouchDevice& d) { return WritePointCount(d, 10, out); },
       MakeReport({0xFD, 0xA8, 0x03, 0, 0, 10}), kPointCountNotAccepted},
      {"WriteModelTextChecked: low byte of each character",
       [](CTouchDevice& d) { return WriteModelTextChecked(d, "Ab\xC3\xA9"); },
       MakeReport({0xFD, 0xA3, 0x06, 3, 'A', 'b', 0xE9})},
      {"WriteModelTextChecked, empty", [](CTouchDevice& d) { return WriteModelTextChecked(d, ""); },
       MakeReport({0xFD, 0xA3, 0x06, 0})},
      {"WriteBoardLayout: totals little-endian, the text from byte 9",
       [&](CTouchDevice& d) { return WriteBoardLayout(d, 160, 48, layout, 40); }, layout40},
      {"WriteEdgeSettings: cuts, magnifications, corners low byte first",
       [&](CTouchDevice& d) { return WriteEdgeSettings(d, edge); },
       MakeReport(
           {0xFD, 0xA8, 0x11, 0, 0, 1, 2, 3, 4, 5, 6, 0x34, 0x12, 0x2C, 0x01, 7, 0, 0xFF, 0xFF})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new rig per case, so Written holds only this operation's request.
    OpsRig rig;
    EXPECT_EQ(c.run(*rig.link.device), c.result);
    ASSERT_EQ(rig.Written().size(), 1U);
    EXPECT_EQ(rig.Written()[0], c.expected);
  }
}

// With send size 20, text bytes land at 9 through 28.
TEST(ConfigOps, LayoutSendsOnlyWhatTheFrameTakes) {
  // Twenty bytes for a frame without the extended layout: byte 29 on stays zero even when
  // the buffer holds more.
  Bytes long20(20, '1');
  OpsRig rig;
  EXPECT_EQ(WriteBoardLayout(*rig.link.device, 1, 2, long20, 20), kOk);
  ASSERT_EQ(rig.Written().size(), 1U);
  const Report sent = rig.Written()[0];
  for (std::size_t i = 9; i < 29; ++i) EXPECT_EQ(sent[i], '1') << i;
  for (std::size_t i = 29; i < 64; ++i) EXPECT_EQ(sent[i], 0) << i;

  // A text that does not fit is refused whole: nothing goes out cut.
  const Bytes tooLong(21, '2');
  // Both calls are refused before sending. The written count stays at the one earlier request.
  EXPECT_EQ(WriteBoardLayout(*rig.link.device, 1, 2, tooLong, 20), ERR_LAYOUT_TOO_LONG);
  EXPECT_EQ(WriteBoardLayout(*rig.link.device, 1, 2, Bytes(41, '3'), 40), ERR_LAYOUT_TOO_LONG);
  EXPECT_EQ(rig.Written().size(), 1U);
}

// Each case scripts the reply: status is the request's command with the high bit set when done.
// For the support, read and write cases, bytes 6 on carry an AA 55 marker.
TEST(ConfigOps, RepliesAndRefusals) {
  struct Case {
    const char* what;
    std::uint8_t group;
    std::uint8_t status;
    Bytes from5;
    std::function<int(CTouchDevice&, int&)> run;
    int result;
    int value;  // the output, -1 when it must stay untouched
  };
  const auto support = [](CTouchDevice& d, int& v) { return QueryConfigSupport(d, v); };
  const auto readPoints = [](CTouchDevice& d, int& v) { return ReadPointCount(d, v); };
  const auto writePoints = [](CTouchDevice& d, int& v) { return WritePointCount(d, 12, v); };
  const auto layout = [](CTouchDevice& d, int&) { return WriteBoardLayout(d, 1, 1, {0, 0}, 40); };
  FirmConfig none;
  const auto edge = [none](CTouchDevice& d, int&) { return WriteEdgeSettings(d, none); };
  const Case cases[] = {
      {"support with its marker", 0xA8, 0x81, {3, 0xAA, 0x55}, support, kOk, 3},
      {"support without the marker is 0", 0xA8, 0x81, {3, 0xAA, 0x00}, support, kOk, 0},
      {"point count", 0xA8, 0x82, {7, 0xAA, 0x55, 0xAA, 0x55}, readPoints, kOk, 7},
      {"point count without the marker",
       0xA8,
       0x82,
       {7, 0xAA, 0x55, 0, 0},
       readPoints,
       kPointCountNotAccepted,
       -1},
      {"point count answered not done",
       0xA8,
       0x02,
       {7, 0xAA, 0x55, 0xAA, 0x55},
       readPoints,
       kPointCountNotAccepted,
       -1},
      {"point count accepted", 0xA8, 0x83, {0, 0xAA, 0x55, 0xAA, 0x55}, writePoints, kOk, -1},
      {"point count refused with the frame's maximum",
       0xA8,
       0x83,
       {10},
       writePoints,
       kPointCountNotAccepted,
       10},
      {"lamps out of range", 0xA3, 0x87, {1}, layout, ERR_LAMPS_OUT_OF_RANGE, -1},
      {"layout answered not done", 0xA3, 0x02, {0}, layout, ERR_REFUSED, -1},
      {"layout taken", 0xA3, 0x87, {0}, layout, kOk, -1},
      {"cut lamps out of range", 0xA8, 0x91, {1}, edge, ERR_CUT_OUT_OF_RANGE, -1},
      {"edge settings answered not done", 0xA8, 0x02, {0}, edge, ERR_REFUSED, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpsRig rig;
    rig.Reply(c.group, c.status, c.from5);
    // Starts at -1 so an output the operation leaves alone can be told apart from one it set.
    int value = -1;
    EXPECT_EQ(c.run(*rig.link.device, value), c.result);
    EXPECT_EQ(value, c.value);
  }
}

TEST(ConfigOps, PointCountsOneByteCannotHoldAreNotSent) {
  OpsRig rig;
  // Only 1 to 255 fit the one count byte. These values are refused with no request and with max
  // unchanged.
  for (int n : {0, -3, 256, 300}) {
    int max = -1;
    EXPECT_EQ(WritePointCount(*rig.link.device, n, max), kPointCountNotAccepted) << n;
    EXPECT_EQ(max, -1);
  }
  EXPECT_TRUE(rig.Written().empty());
}

TEST(ConfigOps, NoFrameGivesTheLinkError) {
  // A fixture with no frame attached, so every operation returns the link's no-device error.
  LinkFixture link(false);
  int v = 5;
  EXPECT_EQ(QueryConfigSupport(*link.device, v), ERR_NO_DEVICE);
  // QueryConfigSupport sets its output to 0 even on this error, while ReadPointCount leaves its
  // output as it was.
  EXPECT_EQ(v, 0);
  v = 5;
  EXPECT_EQ(ReadPointCount(*link.device, v), ERR_NO_DEVICE);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(WritePointCount(*link.device, 4, v), ERR_NO_DEVICE);
  EXPECT_EQ(WriteBoardLayout(*link.device, 1, 1, {0}, 20), ERR_NO_DEVICE);
  EXPECT_EQ(WriteEdgeSettings(*link.device, FirmConfig{}), ERR_NO_DEVICE);
}

}  // namespace
}  // namespace ostrel
