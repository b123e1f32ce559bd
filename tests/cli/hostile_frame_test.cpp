// A frame that says what it likes: texts that would drive the terminal, lamp counts no frame
// has, lamp reads it never answers. ostrel prints only what is safe to print and keeps to the
// time it was given.
#include "hostile_frame.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace ostrel::clitest {
namespace {

using nlohmann::json;

// The bytes of `text` that a terminal would take as a control: C0 controls but the line end,
// DEL, the C1 controls (U+0080..U+009F in UTF-8), and bytes that are not UTF-8 at all.
std::string Controls(const std::string& text) {
  std::string found;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\n') || c == 0x7F) found += "<" + std::to_string(c) + ">";
      ++i;
      continue;
    }
    const std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    bool whole = n > 0 && i + n <= text.size();
    for (std::size_t k = 1; whole && k < n; ++k) {
      whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    }
    if (!whole) {
      found += "<" + std::to_string(c) + ">";
      ++i;
    } else {
      if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) found += "<C1>";
      i += n;
    }
  }
  return found;
}

class HostileFrameTest : public CliTest {
 protected:
  std::string Frame() const { return "socket:" + Path("hostile.sock"); }
};

TEST_F(HostileFrameTest, ControlCharactersFromTheFrameNeverReachTheTerminal) {
  FrameLook look;
  // Retitles the terminal, clears it, moves up a line; 0x9B is CSI, the one-byte ESC [.
  look.model =
      "\x1b]0;owned\x07\x1b[2J\x9b"
      "1AT65";
  look.buildTime = "2019\r\x1b[1A\x7f";
  look.hello =
      "hid vendor=0x1101 product=0x0001 release=0x4401 path=vf\x9b"
      "z";
  HostileFrame frame(Path("hostile.sock"), look);
  ASSERT_TRUE(frame.Serving());

  ChildResult r = Ostrel({"--frame", Frame(), "info"});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_EQ(Controls(r.out), "") << r.out;
  EXPECT_NE(LineStarting(r.out, "Model").find("?]0;owned??[2J?1AT65"), std::string::npos) << r.out;
  EXPECT_NE(LineStarting(r.out, "Bulid Time").find("2019??[1A?"), std::string::npos) << r.out;

  r = Ostrel({"--frame", Frame(), "list"});
  EXPECT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_EQ(Controls(r.out), "") << r.out;
  EXPECT_NE(r.out.find("vf?z"), std::string::npos) << r.out;

  // JSON keeps the texts as they are (escaped), and a path that is not UTF-8 does not end
  // the program.
  r = Ostrel({"--frame", Frame(), "info", "--json"});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_EQ(r.signal, 0);
  const json doc = json::parse(r.out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << r.out;
  EXPECT_EQ(doc["info"]["modelText"],
            "\x1b]0;owned\x07\x1b[2J\xc2\x9b"
            "1AT65");
  EXPECT_EQ(Controls(r.out), "") << r.out;
}

// Each frame keeps a scan tick far beyond the time-out; the command still ends at it. What
// the frame was asked shows how far each got: a whole X axis of 65,535 lamps is 1,192 blocks
// 3 ms apart (3.6 s), and a lamp read never answered is tried 84 times (42 passes of two
// tries, 100 ms each) before a tick gives up.
TEST_F(HostileFrameTest, AutotestStopsAtItsTimeOutAndSaysWhatWasMissing) {
  struct Case {
    const char* name;
    int xLamps;
    FrameLook::LampReads reads;
    int verdict;
    int blocksBelow;  // lamp reads the frame may have seen
    const char* says;
  };
  const Case cases[] = {
      {"65535 lamps", 65535, FrameLook::LampReads::kAnswered, -1, 1192,
       "no verdict within 1 s: sent "},
      {"lamp reads unanswered", 120, FrameLook::LampReads::kNever, -1, 84,
       "no verdict within 1 s: sent 0 of 120 X lamps and 0 of 64 Y lamps"},
      {"verdict without lamps", 120, FrameLook::LampReads::kShort, 0, 1 << 30,
       "the frame gave a verdict but not its lamps within 1 s: sent 0 of 120 X lamps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameLook look;
    look.xLamps = c.xLamps;
    look.lampReads = c.reads;
    look.verdict = c.verdict;
    HostileFrame frame(Path("hostile.sock"), look);
    ASSERT_TRUE(frame.Serving());
    const ChildResult r = Ostrel({"--frame", Frame(), "autotest", "--timeout", "1"});
    EXPECT_EQ(r.exitCode, 1) << Show(r);
    EXPECT_EQ(r.out, "") << Show(r);
    ASSERT_EQ(Lines(r.err).size(), 1u) << Show(r);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << Show(r);
    EXPECT_LT(frame.Count(0xA5, 0x01), c.blocksBelow);
  }
}

TEST_F(HostileFrameTest, FrameWithoutLampsDoesNotPass) {
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{0, 64}, std::pair{64, 0}}) {
    SCOPED_TRACE(std::to_string(x) + " x " + std::to_string(y));
    FrameLook look;
    look.xLamps = x;
    look.yLamps = y;
    look.verdict = 0;  // the frame claims a pass
    HostileFrame frame(Path("hostile.sock"), look);
    ASSERT_TRUE(frame.Serving());
    const ChildResult r = Ostrel({"--frame", Frame(), "autotest", "--timeout", "5"});
    EXPECT_EQ(r.exitCode, 1) << Show(r);
    EXPECT_EQ(r.out.find("PASS"), std::string::npos) << Show(r);
    EXPECT_NE(r.err.find("no lamps"), std::string::npos) << Show(r);
  }
}

}  // namespace
}  // namespace ostrel::clitest
