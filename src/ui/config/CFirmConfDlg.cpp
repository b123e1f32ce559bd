/*
 * Builds the firmware configuration page: one edit per field placed by its key, three radio groups
 * and a reverse check box, all stored by field index in three parallel vectors. The FirmConfigPage
 * page_ owns the state and calls back through this class as its host. ReadControls turns the
 * controls into a ConfigForm of strings, and PushControls writes the page state back into them.
 * Message boxes and file dialogs go through static hooks that tests can set, and painting renders
 * captions and rules onto an offscreen image.
 */
#include "ui/config/CFirmConfDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <algorithm>
#include <utility>

#include "ui/shell/CMybutton.h"
#include "ui/shell/dialog_keys.h"
#include "ui/shell/drawing.h"
#include "ui/shell/painted_text.h"
#include "ui/shell/translation.h"

namespace ostrel::ui {

namespace {

// Colour of the horizontal rules that PaintPage draws.
const QColor kRuleColour{193, 213, 232};
constexpr int kControlFontHeight = 18;
// The CJK face at 18 pixels needs a little more height than the layout's 20: edits and radios
// grow by the same amount above and below, so their text stays centred on its row.
constexpr int kEditHeight = 22;
// Each edit starts one pixel above its row, so a 22-pixel edit at row y spans y - 1 to y + 20
// around the 20-pixel row.
constexpr int kEditRaise = 1;
// The device name row has room for letters that reach below the line, as in "TQ65".
constexpr int kNameRowHeight = 27;
// The 27-pixel name row starts three pixels up, giving 3 extra pixels above and 4 below a 20-pixel
// row.
constexpr int kNameRowRaise = 3;
constexpr int kRadioHeight = 25;
// Radios and the file name label are 25 pixels tall and raised by 2: 2 extra pixels above the row
// and 3 below.
constexpr int kRadioRaise = 2;
// Widths for the widest values: four hexadecimal digits of an id or a calibration value, five
// decimal digits of a corner width.
constexpr int kIdWidth = 52;
constexpr int kCornerWidth = 58;
// Width of each two-point and nine-point calibration edit.
constexpr int kCalWidth = 46;
// Whole pixels of the eliding metrics against the fractional widths the text is drawn with.
constexpr int kElideSlack = 2;

// A control number with its top-left corner and width; the height comes from the row kind.
struct Placed {
  int control;
  int x, y, w;
};

// The edits of the fields, by key.
struct EditPlace {
  const char* key;
  Placed at;
};

// Rebuilt on each call. Each key is later turned into a field index by ConfigFieldIndex, and the
// control number becomes the edit's object name.
std::vector<EditPlace> EditPlaces() {
  std::vector<EditPlace> p = {
      {"DeviceName", {CFirmConfDlg::kDeviceName, 158, 66, 242}},
      {"PointNO", {CFirmConfDlg::kPointNo, 597, 66, 41}},
      {"XCornerStart", {2526, 200, 173, kCornerWidth}},
      {"XCornerEnd", {2528, 342, 173, kCornerWidth}},
      {"YCornerStart", {2527, 200, 203, kCornerWidth}},
      {"YCornerEnd", {2529, 342, 203, kCornerWidth}},
      {"XCutStart", {2534, 594, 173, 41}},
      {"XCutEnd", {2536, 736, 173, 41}},
      {"YCutStart", {2535, 594, 203, 41}},
      {"YCutEnd", {2537, 736, 203, 41}},
      {"XMang", {2530, 200, 240, 41}},
      {"YMang", {2531, 342, 240, 41}},
      {"VID", {CFirmConfDlg::kVid, 594, 240, kIdWidth}},
      {"PID", {CFirmConfDlg::kPid, 736, 240, kIdWidth}},
      {"CalX1", {2506, 178, 360, kCalWidth}},
      {"CalY1", {2508, 236, 360, kCalWidth}},
      {"CalX2", {2507, 294, 360, kCalWidth}},
      {"CalY2", {2509, 352, 360, kCalWidth}},
  };
  // The sixteen X board keys are paired by position with kXIds and kBoardX.
  static const char* const kXKeys[] = {"XBoard1",  "XBoard2",  "XBoard3",  "XBoard4",
                                       "XBoard5",  "XBoard6",  "XBoard7",  "XBoard8",
                                       "XBoard9",  "XBoard10", "XBoard11", "XBoard12",
                                       "XBoard13", "XBoard14", "XBoard15", "XBoard16"};
  constexpr int kXIds[] = {2538, 2511, 2512, 2513, 2514, 2515, 2516, 2517,
                           2555, 2556, 2557, 2558, 2560, 2561, 2562, 2563};
  // Four groups of four columns, each column 38 pixels apart, with a 48-pixel step between groups,
  // as from 272 to 320.
  constexpr int kBoardX[] = {158, 196, 234, 272, 320, 358, 396, 434,
                             482, 520, 558, 596, 644, 682, 720, 758};
  for (int i = 0; i < 16; ++i) p.push_back({kXKeys[i], {kXIds[i], kBoardX[i], 105, 30}});
  static const char* const kYKeys[] = {"YBoard1", "YBoard2", "YBoard3", "YBoard4",
                                       "YBoard5", "YBoard6", "YBoard7", "YBoard8"};
  // The eight Y boards reuse the first eight X columns one row lower, with control numbers 2518
  // through 2525.
  for (int i = 0; i < 8; ++i) p.push_back({kYKeys[i], {2518 + i, kBoardX[i], 135, 30}});
  // Cal9X1, Cal9Y1 .. Cal9Y4 in one row, Cal9X5 .. Cal9Y9 in the next.
  static const char* const kNineKeys[] = {
      "Cal9X1", "Cal9Y1", "Cal9X2", "Cal9Y2", "Cal9X3", "Cal9Y3", "Cal9X4", "Cal9Y4", "Cal9X5",
      "Cal9Y5", "Cal9X6", "Cal9Y6", "Cal9X7", "Cal9Y7", "Cal9X8", "Cal9Y8", "Cal9X9", "Cal9Y9"};
  constexpr int kNineIds[] = {2532, 2533, 2539, 2540, 2541, 2542, 2543, 2544, 2545,
                              2546, 2547, 2548, 2549, 2550, 2551, 2552, 2553, 2554};
  // Entries 0 to 7 fill the first row and entries 8 to 17 the second. For example, k = 9
  // ("Cal9Y5") lands in row 1, column 1, at x 236 and y 430.
  for (int k = 0; k < 18; ++k) {
    const int row = k < 8 ? 0 : 1;
    const int column = k < 8 ? k : k - 8;
    p.push_back({kNineKeys[k], {kNineIds[k], 178 + 58 * column, 400 + 30 * row, kCalWidth}});
  }
  return p;
}

// A radio with its control number, untranslated caption and geometry; the group id is its position
// in its array.
struct Radio {
  int control;
  const char* caption;
  int x, y, w;
};
// The CJK face's Latin letters are wider than the original face's, so the radios reach into
// the free space before their neighbour instead of cutting their captions.
constexpr Radio kRotationRadios[] = {
    {CFirmConfDlg::kRotation0, "0°", 370, 280, 66},
    {CFirmConfDlg::kRotation90, "90°", 440, 280, 66},
    {CFirmConfDlg::kRotation180, "180°", 510, 280, 66},
    {CFirmConfDlg::kRotation270, "270°", 580, 280, 66},
};
// UART radios for the values 0, 1 and 2, in that order.
constexpr Radio kUartRadios[] = {
    {CFirmConfDlg::kUartOff, OSTREL_TR("ostrel", "OFF"), 130, 320, 86},
    {CFirmConfDlg::kUart43, OSTREL_TR("ostrel", "43 Byte"), 220, 320, 86},
    {CFirmConfDlg::kUart67, OSTREL_TR("ostrel", "67 Byte"), 310, 320, 86},
};
// The two calibration modes stack vertically beside the two-point and nine-point edit rows.
constexpr Radio kCalRadios[] = {
    {CFirmConfDlg::kCalTwoPoint, "2P", 130, 360, 46},
    {CFirmConfDlg::kCalNinePoint, "9P", 130, 400, 46},
};

// Titles with a nonzero right are fitted into right - x pixels; for example, "Magn..ion" gets 126
// pixels.
struct Caption {
  const char* text;
  int x, y;
  int right = 0;  // where the next control starts on its row; 0: nothing near
};
constexpr Caption kTitles[] = {
    {OSTREL_TR("ostrel", "Config file"), 20, 15},
    {OSTREL_TR("ostrel", "Device name"), 20, 67},
    {OSTREL_TR("ostrel", "T points"), 497, 67},
    {OSTREL_TR("ostrel", "Board Pin"), 20, 115},
    {OSTREL_TR("ostrel", "Cor Wth"), 20, 190},
    {OSTREL_TR("ostrel", "Cut led"), 420, 190},
    {OSTREL_TR("ostrel", "Magn..ion"), 20, 240, 146},
    {OSTREL_TR("ostrel", "VID&PID"), 423, 240},
    {OSTREL_TR("ostrel", "Rotation"), 20, 280},
    {OSTREL_TR("ostrel", "UART Mode"), 20, 320, 126},
    {OSTREL_TR("ostrel", "Cal data"), 20, 360},
};
// Labels drawn with the 17-pixel face at fixed positions, never fitted to a width.
constexpr Caption kLabels[] = {
    {"X", 130, 105},
    {"Y", 130, 135},
    {OSTREL_TR("ostrel", "X start"), 130, 175},
    {OSTREL_TR("ostrel", "Y start"), 130, 205},
    {OSTREL_TR("ostrel", "X end"), 270, 175},
    {OSTREL_TR("ostrel", "Y end"), 270, 205},
    {OSTREL_TR("ostrel", "X start"), 525, 175},
    {OSTREL_TR("ostrel", "Y start"), 525, 205},
    {OSTREL_TR("ostrel", "X end"), 665, 175},
    {OSTREL_TR("ostrel", "Y end"), 665, 205},
    {"X", 150, 242},
    {"Y", 290, 242},
    {"VID", 535, 242},
    {"PID", 675, 242},
    {OSTREL_TR("ostrel", "Reverse"), 130, 280},
    {OSTREL_TR("ostrel", "Rotation"), 280, 280},
};
// Heights of the full-width rules between rows.
constexpr int kRuleYs[] = {55, 95, 163, 230, 270, 310, 350, 460};

using MessageHook = std::function<void(const QString&, const QString&)>;
using FileHook = std::function<QString(bool, const QString&)>;

// A static shared by every page; when set, it receives each message instead of a box being shown.
MessageHook& MessageBoxHook() {
  static MessageHook hook;
  return hook;
}

// The hook receives true with the proposed name when saving, and false with an empty string when
// opening; its result is returned as the chosen path.
FileHook& FileDialogHook() {
  static FileHook hook;
  return hook;
}

// Placed by the top-left corner of its character cell, as the page's other texts are.
void TextOut(QPainter& painter, int x, int y, const char* text) {
  // Translates the text and draws it with its character cell's top at y.
  DrawTextTop(painter, QPointF(x, y), Tr(text));
}

// A horizontal rule that, as a line of the window system, stops short of its end point.
void Rule(QPainter& painter, int x0, int x1, int y) {
  // drawLine includes both end points, so x1 - 1 ends the rule one pixel before x1.
  painter.drawLine(x0, y, x1 - 1, y);
}

// Checks the button with this id, or none when the value has no button.
void CheckInGroup(QButtonGroup* group, int id) {
  // An exclusive group cannot uncheck its checked button, so exclusivity is turned off while all
  // buttons are cleared.
  if (QAbstractButton* button = group->button(id)) {
    button->setChecked(true);
    return;
  }
  group->setExclusive(false);
  for (QAbstractButton* b : group->buttons()) b->setChecked(false);
  group->setExclusive(true);
}

// The last four X boards, whose edits are shown only when extendedBoardsShown is set.
bool IsExtendedBoard(const std::string& key) {
  return key == "XBoard13" || key == "XBoard14" || key == "XBoard15" || key == "XBoard16";
}

}  // namespace

// Reads nothing from the frame here: the controls are filled from the page's initial state, and
// LoadConfiguration performs the frame read.
CFirmConfDlg::CFirmConfDlg(CTouchDevice& device, QWidget* parent)
    : CPageDlg(QStringLiteral("page-125"), kPageSize, parent), page_(device, *this) {
  CreateControls();
  PushControls();
}

void CFirmConfDlg::SetMessageBoxHookForTests(MessageHook hook) {
  MessageBoxHook() = std::move(hook);
}

void CFirmConfDlg::SetFileDialogHookForTests(FileHook hook) {
  FileDialogHook() = std::move(hook);
}

bool CFirmConfDlg::LoadConfiguration() {
  // A nonzero result means the frame supplied its configuration; otherwise a warning built from
  // the support query result is shown and false is returned.
  if (page_.LoadConfigFromFrame() != 0) return true;
  ShowMessage(ConfigUnavailableText(page_.SupportQueryResult()), kConfigCaption,
              ConfigMessageIcon::kWarning);
  return false;
}

QWidget* CFirmConfDlg::Control(int id) const {
  return findChild<QWidget*>(CMybutton::ControlName(id), Qt::FindDirectChildrenOnly);
}

// Null when the field index is out of range or the field has no edit.
QLineEdit* CFirmConfDlg::FieldEdit(std::size_t field) const {
  return field < edits_.size() ? edits_[field] : nullptr;
}

// The skin is taken 128 pixels wide from the given strip, for a button 127 pixels wide.
CMybutton* CFirmConfDlg::CreateButton(int id, const char* caption, const QRect& rect, int strip) {
  auto* button = new CMybutton(id, Tr(caption), this);
  button->setGeometry(rect);
  // The strips are a pixel wider than these buttons; each slice starts where the strip has it.
  button->SetSkin(strip, rect.height(), 128, caption);
  return button;
}

void CFirmConfDlg::CreateControls() {
  const QFont font = SongFont(kControlFontHeight);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kPageBackground);
  setPalette(palette);

