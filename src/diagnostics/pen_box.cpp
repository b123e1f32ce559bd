/*
 * Hands the frame's six slot states from the link's handler to the page's timer through one report
 * guarded by a mutex. Store overwrites it and raises a flag; TakeNew lowers the flag, so Tick
 * redraws the pictures once per stored report.
 */
#include "diagnostics/pen_box.h"

namespace ostrel {

void PenBoxReports::Store(const PenBoxStates& states) {
  std::lock_guard lock(mutex_);
  states_ = states;
  newReport_ = true;
}

bool PenBoxReports::TakeNew(PenBoxStates& states) {
  std::lock_guard lock(mutex_);
  if (!newReport_) return false;
  newReport_ = false;
  states = states_;
  return true;
}

PenBoxStates PenBoxReports::States() const {
  std::lock_guard lock(mutex_);
  return states_;
}

PenBoxPage::PenBoxPage() : reports_(std::make_shared<PenBoxReports>()) {
  pictures_.fill(kPencilLightPicture);
}

void PenBoxPage::Install(CHidLink& link) {
  // Captures the shared report, not the page, so the handler stays usable after the page is gone.
  link.SetPenBoxHandler([reports = reports_](int a, int b, int c, int d, int e, int f) {
    reports->Store({a, b, c, d, e, f});
  });
}

bool PenBoxPage::Tick() {
  PenBoxStates states{};
  if (!reports_->TakeNew(states)) return false;
  for (std::size_t k = 0; k < pictures_.size(); ++k) pictures_[k] = PencilPictureFor(states[k]);
  return true;
}

}  // namespace ostrel
