/*
 * A fixed-size, frameless key selection box. It has four read-only fields, one per key slot, and a
 * three-column key list built from KeyListRows(). KeySelection holds the combination and the
 * current slot. A focus change or a press on a field makes that field's slot current. A double
 * click on a list row goes through PickRow, and all fields are redrawn from the selection when it
 * accepts the row. OK or Enter accepts and Cancel or Escape rejects. The caller then reads the
 * result through Combo().
 */
#include "ui/hotkeys/CHotKeyCodeDlg.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTableWidget>

#include "ui/shell/CMybutton.h"
#include "ui/shell/dialog_keys.h"
#include "ui/shell/drawing.h"
#include "ui/shell/painted_text.h"
#include "ui/shell/translation.h"
#include "ui/shell/window_drag.h"

namespace ostrel::ui {

namespace {

constexpr QSize kBoxSize(450, 500);
constexpr int kTitleBand = 40;
constexpr int kFontHeight = 18;
// The slot rows are 55 pixels apart. Each '+' sits 25 below a slot, halfway to the next one (70 +
// 25 = 95). kSlotYs is indexed for each of the kKeySlots fields.
constexpr int kSlotYs[] = {70, 125, 180, 235};
constexpr int kPlusYs[] = {95, 150, 205};
// These ids run on one after another: 2124..2127 for the slot numbers and 2128..2130 for the three
// plus signs.
constexpr int kFirstSlotLabel = 2124;
constexpr int kFirstPlusLabel = 2128;

struct Column {
  const char* title;
  int width;
};
// 218 pixels in all as in the layout; this face's digits need a wider OSTREL_TR("ostrel", "Code")
// column to show "0x1f" whole, which OSTREL_TR("ostrel", "NO.") can spare ("Key" keeps its width
// for "Pause Break").
constexpr Column kColumns[] = {{OSTREL_TR("ostrel", "NO."), 40},
                               {OSTREL_TR("ostrel", "Code"), 60},
                               {OSTREL_TR("ostrel", "Key"), 118}};
// The key names of this face are wider than the layout's 100 pixels: the edits reach towards
// the list.
constexpr int kSlotWidth = 122;

// Makes a transparent label named by its id, so that Control() can find it.
QLabel* Static(QWidget* parent, int id, const QString& text, const QRect& where) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(CMybutton::ControlName(id));
  label->setGeometry(where);
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->setFont(GuiFont(kFontHeight));
  return label;
}

}  // namespace

