// Finger scripts: what a script file says, where its errors are, and how the frame plays it.
#include "virtualframe/finger_script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "touch_rig.h"

namespace ostrel::vf::testing {
namespace {

// The first finger is 12 mm and moves between two points. The second gives no diameter and has a
// single point; the test below expects it to get 10 mm.
const char* kTwoFingers = R"({
  "fingers": [
    {"diameter_mm": 12,
     "path": [{"t_ms": 0, "x_mm": 100, "y_mm": 80},
              {"t_ms": 100, "x_mm": 200.5, "y_mm": 80}]},
    {"path": [{"t_ms": 50, "x_mm": 300, "y_mm": 400}]}
  ]
})";

TEST(FingerScript, ReadsFingersPathsAndTheDefaultDiameter) {
  FingerScript s;
  std::string error;
  ASSERT_TRUE(ParseFingerScript(kTwoFingers, s, &error)) << error;
  ASSERT_EQ(s.fingers.size(), 2u);
  EXPECT_EQ(s.fingers[0].diameterMm, 12.0);
  EXPECT_EQ(s.fingers[0].path, (std::vector<PathPoint>{{0, {100, 80}}, {100, {200.5, 80}}}));
  EXPECT_EQ(s.fingers[1].diameterMm, 10.0);
  EXPECT_EQ(s.fingers[1].path, (std::vector<PathPoint>{{50, {300, 400}}}));
  EXPECT_TRUE(ParseFingerScript(R"({"fingers": []})", s, &error)) << "nothing to do is fine";
}

// `what` names the instantiated test, `text` is the script, and `error` is the exact message
// expected.
struct BadCase {
  const char* what;
  const char* text;
  const char* error;
};

// Lets gtest print a failing case by its name instead of by its raw fields.
void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.what;
}

class BadScript : public ::testing::TestWithParam<BadCase> {};

// The script starts with one finger, so a parse that fails but clears or overwrites it is caught
// by the last check.
TEST_P(BadScript, TheErrorNamesTheLineAndTheReason) {
  const BadCase& c = GetParam();
  FingerScript s;
  s.fingers.push_back({});
  const FingerScript before = s;
  std::string error;
  EXPECT_FALSE(ParseFingerScript(c.text, s, &error));
  EXPECT_EQ(error, c.error);
  EXPECT_EQ(s, before) << "a bad script changes nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadScript,
    ::testing::Values(
        BadCase{"NotJson", "{\n  \"fingers\": [\n    {\"path\": [}\n  ]\n}",
                "line 3: not valid JSON: syntax error while parsing value - unexpected '}'; "
                "expected '[', '{', or a literal"},
        BadCase{"Empty", "",
                "line 1: not valid JSON: syntax error while parsing value - "
                "unexpected end of input; expected '[', '{', or a literal"},
        BadCase{"NotAnObject", "[1, 2]",
                "line 1: a finger script is a JSON object with \"fingers\""},
        BadCase{"NoFingers", "{\n}", "line 1: fingers: missing"},
        BadCase{"UnknownTopKey", "{\"fingers\": [],\n \"speed\": 2}", "line 2: speed: unknown key"},
        BadCase{"DuplicateKey", "{\"fingers\": [],\n \"fingers\": []}",
                "line 2: fingers: given twice"},
        BadCase{"FingersNotArray", "{\"fingers\":\n  {}}",
                "line 2: fingers: expected an array of fingers"},
        BadCase{"NoPath", "{\"fingers\": [\n  {\"diameter_mm\": 8}]}",
                "line 2: fingers[0].path: missing"},
        BadCase{"EmptyPath", "{\"fingers\": [\n  {\"path\":\n   []}]}",
                "line 3: fingers[0].path: expected an array of at least one point"},
        BadCase{"BadDiameter", "{\"fingers\": [\n  {\"diameter_mm\": 0, \"path\": []}]}",
                "line 2: fingers[0].diameter_mm: 0.0 is not a finger's size (above 0, at most "
                "200.0 mm)"},
        BadCase{"DiameterText", "{\"fingers\": [{\"diameter_mm\": \"10\", \"path\": []}]}",
                "line 1: fingers[0].diameter_mm: expected a number, got string"},
        BadCase{"UnknownFingerKey", "{\"fingers\": [{\"path\": [],\n \"id\": 3}]}",
                "line 2: fingers[0].id: unknown key"},
        BadCase{"MissingY",
                "{\"fingers\": [{\"path\": [\n  {\"t_ms\": 0, \"x_mm\": 1},\n"
                "  {\"t_ms\": 5, \"x_mm\": 2}]}]}",
                "line 2: fingers[0].path[0].y_mm: missing"},
        BadCase{"TimeGoesBack",
                "{\"fingers\": [{\"path\": [\n  {\"t_ms\": 40, \"x_mm\": 1, \"y_mm\": 1},\n"
                "  {\"t_ms\": 40,\n   \"x_mm\": 2, \"y_mm\": 1}]}]}",
                "line 3: fingers[0].path[1].t_ms: 40 is not after the previous point's 40"},
        BadCase{"FractionalTime",
                "{\"fingers\": [{\"path\": [{\"t_ms\": 2.5, \"x_mm\": 1, \"y_mm\": 1}]}]}",
                "line 1: fingers[0].path[0].t_ms: expected whole milliseconds from 0 to "
                "86400000, got 2.5"},
        BadCase{"NegativeTime",
                "{\"fingers\": [{\"path\": [{\"t_ms\": -1, \"x_mm\": 1, \"y_mm\": 1}]}]}",
                "line 1: fingers[0].path[0].t_ms: expected whole milliseconds from 0 to "
                "86400000, got -1"},
        BadCase{"FarAway",
                "{\"fingers\": [\n{\"path\": [\n{\"t_ms\": 0, \"x_mm\": 1,\n\"y_mm\": -2e9}]}]}",
                "line 4: fingers[0].path[0].y_mm: -2000000000.0 mm is off any frame (at most "
                "10000.0 mm either way)"},
        BadCase{"Overflowing",
                "{\"fingers\": [{\"path\": [{\"t_ms\": 0, \"x_mm\": 1e999, \"y_mm\": 1}]}]}",
                "line 1: not valid JSON: number overflow parsing '1e999'"},
        BadCase{"NestedTooDeep", "{\"fingers\": [[[[[[[\n[]]]]]]]]}",
                "line 2: nested deeper than 8 levels"},
        BadCase{"PointNotObject", "{\"fingers\": [{\"path\": [\n  [0, 1, 2]]}]}",
                "line 2: fingers[0].path[0]: expected a point {\"t_ms\", \"x_mm\", \"y_mm\"}"}),
    [](const auto& tp) { return std::string(tp.param.what); });

