/*
 * Turns board records into the text people and tools read: result words both ways, a lamp range as
 * the technician counts it, the one-line result, grouped numbers, UTC timestamps both ways, and
 * one JSON object per record. ResultName holds the only list of result words, and ParseResult and
 * RecordJson go through it, so a renamed word changes every output at once. Timestamps are
 * milliseconds since the epoch on one side and UTC text on the other; ParseUtcText accepts more
 * forms than UtcText writes.
 */
#include "records/board_record.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <random>

namespace ostrel::records {

using nlohmann::json;

const char* ResultName(BoardResult result) {
  switch (result) {
    case BoardResult::kPass:
      return "pass";
    case BoardResult::kFail:
      return "fail";
    case BoardResult::kAbandoned:
      return "abandoned";
  }
  // Reached only for a value outside the three enumerators; such a value reads as a failure.
  return "fail";
}

std::optional<BoardResult> ParseResult(const std::string& text) {
  // Compares against ResultName's own words, so a name changed there changes what parses too;
  // matching is exact, so "Pass" gives nullopt.
  for (BoardResult r : {BoardResult::kPass, BoardResult::kFail, BoardResult::kAbandoned}) {
    if (text == ResultName(r)) return r;
  }
  return std::nullopt;
}

std::string LampRange::Text() const {
  std::string text;
  text += axis;
  text += '_';
  text += side;
  text += " Board-" + std::to_string(board);
  // One lamp reads "X_S Board-1 lamp 3"; a span puts an en dash, written as its UTF-8 escape,
  // between its ends.
  if (boardFirst == boardLast) return text + " lamp " + std::to_string(boardFirst);
  return text + " lamps " + std::to_string(boardFirst) + "\u2013" + std::to_string(boardLast);
}

std::string NewRecordUid() {
  // One generator per process, seeded from the system: two stations never share a sequence.
  static thread_local std::mt19937_64 rng{[] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }()};
  // Two 64-bit draws, each printed as 16 zero-padded hex digits, fill 32 characters plus the
  // terminating NUL.
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(rng()),
                static_cast<unsigned long long>(rng()));
  return text;
}

std::string ResultLine(const BoardRecord& r) {
  switch (r.result) {
    case BoardResult::kPass:
      return "PASS";
    case BoardResult::kFail:
      return "FAIL at " + r.step + ": " + r.cause;
    case BoardResult::kAbandoned:
      return "ABANDONED at " + r.step + ": " + r.cause;
  }
  return {};
}

std::string Thousands(std::int64_t n) {
  // Groups from the right: "1234567" is 7 digits long, so a comma goes before positions 1 and 4,
  // giving "1,234,567"; the sign is added back at the end.
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

std::string UtcText(std::int64_t ms) {
  // Rounds toward minus infinity so the millisecond part stays within 0 to 999: for ms = -1, (-1 -
  // 999) / 1000 is second -1, and the fraction printed is 999.
  const std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms - static_cast<std::int64_t>(seconds) * 1000));
  return text;
}

std::optional<std::int64_t> ParseUtcText(const std::string& text) {
  // "YYYY-MM-DD", optionally "THH:MM", ":SS", ".mmm", and an optional "Z".
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milli = 0;
  std::size_t at = 0;
  const auto number = [&](std::size_t digits, int& out) {
    if (at + digits > text.size()) return false;
    out = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      const char c = text[at + i];
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    at += digits;
    return true;
  };
  const auto expect = [&](char c) {
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  };
  if (!number(4, year) || !expect('-') || !number(2, month) || !expect('-') || !number(2, day)) {
    return std::nullopt;
  }
  // Either 'T' or a space may separate date and time; with neither, the time stays midnight, so
  // "2024-05-01" is the start of that day. Seconds are optional, and milliseconds need exactly
  // three digits.
  if (expect('T') || expect(' ')) {
    if (!number(2, hour) || !expect(':') || !number(2, minute)) return std::nullopt;
    if (expect(':') && !number(2, second)) return std::nullopt;
    if (expect('.') && !number(3, milli)) return std::nullopt;
  }
  expect('Z');
  if (at != text.size() || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
      minute > 59 || second > 60) {
    return std::nullopt;
  }
  std::tm utc{};
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  // timegm reads the fields as UTC and normalises utc in place; the day check below compares the
  // normalised day with the one parsed.
  const std::time_t t = timegm(&utc);
  if (utc.tm_mday != day) return std::nullopt;  // 31 April and the like roll over
  return static_cast<std::int64_t>(t) * 1000 + milli;
}

json RecordJson(const BoardRecord& r) {
  json ranges = json::array();
  for (const LampRange& l : r.lampRanges) {
    // Axis and side go out as one-character strings, and the ready-made Text sits beside the
    // numbers so a reader need not rebuild it.
    ranges.push_back({{"axis", std::string(1, l.axis)},
                      {"side", std::string(1, l.side)},
                      {"firstLamp", l.firstLamp},
                      {"lastLamp", l.lastLamp},
                      {"board", l.board},
                      {"boardFirst", l.boardFirst},
                      {"boardLast", l.boardLast},
                      {"text", l.Text()}});
  }
  return {{"uid", r.uid},
          {"station", r.station},
          {"boardNo", r.boardNo},
          {"serial", r.serial},
          {"startedAt", r.startedAt},
          {"finishedAt", r.finishedAt},
          {"result", ResultName(r.result)},
          {"step", r.step},
          {"reason", r.reason},
          {"cause", r.cause},
          {"image", r.image},
          {"expectedVersion", r.expectedVersion},
          {"expectedChecksum", r.expectedChecksum},
          {"loader", r.loader},
          {"versionBefore", r.versionBefore},
          {"versionAfter", r.versionAfter},
          {"checksumAfter", r.checksumAfter},
          {"model", r.model},
          {"updated", r.updated},
          {"retries", r.retries},
          {"config", r.config},
          {"calibrationReset", r.calibrationReset},
          {"autotest", r.autotest},
          {"lampRanges", ranges},
          {"transferMs", r.transferMs},
          {"bootMs", r.bootMs},
          {"autotestMs", r.autotestMs},
          {"totalMs", r.totalMs},
          {"ownMs", r.ownMs}};
}

}  // namespace ostrel::records
