/*
 * A tool window drives a simulated touch frame through VirtualFrameControl. Buttons unplug,
 * replug, restart or step to the next board, a list switches profile, and further rows kill lamp
 * ranges, set a channel or axis fault and toggle six pen-box slots. FingerPadView draws the frame
 * to scale and turns left-button drags into a finger on the glass. It lifts the finger on release,
 * on hide, or when a modal box blocks the window. The status line is rebuilt every 250 ms and
 * after each change, and an application-wide event filter keeps this window's transient parent on
 * the topmost full-screen view.
 */
#include "ui/shell/VirtualFrameWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QTimerEvent>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "app/finger_pad.h"
#include "app/virtual_frame_control.h"
#include "ui/shell/VirtualPointerOutput.h"
#include "ui/shell/full_screen_view.h"
#include "ui/shell/translation.h"
#include "virtualframe/virtual_profile.h"

namespace ostrel::ui {

namespace {

constexpr int kRefreshMs = 250;
// While fingers are down the picture follows them this often.
constexpr int kFingerRepaintMs = 40;
// The smallest drawn finger size, so that thin fingers stay visible on a small pad.
constexpr double kMinFingerPixels = 10.0;

// The frame drawn to scale; the left button pressed and dragged on it is a finger.
class FingerPadView : public QWidget {
 public:
  // control and diameter are held by reference, so both must outlive the view. The parent is
  // filtered so that a block of the window can lift the finger.
  FingerPadView(VirtualFrameControl& control, const QDoubleSpinBox& diameter,
                std::function<void()> lifted, QWidget* parent)
      : QWidget(parent), control_(control), diameter_(diameter), lifted_(std::move(lifted)) {
    setObjectName(QStringLiteral("finger-pad"));
    setMinimumSize(360, 230);
    setCursor(Qt::CrossCursor);
    parent->installEventFilter(this);
  }

 protected:
  // A modal box of the tool (a calibration view's question) blocks this window: the release
  // would never come, so the finger lifts, as a hand leaves the glass to answer.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parentWidget() && event->type() == QEvent::WindowBlocked && finger_) {
      LiftFinger();
      update();
    }
    return QWidget::eventFilter(watched, event);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Any finger still down is lifted first, so the mouse never has more than one finger on the
    // glass.
    LiftFinger();
    auto frame = control_.Frame();
    const FingerPad pad(frame->Geometry(), width(), height());
    // With no usable scale there is nothing to map the press onto, so it does nothing.
    if (pad.Scale() <= 0) return;
    const auto at = pad.ToGlass(event->position().x(), event->position().y());
    // PutFinger may return no id. The frame is remembered, and the repaint timer started, only
    // when a finger was put.
    finger_ = frame->PutFinger(at, diameter_.value());
    if (finger_) {
      frame_ = frame;
      repaint_.start(kFingerRepaintMs, this);
    }
    update();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // Moves go to the frame the finger was put on, through the weak pointer. If that frame is gone
    // or no finger is down, the move is passed on to QWidget.
    auto frame = frame_.lock();
    if (!finger_ || !frame) return QWidget::mouseMoveEvent(event);
    const FingerPad pad(frame->Geometry(), width(), height());
    frame->MoveFinger(*finger_, pad.ToGlass(event->position().x(), event->position().y()));
    update();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    LiftFinger();
    update();
    // lifted_ is called after every left-button release, even when no finger was down.
    lifted_();
  }
  void timerEvent(QTimerEvent* event) override {
    if (event->timerId() != repaint_.timerId()) return QWidget::timerEvent(event);
    update();
    // The timer stops only once no mouse finger is down and the current frame reports its fingers
    // idle.
    if (!finger_ && control_.Frame()->FingersIdle()) repaint_.stop();
  }
  void hideEvent(QHideEvent*) override { LiftFinger(); }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(241, 248, 252));
    auto frame = control_.Frame();
    const FingerPad pad(frame->Geometry(), width(), height());
    if (pad.Scale() <= 0) return;
    const PadRect o = pad.Outline();
    const PadRect s = pad.SensedArea();
    p.fillRect(QRectF(o.x, o.y, o.width, o.height), QColor(33, 33, 33));
    p.fillRect(QRectF(s.x, s.y, s.width, s.height), QColor(255, 255, 255));
    p.setPen(QPen(QColor(25, 134, 199), 1.5));
    p.setBrush(QColor(25, 134, 199, 90));
    for (const vf::Finger& f : frame->FingersDown()) {
      double x = 0;
      double y = 0;
      pad.ToPad(f.centre, x, y);
      // Example: an 8 mm finger at a scale of 3 pixels per mm is drawn 24 pixels across, radius
      // 12. At a scale of 1 it is raised to the 10-pixel minimum, radius 5.
      const double r = std::max(f.diameterMm * pad.Scale(), kMinFingerPixels) / 2.0;
      p.drawEllipse(QPointF(x, y), r, r);
    }
    // Scripted fingers move by themselves: follow them until the glass is clear.
    if (!frame->FingersIdle() && !repaint_.isActive()) repaint_.start(kFingerRepaintMs, this);
  }

 private:
  void LiftFinger() {
    // This does nothing when no finger is down or the frame has gone, and both fields are cleared
    // either way.
    if (auto frame = frame_.lock(); frame && finger_) frame->LiftFinger(*finger_);
    finger_.reset();
    frame_.reset();
  }

  VirtualFrameControl& control_;
  const QDoubleSpinBox& diameter_;
  const std::function<void()> lifted_;
  std::weak_ptr<vf::VirtualFrame> frame_;  // where the finger was put
  // The id PutFinger returned; empty while no mouse finger is down.
  std::optional<int> finger_;
  QBasicTimer repaint_;
};

}  // namespace

