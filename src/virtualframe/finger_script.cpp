/*
 * Parses a finger-script JSON text into a FingerScript and plays it onto a FingerSet. The parse
 * runs in two passes. First, nlohmann's SAX parser is fed through TrackingIterator, which updates
 * a shared LineTracker, and TrackingBuilder builds the document and records each value's line by
 * its path. Then ScriptReader checks the document's shape and ranges, and reports any failure at
 * the line recorded for the offending path. ScriptPlayer then turns the parsed paths into Place,
 * Move and Lift calls on each beat, using PositionAt.
 */
#include "virtualframe/finger_script.h"

#include <cmath>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/user_file.h"
#include "virtualframe/virtual_frame.h"

namespace ostrel::vf {

namespace {

using nlohmann::json;

// The line of the last character that was not white space, as the parser reads the text: when
// it reports a value, that is the value's own last character (or what follows it on its line).
struct LineTracker {
  // Lines are counted from 1, and the count goes up as each newline is stepped past.
  int line = 1;
  // Only TrackingIterator writes this. TrackingBuilder reads it whenever a SAX callback fires.
  int tokenLine = 1;
};

// Each step the parser takes past a character also updates the shared tracker. Equality compares
// positions only, so the begin and end iterators can share one tracker, and end is never advanced.
class TrackingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackingIterator() = default;
  TrackingIterator(const char* at, LineTracker* tracker) : at_(at), tracker_(tracker) {}
  reference operator*() const { return *at_; }
  // The character being left is the one examined, so tokenLine covers only characters the parser
  // has already consumed.
  TrackingIterator& operator++() {
    const char c = *at_;
    if (c == '\n') {
      ++tracker_->line;
    } else if (c != ' ' && c != '\t' && c != '\r') {
      tracker_->tokenLine = tracker_->line;
    }
    ++at_;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const TrackingIterator& other) const { return at_ == other.at_; }

 private:
  const char* at_ = nullptr;
  LineTracker* tracker_ = nullptr;
};

// Gives the 1-based line of a byte offset by counting the newlines before it. Offsets past the end
// stop at the text's last line. This is used for parse errors, which come with a byte position
// rather than a tracked line.
int LineAt(const std::string& text, std::size_t position) {
  int line = 1;
  for (std::size_t i = 0; i < position && i < text.size(); ++i) {
    if (text[i] == '\n') ++line;
  }
  return line;
}

// A script nests five deep (object, fingers, finger, path, point); deeper input is refused
// before its paths cost anything.
constexpr std::size_t kMaxNesting = 8;
// More values than a 4 MiB script of sensible points holds.
constexpr std::size_t kMaxValues = 500000;

// Builds the document and notes the line of every value by its path ("/fingers/0/path").
class TrackingBuilder : public nlohmann::json_sax<json> {
 public:
  // The builder only refers to the tracker and the text, so both must outlive it; `root` receives
  // the finished document.
  TrackingBuilder(json& root, const LineTracker& tracker, const std::string& text)
      : root_(root), tracker_(tracker), text_(text) {}

  // Put returns null only when the value limit is passed, and returning false then stops the
  // parse.
  bool null() override { return Put(nullptr) != nullptr; }
  bool boolean(bool v) override { return Put(v) != nullptr; }
  bool number_integer(number_integer_t v) override { return Put(v) != nullptr; }
  bool number_unsigned(number_unsigned_t v) override { return Put(v) != nullptr; }
  bool number_float(number_float_t v, const string_t&) override { return Put(v) != nullptr; }
  bool string(string_t& v) override { return Put(v) != nullptr; }
  bool binary(binary_t& v) override { return Put(json::binary(v)) != nullptr; }
  bool start_object(std::size_t) override { return OpenContainer(json::object()); }
  bool start_array(std::size_t) override { return OpenContainer(json::array()); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  // A repeated key is refused here because Put would otherwise overwrite the earlier value without
  // a word.
  bool key(string_t& k) override {
    if (open_.back().value->contains(k)) {
      return Error(tracker_.tokenLine, Readable(open_.back().path + "/" + k) + ": given twice");
    }
    key_ = k;
    return true;
  }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& e) override {
    // "[json.exception.parse_error.101] parse error at line 3, column 5: syntax error …" and
    // "[json.exception.out_of_range.406] number overflow …": the line is ours, the rest theirs.
    std::string what = e.what();
    if (!what.empty() && what.front() == '[') {
      const std::size_t close = what.find("] ");
      if (close != std::string::npos) what = what.substr(close + 2);
    }
    // The library's own "parse error at line L, column C: " prefix is dropped, since the line is
    // given by our own prefix instead.
    if (what.rfind("parse error", 0) == 0) {
      const std::size_t colon = what.find(": ");
      if (colon != std::string::npos) what = what.substr(colon + 2);
    }
    return Error(LineAt(text_, position), "not valid JSON: " + what);
  }

