/*
 * Turns the fingers on the glass into the contacts the frame reports on each beat and packs them
 * into 0x02 touch reports. TouchOutputBuilder::Next remembers in last_ the contacts it showed
 * down, so a finger that has gone gets one more report with down false. ContactLimit caps how many
 * contacts fit on a beat, and seen fingers over the cap are listed in deferred_ for the caller.
 * TouchReports then writes the result six contacts to a report, with a continuation report for the
 * rest.
 */
#include "virtualframe/touch_output.h"

#include <algorithm>
#include <cmath>

namespace ostrel::vf {

namespace {

// Little-endian: 0x1234 is written as 0x34, then 0x12.
void PutLe16(Report& r, std::size_t at, std::uint16_t v) {
  r[at] = static_cast<std::uint8_t>(v & 0xFF);
  r[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Slot 1 starts at byte 3 + 10 = 13; a contact fills its first eight bytes and leaves the last two
// of its ten at zero. Only the low byte of the id is sent.
void PutContact(Report& r, std::size_t slot, const TouchContact& c) {
  const std::size_t at = kFirstContactByte + kContactBytes * slot;
  PutLe16(r, at, c.at.x);
  PutLe16(r, at + 2, c.at.y);
  r[at + 4] = static_cast<std::uint8_t>(c.id);
  r[at + 5] = c.down ? kContactTouching : 0;
  r[at + 6] = c.widthMm;
  r[at + 7] = c.heightMm;
}

// Rounds to the nearest millimetre, then clamps to one byte: 9.6 mm gives 10, and a negative size
// gives 0.
std::uint8_t Millimetres(double mm) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(mm), 0L, 255L));
}

}  // namespace

std::vector<int> TouchOutputBuilder::Shown() const {
  std::vector<int> ids;
  for (const TouchContact& c : last_) ids.push_back(c.id);
  return ids;
}

std::vector<Report> TouchReports(const TouchOutput& output) {
  std::vector<Report> reports;
  // More than ten contacts are cut to the first ten. No contacts means no report at all, not an
  // empty one.
  const std::size_t count = std::min(output.contacts.size(), kMaxReportedContacts);
  if (count == 0) return reports;
  Report first{};
  first[0] = kTouchReportId;
  first[kContactCountByte] = static_cast<std::uint8_t>(count);
  for (std::size_t i = 0; i < std::min(count, kContactsPerReport); ++i) {
    PutContact(first, i, output.contacts[i]);
  }
  reports.push_back(first);
  // With eight contacts, the first report carries count 8 and contacts 0..5. The second carries
  // count 0 and contacts 6 and 7 in its slots 0 and 1.
  if (count > kContactsPerReport) {
    Report rest{};
    rest[0] = kTouchReportId;
    for (std::size_t i = kContactsPerReport; i < count; ++i) {
      PutContact(rest, i - kContactsPerReport, output.contacts[i]);
    }
    reports.push_back(rest);
  }
  return reports;
}

// Mode 1 or 2 gives one contact. maxPoints 0, or any value above ten, gives ten; 4 gives 4.
std::size_t ContactLimit(std::uint8_t touchMode, std::uint8_t maxPoints) {
  if (touchMode == 1 || touchMode == 2) return 1;
  if (maxPoints == 0) return kMaxReportedContacts;
  return std::min<std::size_t>(maxPoints, kMaxReportedContacts);
}

std::optional<TouchOutput> TouchOutputBuilder::Next(const std::vector<Finger>& fingers,
                                                    const FrameGeometry& geometry,
                                                    const FrameCalibration& calibration,
                                                    const TouchSettings& settings) {
  // Only fingers whose centre the geometry senses take part. The pointers keep the caller's
  // landing order.
  std::vector<const Finger*> seen;
  for (const Finger& f : fingers) {
    if (geometry.Senses(f.centre)) seen.push_back(&f);
  }
  TouchOutput out;
  out.touchMode = settings.touchMode;
  std::vector<TouchContact> lifted;
  // Each contact shown down last beat whose id is no longer seen is repeated once, lifted.
  for (const TouchContact& was : last_) {
    const bool still =
        std::any_of(seen.begin(), seen.end(), [&](const Finger* f) { return f->id == was.id; });
    if (still) continue;
    TouchContact c = was;
    c.down = false;
    lifted.push_back(c);
  }
  // A lift takes its slot on this beat: a finger that just landed waits for the next one (in
  // mouse mode the release comes before the next press).
  const std::size_t limit = ContactLimit(settings.touchMode, settings.maxPoints);
  // With limit 2 and one lift, room is 1: the first seen finger is shown and the second is
  // deferred. With as many lifts as the limit or more, room is 0 and every seen finger waits.
  const std::size_t room = limit > lifted.size() ? limit - lifted.size() : 0;
  deferred_.clear();
  for (const Finger* f : seen) {
    if (out.contacts.size() == room) {
      deferred_.push_back(f->id);
      continue;
    }
    TouchContact c;
    c.id = f->id;
    c.at =
        MapToReported(calibration, geometry.ToRaw(f->centre), settings.rotation, settings.reverse);
    c.widthMm = Millimetres(f->diameterMm);
    c.heightMm = c.widthMm;
    out.contacts.push_back(c);
  }
  // last_ keeps only the down contacts, so a lifted contact goes out once and never again.
  last_ = out.contacts;
  out.contacts.insert(out.contacts.end(), lifted.begin(), lifted.end());
  // The result is empty only when nothing is seen now and nothing was shown down last beat.
  if (out.contacts.empty()) return std::nullopt;
  return out;
}

}  // namespace ostrel::vf
