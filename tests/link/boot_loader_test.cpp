/*
 * Tests the boot loader's firmware-update requests against a scripted link. LoaderTest plugs a
 * fake frame device with a chosen release number and installs a responder that answers each FB A0
 * request by its sub-command byte, recording the loader's progress as each request goes out.
 * MakeImage builds image files with an XOR-keyed length and checksum, and TempDir writes them to
 * disk. Each test runs the loader's steps in order: identity read (through Connect), then header,
 * then blocks and an end request. The tests check the sizes each release accepts, that bad or
 * unreadable files are refused before anything is sent, the block layout and index wrap, and what
 * progress shows after each failure.
 */
#include "link/boot_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "link/errors.h"
#include "support/link_fixture.h"
#include "support/wait_for.h"

namespace ostrel {
namespace {

using testing::FrameEntry;
using testing::LinkFixture;

namespace fs = std::filesystem;

// XOR key stored at byte 69 of every image and applied to the length and checksum bytes; the
// header request is expected to carry it at byte 5.
constexpr std::uint8_t kKey = 0x3C;

// An image file as a boot loader expects it: XOR-keyed length and checksum at 63..67.
struct ImageSpec {
  // The payload starts at offset 256, so the default length covers every byte after the first 256.
  std::size_t fileSize = 65536;
  // Width of the length field, 2 or 3, to match the loader's lengthBytes.
  int lengthBytes = 2;
  std::uint32_t length = 65536 - 256;
  int checksumError = 0;  // added to the correct checksum
};

// Only the first `length` payload bytes are summed, so a file may be longer than its payload and
// still be valid.
std::vector<std::uint8_t> MakeImage(const ImageSpec& s) {
  std::vector<std::uint8_t> f(s.fileSize, 0);
  std::uint32_t sum = 0;
  for (std::size_t i = 256; i < f.size(); ++i) {
    f[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    if (i - 256 < s.length) sum += f[i];
  }
  // Stores the 16-bit two's complement of the sum, so sum plus checksum is 0 mod 65536; for
  // example a sum of 0x1234 gives 0xEDCC, and checksumError shifts that by the given amount.
  const auto c = static_cast<std::uint16_t>(0x10000 - (sum & 0xFFFF) + s.checksumError);
  f[69] = kKey;
  // A 2-byte length goes to bytes 64..65 and byte 63 gets a filler; a 3-byte length fills 63..65,
  // lowest byte first.
  if (s.lengthBytes == 2) {
    f[63] = 0x77;  // unused with a 2-byte length; a 3-byte reading would go wrong
    f[64] = static_cast<std::uint8_t>(s.length) ^ kKey;
    f[65] = static_cast<std::uint8_t>(s.length >> 8) ^ kKey;
  } else {
    f[63] = static_cast<std::uint8_t>(s.length) ^ kKey;
    f[64] = static_cast<std::uint8_t>(s.length >> 8) ^ kKey;
    f[65] = static_cast<std::uint8_t>(s.length >> 16) ^ kKey;
  }
  f[66] = static_cast<std::uint8_t>(c) ^ kKey;
  f[67] = static_cast<std::uint8_t>(c >> 8) ^ kKey;
  f[68] = 0x5E;
  // A distinct run of values, so the header test can see bytes 70..89 copied to request bytes
  // 9..28.
  for (std::size_t i = 70; i < 90; ++i) f[i] = static_cast<std::uint8_t>(0xC0 + i - 70);
  return f;
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "ostrel-bl-XXXXXX").string();
    // mkdtemp replaces the X's inside tmpl's buffer, so tmpl names the created directory; if it
    // fails, path_ stays empty and the destructor removes nothing.
    path_ = ::mkdtemp(tmpl.data()) ? fs::path(tmpl) : fs::path();
  }
  ~TempDir() {
    // With the error_code overload, remove_all reports failures in ec instead of throwing from a
    // destructor.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const fs::path p = path_ / name;
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before its path is returned.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A boot loader on the scripted link: it answers every FB A0 request unless told not to.
struct LoaderTest : ::testing::Test {
  // Settings the responder reads on every request, so a test can change a reply between calls.
  LinkFixture link{false};
  std::unique_ptr<CBootLoader> loader;
  TempDir dir;
  std::atomic<int> headerAnswer{1};
  std::atomic<int> failBlock{-1};  // this block index (0-based count) gets no answer
  std::atomic<bool> endFails{false};
  std::atomic<bool> endRefused{false};  // the end is answered "not done": the image was bad
  std::vector<float> progressAtWrite;   // the loader's progress as each request goes out
  // Counts block requests from the fixture's start; Connect does not reset it, and no blocks go
  // out before a test's SendImage.
  int blocksSeen = 0;

  void Plug(std::uint16_t release) {
    // Vendor 0x1101, product 0xFFFF and the given release; PresenceAndIdentity expects these back
    // in the identity.
    link.transport->AddDevice(FrameEntry("/dev/hidraw3", 0x1101, 0xFFFF, release));
    loader = std::make_unique<CBootLoader>(*link.link);
    link.Respond([this](const Report& q) {
      // Progress is recorded before the reply, so entry i is the loader's progress when request i
      // was sent.
      progressAtWrite.push_back(loader->Progress());
      // The reply echoes the sub-command with 0x80 added, for example 0x01 becomes 0x81.
      Report r = MakeReport({0xFB, 0xA0, static_cast<std::uint8_t>(q[2] + 0x80)});
      switch (q[2]) {
        case 0xFF:
          return std::vector<Report>{MakeReport({0xFB, 0xFF})};
        case 0x00:
          // Byte 5 of the identity reply is read as the loader version.
          r[5] = 7;
          break;
        case 0x01:
          r[5] = static_cast<std::uint8_t>(headerAnswer.load());
          break;
        case 0x02:
          // The post-increment compares the count before this block, so failBlock = 3 drops the
          // fourth block.
          if (blocksSeen++ == failBlock.load()) return std::vector<Report>{};
          break;
        case 0x03:
          if (endFails) return std::vector<Report>{};
          // Changing reply byte 2 makes the loader return ERR_FW_REJECTED.
          if (endRefused) r[2] = 0x02;
          break;
      }
      return std::vector<Report>{r};
    });
  }
  // Identity taken as the update page does before it sends the header.
  LoaderIdentity Connect(std::uint16_t release) {
    Plug(release);
    EXPECT_EQ(loader->ReadLoaderIdentity(), kOk);
    LoaderIdentity id;
    loader->TakeIdentity(id);
    link.transport->ClearWritten();
    progressAtWrite.clear();
    return id;
  }
  std::vector<Report> Sent() const { return link.transport->Written(); }
};

TEST_F(LoaderTest, PresenceAndIdentity) {
  Plug(0x1507);
  EXPECT_EQ(loader->QueryLoaderPresence(), kOk);
  EXPECT_EQ(loader->ReadLoaderIdentity(), kOk);
  LoaderIdentity id;
  loader->TakeIdentity(id);
  EXPECT_EQ(id.productId, 0xFFFF);
  EXPECT_EQ(id.vendorId, 0x1101);
  EXPECT_EQ(id.releaseNumber, 0x1507);
  EXPECT_EQ(id.devicePath, "/dev/hidraw3");
  EXPECT_EQ(id.loaderVersion, 7);
  // Release 0x1507 gives both 65536 and 55296, and FileSizeAgainstTheLoader shows both are
  // accepted.
  EXPECT_EQ(id.expected.sizes[0], 65536);
  EXPECT_EQ(id.expected.sizes[1], 55296);
  EXPECT_EQ(id.expected.lengthBytes, 2);
  const std::vector<Report> expected = {MakeReport({0xFB, 0xA0, 0xFF}),
                                        MakeReport({0xFB, 0xA0, 0x00})};
  EXPECT_EQ(Sent(), expected);
}

TEST_F(LoaderTest, SilentLoaderLeavesVersionZero) {
  Connect(0x1809);
  // From here on nothing is answered; one request still goes out and is not repeated.
  link.Respond([](const Report&) { return std::vector<Report>{}; });
  EXPECT_EQ(loader->ReadLoaderIdentity(), ERR_NO_REPLY);
  EXPECT_EQ(Sent().size(), 1u) << "boot-loader requests are not repeated";
  LoaderIdentity id;
  loader->TakeIdentity(id);
  EXPECT_EQ(id.loaderVersion, 0);
}

// No device is added to the transport.
TEST(LoaderNoFrame, PresenceWithoutFrameIsNoDevice) {
  LinkFixture link(false);
  CBootLoader loader(*link.link);
  EXPECT_EQ(loader.QueryLoaderPresence(), ERR_NO_DEVICE);
}

TEST_F(LoaderTest, HeaderRequestLayout) {
  Connect(0x1507);
  const auto image = MakeImage({});
  ASSERT_EQ(loader->SendImageHeader(dir.Write("fw.bin", image)), kOk);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  const Report& h = sent[0];
  // Expected header: sub-command 0x01, two zeros, the key, keyed checksum bytes 66..67, byte 68,
  // then image bytes 70..89, 0xAA at 32 and the keyed length bytes 63..65 at 33..35.
  Report expected = MakeReport({0xFB, 0xA0, 0x01, 0, 0, kKey, image[66], image[67], image[68]});
  std::copy(image.begin() + 70, image.begin() + 90, expected.begin() + 9);
  expected[32] = 0xAA;
  expected[33] = image[63];
  expected[34] = image[64];
  expected[35] = image[65];
  // Bytes 36..55 carry the local time: check its form, then compare everything else.
  const std::string when(reinterpret_cast<const char*>(&h[36]));
  EXPECT_TRUE(std::regex_match(when, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})"))) << when;
  Report rest = h;
  // The time is 19 characters in a 20-byte field; zeroing it in a copy lets the rest be compared
  // exactly.
  std::fill(rest.begin() + 36, rest.begin() + 56, 0);
  EXPECT_EQ(rest, expected);
}

TEST_F(LoaderTest, HeaderRefusedOrUnanswered) {
  Connect(0x1507);
  const std::string path = dir.Write("fw.bin", MakeImage({}));
  // Only an answer of 1 is accepted: both 0 and 2 give ERR_FW_REJECTED.
  headerAnswer = 0;
  EXPECT_EQ(loader->SendImageHeader(path), ERR_FW_REJECTED);
  headerAnswer = 2;
  EXPECT_EQ(loader->SendImageHeader(path), ERR_FW_REJECTED);
  // Link errors are returned as they are: with the device gone, no device at all.
  link.transport->Unplug("/dev/hidraw3");
  // The loader is called only after the link has noticed the unplug, so the result is
  // ERR_NO_DEVICE rather than a timing-dependent error.
  ASSERT_TRUE(testing::WaitFor([&] { return !link.link->IsOpen(); }));
  EXPECT_EQ(loader->SendImageHeader(path), ERR_NO_DEVICE);
}

// Each release accepts its own sizes only; a refused file sends nothing.
TEST_F(LoaderTest, FileSizeAgainstTheLoader) {
  struct Case {
    std::uint16_t release;
    std::size_t size;
    int width;
  };
  const Case cases[] = {{0x1305, 53248, 2},  {0x1410, 55296, 2},  {0x1507, 65536, 2},
                        {0x1507, 55296, 2},  {0x1606, 131072, 3}, {0x1809, 262144, 3},
                        {0x1812, 245760, 3}, {0x1910, 129024, 3}};
  for (const Case& c : cases) {
    LoaderSizes sizes = ExpectedSizesFor(c.release);
    ASSERT_EQ(sizes.lengthBytes, c.width) << std::hex << c.release;
    // Removes the previous loader and device so that only one device is registered at /dev/hidraw3
    // for the new release.
    loader.reset();
    link.transport->RemoveDevice("/dev/hidraw3");
    link.link->DropDevice();
    Connect(c.release);
    // Files one byte above or below the accepted size get ERR_FW_SIZE with nothing sent.
    for (long delta : {0L, 1L, -1L}) {
      const std::size_t size = c.size + static_cast<std::size_t>(delta);
      const std::uint32_t length = static_cast<std::uint32_t>(size - 256);
      const std::string path = dir.Write("fw.bin", MakeImage({size, c.width, length, 0}));
      link.transport->ClearWritten();
      const int r = loader->SendImageHeader(path);
      if (delta == 0) {
        EXPECT_EQ(r, kOk) << std::hex << c.release << std::dec << " " << size;
        EXPECT_EQ(Sent().size(), 1u);
      } else {
        EXPECT_EQ(r, ERR_FW_SIZE) << std::hex << c.release << std::dec << " " << size;
        EXPECT_TRUE(Sent().empty());
      }
    }
  }
}

TEST_F(LoaderTest, UnknownLoaderRefusesEveryFile) {
  // Release 0x4401 is not recognised, and every file is refused with ERR_FW_OTHER_LOADER, even one
  // of kUnrecognisedLoaderSize bytes.
  const LoaderIdentity id = Connect(0x4401);
  EXPECT_FALSE(id.expected.recognised);
  EXPECT_EQ(id.expected.sizes[0], kUnrecognisedLoaderSize);
  for (std::size_t size : {std::size_t{65536}, std::size_t{kUnrecognisedLoaderSize}}) {
    const std::string path = dir.Write("fw.bin", MakeImage({size, 3, 256, 0}));
    EXPECT_EQ(loader->SendImageHeader(path), ERR_FW_OTHER_LOADER) << size;
  }
  EXPECT_TRUE(Sent().empty());
}

TEST_F(LoaderTest, CorruptFilesAreRefusedBeforeAnythingIsSent) {
  Connect(0x1507);
  struct Case {
    const char* what;
    ImageSpec spec;
  };
  // A 65536-byte file holds 65280 payload bytes, so a length of 65281 reaches one byte past its
  // end.
  const Case cases[] = {
      {"checksum one too high", {65536, 2, 65280, 1}},
      {"checksum one too low", {65536, 2, 65280, -1}},
      {"length one past the end", {65536, 2, 65281, 0}},
      {"length far past the end", {65536, 2, 0xFFFF, 0}},
  };
  for (const Case& c : cases) {
    const std::string path = dir.Write("bad.bin", MakeImage(c.spec));
    EXPECT_EQ(loader->SendImageHeader(path), ERR_FW_CORRUPT) << c.what;
  }
  // A shorter payload with its own checksum is fine: only L bytes count.
  EXPECT_EQ(loader->SendImageHeader(dir.Write("short.bin", MakeImage({65536, 2, 1001, 0}))), kOk);
  EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(LoaderTest, UnreadableFiles) {
  Connect(0x1507);
  const std::string missing = (dir.path() / "missing.bin").string();
  // A missing file, a directory and a fifo all give ERR_FW_OPEN.
  EXPECT_EQ(loader->SendImageHeader(missing), ERR_FW_OPEN);
  EXPECT_EQ(loader->SendImage(missing, 0), ERR_FW_OPEN);
  EXPECT_EQ(loader->SendImageHeader(dir.path().string()), ERR_FW_OPEN) << "a directory";
  EXPECT_EQ(loader->SendImage(dir.path().string(), 0), ERR_FW_OPEN);
  const std::string fifo = (dir.path() / "pipe.bin").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A plain open of a fifo with no writer would block.
  EXPECT_EQ(loader->SendImageHeader(fifo), ERR_FW_OPEN) << "a pipe without writer must not hang";
  EXPECT_TRUE(Sent().empty());
}

TEST_F(LoaderTest, BlocksOfFiftySixLastOnePadded) {
  Connect(0x1507);
  // A length of 57 makes one full block of 56 bytes and one block holding a single byte, then the
  // end request.
  const auto image = MakeImage({65536, 2, 57, 0});
  ASSERT_EQ(loader->SendImage(dir.Write("fw.bin", image), 0), kOk);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 3u);

  // Block layout: sub-command 0x02, block index in byte 5, 56 in byte 6, payload from byte 8.
  Report first = MakeReport({0xFB, 0xA0, 0x02, 0, 0, 0, 56});
  std::copy(image.begin() + 256, image.begin() + 256 + 56, first.begin() + 8);
  EXPECT_EQ(sent[0], first);
  // Byte 6 still says 56 even though only one payload byte is real.
  Report second = MakeReport({0xFB, 0xA0, 0x02, 0, 0, 1, 56, 0, image[256 + 56]});
  EXPECT_EQ(sent[1], second) << "one payload byte, then 55 zeros";
  EXPECT_EQ(sent[2], MakeReport({0xFB, 0xA0, 0x03}));
  EXPECT_EQ(loader->Progress(), 100.0f);
}

TEST_F(LoaderTest, BlockIndexWrapsAt256AndProgressEndsAtExactly100) {
  Connect(0x1809);
  const std::uint32_t n = 258;
  ASSERT_EQ(loader->SendImage(dir.Write("fw.bin", MakeImage({262144, 3, n * 56, 0})), 0), kOk);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), n + 1);
  // The block index is one byte, so block 256 is sent as 0 and block 257 as 1.
  EXPECT_EQ(sent[255][5], 255);
  EXPECT_EQ(sent[256][5], 0);
  EXPECT_EQ(sent[257][5], 1);
  EXPECT_EQ(sent[n][2], 0x03);

