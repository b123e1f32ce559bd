/*
 * Builds the signal page's control panel from tables and keeps it in step with a SignalPanel. Each
 * control gets an object name made from its control id, and Button and Box find it again by that
 * name. So CreateControls must run before ReadControls or WriteControls, which the constructor
 * ensures. Each click goes through Run: the box states are copied into the panel's PanelControls,
 * a SignalPanel handler runs, then the values are copied back and the boxes recoloured. The panel
 * calls back through SignalPanelHost to enable Start, open the drawing test and pause.
 */
#include "ui/diagnostics/ColumnSelectDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPainter>
#include <QRadioButton>
#include <QThread>
#include <algorithm>

#include "ui/diagnostics/CColumnNormalDlg.h"
#include "ui/diagnostics/CDrawDlg.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/dialog_keys.h"
#include "ui/shell/drawing.h"
#include "ui/shell/page_geometry.h"
#include "ui/shell/painted_text.h"
#include "ui/shell/translation.h"

namespace ostrel::ui {

namespace {

// Recolour uses these two: unchecked boxes get the first, checked ones the second.
const QColor kBoxColour(250, 138, 18);
const QColor kCheckedColour(92, 193, 24);
constexpr int kBoxLeft = 21;
constexpr int kBoxWidth = 102;
constexpr int kBoxHeight = 18;
// The boxes may grow to their text up to the panel's right-hand line.
constexpr int kBoxRightLimit = 146;

// The boxes, one column of one width: as wide as the widest text needs, at least the panel's
// standard width.
void FitBoxes(const QList<QAbstractButton*>& boxes) {
  // For example, a widest hint of 130 gives min(130, 146 - 21) = 125; if every hint is under 102,
  // all boxes stay 102 wide.
  int needed = kBoxWidth;
  for (const QAbstractButton* box : boxes) needed = std::max(needed, box->sizeHint().width());
  for (QAbstractButton* box : boxes) {
    box->setGeometry(kBoxLeft, box->y(), std::min(needed, kBoxRightLimit - kBoxLeft), kBoxHeight);
  }
}

// control names the widget; mode is both its id in the button group and the value compared with
// radioIndex.
struct Radio {
  int control;
  int mode;
  int y;
  bool shown;
};
// Only Middle is offered; the others stay as hidden controls of the group.
constexpr Radio kRadios[] = {
    {ColumnSelectDlg::kForward2, kModeForward2, 30, false},
    {ColumnSelectDlg::kForward1, kModeForward1, 52, false},
    {ColumnSelectDlg::kMiddle, kModeMiddle, 74, true},
    {ColumnSelectDlg::kBehind1, kModeBehind1, 96, false},
    {ColumnSelectDlg::kBehind2, kModeBehind2, 118, false},
};

struct Check {
  int control;
  const char* caption;
  int y;
  bool shown;
};
// Hidden rows are still created, so Box finds them by name and their values still pass through
// ReadControls and WriteControls.
constexpr Check kChecks[] = {
    {ColumnSelectDlg::kTouchEn, OSTREL_TR("ostrel", "TouchEN"), 175, true},
    {ColumnSelectDlg::kValue, OSTREL_TR("ostrel", "Value"), 197, true},
    {ColumnSelectDlg::kPower, OSTREL_TR("ostrel", "Power"), 219, true},
    {ColumnSelectDlg::kFluctuation, OSTREL_TR("ostrel", "Fluctuation"), 241, true},
    {ColumnSelectDlg::kStandard, OSTREL_TR("ostrel", "Standard"), 263, false},
    {ColumnSelectDlg::kShowAll, OSTREL_TR("ostrel", "ShowAll"), 285, false},
    {ColumnSelectDlg::kLedOn, OSTREL_TR("ostrel", "LED_ON"), 307, false},
};

struct Push {
  int control;
  const char* caption;
  int y;
  int strip;
};
// strip is the picture-strip id handed to CMybutton::Place for the button's face.
constexpr Push kPushes[] = {
    {ColumnSelectDlg::kDraw, OSTREL_TR("ostrel", "画图"), 371, 535},
    {ColumnSelectDlg::kInitPower, OSTREL_TR("ostrel", "初始化"), 413, 517},
    {ColumnSelectDlg::kStart, OSTREL_TR("ostrel", "开始"), 455, 515},
    {ColumnSelectDlg::kStop, OSTREL_TR("ostrel", "停止"), 497, 516},
    {ColumnSelectDlg::kAutoTest, OSTREL_TR("ostrel", "AutoTest"), 539, 616},
};

// Button, Box and CreateControls all rely on this name to match a widget to its control id.
QString Name(int control) {
  return CMybutton::ControlName(control);
}

}  // namespace

// The controls are written straight after creation, so they start from the panel's current values.
ColumnSelectDlg::ColumnSelectDlg(CTouchDevice* device, QWidget* parent)
    : CPageDlg(QStringLiteral("page-106"), kControlPanelRect.size(), parent),
      panel_(device, *this) {
  CreateControls();
  WriteControls();
}

void ColumnSelectDlg::SetView(CColumnNormalDlg* view) {
  view_ = view;
  // Passing null clears the panel's scan as well as the view.
  panel_.SetView(view != nullptr ? &view->Scan() : nullptr);
}

void ColumnSelectDlg::CreateControls() {
  const QFont font = SongFont(18);
  auto* group = new QButtonGroup(this);
  for (const Radio& r : kRadios) {
    auto* radio = new QRadioButton(Tr(ScanModeAt(r.mode).caption), this);
    radio->setObjectName(Name(r.control));
    radio->setGeometry(kBoxLeft, r.y, kBoxWidth, kBoxHeight);
    radio->setFont(font);
    radio->setBackgroundRole(QPalette::Window);  // the brush is the palette's window colour
    radio->setAutoFillBackground(true);
    radio->setVisible(r.shown);
    group->addButton(radio, r.mode);
    // Any radio click re-reads all of them, so radioIndex takes the mode of whichever one is
    // checked.
    connect(radio, &QRadioButton::clicked, this, [this] { Run(&SignalPanel::OnModeRadio); });
  }
  for (const Check& c : kChecks) {
    auto* box = new QCheckBox(Tr(c.caption), this);
    box->setObjectName(Name(c.control));
    box->setGeometry(kBoxLeft, c.y, kBoxWidth, kBoxHeight);
    box->setFont(font);
    box->setBackgroundRole(QPalette::Window);
    box->setAutoFillBackground(true);
    box->setVisible(c.shown);
    const int control = c.control;
    // Three boxes have their own panel handlers; a click on any other box reaches the panel
    // through OnDisplayBox.
    connect(box, &QCheckBox::clicked, this, [this, control] {
      switch (control) {
        case kTouchEn:
          OnTouchEn();
          break;
        case kShowAll:
          OnShowAll();
          break;
        case kLedOn:
          OnLedOn();
          break;
        default:
          Run(&SignalPanel::OnDisplayBox);
      }
    });
  }
  // Only radios and check boxes are collected: image buttons are skipped, so FitBoxes widens just
  // that column.
  QList<QAbstractButton*> boxes;
  for (QAbstractButton* b : findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
    if (qobject_cast<CMybutton*>(b) == nullptr) boxes.append(b);
  }
  FitBoxes(boxes);
  for (const Push& p : kPushes) {
    // Each image button is 128 by 34 at x 10.
    CMybutton* button = CMybutton::Place(this, p.control, p.caption, {10, p.y, 128, 34}, p.strip);
    const int control = p.control;
    connect(button, &CMybutton::clicked, this, [this, control] {
      switch (control) {
        case kDraw:
          OnDraw();
          break;
        case kInitPower:
          OnInitPower();
          break;
        case kStart:
          OnStart();
          break;
        case kStop:
          OnStop();
          break;
        case kAutoTest:
          OnAutoTest();
          break;
        default:
          break;
      }
    });
  }
}

CMybutton* ColumnSelectDlg::Button(int control) const {
  return findChild<CMybutton*>(Name(control), Qt::FindDirectChildrenOnly);
}

QAbstractButton* ColumnSelectDlg::Box(int control) const {
  return findChild<QAbstractButton*>(Name(control), Qt::FindDirectChildrenOnly);
}

void ColumnSelectDlg::ReadControls() {
  PanelControls& c = panel_.Controls();
  for (const Radio& r : kRadios) {
    // If no radio is checked, radioIndex keeps its previous value.
    if (Box(r.control)->isChecked()) c.radioIndex = r.mode;
  }
  c.checkValue = Box(kValue)->isChecked() ? 1 : 0;
  c.checkFluctuation = Box(kFluctuation)->isChecked() ? 1 : 0;
  c.checkPower = Box(kPower)->isChecked() ? 1 : 0;
  c.checkStandard = Box(kStandard)->isChecked() ? 1 : 0;
  c.checkLedOn = Box(kLedOn)->isChecked() ? 1 : 0;
  c.checkShowAll = Box(kShowAll)->isChecked() ? 1 : 0;
  c.checkTouchEn = Box(kTouchEn)->isChecked() ? 1 : 0;
}

void ColumnSelectDlg::WriteControls() {
  const PanelControls& c = panel_.Controls();
  for (const Radio& r : kRadios) Box(r.control)->setChecked(r.mode == c.radioIndex);
  Box(kValue)->setChecked(c.checkValue != 0);
  Box(kFluctuation)->setChecked(c.checkFluctuation != 0);
  Box(kPower)->setChecked(c.checkPower != 0);
  Box(kStandard)->setChecked(c.checkStandard != 0);
  Box(kLedOn)->setChecked(c.checkLedOn != 0);
  Box(kShowAll)->setChecked(c.checkShowAll != 0);
  Box(kTouchEn)->setChecked(c.checkTouchEn != 0);
  // The boxes are recoloured after every write, so their colour always follows the state just
  // written.
  Recolour();
}

// Orange boxes, green once checked.
void ColumnSelectDlg::Recolour() {
  for (QAbstractButton* b : findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
    if (qobject_cast<CMybutton*>(b) != nullptr) continue;
    QPalette palette = b->palette();
    palette.setColor(QPalette::Window, b->isChecked() ? kCheckedColour : kBoxColour);
    b->setPalette(palette);
  }
}

// Reading first lets the handler see what the user just clicked. Writing afterwards shows any
// value the handler changed.
void ColumnSelectDlg::Run(void (SignalPanel::*handler)()) {
  ReadControls();
  (panel_.*handler)();
  WriteControls();
}

void ColumnSelectDlg::OnStart() {
  Run(&SignalPanel::OnStart);
}
// A stop from a hotkey, a page switch or a failed cycle may come while the chart is full
// screen: that chart belongs to the test and ends with it.
void ColumnSelectDlg::OnStop() {
  Run(&SignalPanel::OnStop);
  // The zoom ends only after the panel has handled the stop.
  if (view_ != nullptr) view_->EndZoom();
}
void ColumnSelectDlg::OnDraw() {
  Run(&SignalPanel::OnDraw);
}
void ColumnSelectDlg::OnInitPower() {
  Run(&SignalPanel::OnInitPower);
}
void ColumnSelectDlg::OnAutoTest() {
  Run(&SignalPanel::OnAutoTest);
}
void ColumnSelectDlg::OnShowAll() {
  Run(&SignalPanel::OnShowAll);
}
void ColumnSelectDlg::OnLedOn() {
  Run(&SignalPanel::OnLedOn);
}
void ColumnSelectDlg::OnTouchEn() {
  Run(&SignalPanel::OnTouchEn);
}

// The hotkey changes the box from the member, not from what the box shows.
void ColumnSelectDlg::ToggleTouchEn() {
  // No ReadControls here, so the toggle starts from the stored value even if the box shows
  // something else.
  panel_.ToggleTouchEn();
  WriteControls();
}

void ColumnSelectDlg::SetStartEnabled(bool enabled) {
  Button(kStart)->setEnabled(enabled);
}

// The panel has enabled touch before; the drawing test sends nothing itself.
void ColumnSelectDlg::OpenDrawingTest() {
  CDrawDlg::Run(this);
}

void ColumnSelectDlg::Pause(std::chrono::milliseconds ms) {
  // This blocks the calling thread for the whole wait, the UI thread when the panel calls it from
  // a click.
  QThread::msleep(static_cast<unsigned long>(ms.count()));
}

void ColumnSelectDlg::PaintPage(QPainter& painter) {
  painter.setPen(QPen(kSeparatorColour, 1));
  // The vertical line at x 147 bounds the panel; the lines at y 145 and 335 separate the radio,
  // check-box and button groups.
  painter.drawLine(147, 0, 147, height());
  painter.drawLine(5, 145, 142, 145);
  painter.drawLine(5, 335, 142, 335);
  painter.setPen(Qt::black);
  // Both end before the line at x 147.
  for (const auto& [y, title] : {std::pair{5, Tr(OSTREL_TR("ostrel", "Scan Direction"))},
                                 std::pair{150, Tr(OSTREL_TR("ostrel", "Scan Samples"))}}) {
    // Each title is fitted to 147 - 10 - 3 = 134 pixels, starting at x 10.
    painter.setFont(FitToWidth(SongFont(19), title, 147 - 10 - 3));
    DrawTextTop(painter, QPointF(10, y), title);
  }
}

void ColumnSelectDlg::keyPressEvent(QKeyEvent* event) {
  // Dialog keys are accepted and dropped here, so CPageDlg never sees them.
  if (IsDialogKey(event)) {
    event->accept();
    return;
  }
  CPageDlg::keyPressEvent(event);
}

}  // namespace ostrel::ui
