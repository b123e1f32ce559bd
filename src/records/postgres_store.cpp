/*
 * Stores and reads board records on a PostgreSQL server through libpq, taking its SQL and column
 * lists from the shared schema code. Open connects, silences notices and runs Migrate before it
 * returns the store, so the other methods meet the current schema. Add writes a board and its lamp
 * ranges in one transaction. Load reads boards and ranges from one snapshot and joins them by uid.
 * libpq's multi-line messages are folded into one line that starts with the masked location.
 */
#include "records/postgres_store.h"

#include <libpq-fe.h>

#include <map>

#include "records/schema.h"

namespace ostrel::records {
namespace {

// Serialises schema changes of stations that meet a fresh database at the same moment.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7311042021)";

// Owns one PGresult and clears it when it goes out of scope, early returns included; Ok takes both
// command success and row-returning success.
struct Result {
  PGresult* r;
  explicit Result(PGresult* result) : r(result) {}
  ~Result() { PQclear(r); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  bool Ok() const {
    const ExecStatusType s = PQresultStatus(r);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
  }
};

std::string Text(const FieldValue& v) {
  return std::holds_alternative<std::string>(v) ? std::get<std::string>(v)
                                                : std::to_string(std::get<std::int64_t>(v));
}

// Runs `sql` with the values bound as text parameters.
PGresult* Run(PGconn* conn, const std::string& sql, const std::vector<std::string>& values) {
  std::vector<const char*> params;
  params.reserve(values.size());
  for (const std::string& v : values) params.push_back(v.c_str());
  // Parameter types are left null, so the server infers them from the statement; every value goes
  // as text, and an empty list passes a null array.
  return PQexecParams(conn, sql.c_str(), static_cast<int>(params.size()), nullptr,
                      params.empty() ? nullptr : params.data(), nullptr, nullptr, 0);
}

std::vector<std::string> Texts(const std::vector<FieldValue>& fields) {
  std::vector<std::string> out;
  out.reserve(fields.size());
  for (const FieldValue& f : fields) out.push_back(Text(f));
  return out;
}

// Every column arrives as text; integer columns are parsed with strtoll, so an empty value becomes
// 0. Values come in the order of columns.
std::vector<FieldValue> Row(PGresult* r, int row, const std::vector<Column>& columns) {
  std::vector<FieldValue> out;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string text = PQgetvalue(r, row, static_cast<int>(i));
    if (columns[i].integer) {
      out.emplace_back(static_cast<std::int64_t>(std::strtoll(text.c_str(), nullptr, 10)));
    } else {
      out.emplace_back(text);
    }
  }
  return out;
}

}  // namespace

std::unique_ptr<PostgresStore> PostgresStore::Open(const std::string& location, std::string* error,
                                                   int connectTimeoutS) {
  const std::string shown = MaskPassword(location);
  // The string's own settings come after the time-out, so they win.
  const std::string timeout = std::to_string(connectTimeoutS);
  const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* values[] = {timeout.c_str(), "ostrel", location.c_str(), nullptr};
  // The last argument makes libpq expand the dbname value, so location may be a URI or a key=value
  // string instead of a plain database name.
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) {
    std::string why = conn ? PQerrorMessage(conn) : "out of memory";
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    for (char& c : why) {
      if (c == '\n') c = ' ';
    }
    PQfinish(conn);
    if (error) *error = shown + ": cannot connect: " + why;
    return nullptr;
  }
  // The server's notices ("relation already exists, skipping") are no news to a station.
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  // When migration fails, store goes out of scope and closes the connection, and Open returns null
  // with Migrate's message.
  std::unique_ptr<PostgresStore> store(new PostgresStore(conn, shown));
  if (!store->Migrate(error)) return nullptr;
  return store;
}

PostgresStore::~PostgresStore() {
  PQfinish(conn_);
}

bool PostgresStore::Connected() const {
  return PQstatus(conn_) == CONNECTION_OK;
}

std::string PostgresStore::Error(const std::string& what) const {
  std::string why = PQerrorMessage(conn_);
  while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
  for (char& c : why) {
    if (c == '\n') c = ' ';
  }
  return shown_ + ": " + what + (why.empty() ? "" : ": " + why);
}

