#include "records/postgres_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "hotkeys/temp_folder.h"
#include "record_fixture.h"
#include "records/outbox.h"
#include "support/pg_server.h"
#include "support/wait_for.h"

namespace ostrel::records {
namespace {

using testing::PgDatabase;
using testing::TempFolder;

TEST(PostgresStore, KeepsTheSameRecordsAsTheStationsFile) {
  PgDatabase db;
  ASSERT_TRUE(db.Ok());
  std::string error;
  auto store = PostgresStore::Open(db.Url(), &error);
  ASSERT_TRUE(store) << error;
  const BoardRecord a = test::PassedBoard("line-1", 1);
  BoardRecord b = test::LampFailedBoard("line-1", 2);
  b.serial = "x'); DELETE FROM boards; --";
  ASSERT_TRUE(store->Add(a, &error)) << error;
  ASSERT_TRUE(store->Add(b, &error)) << error;
  ASSERT_TRUE(store->Add(b, &error)) << error;  // kept once
  // A second station meets the schema already there.
  auto other = PostgresStore::Open(db.Url(), &error);
  ASSERT_TRUE(other) << error;
  std::vector<BoardRecord> all;
  ASSERT_TRUE(other->Load({}, all, &error)) << error;
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], a);
  EXPECT_EQ(all[1], b);
  std::int64_t next = 0;
  ASSERT_TRUE(other->NextBoardNumber("line-1", next, &error));
  EXPECT_EQ(next, 3);
}

TEST(PostgresStore, AnUnreachableServerIsOneLineWithoutThePassword) {
  TempFolder dir;
  std::string error;
  EXPECT_FALSE(
      PostgresStore::Open("postgresql://line:s3cr3t@/records?host=" + dir.Path(), &error, 1));
  EXPECT_NE(error.find("cannot connect"), std::string::npos) << error;
  EXPECT_EQ(error.find("s3cr3t"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

TEST(Outbox, RecordsWaitWhileTheServerIsAwayAndArriveOnceEach) {
  TempFolder dir;
  testing::PrivatePgServer server;
  ASSERT_TRUE(server.Ok());
  std::string error;
  auto local = SqliteStore::Open(dir.File("station.db"), &error);
  ASSERT_TRUE(local) << error;
  local->QueueForServer(true);
  Outbox outbox(server.Url(), 2);

  ASSERT_TRUE(local->Add(test::PassedBoard("s", 1), &error));
  ForwardResult r = outbox.Forward(*local);
  EXPECT_EQ(r.sent, 1) << r.error;
  ASSERT_TRUE(server.Halt());
  for (int i = 2; i <= 4; ++i) ASSERT_TRUE(local->Add(test::LampFailedBoard("s", i), &error));
  r = outbox.Forward(*local);
  EXPECT_EQ(r.sent, 0);
  EXPECT_EQ(r.left, 3);
  EXPECT_FALSE(r.error.empty());
  ASSERT_TRUE(server.Resume());
  // A send that reached the server but not the outbox (a crash in between) comes again.
  std::vector<BoardRecord> owed;
  ASSERT_TRUE(local->Pending(1, owed, &error));
  auto direct = PostgresStore::Open(server.Url(), &error);
  ASSERT_TRUE(direct) << error;
  ASSERT_TRUE(direct->Add(owed[0], &error));
  r = outbox.Forward(*local);
  EXPECT_EQ(r.sent, 3) << r.error;
  EXPECT_EQ(r.left, 0);
  std::vector<BoardRecord> there;
  ASSERT_TRUE(direct->Load({}, there, &error));
  ASSERT_EQ(there.size(), 4u);
  for (std::size_t i = 0; i < there.size(); ++i)
    EXPECT_EQ(there[i].boardNo, static_cast<int>(i) + 1);
  EXPECT_EQ(there[3].lampRanges.size(), 1u);
}

// Eight stations on one server, which goes away mid-shift and comes back: every record there
// once, none lost.
TEST(Outbox, EightStationsWritingAtOnceThroughAServerStop) {
  TempFolder dir;
  testing::PrivatePgServer server;
  ASSERT_TRUE(server.Ok());
  constexpr int kStations = 8, kBoards = 40;
  std::vector<std::unique_ptr<OutboxForwarder>> forwarders;
  std::vector<std::thread> stations;
  std::atomic<int> written{0};
  std::atomic<bool> failed{false};
  for (int s = 0; s < kStations; ++s) {
    const std::string file = dir.File("station-" + std::to_string(s) + ".db");
    forwarders.push_back(
        std::make_unique<OutboxForwarder>(file, server.Url(), std::chrono::milliseconds(50)));
  }
  for (int s = 0; s < kStations; ++s) {
    stations.emplace_back([&, s] {
      std::string error;
      auto local = SqliteStore::Open(dir.File("station-" + std::to_string(s) + ".db"), &error);
      if (!local) {
        failed = true;
        return;
      }
      local->QueueForServer(true);
      for (int b = 1; b <= kBoards; ++b) {
        if (!local->Add(test::PassedBoard("station-" + std::to_string(s), b), &error)) {
          failed = true;
          return;
        }
        ++written;
        forwarders[s]->Wake();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ASSERT_TRUE(testing::WaitFor([&] { return written >= kStations * kBoards / 3; }));
  ASSERT_TRUE(server.Halt());
  ASSERT_TRUE(testing::WaitFor([&] { return written >= 2 * kStations * kBoards / 3; }));
  ASSERT_TRUE(server.Resume());
  for (std::thread& t : stations) t.join();
  ASSERT_FALSE(failed);
  for (auto& f : forwarders) {
    f->Wake();
    EXPECT_TRUE(f->Drain(std::chrono::seconds(30))) << f->Last().error;
  }
  std::string error;
  auto store = PostgresStore::Open(server.Url(), &error);
  ASSERT_TRUE(store) << error;
  std::vector<BoardRecord> all;
  ASSERT_TRUE(store->Load({}, all, &error));
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kStations * kBoards));
  std::set<std::pair<std::string, std::int64_t>> boards;
  for (const BoardRecord& r : all) boards.insert({r.station, r.boardNo});
  EXPECT_EQ(boards.size(), static_cast<std::size_t>(kStations * kBoards));
}

}  // namespace
}  // namespace ostrel::records
