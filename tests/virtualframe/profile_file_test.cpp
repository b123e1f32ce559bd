// JSON profile files: overrides on a base, and errors that name the key and change nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "virtualframe/virtual_profile.h"

namespace ostrel::vf {
namespace {

// Every key the file names lands on the profile, and every key it leaves out keeps the value of
// built-in "4204": yMang, buildTime and loaderRelease are compared against that base. An empty
// yBoards array replaces the base's boards with none; it does not mean "keep them".
TEST(ProfileJson, OverridesStartFromTheNamedBase) {
  FrameProfile p;
  std::string error;
  ASSERT_TRUE(ParseProfileJson(R"({
      "base": "4204",
      "model": "OST-X1",
      "vendorId": "0x2222",
      "productId": 7,
      "version": "4402",
      "xBoards": ["A", "12"],
      "yBoards": [],
      "edge": {"xMang": 9, "checksumSuffix": false},
      "usbTouchWidth": 80.5,
      "nextBoardAfterMs": 2500
    })",
                               p, &error))
      << error;
  // The base is loaded on its own so the expectations compare against whatever "4204" holds, not
  // against copied numbers that would drift if the built-in changed.
  FrameProfile base;
  ASSERT_TRUE(BuiltInProfile("4204", base));
  EXPECT_EQ(p.model, "OST-X1");
  EXPECT_EQ(p.vendorId, 0x2222);
  EXPECT_EQ(p.productId, 7);
  // The version string is read as four hex digits, two per byte: "4402" gives {0x44, 0x02}, and
  // with no releaseNumber in the file the release number becomes 0x4402.
  EXPECT_EQ(p.version, (std::array<std::uint8_t, 2>{0x44, 0x02}));
  EXPECT_EQ(p.releaseNumber, 0x4402);  // follows the version
  EXPECT_EQ(p.xBoards, (std::vector<std::string>{"A", "12"}));
  EXPECT_TRUE(p.yBoards.empty());
  EXPECT_EQ(p.edge.xMang, 9);
  EXPECT_FALSE(p.edge.checksumSuffix);
  // edge is merged key by key: only xMang and checksumSuffix are given, so yMang stays the base's.
  EXPECT_EQ(p.edge.yMang, base.edge.yMang);
  EXPECT_FLOAT_EQ(p.usbTouchWidth, 80.5f);
  EXPECT_EQ(p.buildTime, base.buildTime);
  EXPECT_EQ(p.loaderRelease, base.loaderRelease);
  EXPECT_EQ(p.nextBoardAfterMs, 2500u);
}

// With no "base" the parse starts from DefaultProfile(). An explicit releaseNumber is kept as
// given: 4660 is 0x1234, not the 0x4300 the version "4300" would produce.
TEST(ProfileJson, WithoutABaseStartsFromTheDefault) {
  FrameProfile p;
  std::string error;
  ASSERT_TRUE(ParseProfileJson(R"({"releaseNumber": 4660, "version": "4300"})", p, &error))
      << error;
  EXPECT_EQ(p.model, DefaultProfile().model);
  EXPECT_EQ(p.releaseNumber, 4660);  // set apart from the version on purpose
}

// One rejected input. name becomes the suffix of the generated test name, json is fed to the
// parser, and mentions must appear somewhere in the error text.
struct BadCase {
  const char* name;
  const char* json;
  const char* mentions;
};

class ProfileJsonErrors : public ::testing::TestWithParam<BadCase> {};

// Starts from built-in "4099" and keeps a copy of it. The final equality check then proves a
// failed parse writes nothing into p, not even the keys it read before reaching the bad one.
TEST_P(ProfileJsonErrors, NameTheKeyAndLeaveTheProfileAlone) {
  FrameProfile p;
  ASSERT_TRUE(BuiltInProfile("4099", p));
  const FrameProfile before = p;
  std::string error;
  EXPECT_FALSE(ParseProfileJson(GetParam().json, p, &error));
  EXPECT_NE(error.find(GetParam().mentions), std::string::npos) << error;
  EXPECT_EQ(p, before);
}

