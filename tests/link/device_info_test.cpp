/*
 * Checks QueryDeviceInfo, which fills a DeviceInfo record from up to five requests sent in a fixed
 * order. The order is identity (A3/00), model text (A3/01), lamps and board layout (A5/00), edge
 * settings (A8/10) and, for firmware versions above 4399, factory time (A3/08). A QueryFrame table
 * answers each request by group and sub-command, so tests break one answer and watch where the
 * query stops and which fields it has written by then. The device keeps a cache of the last
 * record, and the tests check that only a complete query reaches it. VersionNumber and
 * ParseBoardLayout are also tested on their own.
 */
#include "link/device_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

#include "link/errors.h"
#include "support/link_fixture.h"

namespace ostrel {
namespace {

using testing::LinkFixture;

// A frame that answers the query's requests from a table keyed by group and sub-command;
// requests without an entry get no answer.
struct QueryFrame {
  // Keys are the request's group and sub-command bytes, stored as ints.
  std::map<std::pair<int, int>, Report> replies;

  // Creates the entry on first use and sets lead byte and group. The status becomes sub plus 0x80
  // (0x10 gives 0x90) only while it is zero. So a status a test has changed survives a later
  // FillFrame and must be set back by hand.
  Report& Reply(std::uint8_t group, std::uint8_t sub) {
    Report& r = replies[{group, sub}];
    r[0] = 0xFD;
    r[1] = group;
    if (r[2] == 0) r[2] = static_cast<std::uint8_t>(sub + 0x80);
    return r;
  }
  // After Forget the request gets no reply at all. A later Reply or FillFrame re-creates the
  // entry, starting from a zeroed report.
  void Forget(std::uint8_t group, std::uint8_t sub) { replies.erase({group, sub}); }

