/*
 * Turns each beat of the built-in frame's touch output into pointer actions, keeping state between
 * beats. That state is the held mouse contact (its id and last position) and a map from touch id
 * to last position. Follow picks mouse or touch handling by the beat's touch mode and releases
 * whatever the other kind holds first. FrameGone releases both kinds. ToScreen scales reported
 * positions onto a screen rectangle.
 */
#include "app/virtual_pointer.h"

#include <algorithm>

namespace ostrel {

namespace {

// Dividing by one more than the largest raw value keeps the top value inside the screen.
constexpr int kReportedSpan = vf::kRawMax + 1;

PointerAction Mouse(PointerAction::Kind kind, ScreenPoint at) {
  PointerAction a;
  a.kind = kind;
  a.at = at;
  return a;
}

}  // namespace

// With 0..32767 and width 1920: 16384 gives 16384*1920/32768 = 960, and 32767 gives 1919, the last
// pixel.
ScreenPoint ToScreen(const vf::ReportedPoint& at, const ScreenRect& screen) {
  return {screen.x + at.x * screen.width / kReportedSpan,
          screen.y + at.y * screen.height / kReportedSpan};
}

std::vector<PointerAction> VirtualPointer::Follow(const vf::TouchOutput& output,
                                                  const ScreenRect& screen) {
  std::vector<PointerAction> out;
  // Only touch mode 1 is treated as mouse; every other value is treated as touch.
  if (output.touchMode == 1) {
    ReleaseTouches(out);
    FollowMouse(output, screen, out);
  } else {
    ReleaseMouse(out);
    FollowTouch(output, screen, out);
  }
  return out;
}

std::vector<PointerAction> VirtualPointer::FrameGone() {
  std::vector<PointerAction> out;
  ReleaseMouse(out);
  ReleaseTouches(out);
  return out;
}

void VirtualPointer::ReleaseMouse(std::vector<PointerAction>& out) {
  if (!mouse_) return;
  // The release is sent at the last position seen for the held contact.
  out.push_back(Mouse(PointerAction::Kind::kMouseRelease, mouse_->at));
  mouse_.reset();
}

void VirtualPointer::ReleaseTouches(std::vector<PointerAction>& out) {
  if (touches_.empty()) return;
  PointerAction a;
  a.kind = PointerAction::Kind::kTouch;
  for (const auto& [id, at] : touches_) a.points.push_back({id, TouchPoint::State::kReleased, at});
  out.push_back(std::move(a));
  touches_.clear();
}

// The frame reports one contact in mouse mode; a contact of another id while the button is
// held (the first finger left without its lift being seen) ends the drag first.
void VirtualPointer::FollowMouse(const vf::TouchOutput& output, const ScreenRect& screen,
                                 std::vector<PointerAction>& out) {
  bool heldSeen = false;
  for (const vf::TouchContact& c : output.contacts) {
    const ScreenPoint at = ToScreen(c.at, screen);
    // For the held contact, a lift first records where it lifted, so the release lands there. A
    // move is sent only when the position changed, so a still finger gives nothing.
    if (mouse_ && mouse_->id == c.id) {
      heldSeen = true;
      if (!c.down) {
        mouse_->at = at;
        ReleaseMouse(out);
      } else if (!(mouse_->at == at)) {
        mouse_->at = at;
        out.push_back(Mouse(PointerAction::Kind::kMouseMove, at));
      }
      continue;
    }
    // A lifted contact that is not the held one gives nothing.
    if (!c.down) continue;
    // A new down contact replaces any held one: release, then press at the new point.
    ReleaseMouse(out);
    mouse_ = Held{c.id, at};
    heldSeen = true;
    out.push_back(Mouse(PointerAction::Kind::kMousePress, at));
  }
  // A held contact absent from this beat is released at its last position.
  if (!heldSeen) ReleaseMouse(out);
}

void VirtualPointer::FollowTouch(const vf::TouchOutput& output, const ScreenRect& screen,
                                 std::vector<PointerAction>& out) {
  PointerAction a;
  a.kind = PointerAction::Kind::kTouch;
  std::map<int, ScreenPoint> now;
  for (const vf::TouchContact& c : output.contacts) {
    const ScreenPoint at = ToScreen(c.at, screen);
    auto known = touches_.find(c.id);
    if (!c.down) {
      // A lift of an unknown id gives nothing. A known one is released at the lift point and, left
      // out of `now`, is forgotten.
      if (known != touches_.end()) a.points.push_back({c.id, TouchPoint::State::kReleased, at});
      continue;
    }
    if (known == touches_.end()) {
      a.points.push_back({c.id, TouchPoint::State::kPressed, at});
    } else {
      const bool moved = !(known->second == at);
      a.points.push_back(
          {c.id, moved ? TouchPoint::State::kMoved : TouchPoint::State::kStationary, at});
    }
    now[c.id] = at;
  }
  // A contact the frame no longer mentions has gone.
  for (const auto& [id, at] : touches_) {
    // Known ids missing from this beat's points are released at their last position; an id already
    // released above is among the points, so it is not released twice.
    const bool mentioned = std::any_of(a.points.begin(), a.points.end(),
                                       [&](const TouchPoint& p) { return p.id == id; });
    if (!mentioned) a.points.push_back({id, TouchPoint::State::kReleased, at});
  }
  touches_ = std::move(now);
  // A beat whose points are all stationary gives no action; otherwise the action carries every
  // point, stationary ones included.
  const bool changed = std::any_of(a.points.begin(), a.points.end(), [](const TouchPoint& p) {
    return p.state != TouchPoint::State::kStationary;
  });
  if (changed) out.push_back(std::move(a));
}

}  // namespace ostrel
