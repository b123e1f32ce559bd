#include "ui/diagnostics/CDrawDlg.h"

#include <QGuiApplication>
#include <QInputDevice>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTouchEvent>

#include "platform/manual_reset_event.h"
#include "ui/diagnostics/CDrawSetupDlg.h"
#include "ui/resources/pictures.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/VirtualFrameWindow.h"
#include "ui/shell/VirtualPointerOutput.h"
#include "ui/shell/drawing.h"
#include "ui/shell/translation.h"

namespace ostrel::ui {
namespace {

constexpr int kExitPicture = 523;
constexpr QSize kExitSize(152, 52);

// The built-in frame's touch screen is not one: the mouse is still a pointer of its own, and the
// mouse Qt makes of a touch is told apart by its device.
bool HasTouchScreen() {
  for (const QInputDevice* device : QInputDevice::devices()) {
    if (device->type() == QInputDevice::DeviceType::TouchScreen && !IsVirtualFrameDevice(device)) {
      return true;
    }
  }
  return false;
}

bool MouseDrawsFor(CDrawDlg::MouseInput mouse) {
  switch (mouse) {
    case CDrawDlg::MouseInput::kContact:
      return true;
    case CDrawDlg::MouseInput::kIgnored:
      return false;
    case CDrawDlg::MouseInput::kWhenNoTouchScreen:
      break;
  }
  return !HasTouchScreen();
}

QColor ToQColor(const Rgb& c) {
  return QColor(c.r, c.g, c.b);
}

DrawPoint ToDrawPoint(QPointF at) {
  const QPoint p = at.toPoint();
  return {p.x(), p.y()};
}

}  // namespace

// The worker's side: its own image, kept from frame to frame (the snapshot every new frame is
// drawn onto), and the hand-over to the window. Only one image is on its way at a time; what is
// drawn meanwhile goes with the next one.
class CDrawDlg::Canvas {
 public:
  Canvas(QSize size, QPoint exitAt, CDrawDlg* window)
      : image_(size, QImage::Format_RGB32),
        exitFace_(Picture(kExitPicture).copy(QRect(QPoint(0, 0), kExitSize))),
        exitAt_(exitAt),
        window_(window) {}

  // Worker thread.
  void Paint(const FramePlan& plan, const PenSetup& pen, bool dotsMode) {
    if (plan.resetCanvas) Reset(pen);
    if (!plan.segments.empty() || !plan.dots.empty()) Draw(plan, pen, dotsMode);
    if (plan.DrawsAnything()) dirty_ = true;
    if (dirty_ && !pending_.exchange(true)) {
      dirty_ = false;
      const QImage handed = image_;  // shared until the next frame draws
      CDrawDlg* window = window_;
      QMetaObject::invokeMethod(
          window, [window, handed] { window->ShowFrame(handed); }, Qt::QueuedConnection);
    }
  }

  // UI thread: the image has arrived.
  void Taken() { pending_ = false; }

 private:
  void Reset(const PenSetup& pen) {
    image_.fill(kPageBackground);
    QPainter p(&image_);
    if (pen.gridOn != 0 && pen.gridSize > 0) {
      p.setPen(QPen(kSeparatorColour, 1));
      for (int x = pen.gridSize; x < image_.width(); x += pen.gridSize) {
        p.drawLine(x, 0, x, image_.height());
      }
      for (int y = pen.gridSize; y < image_.height(); y += pen.gridSize) {
        p.drawLine(0, y, image_.width(), y);
      }
    }
    p.drawImage(exitAt_, exitFace_);
  }

