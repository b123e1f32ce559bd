/*
 * Runs a calibration on an in-process virtual frame with no person present. A simulated finger is
 * put on the glass in front of each target the run shows, and the frame's touch clock is stepped
 * one tick at a time. The frame's touch output is turned back into the presses, moves and releases
 * the run receives: OutputTap collects it from the frame's listener calls, VirtualPointer maps it
 * to screen actions, and PointerFeed reduces these to one pointer for a PointerSink. DriverHost
 * answers the run's save question as the options say. After a run that closes normally,
 * MeasureCalibrationTargets touches every target again to record where the pointer lands.
 */
#include "app/virtual_calibration.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "calibration/nine_point_run.h"
#include "calibration/two_point_run.h"
#include "virtualframe/frame_calibration.h"
#include "virtualframe/virtual_frame.h"

namespace ostrel {

namespace {

// The step by which the frame's touch clock is advanced between two run ticks.
constexpr std::chrono::milliseconds kTick{kCalTickMs};

// What a view gets from the pointer: the mouse's presses, moves and releases; of a touch, the
// mouse events the window system makes of its first point.
class PointerSink {
 public:
  virtual ~PointerSink() = default;
  virtual void Down(int x, int y) = 0;
  virtual void Move(int x, int y) = 0;
  virtual void Up() = 0;
};

// Reduces pointer actions to one pointer: mouse actions pass straight through, and of the touch
// points only the primary one is followed.
class PointerFeed {
 public:
  void Apply(const std::vector<PointerAction>& actions, PointerSink& sink) {
    for (const PointerAction& a : actions) {
      switch (a.kind) {
        case PointerAction::Kind::kMousePress:
          sink.Down(a.at.x, a.at.y);
          break;
        case PointerAction::Kind::kMouseMove:
          sink.Move(a.at.x, a.at.y);
          break;
        case PointerAction::Kind::kMouseRelease:
          sink.Up();
          break;
        case PointerAction::Kind::kTouch:
          ApplyTouch(a.points, sink);
          break;
      }
    }
  }

 private:
  void ApplyTouch(const std::vector<TouchPoint>& points, PointerSink& sink) {
    for (const TouchPoint& p : points) {
      // With no primary point, only a press can become primary, and moves or releases of other
      // points are skipped. While a primary is held, every other point is ignored; after it is
      // released, the next press takes over.
      if (!primary_) {
        if (p.state != TouchPoint::State::kPressed) continue;
        primary_ = p.id;
        sink.Down(p.at.x, p.at.y);
      } else if (p.id == *primary_) {
        if (p.state == TouchPoint::State::kReleased) {
          sink.Up();
          primary_.reset();
        } else if (p.state == TouchPoint::State::kMoved) {
          sink.Move(p.at.x, p.at.y);
        }
      }
    }
  }

  std::optional<int> primary_;
};

// The frame's touch output as it comes, and whether the frame left the bus meanwhile.
class OutputTap : public vf::FrameListener {
 public:
  // Registers with the frame on construction and unregisters on destruction, so it must not
  // outlive the frame. Copying is deleted so that each registration belongs to exactly one object.
  explicit OutputTap(vf::VirtualFrame& frame) : frame_(frame) { frame_.AddListener(this); }
  ~OutputTap() override { frame_.RemoveListener(this); }
  OutputTap(const OutputTap&) = delete;
  OutputTap& operator=(const OutputTap&) = delete;

  void OnReport(const Report&) override {}
  // Only a departure is latched. It stays set until the next Drain, even if the frame comes back
  // in the meantime.
  void OnBusChange(bool present, const HidDeviceEntry&) override {
    const std::lock_guard lock(mutex_);
    if (!present) gone_ = true;
  }
  void OnTouchOutput(const vf::TouchOutput& output) override {
    const std::lock_guard lock(mutex_);
    outputs_.push_back(output);
  }

  // Everything since the last call through the pointer into `sink`.
  void Drain(VirtualPointer& pointer, const ScreenRect& screen, PointerFeed& feed,
             PointerSink& sink) {
    // The queue is swapped out under the lock and replayed outside it, so the frame's callbacks
    // are not held up while the sink runs. A departure is applied after the outputs that arrived
    // with it.
    std::vector<vf::TouchOutput> outputs;
    bool gone = false;
    {
      const std::lock_guard lock(mutex_);
      outputs.swap(outputs_);
      gone = gone_;
      gone_ = false;
    }
    for (const vf::TouchOutput& o : outputs) feed.Apply(pointer.Follow(o, screen), sink);
    if (gone) feed.Apply(pointer.FrameGone(), sink);
  }

