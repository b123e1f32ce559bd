#include "ui/diagnostics/CDeviceChcekDlg.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "link/commands.h"
#include "ui/diagnostics/draw_launch.h"
#include "ui/diagnostics/signal_painter.h"
#include "ui/shell/CMybutton.h"

namespace ostrel::ui {

namespace {

constexpr int kButtonWidth = 128;
constexpr int kButtonHeight = 34;
constexpr std::chrono::milliseconds kIdleWait{300};
// Where the margins would be when the frame never answered: the lamps' rectangle lies at
// least 100 pixels inside the screen.
constexpr int kFallbackMargin = 100;

struct ButtonSpec {
  int control;
  const char* caption;
};
constexpr ButtonSpec kButtons[] = {{CDeviceChcekDlg::kDraw, "画图"},
                                   {CDeviceChcekDlg::kInitPower, "初始化"},
                                   {CDeviceChcekDlg::kStart, "开始"},
                                   {CDeviceChcekDlg::kStop, "停止"},
                                   {CDeviceChcekDlg::kDetect, "检测"}};

}  // namespace

std::atomic<int>& CDeviceChcekDlg::Running() {
  static std::atomic<int> running{0};  // deviceCheckRunning
  return running;
}

CDeviceChcekDlg::CDeviceChcekDlg(CTouchDevice& device, QWidget* owner)
    : CTestViewBaseDlg(device, QStringLiteral("page-123"), owner,
                       Qt::Window | Qt::FramelessWindowHint) {
  const QSize screen = Screen();
  setGeometry(0, 0, screen.width(), screen.height());
  // The faces are painted by the drawing underneath; the buttons themselves draw nothing.
  int i = 0;
  for (const ButtonSpec& spec : kButtons) {
    auto* button = new CMybutton(spec.control, QString::fromUtf8(spec.caption), this);
    button->resize(kButtonWidth, kButtonHeight);
    buttons_[i++] = button;
  }
  connect(Button(kDraw), &CMybutton::clicked, this, &CDeviceChcekDlg::OnDraw);
  connect(Button(kInitPower), &CMybutton::clicked, this, &CDeviceChcekDlg::OnInitPower);
  connect(Button(kStart), &CMybutton::clicked, this, &CDeviceChcekDlg::OnStart);
  connect(Button(kStop), &CMybutton::clicked, this, &CDeviceChcekDlg::OnStop);
  connect(Button(kDetect), &CMybutton::clicked, this, &CDeviceChcekDlg::OnDetect);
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
  for (CMybutton* b : buttons_) {
    if (b != nullptr && b->ControlId() == control) return b;
  }
  return nullptr;
}

void CDeviceChcekDlg::PlaceButtons() {
  const ScanGeometry g = Scan().Geometry();
  const int mx = g.cellWidth > 0 ? g.marginX : kFallbackMargin;
  const int my = g.cellHeight > 0 ? g.marginY : kFallbackMargin;
  const int half = Screen().width() / 2;
  const int y = my + 50;
  Button(kDraw)->move(mx + 150, y);
  Button(kDetect)->move(mx + 318, y);
  Button(kStart)->move(half + 100, y);
  Button(kInitPower)->move(half + 268, y);
  Button(kStop)->move(half + 436, y);
}

void CDeviceChcekDlg::Open() {
  const QSize screen = Screen();
  setGeometry(0, 0, screen.width(), screen.height());
  Scan().SetupDeviceCheck(screen.width(), screen.height());
  PlaceButtons();
  show();
  raise();
  activateWindow();
}

void CDeviceChcekDlg::Cycle() {
  if (Running().load() == 0) {
    PacedSleep(kIdleWait);
    return;
  }
  QImage image(size(), QImage::Format_RGB32);
  PaintDeviceCheck(image, Scan(), Screen());
  Show(std::move(image));
  Scan().CheckTick();
}

void CDeviceChcekDlg::OnStart() {
  const QSize screen = Screen();
  Scan().SetupDeviceCheck(screen.width(), screen.height());
  PlaceButtons();
  if (Scan().ApplyShowAll() != 0) return;
  Scan().StartScan();
  Scan().started = 1;
  SetTouchEnable(Device(), 1);
  Running() = 1;
  Button(kStart)->setEnabled(false);
}

void CDeviceChcekDlg::OnStop() {
  SignalScan& scan = Scan();
  scan.running = 0;
  scan.ledOnRequest = 1;
  scan.started = 0;
  Running() = 0;
  ProcessSignalVerdict().SetCode(kVerdictNone);
  Button(kStart)->setEnabled(true);
}

void CDeviceChcekDlg::OnInitPower() {
  Scan().initPowerRequest = 1;
}

void CDeviceChcekDlg::OnDetect() {
  detect_ = detect_ != 0 ? 0 : 1;
  ProcessScanSelection().verdictEnabled = detect_;
  Scan().initPowerRequest = 1;
}

void CDeviceChcekDlg::OnDraw() {
  OnStop();
  OpenDrawingTest(Device(), this);
}

void CDeviceChcekDlg::Leave() {
  OnStop();
  hide();
}

void CDeviceChcekDlg::OnLeftDoubleClick(QPoint) {
  Leave();
}

void CDeviceChcekDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      Leave();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      return;
    default:
      CTestViewBaseDlg::keyPressEvent(event);
  }
}

}  // namespace ostrel::ui
