// What a production station does with each board, and what it expects the image to leave on it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace ostrel::station {

// What the frame should report once the image runs: the version (four digits, as the frame's
// version text) and the checksum text (four upper-case hexadecimal digits); "" where nothing
// says.
struct ImageClaim {
  std::string version;
  std::string checksum;
};

struct StationSettings {
  std::string station;    // the station's name in its records
  std::string imageName;  // the image file's name, for the records
  ImageClaim expect;
  bool force = false;        // update boards that already run the image's version
  bool writeConfig = false;  // the steps hold the configuration to write and read back
  bool resetCalibration = false;
  bool autoTest = false;
  int autoTestSeconds = 30;
  bool askSerial = false;
  std::int64_t boards = 0;  // stop after this many; 0: until stopped
  std::int64_t firstBoardNo = 1;
  // The desktop tool's update page runs the transfer itself and reports it (see
  // StationEngine::UpdateBoardFound); the station does the rest.
  bool followUpdates = false;
  std::chrono::milliseconds pollPeriod{100};  // looking for a board, or for it to leave
  std::chrono::milliseconds fastPoll{20};     // while the frame restarts
  std::chrono::milliseconds loaderTimeout{5000};
  std::chrono::milliseconds bootTimeout{5000};
  // The frame restarts to take a configuration, by way of its boot loader's wait for an image.
  std::chrono::milliseconds configRestartTimeout{15000};
};

}  // namespace ostrel::station
