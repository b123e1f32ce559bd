#include "ui/shell/COstrelTestApp.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop_options.h"
#include "app/frame_option.h"
#include "app/virtual_frame_control.h"
#include "capture/capture_recorder.h"
#include "capture/replay_transport.h"
#include "link/boot_loader.h"
#include "link/touch_device.h"
#include "platform/hotplug_monitor.h"
#include "platform/single_instance.h"
#include "ui/resources/pictures.h"
#include "ui/shell/CHomeDlg.h"
#include "ui/shell/COstrelTestDlg.h"
#include "ui/shell/ReplayFrameWindow.h"
#include "ui/shell/VirtualFrameWindow.h"
#include "ui/shell/VirtualPointerOutput.h"
#include "ui/shell/drawing.h"
#include "ui/shell/screenshot.h"
#include "ui/shell/translation.h"
#include "ui/shell/version.h"

namespace ostrel::ui {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kSettlePollMs = 100;

void Say(const std::string& message) {
  std::fprintf(stderr, "ostrel-test: %s\n", message.c_str());
}

bool HasEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Waits until the first detection has settled (a boot loader found is given its five ticks),
// then writes the screenshot and ends the application.
void ScreenshotWhenSettled(COstrelTestDlg* window, QString name, QString path, int* status,
                           vf::VirtualFrame* frame) {
  if (window->Home()->Page().TimerRunning()) {
    QTimer::singleShot(kSettlePollMs, window,
                       [=] { ScreenshotWhenSettled(window, name, path, status, frame); });
    return;
  }
  QString error;
  if (WriteScreenshot(*window, name, path, &error, frame)) {
    *status = kExitOk;
  } else {
    Say(error.toStdString());
    *status = kExitFailed;
  }
  QApplication::exit(*status);
}

}  // namespace

int COstrelTestApp::Run(int argc, char** argv) {
  std::string error;
  const std::vector<std::string> words(argv + 1, argv + argc);
  const std::optional<DesktopOptions> options = ParseDesktopOptions(words, &error);
  if (!options) {
    Say(error);
    return kExitUsage;
  }
  if (options->help) {
    std::fputs(kDesktopUsage, stdout);
    return kExitOk;
  }
  if (options->version) {
    std::printf("ostrel-test %s\n", kVersion);
    return kExitOk;
  }
  const bool screenshot = !options->screenshotName.empty();
  if (screenshot && !ScreenshotNames().contains(QString::fromStdString(options->screenshotName))) {
    Say("unknown window \"" + options->screenshotName + "\" for --screenshot; known: " +
        ScreenshotNames().join(QStringLiteral(", ")).toStdString());
    return kExitUsage;
  }

  // A second copy ends at once, silently; it has touched neither the display nor the frame.
  SingleInstance instance;
  if (!instance.Acquire()) {
    if (!instance.Error().empty()) {
      Say(instance.Error());
      return kExitFailed;
    }
    return kExitOk;
  }

  if (!HasEnvironment("QT_QPA_PLATFORM") && !HasEnvironment("DISPLAY") &&
      !HasEnvironment("WAYLAND_DISPLAY")) {
    if (!screenshot) {
      Say("no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset); "
          "`ostrel info` works without one");
      return kExitFailed;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }

  QApplication app(argc, argv);
  InstallFontSubstitutions();
  // Before the first window or worker paints a text; without the English texts the tool says
  // so and shows them as written.
  QString languageError;
  if (!UseLanguage(options->language.value_or(LanguageFromEnvironment()), TranslationFolders(),
                   &languageError)) {
    Say(languageError.toStdString());
  }
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(ApplicationIcon());

  const std::optional<FrameChoice> choice = ParseFrameOption(options->frame, &error);
  FrameTransport frame = choice ? MakeTransport(*choice, &error) : FrameTransport{};
  if (!frame.transport) {
    Say(error);
    return kExitUsage;
  }
  std::unique_ptr<VirtualFrameControl> control;
  LinkOptions linkOptions;
  linkOptions.transport = frame.transport;
  if (frame.frame) {
    control = std::make_unique<VirtualFrameControl>(frame.frame);
    linkOptions.transport = control->Transport();
  }
  // Only this process reaches its own virtual or replayed frame: another tool waiting on a
  // silent real frame must not make it busy.
  if (frame.InProcess()) linkOptions.lockFile.reset();
  // Always through the capture decorator, so that the About box can start a capture at any time.
  linkOptions.transport = WithCapture(linkOptions.transport, options->capture, &error);
  if (!linkOptions.transport) {
    Say(error);
    return kExitUsage;
  }
  ConfigureProcessLink(std::move(linkOptions));

  HotplugMonitor monitor(&COstrelTestDlg::PostDeviceChange);
  monitor.Start();  // before the first enumeration; without udev only injected events come
  if (control) {
    control->SetBusCallback(
        [&monitor](int event, const std::string& path) { monitor.Inject(event, path); });
  }
  if (frame.replay) {
    frame.replay->SetBusCallback([&monitor](bool arrived, const std::string& path) {
      monitor.Inject(arrived ? kHotplugArrival : kHotplugRemoval, path);
    });
    frame.replay->SetMismatchCallback([](const std::string& line) { Say(line); });
    if (const std::string cut = frame.replay->CutOff(); !cut.empty()) Say(cut);
  }

  int status = kExitOk;
  {
    COstrelTestDlg window(*GetTouchDevice(), GetBootLoader());
    QObject::connect(&window, &COstrelTestDlg::Ended, &app, [] { QApplication::quit(); });
    window.show();

    std::unique_ptr<VirtualFrameWindow> tool;
    std::unique_ptr<ReplayFrameWindow> replayed;
    std::unique_ptr<VirtualPointerOutput> pointer;
    if (control && !screenshot) {
      pointer = std::make_unique<VirtualPointerOutput>(*control);
      tool = std::make_unique<VirtualFrameWindow>(*control);
      tool->ShowBeside(&window);
    }
    if (frame.replay && !screenshot) {
      replayed = std::make_unique<ReplayFrameWindow>(frame.replay);
      replayed->PlaceBeside(window);
      replayed->show();
    }
    if (screenshot) {
      const QString name = QString::fromStdString(options->screenshotName);
      const QString path = QString::fromStdString(options->screenshotPath);
      vf::VirtualFrame* shown = control ? control->Frame().get() : nullptr;
      QTimer::singleShot(0, &window, [&window, name, path, &status, shown] {
        ScreenshotWhenSettled(&window, name, path, &status, shown);
      });
    }
    const int result = QApplication::exec();
    if (!screenshot) status = result;
    if (control) control->SetBusCallback(nullptr);
    if (frame.replay) frame.replay->SetBusCallback(nullptr);
  }
  monitor.Stop();
  GetHidLink().Shutdown();
  // A capture cut short says where it stops; a replay the tool did not follow fails the run.
  if (const auto captured = capture::ProcessCaptureRecorder()->Stop(); !captured.error.empty()) {
    Say("capture " + captured.error);
    if (status == kExitOk) status = kExitFailed;
  }
  if (frame.replay && frame.replay->Progress().state == capture::ReplayState::kMismatch &&
      status == kExitOk) {
    status = kExitFailed;
  }
  return status;
}

}  // namespace ostrel::ui
