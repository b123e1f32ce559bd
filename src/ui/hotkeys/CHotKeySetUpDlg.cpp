/*
 * The hotkey settings page. It owns the hidden calibration window and a page model (page_) that is
 * given *this to call back on. The fields and buttons are built from the kFields and kButtons
 * tables. Each click passes the current field texts, or nothing, to page_. The page calls back
 * through PushControls, RepaintPreview, ShowFieldMessage, the path prompts, EditCombos and
 * StartCalibration. Prompts set for tests replace the message box and file dialogs. Paints go
 * through an image that shows the rules, the zone preview and the fired keys.
 */
#include "ui/hotkeys/CHotKeySetUpDlg.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QRegularExpressionValidator>

#include "ui/hotkeys/CHotKeyCalDlg.h"
#include "ui/hotkeys/CHotKeyConfigDlg.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/dialog_keys.h"
#include "ui/shell/drawing.h"
#include "ui/shell/page_geometry.h"
#include "ui/shell/painted_text.h"
#include "ui/shell/translation.h"

namespace ostrel::ui {

namespace {

const QColor kRuleColour{193, 213, 232};
const QColor kFiredTextColour{163, 73, 164};
constexpr int kControlFontHeight = 18;
constexpr int kFiredFontHeight = 26;
// The fired keys' text starts at the left column's right edge or ends at the right column.
constexpr int kFiredTextLeft = 330;
constexpr int kFiredTextRight = 924;
constexpr const char* kFileCaption = OSTREL_TR("ostrel", "HotKey");

// Each entry is a control id, a caption, a rectangle and a bitmap number, all passed as they are
// to CMybutton::Place.
struct Skinned {
  int control;
  const char* caption;
  QRect rect;
  int bitmap;
};
const Skinned kButtons[] = {
    {CHotKeySetUpDlg::kApply, OSTREL_TR("ostrel", "确定"), QRect(92, 150, 75, 25), 531},
    {CHotKeySetUpDlg::kLocate, OSTREL_TR("ostrel", "定位"), QRect(61, 250, 128, 34), 604},
    {CHotKeySetUpDlg::kLoad, OSTREL_TR("ostrel", "导入到设备"), QRect(61, 319, 128, 34), 520},
    {CHotKeySetUpDlg::kSave, OSTREL_TR("ostrel", "获取快捷键信息"), QRect(61, 373, 128, 34), 519},
    {CHotKeySetUpDlg::kEditKeys, OSTREL_TR("ostrel", "配置热键"), QRect(61, 450, 128, 34), 623},
};

struct Field {
  int label;
  const char* caption;
  int edit;
  int y;
};
// The fields' y positions are 30 pixels apart. Each field's label and edit share the same row.
const Field kFields[] = {
    {CHotKeySetUpDlg::kLeftLabel, OSTREL_TR("ostrel", "left hotkey NO."),
     CHotKeySetUpDlg::kLeftCount, 24},
    {CHotKeySetUpDlg::kRightLabel, OSTREL_TR("ostrel", "right hotkey NO."),
     CHotKeySetUpDlg::kRightCount, 54},
    {CHotKeySetUpDlg::kGapLabel, OSTREL_TR("ostrel", "hotkey interval(mm)"), CHotKeySetUpDlg::kGap,
     84},
};

// A single set of prompts, shared by every page instance. Empty callbacks mean that real dialogs
// are used.
CHotKeySetUpDlg::Prompts& TestPrompts() {
  static CHotKeySetUpDlg::Prompts prompts;
  return prompts;
}

// For example, {10, 20, 110, 60} becomes QRect((10,20), (109,59)), which is 100x40 because right
// and bottom are exclusive.
QRect ToQRect(const PixelRect& r) {
  return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

}  // namespace

CHotKeySetUpDlg::CHotKeySetUpDlg(CTouchDevice& device, QWidget* parent)
    : CPageDlg(QStringLiteral("page-122"), kPageRect.size(), parent), page_(device, *this) {
  // Parented to the page, so Qt deletes it with the page. Its Qt::Window flag still makes it a
  // top-level window.
  calibration_ = new CHotKeyCalDlg(device, this);
  calibration_->SetMessageSink([this](const std::string& text) { ShowMessage(text); });
  // The controls exist before Initialise runs, so any page call back into PushControls or
  // ReadControlTexts finds left_, right_, gap_ and lock_ set.
  CreateControls();
  page_.Initialise();
}

CHotKeySetUpDlg::~CHotKeySetUpDlg() = default;

// Passing an empty Prompts brings back the real dialogs.
void CHotKeySetUpDlg::SetPromptsForTests(Prompts prompts) {
  TestPrompts() = std::move(prompts);
}

QWidget* CHotKeySetUpDlg::Control(int id) const {
  return findChild<QWidget*>(CMybutton::ControlName(id), Qt::FindDirectChildrenOnly);
}

void CHotKeySetUpDlg::CreateControls() {
  const QFont font = SongFont(kControlFontHeight);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kPageBackground);
  setPalette(palette);

