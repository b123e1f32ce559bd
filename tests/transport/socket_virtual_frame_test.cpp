// The socket client against the virtual frame's own server: what one process serves, another
// reaches as a frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include "transport/socket_transport.h"
#include "virtualframe/frame_server.h"
#include "virtualframe/virtual_frame.h"

namespace ostrel {
namespace {

// Before each test, starts a real virtual frame server on a socket in a fresh temporary directory,
// and stops it afterwards. A failed Start fails SetUp with the server's error text.
class ServedFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/ostrel-served-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/frame";
    std::string error;
    ASSERT_TRUE(server_.Start(path_, &error)) << error;
  }
  void TearDown() override {
    // Stops the server before removing the directory.
    server_.Stop();
    ::rmdir(dir_.c_str());
  }

  // frame_ is declared before server_, so it already exists when server_ is built from it.
  std::shared_ptr<vf::VirtualFrame> frame_ = std::make_shared<vf::VirtualFrame>();
  vf::VirtualFrameServer server_{frame_};
  std::string dir_;
  std::string path_;
};

TEST_F(ServedFrame, ListedOpenedAndAnswering) {
  auto transport = MakeSocketTransport(path_);
  const auto entries = transport->Enumerate();
  ASSERT_EQ(entries.size(), 1u);
  // The socket entry must carry the same identity that the frame reports for its bus entry.
  const HidDeviceEntry bus = frame_->BusEntry();
  EXPECT_EQ(entries[0].vendorId, bus.vendorId);
  EXPECT_EQ(entries[0].productId, bus.productId);
  EXPECT_EQ(entries[0].releaseNumber, bus.releaseNumber);

  OpenResult opened = transport->Open(entries[0].path);
  ASSERT_NE(opened.handle, nullptr) << opened.message;
  Report query{};
  query[0] = kAppTarget;
  query[1] = 0xA3;
  query[2] = 0x00;
  ASSERT_TRUE(opened.handle->Write(query, std::chrono::milliseconds(400)));
  Report reply{};
  ASSERT_EQ(opened.handle->Read(reply), ReadResult::kReport);
  // The reply must echo 0xA3 in byte 1 and carry 0x80 in byte 2.
  EXPECT_EQ(reply[1], 0xA3);
  EXPECT_EQ(reply[2], 0x80);

  // Unplugging the frame ends the open connection, and afterwards the server offers nothing to
  // enumerate.
  frame_->Unplug();
  EXPECT_EQ(opened.handle->Read(reply), ReadResult::kGone);
  EXPECT_TRUE(transport->Enumerate().empty());
}

}  // namespace
}  // namespace ostrel
