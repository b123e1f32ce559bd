// The *.cdat file: its bytes, the round trip, what a bad file gives, and writing whole or not
// at all.
#include "calibration/cal_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "calibration/frame_ops.h"
#include "link/errors.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary directory that is removed whole afterwards, so Entries can show
// that a save left no stray file.
class CalFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "ostrel-cdat-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<std::uint8_t> ReadBytes(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The encoded bytes as a vector, for comparing with what ReadBytes gets from disk.
  std::vector<std::uint8_t> FileOf(const TwoPointCal& rec) const {
    const CalFileBytes b = EncodeCalFile(rec);
    return {b.begin(), b.end()};
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    return names;
  }

  fs::path dir_;
};

TwoPointCal Sample() {
  // The fields are x1, y1, x2, y2 and then the device text, and each number has distinct bytes so
  // a layout or masking change shows up.
  TwoPointCal rec{0x0123, 0x0FED, 0xF00D, 0x7A, MakeCalDeviceId(1600, 900)};
  return rec;
}

TEST_F(CalFileTest, RoundTripKeepsAllFortyEightBytes) {
  TwoPointCal rec = Sample();
  // The code units after the text's NUL are part of the record and must come back zero.
  ASSERT_EQ(rec.deviceId[8], u'\0');
  const std::string path = Path("Touch_1600-900.cdat");
  ASSERT_EQ(SaveCalFile(path, rec), kOk);
  EXPECT_EQ(fs::file_size(path), kCalFileSize);
  // back starts with other numbers and '?' in every code unit, so a load that skips any field
  // fails the comparison.
  TwoPointCal back{9, 9, 9, 9, {}};
  back.deviceId.fill(u'?');
  EXPECT_EQ(LoadCalFile(path, back), kOk);
  EXPECT_EQ(back, rec);
  EXPECT_EQ(Entries(), std::vector<std::string>{"Touch_1600-900.cdat"}) << "no temporary left";
}

TEST_F(CalFileTest, LayoutVersionChecksumAndMaskedRecord) {
  const TwoPointCal rec = Sample();
  const std::vector<std::uint8_t> file = FileOf(rec);
  // 56 bytes: a 4-byte version, a 4-byte checksum, then the 48-byte record.
  ASSERT_EQ(file.size(), 56u);
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 4),
            (std::vector<std::uint8_t>{1, 0, 0, 0}));
  const std::int32_t sum = CalRecordChecksum(rec);
  // The checksum is stored little-endian in bytes 4 to 7.
  EXPECT_EQ(file[4] | (file[5] << 8) | (file[6] << 16) | (file[7] << 24), sum);
  // The record is masked: its x1 does not stand in the file as it is in memory.
  EXPECT_FALSE(file[8] == 0x23 && file[9] == 0x01);
  // The same mask on every byte: two records differing only in x1's low byte differ only there.
  TwoPointCal other = rec;
  other.x1 = 0x0124;
  const std::vector<std::uint8_t> file2 = FileOf(other);
  // Only byte 8 differs between the two files. Its XOR equals the plain bytes' XOR, 0x23 ^ 0x24,
  // as any mask fixed per position gives.
  for (std::size_t i = 8; i < 56; ++i) EXPECT_EQ(file[i] == file2[i], i != 8) << i;
  EXPECT_EQ(file[8] ^ file2[8], 0x23 ^ 0x24);
}

TEST(CalFileChecksum, SignedBytes) {
  // An all-zero record sums to 0.
  EXPECT_EQ(CalRecordChecksum(TwoPointCal{}), 0);
  // One byte 0xFF counts -1; 0x80 counts -128; 0x7F counts 127.
  EXPECT_EQ(CalRecordChecksum(TwoPointCal{0xFF, 0, 0, 0, {}}), -1);
  EXPECT_EQ(CalRecordChecksum(TwoPointCal{0x80, 0x7F, 0, 0, {}}), -1);
  // x1 = -1 fills its four bytes with 0xFF, so the sum is 4 × -1 = -4.
  EXPECT_EQ(CalRecordChecksum(TwoPointCal{-1, 0, 0, 0, {}}), -4);
  TwoPointCal text{};
  text.deviceId[0] = u'A';
  // The UTF-16 unit 'A' is one byte 0x41 and one zero byte, summing to 65.
  EXPECT_EQ(CalRecordChecksum(text), 'A');
}