  // `[0-9]*` also matches an empty text, so a field may be cleared. One validator, parented to the
  // page, serves all three edits.
  const auto digits =
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
  // The pointers are in kFields order: left, right, gap.
  QLineEdit** edits[] = {&left_, &right_, &gap_};
  for (std::size_t i = 0; i < std::size(kFields); ++i) {
    const Field& f = kFields[i];
    auto* label = new QLabel(Tr(f.caption), this);
    label->setObjectName(CMybutton::ControlName(f.label));
    // The CJK face's Latin letters are wider than the original face's: the captions reach
    // into the free space before the rule at x = 250 instead of being cut, and its line is
    // taller: label and edit grow about their centres so nothing is cut at the bottom.
    label->setGeometry(65, f.y - 1, 184, 26);
    label->setFont(font);
    label->setAttribute(Qt::WA_TranslucentBackground);
    auto* edit = new QLineEdit(this);
    edit->setObjectName(CMybutton::ControlName(f.edit));
    edit->setGeometry(20, f.y, 40, 24);
    edit->setFont(font);
    edit->setValidator(digits);
    *edits[i] = edit;
  }
  lock_ = new QCheckBox(Tr(OSTREL_TR("ostrel", "lock hotkey")), this);
  lock_->setObjectName(CMybutton::ControlName(kLock));
  lock_->setGeometry(66, 200, 123, 34);
  lock_->setFont(font);

