// Restart into the boot loader, the loader's window, and firmware transfers good and bad. The
// frames here run on a manual clock: the loader's window and every other step of the frame
// come when a test lets the time pass, never while it is still talking to the frame.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "frame_rig.h"
#include "support/virtual_rig.h"

namespace ostrel::vf::testing {
namespace {

// An image as the loader tests send it: the payload, the header's checksum, a 20-byte block copied
// unchanged into header bytes 9 to 28, and the key the header XORs the checksum and length bytes
// with.
struct TestImage {
  std::vector<std::uint8_t> payload;
  std::uint16_t checksum = 0;  // C with (sum + C) mod 65536 == 0
  std::array<std::uint8_t, 20> block{};
  std::uint8_t key = 0x5A;
};

// Payload byte i is (i*7+3)&0xFF, so bytes 0, 1 and 37 are 3, 10 and 6. With a version, the block
// gets the "OSFW" magic, the version and fixed checksum bytes; without one it stays all zero and
// carries no magic.
TestImage MakeImage(std::size_t length, const char* version = nullptr) {
  TestImage image;
  image.payload.resize(length);
  for (std::size_t i = 0; i < length; ++i) {
    image.payload[i] = static_cast<std::uint8_t>((i * 7 + 3) & 0xFF);
  }
  // The sum is 32-bit: even the largest image tried, 261,889 bytes of at most 255, stays far below
  // overflow.
  std::uint32_t sum = std::accumulate(image.payload.begin(), image.payload.end(), 0u);
  // Example: a sum ending in 0x1234 gives 0xEDCC, and the two add to 0x10000. An empty payload
  // sums to 0 and gives checksum 0, not 0x10000.
  image.checksum = static_cast<std::uint16_t>((0x10000 - (sum & 0xFFFF)) & 0xFFFF);
  if (version) {
    // "OSFW", version high, low, checksum low, high
    std::memcpy(image.block.data(), "OSFW", 4);
    // The version string is read as hex, so "4402" becomes 0x4402 and goes into bytes 4 and 5 as
    // 0x44, 0x02; a non-hex string makes std::stoul throw.
    unsigned v = static_cast<unsigned>(std::stoul(version, nullptr, 16));
    image.block[4] = static_cast<std::uint8_t>(v >> 8);
    image.block[5] = static_cast<std::uint8_t>(v & 0xFF);
    // These two bytes are the same for every image and do not follow image.checksum; the
    // application later reports them back as its checksum (bytes 8 and 9 of the FD A3 reply).
    image.block[6] = 0xCD;
    image.block[7] = 0xAB;
  }
  return image;
}

// Builds the FB A0 01 header. Byte 5 is the key, bytes 6 and 7 the checksum XOR key (low, high),
// byte 32 the 0xAA marker, bytes 33 to 35 the length and bytes 36 to 54 a date string. lengthBytes
// 2 is the layout the 0x1507 loader reads.
Report HeaderRequest(const TestImage& image, int lengthBytes = 3) {
  const std::uint8_t k = image.key;
  const auto length = static_cast<std::uint32_t>(image.payload.size());
  Report r = Req({0xFB, 0xA0, 0x01});
  r[5] = k;
  r[6] = static_cast<std::uint8_t>((image.checksum & 0xFF) ^ k);
  r[7] = static_cast<std::uint8_t>((image.checksum >> 8) ^ k);
  r[8] = 0x11;
  // The block fills bytes 9 to 28, between byte 8 and the marker.
  std::copy(image.block.begin(), image.block.end(), r.begin() + 9);
  // Without this marker the loader refuses the header; RefusedHeadersLeaveTheApplicationInPlace
  // zeroes it to check that.
  r[32] = 0xAA;
  if (lengthBytes == 3) {
    // Three bytes, low first, each XORed with the key; only the low 24 bits of the length are
    // sent.
    r[33] = static_cast<std::uint8_t>((length & 0xFF) ^ k);
    r[34] = static_cast<std::uint8_t>(((length >> 8) & 0xFF) ^ k);
    r[35] = static_cast<std::uint8_t>(((length >> 16) & 0xFF) ^ k);
  } else {
    r[33] = 0xEE;  // not part of a two-byte length
    r[34] = static_cast<std::uint8_t>((length & 0xFF) ^ k);
    r[35] = static_cast<std::uint8_t>(((length >> 8) & 0xFF) ^ k);
  }
  // Copies the 19 characters without the terminating zero, so the date ends at byte 54.
  std::memcpy(r.data() + 36, "2024/01/02 03:04:05", 19);
  return r;
}

// Byte 5 holds only the low 8 bits of the index, so blocks 256 and 257 go out as 0 and 1. Byte 6
// is the count, 56. Data sits at bytes 8 to 63, and bytes past the payload's end are zero.
Report BlockRequest(const TestImage& image, std::size_t index) {
  Report r = Req({0xFB, 0xA0, 0x02});
  r[5] = static_cast<std::uint8_t>(index & 0xFF);
  r[6] = 56;
  for (std::size_t i = 0; i < 56; ++i) {
    std::size_t at = index * 56 + i;
    // Padding covers a short last block and any block past the end: a 57-byte image sends 1 data
    // byte and 55 zeros in block 1, and ExtraBlock's block 10 of a 560-byte image is all zeros.
    r[8 + i] = at < image.payload.size() ? image.payload[at] : 0;
  }
  return r;
}

std::size_t BlockCount(const TestImage& image) {
  // Rounds up: 1000 bytes give 1055/56 = 18 blocks, 560 give exactly 10, and an empty image gives
  // 0.
  return (image.payload.size() + 55) / 56;
}

// Each test gets a fresh rig on a manual clock, so bus changes and the loader's window happen only
// inside rig.Pass.
class BootLoaderTest : public ::testing::Test {
 protected:
  // Subclasses pass their own profile and, for the board line, their own timings; the rig is built
  // from the same timings the fixture keeps.
  explicit BootLoaderTest(const FrameProfile& profile = DefaultProfile(),
                          FrameTimings frameTimings = FastTimings())
      : timings(frameTimings), rig(profile, frameTimings, true) {}