// A hostile file of many tiny values is refused before it costs much.
TEST(FingerScript, ScriptsOfTooManyValuesAreRefused) {
  // 500001 ones plus the final one make 500002 values, above the 500000 limit, so the parse is
  // refused.
  std::string text = "{\"fingers\": [";
  for (int i = 0; i < 500001; ++i) text += "1,";
  text += "1]}";
  FingerScript s;
  std::string error;
  EXPECT_FALSE(ParseFingerScript(text, s, &error));
  EXPECT_EQ(error, "line 1: more than 500000 values");
}

// Outside the path's first and last times there is no position. Between points the position runs
// in a straight line: at 150 it is halfway from (0, 0) to (100, 50), so (50, 25), and at 300 it is
// halfway up to 250, so y is 150.
TEST(FingerScript, PositionsRunStraightBetweenPoints) {
  ScriptFinger f;
  f.path = {{100, {0, 0}}, {200, {100, 50}}, {400, {100, 250}}};
  EXPECT_FALSE(PositionAt(f, 99));
  EXPECT_EQ(PositionAt(f, 100), (GlassPoint{0, 0}));
  EXPECT_EQ(PositionAt(f, 150), (GlassPoint{50, 25}));
  EXPECT_EQ(PositionAt(f, 200), (GlassPoint{100, 50}));
  EXPECT_EQ(PositionAt(f, 300), (GlassPoint{100, 150}));
  EXPECT_EQ(PositionAt(f, 400), (GlassPoint{100, 250}));
  EXPECT_FALSE(PositionAt(f, 401));
}

// Beats every 10 ms from the script's start: the first finger is down from beat 0 to beat 10
// and moves; the second, a single point at 45 ms, lands on the beat at 50 ms and lifts on the
// next.
TEST(FingerScript, TheFramePlaysAScriptBeatByBeat) {
  TouchRig rig;
  FingerScript s;
  std::string error;
  ASSERT_TRUE(ParseFingerScript(R"({"fingers": [
      {"path": [{"t_ms": 0, "x_mm": 10, "y_mm": 10}, {"t_ms": 100, "x_mm": 1701.5, "y_mm": 10}]},
      {"diameter_mm": 6, "path": [{"t_ms": 45, "x_mm": 500, "y_mm": 300}]}]})",
                                s, &error))
      << error;
  // Three beats pass first, but script time starts at PlayFingers, so outputs[0] is the script's
  // beat 0.
  rig.Beats(3);  // time passes before the script is given
  rig.frame->PlayFingers(s);
  rig.Beats(20);
  const auto& out = rig.recorder.outputs;
  ASSERT_EQ(out.size(), 12u) << "beats 0..10 down, the lift on beat 11";
  // Along the path, x runs from 0 at the first point, to 16384 halfway (50 ms), to 32767 at the
  // last point (100 ms).
  EXPECT_EQ(out[0].contacts.at(0).at.x, 0);
  EXPECT_EQ(out[5].contacts.at(0).at.x, 16384);
  EXPECT_EQ(out[10].contacts.at(0).at.x, 32767);
  EXPECT_FALSE(out[11].contacts.at(0).down);
  // The second finger's point at 45 ms first shows up on beat 5 (50 ms), 6 mm wide. It is reported
  // lifted on beat 6 and is gone from beat 7.
  ASSERT_EQ(out[5].contacts.size(), 2u);
  EXPECT_EQ(out[5].contacts[1].widthMm, 6);
  ASSERT_EQ(out[6].contacts.size(), 2u);
  EXPECT_FALSE(out[6].contacts[1].down);
  EXPECT_EQ(out[7].contacts.size(), 1u);
  EXPECT_TRUE(rig.frame->FingersIdle());
}

