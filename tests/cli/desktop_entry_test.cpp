// The desktop's menu entry for ostrel-test and its icon, as `cmake --install` puts them.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cli_fixture.h"
#include "support/test_paths.h"

namespace ostrel::clitest {
namespace {

namespace fs = std::filesystem;

// Source-tree copies of the entry and the icon; the install test checks the installed files byte
// for byte against these.
const std::string kEntry = ostrel::testing::SourcePath("/data/ostrel-test.desktop");
const std::string kIcon = ostrel::testing::SourcePath("/data/ostrel-test.png");

// Reads the whole file unchanged (binary mode); a file that cannot be opened gives an empty
// string, which the first test reports as a failure naming the path.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "KEY=value" of the [Desktop Entry] group, or "(missing)".
std::string EntryValue(const std::string& text, const std::string& key) {
  // LineStarting finds the line that begins with "Exec=", and the value is what follows the key
  // and its '=': "Exec=ostrel-test" with the 4-letter key gives substr(5), "ostrel-test". An
  // absent key shows up as "(missing)" in the failure rather than as an empty string.
  const std::string line = LineStarting(text, key + "=");
  return line.empty() ? "(missing)" : line.substr(key.size() + 1);
}

// Tries the three fixed directories in order and returns the first executable match; PATH is not
// searched, and an empty result makes the caller skip its test.
std::string Program(const std::string& name) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    if (::access((std::string(dir) + name).c_str(), X_OK) == 0) return dir + name;
  }
  return {};
}

TEST_F(CliTest, DesktopEntryStartsTheToolWithItsIcon) {
  const std::string entry = ReadAll(kEntry);
  ASSERT_FALSE(entry.empty()) << kEntry;
  // The group header must be the very first line of the file.
  EXPECT_EQ(Lines(entry).at(0), "[Desktop Entry]");
  EXPECT_EQ(EntryValue(entry, "Type"), "Application");
  EXPECT_EQ(EntryValue(entry, "Exec"), "ostrel-test");
  EXPECT_EQ(EntryValue(entry, "Icon"), "ostrel-test");
  // The whole value is compared, including the trailing ';'.
  EXPECT_EQ(EntryValue(entry, "Categories"), "Utility;HardwareSettings;");
  EXPECT_EQ(EntryValue(entry, "Terminal"), "false");

  // A 48 x 48 PNG (the size of the tool's icon picture): signature, then IHDR's width and
  // height, big-endian.
  const std::string png = ReadAll(kIcon);
  // 24 bytes hold the 8-byte signature, IHDR's 4-byte length and 4-byte type, then width and
  // height; this guards the substr and be32 reads below.
  ASSERT_GE(png.size(), 24u) << kIcon;
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  // Builds a value from four bytes, most significant first: 00 00 00 30 gives 0x30 = 48. The
  // unsigned char cast keeps bytes of 0x80 and above from sign-extending.
  const auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(png[at + i]);
    return v;
  };
  // Width sits at offset 16 and height at offset 20.
  EXPECT_EQ(be32(16), 48u);
  EXPECT_EQ(be32(20), 48u);
}

TEST_F(CliTest, DesktopEntryPassesTheValidator) {
  const std::string validator = Program("desktop-file-validate");
  if (validator.empty())
    GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
  // The validator checks the source entry, not an installed copy.
  const ChildResult r = RunChild({validator, kEntry}, Env(), kChildLimit);
  EXPECT_EQ(r.exitCode, 0) << Show(r);
  // Text containing "error" on either stream fails the test even when the exit status is 0.
  EXPECT_EQ((r.out + r.err).find("error"), std::string::npos) << Show(r);
}

TEST_F(CliTest, InstallPutsEntryAndIconWhereDesktopsLook) {
  const std::string cmake = Program("cmake");
  if (cmake.empty()) GTEST_SKIP() << "cmake is not on the usual paths";
  // The entry belongs to the desktop tool, which a build may leave out.
  const std::string cache = ReadAll(ostrel::testing::BinaryPath("/CMakeCache.txt"));
  if (cache.find("OSTREL_GUI:BOOL=ON") == std::string::npos) {
    GTEST_SKIP() << "the desktop tool is not built (OSTREL_GUI is off)";
  }
  const std::string root = Path("root");
  std::vector<std::string> env = Env();
  // DESTDIR stages the install under the test's own folder, so the /usr prefix lands in root/usr
  // instead of the system.
  env.push_back("DESTDIR=" + root);
  // Only the "desktop" component is installed, so only its files are checked.
  const ChildResult r = RunChild({cmake, "--install", ostrel::testing::BinaryDir(), "--prefix",
                                  "/usr", "--component", "desktop"},
                                 env, kChildLimit);
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  // The applications folder and the hicolor theme's 48x48 apps folder; the latter matches the icon
  // size checked above.
  const std::string entry = root + "/usr/share/applications/ostrel-test.desktop";
  const std::string icon = root + "/usr/share/icons/hicolor/48x48/apps/ostrel-test.png";
  EXPECT_EQ(ReadAll(entry), ReadAll(kEntry));
  EXPECT_EQ(ReadAll(icon), ReadAll(kIcon));
}

}  // namespace
}  // namespace ostrel::clitest