  // The loader's window, and a good deal longer.
  std::chrono::milliseconds PastTheWindow() const { return timings.loaderWindow * 2; }
  // From the image's end to the new application on the bus.
  std::chrono::milliseconds ImageToApplication() const {
    // Leaves out the loader's window: after an accepted image the application follows the drop and
    // its own arrival time.
    return timings.restartDrop + timings.appAppear;
  }

  // Restarts the application and connects to the loader that appears.
  std::unique_ptr<HandleReader> EnterLoader() {
    // Returns null on any failure so that callers can ASSERT on the handle.
    auto app = rig.Connect();
    if (!app) return nullptr;
    // Byte 5 must be 1 for the restart to happen (see RestartNeedsByte5SetToOne).
    auto reply = FrameRig::Exchange(*app, Req({0xFD, 0xA8, 0x00, 0, 0, 1}));
    EXPECT_TRUE(reply);
    if (reply) {
      EXPECT_EQ((*reply)[2], 0x80);
    }
    // The time passes only here, after the reply has been read, so the frame drops and the loader
    // arrives together in one step.
    rig.Pass(timings.restartDrop + timings.loaderAppear);
    EXPECT_TRUE(app->WaitGone());
    // 0xFFFF is the loader's product id; the application's is 0x0001.
    if (!rig.WaitArrival(0xFFFF)) {
      ADD_FAILURE() << "no boot loader";
      return nullptr;
    }
    return rig.Connect();
  }

  // Sends a request and records a missing reply as a failure; a default Report is returned so the
  // caller's byte checks still run.
  Report Ask(HandleReader& loader, const Report& q) {
    auto r = FrameRig::Exchange(loader, q);
    // q[2] is the command: 01 header, 02 block, 03 end.
    EXPECT_TRUE(r) << "no reply to FB A0 " << std::hex << int(q[2]);
    return r.value_or(Report{});
  }

  // Header, the given block order, end; returns the end reply.
  Report Transfer(HandleReader& loader, const TestImage& image,
                  const std::vector<std::size_t>& order, int lengthBytes = 3) {
    Report header = Ask(loader, HeaderRequest(image, lengthBytes));
    // A refused header is recorded, but the blocks and the end are still sent, so the end reply
    // shows what the loader did with them.
    EXPECT_EQ(header[5], 1) << "header refused";
    for (std::size_t i : order) Ask(loader, BlockRequest(image, i));
    // Callers check end byte 2: 0x83 when the image is accepted, 0x02 when it is refused.
    return Ask(loader, Req({0xFB, 0xA0, 0x03}));
  }
  // Block indices 0 to BlockCount-1; bad transfer cases change this list before sending.
  static std::vector<std::size_t> InOrder(const TestImage& image) {
    std::vector<std::size_t> order(BlockCount(image));
    std::iota(order.begin(), order.end(), 0);
    return order;
  }

