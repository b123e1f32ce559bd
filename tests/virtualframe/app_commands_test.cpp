// The application's replies as the tool reads them, through a transport handle.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "frame_rig.h"
#include "link/device_info.h"

namespace ostrel::vf::testing {
namespace {

// Prints the two bytes as four lowercase hex digits, the first argument first. Callers pass a
// little-endian field's high byte first, so bytes 22 = 0x01 and 23 = 0x44 read as "4401". The
// buffer holds the four digits and the terminator.
std::string Hex2(std::uint8_t a, std::uint8_t b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02x%02x", a, b);
  return buf;
}

// Casts each char to unsigned char before toupper, because passing a negative char to toupper is
// undefined. The hex text from Hex2 is lowercase, and the expected checksums are uppercase.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Reads at most `max` bytes from `from`, stopping early at the report's end or at the first zero
// byte. A zero-padded field therefore reads as just its text, and a field with no zero stops at
// `max`.
std::string Text(const Report& r, std::size_t from, std::size_t max) {
  std::string s;
  for (std::size_t i = from; i < from + max && i < r.size() && r[i] != 0; ++i) {
    s += static_cast<char>(r[i]);
  }
  return s;
}

// Reads a little-endian 16-bit value, low byte at `at` and high byte at `at + 1`. The shift binds
// tighter than `|`, so bytes 0xA0 and 0x01 give 416. The bytes are not bounds-checked, so `at + 1`
// must lie inside the report.
int Le16(const Report& r, std::size_t at) {
  return r[at] | r[at + 1] << 8;
}

// Holds one built-in profile's expected identity, model, lamp and edge replies. The board vectors
// are per-board lamp counts as ParseBoardLayout returns them. `extended` says whether the lamp
// reply carries 0xAA 0x55 at bytes 46 and 47, and `edgeStatus` is the expected status of the
// 0xA8/0x10 reply.
struct IdentityCase {
  const char* profile;
  const char* versionText;
  const char* suffixText;
  const char* checksumText;
  int maxPoints;
  const char* model;
  std::vector<int> xBoards;
  std::vector<int> yBoards;
  int xLamps;
  int yLamps;
  bool extended;
  std::uint8_t edgeStatus;
};

// Makes GoogleTest print a failing case by its profile name rather than as raw bytes.
void PrintTo(const IdentityCase& c, std::ostream* os) {
  *os << c.profile;
}

class IdentityTest : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(IdentityTest, RepliesReadAsTheToolExpects) {
  const IdentityCase& c = GetParam();
  FrameProfile profile;
  ASSERT_TRUE(BuiltInProfile(c.profile, profile));
  FrameRig rig(profile);
  auto reader = rig.Connect();
  ASSERT_TRUE(reader);

  // The reply echoes the first two request bytes, and byte 2 is the subcommand plus 0x80 when the
  // command is done (0x00 gives 0x80, 0x01 gives 0x81). A command that is not done gets 0x02
  // instead.
  auto id = FrameRig::Exchange(*reader, Req({0xFD, 0xA3, 0x00}));
  ASSERT_TRUE(id);
  const Report& r = *id;
  EXPECT_EQ(r[0], 0xFD);
  EXPECT_EQ(r[1], 0xA3);
  EXPECT_EQ(r[2], 0x80);
  EXPECT_EQ(Hex2(r[23], r[22]), c.versionText);
  EXPECT_EQ(Hex2(r[47], r[46]), c.suffixText);
  EXPECT_EQ(Upper(Hex2(r[9], r[8])), c.checksumText);
  EXPECT_EQ(r[11], c.maxPoints);
  // Bytes 18 and 19 are printed in stored order, while 20 and 21 are reversed. The same layout is
  // read back after the id write further down.
  EXPECT_EQ(Upper(Hex2(r[18], r[19]) + " & " + Hex2(r[21], r[20])), "1101 & 0001");
  EXPECT_EQ(Text(r, 24, 20), profile.buildTime);
  // Keeps the build-time check from passing only because both sides are empty.
  EXPECT_FALSE(profile.buildTime.empty());

