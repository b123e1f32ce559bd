// A frame for the hotkey tests on the scripted transport: it answers the device-information
// query, the rotation and reverse reads and every FD AB command from a 50-zone table of its
// own, so that a test sees both the bytes sent and what the frame ends up holding.
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "hotkeys/records.h"
#include "support/link_fixture.h"

namespace ostrel::testing {

struct HotkeyTestFrame {
  struct Zone {
    HotKeyZone rect;
    std::array<std::uint8_t, 8> keys{};  // index and code of Key1 .. Key4
  };

  mutable std::mutex mutex;
  // Identity: the version as four hexadecimal digits read as decimal (0x44, 0x01 is 4401).
  std::uint8_t versionHigh = 0x44;
  std::uint8_t versionLow = 0x01;
  std::string model = "IR-Frame";
  int xLamps = 120;
  int yLamps = 68;
  int word48 = 150;
  int word50 = 90;
  int corners[4] = {10, 12, 8, 6};  // X start, X end, Y start, Y end
  int rotation = 0;
  int reverse = 0;
  // The table.
  std::array<Zone, kZoneCount> zones{};
  int lock = 0;
  bool answersReadLock = true;  // false: a status other than "done"
  // Commands the table does not keep.
  std::vector<int> stores;
  std::vector<int> touchModes;
  std::vector<int> reporting;
  std::vector<int> locks;
  // Unplugs the frame when it returns true for a request.
  std::function<bool(const Report&)> unplugWhen;

  LinkFixture& fixture;

  explicit HotkeyTestFrame(LinkFixture& fx) : fixture(fx) {
    fx.Respond([this](const Report& q) { return Answer(q); });
  }
  ~HotkeyTestFrame() { fixture.Respond(nullptr); }

  void SetZone(int n, const HotKeyZone& rect, std::array<std::uint8_t, 8> keys = {}) {
    std::lock_guard guard(mutex);
    zones[static_cast<std::size_t>(n)] = {rect, keys};
  }
  Zone GetZone(int n) const {
    std::lock_guard guard(mutex);
    return zones[static_cast<std::size_t>(n)];
  }
  // Zones 0 .. count - 1 enabled, each with its number in TopLeftX and key index 15 + n.
  void EnableZones(int count) {
    for (int n = 0; n < kZoneCount; ++n) {
      HotKeyZone z;
      z.enable = n < count ? 1 : 0;
      z.TopLeftX = static_cast<std::uint16_t>(n < count ? n : 0);
      std::array<std::uint8_t, 8> keys{};
      if (n < count) keys[0] = static_cast<std::uint8_t>(15 + n % 26);
      SetZone(n, z, keys);
    }
  }

  std::vector<Report> Answer(const Report& q) {
    if (unplugWhen && unplugWhen(q)) {
      fixture.transport->Unplug(FrameEntry().path);
      return {};
    }
    std::lock_guard guard(mutex);
    Report r{};
    r[0] = q[0];
    r[1] = q[1];
    r[2] = static_cast<std::uint8_t>(q[2] + 0x80);
    switch (q[1]) {
      case 0xA3:
        if (q[2] == 0x00) {
          r[22] = versionLow;
          r[23] = versionHigh;
        } else if (q[2] == 0x01) {
          r[3] = static_cast<std::uint8_t>(model.size());
          std::memcpy(&r[5], model.data(), model.size());
        }
        break;
      case 0xA5:
        PutLe16(r, 6, xLamps);
        PutLe16(r, 8, yLamps);
        PutLe16(r, 48, word48);
        PutLe16(r, 50, word50);
        break;
      case 0xA8:
        for (std::size_t i = 0; i < 4; ++i) PutLe16(r, 17 + 2 * i, corners[i]);
        break;
      case 0xA7:
        r[5] = static_cast<std::uint8_t>(q[2] == 0x02 ? rotation : reverse);
        break;
      case 0xA4:
        if (q[2] == 0x00) touchModes.push_back(q[5]);
        break;
      case 0xAB:
        AnswerHotkey(q, r);
        break;
      default:
        r[2] = 0x02;
    }
    return {r};
  }

 private:
  static void PutLe16(Report& r, std::size_t at, int v) {
    r[at] = static_cast<std::uint8_t>(v & 0xFF);
    r[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  }
  static std::uint16_t Le16(const Report& r, std::size_t at) {
    return static_cast<std::uint16_t>(r[at] | (r[at + 1] << 8));
  }

  void AnswerHotkey(const Report& q, Report& r) {
    switch (q[2]) {
      case 0x00:
        if (q[6] < kZoneCount) {
          HotKeyZone& z = zones[q[6]].rect;
          z.enable = q[7];
          z.TopLeftX = Le16(q, 8);
          z.TopLeftY = Le16(q, 10);
          z.BottomRightX = Le16(q, 12);
          z.BottomRightY = Le16(q, 14);
        }
        break;
      case 0x01:
        r[5] = q[5];  // the reply names its zone
        if (q[5] < kZoneCount) {
          const Zone& z = zones[q[5]];
          r[7] = z.rect.enable;
          PutLe16(r, 8, z.rect.TopLeftX);
          PutLe16(r, 10, z.rect.TopLeftY);
          PutLe16(r, 12, z.rect.BottomRightX);
          PutLe16(r, 14, z.rect.BottomRightY);
          std::memcpy(&r[16], z.keys.data(), z.keys.size());
        }
        break;
      case 0x03:
        stores.push_back(q[5]);
        break;
      case 0x04:
        reporting.push_back(q[5]);
        break;
      case 0x06:
        lock = q[5];
        locks.push_back(q[5]);
        break;
      case 0x07:
        if (answersReadLock) {
          r[5] = static_cast<std::uint8_t>(lock);
        } else {
          // Another status completes the request too (a "not done" 0x02 would be a report).
          r[2] = q[2];
          r[5] = 1;
        }
        break;
      case 0x09:
        if (q[5] < kZoneCount) std::memcpy(zones[q[5]].keys.data(), &q[7], 8);
        break;
      default:
        r[2] = q[2];
    }
  }
};

// The FD AB requests among `written`, sub-command and zone byte.
inline std::vector<Report> HotkeyRequests(const std::vector<Report>& written) {
  std::vector<Report> out;
  for (const Report& r : written) {
    if (r[0] == 0xFD && r[1] == 0xAB) out.push_back(r);
  }
  return out;
}

}  // namespace ostrel::testing
