// Faults the virtual frame injects on purpose, for tests of the link and the pages above it.
// Requests are numbered 1, 2, 3 ... from the moment the plan is set; only requests that reach
// a present frame count.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

namespace ostrel::vf {

inline constexpr std::uint8_t kAnyChannel = 0xFF;

// A scan block (FD A5 0x01) picked out by its channel byte and its first lamp. Unlike the
// numbered faults below it hits the same block of every pass, as a flaw of a real frame would.
struct ScanBlockKey {
  std::uint8_t channel = kAnyChannel;  // kAnyChannel: every channel
  std::uint16_t firstLamp = 0;

  auto operator<=>(const ScanBlockKey&) const = default;
};

struct FaultPlan {
  // The reply of these requests is lost (the request itself still takes effect).
  std::set<std::uint64_t> dropReplies;
  // Besides, every reply is lost with this probability, drawn from an RNG seeded with `seed`.
  double dropProbability = 0.0;
  std::uint32_t seed = 1;

  // The reply of these requests comes `lateBy` after the request.
  std::set<std::uint64_t> lateReplies;
  std::chrono::milliseconds lateBy{0};

  // The reply of these requests is sent twice.
  std::set<std::uint64_t> duplicateReplies;
  // The second copy is held up on the way and arrives with the next reply the frame sends,
  // just ahead of it: a copy that comes a few milliseconds late, while the next request waits.
  bool lingeringDuplicates = false;

  // The reply of these requests has a wrong command byte (byte 1 inverted).
  std::set<std::uint64_t> corruptReplies;

  // These requests are answered "not done" (status 0x02, no data) and have no effect, as by a
  // frame that refuses them.
  std::set<std::uint64_t> notDoneReplies;
  // From this request on the frame stays on the bus but answers nothing more.
  std::optional<std::uint64_t> silentFrom;
  // Just before the reply of these requests, the frame sends the reply to another program's
  // request: a read of one of its hotkey zones (the request number modulo 50), as a program
  // that reads zones without the request lock gets it.
  std::set<std::uint64_t> foreignReplies;

  // The frame is unplugged when this request arrives, which then goes unanswered.
  std::optional<std::uint64_t> unplugAtRequest;
  // The frame is unplugged when block k (0-based, counted from the accepted image header)
  // of a firmware transfer arrives; the transfer is lost and the loader stays.
  std::optional<std::uint32_t> unplugAtBlock;
  // After an injected unplug, plug back in after this long; unset: stay unplugged.
  std::optional<std::chrono::milliseconds> replugAfter;

  // These scan blocks are answered with the given status in place of 0x81, without values.
  std::map<ScanBlockKey, std::uint8_t> blockStatus;
  // These scan blocks are answered 0x81 with the given number of values fewer than the frame
  // has for them (none at the least).
  std::map<ScanBlockKey, std::uint8_t> shortBlocks;

  // Time each reply takes to come back (USB exchange time); 0 answers at once.
  std::chrono::microseconds exchangeLatency{0};
};

}  // namespace ostrel::vf