  void Draw(const FramePlan& plan, const PenSetup& pen, bool dotsMode) {
    QPainter p(&image_);
    const QColor colour = ToQColor(pen.Colour());
    // Round ends and joins, as a wide solid pen draws; no blending, so drawing a line or a
    // disc once more leaves the image as it was.
    p.setPen(QPen(colour, pen.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const Segment& s : plan.segments) {
      if (s.from == s.to) {
        p.drawPoint(s.from.x, s.from.y);
      } else {
        p.drawLine(s.from.x, s.from.y, s.to.x, s.to.y);
      }
    }
    if (dotsMode) p.setBrush(colour);
    for (const DrawPoint& d : plan.dots) {
      p.drawEllipse(QRect(d.x - kDotRadius, d.y - kDotRadius, 2 * kDotRadius, 2 * kDotRadius));
    }
    p.drawImage(exitAt_, exitFace_);
  }

  QImage image_;
  const QImage exitFace_;
  const QPoint exitAt_;
  CDrawDlg* const window_;
  bool dirty_ = false;
  std::atomic<bool> pending_{false};
};

CDrawDlg::CDrawDlg(QWidget* parent, MouseInput mouse, DotsMemory* dots)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      dots_(dots != nullptr ? dots : &ProcessDotsMemory()),
      setup_(OpeningSetup(*dots_)),
      mouseDraws_(MouseDrawsFor(mouse)) {
  setObjectName(QStringLiteral("draw-113"));
  setWindowTitle(Tr(OSTREL_TR("ostrel", "画图")));
  setAttribute(Qt::WA_AcceptTouchEvents);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  // Modal to the window it was opened from only: the built-in frame's window stays in reach, so
  // its finger pad can draw.
  setWindowModality(Qt::WindowModal);

  // Without a window manager a full-screen request may be ignored: the geometry is the
  // screen's either way.
  QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
  const QRect full = screen->geometry();
  setGeometry(full);
  setWindowState(windowState() | Qt::WindowFullScreen);

  const QPoint exitAt(full.width() / 2 - 76, full.height() / 2 - 26);
  exit_ = new CMybutton(kExit, Tr(OSTREL_TR("ostrel", "退出")), this);
  exit_->setGeometry(QRect(exitAt, kExitSize));
  exit_->SetSkin(kExitPicture, kExitSize.height(), kExitSize.width());
  exit_->setFocusPolicy(Qt::NoFocus);  // every key goes to the test
  connect(exit_, &CMybutton::clicked, this, &CDrawDlg::Exit);

  canvas_ = std::make_unique<Canvas>(full.size(), exitAt, this);
  loop_ = std::make_unique<DrawWorker>(inbox_, setup_, dots_->dotsMode);
  worker_ = std::thread([this] {
    loop_->Run([this](const FramePlan& plan, const PenSetup& pen,
                      bool dotsMode) { canvas_->Paint(plan, pen, dotsMode); },
               WorkerStoppedEvent());
  });
}

CDrawDlg::~CDrawDlg() {
  StopWorker();
}

int CDrawDlg::Run(QWidget* parent) {
  // A hotkey pressed in the test ("画图" by Alt+A) finds it open: one test at a time.
  static bool open = false;
  if (open) return QDialog::Rejected;
  open = true;
  int result = QDialog::Rejected;
  {
    CDrawDlg test(parent);
    result = test.exec();
  }
  open = false;
  return result;
}

void CDrawDlg::ClearDrawing() {
  inbox_.Clear();
}

void CDrawDlg::OpenSetup() {
  CDrawSetupDlg box(setup_, this);
  if (box.exec() != QDialog::Accepted) return;
  if (AcceptSetup(setup_, box.Setup(), *dots_)) inbox_.NewPen(setup_, dots_->dotsMode);
}

void CDrawDlg::ToggleDotsMode() {
  ToggleDots(setup_, *dots_);
  inbox_.NewPen(setup_, dots_->dotsMode);
}

void CDrawDlg::Exit() {
  accept();
}

void CDrawDlg::done(int result) {
  StopWorker();
  QDialog::done(result);
}

void CDrawDlg::setVisible(bool visible) {
  QDialog::setVisible(visible);
  if (visible) RaiseVirtualFrameWindows();
}

void CDrawDlg::StopWorker() {
  if (!worker_.joinable()) return;
  StopDrawWorker(inbox_, WorkerStoppedEvent());
  // The event is shared with the signal views' workers; the join makes sure it was ours.
  worker_.join();
}

bool CDrawDlg::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      OnTouch(static_cast<QTouchEvent*>(event));
      event->accept();
      return true;
    default:
      return QDialog::event(event);
  }
}

