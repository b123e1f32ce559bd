// Opening the tool and looking at its pages must not change the frame: pages read what they
// show, and only a person's action writes. Every report the tool sends is seen between the
// link and the virtual frame and sorted into the frame's queries and everything else.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "main_window_rig.h"
#include "shell/main_window_model.h"
#include "ui/calibration/CCalibrationDlg.h"
#include "ui/config/CAdvancecdDlg.h"
#include "ui/config/CDeviceSetUpDlg.h"
#include "ui/hotkeys/CHotKeySetUpDlg.h"
#include "ui/shell/CHomeDlg.h"
#include "ui/shell/CMybutton.h"
#include "wait.h"

namespace ostrel {
namespace {

using testing::MainWindowRig;
using testing::WaitUntil;

// The commands that only ask the frame something: (target, group, sub-command).
bool IsQuery(const Report& r) {
  static const std::set<std::tuple<int, int, int>> kQueries = {
      {0xFB, 0xA0, 0xFF}, {0xFB, 0xA0, 0x00},                      // boot loader
      {0xFD, 0xA3, 0x00}, {0xFD, 0xA3, 0x01}, {0xFD, 0xA3, 0x08},  // identity
      {0xFD, 0xA1, 0x03}, {0xFD, 0xA1, 0x05},                      // calibration
      {0xFD, 0xA4, 0x04}, {0xFD, 0xA4, 0x17}, {0xFD, 0xA4, 0x18}, {0xFD, 0xA4, 0x19},
      {0xFD, 0xA5, 0x00}, {0xFD, 0xA5, 0x01}, {0xFD, 0xA5, 0x02},  // lamps
      {0xFD, 0xA6, 0x02},                                          // verdict
      {0xFD, 0xA7, 0x02}, {0xFD, 0xA7, 0x04},                      // rotation, reverse
      {0xFD, 0xA8, 0x01}, {0xFD, 0xA8, 0x02}, {0xFD, 0xA8, 0x10}, {0xFD, 0xA8, 0x13},
      {0xFD, 0xAB, 0x01}, {0xFD, 0xAB, 0x07},  // hotkey zones, lock
  };
  return kQueries.contains({r[0], r[1], r[2]});
}

std::string Hex(const Report& r) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02X %02X %02X", r[0], r[1], r[2]);
  return buf;
}

// Every report written to the frame, in order.
class SentLog {
 public:
  void Add(const Report& r) {
    const std::lock_guard lock(mutex_);
    sent_.push_back(r);
  }
  // What was sent that is no query, as "FD A1 06" lines. `touchOn`: also touch enable with
  // touch on.
  std::vector<std::string> Writes(bool touchOn = true) const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const Report& r : sent_) {
      const bool touchEnable = r[0] == 0xFD && r[1] == 0xA4 && r[2] == 0x08 && r[5] == 1;
      if (!IsQuery(r) && (touchOn || !touchEnable)) out.push_back(Hex(r));
    }
    return out;
  }
  std::size_t Count() const {
    const std::lock_guard lock(mutex_);
    return sent_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Report> sent_;
};

class LoggedHandle : public HidHandle {
 public:
  LoggedHandle(std::unique_ptr<HidHandle> inner, std::shared_ptr<SentLog> log)
      : inner_(std::move(inner)), log_(std::move(log)) {}
  bool Write(const Report& report, std::chrono::milliseconds timeout) override {
    log_->Add(report);
    return inner_->Write(report, timeout);
  }
  ReadResult Read(Report& out) override { return inner_->Read(out); }
  std::optional<ReadResult> TryRead(Report& out) override { return inner_->TryRead(out); }
  void BeginPolling() override { inner_->BeginPolling(); }
  void EndPolling() override { inner_->EndPolling(); }
  void Cancel() override { inner_->Cancel(); }

 private:
  std::unique_ptr<HidHandle> inner_;
  std::shared_ptr<SentLog> log_;
};

class LoggedTransport : public HidTransport {
 public:
  LoggedTransport(std::shared_ptr<HidTransport> inner, std::shared_ptr<SentLog> log)
      : inner_(std::move(inner)), log_(std::move(log)) {}
  std::vector<HidDeviceEntry> Enumerate() override { return inner_->Enumerate(); }
  OpenResult Open(const std::string& path) override {
    OpenResult r = inner_->Open(path);
    if (r.handle) r.handle = std::make_unique<LoggedHandle>(std::move(r.handle), log_);
    return r;
  }
  std::string Describe() const override { return inner_->Describe(); }

 private:
  std::shared_ptr<HidTransport> inner_;
  std::shared_ptr<SentLog> log_;
};

struct LoggedRig {
  std::shared_ptr<SentLog> log = std::make_shared<SentLog>();
  MainWindowRig rig;

  explicit LoggedRig(const std::string& profile)
      : rig(profile, [this](std::shared_ptr<HidTransport> t) {
          return std::make_shared<LoggedTransport>(std::move(t), log);
        }) {}
};

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "; ";
  return out;
}

void Click(ui::CMybutton* button) {
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
}

// The tool starts on the home page and reads the frame; nothing it sends changes the frame,
// on a frame in two-point and one in nine-point mode.
TEST(StartWritesNothing, StartingTheToolOnlyReadsTheFrame) {
  for (const char* profile : {"4401", "skewed-calibration", "hotkeys"}) {
    SCOPED_TRACE(profile);
    LoggedRig r(profile);
    ASSERT_TRUE(WaitUntil([&] { return r.rig.window->Home()->Page().Connected(); }));
    QTest::qWait(200);  // whatever a page might still send once the loop runs
    EXPECT_GT(r.log->Count(), 0u) << "the home page asks the frame who it is";
    EXPECT_TRUE(r.log->Writes().empty()) << Lines(r.log->Writes());
  }
}

// Looking at the pages behind the page buttons reads them; the sub-pages of "高级功能" too. (A
// page switch ends the bar-chart test, which switches the frame's touch on; that is all.)
TEST(StartWritesNothing, ShowingThePagesOnlyReadsTheFrame) {
  LoggedRig r("skewed-calibration");
  ui::COstrelTestDlg& w = *r.rig.window;
  ASSERT_TRUE(WaitUntil([&] { return w.Home()->Page().Connected(); }));
  Click(w.Button(kButtonHotkeys));
  ASSERT_TRUE(w.Hotkeys()->isVisible());
  Click(w.Button(kButtonAdvanced));
  ui::CAdvancecdDlg& advanced = *w.Advanced();
  ASSERT_TRUE(advanced.isVisible());
  for (int button : {ui::CAdvancecdDlg::kCalibrationButton, ui::CAdvancecdDlg::kTouchSettingsButton,
                     ui::CAdvancecdDlg::kFirmwareUpdateButton}) {
    Click(advanced.Button(button));
  }
  Click(w.Button(kButtonHome));
  QTest::qWait(200);
  EXPECT_TRUE(r.log->Writes(false).empty()) << Lines(r.log->Writes(false));
}

}  // namespace
}  // namespace ostrel