  // Three vectors sized to the field count and indexed by field; ReadControls and PushControls
  // test them in the order edit, group, check, so a field with none of the three is skipped.
  const std::size_t count = ConfigFieldCount();
  edits_.assign(count, nullptr);
  groups_.assign(count, nullptr);
  checks_.assign(count, nullptr);

  const auto place = [&](QWidget* w, int id, int x, int y, int width, int height) {
    w->setObjectName(CMybutton::ControlName(id));
    w->setGeometry(x, y, width, height);
    w->setFont(font);
  };

  // One validator shared by every numeric edit: digits only, with empty text allowed.
  const auto* digits = new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this);
  for (const EditPlace& e : EditPlaces()) {
    // The returned index is used directly to index edits_ and ConfigFields(), so the key must be a
    // known field name.
    const std::size_t field = ConfigFieldIndex(e.key);
    auto* edit = new QLineEdit(this);
    // The device name and point count edits use the taller name row; all other edits use the
    // standard edit height.
    const bool nameRow = e.at.control == kDeviceName || e.at.control == kPointNo;
    place(edit, e.at.control, e.at.x, e.at.y - (nameRow ? kNameRowRaise : kEditRaise), e.at.w,
          nameRow ? kNameRowHeight : kEditHeight);
    // Removes the text margins, so the full edit width is available for the narrow widths set in
    // EditPlaces.
    edit->setTextMargins(0, 0, 0, 0);
    if (ConfigFields()[field].kind == FieldKind::kNumber) edit->setValidator(digits);
    edits_[field] = edit;
  }

  const auto group = [&](const char* key, const auto& radios) {
    auto* g = new QButtonGroup(this);
    int index = 0;
    for (const Radio& r : radios) {
      auto* radio = new QRadioButton(Tr(r.caption), this);
      place(radio, r.control, r.x, r.y - kRadioRaise, r.w, kRadioHeight);
      g->addButton(radio, index++);
    }
    // The group is stored under the field named by the key, so its checked id becomes that field's
    // value.
    groups_[ConfigFieldIndex(key)] = g;
  };
  group("UARTMode", kUartRadios);
  group("Rotation", kRotationRadios);
  group("CALMode", kCalRadios);

  auto* reverse = new QCheckBox(this);
  place(reverse, kReverse, 210, 280, 20, 20);
  // The check box is stored under the field "ReseverMode" and is read and written as "1" or "0".
  checks_[ConfigFieldIndex("ReseverMode")] = reverse;

  fileName_ = new QLabel(this);
  // A label, not an edit, so the path cannot be typed in; it is set only by PushControls.
  place(fileName_, kFileName, 158, 15 - kRadioRaise, 442, kRadioHeight);

  auto* browse = CreateButton(kBrowse, OSTREL_TR("ostrel", "浏览"), {660, 5, 127, 34}, 514);
  auto* write = CreateButton(kWrite, OSTREL_TR("ostrel", "导入到设备"), {250, 500, 127, 34}, 520);
  auto* exportButton =
      CreateButton(kExport, OSTREL_TR("ostrel", "导出到文件"), {410, 500, 127, 34}, 519);
  // The buttons forward to page_, which reaches the dialogs and message boxes through this class's
  // host methods.
  connect(browse, &QAbstractButton::clicked, this, [this] { page_.OnLoadFile(); });
  connect(write, &QAbstractButton::clicked, this, [this] { page_.WriteConfigToFrame(); });
  connect(exportButton, &QAbstractButton::clicked, this, [this] { page_.OnExport(); });

  // Kept from the dialog's layout; nothing shows or uses them.
  for (auto [id, caption] : {std::pair{kOk, OSTREL_TR("ostrel", "确定")},
                             std::pair{kCancel, OSTREL_TR("ostrel", "取消")}}) {
    auto* button = new CMybutton(id, Tr(caption), this);
    button->hide();
  }
}

