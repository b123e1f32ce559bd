/*
 * Tests the --frame option from text to device. ParseFrameOption splits the text into a kind and
 * an argument. DefaultFrameOption reads the choice from an environment variable, with hid as the
 * fallback. MakeTransport builds a transport and, for virtual kinds only, the frame behind it. The
 * local Make helper chains parsing and building. The ProfileFile fixture writes a single
 * frame.json into a fresh temporary directory for profile and finger-script files.
 */
#include "app/frame_option.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "virtualframe/virtual_frame.h"
#include "virtualframe/virtual_profile.h"

namespace ostrel {
namespace {

using Kind = FrameChoice::Kind;

TEST(ParseFrameOption, AcceptsEveryForm) {
  struct Case {
    const char* text;
    Kind kind;
    const char* argument;
  };
  // Only the first colon splits the prefix from the argument, so "/dev/a:b" stays whole. Virtual
  // arguments like 4204 or bootloader are expected to be profile names. Those ending in .json (any
  // case) or containing a slash are expected to be files. Replay keeps its query text inside the
  // argument, and a "?" in a plain name is accepted too.
  const Case cases[] = {
      {"hid", Kind::kHid, ""},
      {"hid:/dev/hidraw3", Kind::kHidPath, "/dev/hidraw3"},
      {"hid:/dev/a:b", Kind::kHidPath, "/dev/a:b"},
      {"virtual", Kind::kVirtual, ""},
      {"virtual:4204", Kind::kVirtual, "4204"},
      {"virtual:bootloader", Kind::kVirtual, "bootloader"},
      {"virtual:my-frame.json", Kind::kVirtualFile, "my-frame.json"},
      {"virtual:MY.JSON", Kind::kVirtualFile, "MY.JSON"},
      {"virtual:profiles/frame", Kind::kVirtualFile, "profiles/frame"},
      {"socket:/run/user/1000/ostrel/frame", Kind::kSocket, "/run/user/1000/ostrel/frame"},
      {"socket:relative", Kind::kSocket, "relative"},
      {"replay:run.pcap", Kind::kReplay, "run.pcap"},
      {"replay:a.pcapng?device=3.7&window=4", Kind::kReplay, "a.pcapng?device=3.7&window=4"},
      {"replay:odd?name.pcap", Kind::kReplay, "odd?name.pcap"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const auto choice = ParseFrameOption(c.text, &error);
    ASSERT_TRUE(choice.has_value()) << error;
    EXPECT_EQ(choice->kind, c.kind);
    EXPECT_EQ(choice->argument, c.argument);
  }
}

TEST(ParseFrameOption, RejectsWithAReason) {
  // Prefixes are matched exactly and case-sensitively, with no trimming of spaces. A prefix with
  // an empty argument is refused. Replay query values are checked rather than passed through: each
  // of the last four forms must fail with a message.
  const char* cases[] = {
      "",
      "HID",
      "usb",
      "hid:",
      "virtual:",
      "socket",
      "socket:",
      " hid",
      "hid ",
      "virtualframe",
      "sockets:/x",
      ":hid",
      "Virtual",
      "replay",
      "replay:",
      "replay:?exact",
      "replay:a.pcap?window=0",
      "replay:a.pcap?device=1",
      "replay:a.pcap?device=1.5&colour=red",
      "replay:a.pcap?ignore=FD.A3:9-3",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_FALSE(ParseFrameOption(text, &error).has_value());
    EXPECT_FALSE(error.empty());
  }
}

TEST(DefaultFrameOption, ComesFromTheEnvironmentElseHid) {
  // The current value is saved and put back at the end, so later tests in the process see the
  // environment they started with.
  const char* saved = std::getenv(kFrameEnvironmentVariable);
  const std::string restore = saved != nullptr ? saved : "";

  ::unsetenv(kFrameEnvironmentVariable);
  EXPECT_EQ(DefaultFrameOption(), "hid");
  ::setenv(kFrameEnvironmentVariable, "", 1);
  EXPECT_EQ(DefaultFrameOption(), "hid");
  ::setenv(kFrameEnvironmentVariable, "virtual:4099", 1);
  EXPECT_EQ(DefaultFrameOption(), "virtual:4099");

  if (saved != nullptr) {
    ::setenv(kFrameEnvironmentVariable, restore.c_str(), 1);
  } else {
    ::unsetenv(kFrameEnvironmentVariable);
  }
}

// When parsing fails this returns a default FrameTransport, which the tests expect to have null
// transport and frame, and leaves the parser's message in error.
FrameTransport Make(const char* text, std::string* error) {
  const auto choice = ParseFrameOption(text, error);
  if (!choice) return {};
  return MakeTransport(*choice, error);
}

// HID and socket choices make a transport with no frame, and Describe echoes the option text. The
// socket case needs no listening server for the transport to be made.
TEST(MakeTransport, RealAndServedFramesHaveNoVirtualFrame) {
  struct Case {
    const char* text;
    const char* describe;
  };
  const Case cases[] = {
      {"hid", "hid"},
      {"hid:/dev/hidraw-ostrel-test", "hid:/dev/hidraw-ostrel-test"},
      {"socket:/tmp/ostrel-test-no-server", "socket:/tmp/ostrel-test-no-server"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const FrameTransport made = Make(c.text, &error);
    ASSERT_NE(made.transport, nullptr) << error;
    EXPECT_EQ(made.frame, nullptr);
    EXPECT_EQ(made.transport->Describe(), c.describe);
  }
  // Restricted to a path that does not exist, nothing else on the system is listed.
  std::string error;
  EXPECT_TRUE(Make("hid:/dev/hidraw-ostrel-test", &error).transport->Enumerate().empty());
}

TEST(MakeTransport, VirtualFramesByProfileName) {
  struct Case {
    const char* text;
    const char* profile;
  };
  // A bare "virtual" picks the 4401 profile.
  const Case cases[] = {
      {"virtual", "4401"}, {"virtual:4099", "4099"}, {"virtual:bootloader", "bootloader"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const FrameTransport made = Make(c.text, &error);
    ASSERT_NE(made.transport, nullptr) << error;
    ASSERT_NE(made.frame, nullptr);
    EXPECT_EQ(made.frame->ProfileName(), c.profile);
    vf::FrameProfile expected;
    ASSERT_TRUE(vf::BuiltInProfile(c.profile, expected));
    // Comparing with BuiltInProfile's version checks that the frame runs the named profile.
    EXPECT_EQ(made.frame->Running().version, expected.version);

    // The transport reaches that very frame.
    const auto entries = made.transport->Enumerate();
    ASSERT_FALSE(entries.empty());
    // The first listed entry must be this frame's own bus entry, so the transport is wired to the
    // frame made with it.
    EXPECT_EQ(entries.front().path, made.frame->BusEntry().path);
  }
}

TEST(MakeTransport, UnknownProfileListsTheKnownOnes) {
  std::string error;
  // An unknown profile makes neither transport nor frame. The error names the bad value and every
  // built-in profile name.
  const FrameTransport made = Make("virtual:4500", &error);
  EXPECT_EQ(made.transport, nullptr);
  EXPECT_EQ(made.frame, nullptr);
  EXPECT_NE(error.find("4500"), std::string::npos);
  for (const std::string& name : vf::BuiltInProfileNames()) {
    EXPECT_NE(error.find(name), std::string::npos) << name << " missing from: " << error;
  }
}

class ProfileFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the buffer holds the real name once the call succeeds.
    char dir[] = "/tmp/ostrel-frame-option-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  // Only frame.json is removed, since it is the one file Write makes, and rmdir fails on a
  // directory that is not empty.
  void TearDown() override {
    ::unlink((dir_ + "/frame.json").c_str());
    ::rmdir(dir_.c_str());
  }
  // Each call overwrites the same frame.json and returns its path.
  std::string Write(const std::string& text) {
    const std::string path = dir_ + "/frame.json";
    std::ofstream(path) << text;
    return path;
  }
  std::string dir_;
};

TEST_F(ProfileFile, VirtualFrameFromAFile) {
  // The file gives a base profile and a model. The running model must come from the file.
  const std::string path = Write(R"({"base": "4204", "model": "TEST-FRAME-65"})");
  std::string error;
  const FrameTransport made = Make(("virtual:" + path).c_str(), &error);
  ASSERT_NE(made.frame, nullptr) << error;
  EXPECT_EQ(made.frame->Running().model, "TEST-FRAME-65");
}

TEST_F(ProfileFile, BadOrMissingFileIsAnErrorNamingIt) {
  // Both a truncated JSON and a missing file must fail, with the path named in the error.
  for (const std::string& path : {Write(R"({"base": "4204", "model": )"), dir_ + "/missing.json"}) {
    SCOPED_TRACE(path);
    std::string error;
    const FrameTransport made = Make(("virtual:" + path).c_str(), &error);
    EXPECT_EQ(made.transport, nullptr);
    EXPECT_EQ(made.frame, nullptr);
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
}

// OSTREL_FINGERS: the virtual frame plays the script from its start; a bad script is refused
// with the file and the line, and no frame is made.
TEST_F(ProfileFile, FingerScriptFromTheEnvironment) {
  // Restore unsets the variable on every exit from the test, including an early return from a
  // failed ASSERT.
  struct Restore {
    ~Restore() { ::unsetenv(kFingersEnvironmentVariable); }
  } restore;
  const std::string script =
      Write(R"({"fingers": [{"path": [{"t_ms": 0, "x_mm": 300, "y_mm": 200}]}]})");
  ::setenv(kFingersEnvironmentVariable, script.c_str(), 1);
  std::string error;
  FrameTransport made = Make("virtual:large", &error);
  ASSERT_NE(made.frame, nullptr) << error;
  EXPECT_FALSE(made.frame->FingersIdle()) << "a finger is on its way";

  Write("{\"fingers\": [\n  {\"path\": [{\"t_ms\": 0}]}]}");
  made = Make("virtual", &error);
  EXPECT_EQ(made.frame, nullptr);
  EXPECT_EQ(made.transport, nullptr);
  EXPECT_EQ(error, "OSTREL_FINGERS: " + script + ":2: fingers[0].path[0].x_mm: missing");

  ::setenv(kFingersEnvironmentVariable, "", 1);
  // An empty variable means no script, so the frame is made with its fingers idle.
  made = Make("virtual", &error);
  ASSERT_NE(made.frame, nullptr) << "empty is unset";
  EXPECT_TRUE(made.frame->FingersIdle());
}

}  // namespace
}  // namespace ostrel
