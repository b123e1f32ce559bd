// The advanced-functions page and its firmware update sub-page in the main window, on the
// virtual frame.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QRadioButton>
#include <QTest>
#include <QUrl>

#include "link/errors.h"
#include "main_window_rig.h"
#include "records/sqlite_store.h"
#include "support/image_files.h"
#include "text_fit.h"
#include "ui/calibration/CCalibrationDlg.h"
#include "ui/config/CAdvancecdDlg.h"
#include "ui/config/CDeviceSetUpDlg.h"
#include "ui/config/CUpdateFirmDlg.h"
#include "ui/config/StationStrip.h"
#include "ui/shell/CHomeDlg.h"
#include "ui/shell/CMybutton.h"
#include "wait.h"

namespace ostrel {
namespace {

using testing::MainWindowRig;
using testing::WaitUntil;
using ui::CAdvancecdDlg;
using ui::CMybutton;
using ui::CUpdateFirmDlg;

// Rig for the firmware update page on the main window. `profile` is handed to MainWindowRig to
// choose the virtual frame's setup. Tests that need the frame in its boot loader pass
// "bootloader"; the default "4401" one is expected to stay in application mode until a board
// arrives.
struct UpdatePageRig : MainWindowRig {
  // Holds the images that Image() writes and lives as long as the rig, so paths handed to the page
  // stay valid for the whole update.
  testing::TempDir dir;
  explicit UpdatePageRig(const std::string& profile = "4401") : MainWindowRig(profile) {}
  // The test main cancels every file dialog; a test that answers one hands that back.
  ~UpdatePageRig() {
    // The hook is class-wide state; a test's hook may capture locals by reference, so leaving it
    // installed would let a later dialog call into a finished test.
    CUpdateFirmDlg::SetFileDialogHookForTests([] { return QString(); });
  }

  // These accessors dereference the window's pages directly, so they assume the main window has
  // built both the advanced page and its update sub-page.
  CAdvancecdDlg& Advanced() { return *window->Advanced(); }
  CUpdateFirmDlg& Page() { return *Advanced().FirmwareUpdate(); }
  const FirmwareUpdateController& Controller() { return Page().Controller(); }
  // Reads the label the page shows, while Controller().Text() reads the controller's own text for
  // the same line.
  QString Line(UpdateLine line) { return Page().StatusLine(line)->text(); }
  // Returns the written path; version 4402 is what the production-line test expects a board to
  // report after its update.
  std::string Image(const std::string& name) {
    mkimage::ImageOptions o;
    o.release = 0x1809;
    o.version = 4402;
    return testing::WriteImage(dir, name, o);
  }
  // Sends Alt+key to the main window: Z shows the update sub-page and its file dialog, X starts, Q
  // goes to the home page.
  void Keys(Qt::Key key) { QTest::keyClick(window.get(), key, Qt::AltModifier); }
  // Finds a page control by the object name CMybutton::ControlName gives its id; null if the page
  // has no such child.
  CMybutton* PageButton(int id) { return Page().findChild<CMybutton*>(CMybutton::ControlName(id)); }
  // Requires both the completion flag and progress at exactly 100.0f.
  bool Done() { return Controller().Complete() && Controller().Progress() == 100.0f; }
};

// A drag that enters the page and is dropped on it, as the window system delivers it.
void Drop(QWidget& page, const QString& path) {
  // sendEvent is synchronous, so the stack MIME data outlives both events.
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(path)});
  // Enter comes first, as the window system sends it, so the page can accept the drag before the
  // drop arrives.
  QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&page, &enter);
  QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&page, &drop);
}

