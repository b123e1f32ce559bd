/*
 * Defines the column lists of the boards and lamp_ranges tables once and derives everything
 * positional from them: a record as a row of values and back, the INSERT and SELECT text with
 * numbered $n placeholders, and the CREATE TABLE statements of the migrations. BoardFields,
 * BoardFromFields and the SQL builders all walk the same column order, so a new column must go in
 * at the same position in BoardColumns, BoardFields and BoardFromFields. The migrations are built
 * once into a static list, and the schema version is read from its last entry.
 */
#include "records/schema.h"

namespace ostrel::records {
namespace {

// An integer value becomes its decimal text, so a text field can be read from either kind of
// value.
std::string Text(const FieldValue& v) {
  return std::holds_alternative<std::string>(v) ? std::get<std::string>(v)
                                                : std::to_string(std::get<std::int64_t>(v));
}
// Text that stoll cannot read, such as "" or "abc", or a number out of range, yields 0; "12x"
// yields 12 because stoll stops at the first non-digit.
std::int64_t Int(const FieldValue& v) {
  if (std::holds_alternative<std::int64_t>(v)) return std::get<std::int64_t>(v);
  try {
    return std::stoll(std::get<std::string>(v));
  } catch (...) {
    return 0;
  }
}

// Gives the column names joined by ", ", as in "uid, station, board_no, …", for both the INSERT
// and the SELECT lists.
std::string Names(const std::vector<Column>& columns) {
  std::string out;
  for (const Column& c : columns) out += (out.empty() ? "" : ", ") + std::string(c.name);
  return out;
}

// For n = 3 this gives "$1, $2, $3", the numbering that both SQLite and PostgreSQL bind by index.
std::string Placeholders(std::size_t n) {
  std::string out;
  for (std::size_t i = 1; i <= n; ++i) out += (i > 1 ? ", $" : "$") + std::to_string(i);
  return out;
}

// The first column's whole definition comes from `first`, so its name in `columns` is not used.
// Each later column is NOT NULL with a default of 0 or '' by its integer flag, and each is
// preceded by ",\n  ".
std::string Definitions(const std::vector<Column>& columns, const std::string& first) {
  std::string out;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    out += i == 0 ? first
                  : ",\n  " + std::string(columns[i].name) +
                        (columns[i].integer ? " BIGINT NOT NULL DEFAULT 0"
                                            : " TEXT NOT NULL DEFAULT ''");
  }
  return out;
}

}  // namespace

// The order here is the row layout that BoardFields produces and BoardFromFields reads back. The
// function-local static is built once on the first call.
const std::vector<Column>& BoardColumns() {
  static const std::vector<Column> columns = {{"uid", false},
                                              {"station", false},
                                              {"board_no", true},
                                              {"serial", false},
                                              {"started_at", false},
                                              {"finished_at", false},
                                              {"result", false},
                                              {"step", false},
                                              {"reason", false},
                                              {"cause", false},
                                              {"image", false},
                                              {"expected_version", false},
                                              {"expected_checksum", false},
                                              {"loader", false},
                                              {"version_before", false},
                                              {"version_after", false},
                                              {"checksum_after", false},
                                              {"model", false},
                                              {"updated", true},
                                              {"retries", true},
                                              {"config", false},
                                              {"calibration_reset", true},
                                              {"autotest", false},
                                              {"transfer_ms", true},
                                              {"boot_ms", true},
                                              {"autotest_ms", true},
                                              {"total_ms", true},
                                              {"own_ms", true}};
  return columns;
}

const std::vector<Column>& LampRangeColumns() {
  static const std::vector<Column> columns = {
      {"uid", false},      {"axis", false}, {"side", false},       {"first_lamp", true},
      {"last_lamp", true}, {"board", true}, {"board_first", true}, {"board_last", true}};
  return columns;
}

// The result is stored as its name text, and the three booleans as 0 or 1.
std::vector<FieldValue> BoardFields(const BoardRecord& r) {
  return {r.uid,
          r.station,
          r.boardNo,
          r.serial,
          r.startedAt,
          r.finishedAt,
          ResultName(r.result),
          r.step,
          r.reason,
          r.cause,
          r.image,
          r.expectedVersion,
          r.expectedChecksum,
          r.loader,
          r.versionBefore,
          r.versionAfter,
          r.checksumAfter,
          r.model,
          std::int64_t{r.updated},
          std::int64_t{r.retries},
          r.config,
          std::int64_t{r.calibrationReset},
          r.autotest,
          r.transferMs,
          r.bootMs,
          r.autotestMs,
          r.totalMs,
          r.ownMs};
}

