/*
 * Replays a recording through the pipeline: each Next call reads on from the record where the last
 * call stopped and returns a summary at the next frame end.
 */
#include "simulation/headless_replay.h"

#include "simulation/simulation_view.h"

namespace ostrel {

bool HeadlessReplay::Open(const std::string& path, std::string* error) {
  // The replay restarts at record 0 even when the open fails.
  next_ = 0;
  return file_.Open(path, error);
}

bool HeadlessReplay::Next(FrameSummary& out) {
  Report record{};
  while (file_.Read(next_, record)) {
    ++next_;
    const FrameResult r = pipeline_.Apply(record);
    // Records that end no frame only fill the tables; any frame end gives a summary, whatever the
    // pipeline's result was.
    if (r == FrameResult::kNoFrame) continue;
    // Every frame is drawn before the next arrives, so every frame is located.
    pipeline_.TakePicture(picture_, true);
    out.frame = picture_.frameCounter;
    out.frameNumber = picture_.frameNumber;
    out.blocked = picture_.blocked;
    out.reported.clear();
    for (const ReportedPoint& p : picture_.points) {
      if (!p.Empty()) out.reported.push_back(ReportedPointMm(pipeline_.Model(), p));
    }
    out.touches.clear();
    const TrackResult tracks = pipeline_.LastTracks();
    // Unassigned identity slots are left out, so touches holds only tracked touches.
    for (int i = 0; i < tracks.count && i < kMaxIdentities; ++i) {
      if (tracks.touches[i].state != kTouchUnassigned) out.touches.push_back(tracks.touches[i]);
    }
    return true;
  }
  return false;
}

}  // namespace ostrel
