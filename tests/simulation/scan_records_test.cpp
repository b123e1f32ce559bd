/*
 * Tests ScanTables, which decodes one 64-byte record at a time by its kind byte. Touch reports
 * fill ten point slots, six from a first report and the rest from a continuation. Table records
 * store their 60 payload bytes at the offset they carry, cut off at the end of the table. Other
 * kinds change nothing. DecodeOutlines then reads the outline table as counted outlines of float
 * points, holding each count to what the table can give.
 */
#include "simulation/scan_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "transport/scripted_transport.h"

namespace ostrel {
namespace {

// A touch report with contact count `count` and the given points from slot 0 of the report.
Report TouchReport(int count, const std::vector<std::pair<int, int>>& points) {
  Report r = MakeReport({kRecordTouchReport});
  r[61] = static_cast<std::uint8_t>(count);
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Each slot is 10 bytes from byte 3. A sixth point ends at byte 56, and a seventh would run
    // past the count in byte 61, so one report holds at most six points.
    const std::size_t at = 3 + 10 * i;
    r[at] = static_cast<std::uint8_t>(points[i].first & 0xFF);
    r[at + 1] = static_cast<std::uint8_t>(points[i].first >> 8);
    r[at + 2] = static_cast<std::uint8_t>(points[i].second & 0xFF);
    r[at + 3] = static_cast<std::uint8_t>(points[i].second >> 8);
  }
  return r;
}

Report TableRecord(std::uint8_t kind, std::uint8_t frame, int offset, std::uint8_t fill) {
  Report r = MakeReport({kind, frame, static_cast<std::uint8_t>(offset & 0xFF),
                         static_cast<std::uint8_t>(offset >> 8)});
  // The payload counts up from fill: fill 1 gives 1 in byte 4 up to 60 in byte 63, so each stored
  // byte shows where it landed.
  for (std::size_t i = 4; i < kReportSize; ++i) r[i] = static_cast<std::uint8_t>(fill + i - 4);
  return r;
}

std::vector<std::pair<int, int>> Points(int n, int base) {
  std::vector<std::pair<int, int>> v;
  // The y values need both bytes of the 16-bit field, so a slot that drops the high byte would
  // fail the comparison.
  for (int i = 0; i < n; ++i) v.push_back({base + i, 60000 + i});
  return v;
}

int FilledSlots(const ScanTables& t) {
  int n = 0;
  for (const ReportedPoint& p : t.points) n += p.Empty() ? 0 : 1;
  return n;
}

TEST(TouchReports, EightContactsInAFirstReportAndItsContinuation) {
  ScanTables t;
  // The contact count of 8 is more than six, so a continuation is expected.
  EXPECT_EQ(t.Apply(TouchReport(8, Points(6, 100))), ScanRecordKind::kTouchReport);
  EXPECT_EQ(FilledSlots(t), 6);
  EXPECT_EQ(t.points[0], (ReportedPoint{100, 60000}));
  EXPECT_EQ(t.points[5], (ReportedPoint{105, 60005}));
  // The continuation carries no count of its own, and only 8 - 6 = 2 of its points are taken.
  t.Apply(TouchReport(0, Points(4, 200)));  // only two of these belong to the touches
  EXPECT_EQ(FilledSlots(t), 8);
  EXPECT_EQ(t.points[6], (ReportedPoint{200, 60000}));
  EXPECT_EQ(t.points[7], (ReportedPoint{201, 60001}));
  EXPECT_TRUE(t.points[8].Empty());
}

TEST(TouchReports, ContinuationsStayInsideTheTenSlots) {
  struct Case {
    const char* what;
    int firstCount;  // 0: no first report before the continuation
    int filledAfterContinuation;
  };
  const Case cases[] = {
      {"no first report: nothing to continue", 0, 0},
      {"six or fewer contacts: nothing to continue", 5, 5},
      {"a claimed 255 contacts fill the ten slots and no more", 255, 10},
  };
  for (const Case& c : cases) {
    ScanTables t;
    // A first report is sent only for a count above zero. Its six points fill the first slots, or
    // five of them when the count is 5.
    if (c.firstCount > 0) t.Apply(TouchReport(c.firstCount, Points(6, 1)));
    t.Apply(TouchReport(0, Points(6, 500)));
    EXPECT_EQ(FilledSlots(t), c.filledAfterContinuation) << c.what;
  }
}

TEST(TableRecords, StoredAtTheirOffsetAndBoundedByTheTable) {
  ScanTables t;
  EXPECT_EQ(t.Apply(TableRecord(kRecordBeamLevels, 7, 120, 1)), ScanRecordKind::kBeamLevels);
  EXPECT_EQ(t.frameNumber, 7);
  EXPECT_EQ(t.levels[119], kUnknownLevel);
  EXPECT_EQ(t.levels[120], 1);
  // Offset 120 plus 60 payload bytes covers levels 120 to 179, with values 1 to 60.
  EXPECT_EQ(t.levels[179], 60);
  EXPECT_EQ(t.levels[180], kUnknownLevel);

  EXPECT_EQ(t.Apply(TableRecord(kRecordSecondTable, 9, 0, 5)), ScanRecordKind::kSecondTable);
  EXPECT_EQ(t.frameNumber, 9);
  EXPECT_EQ(t.second[0], 5);
  // A second-table record sets the frame number but leaves the levels alone.
  EXPECT_EQ(t.levels[0], kUnknownLevel);

  // Near the end only what fits is stored; past the end nothing.
  t.Apply(TableRecord(kRecordBeamLevels, 1, static_cast<int>(kBeamTableSize) - 10, 100));
  // Only the last 10 of the 60 bytes fit: values 100 to 109, and the rest is dropped.
  EXPECT_EQ(t.levels[kBeamTableSize - 1], 109);
  const ScanTables before = t;
  // Offset 0xFFFF lies past both tables, so neither record stores anything.
  t.Apply(TableRecord(kRecordBeamLevels, 1, 0xFFFF, 0));
  t.Apply(TableRecord(kRecordFrameOutlines, 1, 0xFFFF, 0));
  EXPECT_EQ(t.levels, before.levels);
  EXPECT_EQ(t.outlineTable, before.outlineTable);

  t.Apply(TableRecord(kRecordFrameOutlines, 3, static_cast<int>(kOutlineTableSize) - 4, 9));
  // Four bytes fit at the end of the outline table, and the last holds 9 + 3 = 12.
  EXPECT_EQ(t.outlineTable[kOutlineTableSize - 1], 12);
  EXPECT_EQ(t.frameNumber, 1);  // outline records carry no frame number
}

TEST(TableRecords, OtherRecordsChangeNothing) {
  ScanTables t;
  t.Apply(TableRecord(kRecordBeamLevels, 4, 0, 1));
  const ScanTables before = t;
  for (std::uint8_t kind : {std::uint8_t{0x00}, std::uint8_t{0x01}, std::uint8_t{0xFD},
                            std::uint8_t{0xFB}, std::uint8_t{0xAB}}) {
    // All five of these kinds are other records, and none changes the tables or the frame number.
    EXPECT_EQ(t.Apply(TableRecord(kind, 9, 0, 77)), ScanRecordKind::kOther) << int(kind);
  }
  // A frame end is recognised as such but stores nothing, so the frame number stays 4.
  EXPECT_EQ(t.Apply(MakeReport({kRecordFrameEnd, 9})), ScanRecordKind::kFrameEnd);
  EXPECT_EQ(t.levels, before.levels);
  EXPECT_EQ(t.second, before.second);
  EXPECT_EQ(t.frameNumber, 4);
}

// Writes v little-endian, low byte first, into four bytes of the outline table.
void PutLe32(ScanTables& t, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i)
    t.outlineTable[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutFloat(ScanTables& t, std::size_t at, float f) {
  std::uint32_t bits = 0;
  // Copies the bits of the float unchanged, so the table holds its exact byte pattern.
  std::memcpy(&bits, &f, sizeof bits);
  PutLe32(t, at, bits);
}

TEST(FrameOutlineTable, DecodedWithCountsHeldToTheTable) {
  ScanTables t;
  // As laid out here, each outline takes 260 bytes: point x and y floats of 8 bytes in all from
  // its start, with its point count after 256 bytes. Ten such outlines end at 2600, where the
  // outline count sits.
  PutLe32(t, 2600, 2);    // two outlines
  PutFloat(t, 0, 12.5f);  // outline 0, point 0
  PutFloat(t, 4, -3.0f);
  PutFloat(t, 8 * 31, 99.0f);             // outline 0, point 31
  PutLe32(t, 256, 3);                     // outline 0 has three points
  PutLe32(t, 260 + 256, 1000);            // outline 1 claims 1000 points
  // Read as a signed count, 0xFFFFFFFF is -1 and decodes to no points.
  PutLe32(t, 9 * 260 + 256, 0xFFFFFFFF);  // outline 9: -1 points
  FrameOutlines o;
  t.DecodeOutlines(o);
  EXPECT_EQ(o.count, 2);
  EXPECT_EQ(o.outlines[0].count, 3);
  EXPECT_EQ(o.outlines[0].points[0], (OutlinePoint{12.5f, -3.0f}));
  EXPECT_FLOAT_EQ(o.outlines[0].points[31].x, 99.0f);
  // The claimed 1000 points are held to kMaxOutlinePoints.
  EXPECT_EQ(o.outlines[1].count, kMaxOutlinePoints);
  EXPECT_EQ(o.outlines[9].count, 0);

  PutLe32(t, 2600, 0x7FFFFFFF);
  t.DecodeOutlines(o);
  EXPECT_EQ(o.count, kFrameOutlineSlots);
  // Read as signed, 0x80000000 is negative and yields no outlines, while 0x7FFFFFFF is held to the
  // number of slots.
  PutLe32(t, 2600, 0x80000000);
  t.DecodeOutlines(o);
  EXPECT_EQ(o.count, 0);
}

}  // namespace
}  // namespace ostrel
