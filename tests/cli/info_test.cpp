// `info` and `bootloader` on the virtual frame: the home page's table as text and as JSON, the
// download request of a frame that waits in its boot loader, and the boot loader's identity.
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace ostrel::clitest {
namespace {

using nlohmann::json;

struct InfoCase {
  const char* profile;
  bool factoryTime;  // the row exists from firmware 4400 on
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the parameter,
// so a failing instance names its profile (for example 4204) instead of a dump of the struct's
// bytes.
void PrintTo(const InfoCase& c, std::ostream* os) {
  *os << c.profile;
}

// Each TEST_P below runs once for each InfoCase listed in INSTANTIATE_TEST_SUITE_P, on the CliTest
// fixture that starts the tool as a child process.
class InfoTableTest : public CliTest, public ::testing::WithParamInterface<InfoCase> {};

// The JSON row labels in order. The empty label between "Board Pin" and "VID&PID" is the row that
// the text table prints, unlabelled, as the Y boards. "Factory Time" goes last only when asked
// for, so 4099 gives eight labels and 4401 gives nine.
std::vector<std::string> ExpectedLabels(bool factoryTime) {
  std::vector<std::string> labels{"Model",     "Version", "CheckSum", "MAX Point",
                                  "Board Pin", "",        "VID&PID",  "Bulid Time"};
  if (factoryTime) labels.push_back("Factory Time");
  return labels;
}

TEST_P(InfoTableTest, TextTableHasTheRowsOfTheFirmware) {
  const InfoCase c = GetParam();
  const ChildResult r = Ostrel({"--frame", std::string("virtual:") + c.profile, "info"});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_EQ(r.err, "");
  const auto lines = Lines(r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Device Information");

  // Every row in order; the Y boards sit on the line under "Board Pin", without a label.
  std::size_t at = 0;
  // Each search starts at the previous match, so a label that appears only before an earlier one
  // counts as missing, and the rows must come in this order.
  for (const char* want : {"Model", "Version", "Board Pin", "[Y:", "VID&PID", "Bulid Time"}) {
    const auto next = r.out.find(want, at);
    ASSERT_NE(next, std::string::npos) << want << " missing or out of order\n" << r.out;
    at = next;
  }
  // The X boards share the "Board Pin" line, while the Y boards take the next line, which must end
  // with the closing bracket.
  EXPECT_NE(LineStarting(r.out, "Board Pin").find("[X:"), std::string::npos) << r.out;
  EXPECT_EQ(LineStarting(r.out, "[Y:").back(), ']') << r.out;
  EXPECT_NE(LineStarting(r.out, "Version").find(c.profile), std::string::npos) << r.out;
  // The row's presence must equal the flag both ways: 4401 must show it, and 4099 and 4204 must
  // not.
  EXPECT_EQ(r.out.find("Factory Time") != std::string::npos, c.factoryTime) << r.out;
  if (c.factoryTime) {
    EXPECT_GT(r.out.find("Factory Time"), r.out.find("Bulid Time"));
  }
  // A frame that runs its application must not print the boot loader's request for a download.
  EXPECT_EQ(r.out.find("Need to download"), std::string::npos);
}

TEST_P(InfoTableTest, JsonCarriesTheSameRows) {
  const InfoCase c = GetParam();
  const std::string frame = std::string("virtual:") + c.profile;
  // The text run comes first so that each JSON value can be looked up in what the table printed.
  const ChildResult text = Ostrel({"--frame", frame, "info"});
  const ChildResult r = Ostrel({"--frame", frame, "info", "--json"});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  // With a null callback and exceptions turned off, bad output parses to a discarded value instead
  // of throwing, so the assertion below can print the output.
  const json j = json::parse(r.out, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << r.out;
  // The default is false, so a missing key fails just as a false value does.
  EXPECT_EQ(j.value("connected", false), true);
  ASSERT_TRUE(j.contains("rows") && j["rows"].is_array()) << r.out;

  std::vector<std::string> labels;
  for (const json& row : j["rows"]) {
    labels.push_back(row.at("label").get<std::string>());
    // Each value is what the text table shows in the row.
    const std::string value = row.at("value").get<std::string>();
    // This is only a substring check: the value may sit anywhere in the text, not only on its own
    // row.
    EXPECT_NE(text.out.find(value), std::string::npos) << value;
  }
  EXPECT_EQ(labels, ExpectedLabels(c.factoryTime));
  // The profile's text read as a number, for example "4401" becomes 4401.
  EXPECT_EQ(j.at("info").at("versionNumber").get<int>(), std::stoi(c.profile));
}

// The lambda names the instances Firmware4401, Firmware4099 and Firmware4204.
INSTANTIATE_TEST_SUITE_P(Cli, InfoTableTest,
                         ::testing::Values(InfoCase{"4401", true}, InfoCase{"4099", false},
                                           InfoCase{"4204", false}),
                         [](const auto& p) { return std::string("Firmware") + p.param.profile; });

// In the boot loader, `info` still prints the table's header and its Model, Version and VID&PID
// rows, but it ends with status 1, shows the download request, and has no "Bulid Time" row.
TEST_F(CliTest, InfoOfFrameInItsBootLoaderAsksForADownload) {
  const ChildResult r = Ostrel({"--frame", "virtual:bootloader", "info"});
  EXPECT_EQ(r.exitCode, 1) << Show(r);
  EXPECT_EQ(Lines(r.out).at(0), "Device Information") << Show(r);
  EXPECT_NE(LineStarting(r.out, "Model").find("BootLoader"), std::string::npos) << r.out;
  EXPECT_NE(LineStarting(r.out, "Version").find("1809"), std::string::npos) << r.out;
  EXPECT_NE(LineStarting(r.out, "VID&PID").find("FFFF"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Need to download firmware program !!!"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Bulid Time"), std::string::npos) << r.out;

  const ChildResult j = Ostrel({"--frame", "virtual:bootloader", "info", "--json"});
  EXPECT_EQ(j.exitCode, 1) << Show(j);
  const json doc = json::parse(j.out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << j.out;
  // The default is true, so a missing key fails here.
  EXPECT_EQ(doc.value("connected", true), false);
  EXPECT_EQ(doc.value("bootLoader", false), true);
  EXPECT_EQ(doc.value("message", ""), "Need to download firmware program !!!");
}

TEST_F(CliTest, InfoWithoutAFrameFails) {
  // No server listens on this socket path, so the connection fails.
  const ChildResult r = Ostrel({"--frame", "socket:" + Path("nobody.sock"), "info"});
  EXPECT_EQ(r.exitCode, 1) << Show(r);
  EXPECT_EQ(r.out.find("Device Information"), std::string::npos) << r.out;
  ASSERT_EQ(Lines(r.err).size(), 1u) << Show(r);
  // rfind with position 0 returns 0 only when stderr starts with the prefix.
  EXPECT_EQ(r.err.rfind("ostrel: ", 0), 0u) << Show(r);
}

TEST_F(CliTest, BootloaderShowsTheLoadersIdentity) {
  const ChildResult r = Ostrel({"--frame", "virtual:bootloader", "bootloader"});
  EXPECT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_NE(LineStarting(r.out, "release").find("0x1809"), std::string::npos) << r.out;
  EXPECT_NE(LineStarting(r.out, "image size").find("262144"), std::string::npos) << r.out;

  const ChildResult j = Ostrel({"--frame", "virtual:bootloader", "bootloader", "--json"});
  EXPECT_EQ(j.exitCode, 0) << Show(j);
  const json doc = json::parse(j.out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << j.out;
  EXPECT_EQ(doc.value("bootLoader", false), true);
  EXPECT_EQ(doc.value("releaseNumber", 0), 0x1809);
  EXPECT_EQ(doc.value("productId", 0), 0xFFFF);
  EXPECT_EQ(doc.at("imageSizes"), json::array({262144}));
  EXPECT_EQ(doc.value("lengthBytes", 0), 3);
}

// A frame that runs its application has no boot loader to answer.
TEST_F(CliTest, BootloaderOfRunningApplicationFails) {
  // Plain "virtual" names no profile and stands for a frame that runs its application.
  const ChildResult r = Ostrel({"--frame", "virtual", "bootloader"});
  EXPECT_EQ(r.exitCode, 1) << Show(r);
  EXPECT_EQ(r.out, "") << Show(r);
  ASSERT_EQ(Lines(r.err).size(), 1u) << Show(r);
  EXPECT_EQ(r.err.rfind("ostrel: ", 0), 0u) << Show(r);
}

}  // namespace
}  // namespace ostrel::clitest
