// The firmware configuration page against the virtual frame: it reads what each kind of frame
// holds, a configuration exported, edited in its file, loaded and written is what the frame
// reports once it has restarted, and the frame's own range checks stop a write.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "config/firm_config_file.h"
#include "config/firm_config_page.h"
#include "firm_config_host.h"
#include "link/device_info.h"
#include "link/errors.h"
#include "support/virtual_rig.h"

namespace ostrel {
namespace {

using testing::FakeHost;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

int BoardLamps(const std::string& code) {
  if (code.size() == 2) return std::stoi(code);
  constexpr int kLetterLamps[] = {64, 32, 48, 56, 24, 40};
  return kLetterLamps[code.at(0) - 'A'];
}

// The page on a virtual frame that restarts within a fraction of a second.
struct VirtualPageRig {
  testing::VirtualRig rig;
  FakeHost host;
  FirmConfigPage page{*rig.device, host};

  explicit VirtualPageRig(const std::string& profile) : rig(profile) {
    host.page = &page;
    vf::FrameTimings t;
    t.restartDrop = std::chrono::milliseconds(5);
    t.loaderAppear = std::chrono::milliseconds(10);
    t.loaderWindow = std::chrono::milliseconds(60);
    t.appAppear = std::chrono::milliseconds(10);
    rig.frame->SetTimings(t);
  }

