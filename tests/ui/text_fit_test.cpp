// Every text of every page fits its place, in both languages, in the CJK face that stands in
// for the pages' own: each label, button, radio and check box holds its text inside its
// rectangle and inside the page it lies on, and each painted text stays in its room, off the
// controls and off the other texts. The pages are walked in the states where their longest
// texts show.
#include "text_fit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/device_check_layout.h"
#include "diagnostics/signal_scan.h"
#include "main_window_rig.h"
#include "support/image_files.h"
#include "ui/config/CAdvancecdDlg.h"
#include "ui/config/CDeviceSetUpDlg.h"
#include "ui/config/CUpdateFirmDlg.h"
#include "ui/diagnostics/CColumnNormalDlg.h"
#include "ui/diagnostics/CDeviceChcekDlg.h"
#include "ui/diagnostics/CDrawDlg.h"
#include "ui/diagnostics/CDrawSetupDlg.h"
#include "ui/diagnostics/CPenTestDlg.h"
#include "ui/diagnostics/ColumnSelectDlg.h"
#include "ui/diagnostics/signal_painter.h"
#include "ui/hotkeys/CHotKeySetUpDlg.h"
#include "ui/shell/CAboutDlg.h"
#include "ui/shell/CHomeDlg.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/VirtualFrameWindow.h"
#include "ui/shell/painted_text.h"
#include "wait.h"