TEST(FingerScript, ScriptsAndPlacedFingersShareTheGlass) {
  TouchRig rig;
  // The placed finger keeps its id and stays first in the contacts; the scripted finger comes
  // after it.
  const int held = *rig.frame->PutFinger({100, 100});
  FingerScript s;
  s.fingers.push_back({10, {{0, {200, 200}}, {30, {210, 200}}}});
  rig.frame->PlayFingers(s);
  rig.Beats(3);
  ASSERT_EQ(rig.recorder.outputs.back().contacts.size(), 2u);
  EXPECT_EQ(rig.recorder.outputs.back().contacts[0].id, held);
  rig.Beats(2);  // 30 ms: still on its last point; 40 ms: lifted
  EXPECT_FALSE(rig.recorder.outputs.back().contacts.at(1).down);
  // One beat after the lift, the scripted contact is dropped. The placed finger is still down, so
  // the frame is not idle.
  rig.Beats(1);
  EXPECT_EQ(rig.recorder.outputs.back().contacts.size(), 1u);
  EXPECT_FALSE(rig.frame->FingersIdle()) << "the placed finger is still down";
}

class ScriptFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name includes the process id, so test processes running at the same time use
    // different directories. TearDown removes it.
    dir_ =
        std::filesystem::temp_directory_path() / ("ostrel-fingers-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    // Binary mode keeps the text byte for byte, so error line numbers and size limits see exactly
    // what was written.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(ScriptFile, ErrorsNameTheFileAndTheLine) {
  FingerScript s;
  std::string error;
  const std::string good = Write("good.json", kTwoFingers);
  EXPECT_TRUE(LoadFingerScript(good, s, &error)) << error;
  EXPECT_EQ(s.fingers.size(), 2u);

  const std::string bad = Write("bad.json", "{\"fingers\": [\n {\"path\": 5}]}");
  EXPECT_FALSE(LoadFingerScript(bad, s, &error));
  // Loading from a file uses "path:line:" in place of the "line N:" that ParseFingerScript gives.
  EXPECT_EQ(error, bad + ":2: fingers[0].path: expected an array of at least one point");
}

TEST_F(ScriptFile, OnlyRegularFilesOfAtMostFourMebibytesAreRead) {
  FingerScript s;
  std::string error;
  EXPECT_FALSE(LoadFingerScript((dir_ / "none.json").string(), s, &error));
  // A missing file gives its path followed by the system's error text.
  EXPECT_EQ(error, (dir_ / "none.json").string() + ": No such file or directory");

  EXPECT_FALSE(LoadFingerScript(dir_.string(), s, &error));
  EXPECT_EQ(error, dir_.string() + ": not a regular file");

  const std::string fifo = (dir_ / "pipe.json").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The FIFO must be refused as not a regular file: opening it to read would wait forever for a
  // writer.
  EXPECT_FALSE(LoadFingerScript(fifo, s, &error)) << "a FIFO with no writer does not block";
  EXPECT_EQ(error, fifo + ": not a regular file");

  // Padding with spaces keeps the JSON valid. One byte over kMaxFingerScriptBytes (4194304) is
  // refused, and exactly that size loads.
  std::string big = "{\"fingers\": []}";
  big.resize(kMaxFingerScriptBytes + 1, ' ');
  const std::string large = Write("large.json", big);
  EXPECT_FALSE(LoadFingerScript(large, s, &error));
  EXPECT_EQ(error, large + ": too large (4194305 bytes, at most 4194304)");
  big.resize(kMaxFingerScriptBytes);
  EXPECT_TRUE(LoadFingerScript(Write("edge.json", big), s, &error)) << error;
}

TEST_F(ScriptFile, PlayingAFileStartsItOnTheFrame) {
  TouchRig rig;
  std::string error;
  // A failed load leaves the frame idle, with no fingers down.
  EXPECT_FALSE(PlayFingerScriptFile(*rig.frame, (dir_ / "none.json").string(), &error));
  EXPECT_TRUE(rig.frame->FingersIdle());
  ASSERT_TRUE(PlayFingerScriptFile(*rig.frame, Write("s.json", kTwoFingers), &error)) << error;
  // After one beat only the first finger, which starts at 0 ms, is down, at its first point. The
  // second finger does not start until 50 ms.
  rig.Beats(1);
  ASSERT_EQ(rig.frame->FingersDown().size(), 1u);
  EXPECT_EQ(rig.frame->FingersDown()[0].centre, (GlassPoint{100, 80}));
}

}  // namespace
}  // namespace ostrel::vf::testing
