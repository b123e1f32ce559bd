/*
 * Tests SelectCandidates, which turns the HID listing (one entry per collection, often several per
 * device path) into at most one candidate per path, in order of first listing. The table test runs
 * each row and compares the candidates with the expected path, usage page and usage. The second
 * test checks that a candidate keeps its entries' ids, release and interface. The rows fix the
 * rules: a vendor-defined page from 0xFF00 up wins wherever it is listed, a path without
 * collection information is kept, and the boot loader (product 0xFFFF) is kept even without a
 * vendor collection.
 */
#include "transport/frame_selection.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// Builds one listing entry with interface 0 always and vendor 0x1101, release 0x4401 by default,
// so a row states only what it varies.
HidDeviceEntry Entry(const char* path, std::uint16_t product, std::uint16_t page,
                     std::uint16_t usage, std::uint16_t vendor = 0x1101,
                     std::uint16_t release = 0x4401) {
  HidDeviceEntry e;
  e.path = path;
  e.vendorId = vendor;
  e.productId = product;
  e.releaseNumber = release;
  e.usagePage = page;
  e.usage = usage;
  e.interfaceNumber = 0;
  return e;
}

// One expected candidate: its path and the collection chosen for it, by page and usage.
struct Chosen {
  const char* path;
  std::uint16_t page, usage;
};

// A row of the table; its name goes into the trace so that a failure names the row.
struct Case {
  const char* name;
  std::vector<HidDeviceEntry> all;
  std::vector<Chosen> expected;
};

// For product 0x0001 a finger (0x0D/0x22) and a pointer (0x01/0x01) sit inside the collection
// before them and are not counted. So touch screen, mouse and then 0x0C/0x01 make the consumer
// collection the third top-level one, which is expected, while two top-level collections give
// nothing.
TEST(SelectCandidates, Table) {
  const Case cases[] = {
      {"nothing listed", {}, {}},
      {"boot loader without a vendor collection",
       {Entry("/dev/hidraw0", 0xFFFF, 0x01, 0x02), Entry("/dev/hidraw0", 0xFFFF, 0x01, 0x01)},
       {{"/dev/hidraw0", 0x01, 0x02}}},
      {"boot loader prefers its vendor collection",
       {Entry("/dev/hidraw0", 0xFFFF, 0x01, 0x02), Entry("/dev/hidraw0", 0xFFFF, 0xFF00, 0x01)},
       {{"/dev/hidraw0", 0xFF00, 0x01}}},
      {"keyboard and mouse only",
       {Entry("/dev/hidraw1", 0x0002, 0x01, 0x06, 0x046D),
        Entry("/dev/hidraw1", 0x0002, 0x01, 0x02, 0x046D),
        Entry("/dev/hidraw1", 0x0002, 0x01, 0x01, 0x046D),
        Entry("/dev/hidraw1", 0x0002, 0x01, 0x01, 0x046D)},
       {}},
      {"touch screen fingers and mouse pointer are not top-level collections",
       {Entry("/dev/hidraw2", 0x0001, 0x0D, 0x04), Entry("/dev/hidraw2", 0x0001, 0x0D, 0x22),
        Entry("/dev/hidraw2", 0x0001, 0x0D, 0x22), Entry("/dev/hidraw2", 0x0001, 0x01, 0x02),
        Entry("/dev/hidraw2", 0x0001, 0x01, 0x01)},
       {}},
      {"the third top-level collection is the command collection",
       {Entry("/dev/hidraw2", 0x0001, 0x0D, 0x04), Entry("/dev/hidraw2", 0x0001, 0x0D, 0x22),
        Entry("/dev/hidraw2", 0x0001, 0x01, 0x02), Entry("/dev/hidraw2", 0x0001, 0x01, 0x01),
        Entry("/dev/hidraw2", 0x0001, 0x0C, 0x01), Entry("/dev/hidraw2", 0x0001, 0x01, 0x06)},
       {{"/dev/hidraw2", 0x0C, 0x01}}},
      {"vendor-defined collection, wherever it is listed",
       {Entry("/dev/hidraw3", 0x0001, 0x0D, 0x04), Entry("/dev/hidraw3", 0x0001, 0xFFA0, 0x01)},
       {{"/dev/hidraw3", 0xFFA0, 0x01}}},
      {"a page just below the vendor range is not vendor-defined",
       {Entry("/dev/hidraw3", 0x0001, 0xFEFF, 0x01), Entry("/dev/hidraw3", 0x0001, 0x0D, 0x04)},
       {}},
      {"no collection information at all",
       {Entry("/dev/hidraw4", 0x0001, 0, 0)},
       {{"/dev/hidraw4", 0, 0}}},
      {"duplicates of one path give one candidate",
       {Entry("/dev/hidraw5", 0x0001, 0xFF00, 0x01), Entry("/dev/hidraw5", 0x0001, 0xFF00, 0x01),
        Entry("/dev/hidraw5", 0x0001, 0xFF00, 0x02), Entry("/dev/hidraw5", 0x0001, 0, 0)},
       {{"/dev/hidraw5", 0xFF00, 0x01}}},
      {"repeats of one top-level collection count once",
       {Entry("/dev/hidraw6", 0x0001, 0x01, 0x02), Entry("/dev/hidraw6", 0x0001, 0x01, 0x02),
        Entry("/dev/hidraw6", 0x0001, 0x01, 0x02), Entry("/dev/hidraw6", 0x0001, 0x0D, 0x04)},
       {}},
      {"order of first listing kept, rejected paths dropped",
       {Entry("/dev/hidraw9", 0x0001, 0, 0), Entry("/dev/hidraw1", 0x0002, 0x01, 0x06),
        Entry("/dev/hidraw3", 0xFFFF, 0x01, 0x02), Entry("/dev/hidraw1", 0x0002, 0x01, 0x02),
        Entry("/dev/hidraw9", 0x0001, 0, 0), Entry("/dev/hidraw2", 0x0001, 0xFF00, 0x01)},
       {{"/dev/hidraw9", 0, 0}, {"/dev/hidraw3", 0x01, 0x02}, {"/dev/hidraw2", 0xFF00, 0x01}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = SelectCandidates(c.all);
    // ASSERT leaves the whole test on a size mismatch, so rows after a failing one go unchecked;
    // the index streamed into each EXPECT names the candidate.
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].path, c.expected[i].path) << i;
      EXPECT_EQ(got[i].usagePage, c.expected[i].page) << i;
      EXPECT_EQ(got[i].usage, c.expected[i].usage) << i;
    }
  }
}

// Vendor, release and interface all differ from Entry's defaults, so each check passes only if the
// field was carried from the listing.
TEST(SelectCandidates, CarriesThePathsIdsAndRelease) {
  std::vector<HidDeviceEntry> all = {Entry("/dev/hidraw7", 0x0042, 0x0D, 0x04, 0x2A2A, 0x1910),
                                     Entry("/dev/hidraw7", 0x0042, 0xFF00, 0x01, 0x2A2A, 0x1910)};
  // Set after Entry because Entry always writes interface 0.
  all[0].interfaceNumber = 2;
  all[1].interfaceNumber = 2;
  const auto got = SelectCandidates(all);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].vendorId, 0x2A2A);
  EXPECT_EQ(got[0].productId, 0x0042);
  EXPECT_EQ(got[0].releaseNumber, 0x1910);
  EXPECT_EQ(got[0].interfaceNumber, 2);
}

}  // namespace
}  // namespace ostrel