VirtualFrameWindow::VirtualFrameWindow(VirtualFrameControl& control, QWidget* parent)
    : QWidget(parent, Qt::Tool), control_(control) {
  setObjectName(QStringLiteral("virtual-frame"));
  setWindowTitle(Tr(OSTREL_TR("ostrel", "Virtual frame")));

  auto* layout = new QGridLayout(this);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  layout->addWidget(status_, 0, 0, 1, 3);

  auto* unplug = new QPushButton(Tr(OSTREL_TR("ostrel", "Unplug")), this);
  unplug->setObjectName(QStringLiteral("unplug"));
  auto* replug = new QPushButton(Tr(OSTREL_TR("ostrel", "Plug in")), this);
  replug->setObjectName(QStringLiteral("replug"));
  auto* restart = new QPushButton(Tr(OSTREL_TR("ostrel", "Restart into boot loader")), this);
  restart->setObjectName(QStringLiteral("restart"));
  layout->addWidget(unplug, 1, 0);
  layout->addWidget(replug, 1, 1);
  layout->addWidget(restart, 1, 2);
  auto* nextBoard = new QPushButton(Tr(OSTREL_TR("ostrel", "Next board (boot loader)")), this);
  nextBoard->setObjectName(QStringLiteral("next-board"));
  layout->addWidget(new QLabel(Tr(OSTREL_TR("ostrel", "Production line")), this), 6, 0);
  layout->addWidget(nextBoard, 6, 2);

  profiles_ = new QComboBox(this);
  profiles_->setObjectName(QStringLiteral("profiles"));
  for (const std::string& name : vf::BuiltInProfileNames()) {
    profiles_->addItem(QString::fromStdString(name));
  }
  // Selects the profile the frame uses now; a name not in the built-in list leaves the box on its
  // first entry.
  profiles_->setCurrentText(QString::fromStdString(control_.Frame()->ProfileName()));
  auto* use = new QPushButton(Tr(OSTREL_TR("ostrel", "Use profile")), this);
  use->setObjectName(QStringLiteral("use-profile"));
  layout->addWidget(new QLabel(Tr(OSTREL_TR("ostrel", "Profile")), this), 2, 0);
  layout->addWidget(profiles_, 2, 1);
  layout->addWidget(use, 2, 2);

  // Lamps: a range that goes dark, as a broken board does.
  lampAxis_ = new QComboBox(this);
  lampAxis_->setObjectName(QStringLiteral("lamp-axis"));
  lampAxis_->addItems({QStringLiteral("X"), QStringLiteral("Y")});
  lampSide_ = new QComboBox(this);
  lampSide_->setObjectName(QStringLiteral("lamp-side"));
  lampSide_->addItems({Tr(OSTREL_TR("ostrel", "sender")), Tr(OSTREL_TR("ostrel", "receiver"))});
  lampFirst_ = new QSpinBox(this);
  lampFirst_->setObjectName(QStringLiteral("lamp-first"));
  lampLast_ = new QSpinBox(this);
  lampLast_->setObjectName(QStringLiteral("lamp-last"));
  // Lamp numbers go from 0 to 4095. The last one defaults to 4, so Kill lamps first covers lamps 0
  // through 4.
  for (QSpinBox* box : {lampFirst_, lampLast_}) box->setRange(0, 4095);
  lampLast_->setValue(4);
  auto* kill = new QPushButton(Tr(OSTREL_TR("ostrel", "Kill lamps")), this);
  kill->setObjectName(QStringLiteral("kill-lamps"));
  auto* restore = new QPushButton(Tr(OSTREL_TR("ostrel", "Restore lamps")), this);
  restore->setObjectName(QStringLiteral("restore-lamps"));
  auto* lamps = new QHBoxLayout;
  lamps->addWidget(lampAxis_);
  lamps->addWidget(lampSide_);
  lamps->addWidget(lampFirst_);
  lamps->addWidget(lampLast_);
  layout->addWidget(new QLabel(Tr(OSTREL_TR("ostrel", "Lamps (0-based)")), this), 3, 0);
  layout->addLayout(lamps, 3, 1);
  auto* lampButtons = new QHBoxLayout;
  lampButtons->addWidget(kill);
  lampButtons->addWidget(restore);
  layout->addLayout(lampButtons, 3, 2);

  fault_ = new QComboBox(this);
  fault_->setObjectName(QStringLiteral("fault"));
  // SetFault decodes these indexes: 0 is none, 1 to 3 a channel, 4 X blocked and 5 Y blocked.
  fault_->addItems({Tr(OSTREL_TR("ostrel", "none")), Tr(OSTREL_TR("ostrel", "channel 1")),
                    Tr(OSTREL_TR("ostrel", "channel 2")), Tr(OSTREL_TR("ostrel", "channel 3")),
                    Tr(OSTREL_TR("ostrel", "X blocked")), Tr(OSTREL_TR("ostrel", "Y blocked"))});
  layout->addWidget(new QLabel(Tr(OSTREL_TR("ostrel", "Fault")), this), 4, 0);
  layout->addWidget(fault_, 4, 1);

  auto* pens = new QHBoxLayout;
  const auto slots = control_.Frame()->PenBox();
  // Each of the six checkboxes starts from the frame's current pen box, and each toggle rewrites
  // only its own slot.
  for (int slot = 0; slot < 6; ++slot) {
    auto* pen = new QCheckBox(QString::number(slot + 1), this);
    pen->setObjectName(QStringLiteral("pen-%1").arg(slot + 1));
    pen->setChecked(slots[static_cast<std::size_t>(slot)] != 0);
    connect(pen, &QCheckBox::toggled, this, [this, slot](bool on) { SetPenSlot(slot, on); });
    pens->addWidget(pen);
  }
  layout->addWidget(new QLabel(Tr(OSTREL_TR("ostrel", "Pen box slots")), this), 5, 0);
  layout->addLayout(pens, 5, 1, 1, 2);

  diameter_ = new QDoubleSpinBox(this);
  diameter_->setObjectName(QStringLiteral("finger-diameter"));
  diameter_->setRange(1.0, 40.0);
  diameter_->setDecimals(1);
  diameter_->setSingleStep(1.0);
  diameter_->setSuffix(QStringLiteral(" mm"));
  diameter_->setValue(vf::kDefaultFingerDiameterMm);
  layout->addWidget(new QLabel(Tr(OSTREL_TR("ostrel", "Finger (press and drag below)")), this), 7,
                    0);
  layout->addWidget(diameter_, 7, 1);
  pad_ = new FingerPadView(
      control_, *diameter_, [this] { GiveKeysBack(); }, this);
  layout->addWidget(pad_, 8, 0, 1, 3);
  // The mouse here is the finger: the pointer the frame then moves leaves this window alone.
  setProperty(kIgnoresVirtualPointer, true);
  // Remembers the last focused window that is neither this one nor a window transient to it, as
  // the target for GiveKeysBack.
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
    if (focus != nullptr && focus != windowHandle() && focus->transientParent() != windowHandle()) {
      keysTo_ = focus;
    }
  });

  connect(kill, &QPushButton::clicked, this, [this] {
    KillLamps(lampAxis_->currentIndex(), lampSide_->currentIndex(), lampFirst_->value(),
              lampLast_->value());
  });
  connect(restore, &QPushButton::clicked, this, &VirtualFrameWindow::RestoreLamps);
  connect(fault_, &QComboBox::currentIndexChanged, this, &VirtualFrameWindow::SetFault);
  connect(unplug, &QPushButton::clicked, this, &VirtualFrameWindow::Unplug);
  connect(replug, &QPushButton::clicked, this, &VirtualFrameWindow::Replug);
  connect(restart, &QPushButton::clicked, this, &VirtualFrameWindow::Restart);
  connect(nextBoard, &QPushButton::clicked, this, &VirtualFrameWindow::NextBoard);
  connect(use, &QPushButton::clicked, this, [this] { UseProfile(profiles_->currentText()); });

  Refresh();
  refresh_.start(kRefreshMs, this);
  // An application-wide filter: eventFilter sees the show, hide and expose events of every object.
  qApp->installEventFilter(this);
}

