// The drawing test's strokes: one record per contact, its strokes and points, and what each
// frame has to draw. The canvas a frame draws on keeps everything drawn before (the snapshot),
// so a frame lists only what is new since the last one and its cost does not grow with the
// drawing. Single-threaded: the drawing worker owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace ostrel {

struct DrawPoint {
  int x = 0;
  int y = 0;
  friend constexpr bool operator==(const DrawPoint&, const DrawPoint&) = default;
};

inline constexpr DrawPoint kNoPoint{-1, -1};

enum class TouchPhase { kDown, kMove, kUp };

// One input of the window's multi-touch (or mouse) stream, in client pixels.
struct TouchInput {
  std::int64_t contact = 0;
  DrawPoint at;
  TouchPhase phase = TouchPhase::kMove;
};

struct Stroke {
  bool finished = false;
  DrawPoint start = kNoPoint;
  DrawPoint end = kNoPoint;       // set when the contact is lifted
  std::vector<DrawPoint> points;  // oldest first
  // The points already drawn are always the oldest ones, so a count stands for a flag per point.
  std::size_t drawnCount = 0;

  bool Lifted() const { return end != kNoPoint; }
  bool PointDrawn(std::size_t index) const { return index < drawnCount; }

  // What of the stroke the canvas already shows since it was last started again (paintEpoch).
  std::uint64_t paintEpoch = 0;
  std::size_t segmentsFrom = 0;  // painted segments [segmentsFrom, segmentsTo); segment i ends
  std::size_t segmentsTo = 0;    // at points[i] and starts at points[i - 1]
  std::size_t dotsPainted = 0;   // the oldest dotsPainted points carry their disc
};

struct Contact {
  std::int64_t id = 0;
  std::vector<Stroke> strokes;  // oldest first
};

struct Segment {
  DrawPoint from;
  DrawPoint to;
  friend constexpr bool operator==(const Segment&, const Segment&) = default;
};

// What one frame draws on top of the canvas.
struct FramePlan {
  // The snapshot was dropped (first frame, "C", a new pen): the canvas starts again from the
  // background and the grid before anything below is drawn.
  bool resetCanvas = false;
  std::vector<Segment> segments;  // in drawing order
  std::vector<DrawPoint> dots;    // centres of discs from (x - 4, y - 4) to (x + 4, y + 4)
  // A line was drawn or a stroke finished.
  bool isNew = false;

  bool DrawsAnything() const { return resetCanvas || !segments.empty() || !dots.empty(); }
};

inline constexpr int kDotRadius = 4;

class DrawingState {
 public:
  // Down starts a stroke, move extends the newest one, up ends it; every contact id has its
  // own record, made at its first input.
  void Input(const TouchInput& input);

  // "C": every contact, stroke and point goes, and the snapshot with them.
  void Clear();
  // A new pen: strokes may be finished again, the snapshot goes, and only what was not drawn
  // yet is drawn (in dots mode every point gets its disc again).
  void RestartStrokes();

  // The next frame: marks what it draws and finishes lifted strokes.
  FramePlan ComposeFrame(bool dotsMode);

  const std::vector<Contact>& Contacts() const { return contacts_; }
  const Contact* Find(std::int64_t id) const;

 private:
  void WalkContact(Contact& contact, FramePlan& plan);
  void PaintSegments(Stroke& stroke, std::size_t from, std::size_t to, FramePlan& plan);
  void DotContact(Contact& contact, FramePlan& plan);

  std::vector<Contact> contacts_;  // in order of first appearance
  std::unordered_map<std::int64_t, std::size_t> index_;
  std::uint64_t epoch_ = 1;          // bumped whenever the snapshot is dropped
  std::uint64_t composedEpoch_ = 0;  // the canvas's epoch after the last frame
};

}  // namespace ostrel