// Errors name the failing key as a full path: nested objects are joined with dots and array items
// carry their index, as in "lamps.faults[1].side". The cases cover unknown keys, wrong JSON types
// (1 where a bool is wanted), numbers out of range or negative, text too long or not ASCII, and
// board layouts that overflow their bytes. They also cover checks across keys, such as a lamp
// range against the lamp count of the base, and a layout against a lamp word the file sets.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileJsonErrors,
    ::testing::Values(
        BadCase{"UnknownKey", R"({"modle": "x"})", "modle"},
        BadCase{"UnknownEdgeKey", R"({"edge": {"zMang": 1}})", "edge.zMang"},
        BadCase{"WrongType", R"({"maxPoints": "ten"})", "maxPoints"},
        BadCase{"BoolAsNumber", R"({"wFlag": 1})", "wFlag"},
        BadCase{"OutOfRange", R"({"productId": 70000})", "productId"},
        BadCase{"Negative", R"({"maxPoints": -1})", "maxPoints"},
        BadCase{"NextBoardNegative", R"({"nextBoardAfterMs": -1500})", "nextBoardAfterMs"},
        BadCase{"BadVersion", R"({"version": "44"})", "version"},
        BadCase{"BadBoardCode", R"({"xBoards": ["G"]})", "xBoards[0]"},
        BadCase{"OneDigitBoard", R"({"yBoards": ["A", "7"]})", "yBoards[1]"},
        BadCase{"BoardNotString", R"({"xBoards": [64]})", "xBoards[0]"},
        BadCase{"UnknownBase", R"({"base": "9999"})", "base"},
        BadCase{"ModelTooLong",
                R"({"model": "123456789012345678901234567890123456789012345678901234567890"})",
                "model"},
        BadCase{"BuildTimeTooLong", R"({"buildTime": "2019/06/18 10:20:30 x"})", "buildTime"},
        BadCase{"NonAsciiModel", R"({"model": "T\u00e9st"})", "model"},
        BadCase{"LampInfoShort", R"({"lampInfo": [1, 2]})", "lampInfo"},
        BadCase{"NotJson", R"({"model": )", "JSON"}, BadCase{"NotAnObject", R"([1, 2])", "object"},
        // 15 + 1 + 13 + 1 = 30 bytes fit before the marker, one more does not.
        BadCase{
            "ExtendedLayoutTooLong",
            R"({"base": "extended", "xBoards": ["A","A","A","A","A","A","A","A","A","A","A","A","A","A","A"],
                    "yBoards": ["A","A","A","A","A","A","A","A","A","A","A","A","A","A"]})",
            "bytes 16..45"},
        BadCase{"LayoutTooLong",
                R"({"xBoards": ["10","10","10","10","10","10","10","10","10","10","10","10"],
                    "yBoards": ["10","10","10","10","10","10","10","10","10","10","10","10"]})",
                "bytes 16..63"},
        BadCase{"LampFaultAxis",
                R"({"lamps": {"faults": [{"axis": 2, "side": 0, "firstLamp": 0, "lastLamp": 0}]}})",
                "lamps.faults[0].axis"},
        BadCase{"LampFaultSide",
                R"({"lamps": {"faults": [{"axis": 0, "side": 0, "firstLamp": 0, "lastLamp": 0},
                                         {"axis": 0, "side": 3, "firstLamp": 0, "lastLamp": 0}]}})",
                "lamps.faults[1].side"},
        // The default base has 224 Y lamps: 0..223.
        BadCase{
            "LampFaultPastTheAxis",
            R"({"lamps": {"faults": [{"axis": 1, "side": 1, "firstLamp": 210, "lastLamp": 224}]}})",
            "lamps.faults[0].lastLamp"},
        BadCase{"LampFaultReversed",
                R"({"lamps": {"faults": [{"axis": 0, "side": 1, "firstLamp": 9, "lastLamp": 8}]}})",
                "lamps.faults[0]: firstLamp"},
        BadCase{"LampFaultWithoutItsEnd",
                R"({"lamps": {"faults": [{"axis": 0, "side": 1, "firstLamp": 9}]}})",
                "lamps.faults[0].lastLamp: missing"},
        BadCase{
            "LampFaultUnknownKey",
            R"({"lamps": {"faults": [{"axis": 0, "side": 1, "firstLamp": 9, "lastLamp": 9, "lvl": 3}]}})",
            "lamps.faults[0].lvl"},
        BadCase{
            "LampLevelTooBig",
            R"({"lamps": {"faults": [{"axis": 0, "side": 1, "firstLamp": 9, "lastLamp": 9, "level": 256}]}})",
            "lamps.faults[0].level"},
        BadCase{"LampFaultsNotAnArray", R"({"lamps": {"faults": {"axis": 0}}})", "lamps.faults"},
        BadCase{"LampsUnknownKey", R"({"lamps": {"blocked": true}})", "lamps.blocked"},
        BadCase{"LampsNotAnObject", R"({"lamps": [1]})", "lamps"},
        BadCase{"ChannelFaultBeyondThree", R"({"lamps": {"channelFault": 4}})",
                "lamps.channelFault"},
        BadCase{"BlockedAsNumber", R"({"lamps": {"yBlocked": 1}})", "lamps.yBlocked"},
        BadCase{"CalModeZero", R"({"calMode": 0})", "calMode"},
        BadCase{"TwoPointShort", R"({"twoPointCal": [0, 0, 4096]})", "twoPointCal"},
        BadCase{"TwoPointWithoutArea", R"({"twoPointCal": [100, 0, 100, 4096]})", "twoPointCal"},
        BadCase{"TwoPointBeyond16Bits", R"({"twoPointCal": [0, 0, 40000, 4096]})",
                "twoPointCal[2]"},
        BadCase{"NinePointFolded",
                R"({"ninePointCal": [3968, 128, 128, 128, 3968, 3968, 128, 3968, 2048, 2048,
                                     128, 2048, 2048, 128, 3968, 2048, 2048, 3968]})",
                "ninePointCal"},
        BadCase{"ScanOffsetTooBig", R"({"xScanOffsets": [-8, 0, 130]})", "xScanOffsets[2]"},
        BadCase{"TooManyScanOffsets",
                R"({"yScanOffsets": [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
                                     0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]})",
                "yScanOffsets: at most 58"},
        BadCase{"LayoutIntoTheWords",
                R"({"lampInfoWord48": 5,
                    "xBoards": ["10","10","10","10","10","10","10","10"],
                    "yBoards": ["10","10","10","10","10","10","10","10"]})",
                "lampInfoWord48"}),
    [](const auto& tp) { return std::string(tp.param.name); });

