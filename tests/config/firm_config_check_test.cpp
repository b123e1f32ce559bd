// What a configuration read back from the frame is compared by: what was written, field by field,
// as the frame gives it back.
#include "config/firm_config_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/firm_config_page.h"

namespace ostrel {
namespace {

std::vector<std::string> Keys(const std::vector<std::size_t>& fields) {
  std::vector<std::string> keys;
  for (std::size_t i : fields) keys.push_back(ConfigFields()[i].key);
  return keys;
}

FirmConfig Written() {
  FirmConfig c;
  c.DeviceName = "LINE-7";
  c.PointNO = 12;
  c.XBoard = {64, 64, 32};
  c.YBoard = {48};
  c.VID = "1101";
  c.PID = "1";
  c.UARTMode = -1;
  c.ReseverMode = 1;
  c.Rotation = 2;
  c.CALMode = 0;
  c.CalX1 = "1f";
  c.CalY1 = c.CalX2 = c.CalY2 = "0";
  c.Cal9.fill("100");
  return c;
}

TEST(FieldsNotHeld, ComparesWhatWasWrittenAsTheFrameGivesItBack) {
  FirmConfig frame = Written();
  // The frame's own spelling of the same values, and values that were not written.
  frame.PID = "0001";
  frame.CalX1 = "001F";
  frame.UARTMode = 3;
  EXPECT_TRUE(FieldsNotHeld(Written(), frame, true).empty());

  frame.DeviceName = "line-7";
  frame.PointNO = 20;
  frame.XBoard[2] = 0;
  frame.Rotation = 1;
  frame.Cal9[17] = "101";
  EXPECT_EQ(Keys(FieldsNotHeld(Written(), frame, true)),
            (std::vector<std::string>{"DeviceName", "PointNO", "XBoard3", "Rotation", "Cal9Y9"}));
  // A frame that keeps its own point count was not sent one.
  EXPECT_EQ(Keys(FieldsNotHeld(Written(), frame, false)),
            (std::vector<std::string>{"DeviceName", "XBoard3", "Rotation", "Cal9Y9"}));
}

// The page's own form of a record is always one the checker takes, also for the values no radio
// shows, so that a frame's configuration can be written back and exported as it was read.
TEST(CheckConfigForm, TakesThePagesFormOfAFramesValues) {
  FirmConfig c = Written();
  c.UARTMode = 3;  // FCT: no radio on the page
  c.CALMode = -1;  // not known
  const ConfigForm form = FirmConfigPage::FormFromConfig(c);
  EXPECT_EQ(CheckConfigForm(form, true), std::nullopt);
  const FirmConfig back = ConfigFromForm(form);
  EXPECT_EQ(back.UARTMode, -1);
  EXPECT_EQ(back.CALMode, -1);
  EXPECT_EQ(back.DeviceName, "LINE-7");
  // The touch points are only checked when they are sent.
  c.PointNO = 0;
  const ConfigForm none = FirmConfigPage::FormFromConfig(c);
  EXPECT_EQ(CheckConfigForm(none, false), std::nullopt);
  const auto problem = CheckConfigForm(none, true);
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(ProblemText(*problem), "PointNO=0: must be an integer between 1 and 255");
  // A long value is named by its start.
  c.PointNO = 10;
  ConfigForm longName = FirmConfigPage::FormFromConfig(c);
  longName[ConfigFieldIndex("DeviceName")] = std::string(100000, 'n');
  const auto tooLong = CheckConfigForm(longName, true);
  ASSERT_TRUE(tooLong.has_value());
  EXPECT_EQ(ProblemText(*tooLong).substr(0, 63),
            "DeviceName=" + std::string(40, 'n') + "...: must be");
}

}  // namespace
}  // namespace ostrel
