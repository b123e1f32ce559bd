// The application firmware's answers to FD requests: a pure function of the frame's state, so
// the wire layouts can be tested without threads or a bus.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "transport/report.h"
#include "virtualframe/config_commands.h"
#include "virtualframe/frame_calibration.h"
#include "virtualframe/hotkey_zones.h"
#include "virtualframe/lamp_signals.h"
#include "virtualframe/raw_scan.h"
#include "virtualframe/virtual_profile.h"

namespace ostrel::vf {

// What the application keeps between requests.
struct AppState {
  FrameProfile running;  // what the frame reports now, its lamps included
  // USB ids in the frame's flash: FD A3 0x05 writes them, the next application start uses them.
  std::uint16_t storedVendorId = 0;
  std::uint16_t storedProductId = 0;
  bool outputEnabled = true;  // FD A5 0x03
  SignalState signals;
  FrameCalibration calibration;
  HotkeyState hotkeys;
  // What the calibration views last sent in FD A2 0x12 byte 5. Noted only; the touch output
  // does not change with it (their FD 04 marker is kept by the calibration).
  std::uint8_t calibrationPaired = 1;
  ConfigFlash config;  // configuration writes, taken at the next start
  RawScanState rawScan;
  // On the glass now, set for each request: the beams they stand in read low.
  const FingerSet* fingers = nullptr;

  explicit AppState(const FrameProfile& profile)
      : running(profile),
        storedVendorId(profile.vendorId),
        storedProductId(profile.productId),
        signals(profile.lamps),
        calibration(FrameCalibration::FromProfile(profile)),
        hotkeys(profile.hotkeys) {}
  // A start of the application firmware: power-up, or back from the boot loader.
  void Boot() {
    config.Boot(running);
    running.vendorId = storedVendorId;
    running.productId = storedProductId;
    signals.Boot(running.lamps);
    calibration.Boot();
    hotkeys.Boot();
    calibrationPaired = 1;
    rawScan.Boot();
  }
};

enum class AppFollowUp { kNone, kRestart };

struct AppAnswer {
  std::optional<Report> reply;  // none: the frame stays silent
  AppFollowUp followUp = AppFollowUp::kNone;
};

inline constexpr std::uint8_t kStatusNotDone = 0x02;

// Commands this firmware does not know are answered with the group echoed and status 0x02
// (not done), which completes the request so the caller can tell at once.
AppAnswer AnswerAppCommand(AppState& state, const Report& request);

// The individual replies, for tests and for other emulated parts.
Report IdentityReply(const FrameProfile& p);
Report ModelReply(const FrameProfile& p);
Report LampReply(const FrameProfile& p);
// LampReply as the frame gives it with these settings: ShowAll doubles the lamp totals (the
// boards stay as they are).
Report LampReply(const FrameProfile& p, const SignalSettings& settings);
Report EdgeReply(const FrameProfile& p);

}  // namespace ostrel::vf
