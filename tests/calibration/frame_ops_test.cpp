// The FD A1 operations byte for byte on a scripted frame, their replies, failures and the
// display forms of the records.
#include "calibration/frame_ops.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cal_frame.h"
#include "link/errors.h"
#include "support/virtual_rig.h"

namespace ostrel {
namespace {

using testing::CalFrame;
using testing::DoneReply;
using testing::LinkFixture;

// Point k is (0x100·(k+1) + 2k, the same + 1), so all eighteen values differ: point 0 is (0x100,
// 0x101) and point 8 is (0x910, 0x911).
NinePointCal CountingNine() {
  NinePointCal rec;
  for (int k = 0; k < 9; ++k)
    rec.points[k] = {0x0100 * (k + 1) + 2 * k, 0x0100 * (k + 1) + 2 * k + 1};
  return rec;
}

TEST(CalRequests, ByteExactLayouts) {
  struct Case {
    const char* what;
    std::function<int(CTouchDevice&)> run;
    Report expected;
  };
  // Receives GetCalMode's result; only the request bytes are checked here.
  int mode = 0;
  // Values past 16 bits send their low 16 bits; negative ones their two's complement.
  const TwoPointCal wide{0x12345, 0x00FF, -2, 0x7FFF0001, {}};
  // The expected nine-point write has method 2 in byte 3, then eighteen values from byte 6, high
  // byte first. Value k is 0x100·(k/2+1) + k, which matches CountingNine: k = 2 gives 0x202, the x
  // of point 1.
  Report nine = MakeReport({0xFD, 0xA1, 0x01, 0x02});
  for (int k = 0; k < 18; ++k) {
    const int v = 0x0100 * (k / 2 + 1) + k;
    nine[6 + 2 * k] = static_cast<std::uint8_t>(v >> 8);
    nine[7 + 2 * k] = static_cast<std::uint8_t>(v & 0xFF);
  }
  const Case cases[] = {
      {"GetCalMode", [&](CTouchDevice& d) { return GetCalMode(d, mode); },
       MakeReport({0xFD, 0xA1, 0x05})},
      {"SetCalMode two", [](CTouchDevice& d) { return SetCalMode(d, 1); },
       MakeReport({0xFD, 0xA1, 0x06, 0, 0, 1})},
      {"SetCalMode nine", [](CTouchDevice& d) { return SetCalMode(d, 2); },
       MakeReport({0xFD, 0xA1, 0x06, 0, 0, 2})},
      {"WriteTwoPointCal: four corners, high byte first",
       [&](CTouchDevice& d) { return WriteTwoPointCal(d, wide); },
       MakeReport({0xFD, 0xA1, 0x01, 0x01, 0, 0, 0x23, 0x45, 0x00, 0xFF,  // (x1, y1)
                   0xFF, 0xFE, 0x00, 0xFF,                                // (x2, y1)
                   0xFF, 0xFE, 0x00, 0x01,                                // (x2, y2)
                   0x23, 0x45, 0x00, 0x01})},                             // (x1, y2)
      {"WriteNinePointCal", [](CTouchDevice& d) { return WriteNinePointCal(d, CountingNine()); },
       nine},
      {"StoreCal two", [](CTouchDevice& d) { return StoreCal(d, 1); },
       MakeReport({0xFD, 0xA1, 0x02, 0x01})},
      {"StoreCal nine", [](CTouchDevice& d) { return StoreCal(d, 2); },
       MakeReport({0xFD, 0xA1, 0x02, 0x02})},
      {"ResetCal", [](CTouchDevice& d) { return ResetCal(d); }, MakeReport({0xFD, 0xA1, 0x04})},
  };
  // A fresh link for each case answers "done" to everything, so each call must succeed and send
  // exactly one request.
  for (const Case& k : cases) {
    LinkFixture f;
    f.Respond([](const Report& q) { return std::vector<Report>{DoneReply(q)}; });
    EXPECT_EQ(k.run(*f.device), kOk) << k.what;
    const auto written = f.transport->Written();
    ASSERT_EQ(written.size(), 1u) << k.what;
    EXPECT_EQ(written[0], k.expected) << k.what;
  }
}

// Start and end each send two requests, FD 04 and then FD A2 12, which differ only in their last
// byte: 0 for start, 1 for end.
TEST(CalRequests, ViewStartAndEndPairs) {
  LinkFixture f;
  f.Respond([](const Report& q) { return std::vector<Report>{DoneReply(q)}; });
  SendCalViewStart(*f.device);
  SendCalViewEnd(*f.device);
  const std::vector<Report> expected = {
      MakeReport({0xFD, 0x04, 0x00}),
      MakeReport({0xFD, 0xA2, 0x12, 0, 0, 0}),
      MakeReport({0xFD, 0x04, 0x01}),
      MakeReport({0xFD, 0xA2, 0x12, 0, 0, 1}),
  };
  EXPECT_EQ(f.transport->Written(), expected);
}

TEST(CalReads, TwoPointTakesTheFirstAndThirdCornerAndTheLampTotals) {
  LinkFixture f;
  // The A1 reply has x1, y1 in bytes 6-9 and x2, y2 in bytes 14-17; any other request gets the
  // lamp totals reply, low byte first in bytes 6-9.
  f.Respond([](const Report& q) {
    if (q[1] == 0xA1) {
      // Corners (x1,y1) (x2,y1) (x2,y2) (x1,y2); the second and fourth hold other values,
      // which must not reach the record.
      return std::vector<Report>{
          MakeReport({0xFD, 0xA1, 0x83, 1,    0,    0,    0x01, 0x02, 0x03, 0x04, 0xEE,
                      0xEE, 0xEE, 0xEE, 0xF0, 0x0F, 0xAB, 0xCD, 0xDD, 0xDD, 0xDD, 0xDD})};
    }
    return std::vector<Report>{
        MakeReport({0xFD, 0xA5, 0x80, 0, 0, 0, 0x40, 0x06, 0x84, 0x03})};  // 1600, 900
  });
  TwoPointCal rec;
  ASSERT_EQ(ReadTwoPointCal(*f.device, rec), kOk);
  EXPECT_EQ(rec.x1, 0x0102);
  EXPECT_EQ(rec.y1, 0x0304);
  EXPECT_EQ(rec.x2, 0xF00F);
  EXPECT_EQ(rec.y2, 0xABCD);
  // The device id is built from the lamp totals 0x0640 and 0x0384.
  EXPECT_EQ(CalDeviceIdText(rec.deviceId), "1600-900");
  // The text ends in NUL code units.
  EXPECT_EQ(rec.deviceId[8], u'\0');
  EXPECT_EQ(rec.deviceId[15], u'\0');
  const auto written = f.transport->Written();
  // Just two requests: the record read with method 1, then the lamp totals.
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0], MakeReport({0xFD, 0xA1, 0x03, 0x01}));
  EXPECT_EQ(written[1], MakeReport({0xFD, 0xA5, 0x00}));
}

