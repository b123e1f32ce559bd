#include "ui/diagnostics/CDeviceChcekDlg.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "ui/diagnostics/CDrawDlg.h"
#include "ui/diagnostics/signal_painter.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/VirtualFrameWindow.h"
#include "ui/shell/dialog_keys.h"
#include "ui/shell/translation.h"

namespace ostrel::ui {

namespace {

constexpr std::chrono::milliseconds kIdleWait{300};

struct ButtonSpec {
  int control;
  const char* caption;
};
constexpr ButtonSpec kButtons[] = {{CDeviceChcekDlg::kDraw, OSTREL_TR("ostrel", "画图")},
                                   {CDeviceChcekDlg::kInitPower, OSTREL_TR("ostrel", "初始化")},
                                   {CDeviceChcekDlg::kStart, OSTREL_TR("ostrel", "开始")},
                                   {CDeviceChcekDlg::kStop, OSTREL_TR("ostrel", "停止")},
                                   {CDeviceChcekDlg::kDetect, OSTREL_TR("ostrel", "检测")}};

}  // namespace

CDeviceChcekDlg::CDeviceChcekDlg(CTouchDevice& device, QWidget* owner)
    : CTestViewBaseDlg(device, QStringLiteral("page-123"), owner,
                       Qt::Window | Qt::FramelessWindowHint),
      control_(device, Scan(), *this) {
  const QSize screen = Screen();
  setGeometry(0, 0, screen.width(), screen.height());
  // The faces are painted by the drawing underneath; the buttons themselves draw nothing.
  for (const ButtonSpec& spec : kButtons) {
    new CMybutton(spec.control, Tr(spec.caption), this);
  }
  connect(Button(kDraw), &CMybutton::clicked, this, [this] { control_.OnDraw(); });
  connect(Button(kInitPower), &CMybutton::clicked, this, [this] { control_.OnInitPower(); });
  connect(Button(kStart), &CMybutton::clicked, this, [this] { OnStart(); });
  connect(Button(kStop), &CMybutton::clicked, this, [this] { OnStop(); });
  connect(Button(kDetect), &CMybutton::clicked, this, [this] { control_.OnDetect(); });
  StartWorker();
  // The geometry needs the frame; it is worked out when the check is opened.
  PlaceButtons();
  hide();
}

CDeviceChcekDlg::~CDeviceChcekDlg() {
  StopWorker();
}

QSize CDeviceChcekDlg::Screen() const {
  return QGuiApplication::primaryScreen()->geometry().size();
}

CMybutton* CDeviceChcekDlg::Button(int control) const {
  return findChild<CMybutton*>(CMybutton::ControlName(control), Qt::FindDirectChildrenOnly);
}

void CDeviceChcekDlg::PlaceButtons() {
  const QSize screen = Screen();
  // On a screen too small for the check there is nothing to press.
  const bool shown = screen.width() >= kDeviceCheckMinWidth;
  for (const ButtonBox& b : DeviceCheckButtons(DeviceCheckLayoutFor(Scan(), screen))) {
    CMybutton* button = Button(b.control);
    button->setGeometry(b.x, b.y, b.width, b.height);
    button->setVisible(shown);
  }
}

void CDeviceChcekDlg::SetStartEnabled(bool enabled) {
  Button(kStart)->setEnabled(enabled);
}

void CDeviceChcekDlg::OpenDrawingTest() {
  // The check has stopped: it waits behind the test on its idle picture.
  if (isVisible()) ShowIdlePicture();
  CDrawDlg::Run(this);
}

void CDeviceChcekDlg::Open() {
  if (!(isVisible() && Running().load() != 0)) {
    const QSize screen = Screen();
    setGeometry(0, 0, screen.width(), screen.height());
    control_.Open(screen.width(), screen.height());
    ShowIdlePicture();
  }
  show();
  raise();
  // With the built-in frame its window, where the mouse is a finger, stays above the check.
  RaiseVirtualFrameWindows();
  activateWindow();
}

// Nothing is drawn by the worker until OSTREL_TR("ostrel", "开始"); until then and after a stop the
// check shows its idle picture.
void CDeviceChcekDlg::ShowIdlePicture() {
  QImage image(size(), QImage::Format_RGB32);
  PaintDeviceCheck(image, Scan(), Screen(), CheckPicture::kIdle);
  ShowNow(std::move(image));
}

void CDeviceChcekDlg::OnStop() {
  control_.OnStop();
  if (isVisible()) ShowIdlePicture();
}

void CDeviceChcekDlg::hideEvent(QHideEvent* event) {
  // The next opening shows nothing of this one.
  DropFrame();
  CTestViewBaseDlg::hideEvent(event);
}

void CDeviceChcekDlg::Cycle() {
  if (Scan().clearCheckRequest.exchange(0) != 0) Scan().ClearCheck();
  if (Running().load() == 0) {
    PacedSleep(kIdleWait);
    return;
  }
  QImage image(size(), QImage::Format_RGB32);
  PaintDeviceCheck(image, Scan(), Screen());
  // A stop that came while this frame was drawn leaves the window to its idle state.
  if (Running().load() == 0) return;
  Show(std::move(image));
  Scan().CheckTick();
}

void CDeviceChcekDlg::OnLeftDoubleClick(QPoint) {
  control_.Leave();
}

void CDeviceChcekDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    control_.Leave();
    return;
  }
  if (IsEnterKey(event)) {
    event->accept();
    return;
  }
  CTestViewBaseDlg::keyPressEvent(event);
}

}  // namespace ostrel::ui