// The record a file of 56 bytes holds, as the page shows it.
TwoPointCal DecodedRecord(const std::vector<std::uint8_t>& bytes) {
  // file is value-initialised, so any bytes past those given stay zero.
  CalFileBytes file{};
  std::copy(bytes.begin(), bytes.end(), file.begin());
  TwoPointCal rec;
  DecodeCalFile(file, rec);
  return rec;
}

// Each case writes its bytes, loads them, and checks the result code and the reason after "PATH:
// ". recordFromFile marks files that are whole and checked, whose decoded record must still reach
// out. For every other case out must stay as it was.
TEST_F(CalFileTest, BadFilesAreRefused) {
  const TwoPointCal filled = Sample();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int result;
    bool recordFromFile;
    std::string reason;  // after "PATH: "
  };
  std::vector<std::uint8_t> version2 = FileOf(filled);
  version2[0] = 2;
  std::vector<std::uint8_t> badSum = FileOf(filled);
  // Flipping the lowest bit makes the stored checksum sum ^ 1, and the reason quotes it beside the
  // record's real sum.
  badSum[4] ^= 1;
  std::vector<std::uint8_t> longer = FileOf(filled);
  longer.push_back(0);
  std::vector<std::uint8_t> shorter = FileOf(filled);
  shorter.pop_back();
  const std::int32_t sum = CalRecordChecksum(filled);
  const auto with = [](std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    return TwoPointCal{x1, y1, x2, y2, MakeCalDeviceId(1600, 900)};
  };
  const TwoPointCal past16 = with(70000, 0x0FED, 0xF00D, 0x7A);
  const TwoPointCal negative = with(0x0123, 0x0FED, 0xF00D, -5);
  // Equal x values (100, 100) put the corners in one column, and equal y values put them in one
  // row. Identical corners must be reported as a column.
  const TwoPointCal column = with(100, 200, 100, 900);
  const TwoPointCal same = with(100, 200, 100, 200);
  const TwoPointCal row = with(100, 200, 900, 200);
  const Case cases[] = {
      {"version 2", version2, ERR_CAL_FILE_FORMAT, false,
       "version 2; a calibration file has version 1"},
      {"wrong checksum: the record is filled to be shown", badSum, ERR_CAL_FILE_FORMAT, true,
       "checksum " + std::to_string(sum ^ 1) + " does not match the record, whose sum is " +
           std::to_string(sum)},
      {"empty", {}, ERR_CAL_FILE_FORMAT, false, "0 bytes; a calibration file has 56"},
      {"only the version",
       {1, 0, 0, 0},
       ERR_CAL_FILE_FORMAT,
       false,
       "4 bytes; a calibration file has 56"},
      {"one byte short", shorter, ERR_CAL_FILE_FORMAT, false,
       "55 bytes; a calibration file has 56"},
      {"one byte more", longer, ERR_CAL_FILE_FORMAT, false, "57 bytes; a calibration file has 56"},
      // Whole and checked, but no record the frame can take: shown, never sent.
      {"a value past 16 bits", FileOf(past16), ERR_CAL_FILE_FORMAT, true,
       "x1 = 70000 does not fit the 16 bits the frame takes (0 to 65535)"},
      {"a value below 0", FileOf(negative), ERR_CAL_FILE_FORMAT, true,
       "y2 = -5 does not fit the 16 bits the frame takes (0 to 65535)"},
      {"corners in one column", FileOf(column), ERR_CAL_FILE_FORMAT, true,
       "its corners (100, 200) and (100, 900) lie on one column: the frame cannot map between "
       "them"},
      {"corners that coincide", FileOf(same), ERR_CAL_FILE_FORMAT, true,
       "its corners (100, 200) and (100, 200) lie on one column: the frame cannot map between "
       "them"},
      {"corners in one row", FileOf(row), ERR_CAL_FILE_FORMAT, true,
       "its corners (100, 200) and (900, 200) lie on one row: the frame cannot map between them"},
  };
  for (const Case& c : cases) {
    const std::string path = Path("bad.cdat");
    WriteBytes(path, c.bytes);
    // out starts with values that no case decodes to, so before catches any write.
    TwoPointCal out{1, 2, 3, 4, {u'z'}};
    const TwoPointCal before = out;
    std::string reason;
    EXPECT_EQ(LoadCalFile(path, out, &reason), c.result) << c.what;
    EXPECT_EQ(reason, path + ": " + c.reason) << c.what;
    if (c.recordFromFile) {
      EXPECT_EQ(out, DecodedRecord(c.bytes)) << c.what;
    } else {
      EXPECT_EQ(out, before) << c.what;
    }
  }
}

