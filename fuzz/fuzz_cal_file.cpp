// Calibration data files of any content: decoding never reads past the 56 bytes, an accepted
// file encodes back to the same bytes, and the shown texts of any record are built safely.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "calibration/cal_file.h"
#include "calibration/frame_ops.h"
#include "link/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ostrel::CalFileBytes bytes{};
  std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
  ostrel::TwoPointCal rec;
  const int r = ostrel::DecodeCalFile(bytes, rec);
  if (r == ostrel::kOk && ostrel::EncodeCalFile(rec) != bytes) std::abort();
  const std::string id = ostrel::CalDeviceIdText(rec.deviceId);
  const std::string values = ostrel::TwoPointCalText(rec);
  // At most four UTF-8 bytes per code unit; four hexadecimal numbers of up to eight digits.
  if (id.size() > 4 * rec.deviceId.size() || values.size() > 4 * 8 + 3) std::abort();
  // A record the frame can take has values it holds and two distinct corners.
  if (ostrel::TwoPointCalProblem(rec).empty() &&
      (rec.x1 < 0 || rec.x1 > 0xFFFF || rec.y2 < 0 || rec.y2 > 0xFFFF || rec.x1 == rec.x2)) {
    std::abort();
  }
  return 0;
}