  // Progress after block i is i*100/n, so block i goes out with (i-1)*100/n; the end
  // request still sees less than 100.
  ASSERT_EQ(progressAtWrite.size(), n + 1);
  EXPECT_EQ(progressAtWrite[0], 0.0f);
  for (std::uint32_t i = 1; i <= n; ++i) {
    // With n = 258, the last block (i = 258) goes out at 257*100/258 = 99 in integer division;
    // progress reaches 100 only after the end request is answered.
    EXPECT_EQ(progressAtWrite[i], static_cast<float>((i - 1) * 100 / n)) << i;
  }
  EXPECT_LT(progressAtWrite[n], 100.0f);
  EXPECT_EQ(loader->Progress(), 100.0f);

  EXPECT_EQ(loader->ReadLoaderIdentity(), kOk);
  // Progress is reset by ReadLoaderIdentity.
  EXPECT_EQ(loader->Progress(), 0.0f) << "a new identity read starts a new update";
}

TEST_F(LoaderTest, FailedBlockStopsAndKeepsProgress) {
  Connect(0x1809);
  failBlock = 3;
  const std::uint32_t n = 10;
  const std::string path = dir.Write("fw.bin", MakeImage({262144, 3, n * 56, 0}));
  // Blocks 0..2 are answered and block 3 is not; even with 1 as the second argument, block 3 goes
  // out only once.
  EXPECT_EQ(loader->SendImage(path, 1), ERR_NO_REPLY);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 4u) << "blocks 0..3 once each, no end request";
  EXPECT_EQ(sent[3][5], 3);
  // The 20 comes from block index 2 times 100 over 10 blocks; the failed block leaves it
  // unchanged.
  EXPECT_EQ(loader->Progress(), 20.0f);  // set after block 2
}

