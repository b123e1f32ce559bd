/*
 * Tests two parts of recording raw scan data. RecordFile opens a headerless file of 64-byte
 * reports, rejects files whose records do not look like scan data, and reads any whole record by
 * index. ScanRecorder collects reports while a run goes on and puts them at the target name only
 * when Finish succeeds. A refused target, Abandon, destruction without Finish or a failed write
 * all leave any earlier file at that name untouched, with no extra file beside it.
 */
#include "simulation/record_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "sim_fixture.h"

namespace ostrel {
namespace {

using testing::Bytes;
using testing::FrameEnd;
using testing::Levels;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// Gives every index its own record: 0xAA, then i as two little-endian bytes, and i * 7 truncated
// to a byte in the last byte. For example, i = 300 gives 0xAA, 0x2C, 0x01 and 2100 & 0xFF = 52. A
// read of the wrong index therefore fails the comparison.
Report Numbered(int i) {
  Report r =
      MakeReport({0xAA, static_cast<std::uint8_t>(i & 0xFF), static_cast<std::uint8_t>(i >> 8)});
  r[63] = static_cast<std::uint8_t>(i * 7);
  return r;
}

std::vector<Report> NumberedRecords(int n) {
  std::vector<Report> v;
  for (int i = 0; i < n; ++i) v.push_back(Numbered(i));
  return v;
}

TEST(RecordFile, ReadsWholeRecordsInBothDirections) {
  TempFolder dir;
  const std::string path = dir.File("data.dat");
  // The 599 numbered records and the one record after them make 600 whole records, 38400 bytes.
  std::vector<std::uint8_t> records = Bytes(NumberedRecords(599));
  const std::vector<std::uint8_t> end = Bytes({MakeReport({0xCC, 1})});
  records.insert(records.end(), end.begin(), end.end());
  std::vector<std::uint8_t> bytes = records;
  // The file is 38430 bytes, and 38430 / 64 rounds down to 600, so the 30 trailing bytes are not
  // counted as a record.
  bytes.insert(bytes.end(), 30, 0xCC);  // a record cut off by the end of the recording
  WriteFile(path, bytes);

  RecordFile f;
  std::string error;
  ASSERT_TRUE(f.Open(path, &error)) << error;
  EXPECT_EQ(f.Records(), 600u);
  Report r{};
  const auto expected = [](int i) { return i < 599 ? Numbered(i) : MakeReport({0xCC, 1}); };
  for (int i = 0; i < 600; ++i) {
    ASSERT_TRUE(f.Read(static_cast<std::uint64_t>(i), r));
    ASSERT_EQ(r, expected(i)) << i;
  }
  // Reading backwards shows that a read depends only on the index asked for, not on the record
  // read before it.
  for (int i = 599; i >= 0; --i) {
    ASSERT_TRUE(f.Read(static_cast<std::uint64_t>(i), r));
    ASSERT_EQ(r, expected(i)) << i;
  }
  // An index equal to the record count is out of range and fails.
  EXPECT_FALSE(f.Read(600, r));
}

TEST(RecordFile, OnlyARegularFileIsOpened) {
  TempFolder dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(dir.File("folder"));
  struct Case {
    std::string path;
    const char* says;
  };
  const Case cases[] = {
      {fifo, "not a regular file"},
      {dir.File("folder"), "not a regular file"},
      {dir.File("missing.dat"), "cannot open"},
  };
  for (const Case& c : cases) {
    RecordFile f;
    std::string error;
    EXPECT_FALSE(f.Open(c.path, &error)) << c.path;
    // The error gives both the reason and the path, and a failed Open leaves the file closed.
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    EXPECT_FALSE(f.IsOpen());
  }
}

// The records carry no header: a recording is told from other files by what its records hold,
// not just by byte 0 of each.
TEST(RecordFile, OtherFilesAreNoRecording) {
  TempFolder dir;
  // The fixed seed makes the noise the same on every run.
  std::mt19937 random(7);
  std::vector<std::uint8_t> noise(64 * 1024);
  for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(random());
  // A firmware image: a header that is mostly zeros, then a payload that looks random.
  std::vector<std::uint8_t> image(256 + noise.size(), 0);
  // This single nonzero byte lies in the second record, so the first record stays all zeros, which
  // gives the "record 1: 0x00" message.
  image[69] = 0x5A;
  std::copy(noise.begin(), noise.end(), image.begin() + 256);
  // Forty level records and one frame end make 41 records, which this test accepts as a recording.
  std::vector<Report> aFew(40, Levels(0, 70));
  aFew.push_back(FrameEnd());
  std::vector<Report> tooMany = aFew;
  // Five of the 41 records become kind 0x7E, and that is rejected. Replacing only one, as further
  // down, is accepted.
  for (int i = 0; i < 5; ++i) tooMany[static_cast<std::size_t>(i)] = MakeReport({0x7E});
  std::vector<Report> wellOff = aFew;
  // Offset kBeamTableSize is the first offset past the beam table. Index 3 appears as record 4
  // because the messages count records from 1.
  wellOff[3] = Levels(static_cast<int>(kBeamTableSize), 70);
  std::vector<Report> outlinesOff = aFew;
  // The offset bytes are little-endian: 0x2D + 0x0A * 256 = 2605.
  outlinesOff[3] = MakeReport({kRecordFrameOutlines, 0, 0x2D, 0x0A});  // offset 2605
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* says;
  };
  const Case cases[] = {
      {"random bytes", noise, "records are of no scan kind"},
      {"a firmware image", image, "records are of no scan kind (record 1: 0x00)"},
      {"less than a record", std::vector<std::uint8_t>(63, 0xCC), "holds no whole 64-byte record"},
      {"levels without a frame end", Bytes(std::vector<Report>(40, Levels(0, 70))),
       "none of its first 40 records ends a frame"},
      {"one record in eight of another kind", Bytes(tooMany),
       "5 of its first 41 records are of no scan kind (record 1: 0x7E)"},
      {"levels past every beam table", Bytes(wellOff), "record 4 puts beam values at offset 7000"},
      {"outlines past their table", Bytes(outlinesOff), "record 4 puts outlines at offset 2605"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("data.dat");
    WriteFile(path, c.bytes);
    RecordFile f;
    std::string error;
    EXPECT_FALSE(f.Open(path, &error));
    // Every rejection message starts with the path and this fixed text, so find must return 0.
    EXPECT_EQ(error.find(path + " is no recording of raw scan data: "), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  // A few reports of other kinds among the scan records, or only frame ends, are a recording.
  std::vector<Report> someOther = aFew;
  someOther[0] = MakeReport({0x7E});
  // Three frame ends with no level records still count as a recording.
  for (const std::vector<Report>& records : {someOther, std::vector<Report>(3, FrameEnd())}) {
    const std::string path = dir.File("data.dat");
    WriteFile(path, Bytes(records));
    RecordFile f;
    std::string error;
    EXPECT_TRUE(f.Open(path, &error)) << error;
  }
}

TEST(ScanRecorder, WritesEveryReportAsReceived) {
  TempFolder dir;
  const std::string path = dir.File("data.dat");
  ScanRecorder rec;
  std::string error;
  ASSERT_TRUE(rec.Start(path, false, &error)) << error;
  // Writing 1000 reports, 64000 bytes, shows that the order and the content survive however the
  // recorder buffers them.
  const auto records = NumberedRecords(1000);  // several buffers' worth
  for (const Report& r : records) rec.Write(r);
  EXPECT_EQ(rec.RecordsWritten(), 1000u);
  // Until Finish nothing exists at the target name, yet RecordsWritten already counts every
  // report.
  EXPECT_FALSE(std::filesystem::exists(path)) << "in place only when finished";
  ASSERT_TRUE(rec.Finish(&error)) << error;
  EXPECT_EQ(ReadFile(path), Bytes(records));
  // Only the target name is left, so nothing written on the way remains beside it.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"data.dat"});
  // A report delivered after the end is dropped.
  rec.Write(Numbered(5));
  EXPECT_EQ(ReadFile(path), Bytes(records));
}

TEST(ScanRecorder, AnExistingRecordingIsReplacedOnlyWhenAsked) {
  TempFolder dir;
  const std::string path = dir.File("data.dat");
  const std::vector<std::uint8_t> old = Bytes(NumberedRecords(3));
  WriteFile(path, old);

  ScanRecorder rec;
  std::string error;
  // Without permission to replace, Start refuses an existing file, is not recording afterwards and
  // leaves the file unchanged.
  EXPECT_FALSE(rec.Start(path, false, &error));
  EXPECT_NE(error.find("already exists"), std::string::npos) << error;
  EXPECT_FALSE(rec.Recording());
  EXPECT_EQ(ReadFile(path), old);

  ASSERT_TRUE(rec.Start(path, true, &error)) << error;
  rec.Write(Numbered(40));
  // Even with replacing allowed, the old content stays until Finish succeeds.
  EXPECT_EQ(ReadFile(path), old) << "the old recording stays until the new one is complete";
  ASSERT_TRUE(rec.Finish(&error)) << error;
  EXPECT_EQ(ReadFile(path), Bytes({Numbered(40)}));
}

TEST(ScanRecorder, ANameThatAppearsMeanwhileIsNotOverwritten) {
  TempFolder dir;
  const std::string path = dir.File("data.dat");
  ScanRecorder rec;
  std::string error;
  ASSERT_TRUE(rec.Start(path, false, &error)) << error;
  rec.Write(Numbered(1));
  // A file created at the target name after Start must survive. Finish fails, and the one report
  // written is given up.
  WriteFile(path, {1, 2, 3});
  EXPECT_FALSE(rec.Finish(&error));
  EXPECT_NE(error.find(path + " already exists and is kept"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(path), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"data.dat"}) << "no temporary file left";
}

TEST(ScanRecorder, ATargetThatIsNoRegularFileIsRefused) {
  TempFolder dir;
  std::filesystem::create_directory(dir.File("data.dat"));
  ScanRecorder rec;
  std::string error;
  // A directory at the target is refused even when replacing is allowed, and nothing is created.
  EXPECT_FALSE(rec.Start(dir.File("data.dat"), true, &error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"data.dat"});
}

TEST(ScanRecorder, AbandonLeavesNothingBehind) {
  TempFolder dir;
  ScanRecorder rec;
  std::string error;
  ASSERT_TRUE(rec.Start(dir.File("data.dat"), false, &error)) << error;
  rec.Write(Numbered(1));
  // Abandon after a write removes everything the recorder made.
  rec.Abandon();
  EXPECT_TRUE(dir.Names().empty());
}

TEST(ScanRecorder, ARecordingNeverFinishedLeavesNothing) {
  TempFolder dir;
  const std::string path = dir.File("data.dat");
  WriteFile(path, {7});
  {
    ScanRecorder rec;
    std::string error;
    ASSERT_TRUE(rec.Start(path, true, &error)) << error;
    // The recorder is destroyed here without Finish or Abandon. The old one-byte file must survive
    // and nothing else may remain.
    for (const Report& r : NumberedRecords(70)) rec.Write(r);
  }
  EXPECT_EQ(ReadFile(path), (std::vector<std::uint8_t>{7}));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"data.dat"});
}

// A disk that fills (here the file-size limit) never puts a cut recording over the old one.
TEST(ScanRecorder, AFailedWriteLeavesTheOldRecording) {
  TempFolder dir;
  const std::string path = dir.File("data.dat");
  const std::vector<std::uint8_t> old = Bytes(NumberedRecords(3));
  WriteFile(path, old);
  // Files of this process may grow to 100 records and 10 bytes.
  struct sigaction ignore {};
  struct sigaction previous {};
  // When the size limit is exceeded, the process would otherwise get SIGXFSZ. Ignoring it turns
  // the overflow into a failed write with "File too large".
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &previous);
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  rlimit small = before;
  // 100 * 64 + 10 = 6410 bytes. The 300 reports written below, 19200 bytes, cannot fit.
  small.rlim_cur = 100 * kReportSize + 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

  ScanRecorder rec;
  std::string error;
  const bool started = rec.Start(path, true, &error);
  for (const Report& r : NumberedRecords(300)) rec.Write(r);
  // The limit and the signal action are restored before any ASSERT can return early, so later
  // tests never run under them.
  const bool finished = rec.Finish(&error);
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::sigaction(SIGXFSZ, &previous, nullptr);

  ASSERT_TRUE(started);
  EXPECT_FALSE(finished);
  EXPECT_NE(error.find("File too large"), std::string::npos) << error;
  // The error gives the system reason and says that nothing was recorded, and the old three
  // records stay in place.
  EXPECT_NE(error.find("nothing recorded"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"data.dat"});
}

}  // namespace
}  // namespace ostrel
