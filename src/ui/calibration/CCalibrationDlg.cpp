/*
 * Builds the calibration page's tabs, buttons, method radios and text lines from tables and routes
 * every button click through Press, which runs a CalibrationPage action and then Sync. Sync
 * redraws all controls from the page's state. The page also serves as its CalibrationPageHost: it
 * answers the export and import path questions with file dialogs, or a test hook, and forwards
 * calibration starts to the two full-screen views. Both views report their end back through one
 * callback that informs the page and syncs again. readForShowing_, set by LoadFromFrame and
 * cleared by a non-spontaneous hide, makes the frame be read once per showing.
 */
#include "ui/calibration/CCalibrationDlg.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <utility>

#include "ui/calibration/CCal9ViewDlg.h"
#include "ui/calibration/CCalViewDlg.h"
#include "ui/calibration/CTrimCalDlg.h"
#include "ui/resources/pictures.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/dialog_keys.h"
#include "ui/shell/drawing.h"
#include "ui/shell/painted_text.h"
#include "ui/shell/translation.h"

namespace ostrel::ui {
namespace {

constexpr QSize kPageSize(826, 584);
const QColor kBandFill{215, 231, 246};
const QColor kRuleColour{193, 213, 232};
constexpr int kFontHeight = 18;

// One skinned button: its control number, its caption's translation key, its place on the page and
// the picture strip number used as its face.
struct Button {
  int control;
  const char* caption;
  QRect rect;
  int face;
};
// Sync marks the pressed tab by passing each of these control numbers through TabOf.
constexpr Button kTabs[] = {
    {kCalTabTwoPoint, OSTREL_TR("ostrel", "2点"), {80, 28, 168, 54}, 583},
    {kCalTabNinePoint, OSTREL_TR("ostrel", "9点"), {248, 28, 168, 54}, 584},
    {kCalTabTrim, OSTREL_TR("ostrel", "微调"), {416, 28, 168, 54}, 606},
};
constexpr Button kButtons[] = {
    {kCalReadButton, OSTREL_TR("ostrel", "获取校准数据"), {620, 160, 129, 34}, 518},
    {kCalExportButton, OSTREL_TR("ostrel", "导出到文件"), {620, 210, 129, 34}, 519},
    {kCalBrowseButton, OSTREL_TR("ostrel", "浏览"), {620, 335, 129, 34}, 514},
    {kCalImportButton, OSTREL_TR("ostrel", "导入到设备"), {620, 385, 129, 34}, 520},
    {kCalStartButton, OSTREL_TR("ostrel", "校准"), {230, 490, 152, 52}, 521},
    {kCalResetButton, OSTREL_TR("ostrel", "重置"), {432, 490, 152, 52}, 522},
};

// One text line: `centred` centres it in its rect, and `warning` paints it in kWarningColour.
struct Text {
  int control;
  QRect rect;
  bool centred;
  bool warning;
};
constexpr Text kTexts[] = {
    {kCalMessage, {80, 116, 620, 26}, true, true},
    {kCalDeviceId, {200, 148, 350, 28}, false, false},
    // The nine-point lines need more than the two-point line's width: the buttons to their
    // right are hidden in nine-point mode, and the texts let the mouse through to them.
    {kCalDataLine1, {200, 185, 560, 28}, false, false},
    {kCalDataLine2, {200, 218, 560, 28}, false, false},
    {kCalFileName, {80, 280, 620, 28}, true, false},
    {kCalFileDeviceId, {200, 322, 350, 29}, false, false},
    // A file's values are 32-bit: up to the buttons.
    {kCalFileData, {200, 360, 420, 28}, false, false},
};

// A function-local static shared by both path questions; while it is empty, the real file dialogs
// are shown.
std::function<QString(bool, const QString&)>& FileDialogHook() {
  static std::function<QString(bool, const QString&)> hook;
  return hook;
}

// Anything other than the two-point and nine-point tabs maps to kTrim, so the result means
// something only for the three tab numbers, which is how Sync uses it.
CalTab TabOf(int control) {
  switch (control) {
    case kCalTabTwoPoint:
      return CalTab::kTwoPoint;
    case kCalTabNinePoint:
      return CalTab::kNinePoint;
    default:
      return CalTab::kTrim;
  }
}

}  // namespace

void CCalibrationDlg::SetFileDialogHookForTests(
    std::function<QString(bool save, const QString& proposed)> hook) {
  FileDialogHook() = std::move(hook);
}

// page_ gets this dialog as its host, so its path questions and calibration starts come back here.
CCalibrationDlg::CCalibrationDlg(CTouchDevice& device, QWidget* parent)
    : CPageDlg(QStringLiteral("page-111"), kPageSize, parent), page_(device, *this) {
  setWindowTitle(Tr(OSTREL_TR("ostrel", "Equipment Calibration")));
  twoPoint_ = new CCalViewDlg(device, this);
  ninePoint_ = new CCal9ViewDlg(device, this);
  // Shared by both views: the page first learns how the run ended, and only then does Sync show
  // the state that follows from it.
  const auto refresh = [this](const CalRunEnd& end) {
    page_.OnViewClosed(end);
    Sync();
  };
  twoPoint_->SetOnViewClosed(refresh);
  ninePoint_->SetOnViewClosed(refresh);
  trim_ = new CTrimCalDlg(page_.Trim(), this);
  // y 83 places the trim page just below the 82-pixel tab band that PaintPage fills.
  trim_->move(0, 83);
  trim_->hide();
  CreateControls();
}

// Searches only direct children by object name, so the trim page's own controls are not found;
// returns null when no child has that name.
QWidget* CCalibrationDlg::Control(int id) const {
  return findChild<QWidget*>(CMybutton::ControlName(id), Qt::FindDirectChildrenOnly);
}

void CCalibrationDlg::CreateControls() {
  const QFont font = SongFont(kFontHeight);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kPageBackground);
  setPalette(palette);

