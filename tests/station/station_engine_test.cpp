// The station engine against a scripted host: what it asks for, in which order, and what it
// records, with the clock in the test's hand.
#include "station/station_engine.h"

#include <gtest/gtest.h>

#include <deque>

#include "link/errors.h"

namespace ostrel::station {
namespace {

using records::BoardResult;
using std::chrono::milliseconds;

class ScriptHost : public StationHost {
 public:
  std::deque<StepRequest> asked;
  std::vector<records::BoardRecord> records;
  int cancels = 0;
  int labelsAsked = 0;
  bool failWrites = false;

  void RunStep(const StepRequest& r) override { asked.push_back(r); }
  void CancelStep() override { ++cancels; }
  void AskSerial(std::int64_t) override { ++labelsAsked; }
  bool WriteRecord(const records::BoardRecord& r, std::string* error) override {
    if (failWrites) {
      *error = "records.db: disk I/O error";
      return false;
    }
    records.push_back(r);
    return true;
  }
  void Say(const std::string&) override {}
  void Changed() override {}
};

struct Rig {
  ScriptHost host;
  StationEngine engine;
  Moment now{std::chrono::steady_clock::time_point{} + std::chrono::hours(1), 1714558500000};

  explicit Rig(StationSettings s) : engine(std::move(s), host) {}
  void Pass(milliseconds ms) {
    now.steady += ms;
    now.wallMs += ms.count();
    engine.Tick(now);
  }
  // The next step the engine asks for, after letting its poll time pass.
  StepKind Next() {
    for (int i = 0; i < 1000 && host.asked.empty(); ++i) Pass(milliseconds(10));
    EXPECT_FALSE(host.asked.empty());
    return host.asked.empty() ? StepKind::kProbe : host.asked.front().kind;
  }
  void Done(StepOutcome o, milliseconds took = milliseconds(0)) {
    EXPECT_FALSE(host.asked.empty());
    o.kind = host.asked.front().kind;
    host.asked.pop_front();
    now.steady += took;
    now.wallMs += took.count();
    engine.StepDone(o, now);
  }
};

StepOutcome Seen(Presence p) {
  StepOutcome o;
  o.presence = p;
  return o;
}

StepOutcome App(const char* version) {
  StepOutcome o = Seen(Presence::kApp);
  o.info.versionText = version;
  o.info.checksumText = "1A2B";
  return o;
}

StationSettings Plain() {
  StationSettings s;
  s.station = "s1";
  s.expect = {"4402", "1A2B"};
  return s;
}

// The board of the update page's own flow: the page identifies, checks and sends; the engine
// only waits for the board to come back and records it.
TEST(StationEngine, FollowingTheUpdatePageItRunsNoStepOfTheUpdate) {
  StationSettings s = Plain();
  s.followUpdates = true;
  Rig rig(s);
  rig.engine.Start(rig.now);
  rig.Pass(milliseconds(500));
  EXPECT_TRUE(rig.host.asked.empty()) << "the page looks for boards itself";
  LoaderIdentity loader;
  loader.releaseNumber = 0x1809;
  loader.loaderVersion = 3;
  rig.engine.UpdateBoardFound(loader, rig.now);
  rig.Pass(milliseconds(200));
  rig.engine.UpdateHeaderChecked(kOk, rig.now);
  rig.Pass(milliseconds(4800));
  EXPECT_TRUE(rig.host.asked.empty()) << "the page's own transfer runs meanwhile";
  rig.engine.UpdateTransferFinished(kOk, 4677, 4677, false, rig.now);
  ASSERT_EQ(rig.Next(), StepKind::kReadApp);
  rig.Done(Seen(Presence::kLoader));  // still restarting
  ASSERT_EQ(rig.Next(), StepKind::kReadApp);
  rig.Pass(milliseconds(190));
  rig.Done(App("4402"));
  ASSERT_EQ(rig.host.records.size(), 1u);
  const records::BoardRecord& r = rig.host.records[0];
  EXPECT_EQ(r.result, BoardResult::kPass) << r.cause;
  EXPECT_EQ(r.loader, "0x1809 v3");
  EXPECT_GE(r.transferMs, 4800);
  EXPECT_LE(r.transferMs, 4810);
  EXPECT_GE(r.bootMs, 200);
  EXPECT_LE(r.bootMs, 240);
}

TEST(StationEngine, ALookStillUnderWayWhenThePageFindsTheNextBoardIsDropped) {
  StationSettings s = Plain();
  s.followUpdates = true;
  Rig rig(s);
  rig.engine.Start(rig.now);
  rig.engine.UpdateBoardFound({}, rig.now);
  rig.engine.UpdateHeaderChecked(kOk, rig.now);
  rig.engine.UpdateTransferFinished(kOk, 10, 10, false, rig.now);
  ASSERT_EQ(rig.Next(), StepKind::kReadApp);
  rig.Done(App("4402"));
  ASSERT_EQ(rig.Next(), StepKind::kProbe);  // waiting for the board to leave
  // The page finds the next board in its loader while that look runs ...
  rig.engine.UpdateBoardFound({}, rig.now);
  // ... whose outcome, the board before still there, must not end the new board.
  rig.Done(App("4402"));
  rig.engine.UpdateHeaderChecked(ERR_FW_REJECTED, rig.now);
  ASSERT_EQ(rig.host.records.size(), 2u);
  EXPECT_EQ(rig.host.records[1].step, "header");
  EXPECT_EQ(rig.host.records[1].cause, "refused image 62: Firmware and device mismatch");
}

TEST(StationEngine, InterruptFinishesTheBoardThenASecondAbandonsItWithAWholeRecord) {
  {
    Rig rig(Plain());
    rig.engine.Start(rig.now);
    ASSERT_EQ(rig.Next(), StepKind::kProbe);
    rig.Done(Seen(Presence::kLoader));
    ASSERT_EQ(rig.Next(), StepKind::kIdentifyLoader);
    rig.engine.Interrupt(rig.now);
    EXPECT_FALSE(rig.engine.Stopped());
    rig.Done(Seen(Presence::kLoader));
    ASSERT_EQ(rig.Next(), StepKind::kSendHeader);
    rig.Done({});
    ASSERT_EQ(rig.Next(), StepKind::kTransfer);
    rig.Done({});
    ASSERT_EQ(rig.Next(), StepKind::kReadApp);
    rig.Done(App("4402"));
    ASSERT_EQ(rig.host.records.size(), 1u);
    EXPECT_EQ(rig.host.records[0].result, BoardResult::kPass);
    EXPECT_TRUE(rig.engine.Stopped()) << "stopped after the board, without waiting for the next";
  }
  {
    StationSettings s = Plain();
    s.autoTest = true;
    Rig rig(s);
    rig.engine.Start(rig.now);
    ASSERT_EQ(rig.Next(), StepKind::kProbe);
    rig.Done(Seen(Presence::kApp));
    ASSERT_EQ(rig.Next(), StepKind::kIdentifyApp);
    rig.Done(App("4402"));  // already runs the image: no update
    ASSERT_EQ(rig.Next(), StepKind::kAutoTest);
    rig.engine.Interrupt(rig.now);
    rig.engine.Interrupt(rig.now);
    EXPECT_EQ(rig.host.cancels, 1) << "the AutoTest is asked to end";
    EXPECT_TRUE(rig.host.records.empty()) << "no record while the step still runs";
    StepOutcome cancelled;
    cancelled.autotest.outcome = AutoTestOutcome::kCancelled;
    rig.Done(cancelled);
    ASSERT_EQ(rig.host.records.size(), 1u);
    const records::BoardRecord& r = rig.host.records[0];
    EXPECT_EQ(r.result, BoardResult::kAbandoned);
    EXPECT_EQ(r.step, "autotest");
    EXPECT_EQ(r.cause, "abandoned by the operator during the autotest");
    EXPECT_EQ(r.versionBefore, "4402");
    EXPECT_FALSE(r.finishedAt.empty());
    EXPECT_TRUE(rig.engine.Stopped());
  }
}

TEST(StationEngine, ALabelTypedAheadGoesToTheNextBoardAndAFailedRecordStopsTheStation) {
  StationSettings s = Plain();
  s.askSerial = true;
  Rig rig(s);
  rig.engine.Start(rig.now);
  rig.engine.SerialEntered("SN-7", rig.now);  // scanned before the board was seen
  ASSERT_EQ(rig.Next(), StepKind::kProbe);
  rig.Done(Seen(Presence::kApp));
  EXPECT_EQ(rig.host.labelsAsked, 0);
  ASSERT_EQ(rig.Next(), StepKind::kIdentifyApp);
  rig.host.failWrites = true;
  rig.Done(App("4402"));
  EXPECT_TRUE(rig.engine.Stopped());
  EXPECT_EQ(rig.engine.StopReason(), "board 1: no record: records.db: disk I/O error");
  EXPECT_EQ(rig.engine.Counts().boards, 0) << "a board whose record was not kept is not counted";
}

// A board in its application with another version is restarted into its loader first; one
// that never shows the loader fails there, named so.
TEST(StationEngine, AnApplicationBoardGoesThroughItsLoaderOrFailsSayingSo) {
  Rig rig(Plain());
  rig.engine.Start(rig.now);
  ASSERT_EQ(rig.Next(), StepKind::kProbe);
  rig.Done(Seen(Presence::kApp));
  ASSERT_EQ(rig.Next(), StepKind::kIdentifyApp);
  rig.Done(App("4401"));
  ASSERT_EQ(rig.Next(), StepKind::kEnterLoader);
  rig.Done({});
  for (int i = 0; i < 400 && rig.host.records.empty(); ++i) {
    ASSERT_EQ(rig.Next(), StepKind::kProbe);
    rig.Done(Seen(Presence::kNone));
  }
  ASSERT_EQ(rig.host.records.size(), 1u);
  EXPECT_EQ(rig.host.records[0].step, "enter-loader");
  EXPECT_EQ(rig.host.records[0].cause, "no boot loader within 5 s after the restart");
  EXPECT_EQ(rig.host.records[0].versionBefore, "4401");
}

// The configuration is read back only once the frame has gone and come back to take it, and
// what it read back differently is the board's failure.
TEST(StationEngine, TheConfigurationIsReadBackAfterTheFramesRestart) {
  StationSettings s = Plain();
  s.writeConfig = true;
  Rig rig(s);
  rig.engine.Start(rig.now);
  ASSERT_EQ(rig.Next(), StepKind::kProbe);
  rig.Done(Seen(Presence::kApp));
  ASSERT_EQ(rig.Next(), StepKind::kIdentifyApp);
  rig.Done(App("4402"));
  ASSERT_EQ(rig.Next(), StepKind::kWriteConfig);
  rig.Done({});
  ASSERT_EQ(rig.Next(), StepKind::kReadApp);
  rig.Done(App("4402"));  // not restarted yet: the old configuration still runs
  ASSERT_EQ(rig.Next(), StepKind::kReadApp);
  rig.Done(Seen(Presence::kLoader));
  ASSERT_EQ(rig.Next(), StepKind::kReadApp);
  rig.Done(App("4402"));
  ASSERT_EQ(rig.Next(), StepKind::kReadConfig);
  StepOutcome back;
  back.detail = "read back XMang 4, expected 5";
  rig.Done(back);
  ASSERT_EQ(rig.host.records.size(), 1u);
  EXPECT_EQ(rig.host.records[0].step, "config");
  EXPECT_EQ(rig.host.records[0].reason, "read back");
  EXPECT_EQ(rig.host.records[0].cause, "read back XMang 4, expected 5");
}

}  // namespace
}  // namespace ostrel::station
