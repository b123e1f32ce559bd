// Records for the store tests: a passed board and one that failed its AutoTest on a lamp range.
#pragma once

#include <string>

#include "records/board_record.h"

namespace ostrel::records::test {

inline BoardRecord PassedBoard(const std::string& station, std::int64_t no) {
  BoardRecord r;
  r.uid = NewRecordUid();
  r.station = station;
  r.boardNo = no;
  r.serial = "SN-" + std::to_string(no);
  r.startedAt = UtcText(1714558500000 + no * 60000);
  r.finishedAt = UtcText(1714558500000 + no * 60000 + 7250);
  r.result = BoardResult::kPass;
  r.image = "fw-4402.bin";
  r.expectedVersion = "4402";
  r.expectedChecksum = "1A2B";
  r.loader = "0x1809 v1";
  r.versionAfter = "4402";
  r.checksumAfter = "1A2B";
  r.model = "OST-T65A";
  r.updated = true;
  r.autotest = "PASS";
  r.transferMs = 4810;
  r.bootMs = 212;
  r.autotestMs = 1900;
  r.totalMs = 7250;
  r.ownMs = 328;
  return r;
}

inline BoardRecord LampFailedBoard(const std::string& station, std::int64_t no) {
  BoardRecord r = PassedBoard(station, no);
  r.result = BoardResult::kFail;
  r.step = "autotest";
  r.reason = "AutoTest NG";
  r.autotest = "NG";
  r.lampRanges = {{'X', 'R', 68, 72, 2, 5, 9}};
  r.cause = "AutoTest NG " + r.lampRanges[0].Text();
  return r;
}

}  // namespace ostrel::records::test