TEST(AdvancedPage, ColumnButtonsPickTheirSubPage) {
  UpdatePageRig rig;
  CAdvancecdDlg& page = rig.Advanced();
  rig.window->SendAltChord('Z');  // shows the advanced page with the update sub-page
  ASSERT_TRUE(WaitUntil([&] { return page.isVisible(); }));
  EXPECT_EQ(page.SubPage(), CAdvancecdDlg::kFirmwareUpdatePage);

  // With this profile three column buttons show and three stay hidden.
  for (int control : {CAdvancecdDlg::kFirmwareUpdateButton, CAdvancecdDlg::kCalibrationButton,
                      CAdvancecdDlg::kTouchSettingsButton}) {
    EXPECT_TRUE(page.Button(control)->isVisible()) << control;
  }
  for (int control : {CAdvancecdDlg::kFirmwareConfigButton, CAdvancecdDlg::kHotkeySetupButton,
                      CAdvancecdDlg::kSimulationButton}) {
    EXPECT_FALSE(page.Button(control)->isVisible()) << control;
  }

  const struct {
    int button;
    int subPage;
  } cases[] = {{CAdvancecdDlg::kTouchSettingsButton, CAdvancecdDlg::kTouchSettingsPage},
               {CAdvancecdDlg::kCalibrationButton, CAdvancecdDlg::kCalibrationPage},
               {CAdvancecdDlg::kFirmwareUpdateButton, CAdvancecdDlg::kFirmwareUpdatePage}};
  // The clicks end on the update button, so the page is left on its starting sub-page. After each
  // click, only the clicked button reports Forced.
  for (const auto& c : cases) {
    QTest::mouseClick(page.Button(c.button), Qt::LeftButton);
    EXPECT_EQ(page.SubPage(), c.subPage) << c.button;
    for (int other : {CAdvancecdDlg::kFirmwareUpdateButton, CAdvancecdDlg::kCalibrationButton,
                      CAdvancecdDlg::kTouchSettingsButton}) {
      EXPECT_EQ(page.Button(other)->Forced(), other == c.button) << c.button << " " << other;
    }
  }

  // The virtual frame gives its firmware configuration, so its sub-page opens.
  page.ShowSubPage(CAdvancecdDlg::kFirmwareConfigPage);
  EXPECT_EQ(page.SubPage(), CAdvancecdDlg::kFirmwareConfigPage);
  page.ShowSubPage(CAdvancecdDlg::kSimulationPage);
  EXPECT_EQ(page.SubPage(), -1) << "no sub-page while the simulation window is open";

  // Escape on a sub-page closes nothing.
  page.ShowSubPage(CAdvancecdDlg::kTouchSettingsPage);
  // Escape goes first to the touch settings child, then to the page itself.
  QTest::keyClick(page.TouchSettings(), Qt::Key_Escape);
  QTest::keyClick(&page, Qt::Key_Escape);
  EXPECT_TRUE(page.isVisible());
  EXPECT_TRUE(rig.window->isVisible());
  EXPECT_EQ(page.SubPage(), CAdvancecdDlg::kTouchSettingsPage);
}

TEST(UpdatePage, AltXFromTheCalibrationSubPageSwitchesBackAndStarts) {
  UpdatePageRig rig("bootloader");
  // The dialog that Alt+Z opens is cancelled by the test main, and the name set here survives it,
  // as the update's success shows.
  rig.Page().SetFileName(QString::fromStdString(rig.Image("good.bin")));
  rig.Keys(Qt::Key_Z);
  QTest::mouseClick(rig.Advanced().Button(CAdvancecdDlg::kCalibrationButton), Qt::LeftButton);
  ASSERT_EQ(rig.Advanced().SubPage(), CAdvancecdDlg::kCalibrationPage);

  // Alt+X from another sub-page both switches to the update sub-page and starts the poll timer at
  // once.
  rig.Keys(Qt::Key_X);
  EXPECT_EQ(rig.Advanced().SubPage(), CAdvancecdDlg::kFirmwareUpdatePage);
  EXPECT_TRUE(rig.Page().PollTimerRunning());
  ASSERT_TRUE(WaitUntil([&] { return rig.Done(); }, 60000));
  EXPECT_EQ(rig.Line(UpdateLine::kResult), "The firmware update is complete  . . .");
  EXPECT_EQ(rig.Line(UpdateLine::kMatch), "Matching the correct firmware  . . .");
  EXPECT_TRUE(
      rig.Line(UpdateLine::kLoader).startsWith("The device is connected, BOOTLOAD version:"));
  EXPECT_TRUE(WaitUntil([&] { return rig.control.Frame()->Mode() == vf::FrameMode::kApplication; }))
      << "the new image runs";

  // The finished bar fills the progress rectangle and carries its percentage.
  const QImage shown = rig.Page().RenderPage();
  // Samples a point inside the progress rectangle of the page's own rendering.
  EXPECT_EQ(shown.pixelColor(600, 262), QColor(25, 134, 199));
  // The result line keeps black text, unlike the red used for a missing file.
  EXPECT_EQ(rig.Page().StatusLine(UpdateLine::kResult)->palette().color(QPalette::WindowText),
            QColor(Qt::black));
}

