/*
 * Runs the touch-driven placing of hotkey zones and works out what its view draws. A Shared block,
 * held through a shared_ptr that the position handler also captures, keeps the view state under
 * one mutex, and its OnPosition moves from one awaited column end to the next.
 * StartZoneCalibration sizes the drawn zones, queries the device, arms the first state and
 * switches the frame into its placing mode. Once the state reaches Ready, timer 1 calls
 * ComputeZones, which writes every zone, stores the table and exits. OnFrameGone drops the
 * samples, and OnFrameBack starts the placing over.
 */
#include "hotkeys/zone_calibration.h"

#include <cstdio>
#include <mutex>

#include "hotkeys/frame_ops.h"
#include "link/commands.h"
#include "link/errors.h"
#include "platform/ui_text.h"

namespace ostrel {

namespace {

// OnTimer2 steps the pulse through 0 to 4, and each step adds one ring around the awaited dot.
constexpr int kPulseSteps = 5;
constexpr int kDotRadius = 5;
constexpr int kColumnTop = 80;
constexpr int kZoneGap = 5;
// Above the left column, below it, and the buttons' row: what the zones leave of the height.
constexpr int kReservedHeight = 155;

// Looked up where they are shown: the view compares the one it holds with them.
constexpr const char* kFrameGoneNotice = OSTREL_TR(
    "ostrel", "The frame was unplugged. Plug it in again to place the hotkeys, or press 退出.");
constexpr const char* kFrameBackNotice =
    OSTREL_TR("ostrel", "The frame is back: touch the ends again, from the first one.");

// A point with x 120 and y 3000 gives "(120,3000)".
std::string PointText(const ZonePoint& p) {
  char text[32];
  std::snprintf(text, sizeof text, "(%d,%d)", p.x, p.y);
  return text;
}

}  // namespace

// What the reader thread and the window's thread share; the position handler holds it too, so
// that a report still being delivered after the calibration is gone finds no host.
struct ZoneCalibration::Shared {
  std::mutex mutex;
  ZoneCalibrationView view;
  ZoneCalibrationHost* host = nullptr;

