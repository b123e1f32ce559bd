// StationStrip: the production station on the firmware update page's automatic mode. The page
// runs each update itself and tells the strip what happened; the station engine (the one
// `ostrel station` runs) does the rest — the board back after its update, the check of what
// the image gives, the record — and the strip shows the count, passed and failed, the last
// board's result and reason, boards per hour and the record file.
#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>

#include "station/board_steps.h"
#include "station/station_engine.h"
#include "station/station_records.h"
#include "station/step_worker.h"

class QLabel;

namespace ostrel::ui {

class StationStrip : public QWidget, private station::StationHost {
  Q_OBJECT

 public:
  static constexpr QRect kGeometry{20, 330, 596, 236};

  StationStrip(CTouchDevice& device, CBootLoader& loader, QWidget* parent);
  ~StationStrip() override;

  // Opens the record file and starts the station; false (and the reason on the strip) when
  // the records cannot be kept.
  bool Begin();
  bool Running() const { return engine_ != nullptr; }

  // From the update page.
  void LoaderFound(const LoaderIdentity& loader, const std::string& imagePath);
  void HeaderChecked(int result);
  void TransferEnded(int result, bool lastTry);

  const station::StationEngine* Engine() const { return engine_.get(); }
  QLabel* CountsLine() const { return counts_; }
  QLabel* LastLine() const { return last_; }
  QLabel* RecordsLine() const { return records_; }

 Q_SIGNALS:
  // A board the page stopped at (its image refused, its retries used up) has left: the page
  // looks for the next board again.
  void BoardGone();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // StationHost
  void RunStep(const station::StepRequest& request) override { worker_->Run(request); }
  void CancelStep() override { worker_->Cancel(); }
  void AskSerial(std::int64_t) override {}
  bool WriteRecord(const records::BoardRecord& record, std::string* error) override;
  void Say(const std::string&) override {}
  void Changed() override { Refresh(); }

  void OnTimer();
  void Refresh();

  CBootLoader& loader_;
  station::BoardSteps steps_;
  std::unique_ptr<station::StepWorker> worker_;
  std::unique_ptr<station::StationRecords> store_;
  std::unique_ptr<station::StationEngine> engine_;
  QTimer timer_;
  bool stoppedAtBoard_ = false;  // the page stopped at the board in progress
  QLabel* title_ = nullptr;
  QLabel* counts_ = nullptr;
  QLabel* activity_ = nullptr;
  QLabel* last_ = nullptr;
  QLabel* records_ = nullptr;
};

}  // namespace ostrel::ui
