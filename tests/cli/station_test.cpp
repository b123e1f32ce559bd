// ostrel station and ostrel records as a production line runs them: exit statuses, labels
// from a scanner, the records and their summary, a line's server, and a station killed at any
// moment.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>

#include "cli_fixture.h"
#include "records/sqlite_store.h"
#include "support/pg_server.h"

namespace ostrel::clitest {
namespace {

using nlohmann::json;

class StationTest : public CliTest {
 protected:
  // A line whose boards leave soon after their result; `faults` as the profile's boardFaults.
  std::string Line(const std::string& faults = "[]", int leaveMs = 100) {
    const std::string path = Path("line.json");
    std::ofstream(path) << R"({"base": "board-line", "loaderRelease": 4869, "nextBoardAfterMs": )"
                        << leaveMs << R"(, "boardFaults": )" << faults << "}";
    return "virtual:" + path;
  }
  std::string Image() { return MakeImage("fw.bin", {"--release", "0x1305", "--version", "4402"}); }

  // ostrel with standard input from `labels` (one a line), as a scanner types ahead.
  bool StartWithLabels(ChildProcess& child, const std::vector<std::string>& labels,
                       const std::vector<std::string>& args) {
    const std::string file = Path("labels.txt");
    std::ofstream out(file);
    for (const std::string& l : labels) out << l << "\n";
    out.close();
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" < " + file, kOstrel};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string error;
    const bool started = child.Start(argv, Env(), &error);
    EXPECT_TRUE(started) << error;
    return started;
  }

  std::vector<records::BoardRecord> Stored(const std::string& db) {
    std::string error;
    auto store = records::SqliteStore::Open(db, &error);
    EXPECT_TRUE(store) << error;
    std::vector<records::BoardRecord> all;
    if (store) {
      EXPECT_TRUE(store->Load({}, all, &error)) << error;
    }
    return all;
  }
};

TEST_F(StationTest, BadArgumentsAndFilesAreStatusTwoAndTouchNoBoard) {
  const std::string image = Image();
  const std::string db = Path("records.db");
  std::ofstream(Path("short.bin")) << "not an image";
  const std::vector<std::vector<std::string>> cases = {
      {"station"},
      {"station", "--image", Path("missing.bin")},
      {"station", "--image", Path("short.bin")},
      {"station", "--image", image, "--serial", "maybe"},
      {"station", "--image", image, "--boards", "-1"},
      {"station", "--image", image, "--expect-version", "44.2"},
      {"station", "--image", image, "--records", Path("")},
      {"station", "--image", image, "--config", Path("FirmCfg.ini")},
      {"records", "--records", Path("none.db")},
      {"records", "--records", db, "--since", "yesterday"},
  };
  for (const auto& args : cases) {
    std::vector<std::string> full{"--frame", Line()};
    full.insert(full.end(), args.begin(), args.end());
    if (args[0] == "station") full.insert(full.end(), {"--records", db});
    const ChildResult r = Ostrel(full);
    EXPECT_EQ(r.exitCode, 2) << Show(r);
    EXPECT_EQ(Lines(r.err).size(), 1u) << Show(r);
  }
  EXPECT_FALSE(std::filesystem::exists(db));  // nothing was recorded, nothing was made
}

TEST_F(StationTest, ExitStatusSaysWhetherEveryBoardPassed) {
  const std::string image = Image();
  ChildResult r = Ostrel({"--frame", Line(), "station", "--image", image, "--boards", "3",
                          "--records", Path("good.db"), "--station", "s1"});
  EXPECT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_NE(r.out.find("3 boards: 3 passed, 0 failed"), std::string::npos) << Show(r);

  r = Ostrel({"--frame", Line(R"([{"board": 2, "refuseImage": true}])"), "station", "--image",
              image, "--boards", "3", "--records", Path("bad.db"), "--report",
              Path("report.jsonl")});
  EXPECT_EQ(r.exitCode, 1) << Show(r);
  EXPECT_NE(r.out.find("board 2: FAIL at header: refused image 62"), std::string::npos) << Show(r);
  // The report holds the same records, one JSON line each.
  std::ifstream report(Path("report.jsonl"));
  std::vector<json> lines;
  for (std::string line; std::getline(report, line);) lines.push_back(json::parse(line));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1]["result"], "fail");
  EXPECT_EQ(lines[1]["step"], "header");
  EXPECT_EQ(lines[2]["boardNo"], 3);

  // A version the boards will not report is a failed verify on every board.
  r = Ostrel({"--frame", Line(), "station", "--image", image, "--boards", "1", "--expect-version",
              "4410", "--records", Path("bad.db")});
  EXPECT_EQ(r.exitCode, 1) << Show(r);
  EXPECT_NE(r.out.find("version after boot 4402, expected 4410"), std::string::npos) << Show(r);
}

