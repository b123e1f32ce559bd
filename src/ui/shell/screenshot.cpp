/*
 * Puts the main window into the state each named screenshot needs (a page shown, a sub-page
 * chosen, a dialog opened or a run started), waits in a local event loop where worker threads must
 * draw first, grabs the widget as an image and writes it as PNG through WriteFileWhole.
 * ScreenshotNames lists the names WriteScreenshot's chain of branches accepts, and an unknown name
 * fails with that list in the error. For the hotkey shot, a virtual frame, when given, gets a
 * finger put on it so a zone lights.
 */
#include "ui/shell/screenshot.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <string>

#include "platform/whole_file.h"
#include "ui/calibration/CCalibrationDlg.h"
#include "ui/config/CAdvancecdDlg.h"
#include "ui/config/CDeviceSetUpDlg.h"
#include "ui/diagnostics/CDeviceChcekDlg.h"
#include "ui/hotkeys/CHotKeySetUpDlg.h"
#include "ui/shell/CAboutDlg.h"
#include "ui/shell/CHomeDlg.h"
#include "ui/shell/COstrelTestDlg.h"
#include "ui/simulation/CSimulationDlg.h"
#include "virtualframe/virtual_frame.h"

namespace ostrel::ui {

QStringList ScreenshotNames() {
  return {QStringLiteral("main"),         QStringLiteral("home"),
          QStringLiteral("about"),        QStringLiteral("signals"),
          QStringLiteral("device-check"), QStringLiteral("update"),
          QStringLiteral("settings"),     QStringLiteral("firmware-config"),
          QStringLiteral("calibration"),  QStringLiteral("hotkeys"),
          QStringLiteral("simulation")};
}

namespace {

// Lets the views' workers draw a few frames.
void Settle(int ms) {
  // A nested event loop keeps queued events, such as image hand-overs and repaints, running while
  // the caller waits.
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

constexpr int kSettleMs = 1500;

// The zone a finger lights on the hotkey page's picture.
constexpr int kShownHotkeyZone = 4;
constexpr int kFingerWaitMs = 3000;

// A finger in `zone` until the page has shown it (at most a few seconds), then lifted.
void LightHotkeyZone(COstrelTestDlg& window, vf::VirtualFrame& frame, int zone) {
  // With no point for the zone or no finger to spare, the page stays as it is and the shot is
  // taken anyway.
  const std::optional<vf::GlassPoint> at = frame.HotkeyZonePoint(zone);
  if (!at) return;
  const std::optional<int> id = frame.PutFinger(*at);
  if (!id) return;
  QElapsedTimer waited;
  waited.start();
  // Polls every 20 ms for at most 3000 ms; a zone that is never selected still ends the wait.
  while (window.Hotkeys()->Page().SelectedZone() != zone && waited.elapsed() < kFingerWaitMs) {
    Settle(20);
  }
  // The finger is lifted after the selection is seen, so the grab that follows shows the lit zone.
  frame.LiftFinger(*id);
  Settle(100);  // the queued repaint
}

}  // namespace

bool WriteScreenshot(COstrelTestDlg& window, const QString& name, const QString& path,
                     QString* error, vf::VirtualFrame* frame) {
  QImage image;
  if (name == QLatin1String("main")) {
    image = window.grab().toImage();
  } else if (name == QLatin1String("home")) {
    image = window.Home()->grab().toImage();
  } else if (name == QLatin1String("signals")) {
    // Followed by 1500 ms of settling so the page's views have drawn before the grab.
    window.SendAltChord('D');
    Settle(kSettleMs);
    image = window.grab().toImage();
  } else if (name == QLatin1String("device-check")) {
    CDeviceChcekDlg& check = *window.DeviceCheck();
    check.Open();
    check.OnStart();
    Settle(kSettleMs);
    image = check.grab().toImage();
    // Left only after the grab, so the picture shows the check while it runs.
    check.Leave();
  } else if (name == QLatin1String("update") || name == QLatin1String("settings")) {
    CAdvancecdDlg& advanced = *window.Advanced();
    window.ShowPage(kPageAdvanced);
    if (name == QLatin1String("settings")) {
      advanced.TouchSettings()->LoadSettingsFromFrame();
      advanced.ShowSubPage(CAdvancecdDlg::kTouchSettingsPage);
    } else {
      advanced.ShowSubPage(CAdvancecdDlg::kFirmwareUpdatePage);
    }
    image = window.grab().toImage();
  } else if (name == QLatin1String("firmware-config")) {
    CAdvancecdDlg& advanced = *window.Advanced();
    window.ShowPage(kPageAdvanced);
    advanced.ShowFactoryButtons();
    advanced.ShowSubPage(CAdvancecdDlg::kFirmwareConfigPage);
    // ShowSubPage can stay on another page; checking SubPage afterwards turns that into an error
    // instead of a picture of the wrong page.
    if (advanced.SubPage() != CAdvancecdDlg::kFirmwareConfigPage) {
      if (error != nullptr) *error = QStringLiteral("the frame gave no firmware configuration");
      return false;
    }
    image = window.grab().toImage();
  } else if (name == QLatin1String("calibration")) {
    CAdvancecdDlg& advanced = *window.Advanced();
    window.ShowPage(kPageAdvanced);
    advanced.Calibration()->LoadFromFrame();
    advanced.ShowSubPage(CAdvancecdDlg::kCalibrationPage);
    image = window.grab().toImage();
  } else if (name == QLatin1String("hotkeys")) {
    window.OnButton(kButtonHotkeys);
    if (frame != nullptr) LightHotkeyZone(window, *frame, kShownHotkeyZone);
    image = window.grab().toImage();
  } else if (name == QLatin1String("simulation")) {
    // A run on the frame's own data, recorded to a folder that goes with the picture.
    CAdvancecdDlg& advanced = *window.Advanced();
    window.ShowPage(kPageAdvanced);
    // QTemporaryDir removes itself and the recording when this branch ends.
    QTemporaryDir folder;
    // The hook captures `image` and `folder` by reference, so it may only run while this branch is
    // active; it is reset right after OpenSimulation returns.
    CAdvancecdDlg::runSimulation = [&](CSimulationDlg& simulation) {
      simulation.show();
      // If the run does not start, there is no wait and the idle page is grabbed.
      if (simulation.StartDeviceRun(folder.filePath(QStringLiteral("data.dat")))) Settle(kSettleMs);
      image = simulation.grab().toImage();
      simulation.OnExit();
    };
    advanced.OpenSimulation();
    CAdvancecdDlg::runSimulation = nullptr;
  } else if (name == QLatin1String("about")) {
    // A stack dialog parented to the window, shown just long enough to grab it.
    CAboutDlg about(&window);
    about.show();
    image = about.grab().toImage();
    about.hide();
  } else {
    if (error != nullptr) {
      *error = QStringLiteral("unknown window \"%1\"; known: %2")
                   .arg(name, ScreenshotNames().join(QStringLiteral(", ")));
    }
    return false;
  }
  // Through the tool's one writer, as every file it writes.
  QByteArray png;
  QBuffer buffer(&png);
  std::string why;
  // Encoding into memory first means a failed encode never touches `path`.
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
    why = "the picture could not be encoded";
  } else if (WriteFileWhole(path.toStdString(),
                            std::string_view(png.constData(), static_cast<std::size_t>(png.size())),
                            why)) {
    return true;
  }
  // `why` holds either the encoding message or the reason WriteFileWhole gave.
  if (error != nullptr)
    *error = QStringLiteral("cannot write %1: %2").arg(path, QString::fromStdString(why));
  return false;
}

}  // namespace ostrel::ui