  int LineOf(const std::string& path) const {
    auto it = lines_.find(path);
    return it == lines_.end() ? 1 : it->second;
  }
  const std::string& ErrorText() const { return error_; }

  // "/fingers/0/path" -> "fingers[0].path"
  static std::string Readable(const std::string& path) {
    std::string out;
    std::size_t i = 0;
    // Each segment runs from one '/' to the next. An all-digit segment becomes "[n]", and any
    // other segment is joined with "." after the first. An empty path gives "".
    while (i < path.size()) {
      std::size_t next = path.find('/', i + 1);
      if (next == std::string::npos) next = path.size();
      const std::string part = path.substr(i + 1, next - i - 1);
      const bool index = !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
      if (index) {
        out += "[" + part + "]";
      } else {
        out += (out.empty() ? "" : ".") + part;
      }
      i = next;
    }
    return out;
  }

 private:
  // One container that is still open, with its path in the document, so that its children's paths
  // can be built from it.
  struct Container {
    json* value;
    std::string path;
  };

  // Counts every value, containers included, against kMaxValues. It then stores the value under
  // the open container (or as the root, with path "") and records the line and path of the value.
  json* Put(json value) {
    if (++values_ > kMaxValues) {
      Error(tracker_.tokenLine, "more than " + std::to_string(kMaxValues) + " values");
      return nullptr;
    }
    std::string path;
    json* at;
    if (open_.empty()) {
      root_ = std::move(value);
      at = &root_;
    } else {
      Container& parent = open_.back();
      if (parent.value->is_object()) {
        path = parent.path + "/" + key_;
        // Because key() refused duplicates, operator[] here always adds a new member and never
        // replaces one.
        at = &(*parent.value)[key_];
        *at = std::move(value);
      } else {
        // The array index is the size before the push, so the first element's path ends in "/0".
        path = parent.path + "/" + std::to_string(parent.value->size());
        parent.value->push_back(std::move(value));
        at = &parent.value->back();
      }
    }
    lines_[path] = tracker_.tokenLine;
    last_ = path;
    return at;
  }
  // Depth is checked before Put, so a container too deep is never stored. The root counts as one
  // level, which allows at most eight open containers.
  bool OpenContainer(json container) {
    if (open_.size() >= kMaxNesting) {
      return Error(tracker_.tokenLine,
                   "nested deeper than " + std::to_string(kMaxNesting) + " levels");
    }
    json* at = Put(std::move(container));
    if (at == nullptr) return false;
    // This pointer stays valid while the container is open. Object members live in a std::map,
    // which keeps its nodes in place, and a parent array grows only after this child has closed.
    open_.push_back({at, last_});
    return true;
  }
  bool Close() {
    // Each pop matches a start callback, because the parser reports only balanced containers.
    open_.pop_back();
    return true;
  }
  bool Error(int line, const std::string& reason) {
    // Only the first error is kept, so a later report cannot replace the cause that stopped the
    // parse.
    if (error_.empty()) error_ = "line " + std::to_string(line) + ": " + reason;
    return false;
  }

  json& root_;
  const LineTracker& tracker_;
  const std::string& text_;
  std::vector<Container> open_;
  std::string key_;
  std::string last_;
  std::map<std::string, int> lines_;
  // Containers count here as well as scalars.
  std::size_t values_ = 0;
  std::string error_;
};

// Checks the shape of the built document. It reports the first problem found as "line N: name:
// reason", taking the line from the builder's map.
class ScriptReader {
 public:
  explicit ScriptReader(const TrackingBuilder& built) : built_(built) {}

  // The script is built in a local value and moved into `out` only once every finger has passed,
  // so a failure leaves `out` unchanged.
  bool Read(const json& doc, FingerScript& out) {
    if (!doc.is_object()) return Fail("", "a finger script is a JSON object with \"fingers\"");
    // Unknown keys are checked before a missing "fingers", so {"finger": []} is reported at the
    // misspelt key's line.
    for (const auto& [key, value] : doc.items()) {
      if (key != "fingers") return Fail("/" + key, "unknown key");
    }
    auto fingers = doc.find("fingers");
    if (fingers == doc.end()) return Fail("", "fingers: missing");
    if (!fingers->is_array()) return Fail("/fingers", "expected an array of fingers");
    FingerScript script;
    for (std::size_t i = 0; i < fingers->size(); ++i) {
      ScriptFinger f;
      if (!ReadFinger((*fingers)[i], "/fingers/" + std::to_string(i), f)) return false;
      script.fingers.push_back(std::move(f));
    }
    out = std::move(script);
    return true;
  }