// The page takes every touch, so the button under a finger is pressed from here: it is down
// while the finger is on it and ends the test when the finger lifts there, as a click would.
bool CDrawDlg::OnExitContact(const QEventPoint& point) {
  const bool on = exit_->geometry().contains(point.position().toPoint());
  if (point.state() != QEventPoint::Released) {
    exit_->setDown(on);
    return false;
  }
  exit_->setDown(false);
  exitContact_.reset();
  if (on) Exit();
  return on;
}

void CDrawDlg::OnTouch(QTouchEvent* event) {
  if (event->type() == QEvent::TouchCancel) {
    // The contacts are gone without their own release: each ends where it was last seen.
    for (const auto& [id, at] : lastPositions_) Send(id, at, TouchPhase::kUp);
    lastPositions_.clear();
    exitContact_.reset();
    exit_->setDown(false);
    return;
  }
  for (const QEventPoint& point : event->points()) {
    const int id = point.id();
    if (point.state() == QEventPoint::Pressed && !exitContact_ &&
        exit_->geometry().contains(point.position().toPoint())) {
      exitContact_ = id;
    }
    if (exitContact_ == id) {
      if (OnExitContact(point)) return;
      continue;
    }
    switch (point.state()) {
      case QEventPoint::Pressed:
        lastPositions_[id] = point.position();
        Send(id, point.position(), TouchPhase::kDown);
        break;
      case QEventPoint::Updated:
        lastPositions_[id] = point.position();
        Send(id, point.position(), TouchPhase::kMove);
        break;
      case QEventPoint::Released:
        Send(id, point.position(), TouchPhase::kUp);
        lastPositions_.erase(id);
        break;
      default:
        // A stationary point has not moved and may not even carry its position.
        break;
    }
  }
}

void CDrawDlg::Send(std::int64_t contact, QPointF at, TouchPhase phase) {
  inbox_.Touch({contact, ToDrawPoint(at), phase});
}

void CDrawDlg::mousePressEvent(QMouseEvent* event) {
  if (mouseDraws_ && event->button() == Qt::LeftButton &&
      event->deviceType() == QInputDevice::DeviceType::Mouse) {
    mouseDown_ = true;
    Send(kMouseContact, event->position(), TouchPhase::kDown);
    event->accept();
    return;
  }
  QDialog::mousePressEvent(event);
}

void CDrawDlg::mouseMoveEvent(QMouseEvent* event) {
  if (mouseDown_ && (event->buttons() & Qt::LeftButton) != 0) {
    Send(kMouseContact, event->position(), TouchPhase::kMove);
    event->accept();
    return;
  }
  QDialog::mouseMoveEvent(event);
}

void CDrawDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (mouseDown_ && event->button() == Qt::LeftButton) {
    mouseDown_ = false;
    Send(kMouseContact, event->position(), TouchPhase::kUp);
    event->accept();
    return;
  }
  QDialog::mouseReleaseEvent(event);
}

// Every key-down stays with the test.
void CDrawDlg::keyPressEvent(QKeyEvent* event) {
  event->accept();
  switch (event->key()) {
    case Qt::Key_Escape:
      Exit();
      break;
    case Qt::Key_C:
      ClearDrawing();
      break;
    case Qt::Key_X:
      OpenSetup();
      break;
    case Qt::Key_Z:
      ToggleDotsMode();
      break;
    default:
      break;
  }
}

void CDrawDlg::ShowFrame(const QImage& image) {
  frame_ = image;
  canvas_->Taken();
  update();
}

void CDrawDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (frame_.isNull()) {
    painter.fillRect(rect(), kPageBackground);
  } else {
    painter.drawImage(0, 0, frame_);
  }
}

}  // namespace ostrel::ui