// A field with no control stays an empty string; a radio group yields its checked id, which is -1
// when no radio is checked.
ConfigForm CFirmConfDlg::ReadControls() {
  ConfigForm form(ConfigFieldCount());
  for (std::size_t i = 0; i < form.size(); ++i) {
    if (edits_[i] != nullptr) {
      form[i] = edits_[i]->text().toStdString();
    } else if (groups_[i] != nullptr) {
      form[i] = std::to_string(groups_[i]->checkedId());
    } else if (checks_[i] != nullptr) {
      form[i].assign(1, checks_[i]->isChecked() ? '1' : '0');  // not "1": GCC 12 -Wrestrict
    }
  }
  return form;
}

void CFirmConfDlg::PushControls() {
  const FirmConfigPageState& s = page_.State();
  // The page's configuration is turned into the same string form that ReadControls produces, one
  // string per field index.
  const ConfigForm form = FirmConfigPage::FormFromConfig(s.cfg);
  const std::vector<ConfigField>& fields = ConfigFields();
  for (std::size_t i = 0; i < form.size(); ++i) {
    if (QLineEdit* edit = edits_[i]) {
      const QString text = QString::fromStdString(form[i]);
      // Typing stops at the limit; a longer value from a file is shown whole, and the write
      // names the limit.
      if (fields[i].kind == FieldKind::kText) {
        // The limit becomes the larger of the field's maximum and the current length; for example,
        // a limit of 16 with a 20-character value from a file allows 20.
        edit->setMaxLength(std::max(fields[i].max, static_cast<int>(text.size())));
      }
      edit->setText(text);
      // Moves the cursor to the start so a long value shows its beginning rather than its end.
      edit->setCursorPosition(0);
      if (IsExtendedBoard(fields[i].key)) edit->setVisible(s.extendedBoardsShown);
    } else if (groups_[i] != nullptr) {
      // The field string is parsed as a group id; a value with no matching radio leaves every
      // radio unchecked.
      CheckInGroup(groups_[i], std::stoi(form[i]));
    } else if (checks_[i] != nullptr) {
      checks_[i]->setChecked(form[i] == "1");
    }
  }
  // Looks up the PointNO edit directly, which assumes that field has an edit in EditPlaces.
  edits_[ConfigFieldIndex("PointNO")]->setEnabled(s.pointCountEnabled);
  // A path deep in folders keeps its file name in view; the whole path is its tip.
  const QString path = QString::fromStdString(s.fileName);
  fileName_->setText(
      fileName_->fontMetrics().elidedText(path, Qt::ElideMiddle, fileName_->width() - kElideSlack));
  fileName_->setToolTip(path);
}

