// The frame's raw scan records, as the frame sends them in raw scan output mode and as
// "data.dat" stores them: 64-byte reports told apart by byte 0. ScanTables takes them in
// one by one; every write is bounded by its table, so a hostile record changes only table
// contents.
#pragma once

#include <array>
#include <cstdint>

#include "simulation/beam_model.h"
#include "simulation/blocked_beams.h"
#include "simulation/touch_extraction.h"
#include "transport/report.h"

namespace ostrel {

enum class ScanRecordKind {
  kTouchReport,    // 0x02: points the frame itself located
  kBeamLevels,     // 0xAA: 60 beam levels at an offset
  kSecondTable,    // 0xBB: 60 bytes of a second per-beam table, only stored
  kFrameOutlines,  // 0xDD: 60 bytes of the frame's own outline table
  kFrameEnd,       // 0xCC: the scanned frame is complete
  kOther,          // ignored
};

inline constexpr std::uint8_t kRecordTouchReport = 0x02;
inline constexpr std::uint8_t kRecordBeamLevels = 0xAA;
inline constexpr std::uint8_t kRecordSecondTable = 0xBB;
inline constexpr std::uint8_t kRecordFrameEnd = 0xCC;
inline constexpr std::uint8_t kRecordFrameOutlines = 0xDD;

ScanRecordKind KindOfRecord(const Report& record);

// One byte per beam; no model has more beams than its lists have words.
inline constexpr std::size_t kBeamTableSize = kEmitterStoreWords;
inline constexpr std::size_t kRecordPayloadBytes = 60;  // bytes 4..63
// Ten outlines of 260 bytes (32 points of two floats, then a 32-bit point count), then a
// 32-bit outline count.
inline constexpr int kFrameOutlineSlots = 10;
inline constexpr std::size_t kOutlineRecordBytes = 260;
inline constexpr std::size_t kOutlineTableSize = kFrameOutlineSlots * kOutlineRecordBytes + 4;

inline constexpr int kReportedPoints = 10;
// The first touch report of a frame carries at most this many points; a report with count 0
// continues it.
inline constexpr int kPointsPerTouchReport = 6;

struct ReportedPoint {
  std::int32_t x = -1;  // -1: empty
  std::int32_t y = -1;

  bool Empty() const { return x == -1 && y == -1; }
  bool operator==(const ReportedPoint&) const = default;
};

struct FrameOutlines {
  std::array<Outline, kFrameOutlineSlots> outlines{};
  int count = 0;
};

struct ScanTables {
  std::array<std::uint8_t, kBeamTableSize> levels{};
  std::array<std::uint8_t, kBeamTableSize> second{};
  std::array<std::uint8_t, kOutlineTableSize> outlineTable{};
  std::array<ReportedPoint, kReportedPoints> points{};
  int frameNumber = 0;  // of the last 0xAA or 0xBB record
  int touchCount = 0;   // contact count of the last first touch report

  ScanTables() { Clear(); }
  // Every beam back to kUnknownLevel, the other tables to zero, the points empty.
  void Clear();
  void ClearPoints() { points.fill(ReportedPoint{}); }
  // Takes one record into the tables and says what it was.
  ScanRecordKind Apply(const Report& record);
  // The outline table as outlines; counts outside the table's room are held to it.
  void DecodeOutlines(FrameOutlines& out) const;
};

}  // namespace ostrel
