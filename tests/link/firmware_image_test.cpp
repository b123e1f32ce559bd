/*
 * Checks how firmware image files are read, sized and turned into the boot loader's header
 * request. In the header, byte 69 is a key. Bytes 63..65 hold the payload length and bytes 66..67
 * the checksum, each byte XORed with the key. The payload starts at byte 256, and the checksum is
 * the two's complement of its 16-bit byte sum. ExpectedSizesFor maps a loader release to its
 * accepted file sizes and length width. CheckFirmwareImage tests size first, then layout, then
 * checksum. The MkImage tests run the separately built ostrel-mkimage tool and feed its files to
 * the same reader.
 */
#include "link/firmware_image.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "link/errors.h"
#include "support/test_paths.h"
#include "transport/scripted_transport.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// A file of `size` bytes whose header says: key k, length L (width bytes), checksum C.
std::vector<std::uint8_t> Header(std::size_t size, std::uint8_t k, std::uint32_t length, int width,
                                 std::uint16_t checksum) {
  // All bytes start at zero, so the payload of a fresh file sums to 0 and its matching checksum is
  // 0.
  std::vector<std::uint8_t> f(size, 0);
  f[69] = k;
  // A 2-byte length sits one byte up: 0x1234 becomes the field 0x123400, so bytes 63..65 are 00 34
  // 12 before keying.
  const std::uint32_t field = width == 3 ? length : length << 8;
  // Each stored byte is XORed with the key; key 0 leaves the bytes plain.
  for (std::size_t i = 0; i < 3; ++i) f[63 + i] = static_cast<std::uint8_t>(field >> (8 * i)) ^ k;
  f[66] = static_cast<std::uint8_t>(checksum) ^ k;
  f[67] = static_cast<std::uint8_t>(checksum >> 8) ^ k;
  return f;
}

TEST(FirmwareImageRead, KeyLengthChecksumAndPayload) {
  struct Case {
    const char* what;
    int width;
    std::uint32_t length;
    std::uint8_t key;
  };
  const Case cases[] = {
      {"2-byte length", 2, 0x1234, 0xA5},
      {"3-byte length", 3, 0x012345, 0x5A},
      {"key 0", 3, 0x000102, 0x00},
  };
  for (const Case& c : cases) {
    // The file is 3 bytes longer than header plus payload, so the payload stops short of the end.
    auto file = Header(256 + c.length + 3, c.key, c.length, c.width, 0xBEEF);
    // Payload bytes follow their position, so a slice taken from the wrong offset would not
    // compare equal.
    for (std::size_t i = 256; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i);
    FirmwareImage img;
    ASSERT_EQ(ReadFirmwareImage(file, c.width, img), kOk) << c.what;
    EXPECT_EQ(img.key, c.key) << c.what;
    EXPECT_EQ(img.payloadLength, c.length) << c.what;
    EXPECT_EQ(img.storedChecksum, 0xBEEF) << c.what;
    ASSERT_EQ(img.payload.size(), c.length) << c.what;
    EXPECT_TRUE(std::equal(img.payload.begin(), img.payload.end(), file.begin() + 256)) << c.what;
  }
}

// With width 2 byte 63 is ignored. Read as 3 bytes, it decodes as 0xEE ^ 0x11 = 0xFF, so the
// length becomes 0x012CFF = 77055, far past a 1000-byte file.
TEST(FirmwareImageRead, TwoByteLengthIgnoresByte63) {
  auto file = Header(1000, 0x11, 300, 2, 0);
  file[63] = 0xEE;
  FirmwareImage img;
  ASSERT_EQ(ReadFirmwareImage(file, 2, img), kOk);
  EXPECT_EQ(img.payloadLength, 300u);
  EXPECT_EQ(ReadFirmwareImage(file, 3, img), ERR_FW_CORRUPT) << "read as 3 bytes: far too long";
}

