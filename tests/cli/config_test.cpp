// `config` on the virtual frame: what it shows, an exported file edited, imported and read
// back from the restarted frame, and how refusals, bad files and missing frames end.
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixture.h"

namespace ostrel::clitest {
namespace {

using nlohmann::json;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The value shown after `key` in the configuration table, or "(missing)".
std::string Shown(const std::string& out, const std::string& key) {
  for (const std::string& line : Lines(out)) {
    // A row matches only when it starts with two spaces, the key and a space, so the key "XBoard1"
    // never matches the row of "XBoard13". For "  PointNO   20", the value returned is "20".
    if (line.rfind("  " + key + " ", 0) != 0) continue;
    return line.substr(line.find_first_not_of(' ', key.size() + 2));
  }
  return "(missing)";
}

std::string ReadText(const std::string& path) {
  // Binary mode keeps the CR LF line ends of a FirmCfg text unchanged. A file that cannot be
  // opened reads as "".
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Sets one key's line of a FirmCfg text.
std::string WithKeys(std::string text,
                     const std::vector<std::pair<std::string, std::string>>& keys) {
  for (const auto& [key, value] : keys) {
    // A match needs the CR LF before the key and the '=' after it, so "XBoard1=" is never found
    // inside "XBoard13=". A key on the very first line of the text, with no CR LF before it, is
    // not found.
    const std::string start = "\r\n" + key + "=";
    const std::size_t at = text.find(start);
    // A missing key fails the test, but the remaining keys are still applied.
    EXPECT_NE(at, std::string::npos) << key;
    if (at == std::string::npos) continue;
    // When the value is on the last line with no CR LF after it, end is npos, and replace then
    // takes the rest of the text. For example, "\r\nXMang=4\r\n" with value "6" becomes
    // "\r\nXMang=6\r\n".
    const std::size_t end = text.find("\r\n", at + start.size());
    text.replace(at + start.size(), end - at - start.size(), value);
  }
  return text;
}

TEST_F(CliTest, ConfigShowsEachFrame) {
  struct Case {
    const char* profile;
    std::vector<std::pair<const char*, const char*>> rows;
  };
  // Each expected text is the table's value column exactly as shown, including the notes in
  // parentheses, such as the count of X boards or the fixed point count.
  const Case cases[] = {
      {"4401",
       {{"DeviceName", "OST-T65A"},
        {"PointNO", "20"},
        {"XBoard7", "32"},
        {"XBoard8", "0"},
        {"XBoard13", "0 (this frame has twelve X boards)"},
        {"YBoard4", "32"},
        {"XCornerStart", "120"},
        {"XCutStart", "2"},
        {"XMang", "4"},
        {"VID", "1101"},
        {"PID", "0001"},
        {"UARTMode", "1 (43 Byte)"},
        {"ReseverMode", "0 (off)"},
        {"Rotation", "1 (90°)"},
        {"CALMode", "0 (2P)"},
        {"CalX2", "1000"},
        {"Cal9X5", "800"}}},
      {"extended", {{"XBoard10", "32"}, {"XBoard13", "0"}, {"YBoard6", "48"}}},
      {"4099",
       {{"DeviceName", "OST-T55"}, {"PointNO", "6 (the frame's own count; it takes no other)"}}},
  };
  for (const Case& c : cases) {
    const ChildResult r = Ostrel({"--frame", std::string("virtual:") + c.profile, "config"});
    ASSERT_EQ(r.exitCode, 0) << c.profile << Show(r);
    EXPECT_EQ(r.err, "") << c.profile;
    for (const auto& [key, value] : c.rows) {
      EXPECT_EQ(Shown(r.out, key), value) << c.profile << " " << key << "\n" << r.out;
    }
  }

  const ChildResult r = Ostrel({"--frame", "virtual:4099", "config", "--json"});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  const json out = json::parse(r.out);
  EXPECT_EQ(out["connected"], true);
  EXPECT_EQ(out["supported"], true);
  EXPECT_EQ(out["pointCountWritable"], false);
  EXPECT_EQ(out["extendedLayout"], false);
  EXPECT_EQ(out["unread"], json::array());
  // The JSON form holds every key, 64 of them, with numbers as numbers and the calibration values
  // as strings.
  EXPECT_EQ(out["config"].size(), 64u);
  EXPECT_EQ(out["config"]["DeviceName"], "OST-T55");
  EXPECT_EQ(out["config"]["PointNO"], 6);
  EXPECT_EQ(out["config"]["XBoard6"], 48);
  EXPECT_EQ(out["config"]["CALMode"], 0);
  EXPECT_EQ(out["config"]["CalX2"], "1000");
}

TEST_F(CliTest, ConfigWithoutAConfigurationOrAFrame) {
  struct Case {
    std::string frame;
    const char* err;
    json asJson;
  };
  // These are two separate ways to fail: a frame that answers but has no configuration, and a
  // socket path that nothing serves. The second gives "connected": false together with an error
  // code.
  const Case cases[] = {
      {"virtual:no-config",
       "the frame has no firmware configuration",
       {{"connected", true}, {"supported", false}}},
      {"socket:" + Path("nothing.sock"),
       "no frame answered",
       {{"connected", false}, {"error", 40}}},
  };
  for (const Case& c : cases) {
    // Showing and exporting must fail the same way, with exit status 1 and the same message.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"config"}, {"config", "export", Path("out.ini")}}) {
      std::vector<std::string> all{"--frame", c.frame};
      all.insert(all.end(), args.begin(), args.end());
      const ChildResult r = Ostrel(all);
      EXPECT_EQ(r.exitCode, 1) << c.frame << Show(r);
      EXPECT_TRUE(Contains(r.err, c.err)) << c.frame << Show(r);
    }
    const ChildResult r = Ostrel({"--frame", c.frame, "config", "--json"});
    EXPECT_EQ(r.exitCode, 1) << c.frame << Show(r);
    // Even when it fails, --json writes a JSON object to standard output, and the whole object
    // must be equal, with no extra keys.
    EXPECT_EQ(json::parse(r.out), c.asJson) << c.frame;
  }
  struct stat st {};
  // None of the failing exports may leave a file behind.
  EXPECT_NE(::stat(Path("out.ini").c_str(), &st), 0);  // nothing exported
}

// One frame served to every command: the export, the import and the reads after the restart.
TEST_F(CliTest, ConfigExportEditImportReadBack) {
  ChildProcess server;
  const std::string socket = StartServer(server, "4401");
  ASSERT_FALSE(socket.empty());
  const std::string frame = "socket:" + socket;

  // Into a folder: the file gets the name the page proposes.
  ChildResult r = Ostrel({"--frame", frame, "config", "export", Path("")});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  const std::string file = Path("FirmCfg_OST-T65A.ini");
  EXPECT_TRUE(Contains(r.out, "FirmCfg_OST-T65A.ini")) << Show(r);
  const std::string exported = ReadText(file);
  // The CR LF on both sides shows that the exported file has CR LF line ends and a line of exactly
  // that key and value.
  EXPECT_TRUE(Contains(exported, "\r\nXMang=4\r\n")) << exported;

  // The edits span a text field, counts, boards, edge and orientation values, and a calibration
  // value that stays text.
  const std::vector<std::pair<std::string, std::string>> edits = {
      {"DeviceName", "LINE-7"}, {"PointNO", "12"}, {"XBoard7", "16"}, {"XBoard8", "8"},
      {"XMang", "6"},           {"YCutEnd", "3"},  {"Rotation", "2"}, {"CalX1", "1f"},
  };
  WriteText(file, WithKeys(exported, edits));
  r = Ostrel({"--frame", frame, "config", "import", file});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_TRUE(Contains(r.out, "written to the frame, which restarted and holds it")) << Show(r);

  // The import returned once the restarted frame answered: the next command finds it at once.
  r = Ostrel({"--frame", frame, "config", "--json"});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  const json shown = json::parse(r.out)["config"];
  EXPECT_EQ(shown["DeviceName"], "LINE-7");
  EXPECT_EQ(shown["PointNO"], 12);
  EXPECT_EQ(shown["XBoard7"], 16);
  EXPECT_EQ(shown["XBoard8"], 8);
  EXPECT_EQ(shown["XMang"], 6);
  EXPECT_EQ(shown["YCutEnd"], 3);
  EXPECT_EQ(shown["Rotation"], 2);
  EXPECT_EQ(shown["CalX1"], "1f");
  // Keys that were not edited keep their old values, so the import did not reset the rest.
  EXPECT_EQ(shown["YMang"], 3);  // as it was

  r = Ostrel({"--frame", frame, "info", "--json"});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  // The expected lamp count depends on the edited XBoard7 (16) and XBoard8 (8), which shows that
  // the board edits reached the frame.
  EXPECT_EQ(json::parse(r.out)["info"]["xLampCount"], 6 * 64 + 16 + 8) << r.out;

  // Exported again, the file is the one that was imported.
  r = Ostrel({"--frame", frame, "config", "export", Path("again.ini")});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  // Exporting again gives back, byte for byte, the very text that was imported.
  EXPECT_EQ(ReadText(Path("again.ini")), WithKeys(exported, edits));
}

TEST_F(CliTest, ConfigImportRefusalsAndBadFiles) {
  const std::string base = Path("base.ini");
  // This export is the base text for every case below, so each case differs from a valid file only
  // in its own edits.
  ChildResult r = Ostrel({"--frame", "virtual", "config", "export", base});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  const std::string exported = ReadText(base);
  // A FIFO and a hotkeys file stand for inputs that are not FirmCfg files; they are used after the
  // served frame part.
  ASSERT_EQ(::mkfifo(Path("fifo.ini").c_str(), 0600), 0);
  WriteText(Path("hotkeys.ini"), "[LOCK]\r\nLOCK=1\r\n");

  struct Case {
    const char* what;
    std::string frame;
    std::vector<std::pair<std::string, std::string>> edits;
    int exitCode;
    std::vector<std::string> err;  // parts of standard error
  };
  // Exit status 1 means the file was valid but the frame refused part of it. Exit status 2 means
  // the file itself was bad and nothing was sent.
  const Case cases[] = {
      {"thirteen X boards on a frame of twelve",
       "virtual",
       {{"XBoard8", "32"},
        {"XBoard9", "32"},
        {"XBoard10", "32"},
        {"XBoard11", "32"},
        {"XBoard12", "32"},
        {"XBoard13", "32"}},
       1,
       {"the frame refused the board layout: 灯管数量超出范围", "not restarted"}},
      {"cut lamps that leave no X lamps",
       "virtual",
       {{"XCutStart", "250"}, {"XCutEnd", "250"}},
       1,
       {"the frame refused the edge settings: 屏蔽灯数量超出范围"}},
      {"more touch points than the frame takes",
       "virtual",
       {{"PointNO", "21"}},
       1,
       {"the frame refused the touch points: Touch points out of range:1 -20"}},
      {"a frame that refuses its settings",
       "virtual:refusing",
       {},
       1,
       {"not written: reverse: refused by the frame", "not written: rotation: refused",
        "not written: UART mode: refused", "not written: USB ids: refused",
        "everything else was written"}},
      {"a value outside its limit",
       "virtual",
       {{"XMang", "9"}},
       2,
       {"XMang=9: must be an integer between 0 and 7"}},
      {"a USB id that is not one",
       "virtual",
       {{"PID", "FFFF"}},
       2,
       {"PID=FFFF: must be 1 to 4 hexadecimal digits, not FFFF"}},
      {"no touch points",
       "virtual",
       {{"PointNO", "0"}},
       2,
       {"PointNO=0: must be an integer between 1 and 255; nothing was written"}},
      {"a frame without the configuration",
       "virtual:no-config",
       {},
       1,
       {"no firmware configuration"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = Path("case.ini");
    // Each case writes case.ini afresh from the base text, so the edits of one case never carry
    // into the next.
    WriteText(file, WithKeys(exported, c.edits));
    r = Ostrel({"--frame", c.frame, "config", "import", file});
    EXPECT_EQ(r.exitCode, c.exitCode) << Show(r);
    for (const std::string& part : c.err) EXPECT_TRUE(Contains(r.err, part)) << part << Show(r);
    EXPECT_FALSE(Contains(r.out, "written to the frame")) << Show(r);
    // A bad file is reported in one line that names the file.
    if (c.exitCode == 2) {
      EXPECT_TRUE(Contains(r.err, file)) << Show(r);
      EXPECT_EQ(Lines(r.err).size(), 1u) << Show(r);
    }
  }

  // Values the frame or the wire cannot hold make a bad file, refused whole before anything is
  // sent: the served frame still holds what it was exported with, and was not restarted.
  ChildProcess server;
  const std::string socket = StartServer(server, "4401");
  ASSERT_FALSE(socket.empty());
  const std::string served = "socket:" + socket;
  r = Ostrel({"--frame", served, "config", "export", Path("served.ini")});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  const std::string before = ReadText(Path("served.ini"));
  // Each pair is applied to the served export on its own, which is why a key may appear twice, as
  // PointNO and DeviceName do.
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"PointNO", "65536"},
      {"PointNO", "0"},
      {"XBoard1", "300"},
      {"XBoard2", "-1"},
      {"YCutStart", "65536"},
      {"XCornerStart", "70000"},
      {"YCornerEnd", "-5"},
      {"Rotation", "5"},
      {"UARTMode", "99"},
      {"CALMode", "7"},
      {"CalX1", "1O0"},
      {"Cal9X1", ""},
      {"DeviceName", "触摸框-65"},
      {"DeviceName", "NAME-WITH-24-CHARACTERS!"},
  };
  for (const auto& [key, value] : bad) {
    SCOPED_TRACE(key + "=" + value);
    const std::string file = Path("bad.ini");
    WriteText(file, WithKeys(before, {{key, value}}));
    r = Ostrel({"--frame", served, "config", "import", file});
    EXPECT_EQ(r.exitCode, 2) << Show(r);
    EXPECT_EQ(Lines(r.err).size(), 1u) << Show(r);
    // The message must follow the form "FILE: KEY=VALUE: must be …", with the value shown exactly
    // as it was written.
    EXPECT_TRUE(Contains(r.err, file + ": " + key + "=" + value + ": must be ")) << Show(r);
    EXPECT_TRUE(r.out.empty()) << Show(r);
  }
  r = Ostrel({"--frame", served, "config", "export", Path("after.ini")});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  // After every bad import, the export is byte for byte what it was before, so none of them wrote
  // anything.
  EXPECT_EQ(ReadText(Path("after.ini")), before);
  r = Ostrel({"--frame", served, "info", "--json"});
  EXPECT_EQ(json::parse(r.out)["info"]["modelText"], "OST-T65A") << r.out;

  // Files that are no FirmCfg file end the command with one line before the frame is asked.
  const std::string nothing = "socket:" + Path("nothing.sock");
  // Nothing serves nothing.sock, so reaching the frame would fail with status 1. Status 2 shows
  // that the file was rejected before any frame was asked.
  for (const char* name : {"fifo.ini", "hotkeys.ini", "missing.ini"}) {
    r = Ostrel({"--frame", nothing, "config", "import", Path(name)});
    EXPECT_EQ(r.exitCode, 2) << name << Show(r);
    EXPECT_EQ(Lines(r.err).size(), 1u) << name << Show(r);
    EXPECT_TRUE(Contains(r.err, Path(name))) << name << Show(r);
  }
  // A folder that does not exist is a bad argument, not a frame failure.
  r = Ostrel({"--frame", "virtual", "config", "export", Path("no-folder/out.ini")});
  EXPECT_EQ(r.exitCode, 2) << Show(r);
  EXPECT_TRUE(Contains(r.err, "no-folder")) << Show(r);
  EXPECT_EQ(Ostrel({"--frame", "virtual", "config", "import"}).exitCode, 2);
  r = Ostrel({"--frame", "virtual", "config", "export", ""});
  EXPECT_EQ(r.exitCode, 2) << Show(r);
  EXPECT_TRUE(Contains(r.err, "no file name given")) << Show(r);
  EXPECT_TRUE(r.out.empty()) << Show(r);

  // An export into a large file whose other lines it keeps would grow past what an import
  // reads: the old file stays and the export is refused, so no file import refuses is made.
  std::string large = "[Notes]\n";
  while (large.size() < 1024 * 1024 - 1000) large += "n=1\n";
  WriteText(Path("large.ini"), large);
  r = Ostrel({"--frame", "virtual", "config", "export", Path("large.ini")});
  EXPECT_EQ(r.exitCode, 2) << Show(r);
  EXPECT_TRUE(Contains(r.err, "more than a FirmCfg file may hold")) << Show(r);
  // The refused export leaves the old file byte for byte as it was.
  EXPECT_EQ(ReadText(Path("large.ini")), large);
  // The --json option does not combine with export; the command line is rejected with status 2.
  EXPECT_EQ(Ostrel({"--frame", "virtual", "config", "--json", "export", base}).exitCode, 2);
}

}  // namespace
}  // namespace ostrel::clitest
