#include "ui/shell/screenshot.h"

#include <QEventLoop>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include "ui/config/CAdvancecdDlg.h"
#include "ui/config/CDeviceSetUpDlg.h"
#include "ui/diagnostics/CDeviceChcekDlg.h"
#include "ui/shell/CAboutDlg.h"
#include "ui/shell/CHomeDlg.h"
#include "ui/shell/COstrelTestDlg.h"
#include "ui/simulation/CSimulationDlg.h"

namespace ostrel::ui {

QStringList ScreenshotNames() {
  return {QStringLiteral("main"),     QStringLiteral("home"),         QStringLiteral("about"),
          QStringLiteral("signals"),  QStringLiteral("device-check"), QStringLiteral("update"),
          QStringLiteral("settings"), QStringLiteral("simulation")};
}

namespace {

// Lets the views' workers draw a few frames.
void Settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

constexpr int kSettleMs = 1500;

}  // namespace

bool WriteScreenshot(COstrelTestDlg& window, const QString& name, const QString& path,
                     QString* error) {
  QImage image;
  if (name == QLatin1String("main")) {
    image = window.grab().toImage();
  } else if (name == QLatin1String("home")) {
    image = window.Home()->grab().toImage();
  } else if (name == QLatin1String("signals")) {
    window.SendAltChord('D');
    Settle(kSettleMs);
    image = window.grab().toImage();
  } else if (name == QLatin1String("device-check")) {
    CDeviceChcekDlg& check = *window.DeviceCheck();
    check.Open();
    check.OnStart();
    Settle(kSettleMs);
    image = check.grab().toImage();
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
  } else if (name == QLatin1String("simulation")) {
    // A run on the frame's own data, recorded to a folder that goes with the picture.
    CAdvancecdDlg& advanced = *window.Advanced();
    window.ShowPage(kPageAdvanced);
    QTemporaryDir folder;
    CAdvancecdDlg::runSimulation = [&](CSimulationDlg& simulation) {
      simulation.show();
      if (simulation.StartDeviceRun(folder.filePath(QStringLiteral("data.dat")))) Settle(kSettleMs);
      image = simulation.grab().toImage();
      simulation.OnExit();
    };
    advanced.OpenSimulation();
    CAdvancecdDlg::runSimulation = nullptr;
  } else if (name == QLatin1String("about")) {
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
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
    if (error != nullptr)
      *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return false;
  }
  return true;
}

}  // namespace ostrel::ui
