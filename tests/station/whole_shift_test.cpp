// A shift on a virtual production line with a fault on some of its boards: every board's
// record says what happened to it, and the counts add up.
#include <gtest/gtest.h>

#include <set>

#include "records/summary.h"
#include "station/image_claim.h"
#include "station_rig.h"
#include "support/image_files.h"

namespace ostrel::station {
namespace {

using records::BoardRecord;
using records::BoardResult;

// Eight boards, of which boards 2, 4, 5, 6 and 7 carry a fault. Boards 1, 3 and 8 are expected to
// pass.
vf::FrameProfile ShiftLine() {
  vf::FrameProfile p = testing::NamedProfile("board-line");
  // The worker takes a board off some seconds after its result: after the station gave up on
  // the board that never came back.
  p.nextBoardAfterMs = 6000;
  // Unplugging at block 1234 is expected to show up as a transfer failure: "unplugged at block
  // 1,234 of 4,677".
  vf::BoardFault pulled;
  pulled.board = 2;
  pulled.unplugAtBlock = 1234;
  vf::BoardFault refusing;
  refusing.board = 4;
  refusing.refuseImage = true;
  vf::BoardFault lamps;
  lamps.board = 5;
  lamps.lamps = {{.axis = 0, .side = 1, .firstLamp = 68, .lastLamp = 72, .level = 0}};
  vf::BoardFault dark;
  dark.board = 6;
  dark.neverBoots = true;
  vf::BoardFault oldFirmware;
  oldFirmware.board = 7;
  // This board boots reporting 4401, which the verify step expects to fail against 4402.
  oldFirmware.bootsVersion = std::array<std::uint8_t, 2>{0x44, 0x01};
  p.boardFaults = {pulled, refusing, lamps, dark, oldFirmware};
  return p;
}

// The expected version and checksum are read from the image file the test writes. A failed read
// leaves a default claim and is reported by the EXPECTs. boards = 8 ends the shift after eight
// boards.
StationSettings ShiftSettings(const std::string& image) {
  StationSettings s;
  s.station = "line-1";
  s.imageName = "fw-4402.bin";
  FirmwareImage read;
  const UserFile file = ReadFirmwareFile(image);
  EXPECT_TRUE(file);
  EXPECT_EQ(ReadFirmwareImage(file.bytes, 3, read), 0);
  s.expect = ClaimOfImage(read).value_or(ImageClaim{});
  s.autoTest = true;
  s.autoTestSeconds = 20;
  s.boards = 8;
  return s;
}

TEST(WholeShift, EachBoardsRecordSaysWhatHappenedToIt) {
  testing::TempDir dir;
  mkimage::ImageOptions options;
  options.release = 0x1809;
  options.version = 4402;
  // The image's release 0x1809 is what every record's loader field shows, as "0x1809 v3".
  const std::string image = testing::WriteImage(dir, "fw-4402.bin", options);
  ASSERT_FALSE(image.empty());
  test::Line line(ShiftLine(), ShiftSettings(image), image);
  EXPECT_EQ(line.engine.Counts().boards, 0);
  // The default limit is ten minutes of line time, and that time passes on the manual clocks, not
  // on the machine's clock.
  const bool stopped = line.RunUntilStopped();
  ASSERT_TRUE(stopped) << line.engine.Activity();

  const std::vector<BoardRecord>& r = line.host.records;
  ASSERT_EQ(r.size(), 8u);
  const struct {
    BoardResult result;
    const char* step;
    const char* cause;
  } expected[] = {
      {BoardResult::kPass, "", ""},
      {BoardResult::kFail, "transfer", "unplugged at block 1,234 of 4,677"},
      {BoardResult::kPass, "", ""},
      {BoardResult::kFail, "header", "refused image 62: Firmware and device mismatch"},
      {BoardResult::kFail, "autotest", "AutoTest NG X_R Board-2 lamps 5\u20139"},
      {BoardResult::kFail, "boot", "no answer within 5 s"},
      {BoardResult::kFail, "verify", "version after boot 4401, expected 4402"},
      {BoardResult::kPass, "", ""},
  };
  for (std::size_t i = 0; i < r.size(); ++i) {
    SCOPED_TRACE("board " + std::to_string(i + 1));
    EXPECT_EQ(r[i].boardNo, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(r[i].result, expected[i].result) << r[i].cause;
    EXPECT_EQ(r[i].step, expected[i].step);
    EXPECT_EQ(r[i].cause, expected[i].cause);
    EXPECT_EQ(r[i].station, "line-1");
    EXPECT_FALSE(r[i].uid.empty());
    EXPECT_EQ(r[i].loader, "0x1809 v3");
  }
  // Indices 0, 2 and 7 are boards 1, 3 and 8, the passing ones. Their boot time is measured on the
  // frame's manual clock, so it falls within a fixed window.
  for (std::size_t i : {0u, 2u, 7u}) {
    EXPECT_TRUE(r[i].updated);
    EXPECT_EQ(r[i].versionAfter, "4402");
    EXPECT_EQ(r[i].checksumAfter, r[i].expectedChecksum);
    EXPECT_EQ(r[i].autotest, "PASS");
    // The frame's own restart, on its clock: off the bus and back as the application.
    EXPECT_GE(r[i].bootMs, 210);
    EXPECT_LE(r[i].bootMs, 260);
  }
  // Board 2 lost its connection during the transfer, so it is not counted as updated.
  EXPECT_FALSE(r[1].updated);
  EXPECT_EQ(r[4].lampRanges.size(), 1u);
  EXPECT_EQ(r[4].autotest, "NG");
  // Each board must get its own uid: eight records, eight distinct uids.
  const std::set<std::string> uids = [&] {
    std::set<std::string> u;
    for (const BoardRecord& b : r) u.insert(b.uid);
    return u;
  }();
  EXPECT_EQ(uids.size(), r.size());

  // The summary must agree with the records (3 passed, 5 failed, none abandoned), and the failures
  // grouped in the summary must add up to the failed count. The engine's own counts must match
  // too.
  const records::Summary s = records::Summarise(r);
  EXPECT_EQ(s.boards, 8);
  EXPECT_EQ(s.passed, 3);
  EXPECT_EQ(s.failed, 5);
  EXPECT_EQ(s.passed + s.failed + s.abandoned, s.boards);
  std::int64_t failures = 0;
  for (const auto& f : s.failures) failures += f.boards;
  EXPECT_EQ(failures, s.failed);
  EXPECT_EQ(line.engine.Counts().passed, 3);
  EXPECT_EQ(line.engine.Counts().failed, 5);
}

}  // namespace
}  // namespace ostrel::station
