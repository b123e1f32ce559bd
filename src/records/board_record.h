// BoardRecord: what a production station keeps of one board: who made it, which firmware went
// on, how it came back, what its lamps said, how long each part took, and, for a board that
// failed, the step and the precise cause. The same fields in every store and in the JSON line.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::records {

enum class BoardResult { kPass, kFail, kAbandoned };

// "pass", "fail", "abandoned"; and back (nullopt for any other text).
const char* ResultName(BoardResult result);
std::optional<BoardResult> ParseResult(const std::string& text);

// A lamp range the AutoTest found failing, as the frame reported it (0-based lamps) and as the
// technician counts it (board and lamps on the board, from 1).
struct LampRange {
  char axis = 'X';  // 'X' or 'Y'
  char side = 'S';  // 'S' sender, 'R' receiver
  int firstLamp = 0;
  int lastLamp = 0;
  int board = 0;
  int boardFirst = 0;
  int boardLast = 0;

  // "X_R Board-2 lamps 5–9" ("lamp 5" for one lamp).
  std::string Text() const;
  bool operator==(const LampRange&) const = default;
};

struct BoardRecord {
  std::string uid;  // unique over every station: what keeps a record from being stored twice
  std::string station;
  std::int64_t boardNo = 0;  // counted per station, on from the last run
  std::string serial;        // the board's label, when the station asks for it
  std::string startedAt;     // UTC, "2024-05-01T10:15:00.123Z"
  std::string finishedAt;
  BoardResult result = BoardResult::kFail;
  std::string step;    // the step a failed board stopped at: "transfer", "boot", "autotest" ...
  std::string reason;  // a short kind of cause, for counting: "unplugged", "refused image" ...
  std::string cause;   // the whole cause: "unplugged at block 1,234 of 4,677"
  std::string image;   // the image file's name
  std::string expectedVersion;   // what the image gives, "" when nothing says
  std::string expectedChecksum;  // the same for the checksum
  std::string loader;            // "0x1809 v1", or "" when the board ran its application
  std::string versionBefore;     // the application found on the board, "" when none ran
  std::string versionAfter;
  std::string checksumAfter;
  std::string model;
  bool updated = false;  // the image went on the board
  int retries = 0;       // transfers repeated after a failure
  std::string config;    // "", "written and read back"
  bool calibrationReset = false;
  std::string autotest;  // "", "PASS", "NG", "no verdict"
  std::vector<LampRange> lampRanges;
  // Milliseconds: the transfer, the frame's restart back into its application, the AutoTest,
  // the whole board, and what is left for the station itself.
  std::int64_t transferMs = 0;
  std::int64_t bootMs = 0;
  std::int64_t autotestMs = 0;
  std::int64_t totalMs = 0;
  std::int64_t ownMs = 0;

  bool operator==(const BoardRecord&) const = default;
};

// A fresh unique id (128 random bits as hexadecimal).
std::string NewRecordUid();

// "PASS", "FAIL at transfer: unplugged at block 1,234 of 4,677", "ABANDONED at autotest: ...".
std::string ResultLine(const BoardRecord& record);

nlohmann::json RecordJson(const BoardRecord& record);

// UTC text of a system time in milliseconds since the epoch, and back (nullopt when malformed).
std::string UtcText(std::int64_t msSinceEpoch);
std::optional<std::int64_t> ParseUtcText(const std::string& text);

// 1234 -> "1,234".
std::string Thousands(std::int64_t n);

}  // namespace ostrel::records
