/*
 * Carries the panel's boxes into its selection and into the bar-chart view's request flags, and
 * sends touch-enable commands when a frame is present. Start applies ShowAll first, and only once
 * that succeeds starts the scan, marks the panel running and disables Start. Stop undoes this and
 * clears the verdict. A ShowAll change while running is a Stop, a pause, then a Start.
 */
#include "diagnostics/signal_panel.h"

#include "diagnostics/signal_scan.h"
#include "link/commands.h"
#include "link/errors.h"

namespace ostrel {

void SignalPanel::CopyDisplayBoxes() {
  selection_.showValue = controls_.checkValue;
  selection_.showFluctuation = controls_.checkFluctuation;
  selection_.showPower = controls_.checkPower;
  selection_.showStandard = controls_.checkStandard;
}

// The frame's answer changes nothing here.
void SignalPanel::SendTouchEnable(int enable) {
  if (device_ != nullptr) SetTouchEnable(*device_, enable);
}

void SignalPanel::OnModeRadio() {
  selection_.mode = controls_.radioIndex;
  if (view_ != nullptr) view_->SetSelection(selection_);
}

void SignalPanel::OnDisplayBox() {
  CopyDisplayBoxes();
  if (view_ != nullptr) view_->SetSelection(selection_);
}

void SignalPanel::OnLedOn() {
  if (view_ == nullptr) return;
  view_->ledState = controls_.checkLedOn;
  view_->ledSetRequest = 1;
}

void SignalPanel::OnShowAll() {
  // Start sends the new value to the frame; while stopped it waits for the next Start.
  if (running_ == 0) return;
  OnStop();
  host_.Pause(kShowAllRestart);
  OnStart();
}

void SignalPanel::OnTouchEn() {
  SendTouchEnable(controls_.checkTouchEn);
}

void SignalPanel::OnStart() {
  if (view_ == nullptr) return;
  CopyDisplayBoxes();
  view_->showAll = controls_.checkShowAll;
  view_->SetSelection(selection_);
  // A failed ShowAll leaves the panel stopped with Start still enabled, though the selection has
  // already been handed over.
  if (view_->ApplyShowAll() != kOk) return;
  view_->StartScan();
  view_->started = 1;
  running_ = 1;
  host_.SetStartEnabled(false);
  if (device_ != nullptr) QueryTouchEnable(*device_, controls_.checkTouchEn);
}

void SignalPanel::OnStop() {
  if (running_ != 0) {
    running_ = 0;
    host_.SetStartEnabled(true);
    if (view_ != nullptr) {
      view_->running = 0;
      view_->ledOnRequest = 1;
      view_->started = 0;
    }
    ProcessSignalVerdict().SetCode(kVerdictNone);
  }
  // Runs whether or not a scan was running, so every Stop ticks TouchEN again and turns touch on
  // at the frame.
  controls_.checkTouchEn = 1;
  SendTouchEnable(1);
}

void SignalPanel::OnInitPower() {
  if (view_ != nullptr) view_->initPowerRequest = 1;
}

void SignalPanel::OnAutoTest() {
  selection_.verdictEnabled = selection_.verdictEnabled != 0 ? 0 : 1;
  // Writes only this field to the shared selection, so the worker sees the switch at once without
  // the other fields changing.
  ProcessScanSelection().verdictEnabled = selection_.verdictEnabled;
  OnInitPower();
}

void SignalPanel::OnDraw() {
  // Touch is turned on before the scan stops, so the drawing test opens with touch enabled.
  SendTouchEnable(1);
  OnStop();
  host_.OpenDrawingTest();
}

void SignalPanel::ToggleTouchEn() {
  controls_.checkTouchEn = controls_.checkTouchEn != 0 ? 0 : 1;
  SendTouchEnable(controls_.checkTouchEn);
}

}  // namespace ostrel
