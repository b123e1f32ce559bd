// FirmCfg files: what is written, what is read back, files written on Windows, foreign lines,
// 8-bit text, and files that are refused.
#include "config/firm_config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (fs::temp_directory_path() / "firmcfg-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempFolder() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, ec);
    fs::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (fs::path(path_) / name).string(); }
  const std::string& Path() const { return path_; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename());
    return names;
  }

 private:
  std::string path_;
};

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A record with a distinct value in every field.
FirmConfig Sample() {
  FirmConfig c;
  c.DeviceName = "OS-4401 Zürich";
  c.PointNO = 10;
  for (std::size_t i = 0; i < c.XBoard.size(); ++i) c.XBoard[i] = static_cast<int>(i) + 1;
  for (std::size_t i = 0; i < c.YBoard.size(); ++i) c.YBoard[i] = 40 + static_cast<int>(i);
  c.XCornerStart = 300;
  c.XCornerEnd = 301;
  c.YCornerStart = 302;
  c.YCornerEnd = 303;
  c.XCutStart = 1;
  c.XCutEnd = 2;
  c.YCutStart = 3;
  c.YCutEnd = 4;
  c.XMang = 5;
  c.YMang = 6;
  c.VID = "1101";
  c.PID = "00A1";
  c.UARTMode = -1;
  c.ReseverMode = 1;
  c.Rotation = 3;
  c.CALMode = 1;
  c.CalX1 = "1f4";
  c.CalY1 = "20";
  c.CalX2 = "ff0";
  c.CalY2 = "0";
  for (std::size_t k = 0; k < c.Cal9.size(); ++k) c.Cal9[k] = std::to_string(100 + k);
  return c;
}

std::string Lines(std::initializer_list<const char*> lines, const char* end = "\r\n") {
  std::string s;
  for (const char* l : lines) s += std::string(l) + end;
  return s;
}

TEST(FirmCfgFile, RoundTripGivesBackEveryField) {
  TempFolder dir;
  const std::string path = dir.File("FirmCfg_OS.ini");
  std::string error;
  ASSERT_TRUE(SaveFirmCfgFile(path, Sample(), error)) << error;
  FirmConfig back;
  ASSERT_TRUE(LoadFirmCfgFile(path, back, error)) << error;
  EXPECT_EQ(back, Sample());
  // Written whole: nothing but the file is left in the folder.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"FirmCfg_OS.ini"});
}

