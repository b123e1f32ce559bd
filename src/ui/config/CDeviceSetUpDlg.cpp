/*
 * Builds and runs the touch settings page. The constructor creates every control and connects its
 * user signals to handlers on settings_, the TouchSettings object, then reads the frame. When the
 * settings report back through PushControls, WriteControls copies their state into the controls
 * with signals blocked. The width lists and id edits are refilled only while loading_ is set
 * during a load. Message boxes go through a static hook that tests can replace, and painting
 * renders the captions and rules onto an offscreen image before drawing it on the widget.
 */
#include "ui/config/CDeviceSetUpDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>
#include <algorithm>
#include <utility>

#include "ui/shell/CMybutton.h"
#include "ui/shell/dialog_keys.h"
#include "ui/shell/drawing.h"
#include "ui/shell/painted_text.h"
#include "ui/shell/translation.h"

namespace ostrel::ui {

namespace {

// Colour of the horizontal rules that PaintPage draws between the rows.
const QColor kRuleColour{193, 213, 232};
constexpr int kControlFontHeight = 18;
constexpr int kRowHeight = 25;
// Upper limit on characters in the VID and PID edits, applied through setMaxLength in
// CreateControls.
constexpr int kIdTextLength = 4;

// One radio button: the control number used only for its object name, an untranslated caption
// passed through Tr when created, and its geometry; every radio is kRowHeight tall.
struct Radio {
  int control;
  const char* caption;
  int x, y, w;
};

// The group ids are positions in this array, not control numbers, so a rotationIndex of 2 checks
// the "180°" radio.
constexpr Radio kRotationRadios[] = {
    {CDeviceSetUpDlg::kRotation0, "0°", 215, 90, 60},
    {CDeviceSetUpDlg::kRotation90, "90°", 325, 90, 60},
    {CDeviceSetUpDlg::kRotation180, "180°", 435, 90, 60},
    {CDeviceSetUpDlg::kRotation270, "270°", 545, 90, 60},
};
// The CJK face's Latin letters are wider than the original face's, so the radios reach into
// the free space before their neighbour instead of cutting their captions.
constexpr Radio kModeRadios[] = {
    {CDeviceSetUpDlg::kModeMouse, OSTREL_TR("ostrel", "Mouse"), 135, 148, 110},
    {CDeviceSetUpDlg::kModeTouch, OSTREL_TR("ostrel", "Touch"), 255, 148, 110},
    {CDeviceSetUpDlg::kModeMulti, OSTREL_TR("ostrel", "Muli-Touch"), 375, 148, 130},
};
// In the order of the serial output mode values.
constexpr Radio kUartRadios[] = {
    {CDeviceSetUpDlg::kUartOff, OSTREL_TR("ostrel", "OFF"), 135, 208, 86},
    {CDeviceSetUpDlg::kUart43, OSTREL_TR("ostrel", "43 Byte"), 225, 208, 86},
    {CDeviceSetUpDlg::kUart67, OSTREL_TR("ostrel", "67 Byte"), 315, 208, 86},
    {CDeviceSetUpDlg::kUartFct, "FCT", 405, 208, 86},
    {CDeviceSetUpDlg::kUartKm, "KM", 495, 208, 86},
    {CDeviceSetUpDlg::kUartTq, "TQ", 585, 208, 86},
    {CDeviceSetUpDlg::kUartLt, "LT", 675, 208, 86},
};

// A painted caption at its top-left corner; PaintPage shrinks captions with a nonzero right so
// they fit into right - x pixels.
struct Caption {
  const char* text;
  int x, y;
  int right = 0;  // where its room ends, the first control of its row; 0: the page's edge
};
// The titles of the rows end before the row's first control, at x 135.
constexpr Caption kTitles[] = {
    {OSTREL_TR("ostrel", "Rotation settings"), 20, 20},
    {OSTREL_TR("ostrel", "Touch Mode"), 20, 150, 131},
    {OSTREL_TR("ostrel", "UART Mode"), 20, 210, 131},
    {OSTREL_TR("ostrel", "Touch Wth"), 20, 270, 131},
    {OSTREL_TR("ostrel", "VID&PID"), 20, 330, 131},
};
// Labels are painted at a fixed 17-pixel face and are never fitted to a width.
constexpr Caption kLabels[] = {
    {OSTREL_TR("ostrel", "Reverse"), 135, 52},
    {OSTREL_TR("ostrel", "(Lamp upward please select)"), 235, 52},
    {OSTREL_TR("ostrel", "Rotation"), 135, 92},
    {OSTREL_TR("ostrel", "UART Wth"), 135, 271},
    {OSTREL_TR("ostrel", "USB Wth"), 350, 271},
    {"VID", 135, 330},
    {"PID", 255, 330},
};
// Heights of the full-width rules, each separating two rows of controls.
constexpr int kRuleYs[] = {130, 190, 250, 310, 370};

// A function-local static, so one hook is shared by every page and can be set before any page
// exists; an empty function means real message boxes are shown.
std::function<int(const QString&, const QString&)>& MessageBoxHook() {
  static std::function<int(const QString&, const QString&)> hook;
  return hook;
}

// Text placed by its top-left corner.
void TextOut(QPainter& painter, int x, int y, const char* text) {
  // The text is translated and drawn into an 800 by 40 box anchored at (x, y), so it is never
  // centred or wrapped to the control row.
  DrawTextIn(painter, QRect(x, y, 800, 40), Qt::AlignLeft | Qt::AlignTop, Tr(text));
}

// A horizontal rule that, as a line of the window system, stops short of its end point.
void Rule(QPainter& painter, int x0, int x1, int y) {
  // drawLine includes both end points, so Rule(10, 814, y) colours x 10 through 813.
  painter.drawLine(x0, y, x1 - 1, y);
}

// Checks the button with this id, or none when the value has no button.
void CheckInGroup(QButtonGroup* group, int id) {
  // An exclusive group will not let its checked button be unchecked, so exclusivity is dropped
  // briefly to clear every button; for example, a uart index of 7 has no button (ids 0 to 6) and
  // leaves the group empty.
  QAbstractButton* button = group->button(id);
  if (button != nullptr) {
    button->setChecked(true);
    return;
  }
  group->setExclusive(false);
  for (QAbstractButton* b : group->buttons()) b->setChecked(false);
  group->setExclusive(true);
}

// Replaces all items; a selection of -1, or one past the end, leaves no item shown.
void FillList(QComboBox* list, const std::vector<std::string>& items, int selection) {
  list->clear();
  for (const std::string& item : items) list->addItem(QString::fromStdString(item));
  list->setCurrentIndex(selection);
}

}  // namespace

// The widget pointers are still null while settings_ is built, so the controls are created first,
// then connected, and only then filled by the first load.
CDeviceSetUpDlg::CDeviceSetUpDlg(CTouchDevice& device, std::function<void(char)> sendAltChord,
                                 QWidget* parent)
    : CPageDlg(QStringLiteral("page-120"), kPageSize, parent),
      settings_(device, *this),
      sendAltChord_(std::move(sendAltChord)) {
  CreateControls();
  ConnectControls();
  LoadSettingsFromFrame();
}

void CDeviceSetUpDlg::SetMessageBoxHookForTests(
    std::function<int(const QString& text, const QString& caption)> hook) {
  MessageBoxHook() = std::move(hook);
}

// Looks up the object name given by place or CMybutton; only direct children are searched, and an
// unknown id yields null.
QWidget* CDeviceSetUpDlg::Control(int id) const {
  return findChild<QWidget*>(CMybutton::ControlName(id), Qt::FindDirectChildrenOnly);
}

void CDeviceSetUpDlg::CreateControls() {
  const QFont font = SongFont(kControlFontHeight);
  // Statics and buttons show the page through them; the brush behind them is the page's.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kPageBackground);
  setPalette(palette);

  // Every control gets its control number as its object name, which is what Control() searches
  // for.
  const auto place = [&](QWidget* w, int id, int x, int y, int width, int height) {
    w->setObjectName(CMybutton::ControlName(id));
    w->setGeometry(x, y, width, height);
    w->setFont(font);
  };
  // Adds the radios in array order with ids 0, 1, 2 and so on; those ids are what idClicked
  // reports and what CheckInGroup expects.
  const auto group = [&](const auto& radios) {
    auto* g = new QButtonGroup(this);
    int index = 0;
    for (const Radio& r : radios) {
      auto* radio = new QRadioButton(Tr(r.caption), this);
      place(radio, r.control, r.x, r.y, r.w, kRowHeight);
      g->addButton(radio, index++);
    }
    return g;
  };
  // A caption-less box 18 pixels wide; its caption is painted by PaintPage instead.
  const auto check = [&](int id, int x, int y) {
    auto* box = new QCheckBox(this);
    place(box, id, x, y, 18, kRowHeight);
    return box;
  };

  reverse_ = check(kReverse, 215, 50);
  rotation_ = group(kRotationRadios);
  touchMode_ = group(kModeRadios);
  // The lock box sits on the touch mode row; its caption "Lock Touch Mode" is painted in the
  // warning colour just to its right at x 570.
  lock_ = check(kLock, 545, 148);
  uartMode_ = group(kUartRadios);

  uartWidth_ = new QComboBox(this);
  place(uartWidth_, kUartWidth, 230, 268, 80, kRowHeight);
  usbWidth_ = new QComboBox(this);
  place(usbWidth_, kUsbWidth, 435, 268, 80, kRowHeight);
  for (QComboBox* list : {uartWidth_, usbWidth_}) list->setMaxVisibleItems(15);

  // The edits are as tall as the row's other controls: 20 pixels cut the text at this size.
  vid_ = new QLineEdit(this);
  place(vid_, kVid, 175, 330, 60, kRowHeight);
  pid_ = new QLineEdit(this);
  place(pid_, kPid, 295, 330, 60, kRowHeight);
  for (QLineEdit* edit : {vid_, pid_}) edit->setMaxLength(kIdTextLength);

  auto* update = new CMybutton(kUpdateVid, Tr(OSTREL_TR("ostrel", "更新VID")), this);
  update->setGeometry(390, 328, 75, kRowHeight);
  update->setFont(font);
  update->SetSkin(531, kRowHeight, 75, OSTREL_TR("ostrel", "更新VID"));
  updateVid_ = update;

  status_ = new QLabel(QStringLiteral(" "), this);
  place(status_, kStatus, 490, 335, 75, kRowHeight);
  // As wide as its longest text; the row has room to the right.
  const QFontMetrics metrics(font);
  // Widened to the larger of 75 and either error text plus 4 pixels; for example, if "VID ERROR"
  // measures 90 pixels, the label becomes 94 pixels wide.
  status_->resize(std::max({75, metrics.horizontalAdvance(Tr(OSTREL_TR("ostrel", "VID ERROR"))) + 4,
                            metrics.horizontalAdvance(Tr(OSTREL_TR("ostrel", "PID ERROR"))) + 4}),
                  kRowHeight);
  QPalette red = status_->palette();
  red.setColor(QPalette::WindowText, kWarningColour);
  status_->setPalette(red);

  // Kept from the dialog's layout; nothing shows or uses them.
  for (int id : {kHiddenCheck1, kHiddenCheck2}) check(id, 0, 0)->hide();
  // These get object names through CMybutton, so Control() still finds them although they stay
  // hidden.
  for (auto [id, caption] : {std::pair{kOk, OSTREL_TR("ostrel", "确定")},
                             std::pair{kCancel, OSTREL_TR("ostrel", "取消")}}) {
    auto* button = new CMybutton(id, Tr(caption), this);
    button->hide();
  }
}

void CDeviceSetUpDlg::ConnectControls() {
  // idClicked fires only on user clicks, so the checks that WriteControls makes do not come back
  // here; the id is the radio's position in its array.
  connect(rotation_, &QButtonGroup::idClicked, this, [this](int i) { settings_.OnRotation(i); });
  connect(touchMode_, &QButtonGroup::idClicked, this, [this](int i) { settings_.OnTouchMode(i); });
  connect(uartMode_, &QButtonGroup::idClicked, this, [this](int i) { settings_.OnUartMode(i); });
  connect(reverse_, &QAbstractButton::clicked, this,
          [this](bool on) { settings_.OnReverse(on ? 1 : 0); });
  connect(lock_, &QAbstractButton::clicked, this,
          [this](bool on) { settings_.OnLockTouchMode(on ? 1 : 0); });
  // activated fires only on a user choice, not on setCurrentIndex; the settings receive the item's
  // text rather than its index.
  connect(uartWidth_, &QComboBox::activated, this,
          [this](int i) { settings_.OnUartWidthSelected(uartWidth_->itemText(i).toStdString()); });
  connect(usbWidth_, &QComboBox::activated, this,
          [this](int i) { settings_.OnUsbWidthSelected(usbWidth_->itemText(i).toStdString()); });
  connect(updateVid_, &QAbstractButton::clicked, this, [this] { OnUpdateVid(); });
}

void CDeviceSetUpDlg::LoadSettingsFromFrame() {
  // The flag tells PushControls, if the settings call it during this load, to refill the width
  // lists and the id edits as well.
  loading_ = true;
  settings_.LoadSettingsFromFrame();
  loading_ = false;
}

void CDeviceSetUpDlg::OnUpdateVid() {
  // Passes the edits' text exactly as typed; WriteControls(false) then leaves those edits
  // unchanged, so a refused id stays visible for correction.
  settings_.OnUpdateVid(vid_->text().toStdString(), pid_->text().toStdString());
  WriteControls(false);  // the status text
}

void CDeviceSetUpDlg::PushControls() {
  WriteControls(loading_);
}

void CDeviceSetUpDlg::WriteControls(bool includingLoadedValues) {
  const TouchSettingsState& s = settings_.State();
  // The blockers hold until the function returns, so nothing this write changes reaches a
  // connected slot.
  const QSignalBlocker blockRotation(rotation_);
  const QSignalBlocker blockMode(touchMode_);
  const QSignalBlocker blockUart(uartMode_);
  const QSignalBlocker blockReverse(reverse_);
  const QSignalBlocker blockLock(lock_);
  const QSignalBlocker blockUartWidth(uartWidth_);
  const QSignalBlocker blockUsbWidth(usbWidth_);

  CheckInGroup(rotation_, s.rotationIndex);
  reverse_->setChecked(s.reverse != 0);
  CheckInGroup(touchMode_, s.touchModeIndex);
  lock_->setChecked(s.lockTouchMode != 0);
  lock_->setEnabled(s.lockSupported != 0);  // the lock box only for frames that have it
  CheckInGroup(uartMode_, s.uartModeIndex);
  usbWidth_->setEnabled(s.usbWidthEnabled);
  updateVid_->setVisible(s.updateVidShown);
  // The settings hold an untranslated status text that is translated on every write.
  status_->setText(Tr(s.statusText));
  if (includingLoadedValues) {
    FillList(uartWidth_, s.uartWidthItems, s.uartWidthSelection);
    FillList(usbWidth_, s.usbWidthItems, s.usbWidthSelection);
    vid_->setText(QString::fromStdString(s.vidText));
    pid_->setText(QString::fromStdString(s.pidText));
  } else {
    // The settings keep the last accepted choice, so a refused width goes back to it.
    uartWidth_->setCurrentIndex(s.uartWidthSelection);
    usbWidth_->setCurrentIndex(s.usbWidthSelection);
  }
}

// With a hook set, only a QMessageBox::Yes answer counts as yes; the real box defaults to No, so
// pressing Enter declines.
bool CDeviceSetUpDlg::AskYesNo(const std::string& text, const std::string& caption) {
  const QString t = Tr(text);
  const QString c = Tr(caption);
  if (MessageBoxHook()) return MessageBoxHook()(t, c) == QMessageBox::Yes;
  QMessageBox box(QMessageBox::Warning, c, t, QMessageBox::Yes | QMessageBox::No, this);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

// A hook's return value is ignored here; the real box offers only OK.
void CDeviceSetUpDlg::ShowMessage(const std::string& text, const std::string& caption) {
  const QString t = Tr(text);
  const QString c = Tr(caption);
  if (MessageBoxHook()) {
    MessageBoxHook()(t, c);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, c, t, QMessageBox::Ok, this);
  box.exec();
}

void CDeviceSetUpDlg::SendAltChord(char letter) {
  // Does nothing when no function was given at construction.
  if (sendAltChord_) sendAltChord_(letter);
}

void CDeviceSetUpDlg::paintEvent(QPaintEvent*) {
  // The image is kPaintSize, three pixels wider than the page. The image painter is closed at the
  // end of its block so that painting finishes before the image is copied to the widget.
  QImage image = PageImage(kPaintSize);
  {
    QPainter onImage(&image);
    PaintPage(onImage);
  }
  QPainter painter(this);
  painter.drawImage(0, 0, image);
}

void CDeviceSetUpDlg::PaintPage(QPainter& painter) {
  painter.setPen(Qt::black);
  for (const Caption& c : kTitles) {
    // Bold 19-pixel face; rows with a right bound are fitted, so "Touch Mode" at x 20 must fit
    // within 111 pixels before the control at 131.
    const QFont title = SongFont(19, true);
    painter.setFont(c.right > 0 ? FitToWidth(title, Tr(c.text), c.right - c.x) : title);
    TextOut(painter, c.x, c.y, c.text);
  }
  painter.setFont(SongFont(17));
  for (const Caption& c : kLabels) TextOut(painter, c.x, c.y, c.text);
  painter.setPen(kWarningColour);
  // Caption of the lock box, painted beside it rather than set on the box itself.
  TextOut(painter, 570, 151, OSTREL_TR("ostrel", "Lock Touch Mode"));

  painter.setPen(QPen(kRuleColour, 1));
  // A shorter rule between the Reverse row and the Rotation row, spanning x 125 to 603.
  Rule(painter, 125, 604, 82);
  for (int y : kRuleYs) Rule(painter, 10, 814, y);
}

void CDeviceSetUpDlg::keyPressEvent(QKeyEvent* event) {
  // Keys that IsDialogKey accepts are consumed here and never reach CPageDlg's handler.
  if (IsDialogKey(event)) {
    event->accept();
    return;
  }
  CPageDlg::keyPressEvent(event);
}

}  // namespace ostrel::ui
