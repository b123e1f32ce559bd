// The firmware configuration page without its window, on a scripted frame: what it reads,
// the requests of a write byte for byte, the refusals that stop a write, the steps a write
// passes over, and the file buttons.
#include "config/firm_config_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/frame_ops.h"
#include "config/firm_config_file.h"
#include "firm_config_frame.h"
#include "firm_config_host.h"
#include "link/errors.h"

namespace ostrel {
namespace {

using testing::ConfigFrame;
using testing::FakeHost;
using testing::ReadBytes;
using testing::TempFolder;

// Bundles the scripted frame, the fake host and the page under test. Members are built in the
// order they are declared, so frame and host must stay above page, which is built from
// frame.Device() and host.
struct PageRig {
  ConfigFrame frame;
  FakeHost host;
  FirmConfigPage page{frame.Device(), host};

  // The fake host's PushControls reads page->State(), so this pointer has to be set before the
  // page pushes anything.
  PageRig() { host.page = &page; }
  // Reads the frame, then clears the recorded requests, so that Sequence() and Written()
  // afterwards hold only what the next action sends.
  int Load() {
    const int r = page.LoadConfigFromFrame();
    frame.ClearWritten();
    return r;
  }
};

using Pairs = std::vector<std::pair<int, int>>;

// The load returns 1 and sends its reads in a fixed order. 0xA5 0x00 is asked three times and 0xA1
// 0x03 twice. 0xA3 0x08 has no case in the frame and gets only the plain done reply.
TEST(FirmConfigLoad, FillsEveryFieldFromTheFrame) {
  PageRig rig;
  EXPECT_EQ(rig.page.LoadConfigFromFrame(), 1);
  const Pairs expected = {{0xA8, 0x01}, {0xA3, 0x00}, {0xA3, 0x01}, {0xA5, 0x00}, {0xA8, 0x10},
                          {0xA3, 0x08}, {0xA8, 0x02}, {0xA7, 0x02}, {0xA7, 0x04}, {0xA1, 0x03},
                          {0xA5, 0x00}, {0xA4, 0x17}, {0xA1, 0x05}, {0xA1, 0x03}, {0xA5, 0x00}};
  EXPECT_EQ(rig.frame.Sequence(), expected);

  const FirmConfigPageState& s = rig.page.State();
  const FirmConfig& c = s.cfg;
  EXPECT_EQ(c.DeviceName, "OS-4401");
  EXPECT_EQ(c.PointNO, 10);
  EXPECT_TRUE(s.pointCountEnabled);
  EXPECT_FALSE(s.extendedBoardsShown);
  // The frame's layout bytes 'A','A','B',0 give the X boards 64, 64, 32, and 'C','C',0 give the Y
  // boards 48, 48. Fields past them stay 0.
  EXPECT_EQ(c.XBoard, (std::array<int, 16>{64, 64, 32}));
  EXPECT_EQ(c.YBoard, (std::array<int, 8>{48, 48}));
  EXPECT_EQ(c.XCutStart, 1);
  EXPECT_EQ(c.YCutEnd, 4);
  EXPECT_EQ(c.XMang, 5);
  EXPECT_EQ(c.YMang, 6);
  EXPECT_EQ(c.XCornerStart, 300);
  EXPECT_EQ(c.YCornerEnd, 0x1234);
  // Vendor 0x1101 is answered big-endian at bytes 18-19 and product 0x0001 little-endian at bytes
  // 20-21. Both show as four hex digits.
  EXPECT_EQ(c.VID, "1101");
  EXPECT_EQ(c.PID, "0001");
  EXPECT_EQ(c.Rotation, 2);
  EXPECT_EQ(c.ReseverMode, 1);
  EXPECT_EQ(c.UARTMode, 1);
  // The frame's method 2 shows as 1 here. A frame value of 0 shows as -1, as VariantsOfTheFrame
  // checks.
  EXPECT_EQ(c.CALMode, 1);  // the frame's nine-point method
  // Calibration values show as lower-case hex without leading zeros. nine[k] is 0x100 + 0x11*k, so
  // Cal9[17] is 0x100 + 0x121 = 0x221.
  EXPECT_EQ(c.CalX1, "1f4");
  EXPECT_EQ(c.CalY1, "20");
  EXPECT_EQ(c.CalX2, "ff0");
  EXPECT_EQ(c.CalY2, "fe0");
  EXPECT_EQ(c.Cal9[0], "100");
  EXPECT_EQ(c.Cal9[17], "221");
  EXPECT_TRUE(rig.page.LoadFailures().empty());
  EXPECT_TRUE(rig.host.messages.empty());
  // PushControls copies FormFromConfig of the page's state into the form, so equality shows the
  // push happened after the load.
  EXPECT_EQ(rig.host.form, FirmConfigPage::FormFromConfig(c));  // pushed to the controls
}

// A support value of 0 and a missing 0xAA 0x55 marker both count as no support. The load stops
// after its first request and leaves the page's state at its default.
TEST(FirmConfigLoad, FrameWithoutSupportChangesNothing) {
  struct Case {
    const char* what;
    std::function<void(testing::ConfigFrameState&)> change;
  };
  const Case cases[] = {
      {"support value 0", [](auto& s) { s.support = 0; }},
      {"no marker", [](auto& s) { s.supportMarker = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageRig rig;
    rig.frame.Change(c.change);
    EXPECT_EQ(rig.page.LoadConfigFromFrame(), 0);
    EXPECT_EQ(rig.frame.Sequence(), (Pairs{{0xA8, 0x01}}));
    EXPECT_EQ(rig.page.State().cfg, FirmConfig{});
    // PushControls was never called, so the form the host started with is still empty.
    EXPECT_TRUE(rig.host.form.empty());  // nothing pushed
  }
  // With every request dropped, the support query gets no answer and the load also returns 0.
  PageRig none;
  none.frame.fate = [](const Report&) { return ConfigFrame::Fate::kDrop; };
  EXPECT_EQ(none.page.LoadConfigFromFrame(), 0);
}

// Without the point-count marker, the count control is disabled and PointNO comes from identity
// byte 11. The marker at byte 46 shows the extended boards.
TEST(FirmConfigLoad, VariantsOfTheFrame) {
  PageRig rig;
  rig.frame.Change([](auto& s) {
    s.pointExtension = false;
    s.extendedLayout = true;
    s.calMode = 0;
    s.uartMode = 3;  // FCT: no radio of the page shows it
    s.layout.assign({'1', '6', '0', '8', 'A', 0, 'F', 0});
  });
  rig.Load();
  const FirmConfigPageState& s = rig.page.State();
  EXPECT_FALSE(s.pointCountEnabled);
  EXPECT_EQ(s.cfg.PointNO, 6);  // the identity's point count
  EXPECT_TRUE(s.extendedBoardsShown);
  // In this layout '1','6' and '0','8' read as 16 and 8 and 'A' as 64 for X. After the zero, 'F'
  // reads as 40 for Y.
  EXPECT_EQ(s.cfg.XBoard, (std::array<int, 16>{16, 8, 64}));
  EXPECT_EQ(s.cfg.YBoard, (std::array<int, 8>{40}));
  EXPECT_EQ(s.cfg.CALMode, -1);
  EXPECT_EQ(s.cfg.UARTMode, 3);
  // The page keeps UART mode 3 in its state, but its control shows -1. CAL mode 0 from the frame
  // also shows as -1.
  EXPECT_EQ(rig.host.form[ConfigFieldIndex("UARTMode")], "-1");
  EXPECT_EQ(rig.host.form[ConfigFieldIndex("CALMode")], "-1");
}

// One dropped read does not fail the load. It still returns 1, the rotation stays 0, and the step
// is listed with ERR_NO_REPLY and named in the message.
TEST(FirmConfigLoad, ReadsThatFailedAreNamed) {
  PageRig rig;
  rig.frame.fate = [](const Report& q) {
    return q[1] == 0xA7 && q[2] == 0x02 ? ConfigFrame::Fate::kDrop : ConfigFrame::Fate::kAnswer;
  };
  EXPECT_EQ(rig.page.LoadConfigFromFrame(), 1);
  EXPECT_EQ(rig.page.State().cfg.Rotation, 0);
  ASSERT_EQ(rig.page.LoadFailures().size(), 1U);
  EXPECT_EQ(rig.page.LoadFailures()[0], (ConfigStepFailure{"rotation", ERR_NO_REPLY}));
  ASSERT_EQ(rig.host.messages.size(), 1U);
  EXPECT_NE(rig.host.messages[0].text.find("rotation: no reply"), std::string::npos);
}

// Each field of the write is checked against the exact bytes of every request, in order.
TEST(FirmConfigWrite, RequestsByteForByte) {
  PageRig rig;
  rig.Load();
  rig.host.Set("DeviceName", "NEW-1");
  rig.host.Set("PointNO", "12");
  rig.host.Set("CALMode", "0");
  rig.host.Set("VID", "1a2b");
  const ConfigWriteResult result = rig.page.WriteConfigToFrame();
  EXPECT_TRUE(result.Written());
  EXPECT_TRUE(rig.host.messages.empty());

  // The nine points are built from the frame's eighteen values in pairs. Point k takes nine[2k] as
  // x and nine[2k+1] as y, matching what the load read.
  NinePointCal nine;
  for (std::size_t k = 0; k < 9; ++k) {
    nine.points[k] = {0x100 + 0x11 * static_cast<int>(2 * k),
                      0x100 + 0x11 * static_cast<int>(2 * k + 1)};
  }
  // The three values the frame may refuse come first, so that a refusal changes nothing else.
  const std::vector<Report> expected = {
      MakeReport({0xFD, 0xA8, 0x03, 0, 0, 12}),
      MakeReport({0xFD, 0xA3, 0x07, 0, 0, 0xA0, 0, 0x60, 0, 'A', 'A', 'B', 0, 'C', 'C', 0}),
      MakeReport({0xFD, 0xA8, 0x11, 0, 0, 1, 2, 3, 4, 5, 6, 0x2C, 1, 0x2D, 1, 0x2E, 1, 0x34, 0x12}),
      MakeReport({0xFD, 0xA3, 0x06, 5, 'N', 'E', 'W', '-', '1'}),
      MakeReport({0xFD, 0xA7, 0x05, 0, 0, 1}),
      MakeReport({0xFD, 0xA7, 0x00, 2, 0, 2}),
      MakeReport({0xFD, 0xA4, 0x16, 0, 0, 1}),
      MakeReport({0xFD, 0xA1, 0x06, 0, 0, 1}),
      MakeReport({0xFD, 0xA1, 0x01, 1,    0,    0,    0x01, 0xF4, 0x00, 0x20, 0x0F,
                  0xF0, 0x00, 0x20, 0x0F, 0xF0, 0x0F, 0xE0, 0x01, 0xF4, 0x0F, 0xE0}),
      MakeReport({0xFD, 0xA1, 0x02, 1}),
      BuildWriteNinePointCal(nine),
      MakeReport({0xFD, 0xA1, 0x02, 2}),
      MakeReport({0xFD, 0xA3, 0x05, 0, 0, 0x2B, 0x1A, 0, 0, 0x01, 0, 0, 0}),
      MakeReport({0xFD, 0xA8, 0x00, 0, 0, 1}),
  };
  // Expected, in order: the point count 12 at byte 5. Then X 160 = A0 00 and Y 96 = 60 00,
  // little-endian, before the layout text at byte 9. Then cuts, mangs and corners little-endian
  // (300 = 2C 01). Then the name with its length 5. The form's CAL mode 0 goes out as 1. Next come
  // the two-point record in big-endian order x1,y1,x2,y1,x2,y2,x1,y2, each record followed by its
  // 0xA1 0x02 store. VID 1a2b goes out as 2B 1A. The last request is 0xA8 0x00.
  const std::vector<Report> written = rig.frame.Written();
  ASSERT_EQ(written.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(written[i], expected[i]) << i;
}

// No 0xA8 0x03 may be sent, because this frame answers the point count without its extension.
TEST(FirmConfigWrite, ExtendedFrameSendsFortyLayoutBytesAndNoPointCountWithoutItsExtension) {
  PageRig rig;
  rig.frame.Change([](auto& s) {
    s.extendedLayout = true;
    s.pointExtension = false;
  });
  rig.Load();
  // Fifteen boards of 32 and a last one of 16. The layout text from byte 9 is fifteen 'B's, then
  // "16", a zero, "CC" and a zero: 21 bytes.
  for (int i = 1; i <= 16; ++i) rig.host.Set(("XBoard" + std::to_string(i)).c_str(), "32");
  rig.host.Set("XBoard16", "16");
  EXPECT_TRUE(rig.page.WriteConfigToFrame().Written());
  for (const auto& [group, sub] : rig.frame.Sequence()) EXPECT_FALSE(group == 0xA8 && sub == 0x03);
  const Report layout = rig.frame.LastOf(0xA3, 0x07);
  const std::string text(layout.begin() + 9, layout.begin() + 9 + 21);
  EXPECT_EQ(text, std::string("BBBBBBBBBBBBBBB16\0CC\0", 21));
  // Bytes 5-6 carry the X lamp total little-endian: 15*32 + 16 = 496.
  EXPECT_EQ(layout[5] | (layout[6] << 8), 15 * 32 + 16);
}

// 30 passes the page's 1-255 check, but the frame's maximum is 20. The frame answers 20 at byte 5
// without the marker, which becomes the message. Values one byte cannot hold are refused before
// anything is sent.
TEST(FirmConfigWrite, PointCountRefusal) {
  struct Case {
    const char* entered;
    ConfigWriteStop stop;
    const char* message;
    Pairs sent;
  };
  const Case cases[] = {
      // The frame's own maximum, from its refusal; the count is the first thing sent.
      {"30", ConfigWriteStop::kPointCount, "Touch points out of range:1 -20", {{0xA8, 0x03}}},
      // What one byte cannot carry is never sent, nor anything else.
      {"0", ConfigWriteStop::kInvalidEntry, "Please enter an integer between 1 and 255.", {}},
      {"256", ConfigWriteStop::kInvalidEntry, "Please enter an integer between 1 and 255.", {}},
      {"65536", ConfigWriteStop::kInvalidEntry, "Please enter an integer between 1 and 255.", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entered);
    PageRig rig;
    rig.Load();
    rig.host.Set("PointNO", c.entered);
    const ConfigWriteResult result = rig.page.WriteConfigToFrame();
    EXPECT_EQ(result.stop, c.stop);
    EXPECT_FALSE(result.Written());
    EXPECT_FALSE(result.restarted);
    ASSERT_EQ(rig.host.messages.size(), 1U);
    EXPECT_EQ(rig.host.messages[0].text, c.message);
    EXPECT_EQ(rig.host.messages[0].caption, "Firmware configuration");
    EXPECT_EQ(rig.frame.Sequence(), c.sent);
    // The state's count stays 10 in every case, because nothing of the write is stored once it
    // stops.
    EXPECT_EQ(rig.page.State().cfg.PointNO, 10);  // what was shown before
  }
  // A refusal by the frame puts the count shown before back into the field.
  PageRig rig;
  rig.Load();
  rig.host.Set("PointNO", "30");
  rig.page.WriteConfigToFrame();
  EXPECT_EQ(rig.host.messages.at(0).icon, ConfigMessageIcon::kError);
  EXPECT_EQ(rig.host.form[ConfigFieldIndex("PointNO")], "10");
}

// A reply of 1 at byte 5 to the layout or edge write stops the write. The refused request is the
// last one sent, so nothing after it goes out.
TEST(FirmConfigWrite, RangeRefusalsStopTheWrite) {
  struct Case {
    const char* what;
    std::function<void(testing::ConfigFrameState&)> change;
    const char* message;
    ConfigWriteStop stop;
    std::pair<int, int> lastSent;
  };
  const Case cases[] = {
      {"lamps",
       [](auto& s) { s.refuseLamps = true; },
       "灯管数量超出范围",
       ConfigWriteStop::kLampsOutOfRange,
       {0xA3, 0x07}},
      {"cut lamps",
       [](auto& s) { s.refuseCuts = true; },
       "屏蔽灯数量超出范围",
       ConfigWriteStop::kCutOutOfRange,
       {0xA8, 0x11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageRig rig;
    rig.Load();
    rig.frame.Change(c.change);
    const ConfigWriteResult result = rig.page.WriteConfigToFrame();
    EXPECT_EQ(result.stop, c.stop);
    ASSERT_EQ(rig.host.messages.size(), 1U);
    EXPECT_EQ(rig.host.messages[0].text, c.message);
    EXPECT_EQ(rig.host.messages[0].caption, "固件配置");
    EXPECT_EQ(rig.frame.Sequence().back(), c.lastSent);
  }
}

// The layout's length is checked before any request. Not even the point count, which is otherwise
// sent first, goes out.
TEST(FirmConfigWrite, LayoutThatDoesNotFitIsNeverSent) {
  struct Case {
    const char* what;
    bool extended;
    int xBoards;
    int yBoards;
    const char* needs;
  };
  const Case cases[] = {
      // Sixteen and eight boards of two digits each: 49 bytes for a buffer of 40.
      {"extended frame", true, 16, 8, "needs 49 bytes; the device takes 40"},
      // A frame without the extended layout takes 20.
      {"short frame", false, 10, 0, "needs 22 bytes; the device takes 20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageRig rig;
    rig.frame.Change([&](auto& s) { s.extendedLayout = c.extended; });
    rig.Load();
    for (int i = 1; i <= 16; ++i) {
      rig.host.Set(("XBoard" + std::to_string(i)).c_str(), i <= c.xBoards ? "10" : "0");
    }
    for (int i = 1; i <= 8; ++i) {
      rig.host.Set(("YBoard" + std::to_string(i)).c_str(), i <= c.yBoards ? "12" : "0");
    }
    const ConfigWriteResult result = rig.page.WriteConfigToFrame();
    EXPECT_EQ(result.stop, ConfigWriteStop::kLayoutTooLong);
    ASSERT_FALSE(rig.host.messages.empty());
    EXPECT_NE(rig.host.messages[0].text.find(c.needs), std::string::npos)
        << rig.host.messages[0].text;
    EXPECT_TRUE(rig.frame.Sequence().empty()) << "nothing is sent";
  }
}

// Each case also makes DeviceName valid-but-changed and Cal9Y9 invalid. The reported field must
// still be the case's key, so each tested key is checked before Cal9Y9.
TEST(FirmConfigWrite, EntriesOutsideTheirLimitsSendNothing) {
  struct Case {
    const char* key;
    std::string value;
    const char* message;
  };
  // The name is refused when it is longer than 23 characters or holds a character outside U+0001
  // to U+00FF.
  constexpr const char* kName =
      "Please enter no more than 23 characters of one byte each (U+0001 to U+00FF), all the "
      "frame's name holds.";
  constexpr const char* kHex = "Please enter 1 to 4 hexadecimal digits.";
  constexpr const char* kUsbId =
      "Please enter 1 to 4 hexadecimal digits, not FFFF (the boot loader's).";
  const Case cases[] = {
      {"XBoard3", "65", "Please enter an integer between 0 and 64."},
      {"YBoard8", "-1", "Please enter an integer between 0 and 64."},
      {"XMang", "8", "Please enter an integer between 0 and 7."},
      {"XCornerStart", "70000", "Please enter an integer between 0 and 65535."},
      {"YCutEnd", "300", "Please enter an integer between 0 and 255."},
      {"DeviceName", std::string(24, 'd'), kName},
      {"DeviceName", "触摸框-65", kName},
      {"CalX1", "1f400", kHex},
      {"CalX1", "1O0", kHex},
      {"Cal9X1", "", kHex},
      {"PointNO", "abc", "Please enter an integer."},
      {"XCutStart", "", "Please enter an integer."},
      {"VID", "", kUsbId},
      {"VID", "12G4", kUsbId},
      {"PID", "FFFF", kUsbId},
      {"PID", "fffff", kUsbId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    PageRig rig;
    rig.Load();
    rig.host.Set("DeviceName", "changed");
    rig.host.Set("Cal9Y9", "abc");
    rig.host.Set(c.key, c.value);
    const ConfigWriteResult result = rig.page.WriteConfigToFrame();
    EXPECT_EQ(result.stop, ConfigWriteStop::kInvalidEntry);
    ASSERT_TRUE(result.problem.has_value());
    EXPECT_EQ(ConfigFields()[result.problem->field].key, c.key);
    EXPECT_TRUE(rig.frame.Written().empty());
    ASSERT_EQ(rig.host.messages.size(), 1U);
    EXPECT_EQ(rig.host.messages[0].text, c.message);
  }
  // The form is checked whole: no field takes its value when one is refused.
  PageRig rig;
  rig.Load();
  rig.host.Set("DeviceName", "changed");
  rig.host.Set("XBoard3", "65");
  rig.host.Set("Cal9Y9", "abc");
  rig.page.WriteConfigToFrame();
  EXPECT_EQ(rig.page.State().cfg.DeviceName, "OS-4401");
  EXPECT_EQ(rig.page.State().cfg.XBoard[2], 32);
  EXPECT_EQ(rig.page.State().cfg.Cal9[17], "221");
  // The host is asked to focus the field the check refused.
  EXPECT_EQ(rig.host.focused, ConfigFieldIndex("XBoard3"));
}

// Refused steps are listed, and the write goes on with every later step. The reply code 0x02 makes
// a step refused.
TEST(FirmConfigWrite, FailedStepsArePassedOverAndListed) {
  PageRig rig;
  rig.Load();
  rig.frame.fate = [](const Report& q) {
    const bool rotation = q[1] == 0xA7 && q[2] == 0x00;
    const bool twoPointWrite = q[1] == 0xA1 && q[2] == 0x01 && q[3] == 1;
    return rotation || twoPointWrite ? ConfigFrame::Fate::kRefuse : ConfigFrame::Fate::kAnswer;
  };
  const ConfigWriteResult result = rig.page.WriteConfigToFrame();
  EXPECT_FALSE(result.Written());
  EXPECT_EQ(result.stop, ConfigWriteStop::kNone);
  EXPECT_EQ(result.failed, (std::vector<ConfigStepFailure>{{"rotation", ERR_REFUSED},
                                                           {"2-point calibration", ERR_REFUSED}}));
  // Everything after a failed step is still sent; a refused calibration is not stored.
  const Pairs expected = {{0xA8, 0x03}, {0xA3, 0x07}, {0xA8, 0x11}, {0xA3, 0x06}, {0xA7, 0x05},
                          {0xA7, 0x00}, {0xA4, 0x16}, {0xA1, 0x06}, {0xA1, 0x01}, {0xA1, 0x01},
                          {0xA1, 0x02}, {0xA3, 0x05}, {0xA8, 0x00}};
  // Compared with a full write, the 0xA1 0x02 store after the refused two-point record is missing.
  // The nine-point record and its store still follow.
  EXPECT_EQ(rig.frame.Sequence(), expected);
  ASSERT_EQ(rig.host.messages.size(), 1U);
  EXPECT_EQ(rig.host.messages[0].caption, "固件配置");
  EXPECT_EQ(rig.host.messages[0].text,
            "Not everything was written to the device:\nrotation: refused by the frame\n"
            "2-point calibration: refused by the frame");
}

// As the touch settings page: a frame that refused the new USB ids is not restarted.
TEST(FirmConfigWrite, RefusedUsbIdsLeaveTheFrameRunning) {
  PageRig rig;
  rig.Load();
  rig.frame.fate = [](const Report& q) {
    return q[1] == 0xA3 && q[2] == 0x05 ? ConfigFrame::Fate::kRefuse : ConfigFrame::Fate::kAnswer;
  };
  const ConfigWriteResult result = rig.page.WriteConfigToFrame();
  EXPECT_EQ(result.failed, (std::vector<ConfigStepFailure>{{"USB ids", ERR_REFUSED}}));
  EXPECT_FALSE(result.restarted);
  EXPECT_EQ(rig.frame.Sequence().back(), (std::pair<int, int>{0xA3, 0x05}));
  // Taken, the frame restarts.
  rig.frame.fate = nullptr;
  EXPECT_TRUE(rig.page.WriteConfigToFrame().restarted);
  EXPECT_EQ(rig.frame.Sequence().back(), (std::pair<int, int>{0xA8, 0x00}));
}

// A dropped point count stops the write as a point-count stop, with ERR_NO_REPLY. The message must
// not call it out of range, as a reply without the marker would.
TEST(FirmConfigWrite, UnansweredPointCountIsNotCalledOutOfRange) {
  PageRig rig;
  rig.Load();
  rig.frame.fate = [](const Report& q) {
    return q[1] == 0xA8 && q[2] == 0x03 ? ConfigFrame::Fate::kDrop : ConfigFrame::Fate::kAnswer;
  };
  const ConfigWriteResult result = rig.page.WriteConfigToFrame();
  EXPECT_EQ(result.stop, ConfigWriteStop::kPointCount);
  EXPECT_EQ(result.failed, (std::vector<ConfigStepFailure>{{"touch points", ERR_NO_REPLY}}));
  ASSERT_EQ(rig.host.messages.size(), 1U);
  EXPECT_EQ(rig.host.messages[0].text.find("out of range"), std::string::npos);
}

// UART mode 3 and CAL mode 0 have no radio on the page, so their writes 0xA4 0x16 and 0xA1 0x06
// are left out rather than overwriting the frame.
TEST(FirmConfigWrite, ValuesNoRadioShowsAreLeftToTheFrame) {
  PageRig rig;
  rig.frame.Change([](auto& s) {
    s.uartMode = 3;
    s.calMode = 0;
  });
  rig.Load();
  EXPECT_TRUE(rig.page.WriteConfigToFrame().Written());
  for (const auto& [group, sub] : rig.frame.Sequence()) {
    EXPECT_FALSE(group == 0xA4 && sub == 0x16);
    EXPECT_FALSE(group == 0xA1 && sub == 0x06);
  }
}

// The export proposes "FirmCfg_" plus the device name and writes CRLF lines. It takes the controls
// as they are after the dialog, so PointNO is 14, and it sends no request.
TEST(FirmConfigFiles, ExportAfterLoadingTheFrame) {
  TempFolder dir;
  PageRig rig;
  rig.frame.Change([](auto& s) { s.uartMode = 3; });  // FCT
  rig.Load();
  rig.host.savePath = dir.File("out.ini");
  // The values are taken again after the dialog: what is saved is what the controls hold then.
  rig.host.duringDialog = [&] { rig.host.Set("PointNO", "14"); };
  rig.page.OnExport();
  EXPECT_EQ(rig.host.proposed, std::vector<std::string>{"FirmCfg_OS-4401"});
  const std::string text = ReadBytes(dir.File("out.ini"));
  EXPECT_NE(text.find("\r\nUARTMode=-1\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nPointNO=14\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nCalX1=1f4\r\n"), std::string::npos);
  EXPECT_TRUE(rig.host.messages.empty());
  EXPECT_TRUE(rig.frame.Written().empty());

  // Cancelled: no file. A file that cannot be written says so.
  rig.host.duringDialog = nullptr;
  rig.host.savePath.clear();
  rig.page.OnExport();
  rig.host.savePath = dir.File("no-such-folder/out.ini");
  rig.page.OnExport();
  ASSERT_EQ(rig.host.messages.size(), 1U);
  EXPECT_NE(rig.host.messages[0].text.find("no-such-folder"), std::string::npos);
}

// The file is written with SaveFirmCfgFile and then loaded through the page's button, with a
// second press made while the open dialog runs.
TEST(FirmConfigFiles, LoadedFileIsShownAndWritten) {
  TempFolder dir;
  PageRig rig;
  rig.frame.Change([](auto& s) { s.pointExtension = false; });  // a short frame too
  rig.Load();
  FirmConfig file = rig.page.State().cfg;
  file.CALMode = 1;
  file.CalX1 = "1f4";
  for (std::size_t i = 0; i < 13; ++i) file.XBoard[i] = 64;  // XBoard13 has no edit here
  std::string error;
  ASSERT_TRUE(SaveFirmCfgFile(dir.File("a.ini"), file, error)) << error;

  rig.host.openPath = dir.File("a.ini");
  // A second press while the dialog is open does nothing.
  rig.host.duringDialog = [&] { rig.page.OnLoadFile(); };
  rig.page.OnLoadFile();
  // The nested press never opened a second dialog.
  EXPECT_EQ(rig.host.opens, 1);
  EXPECT_EQ(rig.page.State().cfg, file);
  EXPECT_EQ(rig.page.State().fileName, dir.File("a.ini"));
  // Loading a file keeps the control states that the frame's load set.
  EXPECT_FALSE(rig.page.State().pointCountEnabled);  // as the frame's load left it
  EXPECT_FALSE(rig.page.State().extendedBoardsShown);
  EXPECT_EQ(rig.host.form, FirmConfigPage::FormFromConfig(file));

  EXPECT_TRUE(rig.page.WriteConfigToFrame().Written());
  // The file's CAL mode 1 goes out as 2, and its CalX1 0x1F4 as big-endian bytes 6-7 of the
  // two-point record.
  EXPECT_EQ(rig.frame.LastOf(0xA1, 0x06)[5], 2);  // nine-point
  Report two{};
  for (const Report& r : rig.frame.Written()) {
    if (r[1] == 0xA1 && r[2] == 0x01 && r[3] == 1) two = r;
  }
  EXPECT_EQ((two[6] << 8) | two[7], 0x1F4);
  const Report layout = rig.frame.LastOf(0xA3, 0x07);
  // Thirteen boards of 64 read as thirteen 'A's, then a zero, "CC" and a zero: 17 bytes. The X
  // total is 13*64 = 832.
  EXPECT_EQ(std::string(layout.begin() + 9, layout.begin() + 9 + 17),
            std::string("AAAAAAAAAAAAA\0CC\0", 17));
  EXPECT_EQ(layout[5] | (layout[6] << 8), 13 * 64);

  // A file that cannot be read leaves the page as it was.
  rig.host.duringDialog = nullptr;
  rig.host.openPath = dir.File("missing.ini");
  rig.page.OnLoadFile();
  EXPECT_EQ(rig.page.State().cfg, file);
  EXPECT_EQ(rig.page.State().fileName, dir.File("a.ini"));
  ASSERT_EQ(rig.host.messages.size(), 1U);
  EXPECT_NE(rig.host.messages[0].text.find("missing.ini"), std::string::npos);
  // The next press opens the dialog again.
  rig.host.openPath.clear();
  rig.page.OnLoadFile();
  EXPECT_EQ(rig.host.opens, 3);
}

}  // namespace
}  // namespace ostrel
