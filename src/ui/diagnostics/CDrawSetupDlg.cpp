/*
 * Runs a fixed-size, frameless pen set-up box over a PenSetupBox copy of the record it is given.
 * Skinned step buttons and colour radios are built from the tables below. Each step button changes
 * the copy at once and repaints, because paintEvent reads the width and grid texts back from it.
 * The grid tick and the colour radios are copied into the record when a radio is clicked or OK is
 * pressed, and ticking also sets the grid straight away. Cancel leaves the copy to be ignored by
 * the caller.
 */
#include "ui/diagnostics/CDrawSetupDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPainter>
#include <QRadioButton>

#include "ui/resources/pictures.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/dialog_keys.h"
#include "ui/shell/drawing.h"
#include "ui/shell/painted_text.h"
#include "ui/shell/translation.h"
#include "ui/shell/window_drag.h"

namespace ostrel::ui {
namespace {

constexpr QSize kBoxSize(539, 263);
constexpr int kTitleBand = 40;
constexpr int kTitlePicture = 536;

struct SkinnedPlace {
  int control;
  const char* caption;
  QRect rect;
  int face;
};
// Each entry becomes a CMybutton with its control id, place and skin face; both UP buttons share
// one face and both DOWN buttons another, so the width and grid columns look alike.
const SkinnedPlace kSkinned[] = {
    {CDrawSetupDlg::kWidthUp, OSTREL_TR("ostrel", "UP"), QRect(160, 43, 24, 24), 537},
    {CDrawSetupDlg::kWidthDown, OSTREL_TR("ostrel", "DOWN"), QRect(160, 71, 24, 24), 538},
    {CDrawSetupDlg::kGridUp, OSTREL_TR("ostrel", "UP"), QRect(370, 43, 24, 24), 537},
    {CDrawSetupDlg::kGridDown, OSTREL_TR("ostrel", "DOWN"), QRect(370, 71, 24, 24), 538},
    {CDrawSetupDlg::kCancel, OSTREL_TR("ostrel", "取消"), QRect(260, 185, 75, 25), 532},
    {CDrawSetupDlg::kOk, OSTREL_TR("ostrel", "确定"), QRect(359, 185, 75, 25), 531},
};

struct ColourPlace {
  int control;
  const char* caption;
  QRect rect;
};
// In the order of kPenChoices.
const ColourPlace kColourRadios[] = {
    {CDrawSetupDlg::kRed, OSTREL_TR("ostrel", "RED"), QRect(30, 124, 100, 26)},
    {CDrawSetupDlg::kGreen, OSTREL_TR("ostrel", "GREEN"), QRect(150, 124, 100, 26)},
    {CDrawSetupDlg::kYellow, OSTREL_TR("ostrel", "YELLOW"), QRect(270, 124, 100, 26)},
    {CDrawSetupDlg::kBlue, OSTREL_TR("ostrel", "BLUE"), QRect(390, 124, 100, 26)},
};
const QRect kGridBoxRect(410, 58, 22, 22);

// A control drawn on a brush of `colour`, its text on no background of its own.
void OnBrush(QWidget* control, const Rgb& colour) {
  // Auto-filling from the Window role paints the whole control rectangle in `colour`, so the tick
  // box and radios sit on their pen colour rather than the page.
  QPalette palette = control->palette();
  palette.setColor(QPalette::Window, QColor(colour.r, colour.g, colour.b));
  control->setPalette(palette);
  control->setBackgroundRole(QPalette::Window);
  control->setAutoFillBackground(true);
}

}  // namespace

CDrawSetupDlg::CDrawSetupDlg(const PenSetup& setup, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), box_(setup) {
  setObjectName(QStringLiteral("draw-setup-114"));
  setWindowTitle(Tr(OSTREL_TR("ostrel", "画笔设置")));
  new WindowDrag(this, kTitleBand);
  setFixedSize(kBoxSize);

  for (const SkinnedPlace& place : kSkinned) {
    auto* button = new CMybutton(place.control, Tr(place.caption), this);
    button->setGeometry(place.rect);
    button->SetSkin(place.face, place.rect.height(), place.rect.width());
  }
  // Button() finds controls by name among the children, so this only works for buttons already
  // created by the loop above.
  const auto on = [this](int control, auto action) {
    connect(Button(control), &QAbstractButton::clicked, this, action);
  };
  // update() is needed after every step, because the numbers shown are painted from box_ rather
  // than held by a label.
  on(kWidthUp, [this] {
    box_.WidthUp();
    update();
  });
  on(kWidthDown, [this] {
    box_.WidthDown();
    update();
  });
  on(kGridUp, [this] {
    box_.GridUp();
    update();
  });
  on(kGridDown, [this] {
    box_.GridDown();
    update();
  });
  on(kCancel, [this] { reject(); });
  on(kOk, [this] { OnOk(); });

  gridBox_ = new QCheckBox(this);
  gridBox_->setObjectName(CMybutton::ControlName(kGridBox));
  gridBox_->setGeometry(kGridBoxRect);
  gridBox_->setChecked(setup.gridOn != 0);
  OnBrush(gridBox_, kPenGreen);
  // The grid buttons follow the box at once.
  connect(gridBox_, &QCheckBox::toggled, this, [this](bool ticked) { box_.SetGridOn(ticked); });

  colours_ = new QButtonGroup(this);
  // With no matching colour the optional is empty, and `checked == i` is false for every radio, so
  // none starts checked.
  const std::optional<int> checked = box_.CheckedColour();
  // The loop index is also the group id, so idClicked reports a position in kColourRadios and
  // kPenChoices alike; for example GREEN is id 1 and gets kPenChoices[1].
  for (int i = 0; i < static_cast<int>(std::size(kColourRadios)); ++i) {
    const ColourPlace& place = kColourRadios[i];
    auto* radio = new QRadioButton(Tr(place.caption), this);
    radio->setObjectName(CMybutton::ControlName(place.control));
    radio->setGeometry(place.rect);
    radio->setFont(SongFont(15));
    OnBrush(radio, kPenChoices[static_cast<std::size_t>(i)]);
    radio->setChecked(checked == i);
    colours_->addButton(radio, i);
  }
  // OnColour ignores the id it receives and rereads every control.
  connect(colours_, &QButtonGroup::idClicked, this, &CDrawSetupDlg::OnColour);
}

QAbstractButton* CDrawSetupDlg::Button(int control) const {
  return findChild<QAbstractButton*>(CMybutton::ControlName(control));
}

// checkedId() is -1 while no radio is checked, and in that case the record keeps its colour.
void CDrawSetupDlg::ReadControls() {
  box_.SetGridOn(gridBox_->isChecked());
  const int radio = colours_->checkedId();
  if (radio >= 0) box_.ChooseColour(radio);
}

void CDrawSetupDlg::OnColour(int) {
  ReadControls();
}

void CDrawSetupDlg::OnOk() {
  ReadControls();
  accept();
}

void CDrawSetupDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int right = width();
  const int bottom = height();
  painter.fillRect(rect(), kBandColour);
  // On the 539x263 box this fills (1,41) to (537,261), leaving a one-pixel border and the title
  // band in kBandColour.
  painter.fillRect(QRect(QPoint(1, kTitleBand + 1), QPoint(right - 2, bottom - 2)),
                   kPageBackground);
  painter.drawImage(1, 1, Picture(kTitlePicture));

  // Lines end one pixel short of their end point.
  painter.setPen(QPen(kSeparatorColour, 1));
  // The top line separates the steppers from the colours, the vertical one separates the width
  // column from the grid column, and the lower one sits above Cancel and OK.
  painter.drawLine(5, 100, right - 6, 100);
  painter.drawLine(230, 45, 230, 94);
  painter.drawLine(5, 170, right - 6, 170);

  painter.setFont(SongFont(19));
  painter.setPen(Qt::black);
  const auto flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
  DrawTextIn(painter, QRect(40, 60, 118, 30), flags, QString::fromStdString(box_.WidthText()));
  DrawTextIn(painter, QRect(250, 60, 118, 30), flags, QString::fromStdString(box_.GridText()));
}

// Dialog keys are accepted here and never reach QDialog, whose default handling would accept or
// reject the box.
void CDrawSetupDlg::keyPressEvent(QKeyEvent* event) {
  if (IsDialogKey(event)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace ostrel::ui