  // Every control not named here falls to OnReset; among the placed buttons, that is only
  // kCalResetButton.
  const auto actionOf = [this](int control) -> std::function<void()> {
    switch (control) {
      case kCalTabTwoPoint:
        return [this] { page_.OnTwoPointTab(); };
      case kCalTabNinePoint:
        return [this] { page_.OnNinePointTab(); };
      case kCalTabTrim:
        return [this] { page_.OnTrimTab(); };
      case kCalReadButton:
        return [this] { page_.OnRead(); };
      case kCalExportButton:
        return [this] { page_.OnExport(); };
      case kCalBrowseButton:
        return [this] { page_.OnBrowse(); };
      case kCalImportButton:
        return [this] { page_.OnImport(); };
      case kCalStartButton:
        return [this] { page_.OnCalibrate(); };
      default:
        return [this] { page_.OnReset(); };
    }
  };
  const auto place = [&](const Button& b) {
    CMybutton* button = CMybutton::Place(this, b.control, b.caption, b.rect, b.face);
    // OSTREL_TR("ostrel", "浏览") borrows the update page's strip, a pixel narrower than its place:
    // the slices are the picture's own, drawn to the button's size.
    const QSize slice = StripSliceSize(b.face);
    // The slice sizes come from the strip picture itself, not from the button's rect; for "浏览" the
    // two differ by a pixel.
    button->SetSkin(b.face, slice.height(), slice.width());
    button->setFont(font);
    const std::function<void()> action = actionOf(b.control);
    // The action is captured by value, and Press runs it and then Sync, so each click leaves the
    // controls matching the page's state.
    connect(button, &CMybutton::clicked, this, [this, action] { Press(action); });
  };
  for (const Button& b : kTabs) place(b);
  for (const Button& b : kButtons) place(b);

