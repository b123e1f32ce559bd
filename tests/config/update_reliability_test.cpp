// A firmware update that meets lost replies or a pulled cable: boot-loader requests are never
// repeated by the link, so the attempt fails, and the controller's retries bring the image in.
// The frame must never start an image it did not receive whole.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/firmware_update.h"
#include "config/headless_update_host.h"
#include "link/errors.h"
#include "support/image_files.h"
#include "support/virtual_rig.h"

namespace ostrel {
namespace {

using Outcome = vf::TransferReport::Outcome;

constexpr const char* kRetryText = "Devices are connected correctly, please try again.";
constexpr const char* kDoneText = "The firmware update is complete  . . .";

std::array<std::uint8_t, 2> Bcd(int version) {
  return {static_cast<std::uint8_t>(((version / 1000) << 4) | ((version / 100) % 10)),
          static_cast<std::uint8_t>((((version / 10) % 10) << 4) | (version % 10))};
}

// The frame as a transfer left it, taken on the worker the moment the transfer returned.
struct AttemptEnd {
  int result = -1;
  std::uint64_t frameRequests = 0;  // requests the frame saw during the transfer
  vf::TransferReport transfer;
  vf::FrameMode mode = vf::FrameMode::kApplication;
};

// Every arrival on the bus: 'L' for the boot loader, 'A' for an application.
class ArrivalLog : public vf::FrameListener {
 public:
  void OnReport(const Report&) override {}
  void OnBusChange(bool present, const HidDeviceEntry& entry) override {
    if (!present) return;
    std::lock_guard lock(mutex_);
    arrivals_ += entry.productId == 0xFFFF ? 'L' : 'A';
  }
  std::string Arrivals() const {
    std::lock_guard lock(mutex_);
    return arrivals_;
  }

 private:
  mutable std::mutex mutex_;
  std::string arrivals_;
};

// The headless host with a fault plan for each transfer. The frame numbers requests from the
// moment a plan is set, so with the plan set as the transfer starts block k is request k + 1.
// The plan is cleared as the transfer returns: only the transfer's strictly sequential
// requests meet faults, while the detection steps, whose request count depends on timing,
// run clean (a seeded run thus loses the same replies on every machine).
class FaultPerTransferHost : public HeadlessUpdateHost {
 public:
  explicit FaultPerTransferHost(vf::VirtualFrame& frame) : frame_(frame) {}

  FirmwareUpdateController* controller = nullptr;
  std::function<vf::FaultPlan(std::size_t transfer)> planFor;
  std::vector<int> blockDelays;

  void RunTransfer(std::function<int()> transfer) override {
    const std::size_t n = blockDelays.size();
    blockDelays.push_back(controller->NextBlockDelayMs());
    frame_.SetFaultPlan(planFor ? planFor(n) : vf::FaultPlan{});
    HeadlessUpdateHost::RunTransfer([this, transfer = std::move(transfer)] {
      const int r = transfer();
      const AttemptEnd end{r, frame_.RequestCount(), frame_.LastTransfer(), frame_.Mode()};
      frame_.SetFaultPlan({});
      std::lock_guard lock(mutex_);
      ends_.push_back(end);
      return r;
    });
  }

  std::vector<AttemptEnd> Ends() const {
    std::lock_guard lock(mutex_);
    return ends_;
  }

 private:
  vf::VirtualFrame& frame_;
  mutable std::mutex mutex_;
  std::vector<AttemptEnd> ends_;
};

// A result line as it was shown, and whether in the warning colour.
using ResultLine = std::pair<std::string, bool>;

struct ReliabilityRig : testing::VirtualRig {
  ArrivalLog arrivals;
  FaultPerTransferHost host;
  FirmwareUpdateController controller;
  testing::TempDir dir;
  std::vector<ResultLine> results;  // each new non-empty result line

  ReliabilityRig()
      : VirtualRig(testing::NamedProfile("4401"), testing::PatientLoaderOptions()),
        host(*frame),
        controller(*device, *loader, host) {
    frame->AddListener(&arrivals);
    host.controller = &controller;
    host.Attach(controller);
    host.OnChanged([this] {
      const std::string& t = controller.Text(UpdateLine::kResult);
      if (!t.empty() && (results.empty() || results.back().first != t)) {
        results.emplace_back(t, controller.IsWarning(UpdateLine::kResult));
      }
    });
  }
  ~ReliabilityRig() { frame->RemoveListener(&arrivals); }

  std::string Image(int version) {
    mkimage::ImageOptions o;
    o.release = 0x1809;
    o.version = version;
    o.seed = static_cast<std::uint32_t>(version);
    return testing::WriteImage(dir, "fw-" + std::to_string(version) + ".bin", o);
  }

  // Runs one update until the controller has nothing left to do; false on the time limit.
  bool Update(const std::string& image) {
    controller.SetPath(image);
    controller.Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    std::atomic<bool> stop{false};
    bool timedOut = false;
    host.Run(
        [&] {
          if (host.Idle()) return true;
          timedOut = std::chrono::steady_clock::now() > deadline;
          return timedOut;
        },
        stop);
    return !timedOut;
  }

