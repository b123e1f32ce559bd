// Every text of the calibration windows fits its place: the page on both method tabs with the
// widest values and every message, a loaded file with a long path, the trim page, the save
// box, and both full-screen views with the residuals they show behind the question.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "calibration/cal_file.h"
#include "calibration/calibration_page.h"
#include "calibration/frame_ops.h"
#include "support/virtual_rig.h"
#include "text_fit.h"
#include "ui/calibration/CCal9ViewDlg.h"
#include "ui/calibration/CCalViewDlg.h"
#include "ui/calibration/CCalibrationDlg.h"
#include "ui/calibration/CSaveCaldataDlg.h"
#include "ui/calibration/CTrimCalDlg.h"
#include "ui/shell/CMybutton.h"
#include "wait.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using namespace testing::text_fit;

// Four hexadecimal digits in every value, the widest the frame's 16-bit words give.
vf::FrameProfile WideValues() {
  vf::FrameProfile p = testing::NamedProfile("4401");
  p.xLampCount = 65535;  // the longest device id, "65535-65535"
  p.yLampCount = 65535;
  p.twoPointCal = {0xD8D8, 0xDDDD, 0x8D8D, 0xBDBD};
  // A grid the frame takes (it runs once around its centre), every value of four digits.
  const std::int32_t xs[3] = {0x8888, 0xC888, 0xF888};
  const std::int32_t ys[3] = {0x8DDD, 0xCDDD, 0xFDDD};
  const int column[9] = {0, 2, 2, 0, 1, 0, 1, 2, 1};
  const int row[9] = {0, 0, 2, 2, 1, 1, 0, 1, 2};
  for (std::size_t k = 0; k < 9; ++k) {
    p.ninePointCal[2 * k] = xs[column[k]];
    p.ninePointCal[2 * k + 1] = ys[row[k]];
  }
  return p;
}

struct CalFitRig {
  testing::VirtualRig frame{WideValues()};
  std::vector<std::string> problems;
  fs::path dir;
  QString answer;
  std::unique_ptr<ui::CCalibrationDlg> page;

  CalFitRig() {
    std::string tmpl = (fs::temp_directory_path() / "ostrel-calfit-XXXXXX").string();
    EXPECT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    ui::CCalibrationDlg::SetFileDialogHookForTests([this](bool, const QString&) { return answer; });
    page = std::make_unique<ui::CCalibrationDlg>(*frame.device, nullptr);
    page->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  }
  ~CalFitRig() {
    page.reset();
    ui::CCalibrationDlg::SetFileDialogHookForTests({});
    fs::remove_all(dir);
  }