// No file name is set here, so the start is refused before any polling.
TEST(UpdatePage, MissingFileIsShownInRedAndNothingStarts) {
  UpdatePageRig rig;
  rig.Keys(Qt::Key_X);
  EXPECT_EQ(rig.Line(UpdateLine::kDetection),
            "Firmware file does not exist, please re-select the firmware.");
  EXPECT_EQ(rig.Page().StatusLine(UpdateLine::kDetection)->palette().color(QPalette::WindowText),
            QColor(240, 64, 30));
  EXPECT_FALSE(rig.Page().PollTimerRunning());
}

// The frame is already in its boot loader, so the transfer begins without a restart.
TEST(UpdatePage, StopDuringATransferDoesNothing) {
  UpdatePageRig rig("bootloader");
  rig.Page().SetFileName(QString::fromStdString(rig.Image("good.bin")));
  rig.Keys(Qt::Key_X);
  ASSERT_TRUE(WaitUntil([&] { return rig.Page().Transferring(); }, 20000));
  CMybutton* stop = rig.PageButton(CUpdateFirmDlg::kStop);
  // Both Start and Stop are disabled while a transfer runs.
  EXPECT_FALSE(stop->isEnabled());
  EXPECT_FALSE(rig.PageButton(CUpdateFirmDlg::kStart)->isEnabled());
  // A click on the disabled button, a direct OnStop and a second Alt+X must all leave the transfer
  // running.
  QTest::mouseClick(stop, Qt::LeftButton);
  rig.Page().OnStop();  // also when reached some other way
  rig.Keys(Qt::Key_X);  // a second start is ignored too
  EXPECT_EQ(rig.Line(UpdateLine::kTransfer), "Updating data to the device  . . .");
  ASSERT_TRUE(WaitUntil([&] { return rig.Done(); }, 60000));
  EXPECT_TRUE(stop->isEnabled());
  // The frame accepted the whole transfer, so nothing cut it short.
  EXPECT_EQ(rig.control.Frame()->LastTransfer().outcome, vf::TransferReport::Outcome::kAccepted);
}

TEST(UpdatePage, StopWhilePollingClearsTheLines) {
  UpdatePageRig rig("4401");
  // With nothing answering, polling keeps repeating the detection line until stopped.
  rig.control.Frame()->Unplug();  // no boot loader will answer
  rig.Page().SetFileName(QString::fromStdString(rig.Image("good.bin")));
  rig.Keys(Qt::Key_X);
  ASSERT_TRUE(WaitUntil(
      [&] { return rig.Line(UpdateLine::kDetection).startsWith("Detecting Equipment"); }, 10000));
  QTest::mouseClick(rig.PageButton(CUpdateFirmDlg::kStop), Qt::LeftButton);
  EXPECT_FALSE(rig.Page().PollTimerRunning());
  EXPECT_EQ(rig.Line(UpdateLine::kDetection), "");
}