 private:
  vf::VirtualFrame& frame_;
  std::mutex mutex_;
  std::vector<vf::TouchOutput> outputs_;
  bool gone_ = false;
};

class DriverHost : public CalViewHost {
 public:
  explicit DriverHost(const VirtualCalibrationOptions& options) : options_(options) {}
  // Takes a snapshot of the run's residuals at the moment of asking. When the run has been given
  // up the answer is No. Otherwise the first `cancels` questions get Cancel and later ones get the
  // configured answer: with cancels 2, questions one and two cancel and the third gets the answer.
  int AskSaveCalData() override {
    asked = true;
    if (residuals) shown = residuals();
    if (giveUp) return kSaveNo;
    return questions++ < options_.cancels ? kSaveCancel : options_.answer;
  }
  void ViewClosed(const CalRunEnd& end) override {
    // Counts as closed only when nothing abandoned the run.
    closed = end.abandonedBy == 0;
    abandonedBy = end.abandonedBy;
  }
  int DisplayOrientation() override { return options_.displayOrientation; }

  bool closed = false;  // through the closing steps
  int abandonedBy = 0;
  bool asked = false;
  bool giveUp = false;  // a run given up takes back what it wrote
  int questions = 0;
  // What the question shows of each target, read from the run when it is asked.
  std::function<std::vector<TargetResidual>()> residuals;
  std::vector<TargetResidual> shown;

 private:
  // Held by reference, so the options must outlive the host, as they do within
  // RunCalibrationOnVirtualFrame.
  const VirtualCalibrationOptions& options_;
};

// The two runs behind one face: what the driver feeds and asks.
class Run : public PointerSink {
 public:
  // A CommitResult of 0 means the calibration data was stored; Target is where the finger belongs
  // now.
  virtual void Start() = 0;
  virtual bool Visible() const = 0;
  virtual bool FingerDown() const = 0;
  virtual CalPointer Target() const = 0;
  virtual void Tick() = 0;
  virtual void Exit() = 0;
  virtual int CommitResult() const = 0;
  virtual std::vector<TargetResidual> Residuals() const = 0;
};

class TwoPoint : public Run {
 public:
  TwoPoint(CTouchDevice& device, CalViewHost& host, int w, int h) : run_(device, host) {
    run_.SetScreenSize(w, h);
  }
  void Start() override { run_.Start(); }
  bool Visible() const override { return run_.State().visible; }
  bool FingerDown() const override { return run_.State().finger.down; }
  // A two-point run names its current target by activeTarget, a nine-point run by calStep.
  CalPointer Target() const override { return run_.TargetPoint(run_.State().activeTarget); }
  void Tick() override { run_.Tick(); }
  void Exit() override { run_.Exit(); }
  int CommitResult() const override { return run_.State().commitResult; }
  std::vector<TargetResidual> Residuals() const override { return run_.Residuals(); }
  void Down(int x, int y) override { run_.PointerDown(x, y); }
  void Move(int x, int y) override { run_.PointerMove(x, y); }
  void Up() override { run_.PointerUp(); }

 private:
  TwoPointRun run_;
};

class NinePoint : public Run {
 public:
  NinePoint(CTouchDevice& device, CalViewHost& host, int w, int h, int method)
      : run_(device, host), method_(method) {
    run_.SetScreenSize(w, h);
  }
  void Start() override { run_.Start(method_); }
  bool Visible() const override { return run_.State().visible; }
  bool FingerDown() const override { return run_.State().finger.down; }
  CalPointer Target() const override { return run_.TargetPoint(run_.State().calStep); }
  void Tick() override { run_.Tick(); }
  void Exit() override { run_.Exit(); }
  int CommitResult() const override { return run_.State().commitResult; }
  std::vector<TargetResidual> Residuals() const override { return run_.Residuals(); }
  void Down(int x, int y) override { run_.PointerDown(x, y); }
  void Move(int x, int y) override { run_.PointerMove(x, y); }
  void Up() override { run_.PointerUp(); }

