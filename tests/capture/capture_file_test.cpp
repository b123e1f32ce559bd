// Writing a capture: the old file stays until the new one has begun, every packet is on disk as
// soon as it is written, and a write that fails (a full disk) leaves a file of whole packets and
// says after which one it stopped.
#include "capture/capture_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "capture/capture_reader.h"
#include "support/image_files.h"
#include "wireshark_tools.h"

namespace ostrel::capture {
namespace {

namespace fs = std::filesystem;
using ostrel::testing::TempDir;

constexpr std::size_t kFileHeader = 24;
constexpr std::size_t kRecordHeader = 16;
constexpr std::size_t kPacketBytes = kRecordHeader + kUsbmonHeaderSize + 64;

UsbmonHeader Report(std::uint32_t n) {
  UsbmonHeader h;
  h.id = 0xffff'0000'0000'0000 + n;
  h.event = UrbEvent::kComplete;
  h.endpoint = 0x81;
  h.device = 2;
  h.bus = 1;
  h.seconds = 1'700'000'000;
  h.microseconds = static_cast<std::int32_t>(n);
  h.length = 64;
  h.captured = 64;
  return h;
}

std::array<std::uint8_t, 64> Data(std::uint32_t n) {
  std::array<std::uint8_t, 64> d{};
  d[0] = 0xFD;
  d[1] = static_cast<std::uint8_t>(n);
  return d;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(CaptureFile, TheOldFileStaysUntilTheNewOneHasBegun) {
  TempDir dir;
  const std::string path = dir.File("run.pcap");
  std::ofstream(path) << "the old capture";
  ::chmod(path.c_str(), 0640);

  std::string error;
  EXPECT_FALSE(CaptureFile::Create(dir.File("no/such/dir/run.pcap"), &error));
  EXPECT_NE(error.find("no/such/dir/run.pcap"), std::string::npos) << error;
  EXPECT_EQ(Contents(path), "the old capture");

  auto file = CaptureFile::Create(path, &error);
  ASSERT_TRUE(file) << error;
  // Begun: the header is in place and the old bytes are gone, before any packet or the close.
  EXPECT_EQ(fs::file_size(path), kFileHeader);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(file->Write(Report(1), Data(1)));
  // Each packet is written through at once: a tool killed now leaves it readable.
  CaptureContents read;
  ASSERT_TRUE(ReadCaptureFile(path, read, &error)) << error;
  EXPECT_EQ(read.total, 1u);
  EXPECT_TRUE(file->Close());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
      << "no temporary file is left";
}

TEST(CaptureFile, WhatIsNoRegularFileIsRefused) {
  TempDir dir;
  const std::string fifo = dir.File("fifo.pcap");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/null"), dir.Path()}) {
    std::string error;
    EXPECT_FALSE(CaptureFile::Create(path, &error)) << path;
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  }
}

// In a child whose files may not grow past `limit` bytes, as on a full disk: how many packets
// were written and the line that said where writing stopped.
std::pair<int, std::string> WriteUntilFull(const std::string& path, std::size_t limit) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {-1, "pipe"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    rlimit r{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &r);
    std::string error;
    auto file = CaptureFile::Create(path, &error);
    int written = 0;
    while (file && file->Write(Report(static_cast<std::uint32_t>(written)), Data(1))) ++written;
    if (file) error = file->Error();
    const ssize_t n = ::write(pipeFds[1], error.data(), error.size());
    ::_exit(n >= 0 ? written : 255);
  }
  ::close(pipeFds[1]);
  std::string said;
  char buf[512];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
    said.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, said};
}

TEST(CaptureFile, AFullDiskLeavesWholePacketsAndSaysWhereItStopped) {
  TempDir dir;
  const std::string path = dir.File("full.pcap");
  // Room for the header, five packets and part of a sixth.
  const auto [written, said] = WriteUntilFull(path, kFileHeader + 5 * kPacketBytes + 40);
  ASSERT_EQ(written, 5) << said;
  EXPECT_EQ(said, path + ": stopped writing after packet 5: File too large");
  EXPECT_EQ(fs::file_size(path), kFileHeader + 5 * kPacketBytes) << "cut back to packet 5";
  CaptureContents read;
  std::string error;
  ASSERT_TRUE(ReadCaptureFile(path, read, &error)) << error;
  EXPECT_EQ(read.total, 5u);
  EXPECT_TRUE(read.cutOff.empty()) << read.cutOff;
  EXPECT_EQ(testing::TsharkFields(path, {"frame.number"}).size(), 5u);
}

TEST(CaptureReader, AFileCutInAPacketKeepsThePacketsBeforeIt) {
  TempDir dir;
  const std::string path = dir.File("cut.pcap");
  {
    std::string error;
    auto file = CaptureFile::Create(path, &error);
    ASSERT_TRUE(file) << error;
    for (std::uint32_t n = 1; n <= 4; ++n) ASSERT_TRUE(file->Write(Report(n), Data(n)));
  }
  fs::resize_file(path, kFileHeader + 3 * kPacketBytes + 30);  // killed while packet 4 went out
  CaptureContents read;
  std::string error;
  ASSERT_TRUE(ReadCaptureFile(path, read, &error)) << error;
  EXPECT_EQ(read.total, 3u);
  ASSERT_EQ(read.packets.size(), 3u);
  EXPECT_EQ(read.packets[2].data[1], 3);
  EXPECT_EQ(read.cutOff, path + ": cut off in packet 4; the 3 before it are read");
}

}  // namespace
}  // namespace ostrel::capture