// twoPointCal replaces the base's values, negative ones included, while ninePointCal, which is not
// named, ends up equal to kIdealNinePoints. An empty yScanOffsets array is accepted and leaves
// that axis with no offsets. xLampCount shows that keys the file does not name still come from
// "large".
TEST(ProfileJson, CalibrationAndScanOffsetsCanBeGiven) {
  FrameProfile p;
  std::string error;
  ASSERT_TRUE(ParseProfileJson(R"({"base": "large", "calMode": 2,
      "twoPointCal": [-40, 10, 4000, 4100], "xScanOffsets": [-2, 0, 2], "yScanOffsets": []})",
                               p, &error))
      << error;
  EXPECT_EQ(p.calMode, 2);
  EXPECT_EQ(p.twoPointCal, (std::array<std::int32_t, 4>{-40, 10, 4000, 4100}));
  EXPECT_EQ(p.ninePointCal, kIdealNinePoints);
  EXPECT_EQ(p.xScanOffsets, (std::vector<std::int8_t>{-2, 0, 2}));
  EXPECT_TRUE(p.yScanOffsets.empty());
  EXPECT_EQ(p.xLampCount, 200) << "from the base";
}

// The lamp words carry the lamp totals: new totals take them along, unless the file gives the
// words, the base's words are something else, or the layout leaves them no room.
TEST(ProfileJson, LampWordsFollowTheLampTotals) {
  // One file and the two lamp words it must produce.
  struct Case {
    const char* json;
    std::uint16_t word48, word50;
  };
  // Worked through in order. On the default base, totals of 300 and 150 are copied into both
  // words. If the file gives word48 as 7, that value is kept, and word50 stays at the default's
  // 224 Y lamps. On the extended base the words do not equal its totals, so they stay 16 and 976
  // whatever xLampCount becomes. With eight two-digit boards per axis, the layout takes 8×2 + 1 +
  // 8×2 + 1 = 34 bytes from byte 16, and both words come out 0.
  const Case cases[] = {
      {R"({"xLampCount": 300, "yLampCount": 150})", 300, 150},
      {R"({"xLampCount": 300, "lampInfoWord48": 7})", 7, 224},
      {R"({"base": "extended", "xLampCount": 500})", 16, 976},
      {R"({"xLampCount": 300, "xBoards": ["10","10","10","10","10","10","10","10"],
           "yBoards": ["10","10","10","10","10","10","10","10"]})",
       0, 0},
  };
  // A fresh FrameProfile on each pass, so no case starts from the previous case's result.
  for (const Case& c : cases) {
    FrameProfile p;
    std::string error;
    ASSERT_TRUE(ParseProfileJson(c.json, p, &error)) << c.json << ": " << error;
    EXPECT_EQ(p.lampInfoWord48, c.word48) << c.json;
    EXPECT_EQ(p.lampInfoWord50, c.word50) << c.json;
  }
}