  void Click(int control) {
    auto* b = page->findChild<ui::CMybutton*>(ui::CMybutton::ControlName(control));
    ASSERT_NE(b, nullptr) << control;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  QLabel* Label(int control) const {
    return page->findChild<QLabel*>(ui::CMybutton::ControlName(control));
  }
  void Check(QWidget* w, const std::string& where) {
    CheckControls(w, where, problems);
    CheckPainted(PaintedBy(w), w, where, problems);
  }
};

TEST_P(TextFitCalibration, PageOnBothTabsWithItsWidestTexts) {
  CalFitRig rig;
  ASSERT_EQ(rig.Label(kCalDeviceId)->text(), QStringLiteral("65535-65535"));
  ASSERT_EQ(rig.Label(kCalDataLine1)->text(), QStringLiteral("D8D8-DDDD-8D8D-BDBD"));
  rig.Check(rig.page.get(), "two-point tab");

  // A file with a bad checksum is shown with its values, whose 32-bit words may have eight
  // digits each, from a folder deep down.
  const fs::path deep =
      rig.dir / "a-folder-with-a-long-name/and-another-one-below-it/Touch_65535-65535.cdat";
  fs::create_directories(deep.parent_path());
  TwoPointCal wide{-1, 0x7FFFFFFF, static_cast<std::int32_t>(0x88888888), 0x0DDDDDDD,
                   MakeCalDeviceId(65535, 65535)};
  CalFileBytes bytes = EncodeCalFile(wide);
  bytes[4] ^= 1;
  std::ofstream(deep, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  rig.answer = QString::fromStdString(deep.string());
  rig.Click(kCalBrowseButton);
  ASSERT_EQ(rig.Label(kCalMessage)->text(), QString::fromUtf8(kCalMsgFileFormat));
  EXPECT_EQ(rig.Label(kCalFileName)->toolTip(), rig.answer) << "the whole path, on demand";
  rig.Check(rig.page.get(), "two-point tab, a file loaded");

  // Every message the line can show.
  for (const char* m : {kCalMsgConnect, kCalMsgReadFailed, kCalMsgObtainFirst, kCalMsgExportFailed,
                        kCalMsgFileFormat, kCalMsgFileOpen, kCalMsgSelectFile, kCalMsgImportFailed,
                        kCalMsgResetFailed}) {
    rig.Label(kCalMessage)->setText(QString::fromUtf8(m));
    CheckControls(rig.page.get(), std::string("message \"") + m + "\"", rig.problems);
  }

  rig.Click(kCalTabNinePoint);
  ASSERT_EQ(rig.Label(kCalDataLine1)->text(),
            QStringLiteral("(8888,8DDD)(F888,8DDD)(F888,FDDD)(8888,FDDD)"));
  rig.Check(rig.page.get(), "nine-point tab");

  rig.Click(kCalTabTrim);
  ASSERT_TRUE(rig.page->TrimPage()->isVisible());
  rig.Check(rig.page->TrimPage(), "trim page");
  EXPECT_TRUE(rig.problems.empty()) << Join(rig.problems);
}

TEST_P(TextFitCalibration, SaveBox) {
  ui::CSaveCaldataDlg box(nullptr);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  std::vector<std::string> problems;
  CheckControls(&box, "save box", problems);
  CheckPainted(PaintedBy(&box), &box, "save box", problems);
  EXPECT_TRUE(problems.empty()) << Join(problems);
}

// The views while the question is open: the hint, and the residual beside every target.
TEST_P(TextFitCalibration, BothViewsWithTheirResiduals) {
  testing::VirtualRig frame(testing::NamedProfile("skewed-calibration"));
  std::vector<std::string> problems;
  const auto checkWhileAsked = [&](ui::CCalViewBase& view, const std::string& where) {
    // The hook runs after this call: `where` is copied, the view outlives it.
    ui::CSaveCaldataDlg::SetAnswerHookForTests([&problems, where, shown = &view] {
      CheckControls(shown, where, problems);
      CheckPainted(PaintedBy(shown), shown, where, problems);
      return kSaveNo;
    });
  };

  ui::CCalViewDlg two(*frame.device, nullptr);
  two.StartTwoPointCal();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&two));
  CheckPainted(PaintedBy(&two), &two, "two-point view", problems);
  // A steady touch 12 px off the bottom-right target is corrected once, then the run is left.
  const QPoint off(1920 - 150 + 12, 1080 - 150 + 9);
  QTest::mousePress(&two, Qt::LeftButton, Qt::NoModifier, off);
  ASSERT_TRUE(testing::WaitUntil([&] { return two.Run().State().changed; }));
  QTest::mouseRelease(&two, Qt::LeftButton, Qt::NoModifier, off);
  checkWhileAsked(two, "two-point view, asking");
  QTest::keyClick(&two, Qt::Key_Escape);
  EXPECT_TRUE(two.isHidden());

  ui::CCal9ViewDlg nine(*frame.device, nullptr);
  nine.StartNinePointCal(NINE_METHOD_GENERAL);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&nine));
  CheckPainted(PaintedBy(&nine), &nine, "nine-point view", problems);
  checkWhileAsked(nine, "nine-point view, asking");
  // Each target touched a little off, so every residual has a number to show.
  for (int step = 0; step < kNineTargets && nine.isVisible(); ++step) {
    const CalPointer t = nine.Run().TargetPoint(step);
    const QPoint at(t.x + (step % 3) * 7 - 7, t.y + (step % 2) * 9);
    QTest::mousePress(&nine, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(
        testing::WaitUntil([&] { return nine.Run().State().calStep != step || nine.isHidden(); }));
    QTest::mouseRelease(&nine, Qt::LeftButton, Qt::NoModifier, at);
  }
  EXPECT_TRUE(nine.isHidden());
  ui::CSaveCaldataDlg::SetAnswerHookForTests({});
  EXPECT_TRUE(problems.empty()) << Join(problems);
}

OSTREL_FIT_IN_BOTH_LANGUAGES(TextFitCalibration);

}  // namespace
}  // namespace ostrel
