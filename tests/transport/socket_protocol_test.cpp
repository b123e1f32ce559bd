/*
 * Tests the hello line that names a device by vendor, product, release and path. ParseHelloLine
 * takes only the exact form: fixed field order, single spaces, lowercase 0x with one to four hex
 * digits, and at most one trailing newline. FormatHelloLine writes that form, and a parsed entry
 * has usage page 0. A formatted line must parse back even when its path could not be sent as it
 * is.
 */
#include "transport/socket_protocol.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

struct GoodLine {
  const char* line;
  std::uint16_t vendor, product, release;
  const char* path;
};

TEST(HelloLine, ParsesWellFormedLines) {
  // Hex digits may be of either case and fewer than four; the path runs to the end of the line, so
  // it may hold '=' and slashes.
  const GoodLine cases[] = {
      {"hid vendor=0x1101 product=0x0001 release=0x4401 path=vf0", 0x1101, 0x0001, 0x4401, "vf0"},
      {"hid vendor=0x1101 product=0x0001 release=0x4401 path=vf0\n", 0x1101, 0x0001, 0x4401, "vf0"},
      {"hid vendor=0x1101 product=0xFFFF release=0xabCD path=loader", 0x1101, 0xFFFF, 0xABCD,
       "loader"},
      {"hid vendor=0x1 product=0x0 release=0x10 path=/run/ostrel/frame-1", 0x0001, 0x0000, 0x0010,
       "/run/ostrel/frame-1"},
      {"hid vendor=0x1101 product=0x0001 release=0x4401 path=a=b", 0x1101, 0x0001, 0x4401, "a=b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto entry = ParseHelloLine(c.line);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->vendorId, c.vendor);
    EXPECT_EQ(entry->productId, c.product);
    EXPECT_EQ(entry->releaseNumber, c.release);
    EXPECT_EQ(entry->path, c.path);
    EXPECT_EQ(entry->usagePage, 0);
  }
}

TEST(HelloLine, RejectsEverythingElse) {
  // Rejected: wrong keyword case, extra or missing spaces, a carriage return, a second newline, a
  // missing or empty path, whitespace or control bytes in the path, reordered or extra fields, and
  // numbers with no digits, five digits, a sign, a non-hex digit or an uppercase prefix. The NUL
  // row is built with an explicit length of 56, as a literal would end at the NUL.
  const std::string cases[] = {
      "",
      "\n",
      "hid",
      "hid ",
      "HID vendor=0x1101 product=0x0001 release=0x4401 path=vf0",
      " hid vendor=0x1101 product=0x0001 release=0x4401 path=vf0",
      "hid  vendor=0x1101 product=0x0001 release=0x4401 path=vf0",
      "hid vendor=0x1101 product=0x0001 release=0x4401 path=vf0 ",
      "hid vendor=0x1101 product=0x0001 release=0x4401 path=vf0\r\n",
      "hid vendor=0x1101 product=0x0001 release=0x4401 path=vf0\n\n",
      "hid vendor=0x1101 product=0x0001 release=0x4401",
      "hid vendor=0x1101 product=0x0001 release=0x4401 path=",
      "hid vendor=0x1101 product=0x0001 release=0x4401 path=a b",
      "hid vendor=0x1101 product=0x0001 release=0x4401 path=a\tb",
      "hid vendor=0x1101 product=0x0001 release=0x4401 path=vf0 extra=1",
      "hid product=0x0001 vendor=0x1101 release=0x4401 path=vf0",
      "hid vendor=1101 product=0x0001 release=0x4401 path=vf0",
      "hid vendor=0X1101 product=0x0001 release=0x4401 path=vf0",
      "hid vendor=0x product=0x0001 release=0x4401 path=vf0",
      "hid vendor=0x11011 product=0x0001 release=0x4401 path=vf0",
      "hid vendor=0x11g1 product=0x0001 release=0x4401 path=vf0",
      "hid vendor=-0x1 product=0x0001 release=0x4401 path=vf0",
      "hid vendor=0x-1 product=0x0001 release=0x4401 path=vf0",
      "hid vendor= 0x1101 product=0x0001 release=0x4401 path=vf0",
      "hid vendor:0x1101 product=0x0001 release=0x4401 path=vf0",
      std::string("hid vendor=0x1101 product=0x0001 release=0x4401 path=v\0f", 56),
      "hid vendor=0x1101 product=0x0001 release=0x4401 path=vf0\x7f",
  };
  for (const auto& line : cases) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(ParseHelloLine(line).has_value());
  }
}

TEST(HelloLine, FormatsWhatTheParserReads) {
  HidDeviceEntry entry;
  entry.vendorId = 0x1101;
  // 0x00ab checks that the formatter pads to four digits in lowercase.
  entry.productId = 0x00ab;
  entry.releaseNumber = 0x4401;
  entry.path = "/run/ostrel/vf";
  EXPECT_EQ(FormatHelloLine(entry),
            "hid vendor=0x1101 product=0x00ab release=0x4401 path=/run/ostrel/vf");

  const auto back = ParseHelloLine(FormatHelloLine(entry));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->vendorId, entry.vendorId);
  EXPECT_EQ(back->productId, entry.productId);
  EXPECT_EQ(back->releaseNumber, entry.releaseNumber);
  EXPECT_EQ(back->path, entry.path);
}

TEST(HelloLine, PathsThatCannotTravelStillGiveAReadableLine) {
  // None of these paths can appear in a valid line; the test asks only that the formatted line
  // parses with a non-empty path and the vendor kept, not that the path survives. The NUL string
  // needs its length, 5, as a literal would stop at the NUL.
  const std::string paths[] = {"", "my frame", "tab\there", std::string("nul\0x", 5)};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    HidDeviceEntry entry;
    entry.vendorId = 0x1101;
    entry.path = path;
    const auto back = ParseHelloLine(FormatHelloLine(entry));
    ASSERT_TRUE(back.has_value());
    EXPECT_FALSE(back->path.empty());
    EXPECT_EQ(back->vendorId, 0x1101);
  }
}

}  // namespace
}  // namespace ostrel
