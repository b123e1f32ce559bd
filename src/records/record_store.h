// Where board records are kept: the interface of the stores (an SQLite file on the station,
// a line's PostgreSQL server), the filter of a query, and opening a store by its name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/board_record.h"

namespace ostrel::records {

struct RecordFilter {
  std::optional<std::string> since;  // UTC text: boards started at or after it
  std::optional<std::string> station;
};

class RecordStore {
 public:
  virtual ~RecordStore() = default;
  // Stores the record whole in one transaction, or nothing; a record whose uid is already
  // there is left as it is (true: it is stored). False with *error.
  virtual bool Add(const BoardRecord& record, std::string* error) = 0;
  // The records that pass the filter, oldest first.
  virtual bool Load(const RecordFilter& filter, std::vector<BoardRecord>& out,
                    std::string* error) = 0;
  // The number the station's next board gets: one past its highest.
  virtual bool NextBoardNumber(const std::string& station, std::int64_t& out,
                               std::string* error) = 0;
  // The store for messages: a path, or a server's address with its password masked.
  virtual std::string Describe() const = 0;
};

// A PostgreSQL connection string ("postgresql://" or "postgres://"): else it names a file.
bool IsServerLocation(const std::string& location);

// The same text with the password (in the user part or a password= parameter) as "****".
std::string MaskPassword(const std::string& location);

// $XDG_DATA_HOME/ostrel/records.db, or ~/.local/share/ostrel/records.db; "" when neither
// XDG_DATA_HOME nor HOME is set.
std::string DefaultRecordsPath();

}  // namespace ostrel::records