TEST(CalReads, NinePointValuesInSlotOrder) {
  CalFrame frame;
  frame.state.nine = CountingNine();
  NinePointCal rec;
  // The read carries method 2 in byte 3 and takes the points in order; the id comes from the
  // frame's default totals.
  ASSERT_EQ(ReadNinePointCal(frame.Device(), rec), kOk);
  EXPECT_EQ(rec.points, CountingNine().points);
  EXPECT_EQ(CalDeviceIdText(rec.deviceId), "160-90");
  EXPECT_EQ(frame.Written().at(0), MakeReport({0xFD, 0xA1, 0x03, 0x02}));
}

// Against the virtual frame, which decodes the layouts on its own: what is written reads back,
// values past 16 bits and below zero as their low 16 bits (the frame holds 16-bit words).
TEST(CalReads, WrittenValuesReadBackThroughTheFrame) {
  // The skewed-calibration preset sets the record and lamp totals that the first checks expect.
  testing::VirtualRig rig("skewed-calibration");
  TwoPointCal stored;
  ASSERT_EQ(ReadTwoPointCal(*rig.device, stored), kOk);
  EXPECT_EQ(stored.y1, 60);
  EXPECT_EQ(CalDeviceIdText(stored.deviceId), "416-224");

  // 0x189AB keeps its low 16 bits, 0x89AB, and -10 comes back as 65536 - 10 = 0xFFF6.
  const TwoPointCal two{0x0123, 0x4567, 0x189AB, -10, {}};
  ASSERT_EQ(WriteTwoPointCal(*rig.device, two), kOk);
  TwoPointCal back;
  ASSERT_EQ(ReadTwoPointCal(*rig.device, back), kOk);
  EXPECT_EQ(back.x1, two.x1);
  EXPECT_EQ(back.y1, two.y1);
  EXPECT_EQ(back.x2, 0x89AB);
  EXPECT_EQ(back.y2, 0xFFF6);

  // The frame takes only a grid that runs once around its centre: the stored one, moved.
  NinePointCal nine;
  ASSERT_EQ(ReadNinePointCal(*rig.device, nine), kOk);
  // Every point moves by (+7, -3), so the grid keeps its shape around a shifted centre.
  for (CalPoint& p : nine.points) p = {p.x + 7, p.y - 3};
  ASSERT_EQ(WriteNinePointCal(*rig.device, nine), kOk);
  NinePointCal nineBack;
  ASSERT_EQ(ReadNinePointCal(*rig.device, nineBack), kOk);
  EXPECT_EQ(nineBack.points, nine.points);
}

