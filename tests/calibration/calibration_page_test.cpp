// The calibration page's logic on a scripted frame: what each tab shows, the texts of every
// failure, the export and import flows through real files, and the calibration starts.
#include "calibration/calibration_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cal_frame.h"
#include "calibration/cal_file.h"
#include "calibration/frame_ops.h"
#include "calibration/nine_point_run.h"
#include "link/errors.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::CalFrame;
using Seq = std::vector<std::pair<int, int>>;

struct PageHost : CalibrationPageHost {
  std::string exportPath;
  std::string importPath;
  std::vector<std::string> proposed;
  int importAsked = 0;
  int twoPointStarts = 0;
  std::vector<int> ninePointStarts;

  // Keeps each proposed file name, so a test can tell whether the save dialog opened at all.
  std::string AskExportPath(const std::string& name) override {
    proposed.push_back(name);
    return exportPath;
  }
  std::string AskImportPath() override {
    ++importAsked;
    return importPath;
  }
  void StartTwoPointCal() override { ++twoPointStarts; }
  void StartNinePointCal(int method) override { ninePointStarts.push_back(method); }
};

// page is declared after frame and host, so both exist when its initialiser takes the device and
// the host; dir is a fresh temporary folder for each rig.
struct PageRig {
  CalFrame frame;
  PageHost host;
  CalibrationPage page{frame.Device(), host};
  fs::path dir;