bool PostgresStore::Migrate(std::string* error) {
  const auto run = [&](const std::string& sql, const std::vector<std::string>& v = {}) {
    Result r(Run(conn_, sql, v));
    if (!r.Ok() && error) *error = Error("cannot run \"" + sql.substr(0, sql.find('\n')) + "\"");
    return r.Ok();
  };
  const auto rollback = [&] {
    Result r(PQexec(conn_, "ROLLBACK"));
    return false;
  };
  // Everything up to COMMIT is one transaction; the advisory lock is held until it ends, so a
  // second station waits and then reads the version the first one wrote.
  if (!run("BEGIN")) return false;
  if (!run(kMigrationLock) ||
      !run("CREATE TABLE IF NOT EXISTS ostrel_schema (version INTEGER NOT NULL)")) {
    return rollback();
  }
  int version = 0;
  {
    Result r(Run(conn_, "SELECT COALESCE(MAX(version), 0) FROM ostrel_schema", {}));
    if (!r.Ok() || PQntuples(r.r) != 1) {
      if (error) *error = Error("cannot read the schema version");
      return rollback();
    }
    // COALESCE makes an empty table read as version 0, so a fresh database gets every migration.
    version = std::atoi(PQgetvalue(r.r, 0, 0));
  }
  if (version > LatestSchemaVersion()) {
    if (error) {
      *error = shown_ + ": records of schema version " + std::to_string(version) +
               "; this ostrel knows up to " + std::to_string(LatestSchemaVersion());
    }
    return rollback();
  }
  const int before = version;
  for (const Migration& m : Migrations()) {
    if (m.version <= version) continue;
    // A localOnly migration runs nothing here but its version is still taken: with the server at 2
    // and migrations 3 (local only) and 4, only the statements of 4 run and the version becomes 4.
    if (!m.localOnly) {
      for (const std::string& sql : m.statements) {
        if (!run(sql)) return rollback();
      }
    }
    version = m.version;
  }
  // The table holds a single row, emptied and written again only when some migration ran.
  if (version != before) {
    if (!run("DELETE FROM ostrel_schema") ||
        !run("INSERT INTO ostrel_schema (version) VALUES ($1)", {std::to_string(version)})) {
      return rollback();
    }
  }
  // A failed COMMIT rolls back and returns false; a successful one returns true without reaching
  // rollback.
  return run("COMMIT") || rollback();
}

bool PostgresStore::Add(const BoardRecord& record, std::string* error) {
  const auto fail = [&](const std::string& what) {
    if (error) *error = Error(what);
    Result r(PQexec(conn_, "ROLLBACK"));
    return false;
  };
  {
    Result begin(PQexec(conn_, "BEGIN"));
    if (!begin.Ok()) return fail("cannot start a transaction");
  }
  Result board(Run(conn_, InsertBoardSql(), Texts(BoardFields(record))));
  if (!board.Ok()) return fail("cannot store board " + std::to_string(record.boardNo));
  // 0: the record came before (sent again after its outbox entry outlived the send).
  if (std::string(PQcmdTuples(board.r)) == "1") {
    for (const LampRange& range : record.lampRanges) {
      Result lamp(Run(conn_, InsertLampRangeSql(), Texts(LampRangeFields(record.uid, range))));
      if (!lamp.Ok())
        return fail("cannot store the lamp ranges of board " + std::to_string(record.boardNo));
    }
  }
  Result commit(PQexec(conn_, "COMMIT"));
  if (!commit.Ok()) return fail("cannot commit board " + std::to_string(record.boardNo));
  return true;
}

bool PostgresStore::Load(const RecordFilter& filter, std::vector<BoardRecord>& out,
                         std::string* error) {
  out.clear();
  std::vector<std::string> params;
  const std::string sql = SelectBoardsSql(filter.since, filter.station, params);
  // REPEATABLE READ gives both SELECTs the same snapshot, so the ranges read belong to the same
  // state as the boards read.
  Result begin(PQexec(conn_, "BEGIN ISOLATION LEVEL REPEATABLE READ"));
  Result boards(Run(conn_, sql, params));
  if (!boards.Ok()) {
    if (error) *error = Error("cannot read the records");
    Result r(PQexec(conn_, "ROLLBACK"));
    return false;
  }
  // Maps each uid to its index in out, so ranges attach in one pass; a range whose board is not in
  // out finds no entry and is dropped.
  std::map<std::string, std::size_t> byUid;
  for (int i = 0; i < PQntuples(boards.r); ++i) {
    out.push_back(BoardFromFields(Row(boards.r, i, BoardColumns())));
    byUid[out.back().uid] = out.size() - 1;
  }
  Result ranges(Run(conn_, SelectLampRangesSql(), {}));
  if (!ranges.Ok()) {
    if (error) *error = Error("cannot read the lamp ranges");
    out.clear();
    Result r(PQexec(conn_, "ROLLBACK"));
    return false;
  }
  for (int i = 0; i < PQntuples(ranges.r); ++i) {
    const auto row = Row(ranges.r, i, LampRangeColumns());
    const auto it = byUid.find(std::get<std::string>(row[0]));
    if (it != byUid.end()) out[it->second].lampRanges.push_back(LampRangeFromFields(row));
  }
  Result commit(PQexec(conn_, "COMMIT"));
  return true;
}

bool PostgresStore::NextBoardNumber(const std::string& station, std::int64_t& out,
                                    std::string* error) {
  // With no board yet for the station, MAX is NULL, COALESCE makes it 0 and the next number is 1;
  // with boards 1 to 41 it is 42.
  Result r(Run(conn_, "SELECT COALESCE(MAX(board_no), 0) + 1 FROM boards WHERE station = $1",
               {station}));
  if (!r.Ok() || PQntuples(r.r) != 1) {
    if (error) *error = Error("cannot read the last board number");
    return false;
  }
  out = std::strtoll(PQgetvalue(r.r, 0, 0), nullptr, 10);
  return true;
}

}  // namespace ostrel::records