void CFirmConfDlg::FocusField(std::size_t field) {
  // Does nothing for a field that has no edit.
  if (QLineEdit* edit = FieldEdit(field)) edit->setFocus();
}

void CFirmConfDlg::ShowMessage(const std::string& text, const std::string& caption,
                               ConfigMessageIcon icon) {
  const QString t = Tr(text);
  const QString c = Tr(caption);
  // The hook replaces the box completely, so the icon is not passed to it.
  if (MessageBoxHook()) {
    MessageBoxHook()(t, c);
    return;
  }
  // The returned box lives only until exec returns, then the unique_ptr frees it.
  CreateMessageBox(t, c, icon, this)->exec();
}

std::unique_ptr<QMessageBox> CFirmConfDlg::CreateMessageBox(const QString& text,
                                                            const QString& caption,
                                                            ConfigMessageIcon icon,
                                                            QWidget* parent) {
  // kError maps to the critical icon; any other value shows the warning icon.
  return std::make_unique<QMessageBox>(
      icon == ConfigMessageIcon::kError ? QMessageBox::Critical : QMessageBox::Warning, caption,
      text, QMessageBox::Ok, parent);
}

std::string CFirmConfDlg::AskSavePath(const std::string& proposedName) {
  const QString proposed = QString::fromStdString(proposedName);
  if (FileDialogHook()) return FileDialogHook()(true, proposed).toStdString();
  QFileDialog dialog(this, Tr(OSTREL_TR("ostrel", "FirmCfg")));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(Tr(OSTREL_TR("ostrel", "FirmCfg (*.ini)")));
  dialog.setDefaultSuffix(QStringLiteral("ini"));
  dialog.selectFile(proposed);
  // Cancelling, or accepting with no selected file, returns an empty path.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front().toStdString();
}

