// VirtualPointer: what the desktop tool's pointer does with the built-in frame's touch output,
// as the operating system does with a real frame's: in mouse mode the one contact presses,
// drags and releases the mouse; in the touch modes every contact is a touch point. A real
// frame needs none of this; the system moves its pointer.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "virtualframe/touch_output.h"

namespace ostrel {

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct ScreenPoint {
  int x = 0;
  int y = 0;

  bool operator==(const ScreenPoint&) const = default;
};

// A reported position (0..32767 on each axis) on the screen: the full range spans the screen.
ScreenPoint ToScreen(const vf::ReportedPoint& at, const ScreenRect& screen);

struct TouchPoint {
  enum class State { kPressed, kMoved, kStationary, kReleased };
  int id = 0;
  State state = State::kPressed;
  ScreenPoint at;

  bool operator==(const TouchPoint&) const = default;
};

struct PointerAction {
  enum class Kind { kMousePress, kMouseMove, kMouseRelease, kTouch };
  Kind kind = Kind::kMouseMove;
  ScreenPoint at;                  // the mouse actions'
  std::vector<TouchPoint> points;  // kTouch: every contact of the touch, with its state

  bool operator==(const PointerAction&) const = default;
};

class VirtualPointer {
 public:
  // The actions one beat of touch output gives, in order. A change of touch mode while
  // contacts are held ends them first (mouse release, or every touch point released).
  std::vector<PointerAction> Follow(const vf::TouchOutput& output, const ScreenRect& screen);
  // The frame left the bus: what is held is let go where it was.
  std::vector<PointerAction> FrameGone();

  bool MouseDown() const { return mouse_.has_value(); }
  bool Touching() const { return !touches_.empty(); }

 private:
  struct Held {
    int id;
    ScreenPoint at;
  };
  void ReleaseMouse(std::vector<PointerAction>& out);
  void ReleaseTouches(std::vector<PointerAction>& out);
  void FollowMouse(const vf::TouchOutput& output, const ScreenRect& screen,
                   std::vector<PointerAction>& out);
  void FollowTouch(const vf::TouchOutput& output, const ScreenRect& screen,
                   std::vector<PointerAction>& out);

  std::optional<Held> mouse_;
  std::map<int, ScreenPoint> touches_;
};

}  // namespace ostrel