TEST(FirmwareImageRead, TruncatedFilesAreCorrupt) {
  struct Case {
    const char* what;
    std::size_t size;
    std::uint32_t length;
    int result;
  };
  // 256 + 44 is exactly 300, so the payload reaches the last byte. 45 would overrun it by one.
  const Case cases[] = {
      {"payload exactly to the end", 300, 44, kOk},
      {"one byte past the end", 300, 45, ERR_FW_CORRUPT},
      {"largest 3-byte length", 300, 0xFFFFFF, ERR_FW_CORRUPT},
      // Nothing to send is no image: its checksum 0 matches, the update would send 0 blocks.
      {"header only, empty payload", 256, 0, ERR_FW_CORRUPT},
      {"empty payload before more bytes", 2000, 0, ERR_FW_CORRUPT},
      {"shorter than the header", 255, 0, ERR_FW_CORRUPT},
  };
  for (const Case& c : cases) {
    // Every size here is at least 70, enough for the header bytes the helper writes.
    auto file =
        c.size >= 70 ? Header(c.size, 0x42, c.length, 3, 0) : std::vector<std::uint8_t>(c.size, 0);
    FirmwareImage img;
    // A sentinel shows that a failed read leaves the image untouched.
    img.payloadLength = 12345;
    EXPECT_EQ(ReadFirmwareImage(file, 3, img), c.result) << c.what;
    if (c.result != kOk) {
      EXPECT_EQ(img.payloadLength, 12345u) << "untouched: " << c.what;
    }
  }
  FirmwareImage img;
  EXPECT_EQ(ReadFirmwareImage({}, 3, img), ERR_FW_CORRUPT);
}

// 300 × 0xFF is 76500, whose low 16 bits are 0x2AD4, so the matching checksum is 0x10000 − 0x2AD4
// = 0xD52C.
TEST(FirmwareImageChecksum, TwosComplementOfTheSixteenBitSum) {
  // 300 bytes of 0xFF: the sum passes 65535, so only its low 16 bits count.
  auto file = Header(256 + 300, 0x99, 300, 3, 0);
  std::fill(file.begin() + 256, file.end(), 0xFF);
  const std::uint16_t sum = static_cast<std::uint16_t>(300 * 0xFF);
  for (int delta : {0, 1, -1, 0x100}) {
    // The cast wraps to 16 bits, so delta 0 is the only value that matches.
    const auto c = static_cast<std::uint16_t>(0x10000 - sum + delta);
    file[66] = static_cast<std::uint8_t>(c) ^ 0x99;
    file[67] = static_cast<std::uint8_t>(c >> 8) ^ 0x99;
    FirmwareImage img;
    ASSERT_EQ(ReadFirmwareImage(file, 3, img), kOk);
    EXPECT_EQ(PayloadSum(img), sum);
    EXPECT_EQ(ChecksumMatches(img), delta == 0) << delta;
  }
  // Only the L payload bytes count, not the rest of the file.
  auto partial = Header(1000, 0, 2, 3, static_cast<std::uint16_t>(0x10000 - 3));
  partial[256] = 1, partial[257] = 2, partial[258] = 50;
  FirmwareImage img;
  ASSERT_EQ(ReadFirmwareImage(partial, 3, img), kOk);
  EXPECT_TRUE(ChecksumMatches(img));
}

// Release 0x1809 takes only 262144 bytes, and 0x1507 takes 65536 or 55296. An unrecognised release
// gives ERR_FW_OTHER_LOADER whatever the size.
TEST(FirmwareImageSize, AgainstTheLoadersSizes) {
  const LoaderSizes one = ExpectedSizesFor(0x1809);
  const LoaderSizes two = ExpectedSizesFor(0x1507);
  const LoaderSizes unknown = ExpectedSizesFor(0x2000);
  struct Case {
    const LoaderSizes* sizes;
    std::size_t size;
    int result;
  };
  const Case cases[] = {
      {&one, 262144, kOk},
      {&one, 262145, ERR_FW_SIZE},
      {&one, 262143, ERR_FW_SIZE},
      {&one, 0, ERR_FW_SIZE},  // the unused second size never matches an empty file
      {&two, 65536, kOk},
      {&two, 55296, kOk},
      {&two, 55297, ERR_FW_SIZE},
      {&unknown, 100, ERR_FW_OTHER_LOADER},
      {&unknown, kUnrecognisedLoaderSize, ERR_FW_OTHER_LOADER},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckImageSize(c.size, *c.sizes), c.result) << c.size;
  }
  // A default-constructed LoaderSizes must not accept even an empty file.
  LoaderSizes none;  // never identified
  EXPECT_EQ(CheckImageSize(0, none), ERR_FW_SIZE);
}

