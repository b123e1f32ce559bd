#include "simulation/record_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>

#include "sim_fixture.h"

namespace ostrel {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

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
  std::vector<std::uint8_t> bytes = Bytes(NumberedRecords(600));
  bytes.insert(bytes.end(), 30, 0xCC);  // a record cut off by the end of the recording
  WriteFile(path, bytes);

  RecordFile f;
  std::string error;
  ASSERT_TRUE(f.Open(path, &error)) << error;
  EXPECT_EQ(f.Records(), 600u);
  Report r{};
  for (int i = 0; i < 600; ++i) {
    ASSERT_TRUE(f.Read(static_cast<std::uint64_t>(i), r));
    ASSERT_EQ(r, Numbered(i)) << i;
  }
  for (int i = 599; i >= 0; --i) {
    ASSERT_TRUE(f.Read(static_cast<std::uint64_t>(i), r));
    ASSERT_EQ(r, Numbered(i)) << i;
  }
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
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    EXPECT_FALSE(f.IsOpen());
  }
}

TEST(ScanRecorder, WritesEveryReportAsReceived) {
  TempFolder dir;
  const std::string path = dir.File("data.dat");
  ScanRecorder rec;
  std::string error;
  ASSERT_TRUE(rec.Start(path, false, &error)) << error;
  const auto records = NumberedRecords(1000);  // several buffers' worth
  for (const Report& r : records) rec.Write(r);
  EXPECT_EQ(rec.RecordsWritten(), 1000u);
  EXPECT_FALSE(std::filesystem::exists(path)) << "in place only when finished";
  ASSERT_TRUE(rec.Finish(&error)) << error;
  EXPECT_EQ(ReadFile(path), Bytes(records));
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
  EXPECT_FALSE(rec.Start(path, false, &error));
  EXPECT_NE(error.find("already exists"), std::string::npos) << error;
  EXPECT_FALSE(rec.Recording());
  EXPECT_EQ(ReadFile(path), old);

  ASSERT_TRUE(rec.Start(path, true, &error)) << error;
  rec.Write(Numbered(40));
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
  WriteFile(path, {1, 2, 3});
  EXPECT_FALSE(rec.Finish(&error));
  EXPECT_EQ(ReadFile(path), (std::vector<std::uint8_t>{1, 2, 3}));
  // The recording is kept under the name the message gives.
  const auto at = error.find(dir.File("data.dat."));
  ASSERT_NE(at, std::string::npos) << error;
  const std::string kept = error.substr(at, error.find(',', at) - at);
  EXPECT_EQ(ReadFile(kept), Bytes({Numbered(1)}));
}

TEST(ScanRecorder, ATargetThatIsNoRegularFileIsRefused) {
  TempFolder dir;
  std::filesystem::create_directory(dir.File("data.dat"));
  ScanRecorder rec;
  std::string error;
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
  rec.Abandon();
  EXPECT_TRUE(dir.Names().empty());
}

TEST(ScanRecorder, ARecordingCutShortIsStillPutInPlace) {
  TempFolder dir;
  const std::string path = dir.File("data.dat");
  {
    ScanRecorder rec;
    std::string error;
    ASSERT_TRUE(rec.Start(path, false, &error)) << error;
    for (const Report& r : NumberedRecords(70)) rec.Write(r);
  }
  EXPECT_EQ(ReadFile(path), Bytes(NumberedRecords(70)));
}

TEST(ScanRecorder, AFailedWriteKeepsTheWholeRecordsBeforeIt) {
  TempFolder dir;
  const std::string path = dir.File("data.dat");
  // Files of this process may grow to 100 records and 10 bytes.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &previous);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 100 * kReportSize + 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

  ScanRecorder rec;
  std::string error;
  const bool started = rec.Start(path, false, &error);
  for (const Report& r : NumberedRecords(300)) rec.Write(r);
  const bool finished = rec.Finish(&error);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::sigaction(SIGXFSZ, &previous, nullptr);

  ASSERT_TRUE(started);
  EXPECT_FALSE(finished);
  EXPECT_NE(error.find("stopped after 100 records"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(path), Bytes(NumberedRecords(100)));
}

}  // namespace
}  // namespace ostrel