TEST_F(StationTest, LabelsFromTheScannerGoIntoTheRecordsAndTheSummaryAddsUp) {
  const std::string image = Image();
  const std::string db = Path("records.db");
  ChildProcess station;
  ASSERT_TRUE(StartWithLabels(
      station, {"SN-0001", "SN-0002", "=cmd|' /C calc'!A0", "SN-0004"},
      // Each board stays on the line for its AutoTest.
      {"--frame",
       Line(R"([{"board": 3, "lamps": [{"axis": 0, "side": 1, "firstLamp": 68, "lastLamp": 72}]}])",
            3000),
       "station", "--image", image, "--serial", "ask", "--autotest", "--boards", "4", "--records",
       db, "--station", "s1"}));
  const ChildResult r = station.Wait(seconds(60));
  EXPECT_EQ(r.exitCode, 1) << Show(r);
  EXPECT_NE(r.out.find("board 3 =cmd|' /C calc'!A0: FAIL at autotest: AutoTest NG X_R Board-2"),
            std::string::npos)
      << Show(r);

  const ChildResult j = Ostrel({"records", "--records", db, "--json"});
  ASSERT_EQ(j.exitCode, 0) << Show(j);
  const json doc = json::parse(j.out);
  ASSERT_EQ(doc["boards"].size(), 4u);
  EXPECT_EQ(doc["boards"][0]["serial"], "SN-0001");
  EXPECT_EQ(doc["boards"][3]["serial"], "SN-0004");
  EXPECT_EQ(doc["summary"]["boards"], 4);
  EXPECT_EQ(doc["summary"]["passed"], 3);
  EXPECT_EQ(doc["summary"]["failed"], 1);
  EXPECT_DOUBLE_EQ(doc["summary"]["yieldPercent"].get<double>(), 75.0);
  ASSERT_EQ(doc["summary"]["lampRanges"].size(), 1u);
  EXPECT_EQ(doc["summary"]["lampRanges"][0]["range"], "X_R Board-2 lamps 5\u20139");
  EXPECT_GT(doc["summary"]["boardsPerHour"].get<double>(), 0.0);

  const ChildResult c = Ostrel({"records", "--records", db, "--csv", "--station", "s1"});
  ASSERT_EQ(c.exitCode, 0) << Show(c);
  const auto rows = Lines(c.out);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].rfind("uid,station,board_no,serial,", 0), 0u) << rows[0];
  // A label a spreadsheet would run as a formula stays text.
  EXPECT_NE(rows[3].find(",'=cmd|' /C calc'!A0,"), std::string::npos) << rows[3];
  EXPECT_NE(rows[3].find(",AutoTest NG X_R Board-2 lamps 5\u20139,"), std::string::npos) << rows[3];
  const ChildResult none = Ostrel({"records", "--records", db, "--station", "s2", "--json"});
  EXPECT_EQ(json::parse(none.out)["summary"]["boards"], 0) << Show(none);
}

