#include "ui/diagnostics/ColumnSelectDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPainter>
#include <QRadioButton>
#include <QThread>

#include "link/commands.h"
#include "ui/diagnostics/CColumnNormalDlg.h"
#include "ui/diagnostics/draw_launch.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/drawing.h"
#include "ui/shell/page_geometry.h"

namespace ostrel::ui {

namespace {

const QColor kBoxColour(250, 138, 18);
const QColor kCheckedColour(92, 193, 24);
constexpr int kBoxWidth = 102;
constexpr int kBoxHeight = 18;
constexpr int kShowAllRestartMs = 500;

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
constexpr Check kChecks[] = {
    {ColumnSelectDlg::kTouchEn, "TouchEN", 175, true},
    {ColumnSelectDlg::kValue, "Value", 197, true},
    {ColumnSelectDlg::kPower, "Power", 219, true},
    {ColumnSelectDlg::kFluctuation, "Fluctuation", 241, true},
    {ColumnSelectDlg::kStandard, "Standard", 263, false},
    {ColumnSelectDlg::kShowAll, "ShowAll", 285, false},
    {ColumnSelectDlg::kLedOn, "LED_ON", 307, false},
};

struct Push {
  int control;
  const char* caption;
  int y;
  int strip;
};
constexpr Push kPushes[] = {
    {ColumnSelectDlg::kDraw, "画图", 371, 535},
    {ColumnSelectDlg::kInitPower, "初始化", 413, 517},
    {ColumnSelectDlg::kStart, "开始", 455, 515},
    {ColumnSelectDlg::kStop, "停止", 497, 516},
    {ColumnSelectDlg::kAutoTest, "AutoTest", 539, 616},
};

QString Name(int control) {
  return CMybutton::ControlName(control);
}

}  // namespace

ColumnSelectDlg::ColumnSelectDlg(CTouchDevice* device, QWidget* parent)
    : CPageDlg(QStringLiteral("page-106"), kControlPanelRect.size(), parent), device_(device) {
  CreateControls();
  WriteControls();
}

void ColumnSelectDlg::CreateControls() {
  const QFont font = SongFont(18);
  auto* group = new QButtonGroup(this);
  for (const Radio& r : kRadios) {
    auto* radio = new QRadioButton(QString::fromUtf8(ScanModeAt(r.mode).caption), this);
    radio->setObjectName(Name(r.control));
    radio->setGeometry(21, r.y, kBoxWidth, kBoxHeight);
    radio->setFont(font);
    radio->setAutoFillBackground(true);
    radio->setVisible(r.shown);
    group->addButton(radio, r.mode);
    connect(radio, &QRadioButton::clicked, this, [this] { OnModeRadio(); });
  }
  for (const Check& c : kChecks) {
    auto* box = new QCheckBox(QString::fromUtf8(c.caption), this);
    box->setObjectName(Name(c.control));
    box->setGeometry(21, c.y, kBoxWidth, kBoxHeight);
    box->setFont(font);
    box->setAutoFillBackground(true);
    box->setVisible(c.shown);
    const int control = c.control;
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
          OnDisplayBox();
      }
    });
  }
  for (const Push& p : kPushes) {
    auto* button = new CMybutton(p.control, QString::fromUtf8(p.caption), this);
    button->setGeometry(10, p.y, 128, 34);
    button->SetSkin(p.strip, 34, 128);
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
  for (const Radio& r : kRadios) {
    if (Box(r.control)->isChecked()) radioIndex_ = r.mode;
  }
  checkValue_ = Box(kValue)->isChecked() ? 1 : 0;
  checkFluctuation_ = Box(kFluctuation)->isChecked() ? 1 : 0;
  checkPower_ = Box(kPower)->isChecked() ? 1 : 0;
  checkStandard_ = Box(kStandard)->isChecked() ? 1 : 0;
  checkLedOn_ = Box(kLedOn)->isChecked() ? 1 : 0;
  checkShowAll_ = Box(kShowAll)->isChecked() ? 1 : 0;
  checkTouchEn_ = Box(kTouchEn)->isChecked() ? 1 : 0;
}