  // Declared before rig, so it is set before rig's constructor reads the timings.
  const FrameTimings timings;
  FrameRig rig;
};

TEST_F(BootLoaderTest, RestartShowsTheLoaderForItsWindowThenTheApplication) {
  auto app = rig.Connect();
  ASSERT_TRUE(app);
  auto reply = FrameRig::Exchange(*app, Req({0xFD, 0xA8, 0x00, 0, 0, 1}));
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[2], 0x80);  // the reply comes before the frame drops off
  // Count covers every bus change so far, read or not; 0 means nothing happened before the clock
  // moved.
  EXPECT_EQ(rig.bus.Count(), 0u);
  rig.Pass(timings.restartDrop);
  EXPECT_TRUE(app->WaitGone());

  auto e1 = rig.bus.Next();
  ASSERT_TRUE(e1);
  EXPECT_FALSE(e1->present);
  EXPECT_EQ(e1->entry.path, "virtual:frame-1");

  // Count stays at 1 after e1 was read, because it counts changes rather than unread ones.
  EXPECT_EQ(rig.bus.Count(), 1u) << "the loader takes its time to appear";
  rig.Pass(timings.loaderAppear);
  auto e2 = rig.bus.Next();
  ASSERT_TRUE(e2);
  EXPECT_TRUE(e2->present);
  EXPECT_EQ(e2->entry.path, "virtual:loader-1");
  EXPECT_EQ(e2->entry.vendorId, 0x1101);
  EXPECT_EQ(e2->entry.productId, 0xFFFF);
  EXPECT_EQ(e2->entry.releaseNumber, 0x1809);
  EXPECT_EQ(e2->entry.usagePage, 0xFF00);

  auto loader = rig.Connect();
  ASSERT_TRUE(loader);
  auto presence = FrameRig::Exchange(*loader, Req({0xFB, 0xA0, 0xFF}));
  ASSERT_TRUE(presence);
  EXPECT_EQ((*presence)[1], 0xFF);
  // The application path cannot be opened while the loader is on the bus.
  EXPECT_FALSE(rig.transport->Open("virtual:frame-1").handle);