  // The cast relies on each button id having just been placed as a CMybutton by this loop.
  for (const Skinned& b : kButtons) CMybutton::Place(this, b.control, b.caption, b.rect, b.bitmap);
  const auto on = [this](int control, auto action) {
    connect(static_cast<CMybutton*>(Control(control)), &QAbstractButton::clicked, this, action);
  };
  // Apply and Locate read the fields' current texts. Save, Load and key editing work from the
  // page's own state.
  on(kApply, [this] { page_.OnApply(ReadControlTexts()); });
  on(kLocate, [this] { page_.OnLocate(ReadControlTexts()); });
  on(kSave, [this] { page_.OnSave(); });
  on(kLoad, [this] { page_.OnLoad(); });
  on(kEditKeys, [this] { page_.OnEditCombos(); });
}

void CHotKeySetUpDlg::RefreshFromFrame() {
  page_.RefreshFromFrame();
}

// A disconnect clears the fired hotkey and tells the calibration. On reconnect, the calibration
// takes precedence if it is showing. Otherwise the page refreshes only when it is visible, and
// nothing happens when neither is shown.
void CHotKeySetUpDlg::FrameChanged(bool connected) {
  if (!connected) {
    page_.ForgetFiredHotkey();
    calibration_->Calibration().OnFrameGone();
    return;
  }
  if (calibration_->isVisible()) {
    calibration_->Calibration().OnFrameBack();
  } else if (isVisible()) {
    RefreshFromFrame();
  }
}

// The texts are passed raw. The validator only restricts them to digits, and parsing is left to
// the page.
HotkeyPageControls CHotKeySetUpDlg::ReadControlTexts() const {
  return {left_->text().toStdString(), right_->text().toStdString(), gap_->text().toStdString(),
          lock_->isChecked()};
}

// Copies the model into the widgets. The lock box is checked for any non-zero lock and hidden when
// lockBoxShown is false.
void CHotKeySetUpDlg::PushControls() {
  const HotkeyPageState& s = page_.State();
  left_->setText(QString::number(s.left));
  right_->setText(QString::number(s.right));
  gap_->setText(QString::number(s.gapMm));
  lock_->setChecked(s.lock != 0);
  lock_->setVisible(s.lockBoxShown);
}

void CHotKeySetUpDlg::RepaintPreview() {
  // Also called on the link's reader thread: the repaint is queued to the page's thread.
  const PixelRect& area = kHotkeyPreviewArea;
  // The area's right and bottom edge pixels are included in this rectangle.
  const QRect rect = QRect(QPoint(area.left, area.top), QPoint(area.right, area.bottom));
  QMetaObject::invokeMethod(
      this, [this, rect] { update(rect); }, Qt::QueuedConnection);
}

// The message is modal, so focus and selection move to the offending edit only once it is
// dismissed. A control that is not a QLineEdit gets only the message.
void CHotKeySetUpDlg::ShowFieldMessage(int control, const std::string& text) {
  ShowMessage(text);
  if (auto* edit = qobject_cast<QLineEdit*>(Control(control))) {
    edit->setFocus();
    edit->selectAll();
  }
}

// The test hook, when set, takes the translated text instead of a modal warning box.
void CHotKeySetUpDlg::ShowMessage(const std::string& text) {
  const QString t = Tr(text);
  if (TestPrompts().message) {
    TestPrompts().message(t);
    return;
  }
  QMessageBox box(QMessageBox::Warning, Tr(kFileCaption), t, QMessageBox::Ok, this);
  box.exec();
}

// Each direction has its own test hook. Otherwise a file dialog filters for .ini files and adds
// the "ini" suffix. Cancel, no selection or an empty hook result all give nullopt.
std::optional<std::string> CHotKeySetUpDlg::AskPath(bool save, const QString& proposedName) {
  QString path;
  if (save && TestPrompts().saveFile) {
    path = TestPrompts().saveFile(proposedName);
  } else if (!save && TestPrompts().openFile) {
    path = TestPrompts().openFile();
  } else {
    QFileDialog dialog(this, Tr(kFileCaption));
    dialog.setNameFilter(Tr(OSTREL_TR("ostrel", "HotKey (*.ini)")));
    dialog.setDefaultSuffix(QStringLiteral("ini"));
    if (save) {
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      dialog.selectFile(proposedName);
    } else {
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      path = dialog.selectedFiles().front();
    }
  }
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

std::optional<std::string> CHotKeySetUpDlg::AskSavePath(const std::string& fileName) {
  return AskPath(true, QString::fromStdString(fileName));
}

std::optional<std::string> CHotKeySetUpDlg::AskOpenPath() {
  return AskPath(false, {});
}

std::optional<ComboArray> CHotKeySetUpDlg::EditCombos(int left, int right,
                                                      const ComboArray& combos) {
  CHotKeyConfigDlg box(left, right, combos, this);
  if (box.exec() != QDialog::Accepted) return std::nullopt;
  // Only an OK returns the box's edited copy. A cancel gives nullopt, and the page keeps its
  // combinations.
  return box.Combos();
}

void CHotKeySetUpDlg::StartCalibration(int lock, int right, int left, int gapMm) {
  // The calibration's result code is not used here.
  calibration_->StartZoneCalibration(lock, right, left, gapMm);
}

void CHotKeySetUpDlg::paintEvent(QPaintEvent*) {
  QImage image = PageImage(kPaintSize);
  {
    QPainter onImage(&image);
    PaintPage(onImage);
  }
  QPainter painter(this);
  painter.drawImage(0, 0, image);
}

void CHotKeySetUpDlg::PaintPage(QPainter& p) {
  p.setPen(QPen(kRuleColour, 1));
  // The horizontal rules fall between the button groups. 185 lies between Apply (to 175) and the
  // lock box (200), 300 between Locate (to 284) and Load (319), and 425 between Save (to 407) and
  // the key button (450).
  p.drawLine(250, 0, 250, 583);
  for (int y : {185, 300, 425}) p.drawLine(10, y, 239, y);

  const HotkeyPreview preview = page_.Preview();
  p.setBrush(Qt::white);
  // The preview rectangles keep the rule pen as their outline, on a white fill.
  for (const auto* column : {&preview.left, &preview.right}) {
    for (const PixelRect& r : *column) p.drawRect(ToQRect(r));
  }
  if (preview.fired) {
    p.setBrush(kBandColour);
    p.drawRect(ToQRect(*preview.fired));
  }
  if (preview.firedText) {
    const PixelText& t = *preview.firedText;
    const QString text = QString::fromStdString(t.text);
    // Between the two columns; a long combination is set smaller rather than run over them.
    const QRect box(kFiredTextLeft, t.y, kFiredTextRight - kFiredTextLeft, 40);
    // The fired keys' font is fitted to the 594-pixel box, so a long combination shrinks instead
    // of running over the columns.
    p.setFont(FitToWidth(GuiFont(kFiredFontHeight, true), text, box.width()));
    p.setPen(kFiredTextColour);
    DrawTextIn(p, box, (t.rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop, text);
  }
}

void CHotKeySetUpDlg::keyPressEvent(QKeyEvent* event) {
  // Keys that IsDialogKey matches are accepted here and never reach CPageDlg.
  if (IsDialogKey(event)) {
    event->accept();
    return;
  }
  CPageDlg::keyPressEvent(event);
}

}  // namespace ostrel::ui