void ColumnSelectDlg::WriteControls() {
  for (const Radio& r : kRadios) Box(r.control)->setChecked(r.mode == radioIndex_);
  Box(kValue)->setChecked(checkValue_ != 0);
  Box(kFluctuation)->setChecked(checkFluctuation_ != 0);
  Box(kPower)->setChecked(checkPower_ != 0);
  Box(kStandard)->setChecked(checkStandard_ != 0);
  Box(kLedOn)->setChecked(checkLedOn_ != 0);
  Box(kShowAll)->setChecked(checkShowAll_ != 0);
  Box(kTouchEn)->setChecked(checkTouchEn_ != 0);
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

void ColumnSelectDlg::OnModeRadio() {
  ReadControls();
  selection_.mode = radioIndex_;
  if (view_ != nullptr) view_->Scan().SetSelection(selection_);
  Recolour();
}

void ColumnSelectDlg::OnDisplayBox() {
  ReadControls();
  selection_.showValue = checkValue_;
  selection_.showFluctuation = checkFluctuation_;
  selection_.showPower = checkPower_;
  selection_.showStandard = checkStandard_;
  if (view_ != nullptr) view_->Scan().SetSelection(selection_);
  Recolour();
}

void ColumnSelectDlg::OnLedOn() {
  ReadControls();
  if (view_ != nullptr) {
    view_->Scan().ledState = checkLedOn_;
    view_->Scan().ledSetRequest = 1;
  }
  Recolour();
}

void ColumnSelectDlg::OnShowAll() {
  ReadControls();
  // Start sends the new value to the frame; while stopped it waits for the next Start.
  if (running_ != 0) {
    OnStop();
    QThread::msleep(kShowAllRestartMs);
    OnStart();
  }
  Recolour();
}

void ColumnSelectDlg::OnTouchEn() {
  ReadControls();
  if (device_ != nullptr) SetTouchEnable(*device_, checkTouchEn_);
  Recolour();
}

void ColumnSelectDlg::OnStart() {
  if (view_ == nullptr) return;
  ReadControls();
  selection_.showValue = checkValue_;
  selection_.showFluctuation = checkFluctuation_;
  selection_.showPower = checkPower_;
  selection_.showStandard = checkStandard_;
  selection_.verdictEnabled = autoTest_;
  SignalScan& scan = view_->Scan();
  scan.showAll = checkShowAll_;
  scan.SetSelection(selection_);
  if (scan.ApplyShowAll() != 0) return;
  scan.StartScan();
  scan.started = 1;
  running_ = 1;
  Button(kStart)->setEnabled(false);
  if (device_ != nullptr) QueryTouchEnable(*device_, checkTouchEn_);
  WriteControls();
}

void ColumnSelectDlg::OnStop() {
  if (running_ != 0) {
    running_ = 0;
    Button(kStart)->setEnabled(true);
    if (view_ != nullptr) {
      SignalScan& scan = view_->Scan();
      scan.running = 0;
      scan.ledOnRequest = 1;
      scan.started = 0;
    }
    ProcessSignalVerdict().SetCode(kVerdictNone);
  }
  checkTouchEn_ = 1;
  if (device_ != nullptr) SetTouchEnable(*device_, 1);
  WriteControls();
}

void ColumnSelectDlg::OnInitPower() {
  if (view_ != nullptr) view_->Scan().initPowerRequest = 1;
}

void ColumnSelectDlg::OnAutoTest() {
  autoTest_ = autoTest_ != 0 ? 0 : 1;
  ProcessScanSelection().verdictEnabled = autoTest_;
  if (view_ != nullptr) view_->Scan().initPowerRequest = 1;
}

void ColumnSelectDlg::OnDraw() {
  if (device_ != nullptr) SetTouchEnable(*device_, 1);
  OnStop();
  if (device_ != nullptr) OpenDrawingTest(*device_, this);
}

void ColumnSelectDlg::ToggleTouchEn() {
  checkTouchEn_ = checkTouchEn_ != 0 ? 0 : 1;
  Box(kTouchEn)->setChecked(checkTouchEn_ != 0);
  Recolour();
  // The frame's answer changes nothing here.
  if (device_ != nullptr) SetTouchEnable(*device_, checkTouchEn_);
}

void ColumnSelectDlg::PaintPage(QPainter& painter) {
  painter.setPen(QPen(kSeparatorColour, 1));
  painter.drawLine(147, 0, 147, height());
  painter.drawLine(5, 145, 142, 145);
  painter.drawLine(5, 335, 142, 335);
  painter.setFont(SongFont(19));
  painter.setPen(Qt::black);
  painter.drawText(QRect(10, 5, 140, 24), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("Scan Direction"));
  painter.drawText(QRect(10, 150, 140, 24), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("Scan Samples"));
}

void ColumnSelectDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      return;
    default:
      CPageDlg::keyPressEvent(event);
  }
}

}  // namespace ostrel::ui