  // The window runs from the loader's arrival; 1 ms short of its end there are still just the
  // removal and the arrival.
  rig.Pass(timings.loaderWindow - std::chrono::milliseconds(1));
  EXPECT_EQ(rig.bus.Count(), 2u) << "the window is not over yet";
  rig.Pass(std::chrono::milliseconds(1) + timings.appAppear);
  auto e3 = rig.bus.Next();
  ASSERT_TRUE(e3);
  EXPECT_FALSE(e3->present);
  EXPECT_EQ(e3->entry.productId, 0xFFFF);
  EXPECT_TRUE(loader->WaitGone());
  auto e4 = rig.bus.Next();
  ASSERT_TRUE(e4);
  EXPECT_TRUE(e4->present);
  EXPECT_EQ(e4->entry.path, "virtual:frame-1");
  EXPECT_EQ(e4->entry.productId, 0x0001);
  EXPECT_EQ(rig.frame->Mode(), FrameMode::kApplication);
}

TEST_F(BootLoaderTest, RestartNeedsByte5SetToOne) {
  auto app = rig.Connect();
  ASSERT_TRUE(app);
  auto reply = FrameRig::Exchange(*app, Req({0xFD, 0xA8, 0x00, 0, 0, 0}));
  ASSERT_TRUE(reply);
  rig.Pass(PastTheWindow());
  // 0ms checks at once, without waiting, that the handle is still open.
  EXPECT_FALSE(app->WaitGone(0ms));
  EXPECT_EQ(rig.bus.Count(), 0u);
}

TEST_F(BootLoaderTest, GoodImageBecomesTheRunningFirmware) {
  auto loader = EnterLoader();
  ASSERT_TRUE(loader);
  // 1000 bytes make 18 blocks, the last holding 1000 - 17*56 = 48 bytes.
  TestImage image = MakeImage(1000, "4402");
  Report end = Transfer(*loader, image, InOrder(image));
  EXPECT_EQ(end[2], 0x83);

  TransferReport t = rig.frame->LastTransfer();
  EXPECT_EQ(t.outcome, TransferReport::Outcome::kAccepted) << t.reason;
  EXPECT_EQ(t.blocksReceived, 18u);
  EXPECT_EQ(t.blocksExpected, 18u);
  EXPECT_EQ(t.length, 1000u);

  rig.Pass(ImageToApplication());
  EXPECT_TRUE(loader->WaitGone());
  ASSERT_TRUE(rig.WaitArrival(0x0001));
  // With the magic, the new release number is the image's version, 0x4402.
  EXPECT_EQ(rig.frame->BusEntry().releaseNumber, 0x4402);
  auto app = rig.Connect();
  ASSERT_TRUE(app);
  auto id = FrameRig::Exchange(*app, Req({0xFD, 0xA3, 0x00}));
  ASSERT_TRUE(id);
  // The identity reply puts the version at bytes 23 (high) and 22 (low).
  EXPECT_EQ((*id)[23], 0x44);
  EXPECT_EQ((*id)[22], 0x02);
  EXPECT_EQ((*id)[9], 0xAB);  // checksum high
  EXPECT_EQ((*id)[8], 0xCD);
}

TEST_F(BootLoaderTest, ImageWithoutTheMagicKeepsTheVersion) {
  auto loader = EnterLoader();
  ASSERT_TRUE(loader);
  // Without a version the block stays zero, so there is no magic and the version and release
  // 0x4401 stay as they were.
  TestImage image = MakeImage(57);  // two blocks, the second with one byte
  EXPECT_EQ(Transfer(*loader, image, {0, 1})[2], 0x83);
  rig.Pass(ImageToApplication());
  ASSERT_TRUE(rig.WaitArrival(0x0001));
  EXPECT_EQ(rig.frame->Running().version, DefaultProfile().version);
  EXPECT_EQ(rig.frame->BusEntry().releaseNumber, 0x4401);
}

TEST_F(BootLoaderTest, BlockIndexWrapsAt256) {
  auto loader = EnterLoader();
  ASSERT_TRUE(loader);
  // 14,428 bytes make 258 blocks (257*56 = 14,392 is too few), so the last two go out with index
  // bytes 0 and 1.
  TestImage image = MakeImage(258 * 56 - 20, "4403");
  EXPECT_EQ(Transfer(*loader, image, InOrder(image))[2], 0x83);
  // All 258 are counted, so the loader does not take a repeated index byte as a repeated block.
  EXPECT_EQ(rig.frame->LastTransfer().blocksReceived, 258u);
  rig.Pass(ImageToApplication());
  ASSERT_TRUE(rig.WaitArrival(0x0001));
  EXPECT_EQ(rig.frame->Running().version, (std::array<std::uint8_t, 2>{0x44, 0x03}));
}

TEST_F(BootLoaderTest, AnAcceptedHeaderKeepsTheLoaderPastItsWindow) {
  auto loader = EnterLoader();
  ASSERT_TRUE(loader);
  TestImage image = MakeImage(112);
  // 112 bytes are two blocks; only the header is sent.
  EXPECT_EQ(Ask(*loader, HeaderRequest(image))[5], 1);
  rig.Pass(PastTheWindow());
  EXPECT_TRUE(rig.frame->Present());
  // Once a header is accepted, the window no longer hands back to the application.
  EXPECT_EQ(rig.frame->Mode(), FrameMode::kBootLoader);
  // Unfinished: a power cycle finds no application either.
  rig.frame->Unplug();
  rig.frame->Replug();
  EXPECT_EQ(rig.frame->Mode(), FrameMode::kBootLoader);
}

// A spoil changes the image or the block order after InOrder; reason must appear somewhere in the
// frame's failure text.
struct BadTransfer {
  const char* name;
  std::function<void(TestImage&, std::vector<std::size_t>&)> spoil;
  const char* reason;
};

class BadTransferTest : public BootLoaderTest, public ::testing::WithParamInterface<BadTransfer> {};

// 560 bytes are exactly 10 full blocks, so the order cases below remove, repeat or add whole
// blocks.
TEST_P(BadTransferTest, IsRefusedAndTheFrameStaysInItsLoader) {
  auto loader = EnterLoader();
  ASSERT_TRUE(loader);
  TestImage image = MakeImage(560, "4402");
  std::vector<std::size_t> order = InOrder(image);
  GetParam().spoil(image, order);
  Report end = Transfer(*loader, image, order);
  // A refused end is FB A0 style with 0x02 in byte 2, not the 0x83 of an accepted image.
  EXPECT_EQ(end[1], 0xA0);
  EXPECT_EQ(end[2], 0x02);

  TransferReport t = rig.frame->LastTransfer();
  EXPECT_EQ(t.outcome, TransferReport::Outcome::kFailed);
  EXPECT_NE(t.reason.find(GetParam().reason), std::string::npos) << t.reason;

  rig.Pass(PastTheWindow());
  EXPECT_TRUE(rig.frame->Present());
  EXPECT_EQ(rig.frame->Mode(), FrameMode::kBootLoader);
  rig.frame->Unplug();
  rig.frame->Replug();
  EXPECT_EQ(rig.frame->Mode(), FrameMode::kBootLoader);
  // Neither the failed transfer nor the power cycle changes the version the frame reports.
  EXPECT_EQ(rig.frame->Running().version, DefaultProfile().version);

  // A good image afterwards still brings the frame back.
  loader = rig.Connect();
  ASSERT_TRUE(loader);
  TestImage good = MakeImage(560, "4402");
  EXPECT_EQ(Transfer(*loader, good, InOrder(good))[2], 0x83);
  rig.Pass(ImageToApplication());
  ASSERT_TRUE(rig.WaitArrival(0x0001));
  EXPECT_EQ(rig.frame->Running().version, (std::array<std::uint8_t, 2>{0x44, 0x02}));
}

// The test name suffix comes from each case's name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadTransferTest,
    ::testing::Values(
        BadTransfer{"ChecksumOffByOne",
                    [](TestImage& i, std::vector<std::size_t>&) { ++i.checksum; }, "checksum"},
        BadTransfer{"PayloadByteFlipped",
                    [](TestImage& i, std::vector<std::size_t>&) { i.payload[100] ^= 0x01; },
                    "checksum"},
        BadTransfer{"BlocksSwapped",
                    [](TestImage&, std::vector<std::size_t>& o) { std::swap(o[3], o[4]); },
                    "out of order"},
        BadTransfer{"BlockRepeated",
                    [](TestImage&, std::vector<std::size_t>& o) { o.insert(o.begin() + 2, 1); },
                    "out of order"},
        BadTransfer{"LastBlockMissing",
                    [](TestImage&, std::vector<std::size_t>& o) { o.pop_back(); }, "short"},
        BadTransfer{"ExtraBlock",
                    [](TestImage&, std::vector<std::size_t>& o) { o.push_back(o.size()); },
                    "more than the header"}),
    [](const auto& tp) { return std::string(tp.param.name); });

