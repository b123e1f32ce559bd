#include "diagnostics/draw_strokes.h"

#include <algorithm>

namespace ostrel {

void DrawingState::Input(const TouchInput& input) {
  const auto [slot, added] = index_.try_emplace(input.contact, contacts_.size());
  if (added) contacts_.push_back(Contact{input.contact, {}});
  Contact& contact = contacts_[slot->second];

  switch (input.phase) {
    case TouchPhase::kDown: {
      Stroke stroke;
      stroke.start = input.at;
      stroke.points.push_back(input.at);
      contact.strokes.push_back(std::move(stroke));
      break;
    }
    case TouchPhase::kUp:
      if (contact.strokes.empty()) break;
      contact.strokes.back().end = input.at;
      contact.strokes.back().points.push_back(input.at);
      break;
    case TouchPhase::kMove:
      if (contact.strokes.empty()) break;
      contact.strokes.back().points.push_back(input.at);
      break;
  }
}

const Contact* DrawingState::Find(std::int64_t id) const {
  const auto found = index_.find(id);
  return found == index_.end() ? nullptr : &contacts_[found->second];
}

void DrawingState::Clear() {
  contacts_.clear();
  index_.clear();
  ++epoch_;
}

void DrawingState::RestartStrokes() {
  for (Contact& contact : contacts_) {
    for (Stroke& stroke : contact.strokes) stroke.finished = false;
  }
  ++epoch_;
}

FramePlan DrawingState::ComposeFrame(bool dotsMode) {
  FramePlan plan;
  plan.resetCanvas = composedEpoch_ != epoch_;
  composedEpoch_ = epoch_;
  for (Contact& contact : contacts_) {
    WalkContact(contact, plan);
    if (dotsMode) DotContact(contact, plan);
  }
  return plan;
}

// From the newest stroke back, each one that has something new: a line from its newest point
// back to the last point drawn before (or its first point), then it is finished once lifted.
// The walk ends at the first stroke with nothing new, so finished strokes cost nothing.
void DrawingState::WalkContact(Contact& contact, FramePlan& plan) {
  for (auto it = contact.strokes.rbegin(); it != contact.strokes.rend(); ++it) {
    Stroke& stroke = *it;
    const std::size_t n = stroke.points.size();
    if (stroke.finished || stroke.start == kNoPoint || n == 0 || stroke.PointDrawn(n - 1)) break;
    const std::size_t from = std::max<std::size_t>(stroke.drawnCount, 1);
    if (from < n) {
      PaintSegments(stroke, from, n, plan);
      plan.isNew = true;
    }
    stroke.drawnCount = n;
    if (stroke.Lifted()) {
      stroke.finished = true;
      plan.isNew = true;
    }
  }
}

namespace {

void CatchUpEpoch(Stroke& stroke, std::uint64_t epoch) {
  if (stroke.paintEpoch == epoch) return;
  stroke.paintEpoch = epoch;
  stroke.segmentsFrom = stroke.segmentsTo = 0;
  stroke.dotsPainted = 0;
}

}  // namespace

// Segments [from, to) are due; the ones the canvas already shows in this epoch (dots mode draws
// the open stroke again every frame) are left out, which looks the same since the pen has not
// changed and nothing is blended.
void DrawingState::PaintSegments(Stroke& stroke, std::size_t from, std::size_t to,
                                 FramePlan& plan) {
  CatchUpEpoch(stroke, epoch_);
  for (std::size_t i = to; i-- > from;) {
    if (i >= stroke.segmentsFrom && i < stroke.segmentsTo) continue;
    plan.segments.push_back({stroke.points[i], stroke.points[i - 1]});
  }
  if (stroke.segmentsFrom == stroke.segmentsTo || from > stroke.segmentsTo ||
      to < stroke.segmentsFrom) {
    // Disjoint ranges: keep only the new one; at worst a segment is drawn once more later.
    stroke.segmentsFrom = from;
    stroke.segmentsTo = to;
  } else {
    stroke.segmentsFrom = std::min(stroke.segmentsFrom, from);
    stroke.segmentsTo = std::max(stroke.segmentsTo, to);
  }
}

// Dots mode: every point has its disc, and no point counts as drawn afterwards, so the lines of
// an open stroke are due again in the next frame.
void DrawingState::DotContact(Contact& contact, FramePlan& plan) {
  for (Stroke& stroke : contact.strokes) {
    CatchUpEpoch(stroke, epoch_);
    for (std::size_t i = stroke.dotsPainted; i < stroke.points.size(); ++i) {
      plan.dots.push_back(stroke.points[i]);
    }
    stroke.dotsPainted = stroke.points.size();
    stroke.drawnCount = 0;
  }
}

}  // namespace ostrel