// Example: with the main frame ending at x 1005 and top 0, a 340 × 500 window and an available
// area of 0 to 1365 by 0 to 767, x is 1014 and stays below the limit 1026, and y is 0. The right
// and bottom limits are applied first and the left and top ones last, so a window larger than the
// area keeps to its top-left corner.
QPoint PlaceBeside(const QRect& main, const QSize& size, const QRect& available) {
  constexpr int kGap = 8;
  int x = main.right() + 1 + kGap;
  x = std::min(x, available.right() + 1 - size.width());
  x = std::max(x, available.left());
  int y = std::max(main.top(), available.top());
  y = std::min(y, available.bottom() + 1 - size.height());
  y = std::max(y, available.top());
  return {x, y};
}

void VirtualFrameWindow::ShowBeside(QWidget* main) {
  main_ = main;
  adjustSize();
  // create makes the native window, so windowHandle and frameGeometry exist before the first
  // placement.
  create();
  const auto place = [this] {
    if (main_ == nullptr) return;
    const QScreen* screen = main_->screen();
    if (screen == nullptr) return;
    // The window manager's frame, once it has one; a title bar's worth before.
    QSize framed = frameGeometry().size();
    if (framed == size()) framed += QSize(0, 30);
    const QPoint at = PlaceBeside(main_->frameGeometry(), framed, screen->availableGeometry());
    move(at);
  };
  place();
  show();
  // Framed by the window manager only now: placed again with the frame's real size.
  QTimer::singleShot(200, this, place);
}

