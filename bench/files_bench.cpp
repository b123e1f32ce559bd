// What checking files whole costs where users meet it: opening a recording for replay (its first
// records are checked at every pass over the file), and exporting a FirmCfg file, which is
// parsed back before it is written and then flushed to the disk.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "config/firm_config_file.h"
#include "simulation/record_file.h"
#include "simulation/scan_records.h"

namespace {

namespace fs = std::filesystem;

class Folder {
 public:
  Folder() {
    std::string templ = (fs::temp_directory_path() / "ostrel-bench-XXXXXX").string();
    path_ = ::mkdtemp(templ.data()) != nullptr ? templ : std::string();
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A recording of the large frame's shape: 81 level records, 5 outline records and a frame end
// per scanned frame, `frames` of them.
void WriteRecording(const std::string& path, int frames) {
  std::ofstream out(path, std::ios::binary);
  ostrel::Report r{};
  for (int f = 0; f < frames; ++f) {
    for (int k = 0; k < 87; ++k) {
      r.fill(0);
      r[0] = k < 81 ? ostrel::kRecordBeamLevels
                    : (k < 86 ? ostrel::kRecordFrameOutlines : ostrel::kRecordFrameEnd);
      r[1] = static_cast<std::uint8_t>(f);
      const int offset = k < 81 ? 60 * k : 60 * (k - 81);
      r[2] = static_cast<std::uint8_t>(offset & 0xFF);
      r[3] = static_cast<std::uint8_t>(offset >> 8);
      out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
    }
  }
}

void BM_OpenRecording(benchmark::State& state) {
  Folder dir;
  const std::string path = dir.File("data.dat");
  WriteRecording(path, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ostrel::RecordFile file;
    std::string error;
    if (!file.Open(path, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(file.Records());
  }
}
// 10 frames, and 1,000 frames (more than the records checked).
BENCHMARK(BM_OpenRecording)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_ExportFirmCfg(benchmark::State& state) {
  Folder dir;
  const std::string path = dir.File("FirmCfg_OST-T65A.ini");
  ostrel::FirmConfig cfg;
  cfg.DeviceName = "OST-T65A";
  cfg.PointNO = 20;
  cfg.XBoard = {64, 64, 64, 64, 64, 64, 32};
  cfg.YBoard = {64, 64, 64, 32};
  cfg.VID = "1101";
  cfg.PID = "0001";
  cfg.CalX1 = cfg.CalY1 = "0";
  cfg.CalX2 = cfg.CalY2 = "1000";
  cfg.Cal9.fill("800");
  for (auto _ : state) {
    std::string error;
    if (!ostrel::SaveFirmCfgFile(path, cfg, error)) state.SkipWithError(error.c_str());
  }
}
BENCHMARK(BM_ExportFirmCfg)->Unit(benchmark::kMicrosecond);

}  // namespace
