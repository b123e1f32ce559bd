// The calibration page's wiring on a scripted frame: where its controls sit, what its buttons
// and tabs change on the frame and on screen, the file dialogs of export and import, and the
// trim page behind "微调".
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <memory>

#include "calibration/cal_frame.h"
#include "calibration/frame_ops.h"
#include "link/errors.h"
#include "main_window_rig.h"
#include "shell/main_window_model.h"
#include "ui/calibration/CCalViewDlg.h"
#include "ui/calibration/CCalibrationDlg.h"
#include "ui/calibration/CTrimCalDlg.h"
#include "ui/config/CAdvancecdDlg.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/drawing.h"
#include "wait.h"

namespace ostrel::ui {
namespace {

namespace fs = std::filesystem;
using ostrel::testing::CalFrame;

// One recorded file-dialog request: whether it was a save dialog, and the file name the page
// proposed.
struct DialogCall {
  bool save;
  QString proposed;
};

// Builds a visible calibration page on a scripted CalFrame in the given mode. It also makes a
// temporary directory for files and installs a hook that records each file dialog and returns
// answer instead of showing one.
struct CalPageRig {
  CalFrame frame;
  std::vector<DialogCall> dialogs;
  QString answer;
  fs::path dir;
  std::unique_ptr<CCalibrationDlg> page;

  explicit CalPageRig(int mode = CAL_MODE_TWO_POINT) {
    frame.state.mode = mode;
    std::string tmpl = (fs::temp_directory_path() / "ostrel-calui-XXXXXX").string();
    EXPECT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    // The hook captures this, so the destructor clears it once the page is gone.
    CCalibrationDlg::SetFileDialogHookForTests([this](bool save, const QString& proposed) {
      dialogs.push_back({save, proposed});
      return answer;
    });
    page = std::make_unique<CCalibrationDlg>(frame.Device(), nullptr);
    page->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  }
  ~CalPageRig() {
    // The page is destroyed first, so nothing can reach the hook after it is cleared.
    page.reset();
    CCalibrationDlg::SetFileDialogHookForTests({});
    fs::remove_all(dir);
  }

