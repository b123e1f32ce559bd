/*
 * Implements the calibration page's logic against CTouchDevice, writing everything it shows into
 * CalibrationPageState rather than into a window. A tab press sets the frame's method.
 * ShowTwoPointTab or ShowNinePointTab then record the method, switch the visible controls through
 * SelectModeTab and refresh the data via OnRead; LoadFromFrame takes the same show path without
 * setting the method. deviceCal and fileCal hold the records used by export and import, and each
 * is emptied when its read or load fails. The host supplies file paths and starts the calibration
 * views, and OnViewClosed refreshes the page after a run.
 */
#include "calibration/calibration_page.h"

#include "calibration/cal_file.h"
#include "calibration/frame_ops.h"
#include "link/errors.h"

namespace ostrel {

namespace {

// What the two-point and nine-point tabs show and the trim tab hides.
constexpr int kTabControls[] = {
    kCalReadButton,  kCalExportButton, kCalBrowseButton, kCalImportButton,  kCalStartButton,
    kCalResetButton, kCalDeviceId,     kCalDataLine1,    kCalDataLine2,     kCalMessage,
    kCalFileName,    kCalFileData,     kCalFileDeviceId, kCalRadioFeedBack, kCalRadioGeneral,
};

// A function-local static lets Text return a reference for controls with no entry.
const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}

}  // namespace

const std::string& CalibrationPageState::Text(int control) const {
  const auto it = texts.find(control);
  return it == texts.end() ? EmptyText() : it->second;
}

bool CalibrationPageState::Shown(int control) const {
  const auto it = hidden.find(control);
  // A control is shown unless it has a hidden entry set to true.
  return it == hidden.end() || !it->second;
}

CalibrationPage::CalibrationPage(CTouchDevice& device, CalibrationPageHost& host)
    : device_(device), host_(host), trim_(device) {}

std::string CalibrationPage::ProposedExportName(const TwoPointCal& rec) {
  return "Touch_" + CalDeviceIdText(rec.deviceId) + ".cdat";
}

// The frame's data is not on the page any more, so nothing of it is left to export.
void CalibrationPage::ShowNotConnected(const char* message) {
  SetText(kCalMessage, message);
  SetText(kCalDataLine1, "");
  SetText(kCalDataLine2, "");
  SetText(kCalDeviceId, "");
  // With the record emptied, a later export stops at the obtain-first message instead of exporting
  // another frame's data.
  s_.deviceCal = TwoPointCal{};
}

void CalibrationPage::LoadFromFrame() {
  // On a failed read the file controls and nine-point radios are hidden, since there is no method
  // to show them for.
  if (GetCalMode(device_, s_.calMode) != kOk) {
    ShowNotConnected(kCalMsgConnect);
    for (int id : {kCalRadioFeedBack, kCalRadioGeneral, kCalBrowseButton, kCalImportButton}) {
      Show(id, false);
    }
    return;
  }
  // The frame has its method already: its tab is shown, not set again.
  if (s_.calMode == CAL_MODE_TWO_POINT) {
    ShowTwoPointTab();
  } else if (s_.calMode == CAL_MODE_NINE_POINT) {
    ShowNinePointTab();
  } else {
    // A method the page does not know: nothing of another frame stays on it.
    ShowNotConnected("");
  }
}

bool CalibrationPage::ReadAndShowCalData() {
  if (s_.calMode == CAL_MODE_TWO_POINT) {
    TwoPointCal rec;
    // A failed read returns before any text changes; OnRead then clears the page.
    if (ReadTwoPointCal(device_, rec) != kOk) return false;
    SetText(kCalDataLine1, TwoPointCalText(rec));
    SetText(kCalDataLine2, "");
    SetText(kCalDeviceId, CalDeviceIdText(rec.deviceId));
    SetText(kCalMessage, "");
    s_.deviceCal = rec;
    return true;
  }
  if (s_.calMode == CAL_MODE_NINE_POINT) {
    NinePointCal rec;
    if (ReadNinePointCal(device_, rec) != kOk) return false;
    SetText(kCalDataLine1, NinePointCalFirstLine(rec));
    SetText(kCalDataLine2, NinePointCalSecondLine(rec));
    SetText(kCalDeviceId, CalDeviceIdText(rec.deviceId));
    SetText(kCalMessage, "");
    s_.deviceCal = TwoPointCal{};  // no two-point record on the page
    return true;
  }
  // With no known method nothing is read and true is returned, so OnRead shows no failure.
  return true;
}

void CalibrationPage::SelectModeTab(CalTab tab) {
  const bool trim = tab == CalTab::kTrim;
  // Every shared control is hidden on the trim tab and shown on the others; the Show calls that
  // follow in the tab functions hide what a given tab does not use, so they must run after this.
  for (int id : kTabControls) Show(id, !trim);
  s_.pressedTab = tab;
  s_.trimShown = trim;
  // The trim tab's own press has set the two-point method; the page reads and shows.
  if (trim) trim_.AdjustTrim(0, 0, 0, 0);
}

void CalibrationPage::OnTwoPointTab() {
  if (SetCalMode(device_, CAL_MODE_TWO_POINT) != kOk) {
    ShowNotConnected(kCalMsgConnect);
    return;
  }
  ShowTwoPointTab();
}

