// The command layer shared by several subsystems: request builders, reply readers and the
// frame operations on CTouchDevice that they make up. Each operation returns 0 or the link's
// error; on failure its outputs stay as they were unless noted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "transport/report.h"

namespace ostrel {

class CHidLink;
class CTouchDevice;

inline constexpr std::uint32_t kCommandTimeoutMs = 400;

// Reply status of a request the frame did not do.
inline constexpr std::uint8_t kStatusNotDone = 0x02;

// Sends `request` and waits for its reply (`reply` is cleared first). 0 when the frame did it;
// the link's error; ERR_REFUSED when the frame answered "not done", so that a refused request
// is never taken as done, nor its reply's bytes as values. Every read and checked write goes
// through it.
int RequestDone(CHidLink& link, const Report& request, Report& reply,
                std::uint32_t timeoutMs = kCommandTimeoutMs);
int RequestDone(CTouchDevice& dev, const Report& request, Report& reply,
                std::uint32_t timeoutMs = kCommandTimeoutMs);

// Command groups and sub-commands of the shared layouts.
inline constexpr std::uint8_t kGroupIdentity = 0xA3;  // identity, model text, USB ids
inline constexpr std::uint8_t kGroupTouch = 0xA4;     // touch mode, widths
inline constexpr std::uint8_t kGroupLamps = 0xA5;     // lamp totals, on/off toggle
inline constexpr std::uint8_t kGroupOrient = 0xA7;    // rotation, reverse
inline constexpr std::uint8_t kGroupSystem = 0xA8;    // restart, edge settings

// Zeroed request with bytes 0..2 set.
Report BuildRequest(std::uint8_t target, std::uint8_t group, std::uint8_t sub);

// The model text fills bytes 4..63 at most.
inline constexpr std::size_t kMaxModelTextUnits = 60;

Report BuildWriteUsbIds(std::uint32_t vendorId, std::uint32_t productId);
// Texts longer than kMaxModelTextUnits are cut to that length.
Report BuildWriteModelText(const std::u16string& text);
Report BuildSetTouchMode(int mode, int lock);
Report BuildRestartFrame();
Report BuildOnOffToggle(int value);
Report BuildTouchEnable(int enable);
Report BuildSetRotation(int rotation);
Report BuildSetReverse(int flag);
Report BuildSetUartMode(int mode);
Report BuildSetTouchWidths(float serialWidth, float usbWidth);

// Reply readers, applied to the reply of a request that returned 0.
int ReadReverseReply(const Report& reply);
// Mode always; lock and lockExtension only when the reply carries the lock extension.
void ReadTouchModeReply(const Report& reply, int& mode, int& lock, int& lockExtension);
// The two widths, or 100.0 for both when the reply has no AA 55 marker.
void ReadTouchWidthsReply(const Report& reply, float& serialWidth, float& usbWidth);

// The reads below give ERR_REFUSED when the frame answers "not done", and never take a value
// from such a reply.
// FD A7 0x02.
int GetRotation(CTouchDevice& dev, int& rotation);
// FD A7 0x04. `flag` is written even on failure or refusal (then 0).
int GetReverse(CTouchDevice& dev, int& flag);
// FD A4 0x04.
int GetTouchMode(CTouchDevice& dev, int& mode, int& lock, int& lockExtension);
// FD A4 0x00.
int SetTouchMode(CTouchDevice& dev, int mode, int lock);
// FD A4 0x19. A frame without the widths ("not done", or no marker) gives 100.0 for both.
int GetTouchWidths(CTouchDevice& dev, float& serialWidth, float& usbWidth);

// Settings writes of the touch settings page. Besides the link's errors they return
// ERR_REFUSED when the frame answers "not done", so a refused value is never shown as taken.
// FD A7 0x00 with byte 3 = 0x02.
int SetRotation(CTouchDevice& dev, int rotation);
// FD A7 0x05.
int SetReverse(CTouchDevice& dev, int flag);
// FD A4 0x17: unchanged when the request fails or is refused.
int GetUartMode(CTouchDevice& dev, int& mode);
// FD A4 0x16.
int SetUartMode(CTouchDevice& dev, int mode);
// FD A4 0x1A with the AA 55 marker.
int SetTouchWidths(CTouchDevice& dev, float serialWidth, float usbWidth);
// FD A4 0x00 as SetTouchMode, refusal included.
int SetTouchModeChecked(CTouchDevice& dev, int mode, int lock);
// FD A3 0x05 as WriteUsbIds, refusal included.
int WriteUsbIdsChecked(CTouchDevice& dev, std::uint32_t vendorId, std::uint32_t productId);
// FD A3 0x05: the frame takes the new ids after a restart.
int WriteUsbIds(CTouchDevice& dev, std::uint32_t vendorId, std::uint32_t productId);
// FD A3 0x06: the low byte of each UTF-16 code unit; cut to kMaxModelTextUnits.
int WriteModelText(CTouchDevice& dev, const std::u16string& text);
int WriteModelText(CTouchDevice& dev, const std::string& utf8);
// FD A8 0x00 with byte 5 = 1.
int RestartFrame(CTouchDevice& dev);
// FD A4 0x08 with byte 5 = 1 (touch on) or 0.
int SetTouchEnable(CTouchDevice& dev, int enable);
// FD A4 0x18: `enable` is set from the reply only when the frame answered it (status 0x98).
int QueryTouchEnable(CTouchDevice& dev, int& enable);
// FD A5 0x03 with the process-wide toggle (first 1), which is inverted after each send.
int SendOnOffToggle(CTouchDevice& dev);
// Puts the toggle back to its first value.
void ResetOnOffToggle();

}  // namespace ostrel
