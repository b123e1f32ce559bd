// ZoneCalibration: placing the hotkey zones by touch, without its window. The user touches the
// top and the bottom of the left and the right zone column; the frame reports each touch as a
// raw position, and from the four points the zone table is computed and written to the frame.
// Position reports arrive on the link's reader thread; the timers' ticks and the buttons on
// the window's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hotkeys/pixel_geometry.h"
#include "hotkeys/zone_layout.h"
#include "link/device_info.h"
#include "link/touch_device.h"

namespace ostrel {

// The frame holds 50 zones: larger counts are refused before anything is sent.
inline constexpr int ERR_TOO_MANY_ZONES = 100;

// The touch modes that switch the frame's position reports in and out.
inline constexpr int kZoneCalibrationTouchMode = 0xCC;
inline constexpr int kNormalTouchMode = 0xFF;

// The position report kind a sample is taken from.
inline constexpr int kSampleReportKind = 3;

enum class ZoneCalState : int {
  kIdle = 0,
  kReady = 1,  // all samples taken; the next tick of timer 1 computes the zones
  kWaitLeftTop = 2,
  kWaitLeftBottom = 3,
  kWaitRightTop = 4,
  kWaitRightBottom = 5,
};

class ZoneCalibrationHost {
 public:
  virtual ~ZoneCalibrationHost() = default;
  // Shows the view over the whole screen, starts timer 1 and places the buttons.
  virtual void ShowView() = 0;
  // Stops timer 1 and hides the view.
  virtual void HideView() = 0;
  // The left band (0, 0)-(240, H) and/or the right band (W - 240, 0)-(W, H) need painting.
  // Also called on the link's reader thread.
  virtual void RepaintBands(bool left, bool right) = 0;
  // The view has closed for a reason the user must be told.
  virtual void ShowMessage(const std::string& text) = 0;
};

struct ZoneCalibrationView {
  ZoneCalState state = ZoneCalState::kIdle;
  ZoneSamples samples;
  int left = 0;
  int right = 0;
  int leftZoneHeight = 0;   // hL'
  int rightZoneHeight = 0;  // hR'
  int pulse = 0;            // k, 0..4
  bool visible = false;
  // What the view says over its buttons: why it takes no touch now, or what to do next.
  std::string notice;
};

// What the view paints on its page-coloured background.
struct ZoneCalibrationPicture {
  struct Dot {
    int cx = 0;
    int cy = 0;
    int radius = 0;
    bool operator==(const Dot&) const = default;
  };
  std::vector<PixelRect> zones;  // outlined, white inside
  std::vector<Dot> dots;         // filled, in the band colour; pulses last
  std::vector<PixelText> labels;
};
ZoneCalibrationPicture DrawZoneCalibration(const ZoneCalibrationView& view, int screenWidth);

inline constexpr int kBandWidth = 240;

class ZoneCalibration {
 public:
  ZoneCalibration(CTouchDevice& device, ZoneCalibrationHost& host, int screenWidth,
                  int screenHeight);
  ~ZoneCalibration();
  ZoneCalibration(const ZoneCalibration&) = delete;
  ZoneCalibration& operator=(const ZoneCalibration&) = delete;

  void SetScreen(int width, int height);

  // 0, the device query's error (nothing sent, nothing shown), or ERR_TOO_MANY_ZONES.
  int StartZoneCalibration(int lock, int right, int left, int gapMm);
  // "退出" and Escape.
  void ExitZoneCalibration();
  // "重置": 0, or the error of the zone write that failed (nothing else is then changed).
  int ResetZoneCalibration();
  // Writes the computed table; 0, or the error of the zone write that failed, after which
  // nothing more is sent and the view stays in Idle.
  int ComputeZones();

  // Timer 1 (100 ms): computes the zones once all samples are in.
  void OnTimer1();
  // Timer 2 (150 ms): the pulse of the awaited point.
  void OnTimer2();
  // A position report (any thread).
  void OnPosition(int kind, std::uint32_t point);

  // The frame left the bus while the view is shown: no touch is taken until it is back.
  void OnFrameGone();
  // A frame was found again: the placing starts over on it, from the first end. When it
  // cannot (the frame does not answer), the view closes and says why. 0 or that error; 0 also
  // when nothing waited for the frame.
  int OnFrameBack();

  ZoneCalibrationView View() const;
  const DeviceInfo& Info() const { return info_; }
  std::uint16_t HalfGapUnits() const { return halfGap_; }
  int Lock() const { return lock_; }

 private:
  struct Shared;
  ZoneCalState FirstState() const;
  void Rearm();

  CTouchDevice& device_;
  ZoneCalibrationHost& host_;
  std::shared_ptr<Shared> shared_;
  int screenWidth_;
  int screenHeight_;
  DeviceInfo info_;
  int lock_ = 0;
  int gapMm_ = 0;
  std::uint16_t halfGap_ = 0;
  bool handlerInstalled_ = false;
};

}  // namespace ostrel
