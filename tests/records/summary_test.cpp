#include "records/summary.h"

#include <gtest/gtest.h>

#include "record_fixture.h"
#include "records/record_store.h"

namespace ostrel::records {
namespace {

BoardRecord Failed(std::int64_t no, const std::string& step, const std::string& reason) {
  BoardRecord r = test::PassedBoard("s", no);
  r.result = BoardResult::kFail;
  r.step = step;
  r.reason = reason;
  return r;
}

TEST(Summary, CountsAddUpAndTheCommonestFailuresComeFirst) {
  std::vector<BoardRecord> shift;
  for (int i = 1; i <= 6; ++i) shift.push_back(test::PassedBoard("s", i));
  shift.push_back(Failed(7, "transfer", "unplugged"));
  shift.push_back(test::LampFailedBoard("s", 8));
  shift.push_back(test::LampFailedBoard("s", 9));
  BoardRecord other = test::LampFailedBoard("s", 10);
  other.lampRanges = {{'Y', 'S', 3, 3, 1, 4, 4}};
  shift.push_back(other);
  BoardRecord abandoned = test::PassedBoard("s", 11);
  abandoned.result = BoardResult::kAbandoned;
  abandoned.step = "transfer";
  shift.push_back(abandoned);

  const Summary s = Summarise(shift);
  EXPECT_EQ(s.boards, 11);
  EXPECT_EQ(s.passed, 6);
  EXPECT_EQ(s.failed, 4);
  EXPECT_EQ(s.abandoned, 1);
  EXPECT_EQ(s.passed + s.failed + s.abandoned, s.boards);
  EXPECT_DOUBLE_EQ(s.yieldPercent, 60.0);  // of the finished boards
  // Boards start a minute apart and take 7.25 s: 11 boards in 10 min 7.25 s.
  EXPECT_NEAR(s.boardsPerHour, 11 * 3600.0 / 607.25, 1e-9);
  ASSERT_EQ(s.failures.size(), 2u);
  EXPECT_EQ(s.failures[0].step, "autotest");
  EXPECT_EQ(s.failures[0].boards, 3);
  EXPECT_EQ(s.failures[1].reason, "unplugged");
  ASSERT_EQ(s.lampRanges.size(), 2u);
  EXPECT_EQ(s.lampRanges[0].range.Text(), "X_R Board-2 lamps 5\u20139");
  EXPECT_EQ(s.lampRanges[0].boards, 2);
  EXPECT_EQ(s.lampRanges[1].range.Text(), "Y_S Board-1 lamp 4");
}

TEST(Summary, NoBoardsIsNoYieldRatherThanADivisionByZero) {
  const Summary s = Summarise({});
  EXPECT_EQ(s.boards, 0);
  EXPECT_EQ(s.yieldPercent, 0.0);
  EXPECT_EQ(s.boardsPerHour, 0.0);
}

TEST(RecordTexts, MaskPasswordsWhereverTheConnectionStringHoldsThem) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"postgresql://line:s3cr3t@db.local:5432/records",
       "postgresql://line:****@db.local:5432/records"},
      {"postgres://line:p@ss@db/records", "postgres://line:****@db/records"},
      {"postgresql://line@db/records?password=s3cr3t&sslmode=require",
       "postgresql://line@db/records?password=****&sslmode=require"},
      {"postgresql:///records?host=/run/pg", "postgresql:///records?host=/run/pg"},
      {"host=db password=s3cr3t dbname=records", "host=db password=**** dbname=records"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskPassword(c.in), c.out) << c.in;
  EXPECT_TRUE(IsServerLocation("postgresql://x"));
  EXPECT_TRUE(IsServerLocation("postgres://x"));
  EXPECT_FALSE(IsServerLocation("/var/lib/records.db"));
}

TEST(RecordTexts, UtcTextsGoBothWays) {
  EXPECT_EQ(UtcText(1714558500123), "2024-05-01T10:15:00.123Z");
  EXPECT_EQ(ParseUtcText("2024-05-01T10:15:00.123Z"), 1714558500123);
  EXPECT_EQ(ParseUtcText("2024-05-01"), 1714521600000);
  EXPECT_EQ(ParseUtcText("2024-05-01T10:15"), 1714558500000);
  for (const char* bad : {"", "2024-5-1", "2024-02-30", "2024-05-01T25:00", "yesterday"}) {
    EXPECT_FALSE(ParseUtcText(bad)) << bad;
  }
  EXPECT_EQ(Thousands(4677), "4,677");
  EXPECT_EQ(Thousands(1234567), "1,234,567");
  EXPECT_EQ(Thousands(12), "12");
}

}  // namespace
}  // namespace ostrel::records
