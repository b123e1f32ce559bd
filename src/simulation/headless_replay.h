// A recording replayed without a window: every frame once, in order, without pauses, each
// located and summed up as the page would show it. What `ostrel simulate replay` prints.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "simulation/record_file.h"
#include "simulation/scan_pipeline.h"

namespace ostrel {

struct FrameSummary {
  int frame = 0;        // frames processed, this one included
  int frameNumber = 0;  // the frame's own number, of its last level record
  std::array<int, 2> blocked{};
  std::vector<OutlinePoint> reported;  // the frame's own points, in millimetres
  std::vector<TouchRecord> touches;    // located and tracked, in identity order
};

class HeadlessReplay {
 public:
  // The pipeline's run must have begun with the frame's model.
  explicit HeadlessReplay(ScanPipeline& pipeline) : pipeline_(pipeline) {}

  // Only a regular file is read; `error` gets one line on why not.
  bool Open(const std::string& path, std::string* error);
  // The next frame; false at the end of the file (a frame that the end cuts off is not shown).
  bool Next(FrameSummary& out);

 private:
  ScanPipeline& pipeline_;
  RecordFile file_;
  std::uint64_t next_ = 0;
  SimulationPicture picture_;
};

}  // namespace ostrel