// Releases 0x1305, 0x1410 and 0x1507 use a 2-byte length. Every other release tried here,
// including 0x0000 and 0xFFFF, uses 3 bytes.
TEST(FirmwareImageSize, LengthWidthFollowsTheFirstSize) {
  for (int release : {0x1305, 0x1410, 0x1507}) {
    EXPECT_EQ(ExpectedSizesFor(static_cast<std::uint16_t>(release)).lengthBytes, 2) << release;
  }
  for (int release : {0x1606, 0x1809, 0x1812, 0x1910, 0x0000, 0xFFFF}) {
    EXPECT_EQ(ExpectedSizesFor(static_cast<std::uint16_t>(release)).lengthBytes, 3) << release;
  }
}

TEST(FirmwareImageCheck, SizeComesBeforeLayoutAndChecksum) {
  const LoaderSizes sizes = ExpectedSizesFor(0x1305);  // 53248, 2-byte length
  FirmwareImage img;
  // Wrong size and a bad checksum: the size is reported.
  EXPECT_EQ(CheckFirmwareImage(Header(53249, 1, 10, 2, 1), sizes, img), ERR_FW_SIZE);
  // At the right size the bad checksum is reported.
  EXPECT_EQ(CheckFirmwareImage(Header(53248, 1, 10, 2, 1), sizes, img), ERR_FW_CORRUPT);
  // A length of 53248 − 255 = 52993 overruns the 52992 payload bytes after the header by one.
  EXPECT_EQ(CheckFirmwareImage(Header(53248, 1, 53248 - 255, 2, 0), sizes, img), ERR_FW_CORRUPT);
  EXPECT_EQ(CheckFirmwareImage(Header(53248, 1, 10, 2, 0), sizes, img), kOk);
  EXPECT_EQ(img.payloadLength, 10u);
}

// What a file alone tells, before any frame is asked: whether some known loader could take it.
TEST(FirmwareImageCheck, AgainstEveryKnownLoader) {
  auto withPayload = [](std::vector<std::uint8_t> f) {
    f[256] = 0x12;
    return f;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    int result;
    const char* says;
  };
  const Case cases[] = {
      {"good for 0x1809", Header(262144, 3, 100, 3, 0), kOk, ""},
      {"good for 0x1410 and 0x1507", Header(55296, 3, 100, 2, 0), kOk, ""},
      {"a size no loader takes", Header(262145, 3, 100, 3, 0), ERR_FW_SIZE,
       "262145 bytes: no known boot loader takes an image of this size (53248, 55296, 65536, "
       "131072, 262144, 245760, 129024 bytes)"},
      {"0 bytes", {}, ERR_FW_SIZE, "0 bytes: no known boot loader"},
      {"an empty payload", Header(262144, 3, 0, 3, 0), ERR_FW_CORRUPT, "its payload is empty"},
      {"a length past the end", Header(131072, 3, 131072, 3, 0), ERR_FW_CORRUPT,
       "its payload length 131072 runs past the end of the file"},
      {"a bad checksum", withPayload(Header(262144, 3, 100, 3, 0)), ERR_FW_CORRUPT,
       "its checksum 0x0000 does not match its payload (which needs 0xFFEE)"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(CheckImageForKnownLoaders(c.file, why), c.result) << c.what;
    if (c.result != kOk) {
      EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
    }
  }
}

// The request starts FB A0 01, then the key at byte 5, the stored (still keyed) checksum bytes at
// 6 and 7 and file byte 68 at 8. Bytes 70..89 go to 9..28, 0xAA to 32, the keyed length bytes to
// 33..35 and the time text to 36..54.
TEST(FirmwareImageHeader, RequestBytes) {
  auto file = Header(1024, 0x6B, 0x0102, 3, 0x4455);
  file[68] = 0x99;
  for (std::size_t i = 70; i < 90; ++i) file[i] = static_cast<std::uint8_t>(i);
  file[90] = 0xEE;  // past the header block: never sent
  FirmwareImage img;
  ASSERT_EQ(ReadFirmwareImage(file, 3, img), kOk);

  Report expected = MakeReport({0xFB, 0xA0, 0x01, 0, 0, 0x6B, file[66], file[67], 0x99});
  for (std::size_t i = 0; i < 20; ++i) expected[9 + i] = static_cast<std::uint8_t>(70 + i);
  expected[32] = 0xAA;
  expected[33] = file[63];  // the length as stored, still keyed
  expected[34] = file[64];
  expected[35] = file[65];
  const std::string when = "2024/02/29 23:59:58";
  std::copy(when.begin(), when.end(), expected.begin() + 36);
  EXPECT_EQ(BuildImageHeaderRequest(img, when), expected);

  // A longer local time text is cut to 19 characters so that its NUL stays in the field.
  const Report cut = BuildImageHeaderRequest(img, "2024/02/29 11:59:58 PM");
  const std::string kept = "2024/02/29 11:59:58";
  std::copy(kept.begin(), kept.end(), expected.begin() + 36);
  EXPECT_EQ(cut, expected);
  EXPECT_EQ(cut[55], 0);
}

// Without arguments the current local time is formatted as YYYY/MM/DD HH:MM:SS, always 19
// characters.
TEST(FirmwareImageHeader, LocalTimeText) {
  const std::string t = ImageHeaderDateTime();
  ASSERT_EQ(t.size(), 19u) << t;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const bool separator = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
    if (!separator) {
      EXPECT_TRUE(t[i] >= '0' && t[i] <= '9') << t;
    }
  }
  EXPECT_EQ(t.substr(4, 1) + t.substr(7, 1) + t.substr(10, 1) + t.substr(13, 1) + t.substr(16, 1),
            "// ::")
      << t;
}

