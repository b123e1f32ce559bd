// The records' schema, the same in every store: the columns of a board and of its failing lamp
// ranges, a record as a row of values and back, the statements that read and write them
// (with numbered parameters, which SQLite and PostgreSQL both bind), and the migrations that
// bring a database from any earlier schema version to this one.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "records/board_record.h"

namespace ostrel::records {

using FieldValue = std::variant<std::int64_t, std::string>;

struct Column {
  const char* name;
  bool integer;
};

const std::vector<Column>& BoardColumns();
const std::vector<Column>& LampRangeColumns();  // the first is the board's uid

// In BoardColumns() order; the lamp ranges are rows of their own.
std::vector<FieldValue> BoardFields(const BoardRecord& record);
BoardRecord BoardFromFields(const std::vector<FieldValue>& fields);
// In LampRangeColumns() order.
std::vector<FieldValue> LampRangeFields(const std::string& uid, const LampRange& range);
LampRange LampRangeFromFields(const std::vector<FieldValue>& fields);

// INSERT of a board that leaves an existing uid alone, and of a lamp range.
std::string InsertBoardSql();
std::string InsertLampRangeSql();
// SELECT of every board column, with "WHERE started_at >= $1" and/or "station = $n" as the
// filter asks, oldest first; `params` gets the values to bind.
std::string SelectBoardsSql(const std::optional<std::string>& since,
                            const std::optional<std::string>& station,
                            std::vector<std::string>& params);
std::string SelectLampRangesSql();  // every range, by uid

struct Migration {
  int version;  // the schema version after it
  std::vector<std::string> statements;
  bool localOnly;  // only in the station's own file (its outbox)
};
const std::vector<Migration>& Migrations();
int LatestSchemaVersion();

}  // namespace ostrel::records