// Both layouts end exactly on the last byte allowed. ExtendedLayoutTooLong and LayoutTooLong add
// one more board and are refused, so together the tests pin the limit from both sides. The second
// parse reuses p, but it names no base, so it starts from the default and not from the extended
// result.
TEST(ProfileJson, LayoutThatExactlyFillsItsBytesIsAccepted) {
  FrameProfile p;
  std::string error;
  // Extended: 15 + NUL + 13 + NUL = 30 bytes, 16..45.
  EXPECT_TRUE(ParseProfileJson(
      R"({"base": "extended", "xBoards": ["A","A","A","A","A","A","A","A","A","A","A","A","A","A","A"],
          "yBoards": ["A","A","A","A","A","A","A","A","A","A","A","A","A"]})",
      p, &error))
      << error;
  // Plain: 22 two-digit boards, NUL, two letters, NUL: 48 bytes, 16..63.
  EXPECT_TRUE(ParseProfileJson(
      R"({"xBoards": ["10","10","10","10","10","10","10","10","10","10","10",
                      "10","10","10","10","10","10","10","10","10","10","10"],
          "yBoards": ["A", "B"]})",
      p, &error))
      << error;
}

// lamps is merged key by key. Naming noise and yBlocked changes only those two, and faults keeps
// the base's list.
TEST(ProfileJson, LampConditionsOverrideTheBaseKeyByKey) {
  FrameProfile p;
  std::string error;
  ASSERT_TRUE(ParseProfileJson(R"({"base": "dead-range", "lamps": {"noise": 0, "yBlocked": true}})",
                               p, &error))
      << error;
  FrameProfile base;
  ASSERT_TRUE(BuiltInProfile("dead-range", base));
  EXPECT_EQ(p.lamps.faults, base.lamps.faults) << "faults not named stay the base's";
  EXPECT_EQ(p.lamps.noise, 0);
  EXPECT_TRUE(p.lamps.yBlocked);
  EXPECT_FALSE(p.lamps.xBlocked);

  // A faults array replaces the base's list as a whole, and a fault without "level" reads as 0.
  // noise is not named this time and equals the base's again, even though p held 0 after the first
  // parse. Each parse rebuilds from "dead-range" rather than from p.
  ASSERT_TRUE(ParseProfileJson(R"({"base": "dead-range", "lamps": {"channelFault": 3, "faults": [
      {"axis": 1, "side": 0, "firstLamp": 3, "lastLamp": 4, "level": 50},
      {"axis": 0, "side": 1, "firstLamp": 415, "lastLamp": 415}]}})",
                               p, &error))
      << error;
  EXPECT_EQ(p.lamps.faults,
            (std::vector<LampFault>{
                {.axis = 1, .side = 0, .firstLamp = 3, .lastLamp = 4, .level = 50},
                {.axis = 0, .side = 1, .firstLamp = 415, .lastLamp = 415, .level = 0}}));
  EXPECT_EQ(p.lamps.channelFault, 3);
  EXPECT_EQ(p.lamps.noise, base.lamps.noise);
}

// Each test gets its own directory made by mkdtemp, and TearDown removes it with everything
// inside. Write puts text at dir_/name and returns that path. The ofstream is a temporary, so the
// file is flushed and closed before Write returns.
class ProfileFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the trailing XXXXXX in place, so the template must be a writable array.
    char dir[] = "/tmp/ostrel-vf-profile-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  std::string dir_;
};

// maxPoints comes from the file and the boards come from the "two-digit" base. The profile's name
// becomes the path it was loaded from, not the base's name.
TEST_F(ProfileFile, LoadsAndIsNamedAfterTheFile) {
  std::string path = Write("frame.json", R"({"base": "two-digit", "maxPoints": 4})");
  FrameProfile p;
  std::string error;
  ASSERT_TRUE(LoadProfileFile(path, p, &error)) << error;
  EXPECT_EQ(p.maxPoints, 4);
  EXPECT_EQ(p.xBoards, (std::vector<std::string>{"40", "40", "40", "16"}));
  EXPECT_EQ(p.name, path);
}

