/*
 * Builds the frameless About box: icon, product line, notices, and a button that starts or stops
 * the process-wide traffic capture, with a status line below it. ToggleCapture gets a file from
 * the user or a test's chooser and starts the shared recorder, or stops it. RefreshCapture then
 * rewrites the status line and the button caption. A 500 ms timer repeats RefreshCapture so the
 * line follows a capture started or ended elsewhere. A failed start is kept in captureProblem_ and
 * shown instead of the recorder's status until the next toggle.
 */
#include "ui/shell/CAboutDlg.h"

#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include "app/capture_texts.h"
#include "capture/capture_recorder.h"
#include "ui/resources/pictures.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/drawing.h"
#include "ui/shell/translation.h"
#include "ui/shell/version.h"
#include "ui/shell/window_drag.h"

namespace ostrel::ui {

namespace {

constexpr QSize kAboutSize(380, 190);
constexpr int kTitleBand = 40;
constexpr int kCaptureRefreshMs = 500;

// A function-local static shared by every About box in the process; while it is empty the file
// dialog is used.
std::function<QString()>& TestChooser() {
  static std::function<QString()> chooser;
  return chooser;
}

QLabel* Static(int id, const QString& text, const QRect& where, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(CMybutton::ControlName(id));
  label->setGeometry(where);
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->setFont(SongFont(13));
  return label;
}

}  // namespace

QString CAboutDlg::ProductText() {
  // The build number is zero-padded to four digits, so build 3 prints as 0003.
  return QString::asprintf("%s(%d.%d.%04d)", kProductName, kVersionMajor, kVersionMinor,
                           kVersionBuild);
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("about"));
  setFixedSize(kAboutSize);
  setWindowTitle(Tr(OSTREL_TR("ostrel", "关于")));
  new WindowDrag(this, kTitleBand);

  auto* icon = new QLabel(this);
  icon->setObjectName(CMybutton::ControlName(kIcon));
  icon->setPixmap(QPixmap::fromImage(Picture(129)));
  icon->setGeometry(24, 62, 48, 48);

  Static(kProduct, ProductText(), QRect(90, 60, 270, 22), this);
  Static(kNotice1, Tr(OSTREL_TR("ostrel", "Touch frame service and test tool")),
         QRect(90, 86, 280, 22), this);
  Static(kNotice2, Tr(OSTREL_TR("ostrel", "Copyright (C) Brenvik")), QRect(90, 108, 280, 22), this);

  // A technician without a terminal records the frame's traffic from here: in the room the
  // box leaves beside and below its OK button, which stays where it is.
  captureStatus_ = Static(kCaptureStatus, QString(), QRect(24, 167, 332, 20), this);
  captureStatus_->setFont(SongFont(12));
  capture_ = new CMybutton(kCapture, QString(), this);
  // The button starts with an empty caption and no skin; RefreshCapture always sees a different
  // caption on its first call, so that call gives the button its caption and skin.
  capture_->setGeometry(190, 140, 75, 25);
  connect(capture_, &CMybutton::clicked, this, &CAboutDlg::ToggleCapture);

  auto* ok = new CMybutton(kOk, Tr(OSTREL_TR("ostrel", "确定")), this);
  ok->setGeometry(280, 140, 75, 25);
  ok->SetSkin(531, 25, 75);
  connect(ok, &CMybutton::clicked, this, &QDialog::accept);
  RefreshCapture();
  captureRefresh_.start(kCaptureRefreshMs, this);
}

void CAboutDlg::SetCaptureFileChooserForTests(std::function<QString()> chooser) {
  TestChooser() = std::move(chooser);
}

void CAboutDlg::ToggleCapture() {
  const auto recorder = capture::ProcessCaptureRecorder();
  // Cleared on every toggle, so a stop or a retry drops the old failure message.
  captureProblem_.clear();
  if (recorder->Status().active) {
    recorder->Stop();
  } else {
    const QString suggested = QDir::home().filePath(QString::fromStdString(SuggestedCaptureName()));
    const QString path = TestChooser()
                             ? TestChooser()()
                             : QFileDialog::getSaveFileName(
                                   this, Tr(OSTREL_TR("ostrel", "Capture the frame's traffic")),
                                   suggested, Tr(OSTREL_TR("ostrel", "Captures (*.pcap)")));
    // Cancel: nothing is refreshed here; the cleared problem disappears from the line at the next
    // timer tick.
    if (path.isEmpty()) return;
    std::string error;
    if (!recorder->Start(path.toStdString(), &error)) {
      captureProblem_ = QString::fromStdString(CaptureProblemText(path.toStdString(), error));
    }
  }
  RefreshCapture();
}

void CAboutDlg::RefreshCapture() {
  const capture::CaptureStatus status = capture::ProcessCaptureRecorder()->Status();
  const QString text = captureProblem_.isEmpty() ? QString::fromStdString(CaptureStatusText(status))
                                                 : captureProblem_;
  // A long file name gives way in the middle; the whole line is the tip.
  captureStatus_->setText(QFontMetrics(captureStatus_->font())
                              .elidedText(text, Qt::ElideMiddle, captureStatus_->width()));
  captureStatus_->setToolTip(text);
  // The line turns red for a failed start or for an error the recorder reports itself.
  const bool failed = !captureProblem_.isEmpty() || !status.error.empty();
  captureStatus_->setStyleSheet(failed ? QStringLiteral("color: rgb(240,64,30);") : QString());
  const char* source = status.active ? OSTREL_TR("ostrel", "Stop") : OSTREL_TR("ostrel", "Capture");
  const QString caption = Tr(source);
  // StripWithCaption draws a new strip on each call, so the button is re-skinned only when the
  // translated caption actually changes, not on every tick.
  if (capture_->text() != caption) {
    capture_->setText(caption);
    capture_->SetSkin(531, 25, 75, source);
  }
}

void CAboutDlg::timerEvent(QTimerEvent* event) {
  if (event->timerId() == captureRefresh_.timerId()) {
    RefreshCapture();
    return;
  }
  QDialog::timerEvent(event);
}

void CAboutDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A 1-px outer frame, band colour inside it, and page colour from just below the 40-px title
  // band down; picture 591 goes over the band.
  painter.fillRect(rect(), kAboutOuterColour);
  const QRect inner = rect().adjusted(1, 1, -1, -1);
  painter.fillRect(inner, kBandColour);
  painter.fillRect(QRect(QPoint(inner.left(), kTitleBand + 1), inner.bottomRight()),
                   kPageBackground);
  painter.drawImage(1, 1, Picture(591));
}

}  // namespace ostrel::ui