  const std::string& Error() const { return error_; }

 private:
  bool ReadFinger(const json& v, const std::string& path, ScriptFinger& out) {
    if (!v.is_object()) return Fail(path, "expected a finger object with a \"path\"");
    for (const auto& [key, item] : v.items()) {
      if (key != "diameter_mm" && key != "path") return Fail(path + "/" + key, "unknown key");
    }
    // The diameter is optional. When it is absent, the ScriptFinger default stays.
    if (auto d = v.find("diameter_mm"); d != v.end()) {
      if (!Number(*d, path + "/diameter_mm", out.diameterMm)) return false;
      if (!(out.diameterMm > 0.0 && out.diameterMm <= kMaxFingerDiameterMm)) {
        return Fail(path + "/diameter_mm", Text(out.diameterMm) +
                                               " is not a finger's size (above 0, at most " +
                                               Text(kMaxFingerDiameterMm) + " mm)");
      }
    }
    auto p = v.find("path");
    // A missing key has no line of its own, so the error is placed at the finger object's line and
    // the reason names the key itself.
    if (p == v.end()) return Fail(path, Readable(path) + ".path: missing", false);
    if (!p->is_array() || p->empty()) {
      return Fail(path + "/path", "expected an array of at least one point");
    }
    for (std::size_t i = 0; i < p->size(); ++i) {
      const std::string at = path + "/path/" + std::to_string(i);
      PathPoint point;
      if (!ReadPoint((*p)[i], at, point)) return false;
      // Times must strictly rise, so a point at the same time as the one before it is refused;
      // this keeps PositionAt from dividing by zero.
      if (!out.path.empty() && point.tMs <= out.path.back().tMs) {
        return Fail(at + "/t_ms", std::to_string(point.tMs) +
                                      " is not after the previous point's " +
                                      std::to_string(out.path.back().tMs));
      }
      out.path.push_back(point);
    }
    return true;
  }

  bool ReadPoint(const json& v, const std::string& path, PathPoint& out) {
    if (!v.is_object()) return Fail(path, "expected a point {\"t_ms\", \"x_mm\", \"y_mm\"}");
    for (const auto& [key, item] : v.items()) {
      if (key != "t_ms" && key != "x_mm" && key != "y_mm") {
        return Fail(path + "/" + key, "unknown key");
      }
    }
    for (const char* required : {"t_ms", "x_mm", "y_mm"}) {
      if (!v.contains(required)) {
        return Fail(path, Readable(path) + "." + required + ": missing", false);
      }
    }
    const json& t = v["t_ms"];
    // Only integers pass, so 10.0 and 1.5 are refused, and dump() shows the value as it was given.
    if (!t.is_number_integer() || t.get<long long>() < 0 || t.get<long long>() > kMaxScriptTimeMs) {
      return Fail(path + "/t_ms", "expected whole milliseconds from 0 to " +
                                      std::to_string(kMaxScriptTimeMs) + ", got " + t.dump());
    }
    out.tMs = t.get<std::int64_t>();
    if (!Coordinate(v["x_mm"], path + "/x_mm", out.at.x)) return false;
    return Coordinate(v["y_mm"], path + "/y_mm", out.at.y);
  }

  bool Number(const json& v, const std::string& path, double& out) {
    if (!v.is_number()) return Fail(path, "expected a number, got " + std::string(v.type_name()));
    out = v.get<double>();
    return true;
  }

  bool Coordinate(const json& v, const std::string& path, double& out) {
    if (!Number(v, path, out)) return false;
    if (!(std::abs(out) <= kMaxScriptCoordinateMm)) {
      return Fail(path, Text(out) + " mm is off any frame (at most " +
                            Text(kMaxScriptCoordinateMm) + " mm either way)");
    }
    return true;
  }

  // Formats a double the way JSON writes it, so 10.0 is shown as "10.0".
  static std::string Text(double v) { return json(v).dump(); }
  static std::string Readable(const std::string& path) { return TrackingBuilder::Readable(path); }

  // `path` names the value for the line; the reason is prefixed with its readable name unless
  // `named` is false (the reason names it already).
  bool Fail(const std::string& path, const std::string& reason, bool named = true) {
    const std::string name = Readable(path);
    // The name prefix is left off when the name is empty (the root) or when `named` is false.
    error_ = "line " + std::to_string(built_.LineOf(path)) + ": " +
             (named && !name.empty() ? name + ": " : "") + reason;
    return false;
  }

  const TrackingBuilder& built_;
  std::string error_;
};

}  // namespace