bool VirtualFrameWindow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType() &&
      watched != this) {
    auto* w = static_cast<QWidget*>(watched);
    // Only other top-level windows count: a full-screen view's show moves it to the end of views_,
    // which is the top, and any window's hide removes it.
    if (w->isWindow() && (type == QEvent::Hide || IsFullScreenView(w))) {
      std::erase_if(views_, [w](const QPointer<QWidget>& v) { return v.isNull() || v == w; });
      if (type == QEvent::Show) views_.emplace_back(w);
      // A view is told of its show before it is on the screen: the tool takes this window for
      // its child at once (a box modal to the view does not block it), and the window system
      // once the view is there. A view that hides has gone for both.
      FollowViews(type == QEvent::Hide ? w : nullptr, type == QEvent::Hide);
    }
  } else if (type == QEvent::Expose && !views_.empty() && !views_.back().isNull() &&
             watched == views_.back()->windowHandle()) {
    // The top view's native window is exposed, so it is on screen now and the window system can be
    // told.
    FollowViews(nullptr, true);
  }
  return QWidget::eventFilter(watched, event);
}

// Drops views that are deleted, leaving or hidden, then makes the topmost remaining view's native
// window the transient parent, or clears it. While this window is hidden the parent is only
// recorded; while it is shown, either a raise is enough or the window is shown again so the window
// system reads the new parent.
void VirtualFrameWindow::FollowViews(const QWidget* leaving, bool tellWindowSystem) {
  std::erase_if(views_, [leaving](const QPointer<QWidget>& v) {
    return v.isNull() || v == leaving || !v->isVisible();
  });
  // Over the pages it is a window like any other, which the main window may cover.
  QWidget* top = views_.empty() ? nullptr : views_.back().data();
  QWindow* over = top != nullptr ? top->windowHandle() : nullptr;
  QWindow* mine = windowHandle();
  // Nothing can be set before the native window exists, that is, before ShowBeside has called
  // create.
  if (mine == nullptr) return;
  mine->setTransientParent(over);
  if (!isVisible()) {
    toldOver_ = over;
    return;
  }
  if (!tellWindowSystem || toldOver_ == over) {
    raise();
    return;
  }
  // The window system reads a transient parent when the window is shown.
  const QPoint at = pos();
  hide();
  // Hiding can lose the position, so the window is put back where it was before it is shown again.
  move(at);
  show();
  raise();
  toldOver_ = over;
}

void VirtualFrameWindow::Unplug() {
  // Each action refreshes at once instead of waiting for the timer.
  control_.Unplug();
  Refresh();
}

void VirtualFrameWindow::Replug() {
  control_.Replug();
  Refresh();
}

void VirtualFrameWindow::Restart() {
  control_.Restart();
  Refresh();
}

