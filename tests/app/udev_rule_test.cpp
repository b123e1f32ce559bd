// The installed udev rule: the seat's user gets the frame and its boot loader, nobody else
// gets anything.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/test_paths.h"

namespace {

// Reads the installed rule file from the source tree, dropping blank lines and lines starting with
// '#', so each element is one rule. EXPECT_TRUE rather than ASSERT lets a missing file come back
// as an empty list, which the callers then reject.
std::vector<std::string> RuleLines() {
  std::ifstream in(ostrel::testing::SourcePath("/udev/70-ostrel.rules"));
  EXPECT_TRUE(in.good());
  std::vector<std::string> rules;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    rules.push_back(line);
  }
  return rules;
}

// True when one rule names the subsystem and vendor 1101, and the product also matches. An empty
// product requires that the rule have no idProduct test at all, so it covers every product of the
// vendor. Otherwise the rule must match that exact product.
bool Covers(const std::vector<std::string>& rules, const std::string& subsystem,
            const std::string& product) {
  for (const auto& r : rules) {
    const bool subsystemMatches = r.find("SUBSYSTEM==\"" + subsystem + "\"") != std::string::npos;
    const bool vendorMatches = r.find("{idVendor}==\"1101\"") != std::string::npos;
    const bool productMatches =
        product.empty() ? r.find("idProduct") == std::string::npos
                        : r.find("{idProduct}==\"" + product + "\"") != std::string::npos;
    if (subsystemMatches && vendorMatches && productMatches) return true;
  }
  return false;
}

TEST(UdevRule, GivesTheSeatUserTheFrameAndItsBootLoader) {
  const auto rules = RuleLines();
  ASSERT_FALSE(rules.empty());
  EXPECT_TRUE(Covers(rules, "hidraw", ""));
  EXPECT_TRUE(Covers(rules, "hidraw", "ffff"));
  EXPECT_TRUE(Covers(rules, "usb", ""));
  EXPECT_TRUE(Covers(rules, "usb", "ffff"));
}

TEST(UdevRule, EveryRuleIsSeatAccessOnly) {
  // Captures the quoted value of each idVendor or idProduct test. Each value must be exactly four
  // lower-case hex digits.
  const std::regex hexValue(R"re(\{id(Vendor|Product)\}=="([^"]*)")re");
  const std::regex lowerHex("[0-9a-f]{4}");
  for (const auto& rule : RuleLines()) {
    SCOPED_TRACE(rule);
    // Access comes only through the uaccess tag, so no rule may set MODE, GROUP or OWNER.
    EXPECT_NE(rule.find("TAG+=\"uaccess\""), std::string::npos);
    EXPECT_EQ(rule.find("MODE"), std::string::npos);
    EXPECT_EQ(rule.find("GROUP"), std::string::npos);
    EXPECT_EQ(rule.find("OWNER"), std::string::npos);
    for (std::sregex_iterator it(rule.begin(), rule.end(), hexValue), end; it != end; ++it) {
      EXPECT_TRUE(std::regex_match((*it)[2].str(), lowerHex)) << (*it)[0];
    }
  }
}

}  // namespace
