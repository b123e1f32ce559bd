/*
 * Reads and writes the 56-byte calibration file. It holds a little-endian version word, a
 * little-endian checksum word, then the 48 record bytes each XORed with `kCalFileMask`. The record
 * is laid out byte by byte (four int32, then the identity as UTF-16LE), so the layout does not
 * follow the host's. The checksum is a signed-byte sum over the unmasked record bytes. Loading
 * reads at most 56 bytes, decodes, then applies TwoPointCalProblem; saving encodes and writes the
 * file whole.
 */
#include "calibration/cal_file.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "link/errors.h"
#include "platform/user_file.h"
#include "platform/whole_file.h"

namespace ostrel {

namespace {

// The record follows the version and checksum words.
constexpr std::size_t kRecordAt = 8;
constexpr std::size_t kRecordSize = sizeof(TwoPointCal);
// The build stops if TwoPointCal's size no longer matches the 48 bytes the file carries after its
// header.
static_assert(kRecordAt + kRecordSize == kCalFileSize);

using RecordBytes = std::array<std::uint8_t, kRecordSize>;

void PutLe32(std::uint8_t* at, std::int32_t v) {
  // Going through unsigned keeps the two's-complement bits, so -1 is written as FF FF FF FF, least
  // significant byte first.
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int32_t GetLe32(const std::uint8_t* at) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(at[i]) << (8 * i);
  // The cast back restores the sign: FF FF FF FF reads as -1.
  return static_cast<std::int32_t>(u);
}

// The record as it lies in memory on the machines that wrote the first files: four
// little-endian int32, then the identity text as UTF-16LE.
RecordBytes RecordToBytes(const TwoPointCal& rec) {
  RecordBytes b{};
  PutLe32(&b[0], rec.x1);
  PutLe32(&b[4], rec.y1);
  PutLe32(&b[8], rec.x2);
  PutLe32(&b[12], rec.y2);
  for (std::size_t i = 0; i < rec.deviceId.size(); ++i) {
    b[16 + 2 * i] = static_cast<std::uint8_t>(rec.deviceId[i] & 0xFF);
    b[17 + 2 * i] = static_cast<std::uint8_t>(rec.deviceId[i] >> 8);
  }
  return b;
}

TwoPointCal BytesToRecord(const RecordBytes& b) {
  TwoPointCal rec;
  rec.x1 = GetLe32(&b[0]);
  rec.y1 = GetLe32(&b[4]);
  rec.x2 = GetLe32(&b[8]);
  rec.y2 = GetLe32(&b[12]);
  for (std::size_t i = 0; i < rec.deviceId.size(); ++i) {
    rec.deviceId[i] = static_cast<char16_t>(b[16 + 2 * i] | (b[17 + 2 * i] << 8));
  }
  return rec;
}

std::int32_t SignedSum(const RecordBytes& b) {
  std::int32_t sum = 0;
  // Each byte counts as signed, so 0x7F adds 127 and 0xFF adds -1; over 48 bytes the sum stays
  // within -6144..6096.
  for (std::uint8_t byte : b) sum += static_cast<std::int8_t>(byte);
  return sum;
}

void Say(std::string* reason, std::string text) {
  if (reason != nullptr) *reason = std::move(text);
}

}  // namespace

std::int32_t CalRecordChecksum(const TwoPointCal& rec) {
  return SignedSum(RecordToBytes(rec));
}

CalFileBytes EncodeCalFile(const TwoPointCal& rec) {
  const RecordBytes plain = RecordToBytes(rec);
  CalFileBytes file{};
  PutLe32(&file[0], kCalFileVersion);
  PutLe32(&file[4], SignedSum(plain));
  // The checksum covers the plain bytes and the mask is applied afterwards, so decoding must
  // unmask before summing.
  for (std::size_t i = 0; i < kRecordSize; ++i) file[kRecordAt + i] = plain[i] ^ kCalFileMask;
  return file;
}

int DecodeCalFile(const CalFileBytes& bytes, TwoPointCal& out, std::string* reason) {
  // The version is checked before `out` is touched, which is why another version leaves it as it
  // was.
  if (const std::int32_t version = GetLe32(&bytes[0]); version != kCalFileVersion) {
    Say(reason, "version " + std::to_string(version) + "; a calibration file has version " +
                    std::to_string(kCalFileVersion));
    return ERR_CAL_FILE_FORMAT;
  }
  const std::int32_t stored = GetLe32(&bytes[4]);
  RecordBytes plain{};
  for (std::size_t i = 0; i < kRecordSize; ++i) plain[i] = bytes[kRecordAt + i] ^ kCalFileMask;
  // `out` is filled before the checksum is compared, so a mismatch still hands back what the file
  // held.
  out = BytesToRecord(plain);
  if (const std::int32_t sum = SignedSum(plain); sum != stored) {
    Say(reason, "checksum " + std::to_string(stored) + " does not match the record, whose sum is " +
                    std::to_string(sum));
    return ERR_CAL_FILE_FORMAT;
  }
  return kOk;
}

std::string TwoPointCalProblem(const TwoPointCal& rec) {
  const std::pair<const char*, std::int32_t> values[] = {
      {"x1", rec.x1}, {"y1", rec.y1}, {"x2", rec.x2}, {"y2", rec.y2}};
  for (const auto& [name, v] : values) {
    // Each value must fit 0..65535; -1 or 65536 is refused with the value named.
    if (v < 0 || v > 0xFFFF) {
      return std::string(name) + " = " + std::to_string(v) +
             " does not fit the 16 bits the frame takes (0 to 65535)";
    }
  }
  // Corners sharing a coordinate are refused: (100, 200) and (100, 900) are reported as lying on
  // one column.
  if (rec.x1 == rec.x2 || rec.y1 == rec.y2) {
    return "its corners (" + std::to_string(rec.x1) + ", " + std::to_string(rec.y1) + ") and (" +
           std::to_string(rec.x2) + ", " + std::to_string(rec.y2) + ") lie on one " +
           (rec.x1 == rec.x2 ? "column" : "row") + ": the frame cannot map between them";
  }
  return {};
}

int LoadCalFile(const std::string& path, TwoPointCal& out, std::string* reason) {
  const UserFile f = ReadUserFile(path, kCalFileSize);
  // A file too large or too short is a format error (82) before any other read failure is
  // considered. The size shown is the bytes read when the read succeeded, else the size the reader
  // recorded, else "more than 56".
  if (f.error == UserFileError::kTooLarge || (f && f.bytes.size() != kCalFileSize)) {
    // A file that grew while it was read has no size of its own.
    const std::string size = f            ? std::to_string(f.bytes.size())
                             : f.size > 0 ? std::to_string(f.size)
                                          : "more than " + std::to_string(kCalFileSize);
    Say(reason,
        path + ": " + size + " bytes; a calibration file has " + std::to_string(kCalFileSize));
    return ERR_CAL_FILE_FORMAT;
  }
  // Any other read failure gives 80 with the reader's own message.
  if (!f) {
    Say(reason, f.message);
    return ERR_CAL_FILE_OPEN;
  }
  CalFileBytes file{};
  std::memcpy(file.data(), f.bytes.data(), kCalFileSize);
  std::string why;
  int r = DecodeCalFile(file, out, &why);
  // Only a record that decoded cleanly is checked for values the frame cannot take; that text then
  // becomes the reason.
  if (r == kOk) {
    why = TwoPointCalProblem(out);
    if (!why.empty()) r = ERR_CAL_FILE_FORMAT;
  }
  // The reason is prefixed with the path, and it is left untouched on success.
  if (r != kOk) Say(reason, path + ": " + why);
  return r;
}

int SaveCalFile(const std::string& path, const TwoPointCal& rec, std::string* reason) {
  const CalFileBytes file = EncodeCalFile(rec);
  std::string error;
  if (!WriteFileWhole(
          path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()), error)) {
    // The writer's error text is passed on as it stands, without the path added.
    Say(reason, error);
    return ERR_CAL_FILE_OPEN;
  }
  return kOk;
}

}  // namespace ostrel