void CalibrationPage::ShowTwoPointTab() {
  s_.calMode = CAL_MODE_TWO_POINT;
  SelectModeTab(CalTab::kTwoPoint);
  // Runs after SelectModeTab has shown the tab's controls, so a failed read's cleared lines and
  // message are what the tab then shows.
  OnRead();
  Show(kCalRadioFeedBack, false);
  Show(kCalRadioGeneral, false);
  Show(kCalFileName, true);
}

void CalibrationPage::OnNinePointTab() {
  if (SetCalMode(device_, CAL_MODE_NINE_POINT) != kOk) {
    ShowNotConnected(kCalMsgConnect);
    return;
  }
  ShowNinePointTab();
}

void CalibrationPage::ShowNinePointTab() {
  s_.calMode = CAL_MODE_NINE_POINT;
  SelectModeTab(CalTab::kNinePoint);
  OnRead();
  for (int id : {kCalReadButton, kCalExportButton, kCalBrowseButton, kCalImportButton, kCalFileData,
                 kCalFileDeviceId, kCalFileName}) {
    Show(id, false);
  }
  Show(kCalRadioFeedBack, true);
  Show(kCalRadioGeneral, true);
}

void CalibrationPage::OnTrimTab() {
  // A failure here leaves the page unchanged and sets no message, unlike the other tabs.
  if (SetCalMode(device_, CAL_MODE_TWO_POINT) != kOk) return;
  SelectModeTab(CalTab::kTrim);
}

void CalibrationPage::OnViewClosed(const CalRunEnd& end) {
  OnRead();
  // A stopped run outranks a failed save; only a positive commitResult shows the save message, so
  // -1 or 0 keeps what OnRead set.
  if (end.abandonedBy != 0) {
    SetText(kCalMessage, kCalMsgRunStopped);
  } else if (end.commitResult > 0) {
    SetText(kCalMessage, kCalMsgSaveFailed);
  }
}

void CalibrationPage::OnRead() {
  if (!ReadAndShowCalData()) ShowNotConnected(kCalMsgReadFailed);
}

void CalibrationPage::OnExport() {
  if (s_.calMode != CAL_MODE_TWO_POINT) return;
  SetText(kCalMessage, "");
  // Export uses the record on the page; an empty identity means no successful read has been shown.
  if (CalDeviceIdEmpty(s_.deviceCal.deviceId)) {
    SetText(kCalMessage, kCalMsgObtainFirst);
    return;
  }
  const std::string path = host_.AskExportPath(ProposedExportName(s_.deviceCal));
  if (path.empty()) return;
  if (SaveCalFile(path, s_.deviceCal) != kOk) SetText(kCalMessage, kCalMsgExportFailed);
}

void CalibrationPage::OnBrowse() {
  if (s_.calMode == CAL_MODE_NINE_POINT) return;
  const std::string path = host_.AskImportPath();
  if (path.empty()) return;
  TwoPointCal buf;
  // The file name and buf's texts are shown whatever the load returned.
  const int r = LoadCalFile(path, buf);
  SetText(kCalFileName, path);
  SetText(kCalFileData, TwoPointCalText(buf));
  SetText(kCalFileDeviceId, CalDeviceIdText(buf.deviceId));
  // The page shows the file just chosen; a file that did not load leaves nothing to import,
  // rather than the one before it.
  s_.fileCal = r == kOk ? buf : TwoPointCal{};
  // A format error gets its own message; every other failure is reported as an open failure.
  if (r == ERR_CAL_FILE_FORMAT) {
    SetText(kCalMessage, kCalMsgFileFormat);
  } else if (r != kOk) {
    SetText(kCalMessage, kCalMsgFileOpen);
  } else {
    SetText(kCalMessage, "");
  }
}

void CalibrationPage::OnImport() {
  if (s_.calMode != CAL_MODE_TWO_POINT) return;
  if (CalDeviceIdEmpty(s_.fileCal.deviceId)) {
    SetText(kCalMessage, kCalMsgSelectFile);
    return;
  }
  // Store runs only after the write succeeded; either failure gives the same import message, and
  // success refreshes from the frame so the page shows what it now holds.
  if (WriteTwoPointCal(device_, s_.fileCal) == kOk &&
      StoreCal(device_, CAL_MODE_TWO_POINT) == kOk) {
    OnRead();
    return;
  }
  SetText(kCalMessage, kCalMsgImportFailed);
}

void CalibrationPage::OnCalibrate() {
  // The views start only after a fresh read succeeds, so an unreachable frame stops here with the
  // connect message.
  if (!ReadAndShowCalData()) {
    ShowNotConnected(kCalMsgConnect);
    return;
  }
  if (s_.calMode == CAL_MODE_TWO_POINT) {
    host_.StartTwoPointCal();
  } else if (s_.calMode == CAL_MODE_NINE_POINT) {
    // nineMethod is the radio last pressed, or 0 if none was.
    host_.StartNinePointCal(s_.nineMethod);
  }
}

void CalibrationPage::OnReset() {
  if (ResetCal(device_) != kOk) {
    SetText(kCalMessage, kCalMsgResetFailed);
    return;
  }
  // A reset that failed leaves the data lines as they were; a successful one refreshes them from
  // the frame.
  OnRead();
}

void CalibrationPage::OnNineMethod(int method) {
  s_.nineMethod = method;
}

}  // namespace ostrel