// Reads the values by position in BoardColumns order, as Statement::Row(BoardColumns()) yields
// them.
BoardRecord BoardFromFields(const std::vector<FieldValue>& f) {
  BoardRecord r;
  std::size_t i = 0;
  r.uid = Text(f[i++]);
  r.station = Text(f[i++]);
  r.boardNo = Int(f[i++]);
  r.serial = Text(f[i++]);
  r.startedAt = Text(f[i++]);
  r.finishedAt = Text(f[i++]);
  // Result text that ParseResult does not accept is read as a failed board.
  r.result = ParseResult(Text(f[i++])).value_or(BoardResult::kFail);
  r.step = Text(f[i++]);
  r.reason = Text(f[i++]);
  r.cause = Text(f[i++]);
  r.image = Text(f[i++]);
  r.expectedVersion = Text(f[i++]);
  r.expectedChecksum = Text(f[i++]);
  r.loader = Text(f[i++]);
  r.versionBefore = Text(f[i++]);
  r.versionAfter = Text(f[i++]);
  r.checksumAfter = Text(f[i++]);
  r.model = Text(f[i++]);
  // Any nonzero value counts as true.
  r.updated = Int(f[i++]) != 0;
  r.retries = static_cast<int>(Int(f[i++]));
  r.config = Text(f[i++]);
  r.calibrationReset = Int(f[i++]) != 0;
  r.autotest = Text(f[i++]);
  r.transferMs = Int(f[i++]);
  r.bootMs = Int(f[i++]);
  r.autotestMs = Int(f[i++]);
  r.totalMs = Int(f[i++]);
  r.ownMs = Int(f[i++]);
  return r;
}

std::vector<FieldValue> LampRangeFields(const std::string& uid, const LampRange& l) {
  return {uid,
          std::string(1, l.axis),
          std::string(1, l.side),
          std::int64_t{l.firstLamp},
          std::int64_t{l.lastLamp},
          std::int64_t{l.board},
          std::int64_t{l.boardFirst},
          std::int64_t{l.boardLast}};
}

// Index 0, the board's uid, is skipped: the caller has already used it to find the board.
LampRange LampRangeFromFields(const std::vector<FieldValue>& f) {
  LampRange l;
  const std::string axis = Text(f[1]), side = Text(f[2]);
  // An empty axis text becomes 'X', and an empty side text becomes 'S'.
  l.axis = axis.empty() ? 'X' : axis[0];
  l.side = side.empty() ? 'S' : side[0];
  l.firstLamp = static_cast<int>(Int(f[3]));
  l.lastLamp = static_cast<int>(Int(f[4]));
  l.board = static_cast<int>(Int(f[5]));
  l.boardFirst = static_cast<int>(Int(f[6]));
  l.boardLast = static_cast<int>(Int(f[7]));
  return l;
}

// ON CONFLICT (uid) DO NOTHING makes the insert of a uid already stored change zero rows.
// SqliteStore::Add checks the change count to see this.
std::string InsertBoardSql() {
  return "INSERT INTO boards (" + Names(BoardColumns()) + ") VALUES (" +
         Placeholders(BoardColumns().size()) + ") ON CONFLICT (uid) DO NOTHING";
}

std::string InsertLampRangeSql() {
  return "INSERT INTO lamp_ranges (" + Names(LampRangeColumns()) + ") VALUES (" +
         Placeholders(LampRangeColumns().size()) + ")";
}

// Each placeholder is numbered from params.size() after its push. With only a station, the filter
// is "station = $1". With both filters, since is $1 and station is $2.
std::string SelectBoardsSql(const std::optional<std::string>& since,
                            const std::optional<std::string>& station,
                            std::vector<std::string>& params) {
  params.clear();
  std::string sql = "SELECT " + Names(BoardColumns()) + " FROM boards";
  std::string where;
  if (since) {
    params.push_back(*since);
    where += "started_at >= $" + std::to_string(params.size());
  }
  if (station) {
    params.push_back(*station);
    where +=
        (where.empty() ? "" : " AND ") + std::string("station = $") + std::to_string(params.size());
  }
  if (!where.empty()) sql += " WHERE " + where;
  // Oldest first. Boards that start at the same moment are ordered by station, then by board
  // number.
  return sql + " ORDER BY started_at, station, board_no";
}

std::string SelectLampRangesSql() {
  // Returns every range of every board. The loader drops the rows whose uid is not among the
  // boards it selected.
  return "SELECT " + Names(LampRangeColumns()) + " FROM lamp_ranges ORDER BY uid, first_lamp";
}

const std::vector<Migration>& Migrations() {
  // An immediately invoked lambda fills the static list once. The entries must stay in ascending
  // version order.
  static const std::vector<Migration> migrations = [] {
    std::vector<Migration> m;
    m.push_back(
        {1,
         {"CREATE TABLE boards (\n  " + Definitions(BoardColumns(), "uid TEXT PRIMARY KEY") + "\n)",
          "CREATE INDEX boards_started ON boards (started_at)",
          "CREATE INDEX boards_station ON boards (station, board_no)",
          "CREATE TABLE lamp_ranges (\n  " +
              Definitions(LampRangeColumns(), "uid TEXT NOT NULL REFERENCES boards (uid)") + "\n)",
          "CREATE INDEX lamp_ranges_uid ON lamp_ranges (uid)"},
         false});
    // The records a station still owes its line's server, in the order they were made.
    m.push_back({2,
                 {"CREATE TABLE outbox (\n  seq INTEGER PRIMARY KEY,\n"
                  "  uid TEXT NOT NULL UNIQUE REFERENCES boards (uid)\n)"},
                 true});
    return m;
  }();
  return migrations;
}

// The version of the last migration, so the list must be non-empty and end on the highest version.
int LatestSchemaVersion() {
  return Migrations().back().version;
}

}  // namespace ostrel::records