  // The group id of each radio is what OnNineMethod receives: 0 for FeedBack, 1 for General.
  method_ = new QButtonGroup(this);
  const std::pair<int, const char*> radios[] = {
      {kCalRadioFeedBack, OSTREL_TR("ostrel", "FeedBack")},
      {kCalRadioGeneral, OSTREL_TR("ostrel", "General")}};
  const int xs[] = {250, 450};
  for (int i = 0; i < 2; ++i) {
    auto* radio = new QRadioButton(Tr(radios[i].second), this);
    radio->setObjectName(CMybutton::ControlName(radios[i].first));
    // The CJK face's Latin letters are wider than the original face's: the radios reach into
    // the free space after them instead of cutting their captions.
    radio->setGeometry(xs[i], 350, 130, 20);
    radio->setFont(font);
    method_->addButton(radio, i);  // the button id is the method
  }
  // The method goes straight to the page here, without Press, so no Sync follows this click.
  connect(method_, &QButtonGroup::idClicked, this,
          [this](int method) { page_.OnNineMethod(method); });

  for (const Text& t : kTexts) {
    auto* label = new QLabel(this);
    label->setObjectName(CMybutton::ControlName(t.control));
    label->setGeometry(t.rect);
    label->setFont(font);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // Texts only: a click on a button under a wide line reaches the button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (t.centred) label->setAlignment(Qt::AlignCenter);
    if (t.warning) {
      QPalette red = label->palette();
      red.setColor(QPalette::WindowText, kWarningColour);
      label->setPalette(red);
    }
  }
  // Two buttons numbered kOk (1) and kCancel (2) are created as named children and hidden at once.
  for (auto [id, caption] : {std::pair{kOk, OSTREL_TR("ostrel", "确定")},
                             std::pair{kCancel, OSTREL_TR("ostrel", "取消")}}) {
    (new CMybutton(id, Tr(caption), this))->hide();
  }
}

void CCalibrationDlg::LoadFromFrame() {
  page_.LoadFromFrame();
  // Set after the read, so the showEvent that follows the advanced page's LoadFromFrame and
  // ShowSubPage finds the flag set and does not read a second time.
  readForShowing_ = true;
  Sync();
}

void CCalibrationDlg::showEvent(QShowEvent* event) {
  CPageDlg::showEvent(event);
  // A window brought back from the task bar shows the page as it was.
  if (!event->spontaneous() && !readForShowing_) LoadFromFrame();
}

void CCalibrationDlg::hideEvent(QHideEvent* event) {
  CPageDlg::hideEvent(event);
  // A spontaneous hide, such as minimising, keeps the flag; a hide by switching sub-pages clears
  // it, so the next showing reads the frame again.
  if (!event->spontaneous()) readForShowing_ = false;
}

// Every click runs its action first; Sync must come second to show what the action changed.
void CCalibrationDlg::Press(const std::function<void()>& action) {
  action();
  Sync();
}

void CCalibrationDlg::Sync() {
  const CalibrationPageState& s = page_.State();
  for (const Text& t : kTexts) {
    // Every kTexts entry was created as a QLabel in CreateControls, which the cast relies on.
    auto* label = static_cast<QLabel*>(Control(t.control));
    // The message is the page's; the other lines are the frame's and the file's values.
    const QString text = t.control == kCalMessage ? Tr(s.Text(t.control))
                                                  : QString::fromStdString(s.Text(t.control));
    if (t.control == kCalFileName) {
      // A path longer than its line keeps its start and its file name; the whole of it shows
      // on hovering.
      label->setText(QFontMetrics(label->font())
                         .elidedText(text, Qt::ElideMiddle, label->contentsRect().width()));
      label->setToolTip(text);
    } else {
      label->setText(text);
    }
  }
  // Visibility is set only after the texts are filled, in the order texts, buttons, radios.
  for (const Text& t : kTexts) Control(t.control)->setVisible(s.Shown(t.control));
  for (const Button& b : kButtons) Control(b.control)->setVisible(s.Shown(b.control));
  for (int id : {kCalRadioFeedBack, kCalRadioGeneral}) Control(id)->setVisible(s.Shown(id));
  {
    // The group's signals are blocked while the check is set from the state, then unblocked when
    // the scope ends.
    const QSignalBlocker block(method_);
    // Any nineMethod other than 1 checks FeedBack (id 0); a method of 2, for example, shows
    // FeedBack.
    method_->button(s.nineMethod == 1 ? 1 : 0)->setChecked(true);
  }
  for (const Button& b : kTabs) {
    auto* tab = static_cast<CMybutton*>(Control(b.control));
    if (s.pressedTab == TabOf(b.control)) {
      tab->MarkSelected();
    } else {
      tab->MarkNormal();
    }
  }
  // ShowValues runs before show, so the trim page appears with the trim's current values rather
  // than older ones.
  if (s.trimShown) {
    trim_->ShowValues();
    trim_->show();
  } else {
    trim_->hide();
  }
  update();
}