  // Only reports of the sample kind are taken. Each one fills the awaited end and advances the
  // state, and left and right record which bands show a change.
  void OnPosition(int kind, std::uint32_t packed) {
    if (kind != kSampleReportKind) return;
    std::lock_guard lock(mutex);
    const ZonePoint p = ZonePoint::FromPacked(packed);
    bool left = false;
    bool right = false;
    switch (view.state) {
      case ZoneCalState::kWaitLeftTop:
        view.samples.LT = p;
        view.state = ZoneCalState::kWaitLeftBottom;
        left = true;
        break;
      case ZoneCalState::kWaitLeftBottom:
        view.samples.LB = p;
        // Without a right column the left bottom is the last end. Both bands repaint because the
        // pulse moves to the other column.
        view.state = view.right > 0 ? ZoneCalState::kWaitRightTop : ZoneCalState::kReady;
        left = right = true;
        break;
      case ZoneCalState::kWaitRightTop:
        view.samples.RT = p;
        view.state = ZoneCalState::kWaitRightBottom;
        right = true;
        break;
      case ZoneCalState::kWaitRightBottom:
        view.samples.RB = p;
        view.state = ZoneCalState::kReady;
        right = true;
        break;
      // Touches after the last end, or before arming, are ignored, so samples already taken are
      // not overwritten.
      case ZoneCalState::kIdle:
      case ZoneCalState::kReady:
        return;
    }
    // The first touch clears a notice such as the frame-back one.
    view.notice.clear();
    // The destructor nulls host under the same mutex, so a report delivered during or after
    // destruction never reaches a host that is gone.
    if (host != nullptr) host->RepaintBands(left, right);
  }
};

ZoneCalibrationPicture DrawZoneCalibration(const ZoneCalibrationView& v, int W) {
  ZoneCalibrationPicture pic;
  const int hl = v.leftZoneHeight;
  const int hr = v.rightZoneHeight;
  for (int i = 0; i < v.left; ++i) {
    // Zones stack down from y 80, each hl tall with a 5-pixel gap: with hl 100, zone 2 runs from
    // 290 to 390.
    const int top = kColumnTop + i * (hl + kZoneGap);
    pic.zones.push_back({10, top, 90, top + hl});
  }
  for (int i = 0; i < v.right; ++i) {
    const int top = kColumnTop + i * (hr + kZoneGap);
    pic.zones.push_back({W - 90, top, W - 10, top + hr});
  }
  using Dot = ZoneCalibrationPicture::Dot;
  struct End {
    ZoneCalState waitedIn;
    Dot dot;
  };
  std::vector<End> ends;
  if (v.left > 0) {
    ends.push_back({ZoneCalState::kWaitLeftTop, {90, kColumnTop, kDotRadius}});
    ends.push_back(
        {ZoneCalState::kWaitLeftBottom, {90, (hl + kZoneGap) * v.left + 75, kDotRadius}});
    pic.labels.push_back({105, 55, PointText(v.samples.LT), false});
    pic.labels.push_back({105, (hl + kZoneGap) * v.left + 85, PointText(v.samples.LB), false});
  }
  if (v.right > 0) {
    ends.push_back({ZoneCalState::kWaitRightTop, {W - 90, kColumnTop, kDotRadius}});
    ends.push_back(
        {ZoneCalState::kWaitRightBottom, {W - 90, (hr + kZoneGap) * v.right + 75, kDotRadius}});
    pic.labels.push_back({W - 150, 55, PointText(v.samples.RT), false});
    pic.labels.push_back({W - 150, (hr + kZoneGap) * v.right + 85, PointText(v.samples.RB), false});
  }
  for (const End& e : ends) pic.dots.push_back(e.dot);
  // Only the end whose wait state is the current one pulses. It gets pulse extra dots of radius 5
  // upward, added after the plain dots so they are drawn last, and pulse 0 adds none.
  for (const End& e : ends) {
    if (e.waitedIn != v.state) continue;
    for (int j = 0; j < v.pulse; ++j) pic.dots.push_back({e.dot.cx, e.dot.cy, kDotRadius + j});
  }
  return pic;
}

ZoneCalibration::ZoneCalibration(CTouchDevice& device, ZoneCalibrationHost& host, int screenWidth,
                                 int screenHeight)
    : device_(device),
      host_(host),
      shared_(std::make_shared<Shared>()),
      screenWidth_(screenWidth),
      screenHeight_(screenHeight) {
  // The view starts Idle, so reports arriving before StartZoneCalibration change nothing.
  shared_->host = &host_;
}

ZoneCalibration::~ZoneCalibration() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->host = nullptr;
  }
  // The handler's lambda holds its own copy of shared_, so Shared outlives this object until the
  // link drops the handler.
  if (handlerInstalled_) device_.Link().SetHotkeyPositionHandler(nullptr);
}

void ZoneCalibration::SetScreen(int width, int height) {
  screenWidth_ = width;
  screenHeight_ = height;
}

ZoneCalState ZoneCalibration::FirstState() const {
  std::lock_guard lock(shared_->mutex);
  // With no left column the placing starts at the right column's top.
  return shared_->view.left == 0 ? ZoneCalState::kWaitRightTop : ZoneCalState::kWaitLeftTop;
}

void ZoneCalibration::Rearm() {
  // FirstState takes the mutex itself and std::mutex is not recursive, so it must run before this
  // lock.
  const ZoneCalState first = FirstState();
  std::lock_guard lock(shared_->mutex);
  shared_->view.state = first;
  shared_->view.samples = {};
}

