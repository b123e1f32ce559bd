/*
 * Tests ParseDesktopOptions on the desktop tool's arguments: both the "--opt value" and
 * "--opt=value" forms, the screenshot pair of name and path, the language choice, a capture file
 * next to a replay frame, and help. Each refused form must give nothing back and leave an error
 * containing the expected phrase.
 */
#include "app/desktop_options.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(ParseDesktopOptions, AcceptedForms) {
  std::string error;
  auto o =
      ParseDesktopOptions({"--frame", "virtual:4204", "--screenshot", "home", "out.png"}, &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->frame, "virtual:4204");
  EXPECT_EQ(o->screenshotName, "home");
  EXPECT_EQ(o->screenshotPath, "out.png");

  // Options that are not given keep their empty or unset values.
  o = ParseDesktopOptions({"--frame=socket:/run/f"}, &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->frame, "socket:/run/f");
  EXPECT_TRUE(o->screenshotName.empty());
  EXPECT_FALSE(o->language);  // the desktop's

  o = ParseDesktopOptions({"--lang", "en"}, &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->language, UiLanguage::kEnglish);
  o = ParseDesktopOptions({"--lang=zh"}, &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->language, UiLanguage::kChinese);

  // --capture names the file to write, while a replay frame reads another file, so both may be
  // given together.
  o = ParseDesktopOptions({"--capture", "run.pcap", "--frame=replay:old.pcap"}, &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->capture, "run.pcap");
  EXPECT_EQ(o->frame, "replay:old.pcap");

  o = ParseDesktopOptions({"--help"}, &error);
  // --help alone is accepted: help is a successful result, not an error.
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->help);
}

TEST(ParseDesktopOptions, RefusedFormsSayWhy) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // An empty value after "=" counts as no value at all. --screenshot takes two values, a name and
  // a path, so a single value or an empty name is refused.
  const Case cases[] = {
      {{"--frame"}, "--frame needs a value"},
      {{"--frame="}, "--frame needs a value"},
      {{"--frame", "usb"}, "unknown frame"},
      {{"--capture"}, "--capture needs a file"},
      {{"--capture="}, "--capture needs a file"},
      {{"--screenshot", "main"}, "--screenshot needs"},
      {{"--screenshot", "", "x.png"}, "--screenshot needs"},
      {{"extra"}, "unknown argument extra"},
      {{"--lang"}, "--lang needs a value: zh or en"},
      {{"--lang", "de"}, "--lang takes zh or en, not \"de\""},
      {{"--lang="}, "--lang needs a value: zh or en"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseDesktopOptions(c.args, &error)) << c.says;
    // Only a substring is matched, so the parser may put more text around each expected phrase.
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace ostrel