// A refused header erases nothing: the window still hands back to the application.
TEST_F(BootLoaderTest, RefusedHeadersLeaveTheApplicationInPlace) {
  // Three headers are refused one after another on the same handle, then a block and an end with
  // no accepted header.
  auto loader = EnterLoader();
  ASSERT_TRUE(loader);
  // 261,889 bytes, one more than the largest image LargestImageTheLoaderHoldsIsAccepted gets
  // accepted.
  TestImage tooLong = MakeImage(262144 - 256 + 1);
  EXPECT_EQ(Ask(*loader, HeaderRequest(tooLong))[5], 0);
  EXPECT_NE(rig.frame->LastTransfer().reason.find("does not fit"), std::string::npos);

  Report noMarker = HeaderRequest(MakeImage(100));
  noMarker[32] = 0;
  EXPECT_EQ(Ask(*loader, noMarker)[5], 0);

  // A zero-length header is refused as well.
  Report empty = HeaderRequest(MakeImage(0));
  EXPECT_EQ(Ask(*loader, empty)[5], 0);

  // Blocks and the end without an accepted header change nothing.
  EXPECT_EQ(Ask(*loader, BlockRequest(tooLong, 0))[2], 0x02);
  EXPECT_EQ(Ask(*loader, Req({0xFB, 0xA0, 0x03}))[2], 0x02);

  // Counted from the loader's arrival in EnterLoader, as in the first test: nothing accepted, so
  // the window ends and the application returns.
  rig.Pass(timings.loaderWindow + timings.appAppear);
  EXPECT_TRUE(loader->WaitGone());
  ASSERT_TRUE(rig.WaitArrival(0x0001));
}

