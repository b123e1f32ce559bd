// The drawing worker: requests apply in the order they were made, a new pen reaches the frame,
// and the worker on its own thread paints what arrives and acknowledges its stop.
#include "diagnostics/draw_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ostrel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The inbox keeps a touch, a clear and more touches in the order they were made, and one Frame
// call applies them all in that order.
TEST(DrawWorker, RequestsApplyInTheOrderTheyWereMade) {
  DrawInbox inbox;
  DrawWorker worker(inbox, PenSetup{}, false);
  inbox.Touch({1, {0, 0}, TouchPhase::kDown});
  inbox.Touch({1, {5, 0}, TouchPhase::kMove});
  inbox.Clear();
  inbox.Touch({2, {0, 9}, TouchPhase::kDown});
  inbox.Touch({2, {3, 9}, TouchPhase::kMove});
  // Each touch raises the arrival flag and the first read lowers it, so a second read with no new
  // input is false.
  EXPECT_TRUE(inbox.TakeInputArrived());
  EXPECT_FALSE(inbox.TakeInputArrived()) << "taken once";

  // Frame replays the queue: the clear drops contact 1, so only contact 2's move is drawn, from
  // its newest point back to its down point, and the canvas is reset.
  const FramePlan plan = worker.Frame();
  EXPECT_TRUE(plan.resetCanvas);
  EXPECT_EQ(worker.State().Find(1), nullptr) << "cleared before the second finger came";
  EXPECT_THAT(plan.segments, ElementsAre(Segment{{3, 9}, {0, 9}}));
  // Frame took every queued request, so none is left behind for the next frame.
  EXPECT_THAT(inbox.TakeAll(), IsEmpty());
}

TEST(DrawWorker, ANewPenRestartsTheStrokes) {
  DrawInbox inbox;
  DrawWorker worker(inbox, PenSetup{}, false);
  inbox.Touch({1, {0, 0}, TouchPhase::kDown});
  inbox.Touch({1, {5, 0}, TouchPhase::kUp});
  // This frame finishes the lifted stroke, so without a restart it would never be drawn again.
  worker.Frame();
  ASSERT_TRUE(worker.State().Find(1)->strokes[0].finished);

  PenSetup blue;
  blue.colours[0] = kPenBlue;
  blue.width = 1;
  // The second argument asks for dots mode, which the worker reports after its next frame.
  inbox.NewPen(blue, true);
  const FramePlan plan = worker.Frame();
  EXPECT_EQ(worker.Pen(), blue);
  EXPECT_TRUE(worker.DotsMode());
  EXPECT_TRUE(plan.resetCanvas);
  // The new pen un-finishes the stroke, and in dots mode each of its two points gets a disc in
  // this frame.
  EXPECT_THAT(plan.dots, ElementsAre(DrawPoint{0, 0}, DrawPoint{5, 0}));
}

// The worker on its own thread, as the window runs it.
struct RunningWorker {
  DrawInbox inbox;
  ManualResetEvent stopped;
  std::mutex mutex;
  std::condition_variable painted;
  std::vector<Segment> segments;
  int resets = 0;
  // Declared after the inbox it is given, so the inbox is constructed first.
  DrawWorker worker{inbox, PenSetup{}, false};
  std::thread thread;

  RunningWorker() {
    thread = std::thread([this] {
      worker.Run(
          [this](const FramePlan& plan, const PenSetup&, bool) {
            std::lock_guard lock(mutex);
            if (plan.resetCanvas) ++resets;
            segments.insert(segments.end(), plan.segments.begin(), plan.segments.end());
            painted.notify_all();
          },
          stopped);
    });
  }
  // Stops and joins a worker the test left running, since destroying a joinable std::thread
  // terminates the program.
  ~RunningWorker() {
    if (thread.joinable()) {
      inbox.RequestStop();
      thread.join();
    }
  }
  // False if fewer than count segments were painted within 10 seconds.
  bool WaitForSegments(std::size_t count) {
    std::unique_lock lock(mutex);
    return painted.wait_for(lock, std::chrono::seconds(10),
                            [&] { return segments.size() >= count; });
  }
};

TEST(DrawWorker, PaintsWhatArrivesUntilItIsStopped) {
  RunningWorker run;
  run.inbox.Touch({1, {0, 0}, TouchPhase::kDown});
  run.inbox.Touch({1, {10, 0}, TouchPhase::kMove});
  ASSERT_TRUE(run.WaitForSegments(1));
  run.inbox.Touch({1, {10, 10}, TouchPhase::kUp});
  ASSERT_TRUE(run.WaitForSegments(2));

  StopDrawWorker(run.inbox, run.stopped);
  // The stop is already acknowledged when StopDrawWorker returns, before the thread is joined.
  EXPECT_TRUE(run.stopped.IsSet());
  run.thread.join();
  std::lock_guard lock(run.mutex);
  // Only the first frame resets the canvas; later touches add to it.
  EXPECT_EQ(run.resets, 1) << "the canvas is set up once";
  EXPECT_THAT(run.segments, ElementsAre(Segment{{10, 0}, {0, 0}}, Segment{{10, 10}, {10, 0}}));
}

}  // namespace
}  // namespace ostrel
