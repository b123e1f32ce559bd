// A line's shared records on a PostgreSQL server (libpq), in the same schema as the station's
// file. Every value goes as a bound parameter; the connection string's password is never part
// of a message.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "records/record_store.h"

struct pg_conn;

namespace ostrel::records {

class PostgresStore : public RecordStore {
 public:
  // Connects (giving up after `connectTimeoutS` seconds unless the string says otherwise) and
  // brings the schema up to date; null with *error when the server cannot be reached or holds a
  // newer schema.
  static std::unique_ptr<PostgresStore> Open(const std::string& location, std::string* error,
                                             int connectTimeoutS = 5);
  ~PostgresStore() override;

  bool Add(const BoardRecord& record, std::string* error) override;
  bool Load(const RecordFilter& filter, std::vector<BoardRecord>& out, std::string* error) override;
  bool NextBoardNumber(const std::string& station, std::int64_t& out, std::string* error) override;
  std::string Describe() const override { return shown_; }

  // The connection is still good (false after the server went away).
  bool Connected() const;

 private:
  PostgresStore(pg_conn* conn, std::string shown) : conn_(conn), shown_(std::move(shown)) {}
  bool Migrate(std::string* error);
  std::string Error(const std::string& what) const;

  pg_conn* conn_;
  std::string shown_;
};

}  // namespace ostrel::records
