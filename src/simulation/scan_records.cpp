/*
 * Decodes raw scan records into ScanTables. Each record is classed by its byte 0; table records
 * copy their payload to the offset they name, and touch reports fill the reported points across
 * two records. DecodeOutlines reads the frame's outline table as little-endian counts and float
 * pairs.
 */
#include "simulation/scan_records.h"

#include <algorithm>
#include <cstring>

namespace ostrel {

namespace {

constexpr std::size_t kTouchCountByte = 61;
constexpr std::size_t kFirstPointByte = 3;
constexpr std::size_t kPointStride = 10;
constexpr std::size_t kPayloadAt = 4;

std::uint32_t Le16(const std::uint8_t* p) {
  return p[0] | (std::uint32_t{p[1]} << 8);
}

std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

float LeFloat(const std::uint8_t* p) {
  const std::uint32_t bits = Le32(p);
  float f = 0;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The value is read as signed, so a count with its top bit set clamps to 0: 0xFFFFFFFF becomes -1,
// then 0.
int Clamped(std::uint32_t raw, int most) {
  const auto v = static_cast<std::int32_t>(raw);
  return std::clamp(v, 0, most);
}

// The record's 60 payload bytes at its offset (bytes 2..3); whatever falls past the table is
// dropped.
template <std::size_t N>
void StoreAtOffset(const Report& record, std::array<std::uint8_t, N>& table) {
  const std::size_t offset = Le16(&record[2]);
  if (offset >= N) return;
  // A payload that reaches past the table is cut: at offset N-10 only 10 bytes are copied.
  const std::size_t n = std::min(kRecordPayloadBytes, N - offset);
  std::memcpy(table.data() + offset, record.data() + kPayloadAt, n);
}

void TakePoints(const Report& record, int count, int firstSlot,
                std::array<ReportedPoint, kReportedPoints>& points) {
  for (int i = 0; i < count && firstSlot + i < kReportedPoints; ++i) {
    // Point i starts at byte 3 + 10·i and holds 16-bit x then y, so point 2 starts at byte 23.
    const std::uint8_t* p = &record[kFirstPointByte + kPointStride * static_cast<std::size_t>(i)];
    points[firstSlot + i] = {static_cast<std::int32_t>(Le16(p)),
                             static_cast<std::int32_t>(Le16(p + 2))};
  }
}

}  // namespace

ScanRecordKind KindOfRecord(const Report& record) {
  switch (record[0]) {
    case kRecordTouchReport:
      return ScanRecordKind::kTouchReport;
    case kRecordBeamLevels:
      return ScanRecordKind::kBeamLevels;
    case kRecordSecondTable:
      return ScanRecordKind::kSecondTable;
    case kRecordFrameEnd:
      return ScanRecordKind::kFrameEnd;
    case kRecordFrameOutlines:
      return ScanRecordKind::kFrameOutlines;
    default:
      return ScanRecordKind::kOther;
  }
}

void ScanTables::Clear() {
  levels.fill(kUnknownLevel);
  second.fill(0);
  outlineTable.fill(0);
  ClearPoints();
  frameNumber = 0;
  touchCount = 0;
}

ScanRecordKind ScanTables::Apply(const Report& record) {
  const ScanRecordKind kind = KindOfRecord(record);
  switch (kind) {
    case ScanRecordKind::kTouchReport:
      // A nonzero byte 61 marks a first touch report and carries the total count. Zero marks the
      // continuation, which fills from slot kPointsPerTouchReport with the remaining touchCount -
      // kPointsPerTouchReport points, and with none when that is zero or less.
      if (const int c = record[kTouchCountByte]; c > 0) {
        touchCount = c;
        TakePoints(record, std::min(c, kPointsPerTouchReport), 0, points);
      } else {
        TakePoints(record, touchCount - kPointsPerTouchReport, kPointsPerTouchReport, points);
      }
      break;
    case ScanRecordKind::kBeamLevels:
      // Both beam tables take the frame number from byte 1.
      frameNumber = record[1];
      StoreAtOffset(record, levels);
      break;
    case ScanRecordKind::kSecondTable:
      frameNumber = record[1];
      StoreAtOffset(record, second);
      break;
    case ScanRecordKind::kFrameOutlines:
      StoreAtOffset(record, outlineTable);
      break;
    case ScanRecordKind::kFrameEnd:
    case ScanRecordKind::kOther:
      break;
  }
  return kind;
}

void ScanTables::DecodeOutlines(FrameOutlines& out) const {
  const std::uint8_t* t = outlineTable.data();
  // The table holds kFrameOutlineSlots records of kOutlineRecordBytes each, and the overall count
  // follows the last of them.
  out.count = Clamped(Le32(t + kFrameOutlineSlots * kOutlineRecordBytes), kFrameOutlineSlots);
  for (int i = 0; i < kFrameOutlineSlots; ++i) {
    const std::uint8_t* r = t + kOutlineRecordBytes * static_cast<std::size_t>(i);
    Outline& o = out.outlines[i];
    // Each point is two 4-byte floats, x then y, and the slot's count follows its
    // kMaxOutlinePoints points; all points are decoded whatever the count.
    o.count = Clamped(Le32(r + 8 * kMaxOutlinePoints), kMaxOutlinePoints);
    for (int p = 0; p < kMaxOutlinePoints; ++p) {
      o.points[p] = {LeFloat(r + 8 * p), LeFloat(r + 8 * p + 4)};
    }
  }
}

}  // namespace ostrel