void VirtualFrameWindow::NextBoard() {
  control_.Frame()->NextBoard();
  Refresh();
}

bool VirtualFrameWindow::UseProfile(const QString& name) {
  std::string error;
  // Returns whether SwitchProfile accepted the name. Its error, or an empty text on success,
  // becomes lastError_.
  const bool ok = control_.SwitchProfile(name.toStdString(), &error);
  lastError_ = ok ? QString() : QString::fromStdString(error);
  Refresh();
  return ok;
}

bool VirtualFrameWindow::KillLamps(int axis, int side, int first, int last) {
  std::string error;
  // The axis and side are the list indexes (0 for X or sender, 1 for Y or receiver), narrowed to
  // bytes; the lamp numbers are narrowed to 16 bits.
  const bool ok = control_.Frame()->KillLamps(
      static_cast<std::uint8_t>(axis), static_cast<std::uint8_t>(side),
      static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(last), &error);
  lastError_ = ok ? QString() : QString::fromStdString(error);
  Refresh();
  return ok;
}

void VirtualFrameWindow::RestoreLamps() {
  control_.Frame()->RestoreAllLamps();
  // Restoring always counts as a success, so it clears any earlier error.
  lastError_.clear();
  Refresh();
}

void VirtualFrameWindow::SetFault(int fault) {
  auto frame = control_.Frame();
  // Each choice replaces the whole fault state. Example: index 2 sets channel fault 2 and unblocks
  // both axes; index 4 clears the channel fault and blocks axis 0 only.
  frame->SetChannelFault(static_cast<std::uint8_t>(fault >= 1 && fault <= 3 ? fault : 0));
  frame->SetAxisBlocked(0, fault == 4);
  frame->SetAxisBlocked(1, fault == 5);
}

void VirtualFrameWindow::SetPenSlot(int slot, bool present) {
  auto frame = control_.Frame();
  auto slots = frame->PenBox();
  // The whole pen box is read, one slot is changed, and the box is written back.
  slots[static_cast<std::size_t>(slot)] = present ? 1 : 0;
  frame->SetPenBox(slots);
}

void VirtualFrameWindow::SetFingerDiameter(double mm) {
  // The pad reads the diameter at each press, so the change applies to the next finger, not one
  // already down.
  diameter_->setValue(mm);
}

QString VirtualFrameWindow::StatusText() const {
  const auto frame = control_.Frame();
  QString profile = QString::fromStdString(frame->ProfileName());
  // Board 1 is left out, so a suffix such as "(board 2)" appears only from the second board on.
  if (const auto board = frame->BoardNumber(); board > 1) {
    profile = Tr(OSTREL_TR("ostrel", "%1 (board %2)")).arg(profile).arg(board);
  }
  QString text;
  if (!frame->Present()) {
    text = Tr(OSTREL_TR("ostrel", "Profile %1: unplugged")).arg(profile);
  } else {
    const bool loader = frame->Mode() == vf::FrameMode::kBootLoader;
    text = Tr(OSTREL_TR("ostrel", "Profile %1: %2 on the bus"))
               .arg(profile, loader ? Tr(OSTREL_TR("ostrel", "boot loader"))
                                    : Tr(OSTREL_TR("ostrel", "application")));
  }
  // The last refused change stays in view until the next one goes through.
  if (!lastError_.isEmpty()) text += QStringLiteral(" — ") + lastError_;
  return text;
}

// A finger on the glass is not a click on the tool: the window the keys were in before the
// mouse came here (a full-screen view, the drawing test) gets them back, so its keys work. A
// window manager may raise what it activates: this window goes back above it.
void VirtualFrameWindow::GiveKeysBack() {
  // Does nothing if no window was remembered or that window is hidden.
  if (keysTo_ == nullptr || !keysTo_->isVisible()) return;
  keysTo_->requestActivate();
  raise();
}

void VirtualFrameWindow::Refresh() {
  status_->setText(StatusText());
  // The pad is repainted as well, so a change of profile or plug state shows there at once.
  pad_->update();
}

void VirtualFrameWindow::timerEvent(QTimerEvent* event) {
  if (event->timerId() == refresh_.timerId()) {
    Refresh();
    return;
  }
  QWidget::timerEvent(event);
}

void RaiseVirtualFrameWindows() {
  // Raises each visible VirtualFrameWindow among the application's top-level widgets; hidden ones
  // are left as they are.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<VirtualFrameWindow*>(w) != nullptr && w->isVisible()) w->raise();
  }
}

}  // namespace ostrel::ui
