/*
 * Tests the hidapi-backed transport on the machine it runs on. Its enumeration must match
 * hid_enumerate path for path. Opening a path that is no usable hidraw node must return no handle,
 * a classified error and a message. A local TempDir makes files of exact modes for these cases.
 */
#include "transport/hidapi_transport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <hidapi/hidapi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ostrel {
namespace {

class TempDir {
 public:
  TempDir() {
    char dir[] = "/tmp/ostrel-hidapi-test-XXXXXX";
    EXPECT_NE(::mkdtemp(dir), nullptr);
    path_ = dir;
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Creates an empty file; the chmod after open gives the exact mode, which open alone would
  // narrow by the umask.
  std::string File(const char* name, mode_t mode) const {
    const std::string file = path_ + "/" + name;
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, mode);
    EXPECT_GE(fd, 0);
    ::close(fd);
    ::chmod(file.c_str(), mode);
    return file;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(HidapiTransport, EnumerationIsWhatHidapiLists) {
  auto transport = MakeHidapiTransport();
  EXPECT_EQ(transport->Describe(), "hid");
  const auto entries = transport->Enumerate();

  std::vector<std::string> expected;
  // Vendor and product 0 list every device; entries without a path are skipped, so the transport
  // must skip them too and keep hidapi's order.
  hid_device_info* list = hid_enumerate(0, 0);
  for (const hid_device_info* info = list; info != nullptr; info = info->next) {
    if (info->path != nullptr) expected.push_back(info->path);
  }
  hid_free_enumeration(list);

  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].path, expected[i]);
}

TEST(HidapiTransport, OpenFailuresAreReportedNotFatal) {
  TempDir dir;
  ::mkfifo((dir.path() + "/fifo").c_str(), 0600);
  struct Case {
    std::string path;
    OpenError error;
  };
  // hidapi itself crashes on a path that opens but is not a hidraw node, so these must be
  // caught before it sees them.
  const Case cases[] = {
      {dir.path() + "/no-such-node", OpenError::kNotFound},
      {"", OpenError::kNotFound},
      {dir.path(), OpenError::kFailed},
      {dir.File("regular", 0600), OpenError::kFailed},
      {dir.path() + "/fifo", OpenError::kFailed},
      {"/dev/null", OpenError::kFailed},
  };
  auto transport = MakeHidapiTransport();
  // A missing node or an empty path counts as not found; a directory, a regular file, a FIFO and
  // /dev/null exist but are no hidraw nodes, so they are plain failures.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const OpenResult opened = transport->Open(c.path);
    EXPECT_EQ(opened.handle, nullptr);
    EXPECT_EQ(opened.error, c.error);
    EXPECT_FALSE(opened.message.empty());
  }
}

TEST(HidapiTransport, NodeTheUserMayNotOpenIsPermissionDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root opens every file";
  TempDir dir;
  const std::string node = dir.File("hidraw0", 0600);
  // With no permission on the directory the node inside cannot be reached, which must come back as
  // permission denied.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0), 0);
  const OpenResult opened = MakeHidapiTransport()->Open(node);
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(opened.error, OpenError::kPermissionDenied);
  EXPECT_FALSE(opened.message.empty());
}

}  // namespace
}  // namespace ostrel