  auto model = FrameRig::Exchange(*reader, Req({0xFD, 0xA3, 0x01}));
  ASSERT_TRUE(model);
  EXPECT_EQ((*model)[2], 0x81);
  // In the model reply, byte 3 is the text length and the text starts at byte 5.
  EXPECT_EQ(Text(*model, 5, (*model)[3]), c.model);
  EXPECT_EQ((*model)[3], std::strlen(c.model));

  auto lamps = FrameRig::Exchange(*reader, Req({0xFD, 0xA5, 0x00}));
  ASSERT_TRUE(lamps);
  EXPECT_EQ((*lamps)[2], 0x80);
  // For profile 4401, the X total is 416 = 6 × 64 + 32 and the Y total is 224 = 3 × 64 + 32,
  // matching its board rows.
  EXPECT_EQ(Le16(*lamps, 6), c.xLamps);
  EXPECT_EQ(Le16(*lamps, 8), c.yLamps);
  std::vector<int> x, y;
  ParseBoardLayout(*lamps, x, y);
  EXPECT_EQ(x, c.xBoards);
  EXPECT_EQ(y, c.yBoards);
  EXPECT_EQ((*lamps)[46] == 0xAA && (*lamps)[47] == 0x55, c.extended);

  // The edge reply's status may be 0x02 even though the fields are still filled, as in the 4099
  // row.
  auto edge = FrameRig::Exchange(*reader, Req({0xFD, 0xA8, 0x10}));
  ASSERT_TRUE(edge);
  EXPECT_EQ((*edge)[1], 0xA8);
  EXPECT_EQ((*edge)[2], c.edgeStatus);
  EXPECT_EQ((*edge)[6], profile.edge.xMang);
  EXPECT_EQ((*edge)[8], profile.edge.yMang);
  EXPECT_EQ(Le16(*edge, 17), profile.edge.xCornerStart);
  EXPECT_EQ(Le16(*edge, 23), profile.edge.yCornerEnd);
}

// clang-format off
const IdentityCase kIdentityCases[] = {
    // profile     version suffix  checksum pts model       X boards                            Y boards                   X    Y    ext    A8 status
    {"4401",      "4401", "1906", "5A3C", 20, "OST-T65A", {64, 64, 64, 64, 64, 64, 32},         {64, 64, 64, 32},          416, 224, false, 0x90},
    {"4099",      "4099", "1611", "1E07",  6, "OST-T55",  {64, 64, 64, 64, 64, 48},             {64, 64, 64, 24},          368, 216, false, 0x02},
    {"4204",      "4204", "1803", "7B91", 10, "OST-T75B", {64, 64, 64, 64, 64, 64, 64, 56},     {64, 64, 64, 64, 40},      504, 296, false, 0x90},
    {"two-digit", "4401", "1906", "5A3C", 20, "OST-T32N", {40, 40, 40, 16},                     {40, 40, 20},              136, 100, false, 0x90},
    {"extended",  "4401", "1906", "5A3C", 20, "OST-T98X", {64, 64, 64, 64, 64, 64, 64, 64, 64, 32}, {64, 64, 64, 64, 64, 48}, 608, 368, true, 0x90},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(BuiltIn, IdentityTest, ::testing::ValuesIn(kIdentityCases),
                         [](const auto& tp) {
                           // Replaces every character that is not a letter or digit with '_' so
                           // the name is a valid GoogleTest parameter name. For example,
                           // "two-digit" becomes "ptwo_digit".
                           std::string name = tp.param.profile;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return "p" + name;
                         });

// Built-in totals agree with their boards, so pages that check one against the other pass.
TEST(BuiltInProfiles, LampTotalsMatchTheBoardsAndValidate) {
  // A two-character board code is read as its number, so "40" gives 40. Any other code is looked
  // up by its first letter's place in "ABCDEF", so "C" gives 48. An empty code throws from at(0).
  auto lamps = [](const std::string& code) -> int {
    if (code.size() == 2) return std::stoi(code);
    static const std::string letters = "ABCDEF";
    static const int counts[] = {64, 32, 48, 56, 24, 40};
    return counts[letters.find(code.at(0))];
  };
  for (const auto& name : BuiltInProfileNames()) {
    SCOPED_TRACE(name);
    FrameProfile p;
    ASSERT_TRUE(BuiltInProfile(name, p));
    std::string error;
    EXPECT_TRUE(ValidateProfile(p, &error)) << error;
    int x = 0, y = 0;
    for (const auto& c : p.xBoards) x += lamps(c);
    for (const auto& c : p.yBoards) y += lamps(c);
    EXPECT_EQ(x, p.xLampCount);
    EXPECT_EQ(y, p.yLampCount);
    // The release number is the two version bytes joined with the first byte high.
    EXPECT_EQ(p.releaseNumber, p.version[0] << 8 | p.version[1]);
  }
}

// The loader shows product 0xFFFF on the bus and ignores application (0xFD) requests. It answers
// only the 0xFB group, and its identity carries loaderVersion in byte 5.
TEST(BootLoaderProfile, AnswersOnlyAsTheLoader) {
  FrameProfile profile;
  ASSERT_TRUE(BuiltInProfile("bootloader", profile));
  FrameRig rig(profile);
  HidDeviceEntry entry = rig.frame->BusEntry();
  EXPECT_EQ(entry.productId, 0xFFFF);
  EXPECT_EQ(entry.vendorId, 0x1101);
  EXPECT_EQ(entry.releaseNumber, profile.loaderRelease);
  auto reader = rig.Connect();
  ASSERT_TRUE(reader);
  EXPECT_FALSE(FrameRig::Exchange(*reader, Req({0xFD, 0xA3, 0x00}), kQuiet));
  auto presence = FrameRig::Exchange(*reader, Req({0xFB, 0xA0, 0xFF}));
  ASSERT_TRUE(presence);
  EXPECT_EQ((*presence)[1], 0xFF);
  auto identity = FrameRig::Exchange(*reader, Req({0xFB, 0xA0, 0x00}));
  ASSERT_TRUE(identity);
  EXPECT_EQ((*identity)[2], 0x80);
  EXPECT_EQ((*identity)[5], profile.loaderVersion);
}

// Each test gets a freshly connected reader. An ASSERT that fails in SetUp stops the test before
// its body runs.
class AppCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reader = rig.Connect();
    ASSERT_TRUE(reader);
  }
  // Uses EXPECT rather than ASSERT so that a missing reply is reported but the test keeps running,
  // with a default Report returned.
  Report Ask(const Report& request) {
    auto r = FrameRig::Exchange(*reader, request);
    EXPECT_TRUE(r) << "no reply to " << std::hex << int(request[1]) << "/" << int(request[2]);
    return r.value_or(Report{});
  }

