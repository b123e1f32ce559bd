// CalibrationPage: the calibration page without its window. It picks the frame's calibration
// method with its three tabs, shows the frame's calibration, exports a two-point calibration to
// a *.cdat file and imports one, resets the calibration and starts the calibration views. Every
// failure ends in one line on the message line; the state says what each control shows. Loading
// the page only reads the frame; only a press writes. What is exported and imported is always
// what the page shows: a failed read or file load leaves nothing to export or import.
#pragma once

#include <map>
#include <string>

#include "calibration/cal_trim.h"
#include "calibration/cal_view.h"
#include "calibration/records.h"
#include "platform/ui_text.h"

namespace ostrel {

class CTouchDevice;

// Control numbers of the page.
enum CalPageControl : int {
  kCalTabTwoPoint = 1031,
  kCalTabNinePoint = 1032,
  kCalTabTrim = 1055,
  kCalReadButton = 1011,
  kCalExportButton = 1023,
  kCalBrowseButton = 1004,
  kCalImportButton = 1005,
  kCalStartButton = 1006,
  kCalResetButton = 1007,
  kCalRadioFeedBack = 2027,
  kCalRadioGeneral = 2026,
  kCalMessage = 2060,
  kCalDeviceId = 2056,
  kCalDataLine1 = 2062,
  kCalDataLine2 = 2072,
  kCalFileName = 2065,
  kCalFileDeviceId = 2064,
  kCalFileData = 2052,
};

enum class CalTab { kNone, kTwoPoint, kNinePoint, kTrim };

// Texts of the message line.
inline constexpr const char* kCalMsgConnect = OSTREL_TR("ostrel", "Please connect the device");
inline constexpr const char* kCalMsgReadFailed =
    OSTREL_TR("ostrel", "Get Device calibration data failed");
inline constexpr const char* kCalMsgObtainFirst =
    OSTREL_TR("ostrel", "Please obtain equipment calibration data");
inline constexpr const char* kCalMsgExportFailed =
    OSTREL_TR("ostrel", "Export calibration data failed");
inline constexpr const char* kCalMsgFileFormat =
    OSTREL_TR("ostrel", "Calibration data file format error");
inline constexpr const char* kCalMsgFileOpen =
    OSTREL_TR("ostrel", "Calibration data file open failed");
inline constexpr const char* kCalMsgSelectFile =
    OSTREL_TR("ostrel", "Please select the calibration file");
inline constexpr const char* kCalMsgImportFailed =
    OSTREL_TR("ostrel", "Calibration data import failed");
inline constexpr const char* kCalMsgResetFailed =
    OSTREL_TR("ostrel", "Calibration data reset failed");
inline constexpr const char* kCalMsgRunStopped =
    OSTREL_TR("ostrel", "Calibration stopped: correction not taken, frame restored");
inline constexpr const char* kCalMsgSaveFailed =
    OSTREL_TR("ostrel", "Calibration data save failed");

// What the page needs from its window.
class CalibrationPageHost {
 public:
  virtual ~CalibrationPageHost() = default;
  // The save-file dialog ("Export calibration data", filter "Touch" *.cdat, overwrite prompt)
  // with this proposed name; the chosen path, empty when cancelled.
  virtual std::string AskExportPath(const std::string& proposedName) = 0;
  // The open-file dialog (filter "Ostrel" *.cdat); the chosen path, empty when cancelled.
  virtual std::string AskImportPath() = 0;
  virtual void StartTwoPointCal() = 0;
  virtual void StartNinePointCal(int method) = 0;
};

struct CalibrationPageState {
  int calMode = CAL_MODE_NONE;
  TwoPointCal deviceCal;  // the two-point record shown, read from the frame; empty when none
  TwoPointCal fileCal;    // the file's record shown, loaded without error; empty when none
  int nineMethod = 0;     // NINE_METHOD_FEEDBACK or NINE_METHOD_GENERAL
  // Texts by control number (message line, data lines, file name ...); missing: empty.
  std::map<int, std::string> texts;
  // Controls hidden now; every other control is shown.
  std::map<int, bool> hidden;
  CalTab pressedTab = CalTab::kNone;
  bool trimShown = false;

  const std::string& Text(int control) const;
  bool Shown(int control) const;
};

class CalibrationPage {
 public:
  CalibrationPage(CTouchDevice& device, CalibrationPageHost& host);

  // Reads the frame's method and calibration and shows the method's tab; the page is shown
  // after it. Nothing is written to the frame.
  void LoadFromFrame();
  // The refresh after a calibration view closed: as "获取校准数据", then what went wrong in
  // the run, if anything.
  void OnViewClosed(const CalRunEnd& end);

  void OnTwoPointTab();           // "2点"
  void OnNinePointTab();          // "9点"
  void OnTrimTab();               // "微调"
  void OnRead();                  // "获取校准数据"
  void OnExport();                // "导出到文件"
  void OnBrowse();                // "浏览"
  void OnImport();                // "导入到设备"
  void OnCalibrate();             // "校准"
  void OnReset();                 // "重置"
  void OnNineMethod(int method);  // the FeedBack and General radios

  const CalibrationPageState& State() const { return s_; }
  CalTrim& Trim() { return trim_; }
  const CalTrim& Trim() const { return trim_; }

  // "Touch_" + deviceId + ".cdat".
  static std::string ProposedExportName(const TwoPointCal& rec);

 private:
  bool ReadAndShowCalData();
  void SelectModeTab(CalTab tab);
  // What the "2点" and "9点" tabs show once the frame has the method.
  void ShowTwoPointTab();
  void ShowNinePointTab();
  void ShowNotConnected(const char* message);
  void SetText(int control, const std::string& text) { s_.texts[control] = text; }
  void Show(int control, bool shown) { s_.hidden[control] = !shown; }

  CTouchDevice& device_;
  CalibrationPageHost& host_;
  CalTrim trim_;
  CalibrationPageState s_;
};

}  // namespace ostrel
