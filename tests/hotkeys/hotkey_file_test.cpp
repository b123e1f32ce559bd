/*
 * Tests the HotKey INI reader and writer, both on text in memory and on real files in a
 * TempFolder. Saves of a Sample table are read back unchanged, and the writer's section and key
 * order is fixed. Values are read with truncation and without regard to case. UTF-8 signatures,
 * UTF-16, CRLF and unrelated sections survive a save. Refused files name their path and leave both
 * the caller's outputs and the disk as they were.
 */
#include "hotkeys/hotkey_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "hotkeys/temp_folder.h"

namespace ostrel {
namespace {

using testing::TempFolder;

// The three outputs the load and parse functions fill, zero-initialised so any field the text
// leaves out compares as 0.
struct Table {
  int lock = 0;
  ZoneArray zones{};
  ComboArray combos{};
};

// Every field different, with values at the ends of their ranges.
Table Sample() {
  Table t;
  t.lock = 1;
  for (int n = 0; n < kZoneCount; ++n) {
    const auto i = static_cast<std::size_t>(n);
    // v runs from 7 to 49 * 1300 + 7 = 63707, below 65535, so 65535 - v never wraps.
    const auto v = static_cast<std::uint16_t>(n * 1300 + 7);
    // Every third zone is disabled, so sections with Enable=0 are covered as well.
    t.zones[i] = {static_cast<std::uint8_t>(n % 3 == 0 ? 0 : 1), v,
                  static_cast<std::uint16_t>(65535 - v), static_cast<std::uint16_t>(v / 2),
                  static_cast<std::uint16_t>(n)};
    for (std::size_t k = 0; k < kKeysPerCombo; ++k) {
      t.combos[i].keys[k].index = n + static_cast<int>(k);
      // Zone 49 holds the lowest int as each code, spelled -2147483647 - 1 because 2147483648
      // alone is not an int literal.
      t.combos[i].keys[k].code = n == 49 ? -2147483647 - 1 : 0x1E + static_cast<int>(k);
    }
  }
  // Zone 5 puts enable and every corner at the ends of their ranges.
  t.zones[5] = {255, 65535, 0, 65535, 0};
  t.combos[6].keys[2].index = -5;
  return t;
}

// Combos are compared by SameKeys, which the round-trip test shows ignores names, so a name kept
// on one side does not count.
bool SameTable(const Table& a, const Table& b) {
  if (a.lock != b.lock || a.zones != b.zones) return false;
  for (std::size_t i = 0; i < a.combos.size(); ++i) {
    if (!a.combos[i].SameKeys(b.combos[i])) return false;
  }
  return true;
}

// For text a test expects to parse; on failure the parser's reason is printed and the test goes on
// with whatever the table holds.
Table Load(const std::string& text) {
  Table t;
  std::string why;
  EXPECT_TRUE(ParseHotKeyText(text, t.lock, t.zones, t.combos, why)) << why;
  return t;
}

// A real file round trip: a name set before loading must survive. Entries() of 1 shows the save
// left only the target file behind.
TEST(HotKeyFile, SavedFilesReadBackTheSame) {
  TempFolder dir;
  const Table saved = Sample();
  std::string error;
  const std::string path = dir.File("HotKey_IR.ini");
  ASSERT_TRUE(SaveHotKeyFile(path, saved.lock, saved.zones, saved.combos, error)) << error;

  Table loaded;
  loaded.combos[0].keys[0].name = "kept";
  ASSERT_TRUE(LoadHotKeyFile(path, loaded.lock, loaded.zones, loaded.combos, error)) << error;
  EXPECT_TRUE(SameTable(saved, loaded));
  EXPECT_EQ(loaded.combos[0].keys[0].name, "kept") << "names are not in the file";
  EXPECT_EQ(dir.Entries(), 1u) << "no temporary file is left behind";
}

TEST(HotKeyFile, WriterOrderAndForm) {
  Table t;
  t.lock = 1;
  t.zones[0] = {1, 100, 200, 300, 400};
  t.combos[0].keys[0] = {1, 0x01, ""};
  t.combos[0].keys[1] = {17, 0x06, ""};
  std::string text;
  // An empty first argument means there is no existing text to keep.
  ASSERT_TRUE(FormatHotKeyText("", t.lock, t.zones, t.combos, text));
  // The lines in order; blank lines between sections are the INI library's layout.
  std::string lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Blank lines are dropped so the check does not depend on the spacing between sections.
    if (!line.empty()) lines += line + "\n";
  }
  const std::string head =
      "[LOCK]\nLOCK=1\n[NO.00]\nEnable=1\nTopLeftX=100\nTopLeftY=200\nBottomRightX=300\n"
      "BottomRightY=400\nKey1_index=1\nKey1_code=1\nKey2_index=17\nKey2_code=6\nKey3_index=0\n"
      "Key3_code=0\nKey4_index=0\nKey4_code=0\n[NO.01]\nEnable=0\n";
  EXPECT_EQ(lines.substr(0, head.size()), head);
  EXPECT_NE(lines.find("[NO.49]\nEnable=0\n"), std::string::npos);
  EXPECT_EQ(lines.find("[NO.50]"), std::string::npos);
  // 1 LOCK header + 1 LOCK line + 50 sections of 14 lines (header, Enable, four corners, eight key
  // lines) = 702.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1 + 1 + 50 * 14);
}

TEST(HotKeyFile, ValuesReadAsWindowsReadsThem) {
  struct Case {
    const char* line;  // in section NO.03
    const char* what;
    std::function<bool(const Table&)> holds;
  };
  const auto& z = [](const Table& t) { return t.zones[3]; };
  // Each case loads section NO.03 with one line. The expected numbers follow truncation: 257 in 8
  // bits is 1, 70000 - 65536 is 4464, -1 in 16 bits is 65535, and 4294967297 - 4294967296 is 1.
  const Case cases[] = {
      {"Enable=257", "Enable keeps its low 8 bits",
       [&](const Table& t) { return z(t).enable == 1; }},
      {"TopLeftX=70000", "a corner keeps its low 16 bits",
       [&](const Table& t) { return z(t).TopLeftX == 4464; }},
      {"BottomRightY=-1", "a negative corner wraps",
       [&](const Table& t) { return z(t).BottomRightY == 65535; }},
      {"Key2_index=-5", "index is the whole integer",
       [](const Table& t) { return t.combos[3].keys[1].index == -5; }},
      {"Key4_code=4294967297", "wider than 32 bits keeps the low 32",
       [](const Table& t) { return t.combos[3].keys[3].code == 1; }},
      {"TopLeftY=12abc", "leading digits count",
       [&](const Table& t) { return z(t).TopLeftY == 12; }},
      {"TopLeftY=abc", "no digits read as 0", [&](const Table& t) { return z(t).TopLeftY == 0; }},
      {"TopLeftY=\"42\"", "quotes are not part of the value",
       [&](const Table& t) { return z(t).TopLeftY == 42; }},
      {"topleftx = 9", "names without regard to case, spaces around =",
       [&](const Table& t) { return z(t).TopLeftX == 9; }},
      {"TopLeftX=5\nTopLeftX=6", "the first of repeated keys",
       [&](const Table& t) { return z(t).TopLeftX == 5; }},
  };
  for (const Case& k : cases) {
    const Table t = Load(std::string("[NO.03]\n") + k.line + "\n");
    EXPECT_TRUE(k.holds(t)) << k.what << ": " << k.line;
    // Zone 4 is never named in the text, so every field of it must stay zero.
    EXPECT_EQ(t.zones[4], HotKeyZone{}) << "missing keys read as 0";
  }
}

TEST(HotKeyFile, OnlyTheLockSection) {
  // A file holding only the LOCK section is accepted, and all zones and combos read as zero.
  const Table t = Load("[LOCK]\nLOCK=1\n");
  EXPECT_EQ(t.lock, 1);
  Table zeros;
  zeros.lock = 1;
  EXPECT_TRUE(SameTable(t, zeros));
}

TEST(HotKeyFile, WindowsWrittenFileReadsTheSame) {
  std::string plain;
  const Table saved = Sample();
  ASSERT_TRUE(FormatHotKeyText("", saved.lock, saved.zones, saved.combos, plain));
  // As a Windows editor leaves it: a UTF-8 signature, CRLF, spaces around "=", other case.
  std::string windows = "\xEF\xBB\xBF";
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const char c = plain[i];
    if (c == '\n') {
      windows += "\r\n";
    } else if (c == '=') {
      windows += " = ";
    } else {
      // Every seventh character that is upper case is lowered, so section and key names arrive in
      // mixed case.
      windows += (i % 7 == 0 && c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  EXPECT_TRUE(SameTable(Load(windows), saved));

  // Saved again, it keeps its signature and its line ends.
  std::string again;
  // Formatted over the Windows text with lock 0, the output must keep the signature at offset 0.
  // The first '\n' must directly follow the first '\r'.
  ASSERT_TRUE(FormatHotKeyText(windows, 0, saved.zones, saved.combos, again));
  EXPECT_EQ(again.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_EQ(again.find('\n'), again.find("\r\n") + 1);
  // With CRLF a blank line reads \r\n\r\n, so any \n\n would mean a bare LF was written.
  EXPECT_EQ(again.find("\n\n"), std::string::npos) << "every line end is CRLF";
  EXPECT_EQ(Load(again).lock, 0);
}

// Windows Notepad's "Unicode" and "Unicode big endian": UTF-16 behind a byte-order mark.
std::string Utf16(const std::string& ascii, bool little) {
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (char c : ascii) {
    // Meant for ASCII input only: each byte becomes one UTF-16 unit, with the low byte first when
    // little is true.
    out += little ? std::string{c, '\0'} : std::string{'\0', c};
  }
  return out;
}

TEST(HotKeyFile, Utf16FilesReadAndStayUtf16) {
  std::string plain;
  const Table saved = Sample();
  ASSERT_TRUE(FormatHotKeyText("", saved.lock, saved.zones, saved.combos, plain));
  std::string crlf;
  for (char c : plain) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (bool little : {true, false}) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    // A [Site] section ahead of the hotkey text must come back byte for byte, in the file's own
    // UTF-16 order.
    const std::string wide = Utf16("[Site]\r\nRoom=42\r\n" + crlf, little);
    EXPECT_TRUE(SameTable(Load(wide), saved));

    // Saved over, it keeps its form, its mark, its line ends and what else it holds.
    std::string again;
    ASSERT_TRUE(FormatHotKeyText(wide, 0, saved.zones, saved.combos, again));
    EXPECT_EQ(again.substr(0, 2), wide.substr(0, 2));
    // substr(2) drops the byte-order mark, so only the [Site] lines are compared after the mark.
    const std::string expectedStart = Utf16("[Site]\r\nRoom=42\r\n", little).substr(2);
    EXPECT_EQ(again.substr(2, expectedStart.size()), expectedStart);
    EXPECT_EQ(Load(again).lock, 0);
    EXPECT_EQ(Load(again).zones, saved.zones);
  }
  // A text outside ASCII survives the round trip: "机房" as a foreign value.
  const std::string chinese("\xFF\xFE[\0S\0]\0\r\0\n\0R\0=\0\x3A\x67\x3F\x62\r\0\n\0", 24);
  std::string again;
  ASSERT_TRUE(FormatHotKeyText(chinese + Utf16("[LOCK]\r\nLOCK=1\r\n", true).substr(2), 0,
                               saved.zones, saved.combos, again));
  EXPECT_EQ(again.substr(0, chinese.size()), chinese);
}

TEST(HotKeyFile, SavingKeepsWhatElseTheFileHolds) {
  TempFolder dir;
  // An existing file with a comment line, a foreign section, foreign keys and a lower-case zone
  // section. The save must change values in place and keep everything else.
  const std::string path = dir.Write("HotKey.ini",
                                     "; notes of the installer\n\n"
                                     "[Site]\nRoom=42\n\n"
                                     "[no.03]\nenable=0\nColour=red\n\n"
                                     "[LOCK]\nLOCK=0\nOwner=ops\n");
  Table t = Sample();
  std::string error;
  ASSERT_TRUE(SaveHotKeyFile(path, t.lock, t.zones, t.combos, error)) << error;

  const std::string text = TempFolder::Read(path);
  for (const char* kept :
       {"; notes of the installer", "[Site]", "Room=42", "Colour=red", "Owner=ops"}) {
    EXPECT_NE(text.find(kept), std::string::npos) << kept;
  }
  // Finding no [NO.03] shows the writer matched [no.03] without regard to case instead of adding a
  // second section.
  EXPECT_EQ(text.find("[NO.03]"), std::string::npos) << "the zone's section keeps its spelling";
  const std::size_t from = text.find("[no.03]");
  // The zone's section runs from [no.03] up to the next '['.
  const std::string section = text.substr(from, text.find('[', from + 1) - from);
  // find and rfind agree only when "nable=" occurs once; leaving off the E matches either case.
  EXPECT_EQ(section.find("nable="), section.rfind("nable="))
      << "the zone's key is replaced, not added twice: " << section;
  EXPECT_NE(section.find("Colour=red"), std::string::npos) << section;
  Table loaded;
  ASSERT_TRUE(LoadHotKeyFile(path, loaded.lock, loaded.zones, loaded.combos, error));
  EXPECT_TRUE(SameTable(loaded, t));
}

// After a save through a symbolic link the link must still be a link, and the target's LOCK must
// turn from 0 to 1.
TEST(HotKeyFile, SavingThroughALinkKeepsTheLink) {
  TempFolder dir;
  const std::string target = dir.Write("real.ini", "[LOCK]\nLOCK=0\n");
  const std::string link = dir.File("link.ini");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  const Table t = Sample();
  std::string error;
  ASSERT_TRUE(SaveHotKeyFile(link, t.lock, t.zones, t.combos, error)) << error;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Load(TempFolder::Read(target)).lock, 1);
}

TEST(HotKeyFile, RefusedFilesChangeNothing) {
  TempFolder dir;
  const std::string fifo = dir.File("pipe.ini");
  // A FIFO lets the test try a path that exists but is not a regular file.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {dir.Write("FirmCfg_IR.ini", "[FirmCfg]\nXLamp=120\n"), "not a HotKey file"},
      {dir.Write("empty.ini", ""), "not a HotKey file"},
      {dir.Write("junk.ini", std::string("\x7F"
                                         "ELF\x02\x01\x01\0\0",
                                         9)),
       "not a HotKey file"},
      // The INI reader would stop at the NUL and drop the zones after it.
      {dir.Write("nul.ini",
                 std::string("[LOCK]\nLOCK=0\n[NO.00]\nEnable=1\n\0[NO.01]\nEnable=1\n", 40)),
       "a NUL byte on line 5"},
      {dir.Write("padded.ini", "[LOCK]\nLOCK=1\n" + std::string(16, '\0')), "NUL byte on line 3"},
      {dir.Write("cut16.ini", Utf16("[LOCK]\r\nLOCK=1\r\n", true) + "\n"), "cut short"},
      {dir.Write("lone16.ini", Utf16("[LOCK]\r\nLOCK=1\r\n", true) + std::string("\x00\xD8", 2)),
       "surrogate out of its pair"},
      {dir.Write("wide.ini", "[NO.50]\nEnable=1\n[LOCKED]\nLOCK=1\n"), "not a HotKey file"},
      {dir.Write("big.ini", "[LOCK]\nLOCK=1\n" + std::string(kMaxHotKeyFileBytes, ';')),
       "too large"},
      {fifo, "not a regular file"},
      {dir.Path(), "not a regular file"},
      {dir.File("missing.ini"), "No such file"},
  };
  for (const Case& k : cases) {
    Table t = Sample();
    std::string error;
    EXPECT_FALSE(LoadHotKeyFile(k.path, t.lock, t.zones, t.combos, error)) << k.path;
    // rfind(x, 0) == 0 holds only when error begins with x.
    EXPECT_EQ(error.rfind(k.path + ": ", 0), 0u) << "names the path: " << error;
    EXPECT_NE(error.find(k.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    // Every refusal must leave the outputs exactly as Sample filled them.
    EXPECT_TRUE(SameTable(t, Sample())) << "outputs unchanged: " << k.path;
  }
}

// A FIFO, a file one byte over the limit, a folder, and a path inside a folder that does not exist
// must each be refused with the path at the front of the error. The big file stays the same size,
// and the count of 2 (FIFO and big.ini) shows no temporary file was left.
TEST(HotKeyFile, SaveRefusesWhatItCannotKeep) {
  TempFolder dir;
  const std::string fifo = dir.File("pipe.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = dir.Write("big.ini", std::string(kMaxHotKeyFileBytes + 1, ';'));
  const Table t = Sample();
  for (const std::string& path : {fifo, big, dir.Path(), dir.File("no-folder/HotKey.ini")}) {
    std::string error;
    EXPECT_FALSE(SaveHotKeyFile(path, t.lock, t.zones, t.combos, error)) << path;
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
  }
  EXPECT_EQ(TempFolder::Read(big).size(), kMaxHotKeyFileBytes + 1) << "left as it was";
  EXPECT_EQ(dir.Entries(), 2u) << "no temporary file is left behind";
}

}  // namespace
}  // namespace ostrel