// The boot loader gets the same bytes whatever locale the program runs under: the desktop tool
// takes the user's locale at start, the command line does not.
TEST(FirmwareImageHeader, TimeTextDoesNotFollowTheLocale) {
  std::tm when{};
  // std::tm counts years from 1900 and months from 0, so 1 is February.
  when.tm_year = 2024 - 1900;
  when.tm_mon = 1;
  when.tm_mday = 29;
  when.tm_hour = 15;
  when.tm_min = 4;
  when.tm_sec = 5;
  // The returned name is copied because a later setlocale call may overwrite the buffer it points
  // to.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  std::vector<std::string> tried;
  for (const char* name : {"zh_CN.UTF-8", "zh_CN.utf8", "en_US.UTF-8", "en_US.utf8", "de_DE.UTF-8",
                           "ja_JP.UTF-8", "fr_FR.UTF-8"}) {
    // A locale that is not installed returns nullptr and is skipped.
    if (std::setlocale(LC_ALL, name) == nullptr) continue;
    tried.push_back(name);
    EXPECT_EQ(ImageHeaderDateTime(when), "2024/02/29 15:04:05") << "under " << name;
  }
  // The locale is restored before a possible skip so later tests run under the saved one.
  std::setlocale(LC_ALL, saved.c_str());
  if (tried.empty()) {
    GTEST_SKIP() << "no locale other than C is installed (localedef -i zh_CN -f UTF-8 "
                    "zh_CN.UTF-8 makes one)";
  }
}