 private:
  NinePointRun run_;
  int method_;
};

std::unique_ptr<Run> MakeRun(const VirtualCalibrationOptions& o, CTouchDevice& device,
                             CalViewHost& host) {
  // FeedBack, and any value outside the enum, fall through to the nine-point FeedBack run.
  switch (o.method) {
    case CalRunMethod::kTwoPoint:
      return std::make_unique<TwoPoint>(device, host, o.screenW, o.screenH);
    case CalRunMethod::kNineGeneral:
      return std::make_unique<NinePoint>(device, host, o.screenW, o.screenH, NINE_METHOD_GENERAL);
    case CalRunMethod::kNineFeedBack:
      break;
  }
  return std::make_unique<NinePoint>(device, host, o.screenW, o.screenH, NINE_METHOD_FEEDBACK);
}

// The points the run shows, in screen pixels: the two corners for two-point, otherwise the
// kNineTargets steps in order.
std::vector<CalPointer> TargetsOf(const VirtualCalibrationOptions& o) {
  std::vector<CalPointer> out;
  if (o.method == CalRunMethod::kTwoPoint) {
    for (CornerTarget t : {CornerTarget::kTopLeft, CornerTarget::kBottomRight}) {
      out.push_back(CornerTargetPoint(t, o.screenW, o.screenH));
    }
  } else {
    for (int step = 0; step < kNineTargets; ++step) {
      out.push_back(NineTargetPoint(step, o.screenW, o.screenH));
    }
  }
  return out;
}

// Where the pointer is while the button (or the first touch point) is held.
class PointerWatch : public PointerSink {
 public:
  // Records the press and each later move while pressed. Up keeps the last position, so `at` ends
  // as the place the pointer was last held; moves before any press are ignored.
  void Down(int x, int y) override { at = CalPointer{x, y}; }
  void Move(int x, int y) override {
    if (at) at = CalPointer{x, y};
  }
  void Up() override {}

