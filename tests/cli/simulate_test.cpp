// `simulate record` and `simulate replay` on the virtual frame: fingers on the frame are
// recorded as its raw scan output, and the replay of the recording finds them again.
#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "cli_fixture.h"

namespace ostrel::clitest {
namespace {

using nlohmann::json;

// A finger standing at (500, 400) and one moving from (1000, 700) to (1100, 700), both for
// longer than any recording of these tests.
const char* kTwoFingers = R"({"fingers": [
  {"diameter_mm": 10, "path": [{"t_ms": 0, "x_mm": 500, "y_mm": 400},
                               {"t_ms": 20000, "x_mm": 500, "y_mm": 400}]},
  {"diameter_mm": 14, "path": [{"t_ms": 0, "x_mm": 1000, "y_mm": 700},
                               {"t_ms": 20000, "x_mm": 1100, "y_mm": 700}]}]})";

// On a missing file the stream fails and both iterators are at the end at once, so the result is
// an empty vector.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SimulateTest : public CliTest {
 protected:
  // Each call rewrites fingers.json with the given text, so the last script written is the one any
  // later run reads.
  std::string Script(const char* text) {
    const std::string path = Path("fingers.json");
    std::ofstream(path) << text;
    return path;
  }

  // A text of a few hundred bytes: records of no kind a frame sends.
  std::string NotARecording() {
    const std::string path = Path("notes.txt");
    std::ofstream out(path);
    for (int i = 0; i < 10; ++i) out << "a line of notes that is no recording of the frame\n";
    return path;
  }

  // 64 × 500 gives 32000 bytes, a whole number of 64-byte records, so replay must refuse this file
  // by its content and not by its length. The fixed seed 3 makes the bytes the same on every run.
  std::string Random() {
    const std::string path = Path("random.bin");
    std::ofstream out(path, std::ios::binary);
    std::mt19937 random(3);
    for (int i = 0; i < 64 * 500; ++i) out.put(static_cast<char>(random()));
    return path;
  }
  // A recording in form: frame ends only.
  std::string FrameEnds() {
    const std::string path = Path("ends.dat");
    // 3 × 64 gives 192 bytes: three whole records, every byte 0xCC.
    std::ofstream(path, std::ios::binary) << std::string(3 * 64, '\xCC');
    return path;
  }

  // Replay must succeed with status 0. Stdout holds one JSON object per line, one per frame, and
  // stderr is handed back only when the caller asks for it.
  std::vector<json> ReplayJson(const std::string& recording, std::string* err = nullptr) {
    const ChildResult r =
        Ostrel({"--frame", "virtual:large", "simulate", "replay", recording, "--json"});
    EXPECT_EQ(r.exitCode, 0) << Show(r);
    if (err != nullptr) *err = r.err;
    std::vector<json> frames;
    for (const std::string& line : Lines(r.out)) frames.push_back(json::parse(line));
    return frames;
  }
};

TEST_F(SimulateTest, TheReplayOfARecordingFollowsTheFingers) {
  const std::string recording = Path("data.dat");
  ChildResult r = Ostrel({"--frame", "virtual:large", "simulate", "record", recording, "--frames",
                          "25", "--fingers", Script(kTwoFingers)});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_NE(r.out.find("recorded 25 frames"), std::string::npos) << r.out;
  // A size that is a multiple of 64 means only whole records were written.
  EXPECT_EQ(ReadBytes(recording).size() % 64, 0u);

  std::string err;
  const std::vector<json> frames = ReplayJson(recording, &err);
  ASSERT_EQ(frames.size(), 25u);
  // When stderr says "not built", replay reports no touches. Otherwise both fingers must be
  // located.
  const bool locates = err.find("not built") == std::string::npos;
  int both = 0;
  double lastX = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const json& f = frames[i];
    // Frame numbers count from 1, so frame i is the (i+1)th line.
    EXPECT_EQ(f["frame"], i + 1);
    // The frame's scan may run a beat before the fingers land.
    if (f["reported"].size() != 2) continue;
    ++both;
    EXPECT_GE(f["blocked"][0].get<int>(), 4) << i;
    EXPECT_GE(f["blocked"][1].get<int>(), 4) << i;
    const json& still = f["reported"][0];
    EXPECT_NEAR(still[0].get<double>(), 500.0, 0.5) << i;
    EXPECT_NEAR(still[1].get<double>(), 400.0, 0.5) << i;
    const json& moving = f["reported"][1];
    const double x = moving[0].get<double>();
    EXPECT_GE(x, 1000.0) << i;
    EXPECT_LE(x, 1100.0) << i;
    // lastX starts at 0, so the first check always passes. After that, the moving finger's x may
    // never go back.
    EXPECT_GE(x, lastX) << i;
    lastX = x;
    EXPECT_NEAR(moving[1].get<double>(), 700.0, 0.5) << i;
    if (!locates) {
      EXPECT_TRUE(f["touches"].empty()) << i;
    } else {
      EXPECT_EQ(f["touches"].size(), 2u) << i;
    }
  }
  // At least 20 of the 25 frames must show both fingers, which leaves room for the frames scanned
  // before they landed.
  EXPECT_GE(both, 20);
  EXPECT_GT(lastX, 1000.0) << "the moving finger moved";
  if (!locates) {
    EXPECT_EQ(Lines(err).size(), 1u) << "the notice is one line: " << err;
  }
}