// ostrel-mkimage writes what this reader accepts, and breaks exactly what it is asked to.
class MkImage : public ::testing::Test {
 protected:
  // The tool is expected in the build directory. mkdtemp rewrites the XXXXXX in place, which is
  // why a writable buffer is passed.
  void SetUp() override {
    tool_ = fs::path(ostrel::testing::BinaryDir()) / "ostrel-mkimage";
    ASSERT_TRUE(fs::exists(tool_)) << tool_ << " is missing: build the ostrel-mkimage target";
    std::string tmpl = (fs::temp_directory_path() / "ostrel-mk-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing.
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  // Runs the tool; returns its exit status and fills `bytes` with the file it wrote.
  int Run(const std::vector<std::string>& args, std::vector<std::uint8_t>& bytes) {
    // The output is removed first, so a run that writes nothing leaves `bytes` empty rather than
    // holding an earlier file. The arguments are joined with spaces and not quoted, so none may
    // contain a space.
    const fs::path out = dir_ / "out.bin";
    fs::remove(out);
    std::string cmd = tool_.string();
    for (const std::string& a : args) cmd += " " + a;
    cmd += " " + out.string() + " 2>/dev/null";
    const int status = std::system(cmd.c_str());
    std::ifstream in(out, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A run that did not exit normally returns −1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path tool_;
  fs::path dir_;
};

TEST_F(MkImage, ImagesAgainstTheReader) {
  struct Case {
    std::vector<std::string> args;
    std::uint16_t release;
    std::size_t size;
    int result;
  };
  // 0x1910 with --payload 57 gives 129024. The size breaks add or drop one byte from 245760 and
  // 55296.
  const Case cases[] = {
      {{"--release", "0x1809"}, 0x1809, 262144, kOk},
      {{"--release", "0x1305", "--key", "0"}, 0x1305, 53248, kOk},
      {{"--release", "0x1507"}, 0x1507, 65536, kOk},
      {{"--release", "0x1507", "--size", "55296"}, 0x1507, 55296, kOk},
      {{"--release", "0x1910", "--payload", "57"}, 0x1910, 129024, kOk},
      {{"--release", "0x1809", "--break", "checksum"}, 0x1809, 262144, ERR_FW_CORRUPT},
      {{"--release", "0x1507", "--break", "length-past-end"}, 0x1507, 65536, ERR_FW_CORRUPT},
      {{"--release", "0x1812", "--break", "size-plus-one"}, 0x1812, 245761, ERR_FW_SIZE},
      {{"--release", "0x1410", "--break", "size-minus-one"}, 0x1410, 55295, ERR_FW_SIZE},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(Run(c.args, bytes), 0) << c.args.back();
    ASSERT_EQ(bytes.size(), c.size) << c.args.back();
    const LoaderSizes sizes = ExpectedSizesFor(c.release);
    FirmwareImage img;
    EXPECT_EQ(CheckFirmwareImage(bytes, sizes, img), c.result) << c.args.back();
    // A wrong size is the only fault of the size breaks: the file is otherwise sound.
    if (c.result == ERR_FW_SIZE) {
      ASSERT_EQ(ReadFirmwareImage(bytes, sizes.lengthBytes, img), kOk);
      EXPECT_TRUE(ChecksumMatches(img));
      EXPECT_EQ(img.payloadLength, c.size - 256);
    }
  }
}

TEST_F(MkImage, HeaderBlockSeedAndPayloadLength) {
  std::vector<std::uint8_t> a, b, c;
  ASSERT_EQ(Run({"--release", "0x1809", "--version", "4402", "--key", "0x33", "--seed", "9"}, a),
            0);
  ASSERT_EQ(Run({"--release", "0x1809", "--version", "4402", "--key", "0x33", "--seed", "9"}, b),
            0);
  // This run uses a different seed, so its payload must differ from a's.
  ASSERT_EQ(Run({"--release", "0x1809", "--seed", "10"}, c), 0);
  EXPECT_EQ(a, b) << "same seed, same image";
  EXPECT_NE(std::vector<std::uint8_t>(a.begin() + 256, a.end()),
            std::vector<std::uint8_t>(c.begin() + 256, c.end()));

  FirmwareImage img;
  ASSERT_EQ(CheckFirmwareImage(a, ExpectedSizesFor(0x1809), img), kOk);
  EXPECT_EQ(img.key, 0x33);
  // The tool fills the whole file after the header: 262144 − 256 payload bytes.
  EXPECT_EQ(img.payloadLength, 262144u - 256u);
  // The block at byte 70 starts "OSFW" followed by the version as two hex bytes, so "4402" becomes
  // 0x44, 0x02.
  const std::uint8_t head[] = {'O', 'S', 'F', 'W', 0x44, 0x02};
  EXPECT_TRUE(std::equal(std::begin(head), std::end(head), a.begin() + 70));
  // Bytes 76 and 77 hold the checksum little-endian and unkeyed, unlike bytes 66 and 67.
  EXPECT_EQ(a[76], img.storedChecksum & 0xFF);
  EXPECT_EQ(a[77], img.storedChecksum >> 8);
}

TEST_F(MkImage, RefusesWhatCannotBeBuilt) {
  std::vector<std::uint8_t> bytes;
  // Each of these runs must fail and leave no output file.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--release", "0x4401"},                     // no such loader
           {"--release", "0x1809", "--size", "55296"},  // not a size of this loader
           {"--release", "0x1507", "--payload", "70000"},
           {"--release", "0x1809", "--version", "10000"},
           {"--release", "0x1809", "--break", "everything"},
           {"--version", "4401"},
       }) {
    EXPECT_NE(Run(args, bytes), 0) << args[0] << " " << args[1];
    EXPECT_TRUE(bytes.empty()) << "nothing written";
  }
  // Run deletes out.bin before every call, so an empty directory means no run left any file there.
  EXPECT_TRUE(fs::is_empty(dir_)) << "no temporary file left behind";
}

}  // namespace
}  // namespace ostrel