int ZoneCalibration::StartZoneCalibration(int lock, int right, int left, int gapMm) {
  // The check comes before anything is sent: left 30 and right 25 make 55, which is more than 50
  // and is refused.
  if (left < 0 || right < 0 || left + right > kZoneCount) return ERR_TOO_MANY_ZONES;
  lock_ = lock;
  gapMm_ = gapMm;
  {
    std::lock_guard guard(shared_->mutex);
    ZoneCalibrationView& v = shared_->view;
    v.left = left;
    v.right = right;
    // With a screen height of 1080 and 5 left zones, (1080 - (25 + 155)) / 5 gives 180 pixels. A
    // column with no zones keeps its previous height.
    if (left > 0) v.leftZoneHeight = (screenHeight_ - (kZoneGap * left + kReservedHeight)) / left;
    if (right > 0) {
      v.rightZoneHeight = (screenHeight_ - (kZoneGap * right + kReservedHeight)) / right;
    }
  }
  if (int r = QueryDeviceInfo(device_, info_); r != kOk) return r;
  // The half gap depends on the firmware version the query returned, so it must follow the query.
  halfGap_ = HalfGap(gapMm, VersionNumber(info_));
  Rearm();

  SetTouchMode(device_, kZoneCalibrationTouchMode, 0);
  SetLock(device_, false);
  SetPositionReporting(device_, true);

  // It stays installed while the view is hidden; reports then find it Idle.
  device_.Link().SetHotkeyPositionHandler(
      [shared = shared_](int kind, std::uint32_t point) { shared->OnPosition(kind, point); });
  // The lambda copies shared_, so the handler keeps Shared alive even after this object is
  // destroyed.
  handlerInstalled_ = true;

  {
    std::lock_guard guard(shared_->mutex);
    // Visible is set only after everything is armed, and OnTimer1 and OnFrameGone act only while
    // it is set.
    shared_->view.visible = true;
    shared_->view.notice.clear();
  }
  host_.ShowView();
  return kOk;
}

void ZoneCalibration::ExitZoneCalibration() {
  {
    std::lock_guard guard(shared_->mutex);
    shared_->view.visible = false;
    shared_->view.notice.clear();
  }
  host_.HideView();
  SetTouchMode(device_, kNormalTouchMode, 0);
  SetPositionReporting(device_, false);
  // The lock is turned on again only when the placing was started with lock set.
  if (lock_ != 0) SetLock(device_, true);
}

int ZoneCalibration::ResetZoneCalibration() {
  int zones = 0;
  {
    std::lock_guard guard(shared_->mutex);
    zones = shared_->view.left + shared_->view.right;
  }
  // Only the zones being placed are cleared. A failed write returns before Rearm, so the state and
  // samples stay as they were.
  for (int n = 0; n < zones; ++n) {
    if (int r = WriteZone(device_, n, HotKeyZone{}); r != kOk) return r;
  }
  Rearm();
  SetTouchMode(device_, kZoneCalibrationTouchMode, 0);
  SetLock(device_, false);
  SetPositionReporting(device_, true);
  host_.RepaintBands(true, true);
  return kOk;
}