namespace ostrel {
namespace {

using namespace testing::text_fit;
using testing::WaitUntil;

// The band along the main window is painted by the window itself and is checked with no page
// passed; the home page then goes through the rig's page check.
TEST_P(TextFit, MainWindowAndHomePage) {
  FitRig rig;
  CheckControls(rig.window.get(), "main window", rig.problems);
  CheckPainted(PaintedBy(rig.window.get()), nullptr, "main window band", rig.problems);
  rig.CheckPage(rig.window->Home(), "home page");
  EXPECT_TRUE(rig.problems.empty()) << Join(rig.problems);
}

TEST_P(TextFit, HomePageOfAFrameInItsBootLoader) {
  FitRig rig("bootloader");
  // The home page is checked only once it reports the boot loader flag, so the boot loader texts
  // are the ones measured; the assertion ends the test if the flag never comes.
  ASSERT_TRUE(WaitUntil([&] { return rig.window->Home()->Page().BootLoaderFlag(); }));
  rig.CheckPage(rig.window->Home(), "home page, boot loader");
  EXPECT_TRUE(rig.problems.empty()) << Join(rig.problems);
}

// The embedded chart and the full-screen one, with every verdict text and the hover label.
TEST_P(TextFit, SignalPageWithItsPanelAndCharts) {
  FitRig rig;
  // The bar chart button brings up the control panel, whose start runs the scan that the embedded
  // chart paints.
  QTest::mouseClick(rig.window->Button(kButtonBarChart), Qt::LeftButton);
  rig.CheckPage(rig.window->ControlPanel(), "control panel");

  ui::CColumnNormalDlg& chart = *rig.window->BarChartView();
  rig.window->ControlPanel()->OnStart();
  ASSERT_TRUE(rig.window->ControlPanel()->Running());
  SignalScan& scan = chart.Scan();
  // These process-wide switches and the hover on axis 0, lamp 130 make the chart paint a verdict
  // and the hover label in every picture below.
  scan.clearVerdictRequest = 0;
  ProcessScanSelection().verdictEnabled = 1;
  InspectMode() = 1;
  scan.hoverAxis = 0;
  scan.hoverLamp = 130;
  const SignalVerdict verdicts[] = {
      {kVerdictPass, 0, 0, 0, 0},        {kVerdictLampRange, 0, 1, 130, 139},
      {kVerdictLampRange, 1, 0, 10, 10}, {kVerdictSignalBlock, 1, 0, 0, 0},
      {kVerdictObjectBlock, 0, 0, 0, 0}, {kVerdictChannel1 + 1, 0, 0, 0, 0},
  };
  // The chart's own size reuses the running scan; 1920 x 1080 gets a scan of its own, set up and
  // started for that size, with the same verdict request and hover as the running one.
  for (const QSize size : {chart.size(), QSize(1920, 1080)}) {
    SignalScan view(rig.window->BarChartView()->Device());
    SignalScan& s = size == chart.size() ? scan : view;
    if (&s == &view) {
      view.SetupBarChart(size.width(), size.height());
      view.StartScan();
      view.clearVerdictRequest = 0;
      view.hoverAxis = 0;
      view.hoverLamp = 130;
    }
    for (const SignalVerdict& v : verdicts) {
      // The verdict is process-wide, so setting it here changes what either scan paints next.
      ProcessSignalVerdict().Set(v);
      QImage image(size, QImage::Format_RGB32);
      // The watch is created just before painting and read just after, so it holds the texts of
      // this picture alone.
      TextWatch watch;
      ui::PaintBarChart(image, s);
      const std::string where =
          "bar chart " + std::to_string(size.width()) + ", verdict " + std::to_string(v.code);
      // The pictures are images not shown over the page, so no page is passed.
      CheckPainted(watch.Texts(), nullptr, where, rig.problems);
    }
  }
  EXPECT_TRUE(rig.problems.empty()) << Join(rig.problems);
}

TEST_P(TextFit, DeviceCheckIdleRunningFailingAndOnASmallScreen) {
  FitRig rig;
  ui::CDeviceChcekDlg& check = *rig.window->DeviceCheck();
  // F11 brings up the device check; its own size is taken as the screen, and only pictures of that
  // size are checked against its controls.
  QTest::keyClick(rig.window.get(), Qt::Key_F11);
  ASSERT_TRUE(check.isVisible());
  const QSize screen = check.size();
  auto paint = [&](ui::CheckPicture picture, const std::string& where, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    TextWatch watch;
    ui::PaintDeviceCheck(image, check.Scan(), size, picture);
    CheckPainted(watch.Texts(), size == screen ? &check : nullptr, where, rig.problems);
  };
  paint(ui::CheckPicture::kIdle, "device check, idle", screen);
  CheckControls(&check, "device check", rig.problems);

  ProcessScanSelection().verdictEnabled = 1;
  const SignalVerdict verdicts[] = {{kVerdictPass, 0, 0, 0, 0},
                                    {kVerdictLampRange, 1, 1, 200, 239},
                                    {kVerdictSignalBlock, 0, 0, 0, 0},
                                    {kVerdictObjectBlock, 0, 0, 0, 0}};
  for (const SignalVerdict& v : verdicts) {
    ProcessSignalVerdict().Set(v);
    paint(ui::CheckPicture::kLive, "device check, verdict " + std::to_string(v.code), screen);
  }
  // The failing flag is cleared again so the small-screen picture is painted in the live state
  // without the failure.
  check.Scan().checkFailed = 1;
  paint(ui::CheckPicture::kLive, "device check, failing", screen);
  check.Scan().checkFailed = 0;
  paint(ui::CheckPicture::kLive, "device check, small screen", QSize(1024, 768));
  EXPECT_TRUE(rig.problems.empty()) << Join(rig.problems);
}

// The device check on every screen from 1024 x 768 up: each text and button inside the lamp
// frame, clear of the board labels and of each other (on screens under 1280 pixels wide, the
// two messages clear of each other and no button to press).
TEST_P(TextFit, DeviceCheckFitsEveryScreenFrom1024By768) {
  FitRig rig;
  ui::CDeviceChcekDlg& check = *rig.window->DeviceCheck();
  QTest::keyClick(rig.window.get(), Qt::Key_F11);
  ASSERT_TRUE(check.isVisible());
  SignalScan& scan = check.Scan();
  ProcessScanSelection().verdictEnabled = 1;
  const QSize screens[] = {{1024, 768},  {1152, 864},  {1280, 720},  {1280, 800},
                           {1280, 1024}, {1366, 768},  {1440, 900},  {1600, 900},
                           {1680, 1050}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
  const SignalVerdict verdicts[] = {{kVerdictPass, 0, 0, 0, 0},
                                    {kVerdictLampRange, 1, 1, 200, 239},
                                    {kVerdictSignalBlock, 0, 0, 0, 0}};
  // Board labels are one of X, R, F or S followed by digits, such as "X12"; they may sit in the
  // 20-pixel band along the frame's edge, while every other text must stay inside the inner
  // rectangle.
  const QRegularExpression label(QStringLiteral("^[XRFS][0-9]+$"));
  for (const QSize& size : screens) {
    // The one scan is laid out again for each screen, and the setup must return 0 before its
    // margins, layout and pictures are used.
    ASSERT_EQ(scan.SetupDeviceCheck(size.width(), size.height()), 0);
    const std::string where =
        "device check " + std::to_string(size.width()) + "x" + std::to_string(size.height());
    const CheckMargins m = DeviceCheckMargins(scan.Geometry());
    const int th = 20;  // a board label's line
    // The frame is the screen less the margin on each side; say m.x is 40 on a 1024-wide screen,
    // the frame is 944 wide and the inner rectangle, 20 pixels in on each side, is 904.
    const QRectF frame(m.x, m.y, size.width() - 2 * m.x, size.height() - 2 * m.y);
    const QRectF inner = frame.adjusted(th, th, -th, -th);
    const auto buttons = DeviceCheckButtons(ui::DeviceCheckLayoutFor(scan, size));
    const auto paint = [&](ui::CheckPicture picture, const std::string& state) {
      QImage image(size, QImage::Format_RGB32);
      TextWatch watch;
      ui::PaintDeviceCheck(image, scan, size, picture);
      const std::vector<PaintedText> texts = watch.Texts();
      CheckPainted(texts, nullptr, where + ", " + state, rig.problems);
      // Under kDeviceCheckMinWidth only the general painted check runs; the frame and button rules
      // apply from that width up.
      if (size.width() < kDeviceCheckMinWidth) return;
      for (const PaintedText& t : texts) {
        // "USB" is left out of the frame and button rules.
        if (t.text == QStringLiteral("USB")) continue;
        const QRectF& room = label.match(t.text).hasMatch() ? frame : inner;
        if (!room.contains(t.ink)) {
          rig.problems.push_back(where + ", " + state + ": \"" + Str(t.text) + "\" " + Str(t.ink) +
                                 " leaves the frame " + Str(room));
        }
        for (const ButtonBox& b : buttons) {
          if (Overlap(t.ink, QRectF(b.x, b.y, b.width, b.height))) {
            rig.problems.push_back(where + ", " + state + ": \"" + Str(t.text) +
                                   "\" runs into button " + std::to_string(b.control));
          }
        }
      }
    };
    paint(ui::CheckPicture::kIdle, "idle");
    for (const SignalVerdict& v : verdicts) {
      ProcessSignalVerdict().Set(v);
      paint(ui::CheckPicture::kLive, "verdict " + std::to_string(v.code));
    }
    // The failing picture comes last and the flag is reset, so the next screen starts from a check
    // that has not failed.
    scan.checkFailed = 1;
    paint(ui::CheckPicture::kLive, "failing");
    scan.checkFailed = 0;
    // Buttons are checked only on screens of kDeviceCheckMinWidth and wider.
    if (size.width() < kDeviceCheckMinWidth) continue;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      const QRectF b(buttons[i].x, buttons[i].y, buttons[i].width, buttons[i].height);
      if (!inner.contains(b)) {
        rig.problems.push_back(where + ": button " + std::to_string(buttons[i].control) +
                               " leaves the frame");
      }
      // Starting j after i compares each pair once: four buttons give six comparisons.
      for (std::size_t j = i + 1; j < buttons.size(); ++j) {
        if (Overlap(b, QRectF(buttons[j].x, buttons[j].y, buttons[j].width, buttons[j].height))) {
          rig.problems.push_back(where + ": buttons " + std::to_string(buttons[i].control) +
                                 " and " + std::to_string(buttons[j].control) + " overlap");
        }
      }
    }
  }
  EXPECT_TRUE(rig.problems.empty()) << Join(rig.problems);
}

TEST_P(TextFit, DrawingTestAndItsPenSetUpBox) {
  std::vector<std::string> problems;
  DotsMemory dots;
  // The drawing test ignores mouse input and keeps its dots in a local memory, so it needs no rig.
  ui::CDrawDlg test(nullptr, ui::CDrawDlg::MouseInput::kIgnored, &dots);
  test.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&test));
  CheckControls(&test, "drawing test", problems);
  PenSetup wide;
  // A pen width of 10 and a grid of 100 put two- and three-digit values in the set-up box.
  wide.width = 10;
  wide.gridSize = 100;
  ui::CDrawSetupDlg box(wide, nullptr);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  CheckControls(&box, "pen set-up", problems);
  CheckPainted(PaintedBy(&box), &box, "pen set-up", problems);
  EXPECT_TRUE(problems.empty()) << Join(problems);
}