TEST_F(LoaderTest, FailedEndRequestIsNotCompletion) {
  Connect(0x1809);
  endFails = true;
  const std::string path = dir.Write("fw.bin", MakeImage({262144, 3, 4 * 56, 0}));
  EXPECT_EQ(loader->SendImage(path, 0), ERR_NO_REPLY);
  // After the last of 4 blocks progress is 3*100/4 = 75, and the unanswered end request does not
  // raise it.
  EXPECT_EQ(loader->Progress(), 75.0f);
  EXPECT_EQ(Sent().back(), MakeReport({0xFB, 0xA0, 0x03}));
}

TEST_F(LoaderTest, ImageRefusedAtTheEndIsNotCompletion) {
  Connect(0x1809);
  endRefused = true;
  const std::string path = dir.Write("fw.bin", MakeImage({262144, 3, 4 * 56, 0}));
  EXPECT_EQ(loader->SendImage(path, 0), ERR_FW_REJECTED);
  EXPECT_LT(loader->Progress(), 100.0f);
}

TEST_F(LoaderTest, SendImageRefusesALengthPastTheEnd) {
  Connect(0x1809);
  // A 262144-byte file holds 261888 payload bytes; a length of 262144 - 255 is one byte too many.
  const std::string path = dir.Write("fw.bin", MakeImage({262144, 3, 262144 - 255, 0}));
  EXPECT_EQ(loader->SendImage(path, 0), ERR_FW_CORRUPT);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(LoaderTest, SendImageRefusesAFileLargerThanTheImageBuffer) {
  Connect(0x1809);
  // One byte over 917504 gives ERR_FW_SIZE, while 917504 itself is sent, even though release
  // 0x1809's header check expects 262144.
  const std::string path = dir.Write("big.bin", MakeImage({917505, 3, 56, 0}));
  EXPECT_EQ(loader->SendImage(path, 0), ERR_FW_SIZE);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(loader->SendImage(dir.Write("max.bin", MakeImage({917504, 3, 56, 0})), 0), kOk);
}

TEST_F(LoaderTest, SendImageReadsTheLengthWithTheLoadersWidth) {
  Connect(0x1507);
  // A 2-byte field of 112 with byte 63 = 0x77: read with 3 bytes it would be far past the end.
  const auto image = MakeImage({55296, 2, 112, 0});
  ASSERT_EQ(loader->SendImage(dir.Write("fw.bin", image), 0), kOk);
  EXPECT_EQ(Sent().size(), 3u);
}

}  // namespace
}  // namespace ostrel
