/*
 * Works out the emulated frame's signal readings and answers the signal commands. BeamLevel
 * derives a steady, noise-free level for each sender/receiver pair from a hash and then caps it by
 * lamp faults and blocked axes. SignalReading turns that level into a value, standard or power
 * byte. Value readings use the live lamps, shadowing fingers, the channel fault and noise drawn
 * from SignalState. Standard and power readings use the snapshot in SignalState::measured, so lamp
 * edits made here reach them only after InitPower or Boot. EvaluateVerdict reduces the lamp faults
 * to the first failing run.
 */
#include "virtualframe/lamp_signals.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "virtualframe/raw_scan.h"
#include "virtualframe/replies.h"

namespace ostrel::vf {

namespace {

constexpr std::uint8_t kStatusNotDone = 0x02;
constexpr int kKinds = 3;
constexpr int kChannelsPerKind = 6;
// Values start at byte kValuesAt, so a full block of 55 fills bytes 9..63.
constexpr std::uint16_t kMaxBlock = 55;
constexpr std::size_t kValuesAt = 9;

constexpr int kBaseLevel = 150;
constexpr int kLevelSpread = 71;  // steady levels 150..220 for straight beams
constexpr int kSlantLoss = 8;     // per lamp of slant
constexpr int kHealthy = 255;
constexpr int kFaultDivisor = 3;  // a faulty channel loses two thirds of its signal ...
constexpr int kFaultNoise = 25;   // ... and jumps about
constexpr int kPowerBase = 40;
constexpr int kPowerTarget = 220;

// Little-endian: bytes 0x34 0x12 read as 0x1234. The verdict reply instead uses PutBe16, which
// writes big-endian.
std::uint16_t Get16(const Report& r, std::size_t at) {
  return static_cast<std::uint16_t>(r[at] | r[at + 1] << 8);
}

void Put16(Report& r, std::size_t at, std::uint16_t v) {
  r[at] = static_cast<std::uint8_t>(v & 0xFF);
  r[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void PutBe16(Report& r, std::size_t at, std::uint16_t v) {
  r[at] = static_cast<std::uint8_t>(v >> 8);
  r[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
}

// Receiver offset of each scan code: 5 Forward-2, 4 Forward-1, 3 Middle, 2 Behind-1, 1 Behind-2.
std::optional<int> SlantOf(int scanCode) {
  switch (scanCode) {
    case 5:
      return 2;
    case 4:
      return 1;
    case 3:
      return 0;
    case 2:
      return -1;
    case 1:
      return -2;
    default:
      return std::nullopt;
  }
}

// The channel offset (0, 2, 4) that belongs to a scan code.
int ChannelOffsetOf(int scanCode) {
  if (scanCode >= 4) return 0;
  if (scanCode == 3) return 2;
  return 4;
}

// Scrambles the beam key so that every beam gets its own level, and the same beam gets the same
// level on every call.
std::uint32_t Mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

std::uint16_t LampCount(const FrameProfile& p, int axis) {
  return axis == 0 ? p.xLampCount : p.yLampCount;
}

// The most a physical lamp gives under these conditions.
int LampCap(const LampConditions& c, int axis, int side, int lamp) {
  // Overlapping faults on the same lamp and side give the lowest of their levels. A lamp under no
  // fault gives 255.
  int cap = kHealthy;
  for (const LampFault& f : c.faults) {
    if (f.axis == axis && f.side == side && lamp >= f.firstLamp && lamp <= f.lastLamp) {
      cap = std::min<int>(cap, f.level);
    }
  }
  return cap;
}

struct Beam {
  bool pastEdge = false;
  int level = 0;  // noise-free
  int sender = 0;
  int receiver = 0;
};

Beam BeamLevel(const LampConditions& c, const FrameProfile& p, bool showAll, int axis, int beam,
               int slant) {
  const int lamps = LampCount(p, axis);
  // With ShowAll each lamp sends two beams: the one of the scan mode and the next one over.
  const int sender = showAll ? beam / 2 : beam;
  // With ShowAll, beam 7 is sent by lamp 3 to lamp 3 + slant + 1. Without ShowAll, beam 7 is sent
  // by lamp 7 to lamp 7 + slant.
  const int receiver = sender + slant + (showAll ? beam % 2 : 0);
  Beam b{.sender = sender, .receiver = receiver};
  if (receiver < 0 || receiver >= lamps) {
    b.pastEdge = true;
    return b;
  }
  // The packing keeps keys distinct only while sender and receiver stay below 4096.
  const auto key = static_cast<std::uint32_t>(axis) << 24 |
                   static_cast<std::uint32_t>(sender) << 12 | static_cast<std::uint32_t>(receiver);
  // For example, sender 3 and receiver 5 lose 16 to slant. The sender's cap comes from side 0 and
  // the receiver's from side 1.
  int level = kBaseLevel + static_cast<int>(Mix(key) % kLevelSpread) -
              kSlantLoss * std::abs(receiver - sender);
  level = std::min({level, LampCap(c, axis, 0, sender), LampCap(c, axis, 1, receiver)});
  if (axis == 0 ? c.xBlocked : c.yBlocked) level = std::min<int>(level, kBlockedLevel);
  b.level = level;
  return b;
}

std::uint8_t ToByte(int v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// A finger on the glass takes the beams it stands in down towards a blocked beam's level.
int Shadowed(const FrameProfile& p, int axis, const Beam& b, std::span<const Finger> fingers) {
  // A beam already at or below the blocked level cannot be dimmed further.
  if (fingers.empty() || b.level <= kBlockedLevel) return b.level;
  const ScanBeam beam{static_cast<std::uint8_t>(axis), static_cast<std::uint16_t>(b.sender),
                      static_cast<std::uint16_t>(b.receiver)};
  const double light = LightPast(LineOf(beam, FrameGeometry::Of(p)), fingers);
  // The result moves towards the blocked level in proportion to the light lost. For example, level
  // 200 with light 0.5 gives 8 + round(192 * 0.5) = 104.
  return kBlockedLevel + static_cast<int>(std::lround((b.level - kBlockedLevel) * light));
}

}  // namespace

std::uint16_t ScanBeamCount(const FrameProfile& p, const SignalSettings& s, int axis) {
  const int n = LampCount(p, axis) * (s.showAll ? 2 : 1);
  // The count is capped so that the narrowing cast cannot wrap.
  return static_cast<std::uint16_t>(std::min(n, 0xFFFF));
}

std::uint8_t SignalReading(const FrameProfile& p, SignalState& s, int kind, int axis, int beam,
                           int scanCode, std::span<const Finger> fingers) {
  // A scan code outside 1..5 is read as a straight beam.
  const int slant = SlantOf(scanCode).value_or(0);
  const bool showAll = s.settings.showAll;
  if (kind == 0) {
    const Beam b = BeamLevel(p.lamps, p, showAll, axis, beam, slant);
    if (b.pastEdge) return kEdgeReading;
    // A dead beam reads 0 before shadowing and the floor below, so it stays apart from the edge
    // reading and from live readings.
    if (b.level == 0) return 0;
    int level = Shadowed(p, axis, b, fingers);
    int noise = p.lamps.noise;
    const int channel = p.lamps.channelFault;
    // Channel faults 1..3 hit offsets 0, 2 and 4. For example, channel fault 2 weakens scan code
    // 3: its level is divided by 3 and the noise widens to ±25.
    if (channel >= 1 && channel <= 3 && ChannelOffsetOf(scanCode) == 2 * (channel - 1)) {
      level /= kFaultDivisor;
      noise = kFaultNoise;
    }
    if (noise > 0) level += std::uniform_int_distribution<int>(-noise, noise)(s.noise);
    // The floor keeps a live but heavily shadowed or noisy beam from reading as dead (0) or as
    // past the edge (2).
    return ToByte(std::max<int>(level, kLowestLiveReading));
  }
  // Standard and power were taken when the lamps were last measured, without noise.
  const Beam b = BeamLevel(s.measured, p, showAll, axis, beam, slant);
  if (kind == 1) {
    if (b.pastEdge) return kEdgeReading;
    return b.level == 0 ? 0 : ToByte(std::max<int>(b.level, kLowestLiveReading));
  }
  // The frame drives a weak beam harder; a dead one at full power.
  if (b.pastEdge) return 0;
  if (b.level == 0) return kDeadPower;
  // For example, level 200 gives 40 + 20/2 = 50, level 100 gives 40 + 120/2 = 100, and any level
  // of 220 or more gives 40.
  return ToByte(kPowerBase + std::max(0, kPowerTarget - b.level) / 2);
}

Report AnswerScanBlock(const FrameProfile& p, SignalState& s, const Report& q,
                       std::span<const Finger> fingers) {
  // The request carries the channel at byte 5, the first beam at bytes 6..7, the count at bytes
  // 8..9 and the scan code at byte 10. The two 16-bit fields are little-endian.
  const int channel = q[5];
  const int scanCode = q[10];
  const std::uint16_t first = Get16(q, 6);
  const std::uint16_t count = Get16(q, 8);
  if (channel >= kKinds * kChannelsPerKind || !SlantOf(scanCode) || count == 0 ||
      count > kMaxBlock) {
    return Reply(q, kStatusNotDone);
  }
  // Channels 0..17 split as kind = channel / 6, axis = channel parity, and offset = the rest. For
  // example, channel 9 gives kind 1 (standard), axis 1, offset 2, and so accepts only scan code 3.
  const int kind = channel / kChannelsPerKind;
  const int axis = channel % 2;
  const int offset = channel % kChannelsPerKind - axis;
  if (ChannelOffsetOf(scanCode) != offset) return Reply(q, kStatusNotDone);

  const std::uint16_t beams = ScanBeamCount(p, s.settings, axis);
  // The block is clipped to the axis. With 100 beams, first 90 and count 55 give 10 values. A
  // first beam at or past the end gives an empty block that still carries status 0x81.
  const std::uint16_t n = first < beams ? std::min<std::uint16_t>(count, beams - first) : 0;
  Report r = Reply(q, 0x81);
  r[5] = q[5];
  Put16(r, 6, first);
  r[8] = static_cast<std::uint8_t>(n);
  for (std::uint16_t i = 0; i < n; ++i) {
    r[kValuesAt + i] = SignalReading(p, s, kind, axis, first + i, scanCode, fingers);
  }
  return r;
}

Report AnswerLampNumber(const FrameProfile& p, const SignalState& s, const Report& q) {
  const int version = FirmwareNumber(p);
  const int axis = q[5];
  const std::uint16_t beam = Get16(q, 6);
  if (version < 4400 || version > 4499 || axis > 1 || beam >= ScanBeamCount(p, s.settings, axis)) {
    return Reply(q, kStatusNotDone);
  }
  Report r = Reply(q, 0x82);
  // The lamp number is 1-based, and with ShowAll both beams of a lamp share it. For example, beam
  // 7 gives lamp 4.
  Put16(r, 5, static_cast<std::uint16_t>((s.settings.showAll ? beam / 2 : beam) + 1));
  return r;
}

FrameVerdict EvaluateVerdict(const FrameProfile& p) {
  const LampConditions& c = p.lamps;
  if (c.xBlocked) return {.code = 3, .axis = 0};
  if (c.yBlocked) return {.code = 3, .axis = 1};
  // A dead lamp fails even on a frame that keeps no threshold.
  const int threshold = std::max<int>(p.lampInfo[1], 1);
  for (std::uint8_t axis = 0; axis < 2; ++axis) {
    const int lamps = LampCount(p, axis);
    for (std::uint8_t side = 0; side < 2; ++side) {
      std::vector<int> caps(static_cast<std::size_t>(lamps), kHealthy);
      for (const LampFault& f : c.faults) {
        if (f.axis != axis || f.side != side) continue;
        // Fault lamps beyond the axis's lamp count are ignored.
        for (int i = f.firstLamp; i <= f.lastLamp && i < lamps; ++i) {
          caps[static_cast<std::size_t>(i)] =
              std::min<int>(caps[static_cast<std::size_t>(i)], f.level);
        }
      }
      for (int i = 0; i < lamps; ++i) {
        if (caps[static_cast<std::size_t>(i)] >= threshold) continue;
        // The failing run extends over consecutive lamps below the threshold. For example, caps
        // below the threshold at lamps 5..7 report firstLamp 5 and lastLamp 7.
        int last = i;
        while (last + 1 < lamps && caps[static_cast<std::size_t>(last + 1)] < threshold) ++last;
        return {.code = 1,
                .axis = axis,
                .side = side,
                .firstLamp = static_cast<std::uint16_t>(i),
                .lastLamp = static_cast<std::uint16_t>(last)};
      }
    }
  }
  if (c.channelFault >= 1 && c.channelFault <= 3) {
    // Channel faults 1..3 become codes 5..7.
    return {.code = static_cast<std::int8_t>(4 + c.channelFault)};
  }
  return {};
}

FrameVerdict CurrentVerdict(const FrameProfile& p, const SignalState& s) {
  return s.verdictOverride ? *s.verdictOverride : EvaluateVerdict(p);
}

Report VerdictPollReply(const FrameVerdict& v) {
  Report r{};
  r[0] = kAppTarget;
  r[1] = 0xA6;
  r[2] = 0x82;
  r[4] = static_cast<std::uint8_t>(v.code);
  r[5] = v.axis;
  r[6] = v.side;
  PutBe16(r, 7, v.firstLamp);
  PutBe16(r, 9, v.lastLamp);
  return r;
}

void ApplyScanBlockFaults(const FaultPlan& plan, const Report& q, Report& reply) {
  // Only a successful FD A5 0x01 reply is altered. Other requests, and replies already refused,
  // pass through.
  if (q[0] != kAppTarget || q[1] != 0xA5 || q[2] != 0x01 || reply[2] != 0x81) return;
  const std::uint16_t first = Get16(q, 6);
  auto find = [&](const std::map<ScanBlockKey, std::uint8_t>& faults) -> const std::uint8_t* {
    // An entry for the exact channel is preferred over one for any channel.
    for (std::uint8_t channel : {q[5], kAnyChannel}) {
      auto it = faults.find({channel, first});
      if (it != faults.end()) return &it->second;
    }
    return nullptr;
  };
  // When a key has both a status and a shortening, the status wins and replaces the whole reply.
  if (const std::uint8_t* status = find(plan.blockStatus)) {
    reply = Reply(q, *status);
    return;
  }
  if (const std::uint8_t* fewer = find(plan.shortBlocks)) {
    // For example, 10 values shortened by 3 keep 7, and the bytes from 16 on are zeroed. Removing
    // as many values as the block holds, or more, leaves an empty block.
    const std::uint8_t n = reply[8] > *fewer ? static_cast<std::uint8_t>(reply[8] - *fewer) : 0;
    std::fill(reply.begin() + static_cast<std::ptrdiff_t>(kValuesAt + n), reply.end(), 0);
    reply[8] = n;
  }
}

int FirmwareNumber(const FrameProfile& p) {
  // The tool reads the version as the text "%02x%02x", up to the first non-digit.
  const int nibbles[] = {p.version[0] >> 4, p.version[0] & 0xF, p.version[1] >> 4,
                         p.version[1] & 0xF};
  int number = 0;
  for (int d : nibbles) {
    // Reading stops at the first nibble above 9. For example, 0x4A 0x10 gives 4.
    if (d > 9) break;
    number = number * 10 + d;
  }
  return number;
}

bool AddLampFault(FrameProfile& p, const LampFault& fault, std::string* error) {
  if (!ValidateLampFault(fault, p.xLampCount, p.yLampCount, "lamp range", error)) return false;
  // Overlaps with existing faults are kept; LampCap and EvaluateVerdict take the lowest level per
  // lamp.
  p.lamps.faults.push_back(fault);
  return true;
}

bool RestoreLampRange(FrameProfile& p, std::uint8_t axis, std::uint8_t side,
                      std::uint16_t firstLamp, std::uint16_t lastLamp, std::string* error) {
  const LampFault range{.axis = axis, .side = side, .firstLamp = firstLamp, .lastLamp = lastLamp};
  if (!ValidateLampFault(range, p.xLampCount, p.yLampCount, "lamp range", error)) return false;
  std::vector<LampFault> kept;
  for (const LampFault& f : p.lamps.faults) {
    // Faults on another axis or side, or wholly outside the range, are kept as they are. A fault
    // wholly inside the range is dropped.
    if (f.axis != axis || f.side != side || f.lastLamp < firstLamp || f.firstLamp > lastLamp) {
      kept.push_back(f);
      continue;
    }
    // A fault that straddles the range is split around it. For example, a fault on lamps 10..20
    // with 14..16 restored keeps 10..13 and 17..20.
    if (f.firstLamp < firstLamp) {
      LampFault before = f;
      before.lastLamp = static_cast<std::uint16_t>(firstLamp - 1);
      kept.push_back(before);
    }
    if (f.lastLamp > lastLamp) {
      LampFault after = f;
      after.firstLamp = static_cast<std::uint16_t>(lastLamp + 1);
      kept.push_back(after);
    }
  }
  p.lamps.faults = std::move(kept);
  return true;
}

}  // namespace ostrel::vf
