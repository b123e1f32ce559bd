/*
 * Turns the trim page's arrow presses into small edits of the frame's two-point calibration.
 * OnArrow maps an arrow and the selected step to offsets through OffsetsFor. AdjustTrim then reads
 * the record, applies and clamps the offsets, refreshes the reverse flag and the value text, and
 * writes back only a changed record. Until an adjustment has read the flag, reverse_ is 0, so
 * arrows act as on an unreversed frame. StoreToDevice reads, writes back and stores the current
 * record.
 */
#include "calibration/cal_trim.h"

#include <cstdint>

#include "calibration/frame_ops.h"
#include "calibration/records.h"
#include "link/commands.h"
#include "link/errors.h"

namespace ostrel {

// Up adds s to y1 or y2 and down subtracts it, whatever the flag. Left and right arrows move x1
// for the left edge and x2 for the right edge; when reversed, each uses the other X value with the
// sign flipped. For example, kLeftLeft with s=5 gives dx1=+5, or dx2=-5 when reversed.
TrimOffsets OffsetsFor(TrimArrow arrow, int s, bool reversed) {
  TrimOffsets o;
  switch (arrow) {
    case TrimArrow::kTopUp:
      o.dy1 = s;
      break;
    case TrimArrow::kTopDown:
      o.dy1 = -s;
      break;
    case TrimArrow::kBottomUp:
      o.dy2 = s;
      break;
    case TrimArrow::kBottomDown:
      o.dy2 = -s;
      break;
    case TrimArrow::kLeftLeft:
      if (reversed) {
        o.dx2 = -s;
      } else {
        o.dx1 = s;
      }
      break;
    case TrimArrow::kLeftRight:
      if (reversed) {
        o.dx2 = s;
      } else {
        o.dx1 = -s;
      }
      break;
    case TrimArrow::kRightLeft:
      if (reversed) {
        o.dx1 = -s;
      } else {
        o.dx2 = s;
      }
      break;
    case TrimArrow::kRightRight:
      if (reversed) {
        o.dx1 = s;
      } else {
        o.dx2 = -s;
      }
      break;
  }
  return o;
}

void CalTrim::AdjustTrim(int dx1, int dx2, int dy1, int dy2) {
  TwoPointCal read;
  if (ReadTwoPointCal(device_, read) != kOk) return;
  TwoPointCal rec = read;
  // The sum is formed in 64 bits so an offset cannot overflow int before ClampCalValue pins it;
  // e.g. x1=0xFFFE plus 5 stays 0xFFFF.
  rec.x1 = ClampCalValue(std::int64_t{rec.x1} + dx1);
  rec.x2 = ClampCalValue(std::int64_t{rec.x2} + dx2);
  rec.y1 = ClampCalValue(std::int64_t{rec.y1} + dy1);
  rec.y2 = ClampCalValue(std::int64_t{rec.y2} + dy2);
  // Read after the record so the next OnArrow uses this frame's flag; the call's result is
  // ignored.
  GetReverse(device_, reverse_);
  valueText_ = TwoPointCalText(rec);
  // Opening the page, or a press at the end of the range, changes nothing: nothing is sent.
  if (rec != read) WriteTwoPointCal(device_, rec);
}

void CalTrim::OnArrow(TrimArrow arrow) {
  // The reverse flag of the previous adjustment decides which X value an edge moves.
  const TrimOffsets o = OffsetsFor(arrow, Step(), reverse_ == 1);
  AdjustTrim(o.dx1, o.dx2, o.dy1, o.dy2);
}

void CalTrim::SelectStep(int index) {
  // Out-of-range indexes are ignored, which keeps Step()'s array index valid.
  if (index >= 0 && index < static_cast<int>(kTrimSteps.size())) stepIndex_ = index;
}

int CalTrim::StoreToDevice() {
  TwoPointCal rec;
  // The write sends back exactly what was read; the first failing step returns its code and skips
  // the rest.
  if (const int r = ReadTwoPointCal(device_, rec); r != kOk) return r;
  if (const int r = WriteTwoPointCal(device_, rec); r != kOk) return r;
  return StoreCal(device_, CAL_MODE_TWO_POINT);
}

}  // namespace ostrel
