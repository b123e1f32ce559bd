/*
 * Tests MakeSinglePathTransport, which wraps an inner transport and narrows it to one device path.
 * Listing keeps every inner entry with that path. Opening any other path fails with kNotFound
 * without reaching the inner transport. ScriptedTransport is the inner transport here, and its
 * OpenCount shows whether an open was passed through.
 */
#include "app/single_path_transport.h"

#include <gtest/gtest.h>

#include "transport/scripted_transport.h"

namespace ostrel {
namespace {

HidDeviceEntry Entry(const char* path, std::uint16_t page) {
  HidDeviceEntry e;
  e.path = path;
  e.vendorId = 0x1101;
  e.productId = 0x0001;
  e.usagePage = page;
  return e;
}

TEST(SinglePathTransport, SeesAndOpensOnlyItsPath) {
  auto inner = std::make_shared<ScriptedTransport>();
  inner->AddDevice(Entry("/dev/hidraw1", 0xFF00));
  inner->AddDevice(Entry("/dev/hidraw2", 0x000D));
  // Two entries share one path with different usage pages, and both must be kept.
  inner->AddDevice(Entry("/dev/hidraw2", 0xFF00));
  auto only = MakeSinglePathTransport(inner, "/dev/hidraw2");

  const auto entries = only->Enumerate();
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& e : entries) EXPECT_EQ(e.path, "/dev/hidraw2");

  const OpenResult other = only->Open("/dev/hidraw1");
  EXPECT_EQ(other.handle, nullptr);
  EXPECT_EQ(other.error, OpenError::kNotFound);
  EXPECT_FALSE(other.message.empty());
  // The refused open never reached the inner transport.
  EXPECT_EQ(inner->OpenCount(), 0);

  EXPECT_NE(only->Open("/dev/hidraw2").handle, nullptr);
  EXPECT_EQ(inner->OpenCount(), 1);
  // Describe is the inner description followed by the path after a colon.
  EXPECT_EQ(only->Describe(), "scripted:/dev/hidraw2");
}

TEST(SinglePathTransport, AbsentPathListsNothing) {
  auto inner = std::make_shared<ScriptedTransport>();
  inner->AddDevice(Entry("/dev/hidraw1", 0xFF00));
  // A path the inner transport does not list gives an empty list.
  EXPECT_TRUE(MakeSinglePathTransport(inner, "/dev/hidraw9")->Enumerate().empty());
}

}  // namespace
}  // namespace ostrel
