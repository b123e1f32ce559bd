/*
 * Checks each hotkey request and reply helper against a LinkFixture whose scripted device answers
 * every request. The checks cover the exact report each helper writes and how replies are decoded
 * into outputs. Every request starts 0xFD, 0xAB and carries its kind in byte 2. A fresh fixture is
 * built for each case and its link is shut down at the end, so Written() only ever holds that
 * case's frames.
 */
#include "hotkeys/frame_ops.h"

#include <gtest/gtest.h>

#include <functional>

#include "link/errors.h"
#include "support/link_fixture.h"

namespace ostrel {
namespace {

using testing::DoneReply;
using testing::LinkFixture;

// Builds a combo from (index, code) pairs in key order; callers pass no more pairs than keys
// holds, and keys not given keep KeyCombo's defaults. Each key is named "x" so the byte checks
// show that names never reach the frame.
KeyCombo Keys(std::initializer_list<std::pair<int, int>> pairs) {
  KeyCombo c;
  std::size_t i = 0;
  for (auto [index, code] : pairs) c.keys[i++] = KeyEntry{index, code, "x"};
  return c;
}

// Each run lambda calls one helper, and expected is the single report it must write. WriteZone
// puts 0x01 in byte 5, the zone in byte 6, then enable and the four corners little-endian. The
// other requests carry their argument in byte 5.
TEST(HotkeyRequests, ByteExactLayouts) {
  struct Case {
    const char* what;
    std::function<int(CTouchDevice&)> run;
    Report expected;
  };
  HotKeyZone z;
  KeyCombo combo;
  int lock = 0;
  // Corners 100, 200, 300 and 400 go out as 0x64 0x00, 0xC8 0x00, 0x2C 0x01 and 0x90 0x01, low
  // byte first.
  const HotKeyZone zone7{1, 100, 200, 300, 400};
  const Case cases[] = {
      {"WriteZone zone 7", [&](CTouchDevice& d) { return WriteZone(d, 7, zone7); },
       MakeReport({0xFD, 0xAB, 0x00, 0x00, 0x00, 0x01, 0x07, 0x01, 0x64, 0x00, 0xC8, 0x00, 0x2C,
                   0x01, 0x90, 0x01})},
      {"WriteZone disabled, wide corners",
       [](CTouchDevice& d) {
         // Full-width corners check byte order: 0x1234 goes out as 0x34, 0x12 and 0xFFFF as 0xFF,
         // 0xFF. Enable 0 still writes the zone.
         return WriteZone(d, 49, HotKeyZone{0, 0xFFFF, 0x1234, 0, 0x00FF});
       },
       MakeReport({0xFD, 0xAB, 0x00, 0, 0, 0x01, 49, 0, 0xFF, 0xFF, 0x34, 0x12, 0, 0, 0xFF, 0})},
      {"ReadZone puts the zone in byte 5",
       [&](CTouchDevice& d) { return ReadZone(d, 7, z, combo); },
       MakeReport({0xFD, 0xAB, 0x01, 0, 0, 0x07})},
      {"StoreZoneTable before calibration",
       [](CTouchDevice& d) { return StoreZoneTable(d, kStoreBeforeCalibration); },
       MakeReport({0xFD, 0xAB, 0x03, 0, 0, 0x00})},
      {"StoreZoneTable after writes",
       [](CTouchDevice& d) { return StoreZoneTable(d, kStoreAfterWrites); },
       MakeReport({0xFD, 0xAB, 0x03, 0, 0, 0x01})},
      {"SetPositionReporting on", [](CTouchDevice& d) { return SetPositionReporting(d, true); },
       MakeReport({0xFD, 0xAB, 0x04, 0, 0, 0x01})},
      {"SetPositionReporting off", [](CTouchDevice& d) { return SetPositionReporting(d, false); },
       MakeReport({0xFD, 0xAB, 0x04, 0, 0, 0x00})},
      {"SetLock", [](CTouchDevice& d) { return SetLock(d, true); },
       MakeReport({0xFD, 0xAB, 0x06, 0, 0, 0x01})},
      {"SetLock off", [](CTouchDevice& d) { return SetLock(d, false); },
       MakeReport({0xFD, 0xAB, 0x06, 0, 0, 0x00})},
      {"ReadLock", [&](CTouchDevice& d) { return ReadLock(d, lock); },
       MakeReport({0xFD, 0xAB, 0x07})},
      {"WriteKeys, low 8 bits of each value",
       [](CTouchDevice& d) {
         // Index 0x153 and code 0x1FF are sent as 0x53 and 0xFF, so only the low byte of each
         // value reaches the frame.
         return WriteKeys(d, 12, Keys({{1, 0x01}, {17, 0x06}, {0, 0}, {0x153, 0x1FF}}));
       },
       MakeReport({0xFD, 0xAB, 0x09, 0, 0, 12, 0, 1, 0x01, 17, 0x06, 0, 0, 0x53, 0xFF})},
  };
  for (const Case& k : cases) {
    LinkFixture fx;
    fx.Respond([](const Report& q) {
      Report r = DoneReply(q);
      r[5] = q[5];  // a zone's reply names its zone
      return std::vector<Report>{r};
    });
    EXPECT_EQ(k.run(*fx.device), kOk) << k.what;
    const std::vector<Report> written = fx.transport->Written();
    // ASSERT rather than EXPECT, because written[0] would be out of range if the helper wrote
    // nothing.
    ASSERT_EQ(written.size(), 1u) << k.what;
    EXPECT_EQ(written[0], k.expected) << k.what;
    fx.link->Shutdown();
  }
}

TEST(HotkeyReplies, ReadZoneTakesRectangleAndKeys) {
  LinkFixture fx;
  fx.Respond([](const Report& q) {
    Report r = DoneReply(q);
    r[5] = q[5];
    // From byte 7 the reply holds enable, four little-endian corners (0x10 0x27 = 10000, 0x20 0x4E
    // = 20000, and so on), then four index/code pairs.
    const std::uint8_t data[] = {0x01, 0x10, 0x27, 0x20, 0x4E, 0x30, 0x75, 0x40, 0x9C,
                                 1,    0x01, 17,   0x06, 0,    0,    83,   0x53};
    std::copy(std::begin(data), std::end(data), r.begin() + 7);
    return std::vector<Report>{r};
  });
  HotKeyZone z;
  KeyCombo combo;
  // A name is set beforehand to show that ReadZone overwrites only index and code.
  combo.keys[0].name = "kept";
  ASSERT_EQ(ReadZone(*fx.device, 3, z, combo), kOk);
  EXPECT_EQ(z, (HotKeyZone{1, 10000, 20000, 30000, 40000}));
  EXPECT_TRUE(combo.SameKeys(Keys({{1, 0x01}, {17, 0x06}, {0, 0}, {83, 0x53}})));
  EXPECT_EQ(combo.keys[0].name, "kept") << "names never come from the frame";
  fx.link->Shutdown();
}

// Built with false, the fixture makes each read fail with ERR_NO_DEVICE. The outputs start
// non-zero to show that a failed read clears them rather than leaving the old values.
TEST(HotkeyReplies, FailedReadsGiveZeros) {
  LinkFixture fx(false);
  HotKeyZone z{1, 5, 6, 7, 8};
  KeyCombo combo = Keys({{15, 4}, {16, 5}, {17, 6}, {18, 7}});
  EXPECT_EQ(ReadZone(*fx.device, 0, z, combo), ERR_NO_DEVICE);
  EXPECT_EQ(z, HotKeyZone{});
  EXPECT_TRUE(combo.SameKeys(KeyCombo{}));

  int lock = 1;
  EXPECT_EQ(ReadLock(*fx.device, lock), ERR_NO_DEVICE);
  EXPECT_EQ(lock, 0);
  fx.link->Shutdown();
}

TEST(HotkeyReplies, LockCountsOnlyFromItsOwnAnswer) {
  struct Case {
    std::uint8_t status;
    std::uint8_t byte5;
    int lock;
  };
  // (A "not done" 0x02 answer of this group is a hotkey report, never a reply.)
  const Case cases[] = {{0x87, 1, 1}, {0x87, 0, 0}, {0x07, 1, 0}};
  for (const Case& k : cases) {
    LinkFixture fx;
    fx.Respond([k](const Report& q) {
      Report r = DoneReply(q);
      r[2] = k.status;
      r[5] = k.byte5;
      return std::vector<Report>{r};
    });
    int lock = 7;
    EXPECT_EQ(ReadLock(*fx.device, lock), kOk);
    EXPECT_EQ(lock, k.lock) << "status " << int(k.status);
    fx.link->Shutdown();
  }
}

}  // namespace
}  // namespace ostrel