// The product's configuration goes on each board and is read back after the frame restarted
// to take it; one the frame refuses is the board's failure, one outside its limits is refused
// before any board is touched.
TEST_F(StationTest, TheConfigurationIsWrittenAndReadBackOnEveryBoard) {
  const std::string image = Image();
  const ChildResult exported =
      Ostrel({"--frame", "virtual:4401", "config", "export", Path("frame.ini")});
  ASSERT_EQ(exported.exitCode, 0) << Show(exported);
  std::ifstream in(Path("frame.ini"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto with = [&](const std::string& key, const std::string& value) {
    std::string t = text;
    const std::size_t at = t.find("\n" + key + "=") + 1;
    t.replace(at, t.find('\n', at) - at, key + "=" + value);
    const std::string path = Path(key + value + ".ini");
    std::ofstream(path) << t;
    return path;
  };
  const std::string db = Path("records.db");
  ChildResult r = Ostrel({"--frame", Line("[]", 8000), "station", "--image", image, "--config",
                          with("XMang", "5"), "--boards", "2", "--records", db},
                         seconds(90));
  EXPECT_EQ(r.exitCode, 0) << Show(r);
  const auto stored = Stored(db);
  ASSERT_EQ(stored.size(), 2u);
  for (const auto& b : stored) EXPECT_EQ(b.config, "written and read back");

  r = Ostrel({"--frame", Line("[]", 8000), "station", "--image", image, "--config",
              with("PointNO", "30"), "--boards", "1", "--records", db},
             seconds(90));
  EXPECT_EQ(r.exitCode, 1) << Show(r);
  EXPECT_NE(r.out.find("board 3: FAIL at config: the write stopped"), std::string::npos) << Show(r);

  r = Ostrel({"--frame", Line(), "station", "--image", image, "--config", with("XMang", "900"),
              "--records", db});
  EXPECT_EQ(r.exitCode, 2) << Show(r);
  EXPECT_NE(r.err.find("XMang"), std::string::npos) << Show(r);
  EXPECT_EQ(Stored(db).size(), 3u) << "nothing was recorded for the refused file";
}

// Ctrl+C while the station waits for a board's label: nothing was done to the board, so
// nothing is recorded, and the station ends at once.
TEST_F(StationTest, AnInterruptBeforeTheBoardWasStartedRecordsNothing) {
  const std::string image = Image();
  const std::string fifo = Path("scanner");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ChildProcess station;
  std::vector<std::string> argv{"/bin/sh",         "-c",      "exec \"$0\" \"$@\" < " + fifo,
                                kOstrel,           "--frame", Line(),
                                "station",         "--image", image,
                                "--serial",        "ask",     "--records",
                                Path("records.db")};
  std::string error;
  ASSERT_TRUE(station.Start(argv, Env(), &error)) << error;
  const int scanner = ::open(fifo.c_str(), O_WRONLY);  // the scanner is there, and silent
  ASSERT_GE(scanner, 0);
  const auto deadline = std::chrono::steady_clock::now() + seconds(30);
  while (station.Out().find("board 1: scan its label") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    station.Pump(milliseconds(50));
  }
  ASSERT_NE(station.Out().find("board 1: scan its label"), std::string::npos) << station.Out();
  station.Signal(SIGINT);
  const ChildResult r = station.Wait(seconds(30));
  ::close(scanner);
  EXPECT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_NE(r.out.find("board 1: not started, no record"), std::string::npos) << Show(r);
  EXPECT_EQ(r.out.find("no more labels"), std::string::npos) << "it was the interrupt";
  EXPECT_NE(r.out.find("0 boards: 0 passed"), std::string::npos) << Show(r);
  EXPECT_TRUE(Stored(Path("records.db")).empty());
}

// The line's server: records reach it through the station's own file.
TEST_F(StationTest, RecordsReachTheLinesServerWithoutItsPasswordShown) {
  testing::PgDatabase db;
  ASSERT_TRUE(db.Ok());
  const std::string image = Image();
  // trust authentication ignores the password, which must still never be printed.
  std::string url = db.Url();
  url.replace(url.find("postgresql://"), 13, "postgresql://postgres:s3cr3t@");
  std::vector<std::string> env = Env();
  env.push_back("XDG_DATA_HOME=" + Path("data"));
  ChildProcess station;
  std::vector<std::string> argv{kOstrel,    "--frame", Line(),      "station", "--image",   image,
                                "--boards", "2",       "--records", url,       "--station", "s9"};
  std::string error;
  ASSERT_TRUE(station.Start(argv, env, &error)) << error;
  const ChildResult r = station.Wait(seconds(60));
  EXPECT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_EQ(r.out.find("s3cr3t"), std::string::npos) << Show(r);
  EXPECT_NE(r.out.find("postgres:****@"), std::string::npos) << Show(r);
  const ChildResult list = Ostrel({"records", "--records", url, "--json"});
  ASSERT_EQ(list.exitCode, 0) << Show(list);
  EXPECT_EQ(list.out.find("s3cr3t"), std::string::npos);
  const json doc = json::parse(list.out);
  EXPECT_EQ(doc["summary"]["boards"], 2);
  EXPECT_EQ(doc["boards"][1]["station"], "s9");
  // The station's own file has them too.
  EXPECT_EQ(Stored(Path("data") + "/ostrel/records.db").size(), 2u);
}

// Killed with SIGKILL at random moments of 50 boards: the file opens every time, holds every
// board that was finished once, and the next run goes on from there.
TEST_F(StationTest, KilledAtAnyMomentKeepsEveryFinishedBoardOnce) {
  const std::string image = Image();
  const std::string db = Path("records.db");
  constexpr int kBoards = 50;
  std::vector<std::string> labels;
  for (int i = 1; i <= kBoards; ++i) labels.push_back("SN-" + std::to_string(1000 + i));
  std::mt19937 rng(20240501);
  std::uniform_int_distribution<int> killAfterMs(150, 2500);
  int kills = 0;
  for (int run = 0; run < 40; ++run) {
    std::set<std::string> done;
    const auto stored = Stored(db);
    for (const auto& r : stored) done.insert(r.serial);
    ASSERT_EQ(done.size(), stored.size()) << "a board recorded twice";
    // Board numbers go on without a gap: only whole boards were recorded.
    for (std::size_t i = 0; i < stored.size(); ++i) {
      ASSERT_EQ(stored[i].boardNo, static_cast<std::int64_t>(i + 1));
    }
    if (static_cast<int>(done.size()) >= kBoards) break;
    std::vector<std::string> left;
    for (const std::string& l : labels) {
      if (!done.count(l)) left.push_back(l);
    }
    ChildProcess station;
    ASSERT_TRUE(StartWithLabels(
        station, left,
        {"--frame", Line(), "station", "--image", image, "--serial", "ask", "--boards",
         std::to_string(left.size()), "--records", db, "--station", "s1"}));
    if (kills < 5) {
      station.Pump(milliseconds(killAfterMs(rng)));
      station.Signal(SIGKILL);
      const ChildResult r = station.Wait(seconds(10));
      ++kills;
      // What the station said was finished is in the file.
      const auto after = Stored(db);
      std::set<std::string> recorded;
      for (const auto& a : after) recorded.insert(a.serial);
      for (const std::string& l : Lines(r.out)) {
        for (const std::string& label : left) {
          if (l.find(" " + label + ": ") != std::string::npos) {
            EXPECT_TRUE(recorded.count(label)) << l;
          }
        }
      }
    } else {
      const ChildResult r = station.Wait(seconds(120));
      EXPECT_EQ(r.exitCode, 0) << Show(r);
    }
  }
  const auto all = Stored(db);
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kBoards));
  std::set<std::string> serials;
  for (const auto& r : all) serials.insert(r.serial);
  EXPECT_EQ(serials.size(), static_cast<std::size_t>(kBoards));
  EXPECT_EQ(kills, 5);
}

}  // namespace
}  // namespace ostrel::clitest