  std::optional<CalPointer> at;
};

}  // namespace

vf::GlassPoint GlassInFront(const vf::FrameProfile& profile, int px, int py, int screenW,
                            int screenH) {
  constexpr double kFull = vf::kCalFull;
  // The pixel's centre as the frame reports it, then back through its rotation and reverse.
  const vf::CalValuePoint c =
      vf::UndoMounting({(px + 0.5) * kFull / screenW, (py + 0.5) * kFull / screenH},
                       profile.rotation, profile.reverse);
  const vf::FrameGeometry g = vf::FrameGeometry::Of(profile);
  // Report values become raw units at (kRawMax + 1) per kCalFull, then millimetres through the
  // geometry's raw units per mm, offset from bx1 and by1.
  const double rawPerValue = (vf::kRawMax + 1.0) / kFull;
  return {g.bx1 + c.x * rawPerValue / g.RawPerMmX(), g.by1 + c.y * rawPerValue / g.RawPerMmY()};
}

// Same fallback as MakeRun: anything that is not two-point or General is named FeedBack.
std::string CalRunMethodName(CalRunMethod method) {
  switch (method) {
    case CalRunMethod::kTwoPoint:
      return "two-point";
    case CalRunMethod::kNineGeneral:
      return "nine-point General";
    case CalRunMethod::kNineFeedBack:
      break;
  }
  return "nine-point FeedBack";
}

std::vector<CalTargetResidual> MeasureCalibrationTargets(vf::VirtualFrame& frame,
                                                         const VirtualCalibrationOptions& options) {
  const ScreenRect screen{0, 0, options.screenW, options.screenH};
  // The profile is read once, so every target uses the mounting the frame has at this point.
  const vf::FrameProfile profile = frame.Running();
  OutputTap tap(frame);
  VirtualPointer pointer;
  PointerFeed feed;
  PointerWatch ignored;
  std::vector<CalTargetResidual> out;
  for (const CalPointer& t : TargetsOf(options)) {
    CalTargetResidual r;
    r.x = t.x;
    r.y = t.y;
    PointerWatch watch;
    const std::optional<int> id =
        frame.PutFinger(GlassInFront(profile, t.x, t.y, options.screenW, options.screenH));
    // One default touch period with the finger down. When the clock cannot advance, nothing is
    // drained and the target stays unmeasured.
    if (frame.AdvanceTouchClock(vf::FrameOptions{}.touchPeriod)) {
      tap.Drain(pointer, screen, feed, watch);
    }
    if (watch.at) {
      r.measured = true;
      // The offset, in screen pixels, of where the pointer landed from the target: landing at
      // (105, 98) for a target at (100, 100) gives dx 5 and dy -2.
      r.dx = watch.at->x - t.x;
      r.dy = watch.at->y - t.y;
    }
    // If PutFinger gave no id, there is nothing to lift.
    if (id) frame.LiftFinger(*id);
    frame.AdvanceTouchClock(vf::FrameOptions{}.touchPeriod);
    // The release from the lift goes to a throwaway sink, so the next target starts with no
    // pointer held.
    tap.Drain(pointer, screen, feed, ignored);
    out.push_back(r);
  }
  return out;
}

VirtualCalibrationResult RunCalibrationOnVirtualFrame(vf::VirtualFrame& frame, CTouchDevice& device,
                                                      const VirtualCalibrationOptions& options) {
  using Outcome = VirtualCalibrationResult::Outcome;
  VirtualCalibrationResult result;
  const ScreenRect screen{0, 0, options.screenW, options.screenH};
  DriverHost host(options);
  // The run holds the host by reference and the residuals callback holds the run by reference;
  // both live until this function returns.
  const std::unique_ptr<Run> run = MakeRun(options, device, host);
  host.residuals = [&run] { return run->Residuals(); };
  OutputTap tap(frame);
  VirtualPointer pointer;
  PointerFeed feed;

  run->Start();
  // A run that does not show itself is reported without touching the frame.
  if (!run->Visible()) {
    result.outcome = Outcome::kNotStarted;
    return result;
  }
  // The frame sits on the screen by the rotation and reverse it has now.
  const vf::FrameProfile profile = frame.Running();
  // The finger on the glass, or none. A plain id rather than an optional: GCC 12 at -O2 takes
  // the optional's value for uninitialised where it is read.
  constexpr int kNoFinger = -1;
  int finger = kNoFinger;
  CalPointer pressedAt;
  bool seenDown = false;  // the run has had the finger's press
  // Integer division: with a 20 ms tick, 5000 ms gives 250 ticks. A giveUpMs below one tick gives
  // 0 and times out at once.
  const int limit = options.giveUpMs / kCalTickMs;
  // Stays kAbandoned unless the loop times out, loses its clock, or the host saw a normal close.
  result.outcome = Outcome::kAbandoned;
  while (run->Visible()) {
    if (result.ticks >= limit) {
      result.outcome = Outcome::kTimedOut;
      break;
    }
    // A new target, or a hit that asks for a new touch: the finger lifts first.
    const CalPointer want = run->Target();
    result.lastTarget = want;
    // A lift is needed when the target has moved, or when the run saw the press and its finger is
    // no longer down. Lifting and putting happen in separate iterations, so at least one tick
    // passes with the finger up and the frame reports a release before the next press.
    if (finger != kNoFinger && (!(want == pressedAt) || (seenDown && !run->FingerDown()))) {
      frame.LiftFinger(finger);
      finger = kNoFinger;
      seenDown = false;
    } else if (finger == kNoFinger) {
      // A failed PutFinger leaves no finger, and the put is tried again on the next tick.
      finger =
          frame.PutFinger(GlassInFront(profile, want.x, want.y, options.screenW, options.screenH))
              .value_or(kNoFinger);
      pressedAt = want;
    }
    // A frame whose clock cannot be stepped would never produce output, so the run stops here.
    if (!frame.AdvanceTouchClock(kTick)) {
      result.outcome = Outcome::kNoClock;
      break;
    }
    // The run itself is the sink, so the frame's output reaches it as pointer events before its
    // Tick.
    tap.Drain(pointer, screen, feed, *run);
    if (run->FingerDown()) seenDown = true;
    run->Tick();
    ++result.ticks;
  }
  // The finger is lifted whatever ended the loop.
  if (finger != kNoFinger) frame.LiftFinger(finger);
  if (result.outcome == Outcome::kTimedOut || result.outcome == Outcome::kNoClock) {
    // As a person gives up: "退出", and "否" if asked, so the frame gets back what it had.
    host.giveUp = true;
    run->Exit();
  } else if (host.closed) {
    result.outcome = Outcome::kDone;
  }
  // One more step lets the frame report the last lift, which is drained into the run.
  frame.AdvanceTouchClock(kTick);
  tap.Drain(pointer, screen, feed, *run);
  result.asked = host.asked;
  result.shown = host.shown;
  result.storeResult = run->CommitResult();
  result.stored = result.storeResult == 0;
  // Targets are measured only after a completed run, on the frame as it now stands.
  if (result.outcome == Outcome::kDone) result.targets = MeasureCalibrationTargets(frame, options);
  return result;
}

}  // namespace ostrel
