/*
 * A full-screen, frameless window that hosts ZoneCalibration and acts as its ZoneCalibrationHost.
 * The calibration is built with the screen size, and it calls back into ShowView, HideView,
 * RepaintBands and ShowMessage. Those calls start and stop the measuring timer and queue repaints.
 * Both timers and the reset and exit buttons lead back into the calibration. Each paint draws the
 * calibration's current View() into an off-screen image through Render(), which tests can also
 * call directly.
 */
#include "ui/hotkeys/CHotKeyCalDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include "ui/shell/CMybutton.h"
#include "ui/shell/VirtualFrameWindow.h"
#include "ui/shell/dialog_keys.h"
#include "ui/shell/drawing.h"
#include "ui/shell/painted_text.h"
#include "ui/shell/translation.h"

namespace ostrel::ui {

namespace {

// timer1_ runs only between ShowView and HideView. timer2_ is started once in the constructor and
// keeps firing even while the window is hidden.
constexpr int kTimer1Ms = 100;
constexpr int kTimer2Ms = 150;
// The same button size places both buttons, centres them in ShowView and sets the top of
// NoticeBox.
constexpr int kButtonWidth = 152;
constexpr int kButtonHeight = 52;
const QColor kZoneOutline{193, 213, 232};

}  // namespace

// Screen() is static, so the initialiser list can read the screen size before the widget exists.
// The window starts hidden and only shows when the calibration calls ShowView.
CHotKeyCalDlg::CHotKeyCalDlg(CTouchDevice& device, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint),
      calibration_(device, *this, Screen().width(), Screen().height()) {
  setObjectName(QStringLiteral("hotkey-calibration-121"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setGeometry(QRect(QPoint(0, 0), Screen()));
  const QRect buttonSize(0, 0, kButtonWidth, kButtonHeight);
  auto* reset = CMybutton::Place(this, kReset, OSTREL_TR("ostrel", "重置"), buttonSize, 522);
  auto* exit = CMybutton::Place(this, kExit, OSTREL_TR("ostrel", "退出"), buttonSize, 523);
  // Reset repaints the whole window, because the zones, dots and labels can all change.
  connect(reset, &QAbstractButton::clicked, this, [this] {
    calibration_.ResetZoneCalibration();
    update();
  });
  connect(exit, &QAbstractButton::clicked, this, [this] { calibration_.ExitZoneCalibration(); });
  // The pulse timer is started here so that OnTimer2 keeps ticking for the whole life of the
  // window.
  timer2_.start(kTimer2Ms, this);
  hide();
}

CHotKeyCalDlg::~CHotKeyCalDlg() = default;

// Uses the primary screen's full geometry, not its available area, so the view covers the whole
// screen.
QSize CHotKeyCalDlg::Screen() {
  return QGuiApplication::primaryScreen()->geometry().size();
}

CMybutton* CHotKeyCalDlg::Button(int control) const {
  return findChild<CMybutton*>(CMybutton::ControlName(control), Qt::FindDirectChildrenOnly);
}

// Reads the screen again on every start, so a resolution change since construction is taken into
// account. The calibration's result code is passed back unchanged.
int CHotKeyCalDlg::StartZoneCalibration(int lock, int right, int left, int gapMm) {
  const QSize screen = Screen();
  calibration_.SetScreen(screen.width(), screen.height());
  return calibration_.StartZoneCalibration(lock, right, left, gapMm);
}

void CHotKeyCalDlg::ShowView() {
  const QSize screen = Screen();
  setGeometry(QRect(QPoint(0, 0), screen));
  // For example, on a 1920x1080 screen, x is (1920-152)/2 = 884 and y is (1080-52)/2 = 514. Exit
  // goes to 764 and reset to 1004: 240 apart, which leaves an 88-pixel gap between the two
  // 152-wide buttons.
  const int x = (screen.width() - kButtonWidth) / 2;
  const int y = (screen.height() - kButtonHeight) / 2;
  Button(kExit)->move(x - 120, y);
  Button(kReset)->move(x + 120, y);
  show();
  raise();
  activateWindow();
  // The touches come from the frame: with the built-in one, from its window.
  RaiseVirtualFrameWindows();
  // Measuring starts only after the window has been raised and the frame windows brought up.
  timer1_.start(kTimer1Ms, this);
}

void CHotKeyCalDlg::HideView() {
  timer1_.stop();
  hide();
}

// The left and right strips are kBandWidth wide at the window edges. The notice box is repainted
// only when the notice differs from shownNotice_, which paintEvent also sets.
void CHotKeyCalDlg::RepaintBands(bool left, bool right) {
  // Also called on the link's reader thread: the repaint is queued to the window's thread.
  QMetaObject::invokeMethod(
      this,
      [this, left, right] {
        if (left) update(0, 0, kBandWidth, height());
        if (right) update(width() - kBandWidth, 0, kBandWidth, height());
        const std::string notice = calibration_.View().notice;
        if (notice != shownNotice_) {
          shownNotice_ = notice;
          update(NoticeBox());
        }
      },
      Qt::QueuedConnection);
}

void CHotKeyCalDlg::ShowMessage(const std::string& text) {
  if (tell_) tell_(text);
}

void CHotKeyCalDlg::SetMessageSink(std::function<void(const std::string&)> tell) {
  tell_ = std::move(tell);
}

// For example, at a height of 1080 the box starts at 540 + 26 + 20 = 586 and is 60 tall.
QRect CHotKeyCalDlg::NoticeBox() const {
  // Below the buttons, between the two columns.
  return QRect(kBandWidth, height() / 2 + kButtonHeight / 2 + 20, width() - 2 * kBandWidth, 60);
}

// Each timer is matched by its id. Any other timer goes on to QWidget.
void CHotKeyCalDlg::timerEvent(QTimerEvent* event) {
  if (event->timerId() == timer1_.timerId()) {
    calibration_.OnTimer1();
  } else if (event->timerId() == timer2_.timerId()) {
    calibration_.OnTimer2();
  } else {
    QWidget::timerEvent(event);
  }
}

// Draws in this order: zone outlines, then dots, then labels, then the notice. The dots, which use
// antialiasing, are painted over the zones. The text goes on last.
QImage CHotKeyCalDlg::Render() const {
  QImage image = PageImage(size());
  QPainter p(&image);
  const ZoneCalibrationPicture pic = DrawZoneCalibration(calibration_.View(), width());
  p.setPen(QPen(kZoneOutline, 1));
  p.setBrush(Qt::white);
  for (const PixelRect& r : pic.zones) {
    // PixelRect's right and bottom edges are exclusive. A QRect built from two corners includes
    // both, hence the minus one.
    p.drawRect(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
  }
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kBandColour);
  for (const ZoneCalibrationPicture::Dot& d : pic.dots) {
    p.drawEllipse(QRect(d.cx - d.radius, d.cy - d.radius, 2 * d.radius, 2 * d.radius));
  }
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::black);
  p.setFont(GuiFont(16));
  for (const PixelText& t : pic.labels) {
    // Each label gets a fixed 400x30 box from its top-left point.
    DrawTextIn(p, QRect(t.x, t.y, 400, 30), Qt::AlignLeft | Qt::AlignTop,
               QString::fromStdString(t.text));
  }
  const std::string notice = calibration_.View().notice;
  if (!notice.empty()) {
    const QRect box = NoticeBox();
    const QString text = Tr(notice);
    // The notice's font is fitted to the width of the box between the two bands.
    p.setFont(FitToWidth(SongFont(20, true), text, box.width()));
    p.setPen(kWarningColour);
    DrawTextIn(p, box, Qt::AlignHCenter | Qt::AlignTop, text);
  }
  return image;
}

void CHotKeyCalDlg::paintEvent(QPaintEvent*) {
  // Recording the painted notice here stops RepaintBands from asking for the same notice box
  // again.
  shownNotice_ = calibration_.View().notice;
  QPainter painter(this);
  painter.drawImage(0, 0, Render());
}

// Escape leaves the calibration. Keys that IsEnterKey matches are accepted and go no further.
void CHotKeyCalDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    calibration_.ExitZoneCalibration();
    return;
  }
  if (IsEnterKey(event)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The close is always refused. Leaving the calibration happens only when the window is visible.
void CHotKeyCalDlg::closeEvent(QCloseEvent* event) {
  // A close from the window system leaves the frame as OSTREL_TR("ostrel", "退出") does.
  event->ignore();
  if (isVisible()) calibration_.ExitZoneCalibration();
}

}  // namespace ostrel::ui