// A load error names both the file's path and the offending key, and p stays equal to
// DefaultProfile. A path that does not exist also fails, and that error names the file.
TEST_F(ProfileFile, ErrorsNameTheFile) {
  std::string path = Write("bad.json", R"({"colour": "red"})");
  FrameProfile p = DefaultProfile();
  std::string error;
  EXPECT_FALSE(LoadProfileFile(path, p, &error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_NE(error.find("colour"), std::string::npos) << error;
  EXPECT_EQ(p, DefaultProfile());

  EXPECT_FALSE(LoadProfileFile(dir_ + "/missing.json", p, &error));
  EXPECT_NE(error.find("missing.json"), std::string::npos) << error;
}

// ResolveProfile loads a built-in by name, naming the profile after it. A path ending in ".JSON",
// upper case here, is loaded as a file. An unknown name fails with an error that lists the
// built-ins, "4401" among them.
TEST_F(ProfileFile, ResolveTakesNamesAndJsonPaths) {
  FrameProfile p;
  std::string error;
  ASSERT_TRUE(ResolveProfile("4099", p, &error)) << error;
  EXPECT_EQ(p.name, "4099");
  std::string path = Write("x.JSON", R"({"model": "FROM-FILE"})");
  ASSERT_TRUE(ResolveProfile(path, p, &error)) << error;
  EXPECT_EQ(p.model, "FROM-FILE");
  EXPECT_FALSE(ResolveProfile("no-such-profile", p, &error));
  EXPECT_NE(error.find("4401"), std::string::npos) << error;  // lists what there is
}

}  // namespace
}  // namespace ostrel::vf

namespace ostrel::vf {
namespace {

// 4e444 is too large for a double. The parser reports it as invalid JSON rather than passing it on
// to the range check of xLampCount.
TEST(ProfileJson, NumberBeyondAnyTypeIsAnErrorNotACrash) {
  FrameProfile p;
  std::string error;
  EXPECT_FALSE(ParseProfileJson(R"({"xLampCount": 4e444})", p, &error));
  EXPECT_NE(error.find("not valid JSON"), std::string::npos) << error;
}

// A production line's faulty boards, and the errors of a fault that cannot be one.
TEST(ProfileJson, BoardFaultsOfALineNameTheirKeyWhenWrong) {
  // Each board fault sets only the keys it names. bootsVersion is read like version: "4401"
  // becomes {0x44, 0x01}. lamps holds lamp ranges in the same form as lamps.faults.
  FrameProfile p;
  std::string error;
  ASSERT_TRUE(ParseProfileJson(R"({"base": "board-line", "boardFaults": [
      {"board": 2, "unplugAtBlock": 1234},
      {"board": 5, "lamps": [{"axis": 0, "side": 1, "firstLamp": 68, "lastLamp": 72}]},
      {"board": 7, "bootsVersion": "4401", "neverBoots": false, "refuseImage": true}]})",
                               p, &error))
      << error;
  ASSERT_EQ(p.boardFaults.size(), 3u);
  EXPECT_EQ(p.boardFaults[0].board, 2u);
  EXPECT_EQ(p.boardFaults[0].unplugAtBlock, 1234u);
  EXPECT_EQ(p.boardFaults[1].lamps.size(), 1u);
  EXPECT_EQ(p.boardFaults[2].bootsVersion, (std::array<std::uint8_t, 2>{0x44, 0x01}));
  EXPECT_TRUE(p.boardFaults[2].refuseImage);

  // boardFaults must be an array, and each entry needs a board number other than 0. Unknown keys
  // are refused. A board fault's lamp range is checked against the axis just like one in lamps, so
  // lastLamp 9999 fails. Every error names the full path of its key.
  const struct {
    const char* json;
    const char* key;
  } bad[] = {
      {R"({"boardFaults": {"board": 1}})", "boardFaults"},
      {R"({"boardFaults": [{"unplugAtBlock": 3}]})", "boardFaults[0].board"},
      {R"({"boardFaults": [{"board": 0}]})", "boardFaults[0].board"},
      {R"({"boardFaults": [{"board": 1, "explode": true}]})", "boardFaults[0].explode"},
      {R"({"boardFaults": [{"board": 1, "lamps": [{"axis": 0, "side": 0, "firstLamp": 5,
          "lastLamp": 9999}]}]})",
       "boardFaults[0].lamps[0]"},
  };
  for (const auto& b : bad) {
    // A fresh profile per case, so each failure is judged on its own.
    FrameProfile untouched;
    EXPECT_FALSE(ParseProfileJson(b.json, untouched, &error)) << b.json;
    EXPECT_NE(error.find(b.key), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace ostrel::vf
