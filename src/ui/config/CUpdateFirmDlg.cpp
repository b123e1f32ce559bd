/*
 * Gives FirmwareUpdateController a Qt home: two timers, a worker thread for the transfer, posted
 * calls and delayed calls, while the controller decides what the page shows. Every UpdateHost call
 * that changes state ends in Changed(), which copies the controller's five status texts, warning
 * colours and button states onto the labels and repaints the progress bar. Start takes the path
 * from the file name line, which Browse or a drop fills. Automatic mode also starts the
 * StationStrip, which the page feeds with loader, header and transfer results and which asks for
 * the next start through BoardGone.
 */
#include "ui/config/CUpdateFirmDlg.h"

#include <QButtonGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QRadioButton>
#include <QUrl>

#include "ui/config/StationStrip.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/dialog_keys.h"
#include "ui/shell/drawing.h"
#include "ui/shell/painted_text.h"
#include "ui/shell/translation.h"

namespace ostrel::ui {
namespace {

// The sub-page's fixed size; the radio fitting below also measures against its width.
constexpr QSize kSubPageSize{826, 584};
const QColor kLineColour{216, 224, 230};
const QColor kProgressColour{25, 134, 199};

// One file dialog at a time in the whole process.
bool gFileDialogOpen = false;
// Empty unless a test set it; OnBrowse then asks the hook instead of showing a QFileDialog.
std::function<QString()>& FileDialogHook() {
  static std::function<QString()> hook;
  return hook;
}

QString Name(int control) {
  return CMybutton::ControlName(control);
}

}  // namespace

CUpdateFirmDlg::CUpdateFirmDlg(CTouchDevice& device, CBootLoader& loader,
                               std::function<void(char)> sendAltChord, QWidget* parent)
    : CPageDlg(QStringLiteral("page-109"), kSubPageSize, parent),
      controller_(device, loader, *this),
      sendAltChord_(std::move(sendAltChord)),
      station_(new StationStrip(device, loader, this)) {
  // Lets dragEnterEvent and dropEvent run, so a file can be dropped onto the page.
  setAcceptDrops(true);
  pollTimer_.setTimerType(Qt::PreciseTimer);
  // The progress timer runs every 10 ms; the poll timer gets its period from each StartPollTimer
  // call.
  progressTimer_.setInterval(10);
  connect(&pollTimer_, &QTimer::timeout, this, [this] { controller_.OnPollTimer(); });
  connect(&progressTimer_, &QTimer::timeout, this, [this] { controller_.OnProgressTimer(); });
  // Changed() reads status_, start_, stop_ and automatic_, so it can only run once CreateControls
  // has filled them.
  CreateControls();
  Changed();
}

CUpdateFirmDlg::~CUpdateFirmDlg() {
  // Both timers stop first, so no tick can reach the controller and start another transfer while
  // the worker is joined.
  pollTimer_.stop();
  progressTimer_.stop();
  // The boot loader would be left half-written either way; waiting keeps the worker from
  // outliving the engine it writes through.
  JoinWorker();
}

void CUpdateFirmDlg::CreateControls() {
  struct Button {
    int control;
    const char* caption;
    int strip;
    int y;
    void (CUpdateFirmDlg::*action)();
  };
  static constexpr Button kButtons[] = {
      {kBrowse, OSTREL_TR("ostrel", "浏览"), 514, 30, &CUpdateFirmDlg::OnBrowse},
      {kStart, OSTREL_TR("ostrel", "开始"), 515, 120, &CUpdateFirmDlg::OnStart},
      {kStop, OSTREL_TR("ostrel", "停止"), 516, 170, &CUpdateFirmDlg::OnStop},
      {kAutomatic, OSTREL_TR("ostrel", "自动跳转"), 597, 250, &CUpdateFirmDlg::OnAutomatic}};
  // All four buttons share x 670 and a 128×34 size; the table gives the y. The three pointers kept
  // are the ones Changed() enables and disables.
  for (const Button& b : kButtons) {
    CMybutton* button = CMybutton::Place(this, b.control, b.caption, {670, b.y, 128, 34}, b.strip);
    connect(button, &CMybutton::clicked, this, b.action);
    if (b.control == kStart) start_ = button;
    if (b.control == kStop) stop_ = button;
    if (b.control == kAutomatic) automatic_ = button;
  }

  const QFont font = SongFont(18);
  fileName_ = new QLabel(this);
  fileName_->setObjectName(Name(kFileName));
  fileName_->setGeometry(170, 32, 470, 28);
  fileName_->setFont(font);
  // One y per status line, in the order of kStatusControls; the last one sits at 285, below the
  // progress bar at y 250.
  static constexpr int kStatusY[kUpdateLineCount] = {110, 145, 180, 215, 285};
  for (std::size_t i = 0; i < kUpdateLineCount; ++i) {
    auto* label = new QLabel(this);
    label->setObjectName(Name(kStatusControls[i]));
    label->setGeometry(24, kStatusY[i], 554, 28);
    label->setFont(font);
    status_[i] = label;
  }

  // The button ids are AfterUpdate values, so checkedId() and idClicked hand the choice straight
  // to the controller.
  afterGroup_ = new QButtonGroup(this);
  const struct {
    int control;
    const char* caption;
    int y;
    AfterUpdate after;
  } radios[] = {
      {kUpdateFirmwareRadio, OSTREL_TR("ostrel", "update firmware"), 300, AfterUpdate::kHomePage},
      {kTestMainboardRadio, OSTREL_TR("ostrel", "test mainboard"), 332, AfterUpdate::kSignalTest}};
  for (const auto& r : radios) {
    auto* radio = new QRadioButton(Tr(r.caption), this);
    radio->setObjectName(Name(r.control));
    radio->setGeometry(670, r.y, 210, 22);
    radio->setFont(font);
    // Hidden until OnAutomatic shows them.
    radio->hide();
    afterGroup_->addButton(radio, static_cast<int>(r.after));
  }
  // The radios run past the page's right edge: their text is set smaller where it would not
  // end on the page.
  QFont fitted = font;
  const auto fits = [this] {
    for (QAbstractButton* radio : afterGroup_->buttons()) {
      if (radio->x() + radio->sizeHint().width() > kSubPageSize.width()) return false;
    }
    return true;
  };
  // Takes one pixel off at a time, down to 8 at the smallest. With x at 670 on an 826-wide page, a
  // radio fits when its size hint is at most 156 wide.
  while (fitted.pixelSize() > 8 && !fits()) {
    fitted.setPixelSize(fitted.pixelSize() - 1);
    for (QAbstractButton* radio : afterGroup_->buttons()) radio->setFont(fitted);
  }
  // Home page is the choice until a radio is clicked, and OnAutomatic reads it from here.
  afterGroup_->button(static_cast<int>(AfterUpdate::kHomePage))->setChecked(true);
  // The choice counts from the click, also after automatic mode was switched on.
  connect(afterGroup_, &QButtonGroup::idClicked, this,
          [this](int id) { controller_.SetAfter(static_cast<AfterUpdate>(id)); });
}

QString CUpdateFirmDlg::FileName() const {
  return fileName_->text();
}

void CUpdateFirmDlg::SetFileName(const QString& path) {
  fileName_->setText(path);
}

void CUpdateFirmDlg::DropPath(const QString& path) {
  // Other paths leave the file name as it was.
  if (IsFirmwareDropPath(path.toStdString())) SetFileName(path);
}

QLabel* CUpdateFirmDlg::StatusLine(UpdateLine line) const {
  return status_[static_cast<std::size_t>(line)];
}

void CUpdateFirmDlg::SetFileDialogHookForTests(std::function<QString()> hook) {
  FileDialogHook() = std::move(hook);
}

void CUpdateFirmDlg::OnStart() {
  // The controller gets the path at each start, so a name chosen after an earlier run counts.
  controller_.SetPath(FileName().toStdString());
  controller_.Start();
}

void CUpdateFirmDlg::OnStop() {
  controller_.Stop();
}

void CUpdateFirmDlg::OnBrowse() {
  // QFileDialog::exec runs a nested event loop in which Alt+Z can reach this method again; the
  // flag turns that second call away.
  if (gFileDialogOpen) return;
  gFileDialogOpen = true;
  QString path;
  if (FileDialogHook()) {
    path = FileDialogHook()();
  } else {
    QFileDialog dialog(this, Tr(OSTREL_TR("ostrel", "Select the firmware file")));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(Tr(OSTREL_TR("ostrel", "FirmWare (*.bin)")));
    dialog.setDefaultSuffix(QStringLiteral("bin"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      path = dialog.selectedFiles().front();
    }
  }
  // Cleared on both branches before the name changes, so a cancel lets the dialog open again.
  gFileDialogOpen = false;
  // An empty path, meaning cancelled, keeps the earlier name.
  if (!path.isEmpty()) SetFileName(path);
}

void CUpdateFirmDlg::OnAutomatic() {
  // The radio checked when the button is pressed is the first choice; later clicks go through the
  // idClicked connection.
  controller_.EnableAutomatic(static_cast<AfterUpdate>(afterGroup_->checkedId()));
  for (QAbstractButton* radio : afterGroup_->buttons()) radio->show();
  // Every board of the automatic mode gets its record.
  station_->Begin();
  // Starts again only when automatic mode is on, no poll is running and the buttons are enabled,
  // so the page is idle and no update is under way.
  connect(station_, &StationStrip::BoardGone, this, [this] {
    if (controller_.Automatic() && !pollTimer_.isActive() && controller_.ButtonsEnabled()) {
      OnStart();
    }
  });
}

void CUpdateFirmDlg::LoaderFound(const LoaderIdentity& loader) {
  // These three hand-overs reach the strip only in automatic mode; otherwise the controller's
  // results stay on the page alone.
  if (controller_.Automatic()) station_->LoaderFound(loader, controller_.Path());
}

void CUpdateFirmDlg::HeaderChecked(int result) {
  if (controller_.Automatic()) station_->HeaderChecked(result);
}

void CUpdateFirmDlg::TransferEnded(int result, bool lastTry) {
  if (controller_.Automatic()) station_->TransferEnded(result, lastTry);
}

void CUpdateFirmDlg::StartPollTimer(int periodMs) {
  pollTimer_.start(periodMs);
}

void CUpdateFirmDlg::RunTransfer(std::function<int()> transfer) {
  // Waits for any earlier worker, because assigning to a joinable std::thread would terminate the
  // process.
  JoinWorker();
  worker_ = std::thread([this, transfer = std::move(transfer)] {
    const int result = transfer();
    // Back on the UI thread; dropped with the page if it is gone by then.
    QMetaObject::invokeMethod(
        this,
        [this, result] {
          // By the time this queued call runs, the worker has only its return left, so the join is
          // short and Transferring() turns false before the controller hears the result.
          JoinWorker();
          controller_.OnTransferFinished(result);
        },
        Qt::QueuedConnection);
  });
  Changed();
}

void CUpdateFirmDlg::JoinWorker() {
  if (worker_.joinable()) worker_.join();
}

// Posted, as a key chord would arrive: the page finishes its step before the other page acts.
void CUpdateFirmDlg::SendAltChord(char letter) {
  QMetaObject::invokeMethod(
      this,
      [this, letter] {
        if (sendAltChord_) {
          sendAltChord_(letter);
        } else if (letter == 'X') {
          OnStart();  // the start the controller waits for, also without a main window
        }
      },
      Qt::QueuedConnection);
}

void CUpdateFirmDlg::RunLater(int ms, std::function<void()> fn) {
  // With the page as context, Qt drops a call that is still pending when the page is destroyed.
  QTimer::singleShot(ms, this, std::move(fn));
}

void CUpdateFirmDlg::Changed() {
  for (std::size_t i = 0; i < kUpdateLineCount; ++i) {
    const auto line = static_cast<UpdateLine>(i);
    QLabel* label = status_[i];
    label->setText(Tr(controller_.Text(line)));
    // Runs on every progress tick: a palette set again would repolish the label each time.
    const QColor colour = controller_.IsWarning(line) ? kWarningColour : QColor(Qt::black);
    if (label->palette().color(QPalette::WindowText) != colour) {
      QPalette palette = label->palette();
      palette.setColor(QPalette::WindowText, colour);
      label->setPalette(palette);
    }
  }
  // Start and Stop share the controller's one ButtonsEnabled state; Automatic has its own.
  start_->setEnabled(controller_.ButtonsEnabled());
  stop_->setEnabled(controller_.ButtonsEnabled());
  automatic_->setEnabled(controller_.AutomaticButtonEnabled());
  // Repaints only the progress bar's rectangle; the labels repaint themselves when their text
  // changes.
  update(kProgressRect);
}

void CUpdateFirmDlg::PaintPage(QPainter& painter) {
  painter.setFont(SongFont(19, true));
  painter.setPen(Qt::black);  // text keeps the default text colour, the pen is for the lines
  DrawTextAt(painter, QPointF(5, 38 + painter.fontMetrics().ascent()),
             Tr(OSTREL_TR("ostrel", "Select Firmware")));
  painter.setPen(QPen(kLineColour, 1));
  painter.drawLine(5, 90, 820, 90);
  painter.drawLine(635, 90, 635, 579);
  for (int y : {140, 175, 210, 245, 280, 315}) painter.drawLine(20, y, 615, y);
  painter.drawLine(650, 230, 815, 230);

  // The controller's progress is read in percent: at 50 the bar is 50×580/100 = 290 pixels wide.
  // At 0 or below nothing is drawn.
  const float progress = controller_.Progress();
  if (progress > 0.0f) {
    const int w = static_cast<int>(progress * 580.0f / 100.0f);
    const QRect bar(kProgressRect.topLeft(), QSize(w, kProgressRect.height()));
    painter.fillRect(bar, kProgressColour);
    // The percentage is drawn only once the bar is wider than 40 pixels, which is from about 7 %
    // on.
    if (w > 40) {
      // Light on the bar: placed by its cell's top, so the glyphs stay inside the bar.
      painter.setPen(kPageBackground);
      painter.setClipRect(bar);
      DrawTextTop(painter, QPointF(40, 255), QStringLiteral("%1%").arg(static_cast<int>(progress)));
      painter.setClipping(false);
    }
  }
}

void CUpdateFirmDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CUpdateFirmDlg::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Only the first URL counts, and only a local file; the proposed action is accepted in every
  // case.
  if (!urls.isEmpty() && urls.front().isLocalFile()) DropPath(urls.front().toLocalFile());
  event->acceptProposedAction();
}

void CUpdateFirmDlg::keyPressEvent(QKeyEvent* event) {
  // Keys that IsDialogKey reports stop here and never reach CPageDlg's handling.
  if (IsDialogKey(event)) return;
  CPageDlg::keyPressEvent(event);
}

}  // namespace ostrel::ui