TEST(UpdatePage, DroppedPathsWithBinFillTheName) {
  UpdatePageRig rig;
  CUpdateFirmDlg& page = rig.Page();
  const struct {
    const char* path;
    const char* shown;
  } cases[] = {
      {"/srv/images/frame.bin", "/srv/images/frame.bin"},
      {"/srv/images/notes.txt", "/srv/images/frame.bin"},          // no ".bin": ignored
      {"/srv/images/frame.bin.bak", "/srv/images/frame.bin.bak"},  // ".bin" anywhere counts
      {"/srv/images/FRAME.BIN", "/srv/images/frame.bin.bak"},      // but only in lower case
  };
  // The cases run in order on one page; a rejected path leaves the previous accepted name, so each
  // expected value depends on the row above it.
  for (const auto& c : cases) {
    Drop(page, QString::fromUtf8(c.path));
    EXPECT_EQ(page.FileName(), QString::fromUtf8(c.shown)) << c.path;
  }
  // Calls DropPath directly, without drag events. This path contains ".bin", starting at index 1,
  // and is still rejected.
  page.DropPath(QStringLiteral("/.bin"));  // ".bin" from the second character: ignored
  EXPECT_EQ(page.FileName(), QStringLiteral("/srv/images/frame.bin.bak"));
}

TEST(UpdatePage, FileDialogIsNotOpenedTwice) {
  UpdatePageRig rig;
  int opened = 0;
  // The hook presses Alt+Z again while it stands in for the open dialog. A count of one shows the
  // nested request opened nothing. The returned path becomes the page's file name.
  CUpdateFirmDlg::SetFileDialogHookForTests([&] {
    ++opened;
    rig.Keys(Qt::Key_Z);  // Alt+Z while the dialog is open
    return QStringLiteral("/srv/images/picked.bin");
  });
  rig.Keys(Qt::Key_Z);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(rig.Page().FileName(), QStringLiteral("/srv/images/picked.bin"));
  EXPECT_EQ(rig.Advanced().SubPage(), CAdvancecdDlg::kFirmwareUpdatePage);
}

TEST(UpdatePage, AutomaticModeUpdatesAnArrivingBoardThenShowsTheHomePage) {
  UpdatePageRig rig("4401");
  rig.Page().SetFileName(QString::fromStdString(rig.Image("good.bin")));
  rig.Keys(Qt::Key_Z);
  CMybutton* automatic = rig.PageButton(CUpdateFirmDlg::kAutomatic);
  // The automatic button disables itself once automatic mode is on.
  QTest::mouseClick(automatic, Qt::LeftButton);
  EXPECT_FALSE(automatic->isEnabled());
  auto* updateRadio = rig.Page().findChild<QRadioButton*>(
      CMybutton::ControlName(CUpdateFirmDlg::kUpdateFirmwareRadio));
  auto* testRadio = rig.Page().findChild<QRadioButton*>(
      CMybutton::ControlName(CUpdateFirmDlg::kTestMainboardRadio));
  ASSERT_NE(updateRadio, nullptr);
  ASSERT_NE(testRadio, nullptr);
  EXPECT_TRUE(updateRadio->isVisible());
  EXPECT_TRUE(testRadio->isVisible());
  EXPECT_TRUE(updateRadio->isChecked());
  // Each radio click changes the controller's After() choice immediately, without a start.
  QTest::mouseClick(testRadio, Qt::LeftButton);
  EXPECT_EQ(rig.Controller().After(), AfterUpdate::kSignalTest) << "the choice counts at once";
  QTest::mouseClick(updateRadio, Qt::LeftButton);
  EXPECT_EQ(rig.Controller().After(), AfterUpdate::kHomePage);

  rig.Keys(Qt::Key_X);
  // The first poll has run (it found no boot loader) when its line shows.
  ASSERT_TRUE(WaitUntil([&] { return !rig.Controller().Text(UpdateLine::kDetection).empty(); }));
  EXPECT_EQ(rig.control.Frame()->Mode(), vf::FrameMode::kApplication)
      << "automatic mode never restarts a frame";

  // Meanwhile the user went to the home page; a board in its boot loader arrives.
  rig.Keys(Qt::Key_Q);
  Report reply{};
  // This link request, with a 400 timeout, is what brings the board in its boot loader to the
  // polling; it must return kOk. Busy() then shows the controller took the board.
  ASSERT_EQ(rig.link->Request(MakeReport({0xFD, 0xA8, 0x00, 0, 0, 1}), reply, 400), kOk);
  ASSERT_TRUE(WaitUntil([&] { return rig.Controller().Busy(); }));
  EXPECT_TRUE(WaitUntil([&] { return rig.Advanced().isVisible(); }))
      << "the page comes forward when the board is found";
  ASSERT_TRUE(WaitUntil([&] { return rig.Done(); }, 60000));
  // The home page follows because the update radio left After() at kHomePage.
  EXPECT_TRUE(WaitUntil([&] { return rig.window->Home()->isVisible(); })) << "then the home page";
  // The timer keeps running so that the next board is picked up.
  EXPECT_TRUE(rig.Page().PollTimerRunning()) << "waiting for the next board";
}

