#include "records/sqlite_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "records/schema.h"

namespace ostrel::records {
namespace {

// One prepared statement, finalised when it goes.
class Statement {
 public:
  // When preparing fails, ok_ stays false. Callers check Ok() before they bind or step.
  Statement(sqlite3* db, const std::string& sql) {
    ok_ = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s_, nullptr) ==
          SQLITE_OK;
  }
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Ok() const { return ok_; }
  // SQLITE_TRANSIENT makes SQLite copy the text, so the bound value may be a temporary that dies
  // before Step.
  bool Bind(int index, const FieldValue& v) {
    if (std::holds_alternative<std::int64_t>(v)) {
      return sqlite3_bind_int64(s_, index, std::get<std::int64_t>(v)) == SQLITE_OK;
    }
    const std::string& text = std::get<std::string>(v);
    return sqlite3_bind_text(s_, index, text.data(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
  }
  // Values are bound in order, so values[0] goes to $1.
  bool BindAll(const std::vector<FieldValue>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (!Bind(static_cast<int>(i + 1), values[i])) return false;
    }
    return true;
  }
  int Step() { return sqlite3_step(s_); }
  // A NULL text column becomes "", because sqlite3_column_text returns null for NULL. A NULL
  // integer column reads as 0.
  std::vector<FieldValue> Row(const std::vector<Column>& columns) const {
    std::vector<FieldValue> row;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const int c = static_cast<int>(i);
      if (columns[i].integer) {
        row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(s_, c)));
      } else {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
        row.emplace_back(std::string(text ? text : ""));
      }
    }
    return row;
  }
  std::int64_t Int(int column) const { return sqlite3_column_int64(s_, column); }

 private:
  sqlite3_stmt* s_ = nullptr;
  bool ok_ = false;
};

}  // namespace

std::unique_ptr<SqliteStore> SqliteStore::Open(const std::string& path, std::string* error) {
  // Every message is prefixed with the path. The returned nullptr converts to the empty
  // unique_ptr.
  const auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return nullptr;
  };
  if (path.empty()) return fail("no records file");
  // A FIFO or a device would block or be written into: only a regular file is a database.
  struct stat st {};
  // A file that does not exist yet is fine: its folder is created here, and sqlite3_open_v2
  // creates the file. Any other stat error, such as a denied permission, fails with strerror.
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  } else if (errno == ENOENT) {
    std::error_code ec;
    const auto parent = std::filesystem::path(path).parent_path();
    // A bare file name has no parent folder part, so it is opened in the working directory.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (ec) return fail(ec.message());
  } else {
    return fail(std::strerror(errno));
  }
  sqlite3* db = nullptr;
  // NOMUTEX puts the connection in multi-thread mode, so it must not be used by two threads at the
  // same time.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    // sqlite3_open_v2 can return a handle even when it fails. That handle carries the error
    // message and must still be closed.
    const std::string why = db ? sqlite3_errmsg(db) : "cannot open";
    sqlite3_close(db);
    return fail(why);
  }
  // From here on the store owns db, and its destructor closes it on every later failure.
  std::unique_ptr<SqliteStore> store(new SqliteStore(db, path));
  // Another connection's lock is waited on for up to 5000 ms before a call fails as busy.
  sqlite3_busy_timeout(db, 5000);
  std::string why;
  // WAL: a reader (the records command, the outbox) never stops the station writing, and a
  // record is in the file once its commit returns. FULL: also after a power cut.
  if (!store->Exec("PRAGMA journal_mode=WAL", &why) ||
      !store->Exec("PRAGMA synchronous=FULL", &why) ||
      !store->Exec("PRAGMA foreign_keys=ON", &why) || !store->Migrate(&why)) {
    // why already names the path, because it was built by Error.
    if (error) *error = why;
    return nullptr;
  }
  return store;
}

SqliteStore::~SqliteStore() {
  sqlite3_close(db_);
}

