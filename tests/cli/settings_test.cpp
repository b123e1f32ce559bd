// `settings` on the virtual frame: what it shows, what the frame holds after `settings set`,
// and how refusals, bad values and a missing frame end.
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixture.h"

namespace ostrel::clitest {
namespace {

using nlohmann::json;

// The value shown after `label` in the settings table, or "(missing)".
std::string Shown(const std::string& out, const std::string& label) {
  // A line matches when, after its leading spaces, it starts with the label followed by a space.
  // So "uart" does not match the "uart-width" line, because a '-' follows there. The value is the
  // rest of the line after the spaces that follow the label, so "  uart-width   5.5" gives "5.5".
  for (const std::string& line : Lines(out)) {
    const auto start = line.find_first_not_of(' ');
    if (start == std::string::npos || line.compare(start, label.size(), label) != 0) continue;
    const std::size_t after = start + label.size();
    if (after >= line.size() || line[after] != ' ') continue;
    return line.substr(line.find_first_not_of(' ', after));
  }
  // No expected value equals this text, so a missing row fails the comparison and shows up in the
  // message.
  return "(missing)";
}

// An empty part is always found. That is how cases that expect nothing on one stream pass "".
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each profile lists only the rows it checks. The lock shows "not supported" on 4099, and both
// widths show it on 4099 and 4204.
TEST_F(CliTest, SettingsShowsEachFrame) {
  struct Case {
    const char* profile;
    std::vector<std::pair<const char*, const char*>> rows;
  };
  const Case cases[] = {
      {"4401",
       {{"rotation", "90"},
        {"reverse", "off"},
        {"mode", "multi"},
        {"lock", "off"},
        {"uart", "43"},
        {"uart-width", "5.5"},
        {"usb-width", "3.0"},
        {"vid", "1101"},
        {"pid", "0001"},
        {"firmware", "4401"}}},
      {"4204",
       {{"lock", "off"},
        {"uart-width", "not supported"},
        {"usb-width", "not supported"},
        {"vid", "1101"},
        {"firmware", "4204"}}},
      {"4099",
       {{"lock", "not supported"},
        {"uart-width", "not supported"},
        {"usb-width", "not supported"},
        {"firmware", "4099"}}},
  };
  // An ASSERT inside the loop ends the whole test at the first profile that fails, so later
  // profiles are not tried.
  for (const Case& c : cases) {
    const ChildResult r = Ostrel({"--frame", std::string("virtual:") + c.profile, "settings"});
    ASSERT_EQ(r.exitCode, 0) << c.profile << Show(r);
    for (const auto& [label, value] : c.rows) {
      EXPECT_EQ(Shown(r.out, label), value) << c.profile << " " << label << "\n" << r.out;
    }
  }
  // Before 4204 the ids are shown but said to be fixed.
  const ChildResult old = Ostrel({"--frame", "virtual:4099", "settings"});
  // On 4099 the vid must start with "1101 (", the id followed by a note in brackets. That is why
  // the 4099 case above does not list vid as plain "1101".
  EXPECT_EQ(Shown(old.out, "vid").rfind("1101 (", 0), 0u) << old.out;
}

TEST_F(CliTest, SettingsJsonIsParseableAndComplete) {
  ChildResult r = Ostrel({"--frame", "virtual", "settings", "--json"});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  // json::parse throws on output that is not JSON, and the uncaught exception fails the test.
  json out = json::parse(r.out);
  // operator[] on a non-const json inserts null for a missing key, so an absent key compares
  // unequal instead of throwing.
  EXPECT_EQ(out["connected"], true);
  EXPECT_EQ(out["rotation"], 90);
  EXPECT_EQ(out["rotationCode"], 1);
  EXPECT_EQ(out["reverse"], false);
  EXPECT_EQ(out["mode"], "multi");
  EXPECT_EQ(out["modeCode"], 3);
  EXPECT_EQ(out["lockSupported"], true);
  EXPECT_EQ(out["lock"], false);
  EXPECT_EQ(out["uart"], "43");
  EXPECT_EQ(out["uartCode"], 1);
  EXPECT_EQ(out["widthsSupported"], true);
  EXPECT_EQ(out["uartWidth"], 5.5);
  EXPECT_EQ(out["usbWidth"], 3.0);
  EXPECT_EQ(out["usbWidthAdjustable"], true);
  // The 4401 frame offers 15 serial widths, starting with "5.5", and 14 USB widths.
  ASSERT_EQ(out["uartWidthChoices"].size(), 15u);
  EXPECT_EQ(out["uartWidthChoices"][0], "5.5");
  EXPECT_EQ(out["usbWidthChoices"].size(), 14u);
  EXPECT_EQ(out["vid"], "1101");
  EXPECT_EQ(out["pid"], "0001");
  EXPECT_EQ(out["usbIdsWritable"], true);
  EXPECT_EQ(out["version"], "4401");
  EXPECT_EQ(out["versionNumber"], 4401);

  r = Ostrel({"--frame", "virtual:4099", "settings", "--json"});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  out = json::parse(r.out);
  EXPECT_EQ(out["lockSupported"], false);
  // is_null also holds when the key is left out, because operator[] inserts null.
  EXPECT_TRUE(out["lock"].is_null());
  EXPECT_EQ(out["widthsSupported"], false);
  EXPECT_TRUE(out["uartWidth"].is_null());
  EXPECT_TRUE(out["usbWidth"].is_null());
  EXPECT_EQ(out["usbIdsWritable"], false);
}

// One frame served to every command, so each change is read back by a second process.
TEST_F(CliTest, SettingsSetChangesWhatTheFrameHolds) {
  ChildProcess server;
  // StartServer serves one frame of profile 4401 and returns its socket path, or an empty string
  // on failure. Every case below reaches that same frame, so each case starts from what the
  // earlier ones left.
  const std::string socket = StartServer(server, "4401");
  ASSERT_FALSE(socket.empty());
  const std::string frame = "socket:" + socket;
  struct Case {
    std::vector<std::string> set;
    int exitCode;
    const char* key;  // in `settings --json`
    json value;       // afterwards
  };
  // The cases depend on their order. The rejected ones (status 2) expect the value left by earlier
  // rows: rotation 0 from the second row, uartWidth 8.5 from "8.50", and lock false after "mode
  // touch" cleared it. The input is case-insensitive: "fct" reads back as "FCT", and "OFF" is
  // taken for reverse. "widths 5.5,10" sets serial to 5.5 and USB to 10.0.
  const Case cases[] = {
      {{"rotation", "270"}, 0, "rotation", 270},
      {{"rotation", "0"}, 0, "rotation", 0},
      {{"reverse", "on"}, 0, "reverse", true},
      {{"reverse", "OFF"}, 0, "reverse", false},
      {{"uart", "fct"}, 0, "uart", "FCT"},
      {{"uart", "LT"}, 0, "uart", "LT"},
      {{"uart", "off"}, 0, "uart", "OFF"},
      {{"mode", "mouse"}, 0, "mode", "mouse"},
      {{"lock", "on", "--yes"}, 0, "lock", true},
      {{"mode", "touch"}, 0, "lock", false},
      {{"widths", "5.5,10"}, 0, "usbWidth", 10.0},
      {{"uart-width", "8.50"}, 0, "uartWidth", 8.5},
      {{"usb-width", "2"}, 0, "usbWidth", 2.0},
      // 5.5 was the frame's own value; once it holds 8.5 it is not offered any more.
      {{"uart-width", "5.5"}, 2, "uartWidth", 8.5},
      {{"rotation", "45"}, 2, "rotation", 0},
      {{"lock", "on"}, 2, "lock", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--frame", frame, "settings", "set"};
    args.insert(args.end(), c.set.begin(), c.set.end());
    // Every case here has at least two words, so c.set[1] exists.
    const std::string label = c.set[0] + " " + c.set[1];
    const ChildResult r = Ostrel(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << label << Show(r);
    const ChildResult shown = Ostrel({"--frame", frame, "settings", "--json"});
    ASSERT_EQ(shown.exitCode, 0) << label << Show(shown);
    // json values compare by number, so the integer 270 and the float 10.0 match what the tool
    // writes.
    EXPECT_EQ(json::parse(shown.out)[c.key], c.value) << label;
  }
}

TEST_F(CliTest, SettingsSetSaysWhatHappened) {
  struct Case {
    std::vector<std::string> set;
    int exitCode;
    const char* out;  // a part of standard output
    const char* err;  // a part of standard error
  };
  // Values the tool rejects end with status 2, and the message on stderr lists what is accepted.
  // Widths are printed with one decimal, so "8" reports "8.0". Setting vid to 1101, the value the
  // frame already shows, reports only that it was saved.
  const Case cases[] = {
      {{"rotation", "180"}, 0, "rotation set to 180", ""},
      {{"uart-width", "8"}, 0, "uart-width set to 8.0", ""},
      {{"widths", "6.5,7.5"}, 0, "widths set to 6.5,7.5", ""},
      // The question is shown either way; only --yes goes on.
      {{"lock", "on"}, 2, "Multi touch mode, touch can not be used in XP", "needs --yes"},
      {{"lock", "on", "--yes"}, 0, "Multi touch mode, touch can not be used in XP", ""},
      {{"lock", "off", "--yes"},
       0,
       "Automatic identification system, select the appropriate touch mode!",
       ""},
      {{"vid", "1101"}, 0, "Successfully saved to device", ""},
      {{"vid", "1a2b"}, 2, "", "VID ERROR"},
      {{"vid", "FFFF"}, 2, "", "VID ERROR"},
      {{"pid", "FFFF"}, 2, "", "PID ERROR"},
      {{"pid", "001"}, 2, "", "PID ERROR"},
      {{"rotation", "45"}, 2, "", "0, 90, 180 or 270"},
      {{"reverse", "yes"}, 2, "", "off or on"},
      {{"mode", "pen"}, 2, "", "mouse, touch or multi"},
      {{"uart", "99"}, 2, "", "OFF, 43, 67, FCT, KM, TQ or LT"},
      {{"uart-width", "12"}, 2, "", "one of"},
      {{"usb-width", "abc"}, 2, "", "one of"},
      {{"widths", "5.5"}, 2, "", "SERIAL,USB"},
      {{"widths", "5.5,x"}, 2, "", "USB touch width"},
      {{"colour", "red"}, 2, "", "unknown setting colour"},
      {{"rotation"}, 2, "", "usage"},
      {{"rotation", "90", "extra"}, 2, "", "usage"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--frame", "virtual", "settings", "set"};
    args.insert(args.end(), c.set.begin(), c.set.end());
    const ChildResult r = Ostrel(args);
    // The label copes with one-word cases such as {"rotation"}.
    const std::string label = c.set[0] + (c.set.size() > 1 ? " " + c.set[1] : "");
    EXPECT_EQ(r.exitCode, c.exitCode) << label << Show(r);
    EXPECT_TRUE(Contains(r.out, c.out)) << label << Show(r);
    EXPECT_TRUE(Contains(r.err, c.err)) << label << Show(r);
    // A successful change must leave stderr empty, even when a question was printed to stdout.
    if (c.exitCode == 0) {
      EXPECT_EQ(r.err, "") << label;
    }
  }
}

// The "refusing" profile turns down every write. That gives status 1, not the 2 of a bad value,
// and stdout must not claim "set to". "uart-width" and "widths" share the "touch widths" message.
TEST_F(CliTest, SettingsRefusedByTheFrameNameTheSetting) {
  struct Case {
    std::vector<std::string> set;
    const char* err;
  };
  const Case cases[] = {
      {{"rotation", "0"}, "refused the rotation"},
      {{"reverse", "on"}, "refused the reverse"},
      {{"mode", "touch"}, "refused the mode"},
      {{"lock", "on", "--yes"}, "refused the lock"},
      {{"uart", "KM"}, "refused the uart"},
      {{"uart-width", "9.0"}, "refused the touch widths"},
      {{"widths", "1,2"}, "refused the touch widths"},
      {{"vid", "1A2B"}, "refused the USB ids"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--frame", "virtual:refusing", "settings", "set"};
    args.insert(args.end(), c.set.begin(), c.set.end());
    const ChildResult r = Ostrel(args);
    EXPECT_EQ(r.exitCode, 1) << c.set[0] << Show(r);
    EXPECT_TRUE(Contains(r.err, c.err)) << c.set[0] << Show(r);
    EXPECT_FALSE(Contains(r.out, "set to")) << c.set[0] << Show(r);
  }
}

TEST_F(CliTest, SettingsTheFrameDoesNotHave) {
  // A profile file based on 4401 with wFlag false. The cases below expect this frame to report its
  // USB width as fixed.
  const std::string fixedUsb = Path("fixed-usb.json");
  // The temporary stream is flushed and closed at the end of the statement, before any child reads
  // the file.
  std::ofstream(fixedUsb) << R"({"base": "4401", "wFlag": false})";
  struct Case {
    std::string frame;
    std::vector<std::string> set;
    const char* err;
  };
  const Case cases[] = {
      {"virtual:4099", {"lock", "on", "--yes"}, "no touch mode lock"},
      {"virtual:4204", {"uart-width", "5.0"}, "no touch widths"},
      {"virtual:4099", {"widths", "5,5"}, "no touch widths"},
      {"virtual:4099", {"vid", "1A2B"}, "from 4204"},
      {"virtual:" + fixedUsb, {"usb-width", "5.0"}, "fixed"},
      {"virtual:" + fixedUsb, {"widths", "5.5,4.0"}, "fixed"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--frame", c.frame, "settings", "set"};
    args.insert(args.end(), c.set.begin(), c.set.end());
    const ChildResult r = Ostrel(args);
    // The values are valid, but the frame lacks the setting, so this gives status 1 rather than 2.
    EXPECT_EQ(r.exitCode, 1) << c.frame << " " << c.set[0] << Show(r);
    EXPECT_TRUE(Contains(r.err, c.err)) << c.frame << " " << c.set[0] << Show(r);
  }
  // The disabled USB list may be repeated as it is while the serial width changes.
  const ChildResult r =
      Ostrel({"--frame", "virtual:" + fixedUsb, "settings", "set", "widths", "9.5,3.0"});
  EXPECT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_TRUE(Contains(r.out, "widths set to 9.5,3.0")) << Show(r);
}

TEST_F(CliTest, SettingsNewUsbIdsAfterTheRestart) {
  ChildProcess server;
  const std::string socket = StartServer(server, "4401");
  ASSERT_FALSE(socket.empty());
  const std::string frame = "socket:" + socket;
  ChildResult r = Ostrel({"--frame", frame, "settings", "set", "vid", "1A2B"});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  // The reply names the new pair, the new VID with the unchanged PID 0001, and says the frame
  // restarts.
  EXPECT_TRUE(Contains(r.out, "1A2B & 0001")) << Show(r);
  EXPECT_TRUE(Contains(r.out, "restarts")) << Show(r);

  // The frame spends its boot loader window off the application first.
  json shown;
  const auto deadline = std::chrono::steady_clock::now() + seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    r = Ostrel({"--frame", frame, "settings", "--json"});
    if (r.exitCode == 0) {
      shown = json::parse(r.out);
      if (shown["vid"] == "1A2B") break;
    }
    std::this_thread::sleep_for(milliseconds(200));
  }
  ASSERT_FALSE(shown.is_null()) << "the frame did not come back\n" << Show(r);
  EXPECT_EQ(shown["vid"], "1A2B");
  EXPECT_EQ(shown["pid"], "0001");

  // Writing the ids the frame now holds gives the same message as writing unchanged ids on a fresh
  // frame.
  r = Ostrel({"--frame", frame, "settings", "set", "vid", "1A2B"});
  EXPECT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_TRUE(Contains(r.out, "Successfully saved to device")) << Show(r);
}

TEST_F(CliTest, SettingsWithoutAFrame) {
  const std::string frame = "socket:" + Path("nothing.sock");
  // Showing and both kinds of `set` (plain and USB id) must fail with status 1 and say that no
  // frame answered.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"settings"},
                                               {"settings", "set", "rotation", "90"},
                                               {"settings", "set", "vid", "1A2B"}}) {
    std::vector<std::string> all{"--frame", frame};
    all.insert(all.end(), args.begin(), args.end());
    const ChildResult r = Ostrel(all);
    EXPECT_EQ(r.exitCode, 1) << Show(r);
    EXPECT_TRUE(Contains(r.err, "no frame answered")) << Show(r);
  }
  const ChildResult r = Ostrel({"--frame", frame, "settings", "--json"});
  EXPECT_EQ(r.exitCode, 1);
  // With --json, stdout is still JSON, and it reports connected false next to status 1.
  EXPECT_EQ(json::parse(r.out)["connected"], false);
  // Arguments are checked first.
  EXPECT_EQ(Ostrel({"--frame", frame, "settings", "set", "rotation", "45"}).exitCode, 2);
  EXPECT_EQ(Ostrel({"--frame", frame, "settings", "bogus"}).exitCode, 2);
  // --json before "set" is an argument error, so this returns status 2 before any attempt to
  // connect.
  EXPECT_EQ(Ostrel({"--frame", frame, "settings", "--json", "set", "rotation", "90"}).exitCode, 2);
}

}  // namespace
}  // namespace ostrel::clitest