TEST_P(TextFit, PenBoxAndHotkeyPages) {
  FitRig rig;
  // Both pages are opened by their buttons in turn in the same rig, and each is checked right
  // after its click.
  QTest::mouseClick(rig.window->Button(kButtonPenBox), Qt::LeftButton);
  rig.CheckPage(rig.window->PenBox(), "pen box");
  QTest::mouseClick(rig.window->Button(kButtonHotkeys), Qt::LeftButton);
  rig.CheckPage(rig.window->Hotkeys(), "hotkey page");
  EXPECT_TRUE(rig.problems.empty()) << Join(rig.problems);
}

// The update page in automatic mode after an update (its radios, the finished bar with its
// percentage and the final line), the touch settings with both id errors, the other sub-pages.
TEST_P(TextFit, AdvancedPageAndItsSubPages) {
  FitRig rig;
  testing::TempDir dir;
  ui::CAdvancecdDlg& advanced = *rig.window->Advanced();
  QTest::mouseClick(rig.window->Button(kButtonAdvanced), Qt::LeftButton);
  rig.CheckPage(&advanced, "advanced page");

  ui::CUpdateFirmDlg& update = *advanced.FirmwareUpdate();
  mkimage::ImageOptions image;
  image.release = 0x1809;
  image.version = 4402;
  // The image is written to the temporary folder with these release and version values and Alt+X
  // is pressed; the test waits up to 60000 ms for the controller to report completion at 100
  // percent.
  update.SetFileName(QString::fromStdString(testing::WriteImage(dir, "good.bin", image)));
  QTest::keyClick(rig.window.get(), Qt::Key_X, Qt::AltModifier);
  ASSERT_TRUE(WaitUntil(
      [&] { return update.Controller().Complete() && update.Controller().Progress() == 100.0f; },
      60000));
  // Automatic mode is switched on after the update has finished, so the page shows the finished
  // bar together with the automatic mode's texts.
  QTest::mouseClick(
      update.findChild<ui::CMybutton*>(ui::CMybutton::ControlName(ui::CUpdateFirmDlg::kAutomatic)),
      Qt::LeftButton);
  rig.CheckPage(&update, "firmware update");

  // Switched on before any start, the page says that it waits for "开始".
  {
    // A fresh rig is needed because the main rig's page has already run an update; its problems
    // are copied into the main list so the final expectation covers them.
    FitRig fresh;
    QTest::mouseClick(fresh.window->Button(kButtonAdvanced), Qt::LeftButton);
    ui::CUpdateFirmDlg& waiting = *fresh.window->Advanced()->FirmwareUpdate();
    QTest::mouseClick(waiting.findChild<ui::CMybutton*>(
                          ui::CMybutton::ControlName(ui::CUpdateFirmDlg::kAutomatic)),
                      Qt::LeftButton);
    EXPECT_EQ(waiting.Controller().Text(UpdateLine::kDetection), kAutomaticWaitsForStart);
    fresh.CheckPage(&waiting, "firmware update, automatic mode before a start");
    for (const std::string& p : fresh.problems) rig.problems.push_back(p);
  }

  ui::CDeviceSetUpDlg& settings = *advanced.TouchSettings();
  // Settings are loaded from the frame before the sub-page is shown, so its fields hold the
  // frame's values when first checked.
  settings.LoadSettingsFromFrame();
  advanced.ShowSubPage(ui::CAdvancecdDlg::kTouchSettingsPage);
  rig.CheckPage(&settings, "touch settings");
  auto* vid = settings.findChild<QLineEdit*>(ui::CMybutton::ControlName(ui::CDeviceSetUpDlg::kVid));
  auto* pid = settings.findChild<QLineEdit*>(ui::CMybutton::ControlName(ui::CDeviceSetUpDlg::kPid));
  auto* set = settings.findChild<ui::CMybutton*>(
      ui::CMybutton::ControlName(ui::CDeviceSetUpDlg::kUpdateVid));
  ASSERT_TRUE(vid != nullptr && pid != nullptr && set != nullptr);
  // A lower-case VID gives "VID ERROR"; an upper-case VID with PID FFFF gives "PID ERROR". The
  // status label is looked up after each click and must show that text before the page is checked.
  for (const auto& [v, p, shown] :
       {std::tuple{"1a2b", "0001", "VID ERROR"}, std::tuple{"1A2B", "FFFF", "PID ERROR"}}) {
    vid->setText(QString::fromLatin1(v));
    pid->setText(QString::fromLatin1(p));
    QTest::mouseClick(set, Qt::LeftButton);
    auto* status =
        settings.findChild<QLabel*>(ui::CMybutton::ControlName(ui::CDeviceSetUpDlg::kStatus));
    ASSERT_NE(status, nullptr);
    ASSERT_EQ(status->text(), QString::fromLatin1(shown));
    rig.CheckPage(&settings, std::string("touch settings, ") + shown);
  }

  // The calibration sub-page is checked as part of the advanced page that holds it.
  advanced.ShowSubPage(ui::CAdvancecdDlg::kCalibrationPage);
  rig.CheckPage(&advanced, "calibration");
  EXPECT_TRUE(rig.problems.empty()) << Join(rig.problems);
}

TEST_P(TextFit, AboutBoxAndVirtualFrameWindow) {
  FitRig rig;
  // The about box is a child of the main window; the virtual frame window is built on the rig's
  // frame control.
  ui::CAboutDlg about(rig.window.get());
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  rig.CheckPage(&about, "About");
  ui::VirtualFrameWindow tool(rig.control);
  tool.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool));
  rig.CheckPage(&tool, "virtual frame window");
  EXPECT_TRUE(rig.problems.empty()) << Join(rig.problems);
}

// Instantiates the TextFit tests in both languages.
OSTREL_FIT_IN_BOTH_LANGUAGES(TextFit);

}  // namespace
}  // namespace ostrel