CHotKeyCodeDlg::CHotKeyCodeDlg(const KeyCombo& combo, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), selection_(combo) {
  setObjectName(QStringLiteral("key-code-127"));
  setWindowTitle(Tr(OSTREL_TR("ostrel", "Select Key Code")));
  setFixedSize(kBoxSize);
  new WindowDrag(this, kTitleBand);

  for (int i = 0; i < kKeySlots; ++i) {
    Static(this, kFirstSlotLabel + i, QString::number(i + 1), QRect(10, kSlotYs[i], 40, 25));
    auto* edit = new QLineEdit(this);
    // Naming each field kSlot1 + i lets Control(kSlot1 + i) reach field i.
    edit->setObjectName(CMybutton::ControlName(kSlot1 + i));
    edit->setGeometry(50, kSlotYs[i], kSlotWidth, 25);
    edit->setReadOnly(true);
    edit->setFont(GuiFont(kFontHeight));
    QPalette red = edit->palette();
    red.setColor(QPalette::Text, kWarningColour);
    edit->setPalette(red);
    // The filter lets eventFilter learn which field is picked. The fields are read-only, so they
    // never edit the text.
    edit->installEventFilter(this);
    slots_[static_cast<std::size_t>(i)] = edit;
  }
  for (int i = 0; i < 3; ++i) {
    Static(this, kFirstPlusLabel + i, QStringLiteral("+"), QRect(60, kPlusYs[i], 20, 25));
  }

  // There is one table row per KeyListRows() entry. The same order is used to fill the rows below
  // and to interpret the row index that PickRow receives.
  list_ = new QTableWidget(static_cast<int>(KeyListRows().size()), 3, this);
  list_->setObjectName(CMybutton::ControlName(kKeyList));
  list_->setGeometry(180, 50, 240, 430);
  list_->setFont(GuiFont(kFontHeight));
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // With no edit triggers and single-row selection, a double click picks a row instead of opening
  // an editor.
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setShowGrid(true);
  list_->verticalHeader()->hide();
  for (int c = 0; c < 3; ++c) {
    auto* header = new QTableWidgetItem(Tr(kColumns[c].title));
    header->setTextAlignment(Qt::AlignCenter);
    list_->setHorizontalHeaderItem(c, header);
    list_->setColumnWidth(c, kColumns[c].width);
  }
  int row = 0;
  for (const KeyListRow& r : KeyListRows()) {
    // The cell order (number, code, name) matches kColumns.
    const std::string cells[] = {r.number, r.code, r.name};
    for (int c = 0; c < 3; ++c) {
      auto* item = new QTableWidgetItem(QString::fromStdString(cells[c]));
      item->setTextAlignment(Qt::AlignCenter);
      list_->setItem(row, c, item);
    }
    ++row;
  }
  // The column of the double click is ignored, so any cell of the row picks it.
  connect(list_, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { PickRow(r); });

  auto* cancel =
      CMybutton::Place(this, kCancel, OSTREL_TR("ostrel", "取消"), QRect(60, 350, 75, 25), 532);
  auto* ok = CMybutton::Place(this, kOk, OSTREL_TR("ostrel", "确定"), QRect(60, 405, 75, 25), 531);
  connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
  // Fills the fields from the combination passed in, before the box is first shown.
  ShowSlots();
}

// Searches all descendants by name and returns nullptr when no control has that id.
QWidget* CHotKeyCodeDlg::Control(int id) const {
  return findChild<QWidget*>(CMybutton::ControlName(id));
}

void CHotKeyCodeDlg::PickRow(int row) {
  // The fields are redrawn only when the selection accepted the row.
  if (selection_.PickRow(row)) ShowSlots();
}

// Slot numbers in KeySelection start at 1, so field i shows SlotName(i + 1).
void CHotKeyCodeDlg::ShowSlots() {
  for (int i = 0; i < kKeySlots; ++i) {
    slots_[static_cast<std::size_t>(i)]->setText(
        QString::fromStdString(selection_.SlotName(i + 1)));
  }
}

bool CHotKeyCodeDlg::eventFilter(QObject* watched, QEvent* event) {
  // A click picks the slot too: focus may come late, or not at all while the box is not yet the
  // active window.
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
    // Field index 0 is slot 1. The event is still passed on, so focus and the press behave as
    // usual.
    for (int i = 0; i < kKeySlots; ++i) {
      if (watched == slots_[static_cast<std::size_t>(i)]) selection_.FocusSlot(i + 1);
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CHotKeyCodeDlg::keyPressEvent(QKeyEvent* event) {
  if (IsEnterKey(event)) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);  // Escape cancels
}

void CHotKeyCodeDlg::paintEvent(QPaintEvent*) {
  // Inside the 1-pixel ring, the title band (y up to kTitleBand) is kBandColour and everything
  // from y = 41 down is page background. The title is written in the page background colour on the
  // band.
  QImage image = PageImage(size(), kBandColour);
  {
    QPainter p(&image);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    p.fillRect(inner, kBandColour);
    p.fillRect(QRect(QPoint(inner.left(), kTitleBand + 1), inner.bottomRight()), kPageBackground);
    p.setFont(GuiFont(23, true));
    p.setPen(kPageBackground);
    DrawTextIn(p, QRect(10, 10, width() - 20, 30), Qt::AlignLeft | Qt::AlignTop,
               Tr(OSTREL_TR("ostrel", "Select Key Code")));
  }
  QPainter painter(this);
  painter.drawImage(0, 0, image);
}

}  // namespace ostrel::ui