  // Waits for the frame to come back running `version`.
  bool WaitForApplication(int version) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (frame->Present() && frame->Mode() == vf::FrameMode::kApplication &&
          frame->Running().version == Bcd(version)) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};

TEST(UpdateReliability, OneLostReplyFailsTheAttemptAndTheRetryBringsTheImageIn) {
  struct Case {
    const char* what;
    bool endRequest;      // the end-of-image reply is lost, not a block's
    std::uint32_t block;  // else this block's
    const char* arrivals;
  };
  const Case cases[] = {
      {"a block reply", false, 300, "LA"},
      // The frame took the whole image and starts it; the retry restarts it and sends again.
      {"the end reply", true, 0, "LALA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReliabilityRig rig;
    std::uint64_t lostRequest = 0;
    rig.host.planFor = [&](std::size_t transfer) {
      vf::FaultPlan plan;
      if (transfer == 0) {
        const std::uint32_t blocks = rig.frame->LastTransfer().blocksExpected;
        lostRequest = c.endRequest ? blocks + 1u : c.block + 1u;
        plan.dropReplies = {lostRequest};
      }
      return plan;
    };
    ASSERT_TRUE(rig.Update(rig.Image(4402)));

    const std::vector<AttemptEnd> ends = rig.host.Ends();
    ASSERT_EQ(ends.size(), 2u);
    const AttemptEnd& failed = ends[0];
    EXPECT_EQ(failed.result, ERR_NO_REPLY);
    EXPECT_EQ(failed.frameRequests, lostRequest)
        << "the request whose reply was lost was sent once, and nothing after it";
    if (c.endRequest) {
      EXPECT_EQ(failed.transfer.outcome, Outcome::kAccepted) << failed.transfer.reason;
      EXPECT_EQ(failed.transfer.blocksReceived, failed.transfer.blocksExpected);
    } else {
      // A repeated block would have been refused as out of order.
      EXPECT_EQ(failed.transfer.outcome, Outcome::kInProgress) << failed.transfer.reason;
      EXPECT_EQ(failed.transfer.blocksReceived, c.block + 1);
      EXPECT_EQ(failed.mode, vf::FrameMode::kBootLoader);
    }
    EXPECT_EQ(rig.results, (std::vector<ResultLine>{{kRetryText, true}, {kDoneText, false}}));
    EXPECT_EQ(rig.host.blockDelays, (std::vector<int>{0, 2}));
    EXPECT_EQ(ends[1].result, kOk);
    EXPECT_EQ(ends[1].transfer.outcome, Outcome::kAccepted) << ends[1].transfer.reason;
    EXPECT_TRUE(rig.controller.Complete());
    ASSERT_TRUE(rig.WaitForApplication(4402));
    EXPECT_EQ(rig.arrivals.Arrivals(), c.arrivals);
  }
}

TEST(UpdateReliability, UnpluggedMidTransferLeavesTheLoaderWaitingAndTheRetrySucceeds) {
  static constexpr std::uint32_t kUnplugBlock = 1000;
  ReliabilityRig rig;
  rig.host.planFor = [](std::size_t transfer) {
    vf::FaultPlan plan;
    if (transfer == 0) {
      plan.unplugAtBlock = kUnplugBlock;
      plan.replugAfter = std::chrono::milliseconds(50);
    }
    return plan;
  };
  ASSERT_TRUE(rig.Update(rig.Image(4402)));

  const std::vector<AttemptEnd> ends = rig.host.Ends();
  ASSERT_EQ(ends.size(), 2u);
  const AttemptEnd& broken = ends[0];
  EXPECT_NE(broken.result, kOk);
  EXPECT_EQ(broken.transfer.outcome, Outcome::kFailed);
  EXPECT_EQ(broken.transfer.blocksReceived, kUnplugBlock);
  EXPECT_EQ(broken.mode, vf::FrameMode::kBootLoader) << "still its loader";
  EXPECT_EQ(rig.results, (std::vector<ResultLine>{{kRetryText, true}, {kDoneText, false}}));
  EXPECT_EQ(rig.host.blockDelays, (std::vector<int>{0, 2}));
  EXPECT_EQ(ends[1].result, kOk);
  EXPECT_TRUE(rig.controller.Complete());
  ASSERT_TRUE(rig.WaitForApplication(4402));
  // Restarted into the loader, replugged into the loader, and only then the new image: the
  // old application, erased by the header, and the partial image never ran.
  EXPECT_EQ(rig.arrivals.Arrivals(), "LLA");
}

TEST(UpdateReliability, SeededLostRepliesEndInCompleteUpdates) {
  static constexpr std::uint32_t kSeed = 20261215;
  ReliabilityRig rig;
  rig.host.planFor = [](std::size_t transfer) {
    vf::FaultPlan plan;
    plan.dropProbability = 1e-4;
    plan.seed = kSeed + static_cast<std::uint32_t>(transfer);
    return plan;
  };
  const int versions[] = {4402, 4403, 4404, 4405, 4406};
  for (int version : versions) {
    SCOPED_TRACE(version);
    ASSERT_TRUE(rig.Update(rig.Image(version)));
    EXPECT_TRUE(rig.controller.Complete());
    ASSERT_TRUE(rig.WaitForApplication(version));
  }
  const std::vector<AttemptEnd> ends = rig.host.Ends();
  ASSERT_GT(ends.size(), std::size(versions))
      << "these seeds lose no reply, so the retry is not exercised: choose another seed";
  for (const AttemptEnd& e : ends) {
    if (e.result == kOk) continue;
    EXPECT_EQ(e.result, ERR_NO_REPLY);
    // A lost block leaves the loader waiting; a lost end reply comes after a whole image.
    // The frame's own checks never found a broken image.
    EXPECT_NE(e.transfer.outcome, Outcome::kFailed) << e.transfer.reason;
  }
}

}  // namespace
}  // namespace ostrel