// The hook gets save = true and the proposed name; a cancelled dialog or one with no selected file
// returns an empty string.
std::string CCalibrationDlg::AskExportPath(const std::string& proposedName) {
  const QString proposed = QString::fromStdString(proposedName);
  QString path;
  if (FileDialogHook()) {
    path = FileDialogHook()(true, proposed);
  } else {
    QFileDialog dialog(this, Tr(OSTREL_TR("ostrel", "Export calibration data")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(Tr(OSTREL_TR("ostrel", "Touch (*.cdat)")));
    // A name typed without a suffix gets ".cdat" appended, through QFileDialog's default suffix.
    dialog.setDefaultSuffix(QStringLiteral("cdat"));
    dialog.selectFile(proposed);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      path = dialog.selectedFiles().front();
    }
  }
  return path.toStdString();
}

// The hook gets save = false and an empty name; ExistingFile lets only a file that already exists
// be chosen, and cancelling returns an empty string.
std::string CCalibrationDlg::AskImportPath() {
  QString path;
  if (FileDialogHook()) {
    path = FileDialogHook()(false, QString());
  } else {
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(Tr(OSTREL_TR("ostrel", "Ostrel (*.cdat)")));
    dialog.setDefaultSuffix(QStringLiteral("cdat"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      path = dialog.selectedFiles().front();
    }
  }
  return path.toStdString();
}

void CCalibrationDlg::StartTwoPointCal() {
  twoPoint_->StartTwoPointCal();
}

void CCalibrationDlg::StartNinePointCal(int method) {
  ninePoint_->StartNinePointCal(method);
}

// The "File Cal Data" caption and the rules beside the file block are drawn only in two-point
// mode.
void CCalibrationDlg::PaintPage(QPainter& painter) {
  const bool twoPoint = page_.State().calMode == CAL_MODE_TWO_POINT;
  painter.setPen(Qt::black);
  painter.setFont(SongFont(19, true));
  DrawTextIn(painter, QRect(30, 167, 200, 30), Qt::AlignLeft | Qt::AlignTop,
             Tr(OSTREL_TR("ostrel", "Eqpt Cal Data")));
  if (twoPoint) {
    DrawTextIn(painter, QRect(40, 347, 200, 30), Qt::AlignLeft | Qt::AlignTop,
               Tr(OSTREL_TR("ostrel", "File Cal Data")));
  }
  // The band covers rows 0 to 81, above every caption here, so filling it after them hides none of
  // them.
  painter.fillRect(QRect(0, 0, 829, 82), kBandFill);
  painter.setPen(QPen(kRuleColour, 1));
  painter.drawLine(10, 260, 814, 260);
  painter.drawLine(10, 440, 814, 440);
  // The short horizontal rule and the vertical one at x 190 bracket the device block, whose text
  // lines start at x 200 and span y 148 to 246.
  painter.drawLine(180, 180, 450, 180);
  painter.drawLine(190, 140, 190, 240);
  if (twoPoint) {
    painter.drawLine(180, 355, 450, 355);
    painter.drawLine(190, 330, 190, 420);
  }
}

// Enter and Escape neither confirm nor close the page.
void CCalibrationDlg::keyPressEvent(QKeyEvent* event) {
  // Dialog keys are accepted and dropped, so the base class never sees them.
  if (IsDialogKey(event)) {
    event->accept();
    return;
  }
  CPageDlg::keyPressEvent(event);
}

}  // namespace ostrel::ui
