// records: the boards a station or a line recorded, one row each, and what they add up to.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/cli.h"
#include "cli/json_output.h"
#include "records/postgres_store.h"
#include "records/schema.h"
#include "records/sqlite_store.h"
#include "records/summary.h"

namespace ostrel::cli {
namespace {

using namespace ostrel::records;
using nlohmann::json;

// The option parser fills this and the command's callback reads it, through one shared_ptr; an
// empty string means the option was not given.
struct RecordsOptions {
  std::string records;
  std::string since;
  std::string station;
  bool asJson = false;
  bool asCsv = false;
};

// "2024-05-01", "2024-05-01T06:00" (UTC), or a span back from now: "8h", "30m", "2d".
std::optional<std::string> SinceText(const std::string& text) {
  // An absolute date or time is tried first and rewritten by UtcText, so the filter gets the same
  // form either way.
  if (auto at = ParseUtcText(text)) return UtcText(*at);
  // A span needs at least one digit and its unit letter.
  if (text.size() < 2) return std::nullopt;
  const char unit = text.back();
  int n = 0;
  // The digits before the unit are parsed by ParseWholeNumber with the bounds 0 and 100000000;
  // even the largest of these in days, 8.64e15 ms, fits the int64 product below.
  if (!ParseWholeNumber(text.substr(0, text.size() - 1), 0, 100000000, n)) return std::nullopt;
  // Milliseconds per unit; the letter is case-sensitive, so "8H" or "8s" give 0 and are refused,
  // while "8h" is 8 × 3600000 = 28800000 ms before now.
  const std::int64_t per = unit == 'm' ? 60000 : unit == 'h' ? 3600000 : unit == 'd' ? 86400000 : 0;
  if (per == 0) return std::nullopt;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  return UtcText(now - n * per);
}

// One cell of a CSV file: quoted when it holds a separator, a quote or a line end; a text a
// spreadsheet would take for a formula is kept as text.
std::string CsvCell(const std::string& text) {
  std::string t = text;
  // A leading =, +, - or @ gets an apostrophe first, so "-5" is written as '-5; the quoting test
  // then runs on that result.
  if (!t.empty() && (t[0] == '=' || t[0] == '+' || t[0] == '-' || t[0] == '@')) t = "'" + t;
  if (t.find_first_of(",\"\r\n") == std::string::npos) return t;
  std::string out = "\"";
  // Inside quotes each quote is doubled, so a"b is written as "a""b".
  for (char c : t) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string RangesText(const BoardRecord& r) {
  std::string out;
  // Ranges are joined with "; " in their stored order; PrintCsv quotes the whole text when it
  // needs quoting.
  for (const LampRange& l : r.lampRanges) out += (out.empty() ? "" : "; ") + l.Text();
  return out;
}

// Every column of the schema, and the failing lamp ranges as one text.
void PrintCsv(const std::vector<BoardRecord>& rows) {
  std::string line;
  // Header names come from BoardColumns and each row's values from BoardFields, so both must list
  // the columns in the same order; lamp_ranges is appended to the header and to every row.
  for (const Column& c : BoardColumns()) line += (line.empty() ? "" : ",") + std::string(c.name);
  std::printf("%s,lamp_ranges\r\n", line.c_str());
  for (const BoardRecord& r : rows) {
    line.clear();
    for (const FieldValue& v : BoardFields(r)) {
      if (!line.empty()) line += ",";
      // A field is either text, passed through CsvCell, or a 64-bit integer written as plain
      // digits.
      line += std::holds_alternative<std::string>(v) ? CsvCell(std::get<std::string>(v))
                                                     : std::to_string(std::get<std::int64_t>(v));
    }
    std::printf("%s,%s\r\n", line.c_str(), CsvCell(RangesText(r)).c_str());
  }
}

json SummaryJson(const Summary& s) {
  json failures = json::array(), ranges = json::array();
  for (const FailureCount& f : s.failures) {
    failures.push_back({{"step", f.step}, {"reason", f.reason}, {"boards", f.boards}});
  }
  for (const LampRangeCount& l : s.lampRanges) {
    ranges.push_back({{"range", l.range.Text()}, {"boards", l.boards}});
  }
  return {{"boards", s.boards},
          {"passed", s.passed},
          {"failed", s.failed},
          {"abandoned", s.abandoned},
          {"yieldPercent", s.yieldPercent},
          {"boardsPerHour", s.boardsPerHour},
          {"failures", failures},
          {"lampRanges", ranges}};
}

void PrintText(const std::vector<BoardRecord>& rows, const Summary& s) {
  for (const BoardRecord& r : rows) {
    // substr(0, 19) keeps at most the first 19 characters of the start time and leaves a shorter
    // text whole.
    std::string line =
        r.startedAt.substr(0, 19) + "  " + r.station + " #" + std::to_string(r.boardNo);
    if (!r.serial.empty()) line += " " + r.serial;
    line += "  " + ResultLine(r);
    if (!r.versionAfter.empty()) line += "  (firmware " + r.versionAfter + ")";
    // The whole row goes through Printable, because its texts come from stored records.
    std::printf("%s\n", Printable(line).c_str());
  }
  std::printf(
      "%lld boards: %lld passed, %lld failed, %lld abandoned; yield %.1f %%, %.1f boards "
      "per hour\n",
      static_cast<long long>(s.boards), static_cast<long long>(s.passed),
      static_cast<long long>(s.failed), static_cast<long long>(s.abandoned), s.yieldPercent,
      s.boardsPerHour);
  // Each heading is printed only when its list has entries.
  if (!s.failures.empty()) std::printf("failures by step and cause:\n");
  for (const FailureCount& f : s.failures) {
    std::printf("  %4lld  %s: %s\n", static_cast<long long>(f.boards), Printable(f.step).c_str(),
                Printable(f.reason).c_str());
  }
  if (!s.lampRanges.empty()) std::printf("lamp ranges that fail most:\n");
  for (const LampRangeCount& l : s.lampRanges) {
    std::printf("  %4lld  %s\n", static_cast<long long>(l.boards), l.range.Text().c_str());
  }
}

int RecordsCommand(const RecordsOptions& o) {
  // Both checks run before any store is opened, conflicting formats first and then the --since
  // text, and both are usage errors.
  if (o.asJson && o.asCsv) {
    Fail("--json and --csv: one or the other");
    return kExitUsage;
  }
  RecordFilter filter;
  if (!o.since.empty()) {
    filter.since = SinceText(o.since);
    if (!filter.since) {
      Fail(
          "--since wants a UTC date or time such as 2024-05-01 or 2024-05-01T06:00, or a span "
          "back from now such as 8h, 30m or 2d, not " +
          o.since);
      return kExitUsage;
    }
  }
  if (!o.station.empty()) filter.station = o.station;
  std::string error;
  std::unique_ptr<RecordStore> store;
  // A server location opens a PostgreSQL store; anything else is a file path, and the default path
  // is used when --records is empty.
  if (IsServerLocation(o.records)) {
    store = PostgresStore::Open(o.records, &error);
  } else {
    const std::string path = o.records.empty() ? DefaultRecordsPath() : o.records;
    std::error_code ec;
    // A missing file is reported before SqliteStore::Open is called, and an existence check that
    // fails with ec set counts as missing too.
    if (!std::filesystem::exists(path, ec)) {
      Fail(path + ": no records yet (no such file)");
      return kExitUsage;
    }
    store = SqliteStore::Open(path, &error);
  }
  if (!store) {
    Fail(error);
    // A server that cannot be opened counts as a run failure, a file that cannot be opened as a
    // bad argument.
    return IsServerLocation(o.records) ? kExitFailed : kExitUsage;
  }
  std::vector<BoardRecord> rows;
  if (!store->Load(filter, rows, &error)) {
    Fail(error);
    return kExitFailed;
  }
  // The summary is computed for every format, though CSV prints only the rows.
  const Summary summary = Summarise(rows);
  if (o.asCsv) {
    PrintCsv(rows);
  } else if (o.asJson) {
    json boards = json::array();
    for (const BoardRecord& r : rows) boards.push_back(RecordJson(r));
    // The store's description goes through MaskPassword before it is printed.
    PrintJson({{"records", MaskPassword(store->Describe())},
               {"boards", boards},
               {"summary", SummaryJson(summary)}});
  } else {
    PrintText(rows, summary);
  }
  return kExitOk;
}

}  // namespace

void AddRecordsCommand(CommandLine& line) {
  auto o = std::make_shared<RecordsOptions>();
  CLI::App* cmd = line.Add(nullptr, "records",
                           "records [--records DB] [--since T] [--station NAME] [--json|--csv]",
                           "the boards recorded by a station or a line, and their yield");
  AddValue(cmd, "--records", o->records, "DB",
           "the records file (default $XDG_DATA_HOME/ostrel/records.db) or postgresql://...");
  AddValue(cmd, "--since", o->since, "T",
           "boards started at or after T: a UTC date or time, or 8h, 30m, 2d back from now");
  AddValue(cmd, "--station", o->station, "NAME", "one station's boards");
  cmd->add_flag("--json", o->asJson, "print as JSON, with the summary");
  cmd->add_flag("--csv", o->asCsv, "print the rows as CSV, for a spreadsheet");
  // Needs::kNothing: the records are read without a frame.
  line.Runs(cmd, Needs::kNothing, [o] { return RecordsCommand(*o); });
}

}  // namespace ostrel::cli
