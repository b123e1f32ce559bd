#include "records/sqlite_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "hotkeys/temp_folder.h"
#include "record_fixture.h"
#include "records/schema.h"

namespace ostrel::records {
namespace {

using testing::TempFolder;

std::string JournalMode(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr);
  std::string mode;
  if (sqlite3_step(s) == SQLITE_ROW)
    mode = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  sqlite3_finalize(s);
  sqlite3_close(db);
  return mode;
}

TEST(SqliteStore, KeepsEveryFieldAndTheLampRangesOfEachBoard) {
  TempFolder dir;
  const std::string path = dir.File("sub/records.db");  // the folder is made as well
  std::string error;
  auto store = SqliteStore::Open(path, &error);
  ASSERT_TRUE(store) << error;
  EXPECT_EQ(store->SchemaVersion(), LatestSchemaVersion());
  const BoardRecord a = test::PassedBoard("line-1", 1);
  const BoardRecord b = test::LampFailedBoard("line-1", 2);
  BoardRecord c = test::PassedBoard("line-2", 1);
  c.serial = "it's \"quoted\"; DROP TABLE boards; --";  // a label is data, never SQL
  ASSERT_TRUE(store->Add(a, &error)) << error;
  ASSERT_TRUE(store->Add(b, &error)) << error;
  ASSERT_TRUE(store->Add(c, &error)) << error;
  // A record added again (an outbox sent it twice) is kept once.
  ASSERT_TRUE(store->Add(b, &error)) << error;

  store.reset();
  store = SqliteStore::Open(path, &error);
  ASSERT_TRUE(store) << error;
  EXPECT_EQ(JournalMode(path), "wal");
  std::vector<BoardRecord> all;
  ASSERT_TRUE(store->Load({}, all, &error)) << error;
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], a);
  EXPECT_EQ(all[1], c);  // oldest first: c started with board 1 of its station
  EXPECT_EQ(all[2], b);

  std::vector<BoardRecord> line1;
  ASSERT_TRUE(store->Load({.since = b.startedAt, .station = "line-1"}, line1, &error));
  ASSERT_EQ(line1.size(), 1u);
  EXPECT_EQ(line1[0].lampRanges, b.lampRanges);

  std::int64_t next = 0;
  ASSERT_TRUE(store->NextBoardNumber("line-1", next, &error));
  EXPECT_EQ(next, 3);
  ASSERT_TRUE(store->NextBoardNumber("line-3", next, &error));
  EXPECT_EQ(next, 1);
}

TEST(SqliteStore, RefusesWhatIsNoRecordsFileAndLeavesItAlone) {
  TempFolder dir;
  const std::string text = dir.Write("notes.db", std::string(4096, 'x'));
  std::string error;
  EXPECT_FALSE(SqliteStore::Open(text, &error));
  EXPECT_NE(error.find("notes.db"), std::string::npos) << error;
  EXPECT_EQ(TempFolder::Read(text), std::string(4096, 'x'));

  const std::string fifo = dir.File("fifo.db");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(SqliteStore::Open(fifo, &error));  // and does not block on it
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;

  EXPECT_FALSE(SqliteStore::Open(dir.Path(), &error));
}

TEST(SqliteStore, RefusesASchemaNewerThanItKnows) {
  TempFolder dir;
  const std::string path = dir.File("records.db");
  std::string error;
  ASSERT_TRUE(SqliteStore::Open(path, &error)) << error;
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, ("PRAGMA user_version = " + std::to_string(LatestSchemaVersion() + 1)).c_str(),
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_FALSE(SqliteStore::Open(path, &error));
  EXPECT_NE(error.find("schema version " + std::to_string(LatestSchemaVersion() + 1)),
            std::string::npos)
      << error;
}

TEST(SqliteStore, MigratesAnEarlierSchemaKeepingItsRecords) {
  TempFolder dir;
  const std::string path = dir.File("records.db");
  const BoardRecord old = test::LampFailedBoard("line-1", 7);
  // A file as the first schema left it, with one board in it.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  for (const std::string& sql : Migrations().front().statements) {
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, InsertBoardSql().c_str(), -1, &s, nullptr), SQLITE_OK);
  const auto fields = BoardFields(old);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (std::holds_alternative<std::int64_t>(fields[i])) {
      sqlite3_bind_int64(s, static_cast<int>(i + 1), std::get<std::int64_t>(fields[i]));
    } else {
      sqlite3_bind_text(s, static_cast<int>(i + 1), std::get<std::string>(fields[i]).c_str(), -1,
                        SQLITE_TRANSIENT);
    }
  }
  ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
  sqlite3_finalize(s);
  sqlite3_exec(db, "PRAGMA user_version = 1", nullptr, nullptr, nullptr);
  sqlite3_close(db);

  std::string error;
  auto store = SqliteStore::Open(path, &error);
  ASSERT_TRUE(store) << error;
  EXPECT_EQ(store->SchemaVersion(), LatestSchemaVersion());
  std::vector<BoardRecord> all;
  ASSERT_TRUE(store->Load({}, all, &error));
  ASSERT_EQ(all.size(), 1u);
  BoardRecord expected = old;
  expected.lampRanges.clear();  // stored by hand without its ranges
  EXPECT_EQ(all[0], expected);
  // The outbox the later schema brought works on the old file.
  store->QueueForServer(true);
  ASSERT_TRUE(store->Add(test::PassedBoard("line-1", 8), &error)) << error;
  std::int64_t owed = 0;
  ASSERT_TRUE(store->PendingCount(owed, &error));
  EXPECT_EQ(owed, 1);
}

TEST(SqliteStore, QueuesEachNewRecordForTheServerOnceUntilSent) {
  TempFolder dir;
  std::string error;
  auto store = SqliteStore::Open(dir.File("records.db"), &error);
  ASSERT_TRUE(store) << error;
  const BoardRecord kept = test::PassedBoard("s", 1);
  ASSERT_TRUE(store->Add(kept, &error));  // before the server was named: never owed
  store->QueueForServer(true);
  const BoardRecord a = test::PassedBoard("s", 2), b = test::LampFailedBoard("s", 3);
  ASSERT_TRUE(store->Add(a, &error));
  ASSERT_TRUE(store->Add(b, &error));
  ASSERT_TRUE(store->Add(b, &error));
  std::vector<BoardRecord> owed;
  ASSERT_TRUE(store->Pending(10, owed, &error)) << error;
  ASSERT_EQ(owed.size(), 2u);
  EXPECT_EQ(owed[0], a);
  EXPECT_EQ(owed[1], b);
  ASSERT_TRUE(store->MarkSent(a.uid, &error));
  ASSERT_TRUE(store->Pending(10, owed, &error));
  ASSERT_EQ(owed.size(), 1u);
  EXPECT_EQ(owed[0].uid, b.uid);
}

}  // namespace
}  // namespace ostrel::records
