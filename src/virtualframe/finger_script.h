// Finger scripts: fingers that move along timed paths, written as JSON
//   {"fingers": [{"diameter_mm": 10, "path": [{"t_ms": 0, "x_mm": 120.5, "y_mm": 80}, …]}, …]}
// in the frame's coordinates (millimetres; X lamp n at n × 8.5 + BX1). Each finger lands at its
// first point's time, moves straight from point to point and lifts after its last point.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "virtualframe/fingers.h"

namespace ostrel::vf {

class VirtualFrame;

// The largest script file read.
inline constexpr std::size_t kMaxFingerScriptBytes = 4 * 1024 * 1024;
// Times run up to a day.
inline constexpr std::int64_t kMaxScriptTimeMs = 24LL * 60 * 60 * 1000;
// Positions within ten metres of the frame's origin.
inline constexpr double kMaxScriptCoordinateMm = 10000.0;

struct PathPoint {
  std::int64_t tMs = 0;
  GlassPoint at;

  bool operator==(const PathPoint&) const = default;
};

struct ScriptFinger {
  double diameterMm = kDefaultFingerDiameterMm;
  std::vector<PathPoint> path;  // at least one point, times strictly rising

  bool operator==(const ScriptFinger&) const = default;
};

struct FingerScript {
  std::vector<ScriptFinger> fingers;

  bool operator==(const FingerScript&) const = default;
};

// False with *error = "line N: reason" (the line of the offending value); `out` is left alone.
bool ParseFingerScript(const std::string& text, FingerScript& out, std::string* error);
// The file through the user-file reader; errors read "PATH:N: reason" or "PATH: reason".
bool LoadFingerScript(const std::string& path, FingerScript& out, std::string* error);

// Where a path puts its finger at `tMs` after the script's start: nullopt before its first
// point and after its last.
std::optional<GlassPoint> PositionAt(const ScriptFinger& finger, std::int64_t tMs);

// Plays a script into a FingerSet, beat by beat: a finger lands on the first beat at or after
// its first point's time (so even a single point is shown once) and lifts on the first beat
// after its last.
class ScriptPlayer {
 public:
  ScriptPlayer(FingerScript script, std::int64_t startMs);
  void Apply(FingerSet& fingers, std::int64_t nowMs);
  // Every finger has landed and lifted.
  bool Done() const;

 private:
  struct Track {
    std::optional<int> id;  // while it is down
    bool finished = false;
  };
  FingerScript script_;
  std::int64_t startMs_;
  std::vector<Track> tracks_;
};

// Loads the script file and plays it on the frame from now on; what `ostrel virtual-frame
// --fingers FILE.json` and OSTREL_FINGERS do.
bool PlayFingerScriptFile(VirtualFrame& frame, const std::string& path, std::string* error);

}  // namespace ostrel::vf