TEST_F(BootLoaderTest, LargestImageTheLoaderHoldsIsAccepted) {
  auto loader = EnterLoader();
  ASSERT_TRUE(loader);
  // 262,144 - 256 = 261,888 bytes are accepted.
  EXPECT_EQ(Ask(*loader, HeaderRequest(MakeImage(262144 - 256)))[5], 1);
  // (261,888 + 55)/56 = 4,677 blocks; 4,676 would hold only 261,856 bytes.
  EXPECT_EQ(rig.frame->LastTransfer().blocksExpected, (262144u - 256u + 55u) / 56u);
}

// The default profile with only the loader's release number changed.
FrameProfile WithLoader(std::uint16_t release) {
  FrameProfile p = DefaultProfile();
  p.loaderRelease = release;
  return p;
}

class TwoByteLengthLoader : public BootLoaderTest {
 protected:
  TwoByteLengthLoader() : BootLoaderTest(WithLoader(0x1507)) {}
};

// Release 0x1507 takes 65,536-byte files with a two-byte length; byte 33 is not part of it.
TEST_F(TwoByteLengthLoader, ReadsTheLengthFromTwoBytes) {
  auto loader = EnterLoader();
  ASSERT_TRUE(loader);
  EXPECT_EQ(rig.frame->BusEntry().releaseNumber, 0x1507);
  TestImage image = MakeImage(300, "4410");
  // Sends the two-byte header layout, with filler in byte 33 and the length in bytes 34 and 35.
  EXPECT_EQ(Transfer(*loader, image, InOrder(image), 2)[2], 0x83);
  EXPECT_EQ(rig.frame->LastTransfer().length, 300u);
  rig.Pass(ImageToApplication());
  ASSERT_TRUE(rig.WaitArrival(0x0001));
  EXPECT_EQ(rig.frame->BusEntry().releaseNumber, 0x4410);

  loader = EnterLoader();
  ASSERT_TRUE(loader);
  // 65,280 bytes are accepted and 65,281 refused, so this loader's limit is 256 under 65,536.
  EXPECT_EQ(Ask(*loader, HeaderRequest(MakeImage(65536 - 256), 2))[5], 1);
  EXPECT_EQ(Ask(*loader, HeaderRequest(MakeImage(65536 - 255), 2))[5], 0);
}

class StuckLoader : public BootLoaderTest {
 protected:
  static FrameProfile Stuck() {
    FrameProfile p;
    // The built-in "bootloader" profile is loaded into a default FrameProfile.
    BuiltInProfile("bootloader", p);
    return p;
  }
  StuckLoader() : BootLoaderTest(Stuck()) {}
};

TEST_F(StuckLoader, StaysUntilAGoodImageArrives) {
  EXPECT_EQ(rig.frame->Mode(), FrameMode::kBootLoader);
  // A frame that starts in its loader stays there after the window too, with no bus change.
  rig.Pass(PastTheWindow());
  EXPECT_EQ(rig.bus.Count(), 0u);
  auto loader = rig.Connect();
  ASSERT_TRUE(loader);
  TestImage image = MakeImage(200, "4405");
  EXPECT_EQ(Transfer(*loader, image, InOrder(image))[2], 0x83);
  rig.Pass(ImageToApplication());
  ASSERT_TRUE(rig.WaitArrival(0x0001));
  EXPECT_EQ(rig.frame->Mode(), FrameMode::kApplication);
  EXPECT_EQ(rig.frame->BusEntry().releaseNumber, 0x4405);
}

// Boards on a production line: every board that takes a good image runs it for a while and
// then makes way for the next, which arrives in its loader.
FrameProfile BoardLineProfile(std::uint32_t nextBoardAfterMs) {
  // The built-in "board-line" profile with the length of each board's run overridden.
  FrameProfile p;
  EXPECT_TRUE(BuiltInProfile("board-line", p));
  p.nextBoardAfterMs = nextBoardAfterMs;
  return p;
}

