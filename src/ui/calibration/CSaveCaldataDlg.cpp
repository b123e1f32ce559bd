/*
 * Shows a frameless modal question with three buttons built from a table; each button ends the
 * dialog with its own control number as the result. Ask is the entry point: when the test hook is
 * set, it returns the hook's answer and no box is built; otherwise it runs a box on the stack,
 * placed at `at` when one is given. reject is overridden to do nothing and dialog keys are
 * swallowed, so Escape and Enter do not end the box.
 */
#include "ui/calibration/CSaveCaldataDlg.h"

#include <QKeyEvent>
#include <QPainter>
#include <utility>

#include "ui/resources/pictures.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/dialog_keys.h"
#include "ui/shell/drawing.h"
#include "ui/shell/painted_text.h"
#include "ui/shell/translation.h"
#include "ui/shell/window_drag.h"

namespace ostrel::ui {
namespace {

constexpr QSize kBoxSize(CSaveCaldataDlg::kWidth, CSaveCaldataDlg::kHeight);
// The top 40 rows form the title band: WindowDrag is given this height, and paintEvent leaves
// these rows in the band colour.
constexpr int kTitleBand = 40;
constexpr int kTitlePicture = 530;

struct Place {
  int control;
  const char* caption;
  int x;
  int face;
};
constexpr Place kButtons[] = {
    {CSaveCaldataDlg::kYes, OSTREL_TR("ostrel", "是"), 50, 534},
    {CSaveCaldataDlg::kNo, OSTREL_TR("ostrel", "否"), 149, 533},
    {CSaveCaldataDlg::kCancel, OSTREL_TR("ostrel", "取消"), 248, 532},
};

std::function<int()>& AnswerHook() {
  static std::function<int()> hook;
  return hook;
}

}  // namespace

CSaveCaldataDlg::CSaveCaldataDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("save-caldata-112"));
  setWindowTitle(Tr(OSTREL_TR("ostrel", "Save the calibration data?")));
  setFixedSize(kBoxSize);
  new WindowDrag(this, kTitleBand);
  for (const Place& p : kButtons) {
    CMybutton* button = CMybutton::Place(this, p.control, p.caption, {p.x, 130, 75, 25}, p.face);
    // The control number is copied for the capture; done(result) makes exec, and so DoModal and
    // Ask, return 1, 7 or 2.
    const int result = p.control;
    connect(button, &CMybutton::clicked, this, [this, result] { done(result); });
  }
}

int CSaveCaldataDlg::DoModal() {
  return exec();
}

int CSaveCaldataDlg::Ask(QWidget* parent, std::optional<QPoint> at) {
  if (AnswerHook()) return AnswerHook()();
  CSaveCaldataDlg box(parent);
  // Without `at`, the box keeps Qt's default placement for a dialog with a parent.
  if (at) box.move(*at);
  return box.DoModal();
}

void CSaveCaldataDlg::SetAnswerHookForTests(std::function<int()> hook) {
  AnswerHook() = std::move(hook);
}

CMybutton* CSaveCaldataDlg::Button(int control) const {
  return findChild<CMybutton*>(CMybutton::ControlName(control), Qt::FindDirectChildrenOnly);
}

void CSaveCaldataDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kAboutOuterColour);
  const QRect inner = rect().adjusted(1, 1, -1, -1);
  painter.fillRect(inner, kBandColour);
  // Everything from row 41 down to the inner edge gets the page background, so the one-pixel outer
  // frame stays visible all round.
  painter.fillRect(QRect(QPoint(inner.left(), kTitleBand + 1), inner.bottomRight()),
                   kPageBackground);
  painter.drawImage(1, 1, Picture(kTitlePicture));
  painter.setPen(Qt::black);
  painter.setFont(SongFont(19));
  DrawTextIn(painter, QRect(50, 80, 320, 30), Qt::AlignLeft | Qt::AlignTop,
             Tr(OSTREL_TR("ostrel", "Save the calibration data?")));
}

void CSaveCaldataDlg::keyPressEvent(QKeyEvent* event) {
  if (IsDialogKey(event)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace ostrel::ui
