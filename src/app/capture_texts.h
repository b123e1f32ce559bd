// What the desktop tool says of a capture in progress (its About box) and of a replayed frame
// (the "Replayed frame" window).
#pragma once

#include <string>

#include "capture/capture_recorder.h"
#include "capture/replay_transport.h"

namespace ostrel {

// "Capture: off", "Capturing into FILE: 12 packets", "Captured 12 packets into FILE", or where
// writing stopped. FILE is the file's name without its folder.
std::string CaptureStatusText(const capture::CaptureStatus& status);
// Why a capture into `path` could not begin, from the recorder's "PATH: reason": "Cannot
// capture: reason" (the box that says it has just asked for the file).
std::string CaptureProblemText(const std::string& path, const std::string& error);
// A file name that sorts by time, for the capture the technician is asked to save:
// "ostrel-20240131-142501.pcap".
std::string SuggestedCaptureName();

struct ReplayTexts {
  std::string file;      // "Capture: run.pcap", ", cut off after packet 40" when it was
  std::string position;  // "Packet 120 of 400, request 7 of 20"
  std::string state;     // "Playing", "Waiting for the tool", "Finished", or the mismatch
  bool failed = false;   // the state is a mismatch
  int percent = 0;       // of the packets played
};
ReplayTexts ReplayStatusTexts(const capture::ReplayProgress& progress);

}  // namespace ostrel