class BoardLine : public BootLoaderTest {
 protected:
  // Uses the QuickFrameOptions timings, not FastTimings; line keeps its own copy of the profile
  // for the expected version, run length and loader release.
  explicit BoardLine(std::uint32_t nextBoardAfterMs = 80)
      : BootLoaderTest(BoardLineProfile(nextBoardAfterMs),
                       ostrel::testing::QuickFrameOptions().timings),
        line(BoardLineProfile(nextBoardAfterMs)) {}

  // The next bus change must be this one; returns its entry.
  HidDeviceEntry ExpectBus(bool present, std::uint16_t productId) {
    // Reads one bus change and fails the test if it is missing or differs; a missing change gives
    // a default entry.
    auto e = rig.bus.Next();
    if (!e) {
      ADD_FAILURE() << "no bus change, expected " << (present ? "arrival" : "removal") << " of "
                    << std::hex << productId;
      return {};
    }
    EXPECT_EQ(e->present, present) << e->entry.path;
    EXPECT_EQ(e->entry.productId, productId) << e->entry.path;
    return e->entry;
  }

  void UpdateTo(const char* version) {
    auto loader = rig.Connect();
    ASSERT_TRUE(loader);
    // 300 bytes make 6 blocks; ASSERT_EQ returns from this void helper, not from the test.
    TestImage image = MakeImage(300, version);
    ASSERT_EQ(Transfer(*loader, image, InOrder(image))[2], 0x83);
  }
  // The new image's run, to the next board in its loader.
  void PassTheRun() {
    // Drop plus application arrival, the whole run, then the next board's loader arriving: four
    // bus changes in all.
    rig.Pass(ImageToApplication() + std::chrono::milliseconds(line.nextBoardAfterMs) +
             timings.loaderAppear);
  }

  const FrameProfile line;
};

TEST_F(BoardLine, EachUpdatedBoardMakesWayForAFreshOneInItsLoader) {
  ASSERT_EQ(line.version, (std::array<std::uint8_t, 2>{0x44, 0x01}));
  const char* versions[] = {"4402", "4403", "4404"};
  for (std::uint64_t board = 1; board <= 3; ++board) {
    SCOPED_TRACE("board " + std::to_string(board));
    // Board numbers start at 1 and count each swap.
    EXPECT_EQ(rig.frame->BoardNumber(), board);
    EXPECT_EQ(rig.frame->Mode(), FrameMode::kBootLoader);
    EXPECT_EQ(rig.frame->Running().version, line.version) << "a new board has the old firmware";
    // Each new board starts with no transfer on record.
    EXPECT_EQ(rig.frame->LastTransfer().outcome, TransferReport::Outcome::kNone);
    const char* version = versions[board - 1];
    UpdateTo(version);
    PassTheRun();

    ExpectBus(false, 0xFFFF);
    const HidDeviceEntry app = ExpectBus(true, 0x0001);
    // stoul reads the version as hex, so "4402" is compared as 0x4402.
    EXPECT_EQ(app.releaseNumber, std::stoul(version, nullptr, 16)) << "it runs the new image";
    ExpectBus(false, 0x0001);
    const HidDeviceEntry next = ExpectBus(true, 0xFFFF);
    EXPECT_EQ(next.releaseNumber, line.loaderRelease);
  }
}

TEST_F(BoardLine, OnlyAGoodImageSendsTheBoardOn) {
  auto loader = rig.Connect();
  ASSERT_TRUE(loader);
  TestImage bad = MakeImage(300, "4402");
  ++bad.checksum;
  // Same order as the good image; only the checksum is one off.
  EXPECT_EQ(Transfer(*loader, bad, InOrder(bad))[2], 0x02);
  // Four run lengths pass, 320 ms with the default 80, and with no accepted image nothing happens.
  rig.Pass(std::chrono::milliseconds(line.nextBoardAfterMs * 4));
  EXPECT_EQ(rig.bus.Count(), 0u);
  EXPECT_EQ(rig.frame->BoardNumber(), 1u);

  TestImage good = MakeImage(300, "4402");
  // Sent on the same handle, since the loader never left the bus.
  EXPECT_EQ(Transfer(*loader, good, InOrder(good))[2], 0x83);
  PassTheRun();
  ExpectBus(false, 0xFFFF);
  ExpectBus(true, 0x0001);
  ExpectBus(false, 0x0001);
  ExpectBus(true, 0xFFFF);
  EXPECT_EQ(rig.frame->BoardNumber(), 2u);
}

