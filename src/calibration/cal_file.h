// The calibration data file (*.cdat): a two-point calibration as 56 bytes, the version word 1,
// the checksum of the record and the 48 record bytes, each masked with one fixed byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "calibration/records.h"

namespace ostrel {

inline constexpr int ERR_CAL_FILE_OPEN = 80;
inline constexpr int ERR_CAL_FILE_FORMAT = 82;

inline constexpr std::size_t kCalFileSize = 56;
inline constexpr std::int32_t kCalFileVersion = 1;
inline constexpr std::uint8_t kCalFileMask = 0xA5;

using CalFileBytes = std::array<std::uint8_t, kCalFileSize>;

// The sum of the record's 48 bytes, each taken as a signed byte.
std::int32_t CalRecordChecksum(const TwoPointCal& rec);

// The file's bytes for a record, and back. Decoding fills `out` from any 56 bytes with version
// 1, also when the checksum does not match (82), so a page can show what the file held; another
// version gives 82 with `out` untouched.
// *reason, when given, says what was wrong ("version 2; a calibration file has version 1").
CalFileBytes EncodeCalFile(const TwoPointCal& rec);
int DecodeCalFile(const CalFileBytes& bytes, TwoPointCal& out, std::string* reason = nullptr);

// What keeps the frame from taking a record, or empty: each value must fit the unsigned 16 bits
// the frame exchanges (0 to 65535), and the corners must differ along both axes, since the frame
// maps between them.
std::string TwoPointCalProblem(const TwoPointCal& rec);

// 0, 80 (not a readable regular file) or 82 (not 56 bytes, a bad version or checksum, or a
// record the frame cannot take: TwoPointCalProblem). A file of another length is refused with
// `out` untouched. *reason, when given, gets one line naming the path and what was wrong.
int LoadCalFile(const std::string& path, TwoPointCal& out, std::string* reason = nullptr);
// 0 or 80. The file is written whole or not at all: a temporary file in the same folder,
// flushed and renamed over `path`; any write error gives 80 and leaves `path` as it was.
int SaveCalFile(const std::string& path, const TwoPointCal& rec, std::string* reason = nullptr);

}  // namespace ostrel