TEST(CalReads, RefusedReadLeavesTheRecordUntouched) {
  // A "not done" answer carries no values: taking its zeros would let a page write them back.
  for (int method : {1, 2}) {
    CalFrame frame;
    frame.fate = [](const Report& q) {
      return q[1] == 0xA1 ? CalFrame::Fate::kRefuse : CalFrame::Fate::kAnswer;
    };
    // Both records start with values that the refused read must not overwrite, including a
    // non-empty id.
    const TwoPointCal two{7, 8, 9, 10, {u'x'}};
    const NinePointCal nine = CountingNine();
    TwoPointCal twoOut = two;
    NinePointCal nineOut = nine;
    // Only the read for the chosen method runs; the other record stays as set.
    const int r = method == 1 ? ReadTwoPointCal(frame.Device(), twoOut)
                              : ReadNinePointCal(frame.Device(), nineOut);
    EXPECT_EQ(r, ERR_REFUSED);
    EXPECT_EQ(twoOut, two);
    EXPECT_EQ(nineOut, nine);
    EXPECT_EQ(frame.Written().size(), 1u) << "no lamp totals after a refused read";
  }
}

TEST(CalReads, SecondRequestFailingLeavesTheValuesInTheRecord) {
  CalFrame frame;
  // The lamp request gets no reply at all.
  frame.fate = [](const Report& q) {
    return q[1] == 0xA5 ? CalFrame::Fate::kDrop : CalFrame::Fate::kAnswer;
  };
  TwoPointCal rec;
  EXPECT_EQ(ReadTwoPointCal(frame.Device(), rec), ERR_NO_REPLY);
  // The corner values taken from the first reply stay in the record even though the call fails,
  // while the id is left empty.
  EXPECT_EQ(rec.x1, frame.state.two.x1);
  EXPECT_EQ(rec.y2, frame.state.two.y2);
  EXPECT_TRUE(CalDeviceIdEmpty(rec.deviceId));
}

TEST(CalMode, ReadsByteFiveAndZeroOnFailure) {
  CalFrame frame;
  frame.state.mode = 2;
  int mode = -1;
  EXPECT_EQ(GetCalMode(frame.Device(), mode), kOk);
  EXPECT_EQ(mode, 2);

  // Every write now fails; mode, which is 2 from the call before, is set to 0 along with the write
  // error.
  frame.link.transport->SetWritesFail(true);
  EXPECT_EQ(GetCalMode(frame.Device(), mode), ERR_WRITE);
  EXPECT_EQ(mode, 0);
}

