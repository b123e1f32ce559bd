/*
 * The hotkey slot box. SlotBox holds the left and right zone counts and an editable copy of the
 * combinations. The box makes one clickable line for each slot row of each column, shown only when
 * the slot maps to a zone. A left click on a line opens a modal CHotKeyCodeDlg with that zone's
 * combination, and box_ changes only when that box returns OK. The caller reads Combos() after OK.
 */
#include "ui/hotkeys/CHotKeyConfigDlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "ui/hotkeys/CHotKeyCodeDlg.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/dialog_keys.h"
#include "ui/shell/drawing.h"
#include "ui/shell/painted_text.h"
#include "ui/shell/translation.h"
#include "ui/shell/window_drag.h"

namespace ostrel::ui {

namespace {

constexpr QSize kBoxSize(710, 690);
constexpr int kTitleBand = 40;
constexpr int kFontHeight = 18;
// The slots reach as far as the box allows, the left ones to just before the right column,
// the right ones to the border; a combination that is wider still is set smaller.
constexpr int kLeftSlotX = 50;
constexpr int kRightSlotX = 460;
// This gives 460 - 10 - 50 = 400 pixels for the left slots and 710 - 10 - 460 = 240 for the right
// ones.
constexpr int kLeftSlotWidth = kRightSlotX - 10 - kLeftSlotX;
constexpr int kRightSlotWidth = 710 - 10 - kRightSlotX;
const QColor kBorderColour{163, 73, 164};

// A static line that reports a press, as a notifying static control does.
class SlotLabel : public QLabel {
 public:
  SlotLabel(QWidget* parent, std::function<void()> onClick)
      : QLabel(parent), onClick_(std::move(onClick)) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      event->accept();
      onClick_();
      return;
    }
    QLabel::mousePressEvent(event);
  }

 private:
  std::function<void()> onClick_;
};

}  // namespace

CHotKeyConfigDlg::CHotKeyConfigDlg(int left, int right, const ComboArray& combos, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), box_(left, right, combos) {
  setObjectName(QStringLiteral("hotkey-config-126"));
  setWindowTitle(Tr(OSTREL_TR("ostrel", "HotKey Config")));
  setFixedSize(kBoxSize);
  new WindowDrag(this, kTitleBand);

  for (int i = 0; i < kSlotsPerColumn; ++i) {
    // Row i makes a left and a right line, with ids kFirstLeftSlot + i and kFirstRightSlot + i.
    // Rows are 25 apart from y = 50, so row 3 sits at y = 125.
    for (int control : {kFirstLeftSlot + i, kFirstRightSlot + i}) {
      auto* label = new SlotLabel(this, [this, control] { OnSlotClicked(control); });
      label->setObjectName(CMybutton::ControlName(control));
      const bool leftSlot = control < kFirstRightSlot;
      label->setGeometry(leftSlot ? kLeftSlotX : kRightSlotX, 50 + 25 * i,
                         leftSlot ? kLeftSlotWidth : kRightSlotWidth, 21);
      label->setFont(GuiFont(kFontHeight));
      label->setAttribute(Qt::WA_TranslucentBackground);
      // A slot without a zone still gets a label and text, but stays hidden.
      label->setVisible(ZoneOf(control).has_value());
      ShowSlotText(control);
    }
  }

  auto* cancel =
      CMybutton::Place(this, kCancel, OSTREL_TR("ostrel", "取消"), QRect(265, 585, 75, 25), 532);
  auto* ok = CMybutton::Place(this, kOk, OSTREL_TR("ostrel", "确定"), QRect(370, 585, 75, 25), 531);
  connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
}

QLabel* CHotKeyConfigDlg::Slot(int control) const {
  return findChild<QLabel*>(CMybutton::ControlName(control));
}

// For example, id kFirstRightSlot + 2 asks the right column for slot 2. Every id below
// kFirstRightSlot is taken as a left slot.
std::optional<int> CHotKeyConfigDlg::ZoneOf(int control) const {
  if (control >= kFirstRightSlot) return box_.RightSlotZone(control - kFirstRightSlot);
  return box_.LeftSlotZone(control - kFirstLeftSlot);
}

void CHotKeyConfigDlg::ShowSlotText(int control) {
  QLabel* label = Slot(control);
  if (label == nullptr) return;
  const std::string text = control >= kFirstRightSlot
                               ? box_.RightSlotText(control - kFirstRightSlot)
                               : box_.LeftSlotText(control - kFirstLeftSlot);
  const QString shown = QString::fromStdString(text);
  // The font is fitted to the label's inner width before the text is set, so a long combination
  // shrinks instead of being cut.
  label->setFont(FitToWidth(GuiFont(kFontHeight), shown, label->contentsRect().width()));
  label->setText(shown);
}

void CHotKeyConfigDlg::OnSlotClicked(int control) {
  const std::optional<int> zone = ZoneOf(control);
  // A slot without a zone opens nothing.
  if (!zone) return;
  CHotKeyCodeDlg keys(box_.ZoneCombo(*zone), this);
  // On Cancel the zone's combination is left untouched.
  if (keys.exec() != QDialog::Accepted) return;
  box_.SetZoneCombo(*zone, keys.Combo());
  ShowSlotText(control);
}

void CHotKeyConfigDlg::keyPressEvent(QKeyEvent* event) {
  if (IsEnterKey(event)) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);  // Escape cancels
}

void CHotKeyConfigDlg::paintEvent(QPaintEvent*) {
  QImage image = PageImage(size(), kBandColour);
  {
    QPainter p(&image);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    // Same frame as the key box, except that the title band is kBorderColour.
    p.fillRect(inner, kBorderColour);
    p.fillRect(QRect(QPoint(inner.left(), kTitleBand + 1), inner.bottomRight()), kPageBackground);
    p.setFont(GuiFont(23, true));
    p.setPen(kPageBackground);
    DrawTextIn(p, QRect(10, 10, width() - 20, 30), Qt::AlignLeft | Qt::AlignTop,
               Tr(OSTREL_TR("ostrel", "HotKey Config")));
  }
  QPainter painter(this);
  painter.drawImage(0, 0, image);
}

}  // namespace ostrel::ui
