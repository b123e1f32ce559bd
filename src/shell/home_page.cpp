/*
 * The home page's logic, apart from its window. Detect reads the frame's information; when no
 * frame answers but a boot loader does, it starts a one-second timer whose fifth tick raises the
 * boot-loader flag if the frame is still not connected. Device arrivals run Detect again. Removal
 * of the frame's or the loader's path clears the state, hides the check view and drops the HID
 * link. View builds what the window paints from the current state, and each change of state is
 * followed by a repaint from the host.
 */
#include "shell/home_page.h"

#include <algorithm>
#include <cctype>

#include "link/errors.h"

namespace ostrel {
namespace {

bool SamePathIgnoringCase(const std::string& a, const std::string& b) {
  // Paths are compared byte by byte through tolower. The unsigned char cast keeps tolower away
  // from negative values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

void HomePage::Detect() {
  // The flag is cleared on every detection, so a download request shows again only after the timer
  // confirms it.
  bootLoaderFlag_ = false;
  connected_ = QueryDeviceInfo(device_, info_) == kOk;
  // The hardware-check button is hidden when no frame answers, and shown when the frame offers the
  // check. Otherwise it keeps its previous state.
  if (!connected_) {
    hardwareCheckShown_ = false;
  } else if (OffersHardwareCheck(info_)) {
    hardwareCheckShown_ = true;
  }

  // The boot loader is asked only when no frame answers. Its identity is kept so that IsOurDevice
  // can match its removal.
  if (!connected_ && loader_.QueryLoaderPresence() == kOk) {
    StartTimer();
    loader_.TakeIdentity(loaderIdentity_);
  }

  if (connectionChanged_) connectionChanged_(connected_ ? 1 : 0);
  host_.Repaint();
}

void HomePage::OnTimer() {
  // The post-increment makes the check fire when previous is 4, which is the fifth tick, about
  // five seconds in at 1000 ms a tick.
  const int previous = tickCount_++;
  if (previous > 3) {
    if (!connected_) {
      bootLoaderFlag_ = true;
      host_.Repaint();
    }
    tickCount_ = 0;
    StopTimer();
  }
}

void HomePage::OnDeviceChange(int event, const std::string& path) {
  if (event == kDeviceArrival) {
    // Every arrival starts a full detection, whatever its path.
    Detect();
    return;
  }
  if (event != kDeviceRemoveComplete || !IsOurDevice(path)) return;

  connected_ = false;
  bootLoaderFlag_ = false;
  if (connectionChanged_) connectionChanged_(0);
  hardwareCheckShown_ = false;
  host_.HideDeviceCheckView();
  host_.Repaint();
  CHidLink& link = device_.Link();
  // The link is dropped last, after the check view's worker has been stopped by
  // HideDeviceCheckView.
  if (link.IsOpen()) link.DropDevice();
}

void HomePage::OnHardwareCheck() {
  host_.SendAltChord('D');
}

HomeView HomePage::View() const {
  HomeView v;
  v.connected = connected_;
  v.statusPicture = connected_ ? kHomeConnectedPicture : kHomeDisconnectedPicture;
  v.hardwareCheckShown = hardwareCheckShown_;
  if (connected_) {
    // The information rows are filled only while connected, so a disconnected view has an empty
    // table.
    v.informationRows = InformationRows(info_);
    v.informationClosingLine = InformationClosingLine(info_);
  }
  if (bootLoaderFlag_) {
    v.downloadRequest = true;
    v.downloadRows = DownloadRequestRows(loaderIdentity_);
  }
  return v;
}

bool HomePage::IsOurDevice(const std::string& path) const {
  // An empty path names nothing: a page that never saw a frame must not take every removal.
  if (path.empty()) return false;
  // Either path counts as ours, so removing a frame that is sitting in its boot loader is also
  // followed.
  return (!info_.devicePath.empty() && SamePathIgnoringCase(path, info_.devicePath)) ||
         (!loaderIdentity_.devicePath.empty() &&
          SamePathIgnoringCase(path, loaderIdentity_.devicePath));
}

void HomePage::StartTimer() {
  timerRunning_ = true;
  host_.StartTimer(kHomeTimerId, kHomeTimerPeriodMs);
}

void HomePage::StopTimer() {
  timerRunning_ = false;
  host_.StopTimer(kHomeTimerId);
}

}  // namespace ostrel
