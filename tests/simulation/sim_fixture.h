// Shared pieces of the simulation tests: a scratch folder, recordings built from records,
// and a small beam model.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "simulation/beam_model.h"
#include "simulation/scan_records.h"
#include "transport/scripted_transport.h"

namespace ostrel::testing {

class TempFolder {
 public:
  TempFolder() {
    std::string templ = (std::filesystem::temp_directory_path() / "ostrel-sim-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) ADD_FAILURE() << "mkdtemp";
    path_ = templ;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string File(const std::string& name) const { return (path_ / name).string(); }
  // Names of everything in the folder.
  std::vector<std::string> Names() const {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(path_)) {
      v.push_back(e.path().filename().string());
    }
    return v;
  }

 private:
  std::filesystem::path path_;
};

inline std::vector<std::uint8_t> Bytes(const std::vector<Report>& records) {
  std::vector<std::uint8_t> b;
  for (const Report& r : records) b.insert(b.end(), r.begin(), r.end());
  return b;
}

inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 60 beam levels from `offset` on, all `level`, of frame `frame`.
inline Report Levels(int offset, std::uint8_t level, std::uint8_t frame = 0) {
  Report r = MakeReport({kRecordBeamLevels, frame, static_cast<std::uint8_t>(offset & 0xFF),
                         static_cast<std::uint8_t>(offset >> 8)});
  for (std::size_t i = 4; i < kReportSize; ++i) r[i] = level;
  return r;
}

inline Report FrameEnd() {
  return MakeReport({kRecordFrameEnd});
}

// Eight lamps per axis, each emitter sending to the lamp two on: 14 beams.
inline BeamModel SmallModel() {
  BeamModel m;
  std::string error;
  EXPECT_TRUE(BeamModel::Build(MakeScanAxis(8, 0, 0, 10, 10, {2}),
                               MakeScanAxis(8, 0, 0, 10, 10, {2}), m, &error))
      << error;
  return m;
}

}  // namespace ostrel::testing