std::string CFirmConfDlg::AskOpenPath() {
  // The open dialog offers only existing files matching the ini filter.
  if (FileDialogHook()) return FileDialogHook()(false, QString()).toStdString();
  QFileDialog dialog(this, Tr(OSTREL_TR("ostrel", "FirmCfg")));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(Tr(OSTREL_TR("ostrel", "FirmCfg (*.ini)")));
  dialog.setDefaultSuffix(QStringLiteral("ini"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front().toStdString();
}

void CFirmConfDlg::paintEvent(QPaintEvent*) {
  // The image is three pixels wider than the page. The image painter ends with its block so that
  // painting finishes before the image is copied to the widget.
  QImage image = PageImage(kPaintSize);
  {
    QPainter onImage(&image);
    PaintPage(onImage);
  }
  QPainter painter(this);
  painter.drawImage(0, 0, image);
}

void CFirmConfDlg::PaintPage(QPainter& painter) {
  painter.setPen(Qt::black);
  const QFont title = SongFont(19, true);
  for (const Caption& c : kTitles) {
    painter.setFont(c.right > 0 ? FitToWidth(title, Tr(c.text), c.right - c.x) : title);
    TextOut(painter, c.x, c.y, c.text);
  }
  painter.setFont(SongFont(17));
  for (const Caption& c : kLabels) TextOut(painter, c.x, c.y, c.text);
  painter.setPen(QPen(kRuleColour, 1));
  // Every rule spans the page from x 10 to 813.
  for (int y : kRuleYs) Rule(painter, 10, 814, y);
}

void CFirmConfDlg::keyPressEvent(QKeyEvent* event) {
  // Keys that IsDialogKey accepts are consumed and never reach CPageDlg's handler.
  if (IsDialogKey(event)) {
    event->accept();
    return;
  }
  CPageDlg::keyPressEvent(event);
}

}  // namespace ostrel::ui