std::string SqliteStore::Error(const std::string& what) const {
  std::string message = sqlite3_errmsg(db_);
  // SQLITE_NOTADB means the file exists but is not a database, so the message says so in the
  // records' own terms.
  if (sqlite3_errcode(db_) == SQLITE_NOTADB) message = "not a records database (" + message + ")";
  return path_ + ": " + what + ": " + message;
}

// SQLite's own message is freed and replaced by Error, which reads sqlite3_errmsg. Only the first
// line of the SQL is quoted, so a table creation shows as "CREATE TABLE boards (".
bool SqliteStore::Exec(const std::string& sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
  sqlite3_free(message);
  if (error) *error = Error("cannot run \"" + sql.substr(0, sql.find('\n')) + "\"");
  return false;
}

bool SqliteStore::Migrate(std::string* error) {
  // IMMEDIATE takes the write lock before user_version is read, so two processes opening the same
  // new file cannot both apply migration 1.
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  const auto rollback = [&] {
    Exec("ROLLBACK", nullptr);
    return false;
  };
  Statement read(db_, "PRAGMA user_version");
  if (!read.Ok() || read.Step() != SQLITE_ROW) {
    if (error) *error = Error("cannot read the schema version");
    return rollback();
  }
  // A new file reads 0 here, so every migration runs on it.
  int version = static_cast<int>(read.Int(0));
  if (version > LatestSchemaVersion()) {
    if (error) {
      *error = path_ + ": records of schema version " + std::to_string(version) +
               "; this ostrel knows up to " + std::to_string(LatestSchemaVersion());
    }
    return rollback();
  }
  // Local-only migrations run here too. A file at version 1 gets only the outbox statements and
  // ends at version 2.
  for (const Migration& m : Migrations()) {
    if (m.version <= version) continue;
    for (const std::string& sql : m.statements) {
      if (!Exec(sql, error)) return rollback();
    }
    version = m.version;
  }
  // The version is written inside the same transaction, so a failure leaves both the tables and
  // the version as they were.
  if (!Exec("PRAGMA user_version = " + std::to_string(version), error)) return rollback();
  if (!Exec("COMMIT", error)) return rollback();
  version_ = version;
  return true;
}

bool SqliteStore::Add(const BoardRecord& record, std::string* error) {
  // The write lock is taken up front, so the board, its ranges and its outbox row are committed
  // together or not at all.
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  const auto fail = [&](const std::string& what) {
    if (error) *error = Error(what);
    Exec("ROLLBACK", nullptr);
    return false;
  };
  Statement board(db_, InsertBoardSql());
  if (!board.Ok() || !board.BindAll(BoardFields(record)) || board.Step() != SQLITE_DONE) {
    return fail("cannot store board " + std::to_string(record.boardNo));
  }
  // A uid already there: the earlier copy stands, ranges and all.
  if (sqlite3_changes(db_) == 1) {
    for (const LampRange& range : record.lampRanges) {
      Statement lamp(db_, InsertLampRangeSql());
      if (!lamp.Ok() || !lamp.BindAll(LampRangeFields(record.uid, range)) ||
          lamp.Step() != SQLITE_DONE) {
        return fail("cannot store the lamp ranges of board " + std::to_string(record.boardNo));
      }
    }
    if (queue_) {
      // The outbox uid is UNIQUE, and seq is an integer primary key, which records the order in
      // which boards were queued.
      Statement queue(db_, "INSERT INTO outbox (uid) VALUES ($1)");
      if (!queue.Ok() || !queue.Bind(1, record.uid) || queue.Step() != SQLITE_DONE) {
        return fail("cannot queue board " + std::to_string(record.boardNo) + " for the server");
      }
    }
  }
  // A failed COMMIT is rolled back, so the connection is not left inside an open transaction.
  if (!Exec("COMMIT", error)) {
    Exec("ROLLBACK", nullptr);
    return false;
  }
  return true;
}