  // The mode is only set on the frame; nothing is read until a test calls LoadFromFrame.
  explicit PageRig(int mode = CAL_MODE_TWO_POINT) {
    frame.state.mode = mode;
    std::string tmpl = (fs::temp_directory_path() / "ostrel-calpage-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place, so dir takes the created folder's name
    // from tmpl afterwards.
    EXPECT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  // Removes the folder and any file exported or written into it.
  ~PageRig() { fs::remove_all(dir); }

  const CalibrationPageState& S() const { return page.State(); }
  const std::string& Text(int id) const { return S().Text(id); }
  std::string Path(const std::string& name) const { return (dir / name).string(); }
  // Replaces any earlier fate: FD A1 requests with this sub-command get "not done", and every
  // other request is answered.
  void RefuseA1(int sub) {
    frame.fate = [sub](const Report& q) {
      return q[1] == 0xA1 && q[2] == sub ? CalFrame::Fate::kRefuse : CalFrame::Fate::kAnswer;
    };
  }
};

TEST(CalibrationPage, LoadShowsTheFramesMethodAndData) {
  PageRig two(CAL_MODE_TWO_POINT);
  two.frame.state.two = {0x1A, 0x2B, 0xF3C, 0xE4D, {}};
  two.page.LoadFromFrame();
  // The two-point page shows method 1, the record as x1-y1-x2-y2 in hex, and the frame's default
  // lamp totals 160 and 90 as the device id.
  EXPECT_EQ(two.S().calMode, 1);
  EXPECT_EQ(two.S().pressedTab, CalTab::kTwoPoint);
  EXPECT_EQ(two.Text(kCalDataLine1), "1A-2B-F3C-E4D");
  EXPECT_EQ(two.Text(kCalDataLine2), "");
  EXPECT_EQ(two.Text(kCalDeviceId), "160-90");
  EXPECT_EQ(two.Text(kCalMessage), "");
  EXPECT_FALSE(two.S().Shown(kCalRadioFeedBack));
  EXPECT_FALSE(two.S().Shown(kCalRadioGeneral));
  for (int id : {kCalReadButton, kCalExportButton, kCalBrowseButton, kCalImportButton, kCalFileName,
                 kCalFileData, kCalFileDeviceId}) {
    EXPECT_TRUE(two.S().Shown(id)) << id;
  }
  EXPECT_EQ(two.S().deviceCal.x2, 0xF3C);
  EXPECT_FALSE(two.S().trimShown);
  // The method and the record, read once each; loading the page sets nothing on the frame.
  const Seq expected = {{0xA1, 0x05}, {0xA1, 0x03}, {0xA5, 0x00}};
  EXPECT_EQ(two.frame.Sequence(), expected);

  PageRig nine(CAL_MODE_NINE_POINT);
  nine.page.LoadFromFrame();
  EXPECT_EQ(nine.S().pressedTab, CalTab::kNinePoint);
  // The frame's default grid is (100k+1, 200k+2): k = 1 gives (101, 202), shown as (65,CA); points
  // 0-3 go on the first line and points 4-8 on the second.
  EXPECT_EQ(nine.Text(kCalDataLine1), "(1,2)(65,CA)(C9,192)(12D,25A)");
  EXPECT_EQ(nine.Text(kCalDataLine2), "(191,322)(1F5,3EA)(259,4B2)(2BD,57A)(321,642)");
  EXPECT_TRUE(nine.S().Shown(kCalRadioFeedBack));
  EXPECT_TRUE(nine.S().Shown(kCalRadioGeneral));
  for (int id : {kCalReadButton, kCalExportButton, kCalBrowseButton, kCalImportButton, kCalFileName,
                 kCalFileData, kCalFileDeviceId}) {
    EXPECT_FALSE(nine.S().Shown(id)) << id;
  }
  EXPECT_TRUE(nine.S().Shown(kCalStartButton));
  EXPECT_TRUE(nine.S().Shown(kCalResetButton));
  EXPECT_TRUE(CalDeviceIdEmpty(nine.S().deviceCal.deviceId)) << "the nine-point record is not kept";
  EXPECT_EQ(nine.frame.Sequence(), (Seq{{0xA1, 0x05}, {0xA1, 0x03}, {0xA5, 0x00}}));

  // Method 0 selects no tab, and the page reads nothing after the method.
  PageRig none(0);
  none.page.LoadFromFrame();
  EXPECT_EQ(none.S().pressedTab, CalTab::kNone);
  EXPECT_EQ(none.frame.Sequence(), (Seq{{0xA1, 0x05}}));
}

// What "导出到文件" saves is what the page shows: after a read that failed there is nothing to
// export (it asks for a read first), not the record read before.
TEST(CalibrationPage, AFailedReadLeavesNothingToExport) {
  // Both the read button and calibrate, whose first read is refused here, must clear the data line
  // and leave export asking for a read.
  for (bool calibrate : {false, true}) {
    PageRig rig;
    rig.page.LoadFromFrame();
    ASSERT_FALSE(CalDeviceIdEmpty(rig.S().deviceCal.deviceId));
    rig.RefuseA1(0x03);
    if (calibrate) {
      rig.page.OnCalibrate();  // "校准" reads first
    } else {
      rig.page.OnRead();
    }
    ASSERT_EQ(rig.Text(kCalDataLine1), "");
    rig.host.exportPath = rig.Path("out.cdat");
    rig.page.OnExport();
    EXPECT_EQ(rig.Text(kCalMessage), kCalMsgObtainFirst) << calibrate;
    EXPECT_TRUE(rig.host.proposed.empty()) << calibrate << ": no save dialog";
    EXPECT_FALSE(fs::exists(rig.Path("out.cdat"))) << calibrate;
  }
}

// The first load fills the texts, so empty texts after the second load, whose writes all fail,
// show that losing the frame clears them; calMode falls to 0.
TEST(CalibrationPage, NoFrameSaysSoAndHidesTheFileControls) {
  PageRig rig;
  rig.page.LoadFromFrame();
  rig.frame.link.transport->SetWritesFail(true);
  rig.page.LoadFromFrame();
  EXPECT_EQ(rig.S().calMode, 0);
  EXPECT_EQ(rig.Text(kCalMessage), kCalMsgConnect);
  for (int id : {kCalDataLine1, kCalDataLine2, kCalDeviceId}) EXPECT_EQ(rig.Text(id), "") << id;
  for (int id : {kCalRadioFeedBack, kCalRadioGeneral, kCalBrowseButton, kCalImportButton}) {
    EXPECT_FALSE(rig.S().Shown(id)) << id;
  }
}

TEST(CalibrationPage, FailureTextsOfTheButtons) {
  struct Case {
    const char* what;
    int refusedSub;
    std::function<void(CalibrationPage&)> press;
    const char* message;
  };
  // Each press meets a refused A1 request with the given sub-command; a failed read under
  // calibrate shows the connect text rather than the read-failure text, and the tab presses meet a
  // refused method change.
  const Case cases[] = {
      {"read", 0x03, [](CalibrationPage& p) { p.OnRead(); }, kCalMsgReadFailed},
      {"calibrate", 0x03, [](CalibrationPage& p) { p.OnCalibrate(); }, kCalMsgConnect},
      {"reset", 0x04, [](CalibrationPage& p) { p.OnReset(); }, kCalMsgResetFailed},
      {"two-point tab", 0x06, [](CalibrationPage& p) { p.OnTwoPointTab(); }, kCalMsgConnect},
      {"nine-point tab", 0x06, [](CalibrationPage& p) { p.OnNinePointTab(); }, kCalMsgConnect},
  };
  for (const Case& c : cases) {
    PageRig rig;
    rig.page.LoadFromFrame();
    ASSERT_FALSE(rig.Text(kCalDataLine1).empty());
    rig.RefuseA1(c.refusedSub);
    c.press(rig.page);
    EXPECT_EQ(rig.Text(kCalMessage), c.message) << c.what;
    // The reset case skips the cleared-data checks; every other case must leave the data line and
    // the device id empty.
    if (c.message != kCalMsgResetFailed) {
      EXPECT_EQ(rig.Text(kCalDataLine1), "") << c.what;
      EXPECT_EQ(rig.Text(kCalDeviceId), "") << c.what;
    }
    // No case, calibrate included, may start a two-point view after its refusal.
    EXPECT_EQ(rig.host.twoPointStarts, 0) << c.what;
  }
}

TEST(CalibrationPage, ExportBeforeASuccessfulReadAsksForOne) {
  PageRig rig;
  // Refused before the first load, so the page never holds a record.
  rig.RefuseA1(0x03);
  rig.page.LoadFromFrame();
  EXPECT_EQ(rig.Text(kCalMessage), kCalMsgReadFailed);
  rig.page.OnExport();
  EXPECT_EQ(rig.Text(kCalMessage), kCalMsgObtainFirst);
  EXPECT_TRUE(rig.host.proposed.empty());
}

TEST(CalibrationPage, ExportThenImportThroughAFile) {
  PageRig rig;
  rig.frame.state.two = {0x111, 0x222, 0x3333, 0x4444, {}};
  rig.page.LoadFromFrame();
  // The proposed name is Touch_ plus the device id text and the .cdat ending; the host answers
  // with a path in the rig's folder.
  rig.host.exportPath = rig.Path("Touch_160-90.cdat");
  rig.page.OnExport();
  EXPECT_EQ(rig.host.proposed, std::vector<std::string>{"Touch_160-90.cdat"});
  EXPECT_EQ(rig.Text(kCalMessage), "");
  ASSERT_TRUE(fs::exists(rig.host.exportPath));

  // The frame changes; the file brings the exported values back and stores them.
  rig.frame.state.two = {1, 2, 3, 4, {}};
  // Browse reads the exported file back into the file controls without touching the frame.
  rig.host.importPath = rig.host.exportPath;
  rig.page.OnBrowse();
  EXPECT_EQ(rig.Text(kCalFileName), rig.host.exportPath);
  EXPECT_EQ(rig.Text(kCalFileData), "111-222-3333-4444");
  EXPECT_EQ(rig.Text(kCalFileDeviceId), "160-90");
  EXPECT_EQ(rig.Text(kCalMessage), "");
  rig.frame.ClearWritten();
  rig.page.OnImport();
  EXPECT_EQ(rig.frame.state.storedTwo.x2, 0x3333);
  EXPECT_EQ(rig.Text(kCalDataLine1), "111-222-3333-4444") << "read again after the import";
  // Import writes and stores the file's record, then reads the record and lamp totals again for
  // the display.
  const Seq expected = {{0xA1, 0x01}, {0xA1, 0x02}, {0xA1, 0x03}, {0xA5, 0x00}};
  EXPECT_EQ(rig.frame.Sequence(), expected);
}

TEST(CalibrationPage, ExportFailureAndCancelledDialogs) {
  PageRig rig;
  rig.page.LoadFromFrame();
  // A folder that does not exist makes the save fail; the empty path that follows stands for a
  // cancelled dialog.
  rig.host.exportPath = rig.Path("missing-folder/x.cdat");
  rig.page.OnExport();
  EXPECT_EQ(rig.Text(kCalMessage), kCalMsgExportFailed);
  rig.host.exportPath.clear();
  rig.page.OnExport();
  EXPECT_EQ(rig.Text(kCalMessage), "") << "a cancelled dialog only clears the line";
  // importPath is still empty, so the open dialog counts as cancelled and no file name is shown.
  rig.page.OnBrowse();
  EXPECT_EQ(rig.host.importAsked, 1);
  EXPECT_EQ(rig.Text(kCalFileName), "");
}

TEST(CalibrationPage, BadFilesAreShownButNeverImported) {
  PageRig rig;
  rig.page.LoadFromFrame();
  // A good file first, then one with a wrong checksum, then one that cannot be opened.
  const TwoPointCal good{0xA, 0xB, 0xC, 0xD, MakeCalDeviceId(7, 8)};
  ASSERT_EQ(SaveCalFile(rig.Path("good.cdat"), good), kOk);
  CalFileBytes bytes = EncodeCalFile(TwoPointCal{0x55, 0x66, 0x77, 0x88, MakeCalDeviceId(1, 2)});
  // One bit of byte 4 is flipped: the values still decode for display (55-66-77-88, id 1-2), but
  // the page will not import the file.
  bytes[4] ^= 0x01;
  std::ofstream(rig.Path("bad.cdat"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

  // Before any browse there is no file to import.
  rig.page.OnImport();
  EXPECT_EQ(rig.Text(kCalMessage), kCalMsgSelectFile);

  rig.host.importPath = rig.Path("bad.cdat");
  rig.page.OnBrowse();
  EXPECT_EQ(rig.Text(kCalMessage), kCalMsgFileFormat);
  EXPECT_EQ(rig.Text(kCalFileData), "55-66-77-88");
  EXPECT_EQ(rig.Text(kCalFileDeviceId), "1-2");
  // "导入到设备" asks for a file and sends nothing.
  const auto importRefused = [&rig] {
    rig.frame.ClearWritten();
    rig.page.OnImport();
    EXPECT_EQ(rig.Text(kCalMessage), kCalMsgSelectFile);
    EXPECT_TRUE(rig.frame.Written().empty());
  };
  importRefused();

  rig.host.importPath = rig.Path("good.cdat");
  rig.page.OnBrowse();
  rig.host.importPath = rig.Path("bad.cdat");
  rig.page.OnBrowse();
  rig.host.importPath = rig.Path("none.cdat");
  rig.page.OnBrowse();
  EXPECT_EQ(rig.Text(kCalMessage), kCalMsgFileOpen);
  EXPECT_EQ(rig.Text(kCalFileName), rig.Path("none.cdat"));
  // A file that cannot be opened still sets the name line, and its data line shows zeros.
  EXPECT_EQ(rig.Text(kCalFileData), "0-0-0-0");
  // The page shows the failed file, so the good one before it is not imported in its place.
  importRefused();
  // A cancelled dialog leaves the page, and what it imports, as it was.
  rig.host.importPath = rig.Path("good.cdat");
  rig.page.OnBrowse();
  // Clearing the path makes the next browse a cancelled dialog, which leaves good.cdat selected,
  // so the import stores its 0xA and 0xD.
  rig.host.importPath.clear();
  rig.page.OnBrowse();
  rig.page.OnImport();
  EXPECT_EQ(rig.frame.state.storedTwo.x1, 0xA);
  EXPECT_EQ(rig.frame.state.storedTwo.y2, 0xD);
}

TEST(CalibrationPage, ImportFailsWhenTheFrameDoesNotStore) {
  PageRig rig;
  rig.page.LoadFromFrame();
  ASSERT_EQ(SaveCalFile(rig.Path("f.cdat"), TwoPointCal{1, 2, 3, 4, MakeCalDeviceId(1, 1)}), kOk);
  rig.host.importPath = rig.Path("f.cdat");
  rig.page.OnBrowse();
  // Only the store (sub-command 0x02) is refused, after a successful browse.
  rig.RefuseA1(0x02);
  rig.page.OnImport();
  EXPECT_EQ(rig.Text(kCalMessage), kCalMsgImportFailed);
}

// In nine-point mode, export, browse and import open no dialog, send no request and write no file.
TEST(CalibrationPage, FileButtonsDoNothingInNinePointMode) {
  PageRig rig(CAL_MODE_NINE_POINT);
  rig.page.LoadFromFrame();
  rig.host.exportPath = rig.Path("x.cdat");
  rig.host.importPath = rig.Path("x.cdat");
  rig.frame.ClearWritten();
  rig.page.OnExport();
  rig.page.OnBrowse();
  rig.page.OnImport();
  EXPECT_TRUE(rig.host.proposed.empty());
  EXPECT_EQ(rig.host.importAsked, 0);
  EXPECT_TRUE(rig.frame.Written().empty());
  EXPECT_FALSE(fs::exists(rig.host.exportPath));
}

TEST(CalibrationPage, CalibrateStartsTheViewOfTheMethod) {
  PageRig two;
  two.page.LoadFromFrame();
  two.page.OnCalibrate();
  EXPECT_EQ(two.host.twoPointStarts, 1);

  PageRig nine(CAL_MODE_NINE_POINT);
  nine.page.LoadFromFrame();
  nine.page.OnCalibrate();
  // Calibrate passes the selected method to the start: the default gives 0, and choosing
  // NINE_METHOD_GENERAL gives 1.
  nine.page.OnNineMethod(NINE_METHOD_GENERAL);
  nine.page.OnCalibrate();
  EXPECT_EQ(nine.host.ninePointStarts, (std::vector<int>{0, 1}));
  EXPECT_EQ(nine.host.twoPointStarts, 0);
}

// A view that closed shows the frame's data again, and says what went wrong in its run: a
// correction the frame did not take, or a store after "是" that failed.
TEST(CalibrationPage, AClosedViewRefreshesAndSaysWhatWentWrong) {
  struct Case {
    CalRunEnd end;
    const char* message;
  };
  // Each end pairs two results: a run failure shows the stopped text and a failed save shows the
  // save text, while 0 or -1 with no run failure shows nothing.
  const Case cases[] = {
      {{0, 0}, ""},
      {{0, -1}, ""},
      {{ERR_REFUSED, -1}, kCalMsgRunStopped},
      {{0, ERR_NO_REPLY}, kCalMsgSaveFailed},
  };
  for (const Case& c : cases) {
    PageRig rig;
    rig.page.LoadFromFrame();
    // Changed behind the page's back, so an x1 of 0x77 afterwards proves that closing the view
    // read the frame again.
    rig.frame.state.two.x1 = 0x77;
    rig.page.OnViewClosed(c.end);
    EXPECT_EQ(rig.Text(kCalMessage), c.message);
    EXPECT_EQ(rig.S().deviceCal.x1, 0x77) << "read again";
  }
}

TEST(CalibrationPage, ResetReadsTheFramesCalibrationAgain) {
  PageRig rig;
  rig.page.LoadFromFrame();
  rig.page.OnReset();
  EXPECT_EQ(rig.frame.state.resets, 1);
  // The frame's reset puts the factory record in place, so the reread shows its text.
  EXPECT_EQ(rig.Text(kCalDataLine1), TwoPointCalText(rig.frame.state.factoryTwo));
}

TEST(CalibrationPage, TabsSwitchTheFramesMethodAndTheShownControls) {
  PageRig rig(CAL_MODE_NINE_POINT);
  rig.page.LoadFromFrame();
  rig.frame.ClearWritten();
  rig.page.OnTrimTab();
  EXPECT_EQ(rig.S().pressedTab, CalTab::kTrim);
  EXPECT_TRUE(rig.S().trimShown);
  EXPECT_EQ(rig.S().calMode, CAL_MODE_NINE_POINT) << "the trim tab leaves the page's method";
  // The frame itself is switched to two-point for the trim page.
  EXPECT_EQ(rig.frame.state.mode, CAL_MODE_TWO_POINT);
  for (int id : {kCalReadButton, kCalStartButton, kCalResetButton, kCalMessage, kCalDataLine1,
                 kCalRadioFeedBack, kCalFileName}) {
    EXPECT_FALSE(rig.S().Shown(id)) << id;
  }
  EXPECT_EQ(rig.page.Trim().ValueText(), TwoPointCalText(rig.frame.state.two));
  // One method change for the press, then the trim values are read, not written back.
  const Seq expected = {{0xA1, 0x06}, {0xA1, 0x03}, {0xA5, 0x00}, {0xA7, 0x04}};
  EXPECT_EQ(rig.frame.Sequence(), expected);

  // The two-point tab shows the file controls and hides the nine-point radios; the nine-point tab
  // does the opposite and switches the frame back.
  rig.page.OnTwoPointTab();
  EXPECT_EQ(rig.S().pressedTab, CalTab::kTwoPoint);
  EXPECT_FALSE(rig.S().trimShown);
  EXPECT_TRUE(rig.S().Shown(kCalBrowseButton));
  EXPECT_TRUE(rig.S().Shown(kCalFileName));
  EXPECT_FALSE(rig.S().Shown(kCalRadioGeneral));

  rig.page.OnNinePointTab();
  EXPECT_EQ(rig.S().pressedTab, CalTab::kNinePoint);
  EXPECT_EQ(rig.frame.state.mode, CAL_MODE_NINE_POINT);
  EXPECT_TRUE(rig.S().Shown(kCalRadioGeneral));
  EXPECT_FALSE(rig.S().Shown(kCalFileName));

  // A refused trim tab changes nothing, not even the message line.
  rig.RefuseA1(0x06);
  rig.page.OnTrimTab();
  EXPECT_EQ(rig.S().pressedTab, CalTab::kNinePoint);
  EXPECT_EQ(rig.Text(kCalMessage), "");
}

}  // namespace
}  // namespace ostrel
