// Where a station's records go: its own SQLite file always (one transaction per board), the
// line's PostgreSQL server through the outbox when one is named, and a JSON line per board in
// a report file when asked.
#pragma once

#include <memory>
#include <string>

#include "records/board_record.h"
#include "records/outbox.h"
#include "records/sqlite_store.h"

namespace ostrel::station {

class StationRecords {
 public:
  // `location`: a file path, "postgresql://…" (the station's own file is then `localPath`), or
  // "" for the default file. Null with *error when the file or the report cannot be used.
  static std::unique_ptr<StationRecords> Open(const std::string& location,
                                              const std::string& reportPath, std::string* error);
  ~StationRecords();

  bool Write(const records::BoardRecord& record, std::string* error);
  std::int64_t NextBoardNumber(const std::string& station);
  // "/home/line/.local/share/ostrel/records.db", "… → postgresql://line:****@db/records".
  std::string Describe() const;
  // Records still owed to the server (0 without one).
  std::int64_t Owed();
  // Waits at most `limit` for the server to hold every record; true when it does.
  bool Drain(std::chrono::milliseconds limit);
  records::OutboxForwarder* Forwarder() { return forwarder_.get(); }

 private:
  std::unique_ptr<records::SqliteStore> local_;
  std::unique_ptr<records::OutboxForwarder> forwarder_;
  std::string server_;
  int report_ = -1;
  std::string reportPath_;
};

}  // namespace ostrel::station
