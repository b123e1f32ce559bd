/*
 * Checks the home page's text rows built from a DeviceInfo: board-pin summaries, each row's label,
 * value and vertical line, which rows and checks depend on the version number, and the rows shown
 * for a bootloader's download request. Every case starts from the fixed Sample device, so only the
 * field under test varies.
 */
#include "shell/home_table.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// Only the version varies between callers. wFlag keeps its default, which the rows treat as unset
// (no " | W" in the checksum value, as the end of the version test shows).
DeviceInfo Sample(const std::string& version) {
  DeviceInfo i;
  i.modelText = "OST-T65A";
  i.versionText = version;
  i.versionSuffixText = "1906";
  i.checksumText = "5A3C";
  i.checksumSuffixText = " | 1473";
  i.extraNumberText = "2";
  i.maxPointsText = "20";
  i.xBoards = {64, 64, 32};
  i.yBoards = {48};
  i.vidPidText = "1101 & 0001";
  i.buildTimeText = "2019/06/18 10:20:30";
  i.factoryTimeText = "2019/07/02 08:15:00";
  return i;
}

// BoardText puts the axis letter first, then the counts joined by '+'. An empty list leaves just
// the letter, with no colon.
TEST(HomeTable, BoardTexts) {
  EXPECT_EQ(BoardText('X', {64, 64, 32}), "[X:64+64+32]");
  EXPECT_EQ(BoardText('Y', {16}), "[Y:16]");
  EXPECT_EQ(BoardText('X', {}), "[X]");
}

// Rows sit 30 units apart from 253, and the Y boards get their own row with an empty label. The
// closing line lies one step below the last row: 493 + 30 = 523. With wFlag set, the checksum
// value gains a trailing " | W".
TEST(HomeTable, RowsAndTheirLines) {
  DeviceInfo info = Sample("4401");
  info.wFlag = true;
  const auto rows = InformationRows(info);
  const std::vector<std::tuple<int, std::string, std::string>> expected = {
      {253, "Model", "OST-T65A"},
      {283, "Version", "4401 | 1906"},
      {313, "CheckSum", "5A3C | 1473 | 2 | W"},
      {343, "MAX Point", "20"},
      {373, "Board Pin", "[X:64+64+32]"},
      {403, "", "[Y:48]"},
      {433, "VID&PID", "1101 & 0001"},
      {463, "Bulid Time", "2019/06/18 10:20:30"},
      {493, "Factory Time", "2019/07/02 08:15:00"},
  };
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Comparing the three fields as one tuple makes a failure report the whole row at index i.
    EXPECT_EQ(
        std::tie(rows[i].lineY, rows[i].label, rows[i].value),
        std::tie(std::get<0>(expected[i]), std::get<1>(expected[i]), std::get<2>(expected[i])));
  }
  EXPECT_EQ(InformationClosingLine(info), 523);
}

// The cases bracket both thresholds: the factory-time row appears from version 4400, the hardware
// check from 4300, and an empty version gets neither. Without the factory row the closing line
// falls to 493, the line that row would have used.
TEST(HomeTable, FactoryTimeAndHardwareCheckFollowTheVersion) {
  struct Case {
    const char* version;
    bool factoryRow;
    bool hardwareCheck;
  };
  for (const Case c :
       {Case{"4400", true, true}, Case{"4399", false, true}, Case{"4300", false, true},
        Case{"4299", false, false}, Case{"", false, false}}) {
    const DeviceInfo info = Sample(c.version);
    EXPECT_EQ(InformationRows(info).back().label == "Factory Time", c.factoryRow) << c.version;
    EXPECT_EQ(InformationClosingLine(info), c.factoryRow ? 523 : 493) << c.version;
    EXPECT_EQ(OffersHardwareCheck(info), c.hardwareCheck) << c.version;
  }
  DeviceInfo noW = Sample("4401");
  EXPECT_EQ(InformationRows(noW)[2].value, "5A3C | 1473 | 2");
}

// Values are printed as uppercase hex with a width of four, padded with spaces rather than zeros:
// 0x305 gives " 305" and 0xab gives "  AB".
TEST(HomeTable, DownloadRequest) {
  LoaderIdentity id;
  id.releaseNumber = 0x1809;
  id.vendorId = 0x1101;
  id.productId = 0xffff;
  auto rows = DownloadRequestRows(id);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].value, "BootLoader");
  EXPECT_EQ(rows[1].value, "1809");
  EXPECT_EQ(rows[2].value, "1101 | FFFF");
  id.releaseNumber = 0x305;
  id.vendorId = 0xab;
  EXPECT_EQ(DownloadRequestRows(id)[1].value, " 305") << "%4x pads with spaces";
  EXPECT_EQ(DownloadRequestRows(id)[2].value, "  AB | FFFF");
}

}  // namespace
}  // namespace ostrel