// The automatic mode on a production line: every board gets its record, and the station strip
// shows the count, the last board and the record file.
TEST(UpdatePage, AutomaticModeRecordsEveryBoardOnTheStationStrip) {
  UpdatePageRig rig("board-line");
  const std::string image = rig.Image("line.bin");
  rig.Page().SetFileName(QString::fromStdString(image));
  rig.Keys(Qt::Key_Z);
  ui::StationStrip* strip = rig.Page().Station();
  ASSERT_NE(strip, nullptr);
  // The strip exists from the start but only shows once automatic mode is on.
  EXPECT_FALSE(strip->isVisible()) << "only the automatic mode has a station";
  QTest::mouseClick(rig.PageButton(CUpdateFirmDlg::kAutomatic), Qt::LeftButton);
  EXPECT_TRUE(strip->isVisible());
  EXPECT_NE(strip->RecordsLine()->text().indexOf(QStringLiteral("records.db")), -1)
      << strip->RecordsLine()->text().toStdString();
  rig.Keys(Qt::Key_X);
  // On timeout the strip's Activity() text is printed to show where the run stopped.
  ASSERT_TRUE(WaitUntil([&] { return strip->Engine()->Counts().boards == 1; }, 60000))
      << strip->Engine()->Activity();
  const auto& last = strip->Engine()->Last();
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->result, records::BoardResult::kPass) << last->cause;
  EXPECT_EQ(last->versionAfter, "4402");
  // The record keeps only the image's file name, not the full path set on the page.
  EXPECT_EQ(last->image, "line.bin");
  EXPECT_NE(strip->CountsLine()->text().indexOf(QStringLiteral("Boards 1")), -1)
      << strip->CountsLine()->text().toStdString();
  EXPECT_NE(strip->LastLine()->text().indexOf(QStringLiteral("PASS")), -1);
  std::vector<std::string> problems;
  // Collects every strip control whose text does not fit into `problems`.
  testing::text_fit::CheckControls(strip, "station strip", problems);
  EXPECT_TRUE(problems.empty()) << testing::text_fit::Join(problems);
  // The longest reasons a board can fail with take the last line's two lines, no more.
  for (const char* reason :
       {"FAIL at boot: back in its boot loader, not the application, 5 s after the update",
        "FAIL at header: no answer to the image header: no reply (39)",
        "FAIL at transfer: the transfer failed 6 times, the last at block 4,676 of 4,677: no "
        "reply (39)"}) {
    // A five-digit board number makes the prefix as wide as expected. The text is wrapped in the
    // label's current size, and the height it needs must not exceed the label's.
    const QString text = QStringLiteral("Last: board 99999  ") + QString::fromUtf8(reason);
    const QRect needed = strip->LastLine()->fontMetrics().boundingRect(
        QRect(QPoint(0, 0), strip->LastLine()->size()), Qt::TextWordWrap, text);
    EXPECT_LE(needed.height(), strip->LastLine()->height()) << reason;
  }
  // The record is in the file the strip names.
  std::string error;
  // Reads the default records file the strip named. Loading with an empty filter returns every
  // record, and the last one loaded must be the strip's last board.
  auto store = records::SqliteStore::Open(records::DefaultRecordsPath(), &error);
  ASSERT_TRUE(store) << error;
  std::vector<records::BoardRecord> all;
  ASSERT_TRUE(store->Load({}, all, &error));
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().uid, last->uid);
}

}  // namespace
}  // namespace ostrel
