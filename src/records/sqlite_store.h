// The station's own record file: SQLite in WAL mode, one transaction per board, so that a
// station killed or cut from power mid-board keeps every earlier record and opens again. With
// an outbox, each record is also queued for the line's server in the same transaction.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "records/record_store.h"

struct sqlite3;

namespace ostrel::records {

class SqliteStore : public RecordStore {
 public:
  // Opens or creates the file (and its folder) and brings its schema up to date. Null with
  // *error (one line naming the path) for a file that is no records database, one of a newer
  // schema, or one that cannot be written.
  static std::unique_ptr<SqliteStore> Open(const std::string& path, std::string* error);
  ~SqliteStore() override;

  // From now on every record added is queued for the server as well.
  void QueueForServer(bool on) { queue_ = on; }

  bool Add(const BoardRecord& record, std::string* error) override;
  bool Load(const RecordFilter& filter, std::vector<BoardRecord>& out, std::string* error) override;
  bool NextBoardNumber(const std::string& station, std::int64_t& out, std::string* error) override;
  std::string Describe() const override { return path_; }

  // The oldest records still owed to the server, at most `limit`.
  bool Pending(std::size_t limit, std::vector<BoardRecord>& out, std::string* error);
  bool PendingCount(std::int64_t& out, std::string* error);
  // The server holds the record: it leaves the outbox.
  bool MarkSent(const std::string& uid, std::string* error);
  int SchemaVersion() const { return version_; }

 private:
  SqliteStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  bool Migrate(std::string* error);
  bool Exec(const std::string& sql, std::string* error);
  bool LoadWhere(const std::string& sql, const std::vector<std::string>& params,
                 std::vector<BoardRecord>& out, std::string* error);
  std::string Error(const std::string& what) const;

  sqlite3* db_;
  std::string path_;
  bool queue_ = false;
  int version_ = 0;
};

}  // namespace ostrel::records