TEST_F(SimulateTest, FingersFromTheEnvironmentAndLevelsOfEitherKind) {
  const std::string script = Script(kTwoFingers);
  std::vector<std::string> env = Env();
  // The script comes through OSTREL_FINGERS instead of --fingers. RunChild is used so this
  // environment reaches the child.
  env.push_back("OSTREL_FINGERS=" + script);
  const std::string pit = Path("pit.dat");
  const ChildResult r = RunChild({kOstrel, "--frame", "virtual:large", "simulate", "record", pit,
                                  "--frames", "5", "--kind", "pit"},
                                 env, kChildLimit);
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  const std::vector<std::uint8_t> bytes = ReadBytes(pit);
  int dark = 0;
  // The loop steps through whole 64-byte records only. The check at + 64 <= size skips a trailing
  // partial record.
  for (std::size_t at = 0; at + 64 <= bytes.size(); at += 64) {
    // Only records whose byte 0 is 0xAA are checked, and each of their bytes 4 to 63 must be 0 or
    // 70.
    if (bytes[at] != 0xAA) continue;
    for (std::size_t i = 4; i < 64; ++i) {
      ASSERT_TRUE(bytes[at + i] == 0 || bytes[at + i] == 70) << "PIT levels are lit or dark";
    }
  }
  // Summing the first blocked count over every replayed frame must give more than 0 for the
  // fingers to have shown at all.
  for (const json& f : ReplayJson(pit)) dark += f["blocked"][0].get<int>();
  EXPECT_GT(dark, 0) << "the fingers were on the frame from its start";
}

TEST_F(SimulateTest, BadArgumentsAndFramesWithoutRawScanOutput) {
  // kept.dat holds 4 bytes, less than one record. It serves both as a file that record must not
  // replace and as a file that replay finds too short.
  const std::string kept = Path("kept.dat");
  std::ofstream(kept) << "keep";
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  };
  // Status 2 marks a bad argument or file, refused before any frame is used. Status 1 marks a
  // frame that could not do the work, such as plain virtual without X scan offsets, or a socket
  // nobody serves.
  const Case cases[] = {
      {{"--frame", "virtual:large", "simulate", "record", Path("a.dat"), "--frames", "0"},
       2,
       "--frames wants"},
      {{"--frame", "virtual:large", "simulate", "record", Path("a.dat"), "--frames", "1", "--kind",
        "raw"},
       2,
       "--kind wants adc or pit"},
      {{"--frame", "virtual:large", "simulate", "record", kept, "--frames", "1"},
       2,
       "already exists and is kept"},
      {{"--frame", "virtual:large", "simulate", "record", Path("a.dat"), "--frames", "1",
        "--fingers", Path("none.json")},
       2,
       "none.json"},
      {{"--frame", "socket:" + Path("s.sock"), "simulate", "record", Path("a.dat"), "--frames", "1",
        "--fingers", Script(kTwoFingers)},
       2,
       "--fingers puts fingers on the built-in virtual frame"},
      {{"--frame", "virtual", "simulate", "record", Path("a.dat"), "--frames", "1"},
       1,
       "did not give its X scan offsets"},
      {{"--frame", "virtual:large", "simulate", "replay", Path("missing.dat")}, 2, "missing.dat"},
      {{"--frame", "virtual:large", "simulate", "replay", "/dev/zero"}, 2, "not a regular file"},
      {{"--frame", "virtual:large", "simulate", "replay", NotARecording()},
       2,
       "notes.txt is no recording of raw scan data"},
      // Told by more than byte 0 of its records: a firmware image, random bytes.
      {{"--frame", "virtual:large", "simulate", "replay",
        MakeImage("fw.bin", {"--release", "0x1809"})},
       2,
       "fw.bin is no recording of raw scan data: "},
      {{"--frame", "virtual:large", "simulate", "replay", Random()},
       2,
       "random.bin is no recording of raw scan data: "},
      {{"--frame", "virtual:large", "simulate", "replay", kept},
       2,
       "holds no whole 64-byte record"},
      {{"--frame", "socket:" + Path("s.sock"), "simulate", "replay", FrameEnds()},
       1,
       "no frame answered"},
  };
  for (const Case& c : cases) {
    const ChildResult r = Ostrel(c.args);
    // args[3] is record or replay and args[4] is the next word, usually the file, so a failure
    // names the case.
    const std::string what = c.args[3] + " " + c.args[4];
    EXPECT_EQ(r.exitCode, c.exitCode) << what << Show(r);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << what << Show(r);
    // Every refusal is one line of stderr.
    EXPECT_EQ(Lines(r.err).size(), 1u) << what << Show(r);
  }
  // kept.dat is still the same 4 bytes after all cases, including the record case that named it.
  EXPECT_EQ(ReadBytes(kept), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
  // No case leaves a.dat behind, not even those refused after it was named.
  EXPECT_FALSE(std::ifstream(Path("a.dat")).good()) << "no recording was left behind";

  // Asked to, the recording replaces the file.
  const ChildResult r = Ostrel(
      {"--frame", "virtual:large", "simulate", "record", kept, "--frames", "2", "--overwrite"});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  // The two frames recorded with --overwrite replay as exactly two lines.
  EXPECT_EQ(ReplayJson(kept).size(), 2u);
}

}  // namespace
}  // namespace ostrel::clitest
