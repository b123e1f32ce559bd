/*
 * Runs a station engine beside the firmware update page's automatic mode and shows its counts,
 * activity, last board and record file on five labels. Begin opens the record store, names the
 * station after the host and builds the step worker and engine; until it succeeds every other
 * entry returns at once. The page reports loader, header and transfer results, which go to the
 * engine with the current moment. A 20 ms timer hands finished steps back to the engine, ticks it
 * and emits BoardGone when a board the page stopped at has left.
 */
#include "ui/config/StationStrip.h"

#include <unistd.h>

#include <QLabel>
#include <QPainter>
#include <chrono>

#include "link/errors.h"
#include "link/firmware_image.h"
#include "station/image_claim.h"
#include "ui/shell/drawing.h"
#include "ui/shell/translation.h"

namespace ostrel::ui {
namespace {

const QColor kLineColour{216, 224, 230};
const QColor kPassColour{20, 130, 60};

}  // namespace

StationStrip::StationStrip(CTouchDevice& device, CBootLoader& loader, QWidget* parent)
    : QWidget(parent), loader_(loader), steps_(device, loader, {}) {
  setObjectName(QStringLiteral("station-strip"));
  setGeometry(kGeometry);
  const QFont font = SongFont(18);
  const struct {
    QLabel** label;
    const char* name;
    int y;
  } lines[] = {{&title_, "station-title", 8},
               {&counts_, "station-counts", 44},
               {&activity_, "station-activity", 80},
               {&last_, "station-last", 116},
               {&records_, "station-records", 188}};
  // Each label starts one 28-pixel line tall and as wide as the strip less 12 pixels each side.
  for (const auto& l : lines) {
    *l.label = new QLabel(this);
    (*l.label)->setObjectName(QString::fromUtf8(l.name));
    (*l.label)->setGeometry(12, l.y, kGeometry.width() - 24, 28);
    (*l.label)->setFont(font);
  }
  // The reason of a failed board may be long: it takes two lines.
  last_->setGeometry(12, 116, kGeometry.width() - 24, 64);
  last_->setWordWrap(true);
  last_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  records_->setWordWrap(false);
  title_->setFont(SongFont(19, true));
  title_->setText(Tr(OSTREL_TR("ostrel", "Production station")));
  timer_.setInterval(20);
  connect(&timer_, &QTimer::timeout, this, &StationStrip::OnTimer);
  // The strip stays hidden until Begin shows it.
  hide();
}

StationStrip::~StationStrip() {
  // The timer stops first, so OnTimer cannot call Take on the worker while it is reset.
  timer_.stop();
  worker_.reset();  // waits for a step under way
}

bool StationStrip::Begin() {
  // Once the engine exists, further calls only report success, so pressing the automatic button
  // again does not open a second store.
  if (engine_) return true;
  show();
  std::string error;
  store_ = station::StationRecords::Open({}, {}, &error);
  // When the store fails, the strip stays shown with the reason and engine_ stays null, so
  // Running() is false and every report is ignored.
  if (!store_) {
    counts_->setText(Tr(OSTREL_TR("ostrel", "No records: %1")).arg(QString::fromStdString(error)));
    return false;
  }
  station::StationSettings s;
  s.station = "desktop";
  char host[256] = {};
  // The last byte of the zeroed buffer is never handed to gethostname, so the name always ends in
  // a zero. An empty or failed name leaves "desktop".
  if (::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') s.station = host;
  s.followUpdates = true;
  // Numbering carries on from the boards this station already has in the store.
  s.firstBoardNo = store_->NextBoardNumber(s.station);
  // The worker is made before the engine because the engine's RunStep and CancelStep go to
  // worker_.
  worker_ = std::make_unique<station::StepWorker>(steps_);
  engine_ = std::make_unique<station::StationEngine>(s, static_cast<station::StationHost&>(*this));
  engine_->Start(station::MomentNow());
  timer_.start();
  Refresh();
  return true;
}

void StationStrip::LoaderFound(const LoaderIdentity& loader, const std::string& imagePath) {
  if (!engine_) return;
  // What the image the page sends now gives the board.
  station::ImageClaim claim;
  if (const UserFile file = ReadFirmwareFile(imagePath)) {
    // An unreadable file or one without a claim leaves a default ImageClaim.
    claim = station::ClaimOfImageFile(file.bytes).claim.value_or(station::ImageClaim{});
  }
  // The engine gets only the name after the last '/': "/tmp/a.bin" gives "a.bin"; a path with no
  // '/' is kept whole, since npos + 1 is 0.
  engine_->SetImage(imagePath.substr(imagePath.find_last_of('/') + 1), claim);
  // A new board clears the stop left by the previous one.
  stoppedAtBoard_ = false;
  engine_->UpdateBoardFound(loader, station::MomentNow());
  Refresh();
}

void StationStrip::HeaderChecked(int result) {
  if (!engine_) return;
  // The page stops at a refused image and waits for a start.
  if (result != kOk) stoppedAtBoard_ = true;
  engine_->UpdateHeaderChecked(result, station::MomentNow());
  Refresh();
}

void StationStrip::TransferEnded(int result, bool lastTry) {
  if (!engine_) return;
  // A failed transfer that will be retried does not stop the page; only the last try does.
  if (result != kOk && lastTry) stoppedAtBoard_ = true;
  engine_->UpdateTransferFinished(result, loader_.BlocksSent(), loader_.BlockCount(), lastTry,
                                  station::MomentNow());
  Refresh();
}

bool StationStrip::WriteRecord(const records::BoardRecord& record, std::string* error) {
  return store_->Write(record, error);
}

void StationStrip::OnTimer() {
  if (!engine_) return;
  // A zero wait takes every finished step without blocking the UI thread.
  while (auto outcome = worker_->Take(std::chrono::milliseconds(0))) {
    engine_->StepDone(*outcome, station::MomentNow());
  }
  engine_->Tick(station::MomentNow());
  // BoardGone is emitted once per stop: the flag is cleared before the signal, and only when the
  // engine is back to waiting for a board.
  if (stoppedAtBoard_ && engine_->State() == station::StationState::kWaitBoard) {
    stoppedAtBoard_ = false;
    Q_EMIT BoardGone();
  }
  Refresh();
}

void StationStrip::Refresh() {
  if (!engine_) return;
  const station::StationCounts& c = engine_->Counts();
  counts_->setText(
      Tr(OSTREL_TR("ostrel", "Boards %1    Passed %2    Failed %3    %4 boards per hour"))
          .arg(c.boards)
          .arg(c.passed)
          .arg(c.failed + c.abandoned)
          .arg(engine_->BoardsPerHour(station::MomentNow()), 0, 'f', 1));
  activity_->setText(QString::fromStdString(engine_->Activity()));
  QPalette palette = last_->palette();
  if (const auto& last = engine_->Last()) {
    const bool passed = last->result == records::BoardResult::kPass;
    last_->setText(Tr(OSTREL_TR("ostrel", "Last: board %1  %2"))
                       .arg(last->boardNo)
                       .arg(QString::fromStdString(records::ResultLine(*last))));
    // A pass shows in green; any other result shows in the warning colour.
    palette.setColor(QPalette::WindowText, passed ? kPassColour : kWarningColour);
  } else {
    last_->setText(Tr(OSTREL_TR("ostrel", "Last: no board yet")));
    palette.setColor(QPalette::WindowText, Qt::black);
  }
  last_->setPalette(palette);
  const QString file = QString::fromStdString(store_ ? store_->Describe() : std::string());
  records_->setText(
      Tr(OSTREL_TR("ostrel", "Records: %1"))
          .arg(records_->fontMetrics().elidedText(file, Qt::ElideMiddle, records_->width() - 90)));
  records_->setToolTip(file);
}

void StationStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(QPen(kLineColour, 1));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  // The two rules sit under the title and above the records line.
  p.drawLine(8, 38, width() - 8, 38);
  p.drawLine(8, 182, width() - 8, 182);
}

}  // namespace ostrel::ui
