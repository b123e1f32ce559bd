/*
 * Answers FD requests as the emulated application firmware. AnswerAppCommand offers each request
 * to AnswerConfigCommand first, then dispatches on the group in byte 1 to a handler that switches
 * on the sub-command in byte 2 and reads or changes AppState. Replies start from Done or Reply and
 * are filled at fixed byte offsets. Most numbers are little-endian, and calibration values are
 * big-endian. Unknown sub-commands and refused values are answered with kStatusNotDone, and
 * requests not starting with 0xFD get no reply at all.
 */
#include "virtualframe/app_commands.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "virtualframe/replies.h"

namespace ostrel::vf {

namespace {

// The same limit caps both the model write (A3 0x06) and ModelReply, so any model that is accepted
// reads back whole.
constexpr std::size_t kMaxModel = 59;

// Little-endian: 0x1234 puts 0x34 at `at` and 0x12 at `at + 1`.
void Put16(Report& r, std::size_t at, std::uint16_t v) {
  r[at] = static_cast<std::uint8_t>(v & 0xFF);
  r[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint32_t Get32(const Report& r, std::size_t at) {
  return static_cast<std::uint32_t>(r[at]) | static_cast<std::uint32_t>(r[at + 1]) << 8 |
         static_cast<std::uint32_t>(r[at + 2]) << 16 | static_cast<std::uint32_t>(r[at + 3]) << 24;
}

// Copies at most `max` bytes and writes no terminator; the bytes after a shorter text keep what
// the report held.
void PutText(Report& r, std::size_t at, const std::string& text, std::size_t max) {
  std::size_t n = std::min(text.size(), max);
  std::memcpy(r.data() + at, text.data(), n);
}

// Copies the float's bit pattern through memcpy, then writes it low byte first to match Get32 and
// GetFloat.
void PutFloat(Report& r, std::size_t at, float v) {
  static_assert(sizeof(float) == 4);
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  for (int i = 0; i < 4; ++i)
    r[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
}

Report TimeTextReply(const Report& request, const std::string& text) {
  Report r = Done(request);
  PutText(r, 5, text, 20);
  return r;
}

float GetFloat(const Report& r, std::size_t at) {
  const std::uint32_t bits = Get32(r, at);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

std::optional<Report> AnswerA3(AppState& s, const Report& q) {
  switch (q[2]) {
    case 0x00:
      return IdentityReply(s.running);
    case 0x01:
      return ModelReply(s.running);
    case 0x05: {
      if (s.running.refuseSettings) return Reply(q, kStatusNotDone);
      // Both ids are read as 32-bit little-endian values; one that does not fit 16 bits, such as
      // 0x00012345, refuses the whole request. Only the stored ids change, and the running profile
      // takes them at the next Boot.
      std::uint32_t vendor = Get32(q, 5);
      std::uint32_t product = Get32(q, 9);
      if (vendor > 0xFFFF || product > 0xFFFF) return Reply(q, kStatusNotDone);
      s.storedVendorId = static_cast<std::uint16_t>(vendor);
      s.storedProductId = static_cast<std::uint16_t>(product);
      return Done(q);
    }
    case 0x06: {
      // The model can only be read back 59 bytes long; a longer one is refused whole.
      std::size_t n = q[3];
      if (n > kMaxModel) return Reply(q, kStatusNotDone);
      const char* text = reinterpret_cast<const char*>(q.data() + 4);
      s.running.model.assign(text, n);
      return Done(q);
    }
    case 0x08:
      return TimeTextReply(q, s.running.factoryTime);
    default:
      return Reply(q, kStatusNotDone);
  }
}

std::optional<Report> AnswerA2(AppState& s, const Report& q) {
  switch (q[2]) {
    case 0x09:
      s.signals.InitPower(s.running.lamps);
      return Done(q);
    case 0x12:
      // The value is only recorded; the next Boot sets it back to 1.
      s.calibrationPaired = q[5];
      return Done(q);
    default:
      return Reply(q, kStatusNotDone);
  }
}

// Big-endian, the reverse of Put16: 0x1234 puts 0x12 first, then 0x34.
void PutBe16(Report& r, std::size_t at, std::uint16_t v) {
  r[at] = static_cast<std::uint8_t>(v >> 8);
  r[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
}

std::uint16_t GetBe16(const Report& r, std::size_t at) {
  return static_cast<std::uint16_t>(r[at] << 8 | r[at + 1]);
}

template <std::size_t N>
void PutValues(Report& r, const std::array<std::uint16_t, N>& values) {
  // Value i goes at byte 6 + 2i, so N values take 2N bytes from byte 6.
  for (std::size_t i = 0; i < N; ++i) PutBe16(r, 6 + 2 * i, values[i]);
}

template <std::size_t N>
void GetValues(const Report& q, std::array<std::uint16_t, N>& values) {
  for (std::size_t i = 0; i < N; ++i) values[i] = GetBe16(q, 6 + 2 * i);
}

// FD A1: byte 3 names the method (1 two-point, 2 nine-point) where one is needed; values are
// big-endian from byte 6. A record the frame cannot map with is refused whole.
std::optional<Report> AnswerA1(AppState& s, const Report& q) {
  FrameCalibration& cal = s.calibration;
  const std::uint8_t method = q[3];
  // Only sub-commands 0x02 and 0x03 refuse an unknown method by this flag; 0x01 checks the method
  // itself.
  const bool known = method == 1 || method == 2;
  switch (q[2]) {
    case 0x01: {
      if (method == 1) {
        TwoPointRecord r;
        GetValues(q, r.values);
        // A refused record leaves the live record as it was.
        if (!UsableTwoPoint(r)) return Reply(q, kStatusNotDone);
        cal.twoLive = r;
      } else if (method == 2) {
        NinePointRecord r;
        GetValues(q, r.values);
        if (!UsableNinePoint(r)) return Reply(q, kStatusNotDone);
        cal.nineLive = r;
      } else {
        return Reply(q, kStatusNotDone);
      }
      Report r = Done(q);
      // The method is echoed in byte 3 so the caller can tell which record the answer is for.
      r[3] = method;
      return r;
    }
    case 0x02: {
      if (!known) return Reply(q, kStatusNotDone);
      if (method == 1) {
        // Stores the live record of the named method; the other method's stored record is kept.
        cal.twoStored = cal.twoLive;
      } else {
        cal.nineStored = cal.nineLive;
      }
      Report r = Done(q);
      r[3] = method;
      return r;
    }
    case 0x03: {
      if (!known) return Reply(q, kStatusNotDone);
      Report r = Done(q);
      r[3] = method;
      if (method == 1) {
        // Reads back the live values, not the stored ones.
        PutValues(r, cal.twoLive.values);
      } else {
        PutValues(r, cal.nineLive.values);
      }
      return r;
    }
    case 0x04:
      cal.Reset();
      return Done(q);
    case 0x05: {
      Report r = Done(q);
      r[5] = cal.mode;
      return r;
    }
    case 0x06:
      if (q[5] != 1 && q[5] != 2) return Reply(q, kStatusNotDone);
      cal.mode = q[5];
      return Done(q);
    default:
      return Reply(q, kStatusNotDone);
  }
}

// FD A8 0x13: byte 5 the axis; the reply carries the count at 5 and the offsets from 6.
std::optional<Report> AnswerScanOffsets(const FrameProfile& p, const Report& q) {
  // Axis 0 is X and 1 is Y; any other axis is refused.
  if (q[5] > 1) return Reply(q, kStatusNotDone);
  const std::vector<std::int8_t>& list = q[5] == 0 ? p.xScanOffsets : p.yScanOffsets;
  if (list.empty() || list.size() > kMaxScanOffsets) return Reply(q, kStatusNotDone);
  Report r = Done(q);
  r[5] = static_cast<std::uint8_t>(list.size());
  // Each signed offset goes out as its two's complement byte, so -1 is sent as 0xFF.
  for (std::size_t i = 0; i < list.size(); ++i) r[6 + i] = static_cast<std::uint8_t>(list[i]);
  return r;
}

std::optional<Report> AnswerA4(AppState& s, const Report& q) {
  // p refers to s.running, so reads through p see the writes made through s.running.
  const FrameProfile& p = s.running;
  switch (q[2]) {
    case 0x08:
      s.signals.settings.touchEnable = q[5];
      return Done(q);
    case 0x18: {
      Report r = Done(q);
      r[5] = s.signals.settings.touchEnable;
      return r;
    }
    case 0x00:
      // 0xCC and 0xFF start and end the hotkey zone placing, not a touch mode.
      if (q[5] == 0xCC) {
        s.hotkeys.zoneCalibrationMode = true;
      } else if (q[5] == 0xFF) {
        s.hotkeys.zoneCalibrationMode = false;
      } else if (s.running.refuseSettings || q[5] < 1 || q[5] > 3) {
        return Reply(q, kStatusNotDone);
      } else {
        s.running.touchMode = q[5];
        s.running.touchLock = q[6];
      }
      return Done(q);
    case 0x16:
      if (s.running.refuseSettings || q[5] > 6) return Reply(q, kStatusNotDone);
      s.running.uartMode = q[5];
      return Done(q);
    case 0x17: {
      Report r = Done(q);
      r[5] = p.uartMode;
      return r;
    }
    case 0x1A: {
      // Needs the touchWidths feature and the AA 55 marker in bytes 5 and 6.
      if (!p.touchWidths || s.running.refuseSettings || q[5] != 0xAA || q[6] != 0x55) {
        return Reply(q, kStatusNotDone);
      }
      // Both widths are little-endian floats at bytes 8 and 13; byte 12 between them is not read.
      const float serial = GetFloat(q, 8);
      const float usb = GetFloat(q, 13);
      // Only widths a frame could use; NaN and the like are refused.
      if (!(serial > 0.0f && serial <= 100.0f) || !(usb > 0.0f && usb <= 100.0f)) {
        return Reply(q, kStatusNotDone);
      }
      s.running.serialTouchWidth = serial;
      s.running.usbTouchWidth = usb;
      return Done(q);
    }
    case 0x04: {
      Report r = Done(q);
      r[5] = p.touchMode;
      // The lock byte and its AA 55 marker are only sent on a frame with touchLockExtension;
      // otherwise bytes 6 to 8 stay zero.
      if (p.touchLockExtension) {
        r[6] = p.touchLock;
        r[7] = 0xAA;
        r[8] = 0x55;
      }
      return r;
    }
    case 0x19: {
      if (!p.touchWidths) return Reply(q, kStatusNotDone);
      Report r = Done(q);
      r[5] = 0xAA;
      r[6] = 0x55;
      // The same offsets as the 0x1A write, so the widths read back where they were written.
      PutFloat(r, 8, p.serialTouchWidth);
      PutFloat(r, 13, p.usbTouchWidth);
      return r;
    }
    default:
      return Reply(q, kStatusNotDone);
  }
}

std::optional<Report> AnswerA5(AppState& s, const Report& q) {
  switch (q[2]) {
    case 0x00:
      return LampReply(s.running, s.signals.settings);
    case 0x01:
      return AnswerScanBlock(s.running, s.signals, q,
                             s.fingers != nullptr ? s.fingers->Down() : std::vector<Finger>{});
    case 0x02:
      return AnswerLampNumber(s.running, s.signals, q);
    case 0x03:
      // Any non-zero byte enables output.
      s.outputEnabled = q[5] != 0;
      return Done(q);
    case 0x06:
      s.signals.settings.showAll = q[5] != 0;
      return Done(q);
    default:
      return Reply(q, kStatusNotDone);
  }
}

std::optional<Report> AnswerA6(AppState& s, const Report& q) {
  if (q[2] != 0x02) return Reply(q, kStatusNotDone);
  return VerdictPollReply(CurrentVerdict(s.running, s.signals));
}

std::optional<Report> AnswerA7(AppState& s, const Report& q) {
  // r is built before the switch and returned by every accepted case, by the writes as well as the
  // reads.
  Report r = Done(q);
  switch (q[2]) {
    case 0x00:
      // Rotation needs byte 3 to be 0x02 and a value from 0 to 3.
      if (q[3] != 0x02 || s.running.refuseSettings || q[5] > 3) return Reply(q, kStatusNotDone);
      s.running.rotation = q[5];
      return r;
    case 0x05:
      if (s.running.refuseSettings || q[5] > 1) return Reply(q, kStatusNotDone);
      s.running.reverse = q[5];
      return r;
    case 0x02:
      r[5] = s.running.rotation;
      return r;
    case 0x04:
      r[5] = s.running.reverse;
      return r;
    default:
      return Reply(q, kStatusNotDone);
  }
}

}  // namespace

// Two-byte fields such as the checksum, version and suffix go out with element 1 first; the bytes
// not set here stay zero.
Report IdentityReply(const FrameProfile& p) {
  Report r{};
  r[0] = 0xFD;
  r[1] = 0xA3;
  r[2] = 0x80;
  r[8] = p.checksum[1];
  r[9] = p.checksum[0];
  r[11] = p.maxPoints;
  r[12] = p.extraNumber;
  r[13] = p.wFlag ? 1 : 0;
  // The tool reads the vendor id high byte first, the product id low byte first.
  r[18] = static_cast<std::uint8_t>(p.vendorId >> 8);
  r[19] = static_cast<std::uint8_t>(p.vendorId & 0xFF);
  r[20] = static_cast<std::uint8_t>(p.productId & 0xFF);
  r[21] = static_cast<std::uint8_t>(p.productId >> 8);
  r[22] = p.version[1];
  r[23] = p.version[0];
  PutText(r, 24, p.buildTime, 20);
  r[46] = p.versionSuffix[1];
  r[47] = p.versionSuffix[0];
  return r;
}

Report ModelReply(const FrameProfile& p) {
  Report r{};
  r[0] = 0xFD;
  r[1] = 0xA3;
  r[2] = 0x81;
  // A model longer than 59 bytes is cut to 59; its length goes in byte 3 and its text from byte 5.
  std::size_t n = std::min(p.model.size(), kMaxModel);
  r[3] = static_cast<std::uint8_t>(n);
  PutText(r, 5, p.model, n);
  return r;
}

Report LampReply(const FrameProfile& p) {
  Report r{};
  r[0] = 0xFD;
  r[1] = 0xA5;
  r[2] = 0x80;
  Put16(r, 6, p.xLampCount);
  Put16(r, 8, p.yLampCount);
  std::copy(p.lampInfo.begin(), p.lampInfo.end(), r.begin() + 10);
  std::vector<std::uint8_t> layout = EncodeBoardLayout(p);
  // The encoded layout is cut to what the reply can hold, which depends on whether the frame has
  // the extended layout.
  std::size_t n = std::min(layout.size(), LayoutCapacity(p.extendedLayout));
  std::copy_n(layout.begin(), n, r.begin() + 16);
  if (p.extendedLayout) {
    r[46] = 0xAA;
    r[47] = 0x55;
  }
  // On a short layout the two words go at 48 and 50 only when the layout ends at or before byte
  // 48. A 20-byte layout ends at 36 and keeps them; one longer than 32 bytes would overlap them,
  // so they are left out.
  if (p.extendedLayout || 16 + n <= 48) {
    Put16(r, 48, p.lampInfoWord48);
    Put16(r, 50, p.lampInfoWord50);
  }
  return r;
}

Report LampReply(const FrameProfile& p, const SignalSettings& settings) {
  // Without showAll the reply is the profile's own. With it, a copy of the profile carries the
  // counts from ScanBeamCount for each axis, and the boards are not changed.
  if (!settings.showAll) return LampReply(p);
  FrameProfile shown = p;
  shown.xLampCount = ScanBeamCount(p, settings, 0);
  shown.yLampCount = ScanBeamCount(p, settings, 1);
  return LampReply(shown);
}

Report EdgeReply(const FrameProfile& p) {
  const EdgeSettings& e = p.edge;
  Report r{};
  r[0] = 0xFD;
  r[1] = 0xA8;
  // The status byte is 0x90 when checksumSuffix is set, otherwise kStatusNotDone.
  r[2] = e.checksumSuffix ? 0x90 : kStatusNotDone;
  r[5] = e.suffixByte5;
  r[6] = e.xMang;
  r[7] = e.suffixByte7;
  r[8] = e.yMang;
  r[9] = e.xEdgeParamC;
  r[10] = e.xEdgeParamA;
  r[11] = e.yEdgeParamC;
  r[12] = e.yEdgeParamA;
  r[13] = e.xCutStart;
  r[14] = e.xCutEnd;
  r[15] = e.yCutStart;
  r[16] = e.yCutEnd;
  Put16(r, 17, e.xCornerStart);
  Put16(r, 19, e.xCornerEnd);
  Put16(r, 21, e.yCornerStart);
  Put16(r, 23, e.yCornerEnd);
  return r;
}

AppAnswer AnswerAppCommand(AppState& state, const Report& q) {
  AppAnswer answer;
  if (q[0] != 0xFD) return answer;  // the boot loader's requests are not ours
  // A config command always gets a reply here, so A3 0x07 and A8 0x01, 0x02, 0x03 and 0x11 never
  // reach the group switch below.
  answer.reply = AnswerConfigCommand(state.config, state.running, q);
  if (answer.reply) return answer;
  switch (q[1]) {
    case 0x04:
      // The calibration views' start (0x00) and end (0x01) marker.
      if (q[2] > 0x01) {
        answer.reply = Reply(q, kStatusNotDone);
      } else {
        state.calibration.ViewMarker(q[2] == 0x00);
        answer.reply = Done(q);
      }
      break;
    case 0xA1:
      answer.reply = AnswerA1(state, q);
      break;
    case 0xA2:
      answer.reply = AnswerA2(state, q);
      break;
    case 0xA3:
      answer.reply = AnswerA3(state, q);
      break;
    case 0xA4:
      answer.reply = AnswerA4(state, q);
      break;
    case 0xA5:
      answer.reply = AnswerA5(state, q);
      break;
    case 0xA6:
      answer.reply = AnswerA6(state, q);
      break;
    case 0xA7:
      answer.reply = AnswerA7(state, q);
      break;
    case 0xA8:
      if (q[2] == 0x00) {
        answer.reply = Done(q);
        // The reply goes out either way; a restart follows only when byte 5 is 1.
        if (q[5] == 1) answer.followUp = AppFollowUp::kRestart;
      } else if (q[2] == 0x08) {
        state.signals.settings.ledState = q[5];
        answer.reply = Done(q);
      } else if (q[2] == 0x10) {
        answer.reply = EdgeReply(state.running);
      } else if (q[2] == kSubRawScanOutput) {
        answer.reply = AnswerRawScanOutput(state.rawScan, state.running, q);
      } else if (q[2] == 0x13) {
        answer.reply = AnswerScanOffsets(state.running, q);
      } else {
        answer.reply = Reply(q, kStatusNotDone);
      }
      break;
    case 0xAB:
      answer.reply = AnswerHotkeyCommand(state.hotkeys, q);
      break;
    default:
      answer.reply = Reply(q, kStatusNotDone);
      break;
  }
  return answer;
}

}  // namespace ostrel::vf