  // The lambda holds this, so the QueryFrame must outlive every use of the responder. QueryTest
  // keeps both in one object for that reason.
  ScriptedTransport::Responder Responder() {
    return [this](const Report& q) {
      auto it = replies.find({q[1], q[2]});
      if (it == replies.end()) return std::vector<Report>{};
      return std::vector<Report>{it->second};
    };
  }
};

// Copies the characters without their NUL. The terminator comes from the zero bytes already in the
// report.
void PutText(Report& r, std::size_t at, const char* text) {
  std::memcpy(&r[at], text, std::strlen(text));
}

// A complete, plausible frame of firmware 44.01.
void FillFrame(QueryFrame& f, std::uint8_t versionHigh = 0x44, std::uint8_t versionLow = 0x01) {
  // Identity reply. The checksum bytes are little-endian, so 0xcd, 0xab read as ABCD.
  Report& id = f.Reply(0xA3, 0x00);
  id[8] = 0xcd, id[9] = 0xab;           // checksum "ABCD"
  id[11] = 10, id[12] = 7, id[13] = 2;  // points, extra number, w flag
  id[18] = 0x11, id[19] = 0x01;         // vendor 1101
  id[20] = 0x34, id[21] = 0x12;         // product 1234
  // The version is low byte then high byte. Its text is the hex of high then low, so 0x44, 0x01
  // gives "4401".
  id[22] = versionLow, id[23] = versionHigh;
  PutText(id, 24, "2023-05-06 12:00");
  // This is the byte right after the 16 characters at 24..39. It is decoded as Latin-1 and ends up
  // as UTF-8 C3 A9.
  id[40] = 0xE9;                 // one non-ASCII byte in the build time
  // The suffix text is byte 47's hex then byte 46's: 0x10, 0x02 gives "1002".
  id[46] = 0x02, id[47] = 0x10;  // version suffix "1002"

  Report& model = f.Reply(0xA3, 0x01);
  // Byte 3 is the text length and the text starts at byte 5.
  model[3] = 8;
  PutText(model, 5, "IR-Frame");

  Report& lamps = f.Reply(0xA5, 0x00);
  // The lamp counts are little-endian: 0x0140 is 320 and 0x00B4 is 180.
  lamps[6] = 0x40, lamps[7] = 0x01;  // 320
  lamps[8] = 0xB4, lamps[9] = 0x00;  // 180
  // Bytes 10 to 15 each hold their own index, so each single-byte field can be told apart.
  for (std::uint8_t i = 10; i <= 15; ++i) lamps[i] = i;
  // The board layout text starts at byte 16: an X list, NUL, a Y list, NUL.
  std::memcpy(&lamps[16], "AAB\0CC\0", 7);
  // The 0xAA 0x55 marker at bytes 46 and 47 sets extendedLayout. The two words after it are
  // little-endian.
  lamps[46] = 0xAA, lamps[47] = 0x55;
  lamps[48] = 0x34, lamps[49] = 0x12;
  lamps[50] = 0x78, lamps[51] = 0x56;

  Report& edge = f.Reply(0xA8, 0x10);  // status 0x90: the checksum suffix is present
  // Bytes 5 to 8 give both the digits of the checksum suffix " | 1234" and, through bytes 6 and 8,
  // XMang and YMang.
  edge[5] = 1, edge[6] = 2, edge[7] = 3, edge[8] = 4;
  // Bytes 9 to 16 become 0x29..0x30 and map in order to the four edge parameters and the four cut
  // bounds.
  for (std::uint8_t i = 9; i <= 16; ++i) edge[i] = static_cast<std::uint8_t>(0x20 + i);
  // Each corner value is a little-endian pair: 0x01, 0x02 is 0x0201.
  edge[17] = 0x01, edge[18] = 0x02;
  edge[19] = 0x03, edge[20] = 0x04;
  edge[21] = 0x05, edge[22] = 0x06;
  edge[23] = 0x07, edge[24] = 0x08;

  Report& factory = f.Reply(0xA3, 0x08);
  // Twenty characters from byte 5, with no NUL inside the field.
  PutText(factory, 5, "2024/01/02 03:04:05 ");  // 20 bytes, no NUL inside the field
}

// The constructor wires the table into the link, so a test only has to fill the table before
// querying.
struct QueryTest : ::testing::Test {
  LinkFixture link;
  QueryFrame frame;
  QueryTest() { link.Respond(frame.Responder()); }
  // The request the query should write for one step: lead byte, group and sub-command, all else
  // zero.
  Report Sent(std::uint8_t group, std::uint8_t sub) { return MakeReport({0xFD, group, sub}); }
};

TEST_F(QueryTest, CompleteQueryFillsEveryFieldAndTheCache) {
  FillFrame(frame);
  DeviceInfo info;
  ASSERT_EQ(QueryDeviceInfo(*link.device, info), kOk);

  EXPECT_EQ(info.vidPidText, "1101 & 1234");
  EXPECT_EQ(info.versionText, "4401");
  EXPECT_EQ(VersionNumber(info), 4401);
  EXPECT_EQ(info.versionSuffixText, "1002");
  EXPECT_EQ(info.checksumText, "ABCD");
  EXPECT_EQ(info.maxPointsText, "10");
  EXPECT_EQ(info.extraNumberText, "7");
  EXPECT_TRUE(info.wFlag);
  EXPECT_EQ(info.buildTimeText, "2023-05-06 12:00\xC3\xA9");  // 0xE9 read as Latin-1
  EXPECT_EQ(info.modelText, "IR-Frame");
  EXPECT_EQ(info.xLampCount, 320);
  EXPECT_EQ(info.yLampCount, 180);
  EXPECT_EQ(info.lampInfoByte10, 10);
  EXPECT_EQ(info.signalThreshold, 11);
  EXPECT_EQ(info.lampInfoByte12, 12);
  EXPECT_EQ(info.lampInfoByte13, 13);
  EXPECT_EQ(info.barThresholdMiddle, 14);
  EXPECT_EQ(info.barThresholdOther, 15);
  EXPECT_EQ(info.xBoards, (std::vector<int>{64, 64, 32}));
  EXPECT_EQ(info.yBoards, (std::vector<int>{48, 48}));
  EXPECT_TRUE(info.extendedLayout);
  EXPECT_EQ(info.lampInfoWord48, 0x1234);
  EXPECT_EQ(info.lampInfoWord50, 0x5678);
  // The device path comes from the fixture's device, not from any reply.
  EXPECT_EQ(info.devicePath, "/dev/hidraw7");
  EXPECT_EQ(info.checksumSuffixText, " | 1234");
  EXPECT_EQ(info.XMang, 2);  // bytes 6 and 8 are also digits of the checksum suffix
  EXPECT_EQ(info.YMang, 4);
  EXPECT_EQ(info.xEdgeParamC, 0x29);
  EXPECT_EQ(info.xEdgeParamA, 0x2A);
  EXPECT_EQ(info.yEdgeParamC, 0x2B);
  EXPECT_EQ(info.yEdgeParamA, 0x2C);
  EXPECT_EQ(info.XCutStart, 0x2D);
  EXPECT_EQ(info.XCutEnd, 0x2E);
  EXPECT_EQ(info.YCutStart, 0x2F);
  EXPECT_EQ(info.YCutEnd, 0x30);
  EXPECT_EQ(info.XCornerStart, 0x0201);
  EXPECT_EQ(info.XCornerEnd, 0x0403);
  EXPECT_EQ(info.YCornerStart, 0x0605);
  EXPECT_EQ(info.YCornerEnd, 0x0807);
  EXPECT_EQ(info.factoryTimeText, "2024/01/02 03:04:05 ");

  // A successful query leaves the cache equal to the returned record.
  EXPECT_EQ(link.device->Info(), info);

  // The order of the five requests is part of what is checked.
  const std::vector<Report> expected = {Sent(0xA3, 0x00), Sent(0xA3, 0x01), Sent(0xA5, 0x00),
                                        Sent(0xA8, 0x10), Sent(0xA3, 0x08)};
  EXPECT_EQ(link.transport->Written(), expected);
}

TEST_F(QueryTest, UpperCasesHexTexts) {
  FillFrame(frame);
  Report& id = frame.Reply(0xA3, 0x00);
  // Bytes 18 and 19 (0xab, 0xcd) give ABCD, but bytes 20 and 21 (0x0a, 0xef) give EF0A, so the two
  // ids are read in opposite byte orders. The checksum 0x0f, 0xe0 gives E00F.
  id[18] = 0xab, id[19] = 0xcd, id[20] = 0x0a, id[21] = 0xef;
  id[8] = 0x0f, id[9] = 0xe0;
  DeviceInfo info;
  ASSERT_EQ(QueryDeviceInfo(*link.device, info), kOk);
  EXPECT_EQ(info.vidPidText, "ABCD & EF0A");
  EXPECT_EQ(info.checksumText, "E00F");
}

// VersionNumber of the version text decides the last step: 4400 and 5012 are above 4399, while
// 4399 and 4099 are not.
TEST_F(QueryTest, FactoryTimeIsAskedForAfterVersion4399Only) {
  struct Case {
    std::uint8_t high, low;
    const char* text;
    bool asked;
  };
  for (const Case c : {Case{0x44, 0x00, "4400", true}, Case{0x43, 0x99, "4399", false},
                       Case{0x50, 0x12, "5012", true}, Case{0x40, 0x99, "4099", false}}) {
    // Every round refills the same table, and ClearWritten makes the count cover only this round's
    // query.
    FillFrame(frame, c.high, c.low);
    link.transport->ClearWritten();
    DeviceInfo info;
    info.factoryTimeText = "left over from another frame";
    ASSERT_EQ(QueryDeviceInfo(*link.device, info), kOk) << c.text;
    EXPECT_EQ(info.versionText, c.text);
    const auto written = link.transport->Written();
    ASSERT_EQ(written.size(), c.asked ? 5u : 4u) << c.text;
    if (c.asked) {
      EXPECT_EQ(written.back(), Sent(0xA3, 0x08));
      EXPECT_EQ(info.factoryTimeText, "2024/01/02 03:04:05 ");
    } else {
      // When the factory time is not asked for, the stale text is cleared rather than kept.
      EXPECT_EQ(info.factoryTimeText, "") << "no factory time without the request";
    }
  }
}

// Firmware after 4399 has a factory time: an unanswered or refused read of it is a failed
// query, never an empty time.
TEST_F(QueryTest, UnansweredFactoryTimeFailsTheQuery) {
  FillFrame(frame);
  frame.Forget(0xA3, 0x08);
  DeviceInfo info;
  info.factoryTimeText = "stale";
  // The failed step leaves the field as it was.
  ASSERT_EQ(QueryDeviceInfo(*link.device, info), ERR_NO_REPLY);
  EXPECT_EQ(info.factoryTimeText, "stale");
  // No earlier query in this fixture succeeded, so the cache is still default-constructed.
  EXPECT_EQ(link.device->Info(), DeviceInfo{}) << "the cache holds complete records only";

  FillFrame(frame);
  // Status 0x02 in place of 0x88 counts as a refusal.
  frame.Reply(0xA3, 0x08)[2] = 0x02;
  ASSERT_EQ(QueryDeviceInfo(*link.device, info), ERR_REFUSED);
  EXPECT_EQ(info.factoryTimeText, "stale");
}

// A non-done edge status clears the suffix, but the edge fields are still read from the same
// reply.
TEST_F(QueryTest, EdgeReplyWithoutDoneStatusHasNoChecksumSuffix) {
  FillFrame(frame);
  frame.Reply(0xA8, 0x10)[2] = 0x02;
  DeviceInfo info;
  info.checksumSuffixText = " | 9999";
  ASSERT_EQ(QueryDeviceInfo(*link.device, info), kOk);
  EXPECT_EQ(info.checksumSuffixText, "");
  EXPECT_EQ(info.XCutStart, 0x2D) << "the edge fields are taken all the same";
}

TEST_F(QueryTest, ModelText) {
  struct Case {
    const char* what;
    std::uint8_t length;
    std::string expected;
  };
  FillFrame(frame);
  Report& model = frame.Reply(0xA3, 0x01);
  // Bytes 5..63 get 'a' + i % 26, so byte 5 is 'f'. This fills exactly 59 text bytes up to the end
  // of the report.
  for (std::size_t i = 5; i < 64; ++i) model[i] = static_cast<std::uint8_t>('a' + i % 26);
  model[6] = 0xB5;  // a byte above 0x7F is one character U+00B5
  const std::string all59 = [&] {
    std::string s;
    for (std::size_t i = 5; i < 64; ++i) s += i == 6 ? "\xC2\xB5" : std::string(1, model[i]);
    return s;
  }();
  const Case cases[] = {
      {"empty", 0, ""},
      {"two bytes", 2, "f\xC2\xB5"},
      {"all 59", 59, all59},
      {"length above 59 is cut", 200, all59},
  };
  for (const Case& c : cases) {
    model[3] = c.length;
    DeviceInfo info;
    info.modelText = "previous";
    ASSERT_EQ(QueryDeviceInfo(*link.device, info), kOk) << c.what;
    EXPECT_EQ(info.modelText, c.expected) << c.what;
  }
}

// Where the query stops, and what it has written by then.
TEST_F(QueryTest, FailuresKeepTheCacheAndLaterFields) {
  FillFrame(frame);
  DeviceInfo before;
  before.versionText = "old";
  before.modelText = "old model";
  before.xLampCount = -1;
  before.XMang = -1;

  {  // status other than done on the first step: nothing changes
    frame.Reply(0xA3, 0x00)[2] = 0x02;
    DeviceInfo info = before;
    // A first reply that is not done gives ERR_BAD_REPLY, not ERR_REFUSED.
    EXPECT_EQ(QueryDeviceInfo(*link.device, info), ERR_BAD_REPLY);
    EXPECT_EQ(info, before);
    // Reply keeps a nonzero status, so 0x80 (sub-command 0 plus 0x80) has to be put back by hand.
    frame.Reply(0xA3, 0x00)[2] = 0x80;
  }
  {  // the model text is not answered: the identity is in, the rest is not
    frame.Forget(0xA3, 0x01);
    DeviceInfo info = before;
    EXPECT_EQ(QueryDeviceInfo(*link.device, info), ERR_NO_REPLY);
    EXPECT_EQ(info.versionText, "4401");
    EXPECT_EQ(info.modelText, "old model");
    EXPECT_EQ(info.xLampCount, -1);
    FillFrame(frame);
  }
  {  // the edge settings are not answered
    frame.Forget(0xA8, 0x10);
    DeviceInfo info = before;
    EXPECT_EQ(QueryDeviceInfo(*link.device, info), ERR_NO_REPLY);
    EXPECT_EQ(info.modelText, "IR-Frame");
    EXPECT_EQ(info.xLampCount, 320);
    // The device path is written by the time the edge step runs.
    EXPECT_EQ(info.devicePath, "/dev/hidraw7");
    EXPECT_EQ(info.XMang, -1);
    FillFrame(frame);
  }
  // None of the three failed queries updated the cache.
  EXPECT_EQ(link.device->Info(), DeviceInfo{}) << "no failed query reaches the cache";
}

TEST(QueryDeviceInfoNoFrame, NoDeviceLeavesTheRecord) {
  LinkFixture link(false);
  DeviceInfo info;
  info.modelText = "kept";
  const DeviceInfo before = info;
  EXPECT_EQ(QueryDeviceInfo(*link.device, info), ERR_NO_DEVICE);
  EXPECT_EQ(info, before);
  // Without a frame, not a single request is written.
  EXPECT_TRUE(link.transport->Written().empty());
}

// Reads the leading decimal digits and stops at the first non-digit; with no leading digit the
// result is 0.
TEST(VersionNumberTest, LeadingDigits) {
  EXPECT_EQ(VersionNumber("4401"), 4401);
  EXPECT_EQ(VersionNumber("0400"), 400);
  EXPECT_EQ(VersionNumber("44a1"), 44);  // hex digits past 9 end the number
  EXPECT_EQ(VersionNumber(""), 0);
  EXPECT_EQ(VersionNumber("x12"), 0);
  // Only a positive result is required for a text longer than any integer can hold.
  EXPECT_GT(VersionNumber("99999999999999999999"), 0) << "a long text must not overflow";
}

// The layout text starts at byte 16. The report is on the heap so that the sanitizer run
// catches any read past byte 63.
TEST(BoardLayout, Parse) {
  // Letters map to sizes: A 64, B 32, C 48, D 56, E 24, F 40. A digit pair is a number: "08" is 8,
  // "16" is 16. The X list runs to the first NUL, the Y list to the next NUL or to byte 63. A
  // leading NUL means no layout at all. A pair that is not two digits, or a lone character before
  // NUL or the end, adds no board.
  struct Case {
    const char* what;
    std::string text;  // bytes from 16 on (at most 48)
    std::vector<int> x, y;
  };
  const std::string fortyEightA(48, 'A');
  const Case cases[] = {
      {"letters and two lists", std::string("AAB\0CC\0", 7), {64, 64, 32}, {48, 48}},
      {"every letter",
       std::string("ABCDEF\0FEDCBA\0", 14),
       {64, 32, 48, 56, 24, 40},
       {40, 24, 56, 48, 32, 64}},
      {"two-digit numbers, no Y", std::string("1620\0", 5), {16, 20}, {}},
      {"numbers and letters mixed",
       std::string("A08B\0"
                   "12C\0",
                   9),
       {64, 8, 32},
       {12, 48}},
      {"leading NUL: no layout", std::string("\0CC\0", 4), {}, {}},
      {"NUL NUL: no Y list", std::string("AB\0\0CC\0", 7), {64, 32}, {}},
      {"X list fills the report", fortyEightA, std::vector<int>(48, 64), {}},
      {"X list ends at byte 63",
       std::string(47, 'B') + std::string(1, '\0'),
       std::vector<int>(47, 32),
       {}},
      {"two-digit code cut by the end", std::string(47, 'A') + "1", std::vector<int>(47, 64), {}},
      {"Y list runs to the end",
       std::string("A\0", 2) + std::string(46, 'E'),
       {64},
       std::vector<int>(46, 24)},
      {"Y number cut by the end",
       std::string("A\0", 2) + std::string(45, 'E') + "9",
       {64},
       std::vector<int>(45, 24)},
      {"non-digit pair is no board", std::string("A1X\0C\0", 6), {64}, {48}},
      {"lone character before NUL", std::string("A7\0C\0", 5), {64}, {48}},
  };
  for (const Case& c : cases) {
    // The text must fit in bytes 16..63.
    ASSERT_LE(c.text.size(), 48u) << c.what;
    auto reply = std::make_unique<Report>();
    std::memcpy(reply->data() + 16, c.text.data(), c.text.size());
    // Both lists start non-empty so the test proves the parser clears them.
    std::vector<int> x = {-1}, y = {-1};  // cleared first
    ParseBoardLayout(*reply, x, y);
    EXPECT_EQ(x, c.x) << c.what;
    EXPECT_EQ(y, c.y) << c.what;
  }
}

}  // namespace
}  // namespace ostrel