  template <typename W = QWidget>
  W* Get(int id) const {
    // A missing control, or one of another type, gives nullptr together with a failed expectation
    // that names the id.
    auto* w = qobject_cast<W*>(page->Control(id));
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
  }
  // Only for controls that are QLabels; for anything else Get returns nullptr and the call fails.
  QString Text(int id) const { return Get<QLabel>(id)->text(); }
  void Click(int id) const { QTest::mouseClick(Get(id), Qt::LeftButton); }
};

TEST(CalibrationPageUi, ControlsSitWhereTheLayoutPutsThem) {
  CalPageRig rig;
  struct Placed {
    int id;
    QRect rect;
    const char* caption;
  };
  // The expected rectangle, caption and skin for each button. Every rectangle is checked exactly,
  // so any layout change must be made here as well.
  const Placed buttons[] = {
      {kCalTabTwoPoint, {80, 28, 168, 54}, "2点"},
      {kCalTabNinePoint, {248, 28, 168, 54}, "9点"},
      {kCalTabTrim, {416, 28, 168, 54}, "微调"},
      {kCalReadButton, {620, 160, 129, 34}, "获取校准数据"},
      {kCalExportButton, {620, 210, 129, 34}, "导出到文件"},
      {kCalBrowseButton, {620, 335, 129, 34}, "浏览"},
      {kCalImportButton, {620, 385, 129, 34}, "导入到设备"},
      {kCalStartButton, {230, 490, 152, 52}, "校准"},
      {kCalResetButton, {432, 490, 152, 52}, "重置"},
  };
  for (const Placed& p : buttons) {
    auto* b = rig.Get<CMybutton>(p.id);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->geometry(), p.rect) << p.id;
    EXPECT_EQ(b->text(), QString::fromUtf8(p.caption)) << p.id;
    EXPECT_TRUE(b->Skinned()) << p.id;
  }
  EXPECT_EQ(rig.Get(kCalMessage)->geometry(), QRect(80, 116, 620, 26));
  EXPECT_EQ(rig.Get(kCalDataLine2)->geometry().topLeft(), QPoint(200, 218));
  EXPECT_EQ(rig.Get(kCalFileDeviceId)->geometry(), QRect(200, 322, 350, 29));
  EXPECT_EQ(rig.Get<QLabel>(kCalMessage)->palette().color(QPalette::WindowText), kWarningColour);
  EXPECT_EQ(rig.Get(kCalRadioGeneral)->geometry().topLeft(), QPoint(450, 350));
  EXPECT_EQ(rig.Get(kCalDeviceId)->font().pixelSize(), 18);
  // The OK control exists but stays hidden.
  EXPECT_TRUE(rig.Get(CCalibrationDlg::kOk)->isHidden());
  EXPECT_EQ(rig.page->size(), QSize(826, 584));
  EXPECT_EQ(rig.page->TrimPage()->geometry(), QRect(0, 83, 1004, 628));
  EXPECT_EQ(rig.page->windowTitle(), QStringLiteral("Equipment Calibration"));
}

TEST(CalibrationPageUi, OpensOnTheFramesMethodAndTabsSwitchIt) {
  CalPageRig rig;
  // The values 0xAB, 0xCD, 0xEF0 and 0x123 show as upper-case hex joined by dashes, without zero
  // padding.
  rig.frame.Change([](auto& s) { s.two = {0xAB, 0xCD, 0xEF0, 0x123, {}}; });
  rig.page->LoadFromFrame();
  EXPECT_EQ(rig.Text(kCalDataLine1), QStringLiteral("AB-CD-EF0-123"));
  EXPECT_EQ(rig.Text(kCalDeviceId), QStringLiteral("160-90"));
  // The tab of the current method is held pressed, and the other tabs are not forced.
  EXPECT_EQ(rig.Get<CMybutton>(kCalTabTwoPoint)->ForcedState(), CMybutton::kPressed);
  EXPECT_FALSE(rig.Get<CMybutton>(kCalTabNinePoint)->Forced());
  EXPECT_TRUE(rig.Get(kCalRadioFeedBack)->isHidden());
  EXPECT_FALSE(rig.Get(kCalBrowseButton)->isHidden());

  // Clicking the nine-point tab writes the new mode to the frame and swaps which controls are
  // visible.
  rig.Click(kCalTabNinePoint);
  EXPECT_EQ(rig.frame.Snapshot().mode, CAL_MODE_NINE_POINT);
  EXPECT_EQ(rig.Get<CMybutton>(kCalTabNinePoint)->ForcedState(), CMybutton::kPressed);
  EXPECT_FALSE(rig.Get<CMybutton>(kCalTabTwoPoint)->Forced());
  EXPECT_FALSE(rig.Get(kCalRadioGeneral)->isHidden());
  EXPECT_TRUE(rig.Get(kCalBrowseButton)->isHidden());
  EXPECT_TRUE(rig.Get(kCalFileName)->isHidden());
  EXPECT_FALSE(rig.Text(kCalDataLine2).isEmpty());
  // The radios choose the method the page starts.
  rig.Get<QRadioButton>(kCalRadioGeneral)->click();
  EXPECT_EQ(rig.page->Page().State().nineMethod, 1);

  // The trim tab shows the trim page in place of the start button and the radios.
  rig.Click(kCalTabTrim);
  EXPECT_FALSE(rig.page->TrimPage()->isHidden());
  EXPECT_TRUE(rig.Get(kCalStartButton)->isHidden());
  EXPECT_TRUE(rig.Get(kCalRadioGeneral)->isHidden());
  EXPECT_EQ(rig.Get<CMybutton>(kCalTabTrim)->ForcedState(), CMybutton::kPressed);
  auto* values = qobject_cast<QLabel*>(rig.page->TrimPage()->Control(CTrimCalDlg::kValues));
  ASSERT_NE(values, nullptr);
  // The trim page shows the same two-point text as the main page.
  EXPECT_EQ(values->text(), QStringLiteral("AB-CD-EF0-123"));

  rig.Click(kCalTabTwoPoint);
  EXPECT_TRUE(rig.page->TrimPage()->isHidden());
  EXPECT_FALSE(rig.Get(kCalStartButton)->isHidden());
}

TEST(CalibrationPageUi, TrimArrowsAndStoreReachTheFrame) {
  CalPageRig rig;
  rig.Click(kCalTabTrim);
  CTrimCalDlg* trim = rig.page->TrimPage();
  const int x1 = rig.frame.Snapshot().two.x1;
  // With step 10 chosen, two clicks on the kLeftLeft arrow add 20 to x1 on the frame, and Store
  // copies the new value into storedTwo.
  qobject_cast<QRadioButton*>(trim->Control(CTrimCalDlg::kStep10))->click();
  for (int i = 0; i < 2; ++i) {
    QTest::mouseClick(trim->Control(static_cast<int>(TrimArrow::kLeftLeft)), Qt::LeftButton);
  }
  EXPECT_EQ(rig.frame.Snapshot().two.x1, x1 + 20);
  auto* values = qobject_cast<QLabel*>(trim->Control(CTrimCalDlg::kValues));
  EXPECT_EQ(values->text().toStdString(), TwoPointCalText(rig.frame.Snapshot().two));
  QTest::mouseClick(trim->Control(CTrimCalDlg::kStore), Qt::LeftButton);
  EXPECT_EQ(rig.frame.Snapshot().storedTwo.x1, x1 + 20);
  EXPECT_EQ(trim->Control(static_cast<int>(TrimArrow::kRightRight))->geometry(),
            QRect(758, 235, 24, 24));
}

TEST(CalibrationPageUi, ExportAndBrowseGoThroughTheFileDialogs) {
  CalPageRig rig;
  rig.answer = QString::fromStdString((rig.dir / "out.cdat").string());
  rig.Click(kCalExportButton);
  ASSERT_EQ(rig.dialogs.size(), 1u);
  EXPECT_TRUE(rig.dialogs[0].save);
  // Export proposes Touch_ followed by the shown device id and .cdat, then writes to the name the
  // hook returns.
  EXPECT_EQ(rig.dialogs[0].proposed, QStringLiteral("Touch_160-90.cdat"));
  ASSERT_TRUE(fs::exists(rig.dir / "out.cdat"));

  // Browsing the file just exported fills the file lines with the same data and device id that the
  // page shows for the frame.
  rig.Click(kCalBrowseButton);
  ASSERT_EQ(rig.dialogs.size(), 2u);
  EXPECT_FALSE(rig.dialogs[1].save);
  EXPECT_EQ(rig.Text(kCalFileName), rig.answer);
  EXPECT_EQ(rig.Text(kCalFileData), rig.Text(kCalDataLine1));
  EXPECT_EQ(rig.Text(kCalFileDeviceId), QStringLiteral("160-90"));

  // A file the page cannot read says so on the red line.
  rig.answer = QString::fromStdString((rig.dir / "missing.cdat").string());
  rig.Click(kCalBrowseButton);
  EXPECT_EQ(rig.Text(kCalMessage), QString::fromUtf8(kCalMsgFileOpen));
}

// The page shown again with "高级功能" reads the frame again: it may be another one by now, and
// "导出到文件" saves what the page shows.
TEST(CalibrationPageUi, ShownAgainWithTheAdvancedPageItReadsTheFrame) {
  // A whole main window on the skewed-calibration profile. The page is opened once, the home page
  // is shown, and the profile switches to large before the page is shown again.
  ostrel::testing::MainWindowRig rig("skewed-calibration");
  COstrelTestDlg& w = *rig.window;
  CAdvancecdDlg& advanced = *w.Advanced();
  QTest::mouseClick(w.Button(kButtonAdvanced), Qt::LeftButton);
  QTest::mouseClick(advanced.Button(CAdvancecdDlg::kCalibrationButton), Qt::LeftButton);
  const CalibrationPage& page = advanced.Calibration()->Page();
  ASSERT_EQ(page.State().Text(kCalDataLine1), "5A-3C-F8C-1068");

  QTest::mouseClick(w.Button(kButtonHome), Qt::LeftButton);
  std::string error;
  ASSERT_TRUE(rig.control.SwitchProfile("large", &error)) << error;
  ASSERT_TRUE(ostrel::testing::WaitUntil([&] { return w.Model().Connected(); }));
  TwoPointCal now;
  ASSERT_TRUE(
      ostrel::testing::WaitUntil([&] { return ReadTwoPointCal(*rig.device, now) == ostrel::kOk; }));
  // The two profiles must differ; otherwise the checks below could pass without the page reading
  // the frame again.
  ASSERT_NE(TwoPointCalText(now), "5A-3C-F8C-1068");

  QTest::mouseClick(w.Button(kButtonAdvanced), Qt::LeftButton);
  ASSERT_TRUE(advanced.Calibration()->isVisible());
  EXPECT_EQ(page.State().Text(kCalDataLine1), TwoPointCalText(now));
  EXPECT_EQ(page.State().deviceCal.x2, now.x2);
  EXPECT_EQ(page.State().Text(kCalDeviceId), CalDeviceIdText(now.deviceId));
}

// A correction the frame does not take closes the view, puts the frame's touch mode back and
// says so on the page's message line.
TEST(CalibrationPageUi, ARunTheFrameStopsIsReportedOnThePage) {
  CalPageRig rig;
  // Start opens the two-point view, which sets touch mode 1. From then on the scripted frame
  // refuses queries whose bytes 1 and 2 are 0xA1 and 0x01, and answers all the others.
  rig.Click(kCalStartButton);
  CCalViewDlg* view = rig.page->TwoPointView();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  ASSERT_EQ(rig.frame.Snapshot().touchMode, 1);
  rig.frame.fate = [](const Report& q) {
    const bool correction = q[1] == 0xA1 && q[2] == 0x01;
    return correction ? CalFrame::Fate::kRefuse : CalFrame::Fate::kAnswer;
  };
  // Holding the touch near the first target leads to a refused correction, which hides the view
  // while the button is still down.
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(170, 160));
  EXPECT_TRUE(ostrel::testing::WaitUntil([&] { return view->isHidden(); }));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(170, 160));
  EXPECT_EQ(rig.Text(kCalMessage), QString::fromUtf8(kCalMsgRunStopped));
  // The run's end puts touch mode 3 back on the frame.
  EXPECT_EQ(rig.frame.Snapshot().touchMode, 3);
}