class SlowBoardLine : public BoardLine {
 protected:
  // A longer run, so the board can be unplugged halfway through it.
  SlowBoardLine() : BoardLine(300) {}
};

// A board pulled while it runs its new image is the same board when it comes back: the swap
// waits for its next run.
TEST_F(SlowBoardLine, UnplugDuringTheRunPutsTheSwapOff) {
  UpdateTo("4402");
  rig.Pass(ImageToApplication());
  ExpectBus(false, 0xFFFF);
  ExpectBus(true, 0x0001);
  // Halfway through the 300 ms run.
  rig.Pass(std::chrono::milliseconds(line.nextBoardAfterMs / 2));
  rig.frame->Unplug();
  ExpectBus(false, 0x0001);
  rig.Pass(std::chrono::milliseconds(line.nextBoardAfterMs * 2));
  // Only the loader's removal, the application's arrival and its removal on unplug.
  EXPECT_EQ(rig.bus.Count(), 3u) << "nothing arrived while it was out";
  EXPECT_EQ(rig.frame->BoardNumber(), 1u);

  rig.frame->Replug();
  // The replugged board still runs the new image, 0x4402.
  EXPECT_EQ(ExpectBus(true, 0x0001).releaseNumber, 0x4402);
  // The run starts over from the replug: 1 ms before its end there is just the arrival again.
  rig.Pass(std::chrono::milliseconds(line.nextBoardAfterMs - 1));
  EXPECT_EQ(rig.bus.Count(), 4u) << "a whole run again after the board is back";
  rig.Pass(std::chrono::milliseconds(1) + timings.loaderAppear);
  ExpectBus(false, 0x0001);
  ExpectBus(true, 0xFFFF);
  EXPECT_EQ(rig.frame->BoardNumber(), 2u);
  // The board that replaces it has the line's old firmware.
  EXPECT_EQ(rig.frame->Running().version, line.version);
}

// The swap by hand, on any frame: the next board is in its loader at once, with the profile's
// lamps and no application, and stays there until it is updated.
TEST_F(BootLoaderTest, NextBoardArrivesInItsLoaderAtOnce) {
  ASSERT_EQ(rig.frame->Mode(), FrameMode::kApplication);
  ASSERT_TRUE(rig.frame->KillLamps(0, 1, 10, 20));
  // The swap happens at once, so both bus changes can be read with no time passing.
  rig.frame->NextBoard();
  auto gone = rig.bus.Next(0ms);
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone->present);
  EXPECT_EQ(gone->entry.productId, 0x0001);
  auto arrived = rig.bus.Next(0ms);
  ASSERT_TRUE(arrived);
  EXPECT_TRUE(arrived->present);
  EXPECT_EQ(arrived->entry.productId, 0xFFFF);
  EXPECT_EQ(rig.frame->BoardNumber(), 2u);
  // The lamp faults set on the old board do not carry over to the new one.
  EXPECT_TRUE(rig.frame->Lamps().faults.empty());

  rig.Pass(PastTheWindow());
  EXPECT_EQ(rig.frame->Mode(), FrameMode::kBootLoader);
  rig.frame->Unplug();
  rig.frame->Replug();
  EXPECT_EQ(rig.frame->Mode(), FrameMode::kBootLoader) << "the new board has no application";

  auto loader = rig.Connect();
  ASSERT_TRUE(loader);
  TestImage image = MakeImage(300, "4402");
  EXPECT_EQ(Transfer(*loader, image, InOrder(image))[2], 0x83);
  rig.Pass(ImageToApplication());
  ASSERT_TRUE(rig.WaitArrival(0x0001));
  // Without a line the updated board stays.
  rig.Pass(std::chrono::minutes(10));
  EXPECT_TRUE(rig.frame->Present());
  EXPECT_EQ(rig.frame->Mode(), FrameMode::kApplication);
  EXPECT_EQ(rig.frame->BoardNumber(), 2u);
}

}  // namespace
}  // namespace ostrel::vf::testing
