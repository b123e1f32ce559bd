/*
 * Lays out eight arrow buttons, four step radios, a store button and a value label over a CalTrim
 * that the page borrows and does not own. An arrow click calls OnArrow and then ShowValues; a
 * radio click passes its index to SelectStep; the store button calls StoreToDevice. The page keeps
 * no values of its own: the step check is taken from trim_.StepIndex() once, at construction, and
 * the label shows trim_.ValueText() whenever ShowValues runs.
 */
#include "ui/calibration/CTrimCalDlg.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>

#include "ui/shell/CMybutton.h"
#include "ui/shell/drawing.h"
#include "ui/shell/painted_text.h"
#include "ui/shell/translation.h"

namespace ostrel::ui {
namespace {

constexpr QSize kTrimSize(1004, 628);
const QColor kEdgeColour = kBandColour;

// x and y give the top-left corner of a 24-by-24 button; the arrow's numeric value doubles as the
// button's control number.
struct Arrow {
  TrimArrow arrow;
  const char* caption;
  int face;
  int x, y;
};
constexpr Arrow kArrows[] = {
    {TrimArrow::kTopUp, OSTREL_TR("ostrel", "UP"), 537, 398, 40},
    {TrimArrow::kTopDown, OSTREL_TR("ostrel", "DOWN"), 538, 398, 78},
    {TrimArrow::kBottomUp, OSTREL_TR("ostrel", "UP"), 537, 398, 395},
    {TrimArrow::kBottomDown, OSTREL_TR("ostrel", "DOWN"), 538, 398, 433},
    {TrimArrow::kLeftLeft, OSTREL_TR("ostrel", "LEFT"), 607, 40, 235},
    {TrimArrow::kLeftRight, OSTREL_TR("ostrel", "RIGHT"), 608, 78, 235},
    {TrimArrow::kRightLeft, OSTREL_TR("ostrel", "LEFT"), 607, 720, 235},
    {TrimArrow::kRightRight, OSTREL_TR("ostrel", "RIGHT"), 608, 758, 235},
};
// Radio i gets group id i and object name kStep1 + i, so "10" at i = 3 becomes kStep10 (2025).
constexpr const char* kStepCaptions[] = {"1", "3", "5", "10"};

}  // namespace

CTrimCalDlg::CTrimCalDlg(CalTrim& trim, QWidget* parent)
    : CPageDlg(QStringLiteral("page-124"), kTrimSize, parent), trim_(trim) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kPageBackground);
  setPalette(palette);

  for (const Arrow& a : kArrows) {
    CMybutton* b =
        CMybutton::Place(this, static_cast<int>(a.arrow), a.caption, {a.x, a.y, 24, 24}, a.face);
    // The caption stays the button's text; a word would not fit 24 pixels, the picture's arrow
    // does.
    b->SetSkin(a.face, 24, 24);
    const TrimArrow arrow = a.arrow;
    connect(b, &CMybutton::clicked, this, [this, arrow] {
      trim_.OnArrow(arrow);
      ShowValues();
    });
  }

  steps_ = new QButtonGroup(this);
  for (int i = 0; i < 4; ++i) {
    auto* radio = new QRadioButton(QString::fromUtf8(kStepCaptions[i]), this);
    radio->setObjectName(CMybutton::ControlName(kStep1 + i));
    // The radios sit at x 330, 390, 450 and 510, all at y 220.
    radio->setGeometry(330 + 60 * i, 220, 40, 25);
    radio->setFont(SongFont(18));
    steps_->addButton(radio, i);
  }
  // Relies on StepIndex being 0 to 3, the range of the group's ids.
  steps_->button(trim_.StepIndex())->setChecked(true);
  // SelectStep receives the radio's index, not the step size: clicking "5" passes 2.
  connect(steps_, &QButtonGroup::idClicked, this, [this](int i) { trim_.SelectStep(i); });

  CMybutton* store =
      CMybutton::Place(this, kStore, OSTREL_TR("ostrel", "保存到设备"), {346, 285, 128, 34}, 610);
  connect(store, &CMybutton::clicked, this, [this] { trim_.StoreToDevice(); });

  values_ = new QLabel(this);
  values_->setObjectName(CMybutton::ControlName(kValues));
  values_->setGeometry(200, 150, 420, 50);
  values_->setAlignment(Qt::AlignCenter);
  values_->setFont(SongFont(30, true));

  for (auto [id, caption] : {std::pair{kOk, OSTREL_TR("ostrel", "确定")},
                             std::pair{kCancel, OSTREL_TR("ostrel", "取消")}}) {
    (new CMybutton(id, Tr(caption), this))->hide();
  }
}

QWidget* CTrimCalDlg::Control(int id) const {
  return findChild<QWidget*>(CMybutton::ControlName(id), Qt::FindDirectChildrenOnly);
}

void CTrimCalDlg::ShowValues() {
  values_->setText(QString::fromStdString(trim_.ValueText()));
}

void CTrimCalDlg::PaintPage(QPainter& painter) {
  painter.setPen(QPen(kEdgeColour, 3));
  // Four 3-pixel rules at x 70 and 750 and at y 70 and 425; each arrow pair straddles one of them,
  // for example the top pair at y 40 and 78 around y 70.
  painter.drawLine(70, 1, 70, 495);
  painter.drawLine(1, 70, 820, 70);
  painter.drawLine(750, 1, 750, 495);
  painter.drawLine(1, 425, 820, 425);
  painter.setPen(Qt::black);
  // A little smaller where the face's capitals are wider than the page's own: the step radios
  // start where the text's place ends.
  painter.setFont(FitToWidth(SongFont(19), Tr(OSTREL_TR("ostrel", "STEP:")), 50));
  DrawTextIn(painter, QRect(275, 224, 60, 30), Qt::AlignLeft | Qt::AlignTop,
             Tr(OSTREL_TR("ostrel", "STEP:")));
}

}  // namespace ostrel::ui