  // `rig` is declared before `reader`, so the reader is destroyed first.
  FrameRig rig;
  std::unique_ptr<HandleReader> reader;
};

TEST_F(AppCommandTest, FactoryTimeAtBytes5To24) {
  Report r = Ask(Req({0xFD, 0xA3, 0x08}));
  EXPECT_EQ(r[2], 0x88);
  EXPECT_EQ(Text(r, 5, 20), DefaultProfile().factoryTime);
}

// The model write puts the length in byte 3 and the text from byte 4. The 60-byte write is
// refused, and reading up to 59 bytes back would expose any partial overwrite of "NEW-1".
TEST_F(AppCommandTest, ModelWriteIsReadBackAndAnOverlongOneIsRefusedWhole) {
  Report write = Req({0xFD, 0xA3, 0x06, 5});
  std::memcpy(write.data() + 4, "NEW-1", 5);
  EXPECT_EQ(Ask(write)[2], 0x86);
  Report model = Ask(Req({0xFD, 0xA3, 0x01}));
  EXPECT_EQ(model[3], 5);
  EXPECT_EQ(Text(model, 5, model[3]), "NEW-1");

  Report tooLong = Req({0xFD, 0xA3, 0x06, 60});
  std::memset(tooLong.data() + 4, 'Z', 60);
  EXPECT_EQ(Ask(tooLong)[2], 0x02);
  EXPECT_EQ(Text(Ask(Req({0xFD, 0xA3, 0x01})), 5, 59), "NEW-1");
}

TEST_F(AppCommandTest, TouchModeAndLockRoundTrip) {
  // The touch-mode write carries the mode in byte 5 and the lock in byte 6. The read returns them
  // at the same places, followed by the 0xAA 0x55 marker.
  EXPECT_EQ(Ask(Req({0xFD, 0xA4, 0x00, 0, 0, 2, 1}))[2], 0x80);
  Report r = Ask(Req({0xFD, 0xA4, 0x04}));
  EXPECT_EQ(r[2], 0x84);
  EXPECT_EQ(r[5], 2);
  EXPECT_EQ(r[6], 1);
  EXPECT_EQ(r[7], 0xAA);
  EXPECT_EQ(r[8], 0x55);
  // The position calibration's start and end markers do not change the mode.
  Ask(Req({0xFD, 0xA4, 0x00, 0, 0, 0xCC, 0}));
  Ask(Req({0xFD, 0xA4, 0x00, 0, 0, 0xFF, 0}));
  EXPECT_EQ(Ask(Req({0xFD, 0xA4, 0x04}))[5], 2);
}

TEST_F(AppCommandTest, TouchWidthsAreLittleEndianFloatsAfterTheMarker) {
  // The serial width is at bytes 8–11 and the USB width at 13–16, after the marker at 5–6. memcpy
  // is used so the bytes are read without casting the report's storage.
  Report r = Ask(Req({0xFD, 0xA4, 0x19}));
  EXPECT_EQ(r[2], 0x99);
  EXPECT_EQ(r[5], 0xAA);
  EXPECT_EQ(r[6], 0x55);
  float serial, usb;
  std::uint8_t b1[4] = {r[8], r[9], r[10], r[11]};
  std::uint8_t b2[4] = {r[13], r[14], r[15], r[16]};
  std::memcpy(&serial, b1, 4);
  std::memcpy(&usb, b2, 4);
  EXPECT_FLOAT_EQ(serial, DefaultProfile().serialTouchWidth);
  EXPECT_FLOAT_EQ(usb, DefaultProfile().usbTouchWidth);
}

TEST_F(AppCommandTest, RotationAndReverse) {
  Report rot = Ask(Req({0xFD, 0xA7, 0x02}));
  EXPECT_EQ(rot[2], 0x82);
  EXPECT_EQ(rot[5], DefaultProfile().rotation);
  Report rev = Ask(Req({0xFD, 0xA7, 0x04}));
  EXPECT_EQ(rev[2], 0x84);
  EXPECT_EQ(rev[5], DefaultProfile().reverse);
}

TEST_F(AppCommandTest, UnknownCommandsAreNotDoneWithTheGroupEchoed) {
  // The three requests are an unknown group, an unknown subcommand in a known group, and an
  // unknown edge subcommand.
  for (Report q : {Req({0xFD, 0xA9, 0x00}), Req({0xFD, 0xA3, 0x7F}), Req({0xFD, 0xA8, 0x55})}) {
    Report r = Ask(q);
    EXPECT_EQ(r[0], 0xFD);
    EXPECT_EQ(r[1], q[1]);
    EXPECT_EQ(r[2], 0x02);
  }
}

TEST_F(AppCommandTest, LoaderRequestsAndForeignTargetsGetNoReply) {
  EXPECT_FALSE(FrameRig::Exchange(*reader, Req({0xFB, 0xA0, 0xFF}), kQuiet));
  EXPECT_FALSE(FrameRig::Exchange(*reader, Req({0x01, 0xA3, 0x00}), kQuiet));
}

TEST_F(AppCommandTest, NewUsbIdsTakeEffectAfterTheRestart) {
  // The vendor id is written little-endian at bytes 5–8 and the product id at 9–12. Each field is
  // four bytes, with the high bytes zero.
  Report write = Req({0xFD, 0xA3, 0x05, 0, 0, 0x34, 0x12, 0, 0, 0x78, 0x56, 0, 0});
  EXPECT_EQ(Ask(write)[2], 0x85);
  EXPECT_EQ(rig.frame->BusEntry().productId, 0x0001);  // not before the restart
  Report id = Ask(Req({0xFD, 0xA3, 0x00}));
  EXPECT_EQ(Hex2(id[18], id[19]), "1101");

  // Byte 5 = 1 makes the frame leave and come back. It shows first as the loader (0xFFFF), then
  // under the new ids, so a new connection is needed.
  Ask(Req({0xFD, 0xA8, 0x00, 0, 0, 1}));
  ASSERT_TRUE(rig.WaitArrival(0xFFFF));
  ASSERT_TRUE(rig.WaitArrival(0x5678));
  HidDeviceEntry entry = rig.frame->BusEntry();
  EXPECT_EQ(entry.vendorId, 0x1234);
  EXPECT_EQ(entry.productId, 0x5678);
  auto again = rig.Connect();
  ASSERT_TRUE(again);
  auto id2 = FrameRig::Exchange(*again, Req({0xFD, 0xA3, 0x00}));
  ASSERT_TRUE(id2);
  EXPECT_EQ(Upper(Hex2((*id2)[18], (*id2)[19]) + " & " + Hex2((*id2)[21], (*id2)[20])),
            "1234 & 5678");
}

TEST_F(AppCommandTest, UsbIdsAbove16BitsAreRefused) {
  // Byte 7 = 0x01 makes the vendor 0x011234, which does not fit in 16 bits. After a replug the bus
  // still shows the old vendor.
  Report write = Req({0xFD, 0xA3, 0x05, 0, 0, 0x34, 0x12, 0x01, 0, 0x78, 0x56, 0, 0});
  EXPECT_EQ(Ask(write)[2], 0x02);
  rig.frame->Unplug();
  rig.frame->Replug();
  EXPECT_EQ(rig.frame->BusEntry().vendorId, 0x1101);
}

float FloatAt(const Report& r, std::size_t at) {
  float v;
  std::memcpy(&v, r.data() + at, sizeof v);
  return v;
}

// Lays out a widths write exactly as the widths read reports it. The marker bytes can be
// overridden so a case can send a broken marker.
Report WidthsRequest(float serial, float usb, std::uint8_t markerA = 0xAA,
                     std::uint8_t markerB = 0x55) {
  Report q = Req({0xFD, 0xA4, 0x1A, 0, 0, markerA, markerB});
  std::memcpy(q.data() + 8, &serial, sizeof serial);
  std::memcpy(q.data() + 13, &usb, sizeof usb);
  return q;
}

TEST_F(AppCommandTest, The4401FrameReadsMultiTouchSerial43AndWidths) {
  // Checks the default rig's running values: touch mode 3, serial setting 1 (status 0x97 for
  // subcommand 0x17), and widths 5.5 and 3.0.
  EXPECT_EQ(Ask(Req({0xFD, 0xA4, 0x04}))[5], 3);
  Report uart = Ask(Req({0xFD, 0xA4, 0x17}));
  EXPECT_EQ(uart[2], 0x97);
  EXPECT_EQ(uart[5], 1);
  Report widths = Ask(Req({0xFD, 0xA4, 0x19}));
  EXPECT_FLOAT_EQ(FloatAt(widths, 8), 5.5f);
  EXPECT_FLOAT_EQ(FloatAt(widths, 13), 3.0f);
}

// Each write is read back by its own read; a value no control can send is refused and leaves
// the setting as it was.
TEST_F(AppCommandTest, SettingsWritesAreReadBack) {
  struct Case {
    const char* what;
    Report write;
    std::uint8_t status;  // of the write
    Report read;
    std::uint8_t readByte5;
  };
  // The cases run in order on one frame, so a refused write reads back what the case before it
  // left. For example, "rotation 4" reads 0 from "rotation 0", and "touch mode 4" reads 1. A
  // rotation write is accepted only with 0x02 in byte 3.
  const Case cases[] = {
      {"rotation 3", Req({0xFD, 0xA7, 0x00, 0x02, 0, 3}), 0x80, Req({0xFD, 0xA7, 0x02}), 3},
      {"rotation 0", Req({0xFD, 0xA7, 0x00, 0x02, 0, 0}), 0x80, Req({0xFD, 0xA7, 0x02}), 0},
      {"rotation 4", Req({0xFD, 0xA7, 0x00, 0x02, 0, 4}), 0x02, Req({0xFD, 0xA7, 0x02}), 0},
      {"rotation without byte 3", Req({0xFD, 0xA7, 0x00, 0x00, 0, 2}), 0x02,
       Req({0xFD, 0xA7, 0x02}), 0},
      {"reverse on", Req({0xFD, 0xA7, 0x05, 0, 0, 1}), 0x85, Req({0xFD, 0xA7, 0x04}), 1},
      {"reverse 2", Req({0xFD, 0xA7, 0x05, 0, 0, 2}), 0x02, Req({0xFD, 0xA7, 0x04}), 1},
      {"reverse off", Req({0xFD, 0xA7, 0x05, 0, 0, 0}), 0x85, Req({0xFD, 0xA7, 0x04}), 0},
      {"serial LT", Req({0xFD, 0xA4, 0x16, 0, 0, 6}), 0x96, Req({0xFD, 0xA4, 0x17}), 6},
      {"serial 7", Req({0xFD, 0xA4, 0x16, 0, 0, 7}), 0x02, Req({0xFD, 0xA4, 0x17}), 6},
      {"serial OFF", Req({0xFD, 0xA4, 0x16, 0, 0, 0}), 0x96, Req({0xFD, 0xA4, 0x17}), 0},
      {"touch mode 1", Req({0xFD, 0xA4, 0x00, 0, 0, 1, 0}), 0x80, Req({0xFD, 0xA4, 0x04}), 1},
      {"touch mode 0", Req({0xFD, 0xA4, 0x00, 0, 0, 0, 0}), 0x02, Req({0xFD, 0xA4, 0x04}), 1},
      {"touch mode 4", Req({0xFD, 0xA4, 0x00, 0, 0, 4, 0}), 0x02, Req({0xFD, 0xA4, 0x04}), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ask(c.write)[2], c.status) << c.what;
    EXPECT_EQ(Ask(c.read)[5], c.readByte5) << c.what;
  }
}

TEST_F(AppCommandTest, WidthsWriteNeedsTheMarkerAndUsableValues) {
  struct Case {
    const char* what;
    Report write;
    std::uint8_t status;
    float serial, usb;  // read back afterwards
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The cases share one frame, so each refused write must still read back the 8.5 and 2.0 set by
  // the first case. The last case shows that the frame's own values are accepted again.
  const Case cases[] = {
      {"8.5 and 2.0", WidthsRequest(8.5f, 2.0f), 0x9A, 8.5f, 2.0f},
      {"no marker", WidthsRequest(1.0f, 1.0f, 0xAA, 0x00), 0x02, 8.5f, 2.0f},
      {"zero", WidthsRequest(0.0f, 3.0f), 0x02, 8.5f, 2.0f},
      {"negative", WidthsRequest(4.0f, -1.0f), 0x02, 8.5f, 2.0f},
      {"NaN", WidthsRequest(nan, 3.0f), 0x02, 8.5f, 2.0f},
      {"above 100", WidthsRequest(4.0f, 100.5f), 0x02, 8.5f, 2.0f},
      {"a frame value", WidthsRequest(5.5f, 10.0f), 0x9A, 5.5f, 10.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ask(c.write)[2], c.status) << c.what;
    Report r = Ask(Req({0xFD, 0xA4, 0x19}));
    EXPECT_FLOAT_EQ(FloatAt(r, 8), c.serial) << c.what;
    EXPECT_FLOAT_EQ(FloatAt(r, 13), c.usb) << c.what;
  }
}

TEST(SettingsProfiles, WidthsOnlyWithTheExtension) {
  FrameProfile p;
  ASSERT_TRUE(BuiltInProfile("4204", p));
  FrameRig rig(p);
  auto reader = rig.Connect();
  ASSERT_TRUE(reader);
  // Profile 4204 has no extension in the identity table, so its widths write is refused and the
  // running widths stay as in the profile.
  auto r = FrameRig::Exchange(*reader, WidthsRequest(5.0f, 5.0f));
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[2], 0x02);
  EXPECT_FLOAT_EQ(rig.frame->Running().serialTouchWidth, p.serialTouchWidth);
  EXPECT_FLOAT_EQ(rig.frame->Running().usbTouchWidth, p.usbTouchWidth);
}

// Every settings write is answered "not done" and changes nothing, the reads still answer.
TEST(SettingsProfiles, RefusingFrameKeepsEverySetting) {
  FrameProfile p;
  ASSERT_TRUE(BuiltInProfile("refusing", p));
  FrameRig rig(p);
  auto reader = rig.Connect();
  ASSERT_TRUE(reader);
  // This list has one write for each settings command: rotation, reverse, touch mode, serial,
  // widths and USB ids.
  const Report writes[] = {
      Req({0xFD, 0xA7, 0x00, 0x02, 0, 3}),
      Req({0xFD, 0xA7, 0x05, 0, 0, 1}),
      Req({0xFD, 0xA4, 0x00, 0, 0, 1, 1}),
      Req({0xFD, 0xA4, 0x16, 0, 0, 4}),
      WidthsRequest(8.0f, 8.0f),
      Req({0xFD, 0xA3, 0x05, 0, 0, 0x2B, 0x1A, 0, 0, 0xC1, 0, 0, 0}),
  };
  for (const Report& w : writes) {
    auto r = FrameRig::Exchange(*reader, w);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[1], w[1]);
    EXPECT_EQ((*r)[2], 0x02) << std::hex << int(w[1]) << "/" << int(w[2]);
  }
  // Reads still answer with the subcommand plus 0x80, for example 0x97 for 0x17.
  for (int sub : {0x04, 0x17, 0x19}) {
    auto r = FrameRig::Exchange(*reader, Req({0xFD, 0xA4, static_cast<std::uint8_t>(sub)}));
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[2], sub + 0x80);
  }
  EXPECT_EQ(rig.frame->Running(), p) << "nothing the frame reports has changed";
  // The handle is released before the unplug, and the replug then shows whether the refused id
  // write reached flash.
  reader.reset();
  rig.frame->Unplug();
  rig.frame->Replug();
  EXPECT_EQ(rig.frame->BusEntry().vendorId, 0x1101) << "the ids in flash are the old ones";
  EXPECT_EQ(rig.frame->BusEntry().productId, 0x0001);
}

// A frame without the suffix answers the edge settings as not done.
TEST(EdgeSettings, SuffixSwitchSelectsTheStatus) {
  // Bytes 5 and 7 are reported whatever the suffix switch is set to; only the status byte changes.
  for (bool suffix : {true, false}) {
    FrameProfile p = DefaultProfile();
    p.edge.checksumSuffix = suffix;
    p.edge.suffixByte5 = 9;
    p.edge.suffixByte7 = 8;
    FrameRig rig(p);
    auto reader = rig.Connect();
    ASSERT_TRUE(reader);
    auto r = FrameRig::Exchange(*reader, Req({0xFD, 0xA8, 0x10}));
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[2], suffix ? 0x90 : 0x02);
    EXPECT_EQ((*r)[5], 9);
    EXPECT_EQ((*r)[7], 8);
  }
}

}  // namespace
}  // namespace ostrel::vf::testing