TEST_F(CalFileTest, OnlyRegularFilesAreOpened) {
  const std::string fifo = Path("pipe.cdat");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TwoPointCal out;
  // A FIFO with no writer would block a plain open for ever.
  std::string reason;
  // The reason is the path followed by "not a regular file" rather than a system error text.
  EXPECT_EQ(LoadCalFile(fifo, out, &reason), ERR_CAL_FILE_OPEN);
  EXPECT_EQ(reason, fifo + ": not a regular file");
  // A directory and an empty path are refused with the same code.
  EXPECT_EQ(LoadCalFile(dir_.string(), out), ERR_CAL_FILE_OPEN);
  EXPECT_EQ(LoadCalFile(Path("missing.cdat"), out, &reason), ERR_CAL_FILE_OPEN);
  // For a missing file the reason is the path followed by the system's error text.
  EXPECT_EQ(reason, Path("missing.cdat") + ": No such file or directory");
  EXPECT_EQ(LoadCalFile("", out), ERR_CAL_FILE_OPEN);
}

TEST_F(CalFileTest, SaveReplacesAWholeFileOrLeavesEverythingAsItWas) {
  const std::string path = Path("old.cdat");
  // A 100-byte old file is replaced whole, leaving exactly the 56 new bytes.
  WriteBytes(path, std::vector<std::uint8_t>(100, 0x55));
  ASSERT_EQ(SaveCalFile(path, Sample()), kOk);
  EXPECT_EQ(ReadBytes(path), FileOf(Sample()));

  // Targets that cannot take the file: nothing is left behind.
  const std::string sub = Path("folder.cdat");
  fs::create_directory(sub);
  // A directory at the target path is refused and stays a directory.
  EXPECT_EQ(SaveCalFile(sub, Sample()), ERR_CAL_FILE_OPEN);
  EXPECT_TRUE(fs::is_directory(sub));
  std::string reason;
  EXPECT_EQ(SaveCalFile(Path("no/such/dir/x.cdat"), Sample(), &reason), ERR_CAL_FILE_OPEN);
  EXPECT_EQ(reason, Path("no/such/dir/x.cdat") + ": No such file or directory");
  EXPECT_EQ(SaveCalFile("", Sample()), ERR_CAL_FILE_OPEN);
  // Only the two entries made here remain, so the failed saves left no temporary file behind.
  std::vector<std::string> names = Entries();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"folder.cdat", "old.cdat"}));
}

TEST_F(CalFileTest, WriteErrorGivesOpenErrorAndKeepsTheOldFile) {
  const std::string path = Path("kept.cdat");
  const std::vector<std::uint8_t> old(56, 0x11);
  WriteBytes(path, old);
  // A file size limit below 56 bytes makes the write fail part-way, as a full disk does.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // 20 bytes lets the write start but not reach 56.
  small.rlim_cur = 20;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int r = SaveCalFile(path, Sample());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(r, ERR_CAL_FILE_OPEN);
  // The old file's 56 bytes are unchanged, and it is the only entry left.
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_EQ(Entries(), std::vector<std::string>{"kept.cdat"});
}

TEST_F(CalFileTest, SavedFileHasThePlainCreateMode) {
  // 0644 is the create mode 0666 masked by umask 022. The old umask is restored right after the
  // save.
  const mode_t old = ::umask(022);
  const std::string path = Path("mode.cdat");
  ASSERT_EQ(SaveCalFile(path, Sample()), kOk);
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

}  // namespace
}  // namespace ostrel