TEST(CalibrationPageUi, EnterAndEscapeDoNothing) {
  CalPageRig rig;
  // The written log is cleared first, so that only what the two keys cause is counted.
  rig.frame.ClearWritten();
  QTest::keyClick(rig.page.get(), Qt::Key_Escape);
  QTest::keyClick(rig.page.get(), Qt::Key_Return);
  EXPECT_TRUE(rig.page->isVisible());
  EXPECT_TRUE(rig.frame.Written().empty());
}

TEST(CalibrationPageUi, PaintsTheBandAndTheFileCaptionOnlyForTwoPoint) {
  CalPageRig two;
  // In two-point mode the same colour stands at both sample points, while in nine-point mode the
  // lower point shows the page background.
  const QImage twoImage = two.page->RenderPage();
  EXPECT_EQ(twoImage.pixelColor(5, 5), QColor(215, 231, 246));
  EXPECT_EQ(twoImage.pixelColor(300, 260), QColor(193, 213, 232));
  EXPECT_EQ(twoImage.pixelColor(300, 355), QColor(193, 213, 232));

  CalPageRig nine(CAL_MODE_NINE_POINT);
  const QImage nineImage = nine.page->RenderPage();
  EXPECT_EQ(nineImage.pixelColor(300, 355), kPageBackground);
}

}  // namespace
}  // namespace ostrel::ui