TEST(CalWrites, RefusedAnswersAreFailures) {
  CalFrame frame;
  // Every request is refused, so each write, store and reset must report ERR_REFUSED.
  frame.fate = [](const Report&) { return CalFrame::Fate::kRefuse; };
  EXPECT_EQ(SetCalMode(frame.Device(), 2), ERR_REFUSED);
  EXPECT_EQ(WriteTwoPointCal(frame.Device(), TwoPointCal{}), ERR_REFUSED);
  EXPECT_EQ(StoreCal(frame.Device(), 1), ERR_REFUSED);
  EXPECT_EQ(ResetCal(frame.Device()), ERR_REFUSED);
}

// Commit writes and then stores; the store goes out only after the write is taken, and it carries
// the method, 1 or 2, in byte 3.
TEST(CalCommit, StoresOnlyAfterTheWriteWent) {
  struct Case {
    const char* what;
    bool refuseWrite;
    int result;
    std::vector<std::pair<int, int>> sequence;
  };
  const Case cases[] = {
      {"write taken", false, kOk, {{0xA1, 0x01}, {0xA1, 0x02}}},
      {"write refused", true, ERR_REFUSED, {{0xA1, 0x01}}},
  };
  for (const Case& c : cases) {
    for (bool nine : {false, true}) {
      CalFrame frame;
      const bool refuse = c.refuseWrite;
      // Only the write, sub-command 0x01, can be refused; the store is answered.
      frame.fate = [refuse](const Report& q) {
        return refuse && q[2] == 0x01 ? CalFrame::Fate::kRefuse : CalFrame::Fate::kAnswer;
      };
      const int r = nine ? CommitNinePointCal(frame.Device(), CountingNine())
                         : CommitTwoPointCal(frame.Device(), TwoPointCal{1, 2, 3, 4, {}});
      EXPECT_EQ(r, c.result) << c.what;
      EXPECT_EQ(frame.Sequence(), c.sequence) << c.what;
      if (!refuse) {
        EXPECT_EQ(frame.Written().back()[3], nine ? 2 : 1) << c.what;
        EXPECT_EQ(frame.state.stores, 1);
      }
    }
  }
}

TEST(CalDisplay, UpperCaseHexWithoutLeadingZeros) {
  // Fields appear in x1, y1, x2, y2 order in upper-case hex, with 0 shown as a single digit.
  EXPECT_EQ(TwoPointCalText(TwoPointCal{0x0A, 0x00, 0xFFF, 0xabcd, {}}), "A-0-FFF-ABCD");
  // A trimmed value below zero shows as the 32-bit pattern a C formatter gives.
  EXPECT_EQ(TwoPointCalText(TwoPointCal{-1, 1, 2, 3, {}}), "FFFFFFFF-1-2-3");
  NinePointCal nine;
  // Point k is (0xA0 + k, k); four points go on the first line and five on the second.
  for (int k = 0; k < 9; ++k) nine.points[k] = {0xA0 + k, k};
  EXPECT_EQ(NinePointCalFirstLine(nine), "(A0,0)(A1,1)(A2,2)(A3,3)");
  EXPECT_EQ(NinePointCalSecondLine(nine), "(A4,4)(A5,5)(A6,6)(A7,7)(A8,8)");
}

TEST(CalDeviceIdText, FormsAndDecoding) {
  // Both totals at their 16-bit maximum show in decimal.
  EXPECT_EQ(CalDeviceIdText(MakeCalDeviceId(65535, 65535)), "65535-65535");
  EXPECT_TRUE(CalDeviceIdEmpty(CalDeviceId{}));
  // A default id counts as empty; one made from two zero totals does not.
  EXPECT_FALSE(CalDeviceIdEmpty(MakeCalDeviceId(0, 0)));
  // Texts from files: any code units, a lone surrogate as the replacement character, and the
  // full 16 units when no NUL ends them.
  CalDeviceId id{};
  // Three units with the rest NUL, so the text stops after the third.
  id[0] = u'\u4e2d';
  id[1] = 0xD800;
  id[2] = u'a';
  EXPECT_EQ(CalDeviceIdText(id),
            "\xE4\xB8\xAD\xEF\xBF\xBD"
            "a");
  CalDeviceId full{};
  // Sixteen units with no NUL, so all sixteen appear.
  full.fill(u'7');
  EXPECT_EQ(CalDeviceIdText(full), std::string(16, '7'));
}

}  // namespace
}  // namespace ostrel
