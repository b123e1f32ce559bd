// TouchRecord: one located touch as the extraction hands it to the tracker and the tracker
// reports it. Positions and sizes are in units of 0.25 mm.
#pragma once

#include <array>
#include <cstdint>

namespace ostrel {

enum TouchState : std::int32_t {
  kTouchUnassigned = 0,
  kTouchNew = 17,
  kTouchContinuing = 18,
  kTouchReleased = 20,
};

struct TouchRecord {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t w = 0;
  std::int16_t h = 0;
  std::int32_t state = kTouchUnassigned;
  std::int32_t value = 0;  // carried along
  std::array<std::int16_t, 4> extra{};
  std::int32_t tag = 0;  // carried along; its second byte is the identity

  int Identity() const { return static_cast<int>((static_cast<std::uint32_t>(tag) >> 8) & 0xFF); }
  void SetIdentity(int identity) {
    const std::uint32_t t = (static_cast<std::uint32_t>(tag) & ~0xFF00u) |
                            ((static_cast<std::uint32_t>(identity) & 0xFF) << 8);
    tag = static_cast<std::int32_t>(t);
  }

  bool operator==(const TouchRecord&) const = default;
};

// A predicted touch handed to the next frame's extraction, in millimetres.
struct TouchHint {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
  std::int32_t value = 0;  // the low 16 bits of the touch's value
  int identity = 0;

  bool operator==(const TouchHint&) const = default;
};

// The extraction locates at most this many touches per frame; identities 0..9 are given.
inline constexpr int kMaxFrameTouches = 15;
inline constexpr int kMaxIdentities = 10;

}  // namespace ostrel
