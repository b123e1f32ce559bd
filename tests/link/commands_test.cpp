/*
 * Checks the touch-frame commands against a scripted transport. Each test builds a LinkFixture and
 * tells its transport how to answer a written report. It then runs one command on the fixture's
 * device and checks the return code, the reports written and the outputs filled in. Requests are
 * compared as whole reports made by MakeReport, so every byte a command does not set must stay
 * zero. Reply tests hand back chosen reports to show which status and data bytes each reader
 * takes, and what it leaves alone when the link fails or the frame refuses.
 */
#include "link/commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "link/errors.h"
#include "support/link_fixture.h"

namespace ostrel {
namespace {

using testing::DoneReply;
using testing::LinkFixture;

// Builds a responder that ignores the request and hands back the one given report for every write.
// The reply is captured by value, so the lambda stays usable after the argument is gone.
ScriptedTransport::Responder Answer(Report reply) {
  return [reply](const Report&) { return std::vector<Report>{reply}; };
}

// Stores the float's bit pattern little-endian in bytes at..at+3. For example, 2.5f is 0x40200000
// and lands as 00 00 20 40. memcpy takes the bits without type punning. There is no bounds check,
// so at+3 must lie inside the report.
void PutFloat(Report& r, std::size_t at, float f) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  for (std::size_t i = 0; i < 4; ++i) r[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// Every case runs against a frame that answers each request with DoneReply. The one report the
// command wrote must match its expected bytes exactly.
TEST(CommandRequests, ByteExactLayouts) {
  struct Case {
    const char* what;
    std::function<int(CTouchDevice&)> run;
    Report expected;
  };
  // These are output targets for the getters. Their values are not checked here; only the request
  // bytes matter.
  int a = 0, b = 0, c = 0;
  float w1 = 0, w2 = 0;
  // Byte 0 is the lead byte, byte 1 the group, byte 2 the sub-command. Setters put their value
  // from byte 5, and multi-byte values go little-endian: 0x01020304 is sent as 4 3 2 1.
  // SetTouchWidths puts the 0xAA 0x55 marker in bytes 5 and 6 and the floats at bytes 8 and 13.
  // 5.5f (0x40B00000) becomes 00 00 B0 40.
  const Case cases[] = {
      {"GetRotation", [&](CTouchDevice& d) { return GetRotation(d, a); },
       MakeReport({0xFD, 0xA7, 0x02})},
      {"GetReverse", [&](CTouchDevice& d) { return GetReverse(d, a); },
       MakeReport({0xFD, 0xA7, 0x04})},
      {"GetTouchMode", [&](CTouchDevice& d) { return GetTouchMode(d, a, b, c); },
       MakeReport({0xFD, 0xA4, 0x04})},
      {"SetTouchMode", [](CTouchDevice& d) { return SetTouchMode(d, 3, 1); },
       MakeReport({0xFD, 0xA4, 0x00, 0, 0, 3, 1})},
      {"SetTouchMode hotkey start", [](CTouchDevice& d) { return SetTouchMode(d, 0xCC, 0); },
       MakeReport({0xFD, 0xA4, 0x00, 0, 0, 0xCC, 0})},
      {"GetTouchWidths", [&](CTouchDevice& d) { return GetTouchWidths(d, w1, w2); },
       MakeReport({0xFD, 0xA4, 0x19})},
      {"WriteUsbIds", [](CTouchDevice& d) { return WriteUsbIds(d, 0x1101, 0x1234); },
       MakeReport({0xFD, 0xA3, 0x05, 0, 0, 0x01, 0x11, 0, 0, 0x34, 0x12, 0, 0})},
      {"WriteUsbIds wide", [](CTouchDevice& d) { return WriteUsbIds(d, 0x01020304, 0xA0B0C0D0); },
       MakeReport({0xFD, 0xA3, 0x05, 0, 0, 4, 3, 2, 1, 0xD0, 0xC0, 0xB0, 0xA0})},
      {"WriteModelText", [](CTouchDevice& d) { return WriteModelText(d, std::string("IR-7")); },
       MakeReport({0xFD, 0xA3, 0x06, 4, 'I', 'R', '-', '7'})},
      {"WriteModelText empty", [](CTouchDevice& d) { return WriteModelText(d, std::string()); },
       MakeReport({0xFD, 0xA3, 0x06, 0})},
      {"RestartFrame", [](CTouchDevice& d) { return RestartFrame(d); },
       MakeReport({0xFD, 0xA8, 0x00, 0, 0, 1})},
      {"SetTouchEnable on", [](CTouchDevice& d) { return SetTouchEnable(d, 1); },
       MakeReport({0xFD, 0xA4, 0x08, 0, 0, 1})},
      {"SetTouchEnable off", [](CTouchDevice& d) { return SetTouchEnable(d, 0); },
       MakeReport({0xFD, 0xA4, 0x08, 0, 0, 0})},
      {"QueryTouchEnable", [&](CTouchDevice& d) { return QueryTouchEnable(d, a); },
       MakeReport({0xFD, 0xA4, 0x18})},
      {"SetRotation", [](CTouchDevice& d) { return SetRotation(d, 3); },
       MakeReport({0xFD, 0xA7, 0x00, 0x02, 0, 3})},
      {"SetReverse", [](CTouchDevice& d) { return SetReverse(d, 1); },
       MakeReport({0xFD, 0xA7, 0x05, 0, 0, 1})},
      {"GetUartMode", [&](CTouchDevice& d) { return GetUartMode(d, a); },
       MakeReport({0xFD, 0xA4, 0x17})},
      {"SetUartMode", [](CTouchDevice& d) { return SetUartMode(d, 6); },
       MakeReport({0xFD, 0xA4, 0x16, 0, 0, 6})},
      {"SetTouchWidths", [](CTouchDevice& d) { return SetTouchWidths(d, 5.5f, 10.0f); },
       MakeReport({0xFD, 0xA4, 0x1A, 0, 0, 0xAA, 0x55, 0, 0x00, 0x00, 0xB0, 0x40, 0, 0x00, 0x00,
                   0x20, 0x41})},
      {"SetTouchModeChecked", [](CTouchDevice& d) { return SetTouchModeChecked(d, 2, 1); },
       MakeReport({0xFD, 0xA4, 0x00, 0, 0, 2, 1})},
      {"WriteUsbIdsChecked", [](CTouchDevice& d) { return WriteUsbIdsChecked(d, 0x1A2B, 0x00C1); },
       MakeReport({0xFD, 0xA3, 0x05, 0, 0, 0x2B, 0x1A, 0, 0, 0xC1, 0x00, 0, 0})},
  };
  // A fresh fixture per case means Written() holds only this case's reports.
  for (const Case& k : cases) {
    LinkFixture f;
    f.Respond([](const Report& q) { return std::vector<Report>{DoneReply(q)}; });
    EXPECT_EQ(k.run(*f.device), kOk) << k.what;
    const auto written = f.transport->Written();
    // ASSERT returns from the whole test, so the cases after one that writes other than exactly
    // one report are not run.
    ASSERT_EQ(written.size(), 1u) << k.what;
    EXPECT_EQ(written[0], k.expected) << k.what;
  }
}

// Everything past lead, group and sub-command must be zero, matching a MakeReport of just those
// three bytes.
TEST(CommandRequests, BuildRequestZeroesThePayload) {
  const Report r = BuildRequest(0xFB, 0xA0, 0x03);
  EXPECT_EQ(r, MakeReport({0xFB, 0xA0, 0x03}));
}

// The UTF-16 form keeps the low byte of each code unit and writes the count to byte 3, capped at
// 60. U+4E2D becomes 0x2D. U+1F600 is the surrogate pair D83D DE00, so it sends 0x3D, 0x00 and
// counts 2.
TEST(ModelTextRequest, LowByteOfEachCodeUnitAndBoundedLength) {
  struct Case {
    const char* what;
    std::u16string text;
    std::vector<std::uint8_t> sent;  // bytes from 4 on
  };
  const Case cases[] = {
      {"Latin-1", u"\u00e9A", {0xE9, 'A'}},
      {"CJK keeps only the low byte", u"\u4e2d1", {0x2D, '1'}},
      {"surrogate pair is two units", u"\U0001F600", {0x3D, 0x00}},
      {"exactly 60", std::u16string(60, u'x'), std::vector<std::uint8_t>(60, 'x')},
      {"longer than fits is cut to 60", std::u16string(61, u'y'),
       std::vector<std::uint8_t>(60, 'y')},
  };
  for (const Case& c : cases) {
    const Report r = BuildWriteModelText(c.text);
    // The expected length byte is the number of bytes the case sends, not the number of characters
    // in its text.
    Report expected = MakeReport({0xFD, 0xA3, 0x06, static_cast<std::uint8_t>(c.sent.size())});
    std::copy(c.sent.begin(), c.sent.end(), expected.begin() + 4);
    EXPECT_EQ(r, expected) << c.what;
  }
}

// The UTF-8 form first decodes to code points and then sends the low byte of each. C3 A9 decodes
// to U+00E9 and sends E9; E4 B8 AD decodes to U+4E2D and sends 2D. A byte that does not start a
// complete, shortest-form sequence is sent as itself.
TEST(ModelTextRequest, Utf8IsSentAsItsCodeUnits) {
  struct Case {
    std::string utf8;
    std::vector<std::uint8_t> sent;
  };
  const Case cases[] = {
      {"\xC3\xA9", {0xE9}},      // é
      {"\xE4\xB8\xAD", {0x2D}},  // 中
      {"a\xFF"
       "b",
       {'a', 0xFF, 'b'}},          // invalid byte taken as Latin-1
      {"\xE4\xB8", {0xE4, 0xB8}},  // cut sequence: each byte as itself
      {"\xC0\x80", {0xC0, 0x80}},  // overlong NUL is not a character
  };
  for (const Case& c : cases) {
    LinkFixture f;
    f.Respond([](const Report& q) { return std::vector<Report>{DoneReply(q)}; });
    ASSERT_EQ(WriteModelText(*f.device, c.utf8), kOk);
    const Report sent = f.transport->Written().at(0);
    // Byte 3 carries the count of sent bytes.
    EXPECT_EQ(sent[3], c.sent.size()) << c.utf8;
    EXPECT_TRUE(std::equal(c.sent.begin(), c.sent.end(), sent.begin() + 4)) << c.utf8;
    // The byte right after the text must stay zero, so nothing is sent past the count.
    EXPECT_EQ(sent[4 + c.sent.size()], 0) << c.utf8;
  }
}

// A done reply carries the sub-command plus 0x80 as status, here 0x02 becomes 0x82. The rotation
// value is read from byte 5.
TEST(CommandReplies, Rotation) {
  LinkFixture f;
  f.Respond(Answer(MakeReport({0xFD, 0xA7, 0x82, 0, 0, 3})));
  int rotation = -1;
  EXPECT_EQ(GetRotation(*f.device, rotation), kOk);
  EXPECT_EQ(rotation, 3);
}

TEST(CommandReplies, ReverseFlag) {
  struct Case {
    const char* what;
    Report reply;
    int flag;
    // The default lets the done cases leave the result out.
    int result = kOk;
  };
  const Case cases[] = {
      {"done, on", MakeReport({0xFD, 0xA7, 0x84, 0, 0, 1}), 1},
      {"done, off", MakeReport({0xFD, 0xA7, 0x84, 0, 0, 0}), 0},
      // A refused read is no value: byte 5 of a "not done" reply is not taken.
      {"not done is refused", MakeReport({0xFD, 0xA7, 0x02, 0, 0, 1}), 0, ERR_REFUSED},
      // 0x83 only comes back through the echo of group and sub-command in bytes 5 and 6.
      {"status 0x83 reads as off", MakeReport({0xFD, 0xA7, 0x83, 0, 0, 0xA7, 0x04}), 0},
  };
  for (const Case& c : cases) {
    LinkFixture f;
    f.Respond(Answer(c.reply));
    int flag = -1;
    EXPECT_EQ(GetReverse(*f.device, flag), c.result) << c.what;
    EXPECT_EQ(flag, c.flag) << c.what;
  }
  // Read directly, a 0x83 reply gives 0 even with byte 5 set to 1, so this status never reads as
  // on.
  EXPECT_EQ(ReadReverseReply(MakeReport({0xFD, 0xA7, 0x83, 0, 0, 1})), 0);
}

// Mode always comes from byte 5. Lock and extension are written only when bytes 7 and 8 are 0xAA
// then 0x55. With the marker, extension becomes 1. Lock becomes 1 for lock bytes 1 to 3 and 0 for
// 0 and 4, as the table shows.
TEST(CommandReplies, TouchModeAndLockExtension) {
  struct Case {
    std::uint8_t mode, lockByte, m7, m8;
    int expMode, expLock, expExt;
  };
  // Outputs start at -1: without the marker lock and extension keep that value.
  const Case cases[] = {
      {2, 0, 0xAA, 0x55, 2, 0, 1},   {3, 1, 0xAA, 0x55, 3, 1, 1},   {1, 2, 0xAA, 0x55, 1, 1, 1},
      {1, 3, 0xAA, 0x55, 1, 1, 1},   {1, 4, 0xAA, 0x55, 1, 0, 1},   {2, 1, 0x00, 0x00, 2, -1, -1},
      {2, 1, 0xAA, 0x00, 2, -1, -1}, {2, 1, 0x55, 0xAA, 2, -1, -1},
  };
  for (const Case& c : cases) {
    LinkFixture f;
    f.Respond(Answer(MakeReport({0xFD, 0xA4, 0x84, 0, 0, c.mode, c.lockByte, c.m7, c.m8})));
    int mode = -1, lock = -1, ext = -1;
    EXPECT_EQ(GetTouchMode(*f.device, mode, lock, ext), kOk);
    EXPECT_EQ(mode, c.expMode) << int(c.lockByte) << " " << int(c.m7);
    EXPECT_EQ(lock, c.expLock) << int(c.lockByte) << " " << int(c.m7);
    EXPECT_EQ(ext, c.expExt) << int(c.lockByte) << " " << int(c.m7);
  }
}

// The enable flag is written only when the status is 0x98 (0x18 plus 0x80). Any other frame leaves
// the caller's 7 in place. The return code is not checked here.
TEST(CommandReplies, TouchEnableOnlyFromAnAnsweredQuery) {
  struct Case {
    const char* what;
    Report reply;
    int expected;
  };
  const Case cases[] = {
      {"answered off", MakeReport({0xFD, 0xA4, 0x98, 0, 0, 0}), 0},
      {"answered on", MakeReport({0xFD, 0xA4, 0x98, 0, 0, 1}), 1},
      {"frame without the query", MakeReport({0xFD, 0xA4, 0x02, 0, 0, 0}), 7},
  };
  for (const Case& c : cases) {
    LinkFixture f;
    f.Respond(Answer(c.reply));
    int enable = 7;
    QueryTouchEnable(*f.device, enable);
    EXPECT_EQ(enable, c.expected) << c.what;
  }
}

// A marked reply has 0xAA 0x55 in bytes 5 and 6. The serial width is the float at byte 8 and the
// USB width the float at byte 13.
TEST(CommandReplies, TouchWidths) {
  Report marked = MakeReport({0xFD, 0xA4, 0x99, 0, 0, 0xAA, 0x55});
  PutFloat(marked, 8, 2.5f);
  PutFloat(marked, 13, -7.75f);
  Report unmarked = marked;
  // Zeroing byte 6 breaks only the marker; the floats stay in place.
  unmarked[6] = 0x00;
  struct Case {
    const char* what;
    Report reply;
    float serial, usb;
  };
  // Without the marker, or without the widths status, both outputs become 100.0 while the call
  // still returns kOk.
  const Case cases[] = {
      {"marked", marked, 2.5f, -7.75f},
      {"no marker: not supported", unmarked, 100.0f, 100.0f},
      {"frame without the command", MakeReport({0xFD, 0xA4, 0x02}), 100.0f, 100.0f},
  };
  for (const Case& c : cases) {
    LinkFixture f;
    f.Respond(Answer(c.reply));
    float serial = 0, usb = 0;
    EXPECT_EQ(GetTouchWidths(*f.device, serial, usb), kOk) << c.what;
    EXPECT_EQ(serial, c.serial) << c.what;
    EXPECT_EQ(usb, c.usb) << c.what;
  }
}

// LinkFixture(false) has no frame attached, so every read returns ERR_NO_DEVICE.
TEST(CommandReplies, FailedReadsKeepTheirOutputsExceptReverse) {
  LinkFixture f(false);  // no frame
  int rotation = 2, mode = 3, lock = 1, ext = 1, reverse = 1;
  float serial = 4.5f, usb = 5.5f;
  EXPECT_EQ(GetRotation(*f.device, rotation), ERR_NO_DEVICE);
  EXPECT_EQ(GetTouchMode(*f.device, mode, lock, ext), ERR_NO_DEVICE);
  EXPECT_EQ(GetTouchWidths(*f.device, serial, usb), ERR_NO_DEVICE);
  EXPECT_EQ(GetReverse(*f.device, reverse), ERR_NO_DEVICE);
  EXPECT_EQ(rotation, 2);
  EXPECT_EQ(mode, 3);
  EXPECT_EQ(lock, 1);
  EXPECT_EQ(ext, 1);
  EXPECT_EQ(serial, 4.5f);
  EXPECT_EQ(usb, 5.5f);
  EXPECT_EQ(reverse, 0) << "the reverse flag is written even when the read failed";
}

// An empty reply list gives ERR_NO_REPLY. With no frame at all, even the unchecked writes return
// ERR_NO_DEVICE.
TEST(CommandRequests, WritesReportTheLinkError) {
  LinkFixture f;
  f.Respond([](const Report&) { return std::vector<Report>{}; });
  EXPECT_EQ(SetTouchMode(*f.device, 1, 0), ERR_NO_REPLY);
  LinkFixture none(false);
  EXPECT_EQ(WriteUsbIds(*none.device, 1, 2), ERR_NO_DEVICE);
  EXPECT_EQ(RestartFrame(*none.device), ERR_NO_DEVICE);
}

// A setting the frame answers "not done" must not pass for taken; link errors come through.
TEST(CommandRequests, SettingsWritesReportARefusal) {
  struct Case {
    const char* what;
    std::function<int(CTouchDevice&)> run;
  };
  const Case cases[] = {
      {"SetRotation", [](CTouchDevice& d) { return SetRotation(d, 1); }},
      {"SetReverse", [](CTouchDevice& d) { return SetReverse(d, 0); }},
      {"SetUartMode", [](CTouchDevice& d) { return SetUartMode(d, 2); }},
      {"SetTouchWidths", [](CTouchDevice& d) { return SetTouchWidths(d, 1.0f, 2.0f); }},
      {"SetTouchModeChecked", [](CTouchDevice& d) { return SetTouchModeChecked(d, 1, 0); }},
      {"WriteUsbIdsChecked", [](CTouchDevice& d) { return WriteUsbIdsChecked(d, 1, 2); }},
  };
  // Each setter is run three times on separate fixtures: answered done, answered with a refusal,
  // and with no frame.
  for (const Case& c : cases) {
    LinkFixture done;
    done.Respond([](const Report& q) { return std::vector<Report>{DoneReply(q)}; });
    EXPECT_EQ(c.run(*done.device), kOk) << c.what;

    LinkFixture refusing;
    refusing.Respond([](const Report& q) {
      // The refusal echoes lead byte and group but puts 0x02 as status, which is not sub-command
      // plus 0x80 for any sub-command these setters use.
      Report r = MakeReport({q[0], q[1], 0x02});
      r[5] = q[5];  // data bytes do not make a refusal look done
      return std::vector<Report>{r};
    });
    EXPECT_EQ(c.run(*refusing.device), ERR_REFUSED) << c.what;

    LinkFixture none(false);
    EXPECT_EQ(c.run(*none.device), ERR_NO_DEVICE) << c.what;
  }
  // The unchecked forms keep ignoring the reply.
  LinkFixture refusing;
  // The same refusal, without echoed data, must still give kOk for the two unchecked writes below.
  refusing.Respond([](const Report& q) {
    return std::vector<Report>{MakeReport({q[0], q[1], 2})};
  });
  EXPECT_EQ(SetTouchMode(*refusing.device, 1, 0), kOk);
  EXPECT_EQ(WriteUsbIds(*refusing.device, 1, 2), kOk);
}

// The UART mode is byte 5 of a reply with status 0x97 (0x17 plus 0x80).
TEST(CommandReplies, UartModeIsByteFive) {
  LinkFixture f;
  f.Respond(Answer(MakeReport({0xFD, 0xA4, 0x97, 0, 0, 4})));
  int mode = 0;
  EXPECT_EQ(GetUartMode(*f.device, mode), kOk);
  EXPECT_EQ(mode, 4);
  LinkFixture none(false);
  mode = 6;
  EXPECT_EQ(GetUartMode(*none.device, mode), ERR_NO_DEVICE);
  EXPECT_EQ(mode, 6) << "a failed read keeps the output";
}

// The toggle state outlives a single call, and ResetOnOffToggle restores it. Each send writes FD
// A5 03 with byte 5 alternating 1, 0, 1, 0. After a reset the next value is 1 again.
TEST(OnOffToggle, AlternatesFromOne) {
  LinkFixture f;
  f.Respond([](const Report& q) { return std::vector<Report>{DoneReply(q)}; });
  // Resetting first keeps toggles sent by earlier tests in the same process from shifting the
  // sequence.
  ResetOnOffToggle();
  for (int i = 0; i < 4; ++i) ASSERT_EQ(SendOnOffToggle(*f.device), kOk);
  ResetOnOffToggle();
  ASSERT_EQ(SendOnOffToggle(*f.device), kOk);
  std::vector<int> values;
  for (const Report& r : f.transport->Written()) {
    // Built from the report's own byte 5, this checks every other byte, so the value must be the
    // only difference between sends.
    EXPECT_EQ(r, MakeReport({0xFD, 0xA5, 0x03, 0, 0, r[5]}));
    values.push_back(r[5]);
  }
  EXPECT_EQ(values, (std::vector<int>{1, 0, 1, 0, 1}));
}

}  // namespace
}  // namespace ostrel