int ZoneCalibration::ComputeZones() {
  ZoneLayoutInput in;
  {
    std::lock_guard guard(shared_->mutex);
    // Idle is set first, under the lock, so later reports and timer ticks cannot start the
    // computation again while the writes run. The samples are copied so that the device calls
    // below run without the lock held.
    shared_->view.state = ZoneCalState::kIdle;
    in.samples = shared_->view.samples;
    in.left = shared_->view.left;
    in.right = shared_->view.right;
  }
  SetTouchMode(device_, kNormalTouchMode, 0);
  SetLock(device_, false);
  SetPositionReporting(device_, false);
  StoreZoneTable(device_, kStoreBeforeCalibration);

  int rotation = 0;
  GetRotation(device_, rotation);
  GetReverse(device_, in.reverse);
  in.rotation = rotation;
  in.units = UnitsFor(info_);
  in.halfGap = halfGap_;

  // A write that fails leaves the view waiting for the user, who is told which one it was.
  const auto failed = [this](int zone, int r) {
    {
      std::lock_guard guard(shared_->mutex);
      shared_->view.notice =
          TrFormat(OSTREL_TR("ostrel",
                             "Writing hotkey %1 to the frame failed (%2). Press 重置 to "
                             "place the hotkeys again, or 退出."),
                   {std::to_string(zone), ErrorName(r)});
    }
    host_.RepaintBands(true, true);
    return r;
  };
  for (const NumberedZone& z : ComputeZoneLayout(in)) {
    if (int r = WriteZone(device_, z.number, z.zone); r != kOk) return failed(z.number, r);
  }
  // The zones past the placed ones are written empty and disabled: with L 3 and R 2, zones 5 to 49
  // are cleared.
  for (int n = in.left + in.right; n < kZoneCount; ++n) {
    if (int r = WriteZone(device_, n, HotKeyZone{}); r != kOk) return failed(n, r);
  }
  StoreZoneTable(device_, kStoreAfterWrites);
  // Only a full success exits. After a failure the view stays shown, Idle, with the notice.
  ExitZoneCalibration();
  return kOk;
}

void ZoneCalibration::OnTimer1() {
  bool due = false;
  {
    std::lock_guard guard(shared_->mutex);
    due = shared_->view.visible && shared_->view.state == ZoneCalState::kReady;
  }
  // ComputeZones is called outside the lock because it takes the mutex itself.
  if (due) ComputeZones();
}

void ZoneCalibration::OnTimer2() {
  {
    std::lock_guard guard(shared_->mutex);
    // The pulse runs 0, 1, 2, 3, 4, then back to 0.
    shared_->view.pulse = (shared_->view.pulse + 1) % kPulseSteps;
  }
  host_.RepaintBands(true, true);
}

void ZoneCalibration::OnPosition(int kind, std::uint32_t point) {
  shared_->OnPosition(kind, point);
}

void ZoneCalibration::OnFrameGone() {
  {
    std::lock_guard guard(shared_->mutex);
    // While hidden, nothing waits for the frame, so its loss is ignored.
    if (!shared_->view.visible) return;
    // The samples taken so far may be of a frame that does not come back.
    shared_->view.state = ZoneCalState::kIdle;
    shared_->view.samples = {};
    shared_->view.notice = kFrameGoneNotice;
  }
  host_.RepaintBands(true, true);
}

int ZoneCalibration::OnFrameBack() {
  int left = 0;
  int right = 0;
  {
    std::lock_guard guard(shared_->mutex);
    // Only a view that is showing the gone notice restarts. A frame found again without a prior
    // loss returns 0 and changes nothing.
    if (!shared_->view.visible || shared_->view.notice != kFrameGoneNotice) return kOk;
    left = shared_->view.left;
    right = shared_->view.right;
  }
  // A frame that starts again has left the placing mode and forgotten the position reports.
  const int r = StartZoneCalibration(lock_, right, left, gapMm_);
  if (r != kOk) {
    ExitZoneCalibration();
    host_.ShowMessage(TrFormat(OSTREL_TR("ostrel",
                                         "The frame that was plugged in again does not "
                                         "answer (%1); the hotkeys were not placed."),
                               {ErrorName(r)}));
    return r;
  }
  {
    std::lock_guard guard(shared_->mutex);
    // StartZoneCalibration clears the notice, so the frame-back notice is set after it returns.
    shared_->view.notice = kFrameBackNotice;
  }
  host_.RepaintBands(true, true);
  return kOk;
}

ZoneCalibrationView ZoneCalibration::View() const {
  std::lock_guard guard(shared_->mutex);
  // A copy taken under the lock, so the caller sees one consistent state even while reports keep
  // arriving.
  return shared_->view;
}

}  // namespace ostrel