TEST(FirmCfgFile, NewFileLayout) {
  std::string text;
  std::string why;
  ASSERT_TRUE(FormatFirmCfgText("", Sample(), text, why)) << why;
  // One section, every key in the table's order, CRLF line ends, no spaces around "=", and
  // Latin-1 for the "ü" a western Windows code page reads back.
  const std::string start = Lines(
      {"[FirmwareConfig]", "DeviceName=OS-4401 Z\xFCrich", "PointNO=10", "XBoard1=1", "XBoard2=2"});
  EXPECT_EQ(text.substr(0, start.size()), start);
  EXPECT_EQ(text.find("[", 1), std::string::npos);
  for (const char* line :
       {"\r\nYBoard8=47\r\n", "\r\nXCornerStart=300\r\n", "\r\nVID=1101\r\n", "\r\nUARTMode=-1\r\n",
        "\r\nCALMode=1\r\n", "\r\nCalY2=0\r\n", "\r\nCal9Y9=117\r\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  EXPECT_LT(text.find("PointNO="), text.find("XBoard1="));
  EXPECT_LT(text.find("YMang="), text.find("VID="));
  EXPECT_LT(text.find("CALMode="), text.find("CalX1="));
  EXPECT_LT(text.find("Cal9Y1="), text.find("Cal9X2="));
  EXPECT_EQ(text.find('\n', 0), text.find("\r\n", 0) + 1);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST(FirmCfgFile, WindowsWrittenFileReadsTheSame) {
  std::string ours;
  std::string why;
  ASSERT_TRUE(FormatFirmCfgText("", Sample(), ours, why));
  // The same values as another tool writes them: a UTF-8 signature, LF and CRLF mixed, spaces
  // around "=", quotes, another spelling of the section and the keys, another key order.
  std::string windows = "\xEF\xBB\xBF";
  windows += Lines(
      {"; made on the line", "[FIRMWARECONFIG]", "devicename = \"OS-4401 Zürich\"", "POINTNO=10"});
  for (std::size_t i = 16; i >= 1; --i) {
    windows += "xboard" + std::to_string(i) + " = " + std::to_string(i) + "\r\n";
  }
  for (std::size_t i = 1; i <= 8; ++i) {
    windows += "YBoard" + std::to_string(i) + "=" + std::to_string(39 + i) + "\n";
  }
  windows += Lines({"XCornerStart=300", "XCornerEnd=301", "YCornerStart=302", "YCornerEnd=303",
                    "XCutStart=1",      "XCutEnd=2",      "YCutStart=3",      "YCutEnd=4",
                    "XMang=5",          "YMang=6",        "VID=1101",         "PID=00A1",
                    "UARTMode=-1",      "ReseverMode=1",  "Rotation=3",       "CALMode=1",
                    "CalX1=1f4",        "CalY1='20'",     "CalX2=ff0",        "CalY2=0"});
  for (std::size_t k = 0; k < 18; ++k) {
    windows += "Cal9" + std::string(k % 2 == 0 ? "X" : "Y") + std::to_string(k / 2 + 1) + "=" +
               std::to_string(100 + k) + "\r\n";
  }
  FirmConfig fromOurs;
  FirmConfig fromWindows;
  ASSERT_TRUE(ParseFirmCfgText(ours, fromOurs, why));
  ASSERT_TRUE(ParseFirmCfgText(windows, fromWindows, why)) << why;
  EXPECT_EQ(fromWindows, fromOurs);
  EXPECT_EQ(fromWindows, Sample());
}

// Windows Notepad's "Unicode" and "Unicode big endian": the same file as UTF-16 behind its
// byte-order mark reads the same, and saving over it keeps it UTF-16.
TEST(FirmCfgFile, Utf16FilesReadAndStayUtf16) {
  std::string ours;  // Latin-1: each byte is the character of that number
  std::string why;
  ASSERT_TRUE(FormatFirmCfgText("", Sample(), ours, why)) << why;
  for (bool little : {true, false}) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    std::string wide = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : ours) wide += little ? std::string{c, '\0'} : std::string{'\0', c};
    FirmConfig read;
    ASSERT_TRUE(ParseFirmCfgText(wide, read, why)) << why;
    EXPECT_EQ(read, Sample());
    std::string again;
    ASSERT_TRUE(FormatFirmCfgText(wide, Sample(), again, why)) << why;
    EXPECT_EQ(again, wide);
  }
  FirmConfig untouched = Sample();
  EXPECT_FALSE(ParseFirmCfgText(std::string("\xFF\xFE[\0F", 5), untouched, why));
  EXPECT_NE(why.find("cut short"), std::string::npos) << why;
  EXPECT_EQ(untouched, Sample());
}

// Sample()'s file with some keys' lines replaced (a value of nullptr drops the line).
std::string SampleWith(const std::vector<std::pair<std::string, const char*>>& keys) {
  std::string text;
  std::string why;
  EXPECT_TRUE(FormatFirmCfgText("", Sample(), text, why)) << why;
  for (const auto& [key, value] : keys) {
    const std::size_t at = text.find("\r\n" + key + "=");
    EXPECT_NE(at, std::string::npos) << key;
    if (at == std::string::npos) continue;
    const std::size_t end = text.find("\r\n", at + 2);
    text.replace(at + 2, end - at - 2, value != nullptr ? key + "=" + value : "; dropped");
  }
  return text;
}

TEST(FirmCfgFile, ValuesAsWindowsReadsThem) {
  const std::string text = SampleWith({{"PointNO", " +12 "}, {"XBoard3", "+3"}}) +
                           Lines({"DeviceName=second", "[Other]", "YBoard1=9"});
  FirmConfig c;
  std::string why;
  ASSERT_TRUE(ParseFirmCfgText(text, c, why)) << why;
  EXPECT_EQ(c.PointNO, 12);
  EXPECT_EQ(c.XBoard[2], 3);
  EXPECT_EQ(c.DeviceName, Sample().DeviceName);  // a repeated key: the first one counts
  EXPECT_EQ(c.YBoard[0], 40);                    // another section's key is not ours
}

// A file is checked whole: a value its field does not take, or that the frame or the wire
// cannot hold, makes it a bad file, named by its key and what the key takes.
TEST(FirmCfgFile, ValuesTheFrameCannotHoldAreRefused) {
  const struct {
    std::string key;
    const char* value;
    const char* says;
  } cases[] = {
      {"PointNO", "12abc", "PointNO=12abc: must be an integer"},
      {"XBoard1", "abc", "XBoard1=abc: must be an integer"},
      {"XBoard2", "-1", "XBoard2=-1: must be an integer between 0 and 64"},
      {"XBoard4", "4294967297", "must be an integer"},
      {"YBoard2", "300", "YBoard2=300: must be an integer between 0 and 64"},
      {"XMang", "", "XMang=: must be an integer"},
      {"YMang", "8", "YMang=8: must be an integer between 0 and 7"},
      {"XCornerStart", "70000", "XCornerStart=70000: must be an integer between 0 and 65535"},
      {"YCornerEnd", "-5", "YCornerEnd=-5: must be an integer between 0 and 65535"},
      {"XCutEnd", "256", "XCutEnd=256: must be an integer between 0 and 255"},
      {"Rotation", "5", "Rotation=5: must be an integer between 0 and 3, or -1"},
      {"UARTMode", "99", "UARTMode=99: must be an integer between 0 and 2, or -1"},
      {"CALMode", "7", "CALMode=7: must be an integer between 0 and 1, or -1"},
      {"ReseverMode", "2", "ReseverMode=2: must be 0 or 1"},
      {"CalX1", "1O0", "CalX1=1O0: must be 1 to 4 hexadecimal digits"},
      {"Cal9X1", "", "Cal9X1=: must be 1 to 4 hexadecimal digits"},
      {"CalY2", "10000", "CalY2=10000: must be 1 to 4 hexadecimal digits"},
      {"VID", "FFFF", "VID=FFFF: must be 1 to 4 hexadecimal digits, not FFFF"},
      {"PID", "", "PID=: must be 1 to 4 hexadecimal digits"},
      {"DeviceName", "触摸框-65",
       "DeviceName=触摸框-65: must be no more than 23 characters of one byte"},
      {"DeviceName", "abcdefghijklmnopqrstuvwx", "no more than 23 characters"},
      {"CalX2", nullptr, "CalX2 is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + "=" + (c.value != nullptr ? c.value : "(none)"));
    FirmConfig cfg = Sample();
    cfg.DeviceName = "untouched";
    const FirmConfig before = cfg;
    std::string why;
    EXPECT_FALSE(ParseFirmCfgText(SampleWith({{c.key, c.value}}), cfg, why));
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
    EXPECT_EQ(cfg, before);
  }
  // A board after a 0 would be lost on the wire, where a 0 ends the axis's list.
  FirmConfig cfg;
  std::string why;
  EXPECT_FALSE(ParseFirmCfgText(SampleWith({{"XBoard5", "0"}}), cfg, why));
  EXPECT_NE(why.find("XBoard6=6: must be 0, because XBoard5 is 0 and ends the list"),
            std::string::npos)
      << why;
  EXPECT_TRUE(ParseFirmCfgText(SampleWith({{"YBoard7", "0"}, {"YBoard8", "0"}}), cfg, why)) << why;
}

TEST(FirmCfgFile, SavingKeepsForeignLines) {
  const std::string before =
      Lines({"; FirmCfg of line 3", "", "[Station]", "Operator=Ann", "; a note on the section",
             "[firmwareConfig]", "DeviceName=old", "Extra=kept", "a line without equals",
             "PointNO=3", "PointNO=4", "; the end of the file", ""});
  std::string after;
  std::string why;
  ASSERT_TRUE(FormatFirmCfgText(before, Sample(), after, why)) << why;
  for (const char* kept :
       {"; FirmCfg of line 3\r\n", "[Station]\r\nOperator=Ann\r\n", "; a note on the section\r\n",
        "Extra=kept\r\n", "a line without equals\r\n", "; the end of the file\r\n"}) {
    EXPECT_NE(after.find(kept), std::string::npos) << kept;
  }
  // The section keeps its spelling, our keys their new values, once each.
  EXPECT_NE(after.find("[firmwareConfig]\r\n"), std::string::npos);
  EXPECT_EQ(after.find("[FirmwareConfig]"), std::string::npos);
  EXPECT_EQ(after.find("old"), std::string::npos);
  EXPECT_NE(after.find("PointNO=10\r\n"), std::string::npos);
  EXPECT_EQ(after.find("PointNO=", after.find("PointNO=") + 1), std::string::npos);
  EXPECT_NE(after.find("CalY2=0\r\n"), std::string::npos);
  FirmConfig back;
  ASSERT_TRUE(ParseFirmCfgText(after, back, why));
  EXPECT_EQ(back, Sample());
}

TEST(FirmCfgFile, EightBitTextIsKeptAsItWas) {
  // A file from a Windows code page: bytes that are no UTF-8 are Latin-1 characters.
  const std::string before = Lines({"; Pr\xFC"
                                    "fung \xB0"
                                    "C"}) +
                             SampleWith({{"DeviceName", "Z\xFCrich"}}) + Lines({"Note=caf\xE9"});
  FirmConfig c;
  std::string why;
  ASSERT_TRUE(ParseFirmCfgText(before, c, why)) << why;
  EXPECT_EQ(c.DeviceName, "Z\xC3\xBCrich");

  std::string after;
  ASSERT_TRUE(FormatFirmCfgText(before, c, after, why));
  EXPECT_NE(after.find("; Pr\xFC"
                       "fung \xB0"
                       "C\r\n"),
            std::string::npos);
  EXPECT_NE(after.find("Note=caf\xE9\r\n"), std::string::npos);
  EXPECT_NE(after.find("DeviceName=Z\xFCrich\r\n"), std::string::npos);

  // A character beyond Latin-1 makes the whole file UTF-8, the old 8-bit text included; such a
  // name is no name the frame can hold, so the file then reads as a bad one.
  c.DeviceName = "触摸框";
  ASSERT_TRUE(FormatFirmCfgText(before, c, after, why));
  EXPECT_NE(after.find("DeviceName=触摸框\r\n"), std::string::npos);
  EXPECT_NE(after.find("Note=caf\xC3\xA9\r\n"), std::string::npos);
  FirmConfig back;
  EXPECT_FALSE(ParseFirmCfgText(after, back, why));
  EXPECT_EQ(why.find("DeviceName=触摸框: must be"), 0u) << why;

  // A UTF-8 file stays UTF-8, with its signature.
  const std::string utf8 = "\xEF\xBB\xBF" + Lines({"[FirmwareConfig]", "Note=café"});
  c.DeviceName = "Zürich";
  ASSERT_TRUE(FormatFirmCfgText(utf8, c, after, why));
  EXPECT_EQ(after.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(after.find("DeviceName=Zürich\r\n"), std::string::npos);
  EXPECT_NE(after.find("Note=café\r\n"), std::string::npos);
}

TEST(FirmCfgFile, RefusedFilesLeaveTheRecord) {
  TempFolder dir;
  const FirmConfig before = Sample();
  struct Case {
    const char* what;
    std::string path;
    const char* reason;
  };
  const std::string fifo = dir.File("fifo.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string hotkeys = dir.File("HotKey.ini");
  WriteBytes(hotkeys, Lines({"[LOCK]", "LOCK=1", "[NO.00]", "Enable=1"}));
  const std::string huge = dir.File("huge.ini");
  WriteBytes(huge, "[FirmwareConfig]\n" + std::string(kMaxFirmCfgFileBytes, ';'));
  const std::string bad = dir.File("bad.ini");
  WriteBytes(bad, SampleWith({{"Rotation", "5"}}));
  const Case cases[] = {
      {"a FIFO is not waited on", fifo, "not a regular file"},
      {"a folder", dir.Path(), "not a regular file"},
      {"a missing file", dir.File("missing.ini"), "No such file"},
      {"another INI file", hotkeys, "no [FirmwareConfig] section"},
      {"a file larger than any FirmCfg file", huge, "too large"},
      {"a value the frame cannot hold", bad, "Rotation=5: must be"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FirmConfig cfg = before;
    std::string error;
    EXPECT_FALSE(LoadFirmCfgFile(c.path, cfg, error));
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(cfg, before);
  }
}

TEST(FirmCfgFile, FailedSavesLeaveTheOldFile) {
  TempFolder dir;
  const std::string path = dir.File("FirmCfg_A.ini");
  const std::string old = Lines({"[FirmwareConfig]", "DeviceName=old"});
  WriteBytes(path, old);
  std::string error;

  FirmConfig broken = Sample();
  broken.DeviceName = "two\nlines";
  EXPECT_FALSE(SaveFirmCfgFile(path, broken, error));
  EXPECT_NE(error.find("line break"), std::string::npos) << error;
  EXPECT_EQ(ReadBytes(path), old);

  WriteBytes(dir.File("binary.ini"), std::string("MZ\0\0", 4));
  EXPECT_FALSE(SaveFirmCfgFile(dir.File("binary.ini"), Sample(), error));
  EXPECT_NE(error.find("not an INI text file"), std::string::npos) << error;

  EXPECT_FALSE(SaveFirmCfgFile(dir.Path(), Sample(), error));

  // Never a file that would not load: values it would refuse, or other lines that would make
  // it larger than a FirmCfg file may be (LF line ends written back as CRLF grow it).
  FirmConfig unreadable = Sample();
  unreadable.Rotation = 5;
  EXPECT_FALSE(SaveFirmCfgFile(path, unreadable, error));
  EXPECT_NE(error.find("Rotation=5: must be"), std::string::npos) << error;
  EXPECT_EQ(ReadBytes(path), old);
  const std::string large = dir.File("large.ini");
  std::string lines = "[Notes]\n";
  while (lines.size() < kMaxFirmCfgFileBytes - 1000) lines += "n=1\n";
  WriteBytes(large, lines);
  EXPECT_FALSE(SaveFirmCfgFile(large, Sample(), error));
  EXPECT_NE(error.find("more than a FirmCfg file may hold"), std::string::npos) << error;
  EXPECT_EQ(ReadBytes(large), lines);
  ASSERT_EQ(::unlink(large.c_str()), 0);

  if (::geteuid() != 0) {  // root writes into read-only folders
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0500), 0);
    EXPECT_FALSE(SaveFirmCfgFile(path, Sample(), error));
    EXPECT_NE(error.find(path), std::string::npos);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0700), 0);
    EXPECT_EQ(ReadBytes(path), old);
  }
  EXPECT_EQ(dir.Names().size(), 2U);  // no temporary file left behind
}

TEST(FirmCfgFile, ProposedNames) {
  EXPECT_EQ(ProposedFirmCfgName("OS-4401"), "FirmCfg_OS-4401");
  EXPECT_EQ(ProposedFirmCfgName(""), "FirmCfg_");
  EXPECT_EQ(ProposedFirmCfgName("../../etc/x"), "FirmCfg_.._.._etc_x");
  EXPECT_EQ(ProposedFirmCfgName("a\\b\n"), "FirmCfg_a_b_");
}

}  // namespace
}  // namespace ostrel