  // Waits until the frame has left the bus at least once since `plug` and runs its
  // application again.
  bool WaitForRestart(std::uint64_t plug) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      const vf::BusState bus = rig.frame->Bus();
      if (bus.present && bus.plugId > plug && rig.frame->Mode() == vf::FrameMode::kApplication) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  std::uint64_t Plug() const { return rig.frame->Bus().plugId; }
};

// Sets one key's line of a FirmCfg text.
void SetKey(std::string& text, const std::string& key, const std::string& value) {
  const std::string start = "\r\n" + key + "=";
  const std::size_t at = text.find(start);
  ASSERT_NE(at, std::string::npos) << key;
  const std::size_t end = text.find("\r\n", at + start.size());
  text.replace(at + start.size(), end - at - start.size(), value);
}

TEST(FirmConfigOnTheVirtualFrame, LoadReadsWhatEachFrameHolds) {
  for (const char* name : {"4401", "extended", "two-digit", "4099", "skewed-calibration"}) {
    SCOPED_TRACE(name);
    VirtualPageRig r(name);
    const vf::FrameProfile p = r.rig.frame->Running();
    ASSERT_EQ(r.page.LoadConfigFromFrame(), p.configSupport);
    EXPECT_TRUE(r.page.LoadFailures().empty());
    EXPECT_TRUE(r.host.messages.empty());
    const FirmConfigPageState& s = r.page.State();
    const FirmConfig& c = s.cfg;
    EXPECT_EQ(c.DeviceName, p.model);
    EXPECT_EQ(c.PointNO, p.maxPoints);
    EXPECT_EQ(s.pointCountEnabled, p.pointCountCommands);
    EXPECT_EQ(s.extendedBoardsShown, p.extendedLayout);
    for (std::size_t i = 0; i < c.XBoard.size(); ++i) {
      EXPECT_EQ(c.XBoard[i], i < p.xBoards.size() ? BoardLamps(p.xBoards[i]) : 0) << i;
    }
    for (std::size_t i = 0; i < c.YBoard.size(); ++i) {
      EXPECT_EQ(c.YBoard[i], i < p.yBoards.size() ? BoardLamps(p.yBoards[i]) : 0) << i;
    }
    EXPECT_EQ(c.XCutStart, p.edge.xCutStart);
    EXPECT_EQ(c.YCutEnd, p.edge.yCutEnd);
    EXPECT_EQ(c.XMang, p.edge.xMang);
    EXPECT_EQ(c.YMang, p.edge.yMang);
    EXPECT_EQ(c.XCornerStart, p.edge.xCornerStart);
    EXPECT_EQ(c.YCornerEnd, p.edge.yCornerEnd);
    EXPECT_EQ(c.VID, "1101");
    EXPECT_EQ(c.PID, "0001");
    EXPECT_EQ(c.Rotation, p.rotation);
    EXPECT_EQ(c.ReseverMode, p.reverse);
    EXPECT_EQ(c.UARTMode, p.uartMode);
    EXPECT_EQ(c.CALMode, p.calMode - 1);
    // Calibration values as the frame sends them, 16 bits each.
    EXPECT_EQ(HexTextValue(c.CalY1), static_cast<std::uint16_t>(p.twoPointCal[1]));
    EXPECT_EQ(HexTextValue(c.CalX2), static_cast<std::uint16_t>(p.twoPointCal[2]));
    EXPECT_EQ(HexTextValue(c.Cal9[17]), static_cast<std::uint16_t>(p.ninePointCal[17]));
    // And the page takes every value it read, as the export and the write need.
    FirmConfig pulled;
    EXPECT_TRUE(FirmConfigPage::PullForm(FirmConfigPage::FormFromConfig(c), pulled).ok);
  }
}

TEST(FirmConfigOnTheVirtualFrame, FramesWithoutTheConfiguration) {
  VirtualPageRig none("no-config");
  EXPECT_EQ(none.page.LoadConfigFromFrame(), 0);
  EXPECT_EQ(none.page.SupportQueryResult(), kOk);  // it answered, "not done"
  EXPECT_EQ(none.page.State().cfg, FirmConfig{});
  EXPECT_TRUE(none.host.form.empty());

  VirtualPageRig gone("4401");
  gone.rig.frame->Unplug();
  EXPECT_EQ(gone.page.LoadConfigFromFrame(), 0);
  EXPECT_EQ(gone.page.SupportQueryResult(), ERR_NO_DEVICE);
}

// Export, change values in the file, load it and write it: after its restart the frame holds
// exactly the file's configuration, field for field, and reports it in its device information.
TEST(FirmConfigOnTheVirtualFrame, AnEditedFileWrittenIsWhatTheFrameHoldsAfterItsRestart) {
  struct Case {
    const char* profile;
    std::vector<std::pair<const char*, const char*>> edits;
    int xLamps;
    int yLamps;
  };
  const Case cases[] = {
      {"4401",
       {{"DeviceName", "LINE-7"},
        {"PointNO", "12"},
        {"XBoard7", "16"},
        {"XBoard8", "8"},
        {"YBoard4", "40"},
        {"XCornerStart", "100"},
        {"YCornerEnd", "90"},
        {"XCutStart", "3"},
        {"YCutEnd", "0"},
        {"XMang", "6"},
        {"YMang", "7"},
        {"PID", "0002"},
        {"UARTMode", "2"},
        {"ReseverMode", "1"},
        {"Rotation", "3"},
        {"CALMode", "1"},
        {"CalX1", "20"},
        {"CalY2", "fe0"},
        {"Cal9X5", "7f0"}},
       6 * 64 + 16 + 8,
       3 * 64 + 40},
      // Sixteen X boards: the layout goes out in forty bytes.
      {"extended",
       {{"XBoard11", "32"},
        {"XBoard12", "32"},
        {"XBoard13", "32"},
        {"XBoard14", "32"},
        {"XBoard15", "24"},
        {"XBoard16", "64"},
        {"YBoard7", "56"}},
       9 * 64 + 32 + 4 * 32 + 24 + 64,
       5 * 64 + 48 + 56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    TempFolder dir;
    const std::string path = dir.File("FirmCfg.ini");
    VirtualPageRig r(c.profile);
    ASSERT_NE(r.page.LoadConfigFromFrame(), 0);
    r.host.savePath = path;
    r.page.OnExport();
    ASSERT_TRUE(r.host.messages.empty()) << r.host.messages[0].text;

    std::string text = ReadBytes(path);
    for (const auto& [key, value] : c.edits) SetKey(text, key, value);
    WriteBytes(path, text);
    FirmConfig file;
    std::string error;
    ASSERT_TRUE(LoadFirmCfgFile(path, file, error)) << error;

    r.host.openPath = path;
    r.page.OnLoadFile();
    ASSERT_EQ(r.page.State().cfg, file);
    const std::uint64_t plug = r.Plug();
    const ConfigWriteResult written = r.page.WriteConfigToFrame();
    EXPECT_TRUE(written.Written()) << FirmConfigPage::FailureText(written.failed);
    EXPECT_TRUE(r.host.messages.empty()) << r.host.messages[0].text;
    ASSERT_TRUE(r.WaitForRestart(plug));

    FakeHost host;
    FirmConfigPage after(*r.rig.device, host);
    host.page = &after;
    ASSERT_NE(after.LoadConfigFromFrame(), 0);
    EXPECT_TRUE(after.LoadFailures().empty());
    const ConfigForm expected = FirmConfigPage::FormFromConfig(file);
    const ConfigForm read = FirmConfigPage::FormFromConfig(after.State().cfg);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(read[i], expected[i]) << ConfigFields()[i].key;
    }
    const DeviceInfo& info = after.State().info;
    EXPECT_EQ(info.xLampCount, c.xLamps);
    EXPECT_EQ(info.yLampCount, c.yLamps);
  }
}

TEST(FirmConfigOnTheVirtualFrame, TheFramesRangeChecksStopTheWrite) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> edits;
    const char* message;
    ConfigWriteStop stop;
  };
  const Case cases[] = {
      // Thirteen boards fit the twenty layout bytes, but the frame has twelve places.
      {"a thirteenth X board",
       {{"XBoard8", "32"},
        {"XBoard9", "32"},
        {"XBoard10", "32"},
        {"XBoard11", "32"},
        {"XBoard12", "32"},
        {"XBoard13", "32"}},
       "灯管数量超出范围",
       ConfigWriteStop::kLampsOutOfRange},
      {"no Y boards",
       {{"YBoard1", "0"},
        {"YBoard2", "0"},
        {"YBoard3", "0"},
        {"YBoard4", "0"},
        {"YBoard5", "0"},
        {"YBoard6", "0"},
        {"YBoard7", "0"},
        {"YBoard8", "0"}},
       "灯管数量超出范围",
       ConfigWriteStop::kLampsOutOfRange},
      {"cut lamps that leave no X lamps",
       {{"XCutStart", "250"}, {"XCutEnd", "250"}},
       "屏蔽灯数量超出范围",
       ConfigWriteStop::kCutOutOfRange},
      {"more touch points than the frame takes",
       {{"PointNO", "21"}},
       "Touch points out of range:1 -20",
       ConfigWriteStop::kPointCount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualPageRig r("4401");
    const vf::FrameProfile before = r.rig.frame->Running();
    ASSERT_NE(r.page.LoadConfigFromFrame(), 0);
    for (const auto& [key, value] : c.edits) r.host.Set(key, value);
    const std::uint64_t plug = r.Plug();
    const ConfigWriteResult result = r.page.WriteConfigToFrame();
    EXPECT_EQ(result.stop, c.stop);
    ASSERT_EQ(r.host.messages.size(), 1U);
    EXPECT_EQ(r.host.messages[0].text, c.message);
    // The write stopped before the restart, and the frame runs as it did.
    EXPECT_EQ(r.Plug(), plug);
    EXPECT_EQ(r.rig.frame->Running(), before);
  }
}

}  // namespace
}  // namespace ostrel