// Works in two passes, a syntax pass through the builder and then a shape pass through the reader.
// The tracker is given to both iterators and to the builder, so every callback sees the current
// line.
bool ParseFingerScript(const std::string& text, FingerScript& out, std::string* error) {
  LineTracker tracker;
  json doc;
  TrackingBuilder builder(doc, tracker, text);
  const char* begin = text.data();
  const bool parsed = json::sax_parse(TrackingIterator(begin, &tracker),
                                      TrackingIterator(begin + text.size(), &tracker), &builder);
  if (!parsed) {
    if (error != nullptr) {
      *error = builder.ErrorText().empty() ? "not valid JSON" : builder.ErrorText();
    }
    return false;
  }
  // The reader looks up lines in the builder's map, so the builder has to stay alive until Read
  // returns.
  ScriptReader reader(builder);
  if (!reader.Read(doc, out)) {
    if (error != nullptr) *error = reader.Error();
    return false;
  }
  return true;
}

// The file is read with kMaxFingerScriptBytes as the size limit, and a read failure passes on the
// reader's message unchanged.
bool LoadFingerScript(const std::string& path, FingerScript& out, std::string* error) {
  const UserFile file = ReadUserFile(path, kMaxFingerScriptBytes);
  if (!file) {
    if (error != nullptr) *error = file.message;
    return false;
  }
  const std::string text = file.Text();
  std::string detail;
  if (ParseFingerScript(text, out, &detail)) return true;
  if (error != nullptr) {
    // "line 7: reason" -> "PATH:7: reason"
    constexpr std::string_view kLine = "line ";
    *error = detail.rfind(kLine, 0) == 0 ? path + ":" + detail.substr(kLine.size())
                                         : path + ": " + detail;
  }
  return false;
}

// Interpolates in a straight line on the first segment whose end time is at or after tMs. For
// example, with (0 ms, 0, 0) and (100 ms, 10, 20), tMs = 25 gives f = 0.25 and the point (2.5, 5).
std::optional<GlassPoint> PositionAt(const ScriptFinger& finger, std::int64_t tMs) {
  const std::vector<PathPoint>& path = finger.path;
  if (path.empty() || tMs < path.front().tMs || tMs > path.back().tMs) return std::nullopt;
  for (std::size_t i = 1; i < path.size(); ++i) {
    const PathPoint& a = path[i - 1];
    const PathPoint& b = path[i];
    if (tMs > b.tMs) continue;
    const double f = static_cast<double>(tMs - a.tMs) / static_cast<double>(b.tMs - a.tMs);
    return GlassPoint{a.at.x + f * (b.at.x - a.at.x), a.at.y + f * (b.at.y - a.at.y)};
  }
  // This is reached only for a one-point path, when tMs equals that point's time.
  return path.back().at;
}

// tracks_ is sized from script_, the member that is already filled. This depends on script_ being
// declared before tracks_.
ScriptPlayer::ScriptPlayer(FingerScript script, std::int64_t startMs)
    : script_(std::move(script)), startMs_(startMs), tracks_(script_.fingers.size()) {}

// Times are taken relative to startMs_. A finger lands on the first beat at or after its first
// time, moves on each later beat, and lifts on the first beat at which PositionAt has nothing.
void ScriptPlayer::Apply(FingerSet& fingers, std::int64_t nowMs) {
  const std::int64_t t = nowMs - startMs_;
  for (std::size_t i = 0; i < tracks_.size(); ++i) {
    Track& track = tracks_[i];
    const ScriptFinger& f = script_.fingers[i];
    if (track.finished) continue;
    if (!track.id) {
      if (t < f.path.front().tMs) continue;
      // A beat that falls after the whole path still places the finger once, at its last point,
      // and the next beat then lifts it.
      const GlassPoint at = PositionAt(f, t).value_or(f.path.back().at);
      track.id = fingers.Place(at, f.diameterMm);
      // If Place refuses the finger, for example because of its diameter, it is marked finished
      // and never tried again.
      if (!track.id) track.finished = true;
      continue;
    }
    if (auto at = PositionAt(f, t)) {
      fingers.Move(*track.id, *at);
    } else {
      fingers.Lift(*track.id);
      track.id.reset();
      track.finished = true;
    }
  }
}

// An empty script counts as done at once.
bool ScriptPlayer::Done() const {
  for (const Track& t : tracks_) {
    if (!t.finished) return false;
  }
  return true;
}

// If loading fails, the frame is not touched and *error holds the load message.
bool PlayFingerScriptFile(VirtualFrame& frame, const std::string& path, std::string* error) {
  FingerScript script;
  if (!LoadFingerScript(path, script, error)) return false;
  frame.PlayFingers(std::move(script));
  return true;
}

}  // namespace ostrel::vf