bool SqliteStore::LoadWhere(const std::string& sql, const std::vector<std::string>& params,
                            std::vector<BoardRecord>& out, std::string* error) {
  out.clear();
  // One read transaction: the boards and their ranges from the same moment.
  if (!Exec("BEGIN", error)) return false;
  Statement boards(db_, sql);
  bool ok = boards.Ok();
  for (std::size_t i = 0; ok && i < params.size(); ++i) {
    // Each parameter is bound as text to $1, $2 and so on.
    ok = boards.Bind(static_cast<int>(i + 1), params[i]);
  }
  std::map<std::string, std::size_t> byUid;
  int step = SQLITE_DONE;
  // step keeps the last code, so a loop that ends on an error rather than on DONE fails the check
  // below.
  while (ok && (step = boards.Step()) == SQLITE_ROW) {
    out.push_back(BoardFromFields(boards.Row(BoardColumns())));
    // byUid maps each board's uid to its index in out, so each range row can find its board.
    byUid[out.back().uid] = out.size() - 1;
  }
  ok = ok && step == SQLITE_DONE;
  if (ok && !out.empty()) {
    Statement ranges(db_, SelectLampRangesSql());
    ok = ranges.Ok();
    while (ok && (step = ranges.Step()) == SQLITE_ROW) {
      const auto row = ranges.Row(LampRangeColumns());
      // row[0] is the uid, read as text because its column is not an integer column. The ranges
      // come ordered by uid and then by first lamp, so each board gets its ranges in lamp order.
      const auto it = byUid.find(std::get<std::string>(row[0]));
      if (it != byUid.end()) out[it->second].lampRanges.push_back(LampRangeFromFields(row));
    }
    ok = ok && step == SQLITE_DONE;
  }
  // On any error out is cleared, so the caller never sees a partial list.
  if (!ok) {
    if (error) *error = Error("cannot read the records");
    Exec("ROLLBACK", nullptr);
    out.clear();
    return false;
  }
  Exec("COMMIT", nullptr);
  return true;
}

bool SqliteStore::Load(const RecordFilter& filter, std::vector<BoardRecord>& out,
                       std::string* error) {
  std::vector<std::string> params;
  const std::string sql = SelectBoardsSql(filter.since, filter.station, params);
  return LoadWhere(sql, params, out, error);
}

bool SqliteStore::NextBoardNumber(const std::string& station, std::int64_t& out,
                                  std::string* error) {
  // COALESCE turns "no boards" into 0, so a new station's first board is 1, and a station whose
  // highest board is 41 gets 42.
  Statement s(db_, "SELECT COALESCE(MAX(board_no), 0) + 1 FROM boards WHERE station = $1");
  if (!s.Ok() || !s.Bind(1, station) || s.Step() != SQLITE_ROW) {
    if (error) *error = Error("cannot read the last board number");
    return false;
  }
  out = s.Int(0);
  return true;
}

bool SqliteStore::Pending(std::size_t limit, std::vector<BoardRecord>& out, std::string* error) {
  std::string sql = "SELECT ";
  for (const Column& c : BoardColumns()) {
    // "SELECT " is 7 characters, so only the first column gets a bare "b."; every later one gets
    // ", b.". The b. qualifier is needed because outbox also has a uid column.
    sql += (sql.size() > 7 ? ", b." : "b.") + std::string(c.name);
  }
  sql +=
      " FROM outbox o JOIN boards b ON b.uid = o.uid ORDER BY o.seq LIMIT " + std::to_string(limit);
  if (!LoadWhere(sql, {}, out, error)) return false;
  return true;
}

bool SqliteStore::PendingCount(std::int64_t& out, std::string* error) {
  Statement s(db_, "SELECT COUNT(*) FROM outbox");
  if (!s.Ok() || s.Step() != SQLITE_ROW) {
    if (error) *error = Error("cannot count the records owed to the server");
    return false;
  }
  out = s.Int(0);
  return true;
}

bool SqliteStore::MarkSent(const std::string& uid, std::string* error) {
  // Deleting a uid that is not in the outbox changes nothing, and the call still returns true.
  Statement s(db_, "DELETE FROM outbox WHERE uid = $1");
  if (!s.Ok() || !s.Bind(1, uid) || s.Step() != SQLITE_DONE) {
    if (error) *error = Error("cannot take a sent record off the outbox");
    return false;
  }
  return true;
}

}  // namespace ostrel::records
