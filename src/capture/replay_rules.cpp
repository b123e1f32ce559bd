/*
 * Parses the replay argument and its ignore rules, and compares and prints reports under those
 * rules. ParseReplayArgument splits the text after the last '?' into '&' items and checks each of
 * them; ParseIgnoreRule reads the value of one ignore item. FirstDifference decides whether a
 * written request matches a captured one, and ReportStart formats reports for the replay's
 * messages.
 */
#include "capture/replay_rules.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace ostrel::capture {

namespace {

constexpr const char* kKnown = "device, ignore, window, exact";
constexpr std::size_t kMaxWindow = 64;

// Sets *error when given and yields no options.
std::optional<ReplayOptions> Fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return std::nullopt;
}

// The whole text must be a number in the given base, with nothing before or after it; empty text
// and values out of range for T fail.
template <class T>
bool Number(std::string_view text, T& out, int base = 10) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc() && end == text.data() + text.size();
}

// Keeps empty parts: "a..b" gives "a", "", "b", and "" gives one empty part, so an empty prefix or
// byte later fails in Number.
std::vector<std::string> Split(const std::string& text, char at) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(at, start);
    parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// An item is known by its key alone, the text before any '='; "exact" and "exact=1" are both known
// here.
bool KnownKey(const std::string& item) {
  const std::string key = item.substr(0, item.find('='));
  return key == "device" || key == "ignore" || key == "window" || key == "exact";
}

}  // namespace

// E.g. "FB.A0.01:36-54" gives prefix {0xFB, 0xA0, 0x01} with bytes 36..54, and "FD:3" gives prefix
// {0xFD} with byte 3 alone.
std::optional<IgnoreRule> ParseIgnoreRule(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  IgnoreRule rule;
  const std::vector<std::string> bytes = Split(text.substr(0, colon), '.');
  if (bytes.size() > 3) return std::nullopt;
  for (const std::string& b : bytes) {
    unsigned v = 0;
    // Each byte is one or two hex digits, so "100" fails by its length.
    if (b.size() > 2 || !Number(b, v, 16)) return std::nullopt;
    rule.prefix.push_back(static_cast<std::uint8_t>(v));
  }
  const std::string range = text.substr(colon + 1);
  const std::size_t dash = range.find('-');
  if (!Number(range.substr(0, dash), rule.from)) return std::nullopt;
  rule.to = rule.from;
  // A dash with nothing after it fails, as does a reversed range or one reaching past the report's
  // last byte.
  if (dash != std::string::npos && !Number(range.substr(dash + 1), rule.to)) return std::nullopt;
  if (rule.to < rule.from || rule.to >= kReportSize) return std::nullopt;
  return rule;
}

std::vector<IgnoreRule> DefaultIgnoreRules() {
  return {{{kLoaderTarget, 0xA0, 0x01}, 36, 54}};
}

std::optional<ReplayOptions> ParseReplayArgument(const std::string& text, std::string* error) {
  ReplayOptions options;
  options.file = text;
  // The last '?' is used, so a '?' earlier in the file's name stays part of it; when no item after
  // it names a known key, the whole text is the file.
  const std::size_t mark = text.rfind('?');
  if (mark != std::string::npos) {
    const std::vector<std::string> items = Split(text.substr(mark + 1), '&');
    const bool anyKnown = std::any_of(items.begin(), items.end(), KnownKey);
    if (anyKnown) {
      options.file = text.substr(0, mark);
      for (const std::string& item : items) {
        const std::size_t eq = item.find('=');
        const std::string key = item.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
        const std::string where = "--frame replay:...?" + item;
        if (key == "device") {
          options.device = ParseDeviceAddress(value);
          if (!options.device) return Fail(error, where + ": wants a device as BUS.DEV, e.g. 1.5");
        } else if (key == "ignore") {
          std::optional<IgnoreRule> rule = ParseIgnoreRule(value);
          if (!rule) {
            return Fail(error, where +
                                   ": wants bytes of the requests that begin with "
                                   "TARGET.GROUP.SUB, e.g. FB.A0.01:36-54");
          }
          options.ignore.push_back(*rule);
        } else if (key == "window") {
          if (!Number(value, options.window) || options.window < 1 || options.window > kMaxWindow) {
            return Fail(error,
                        where + ": wants a whole number from 1 to " + std::to_string(kMaxWindow));
          }
        } else if (key == "exact") {
          if (eq != std::string::npos) return Fail(error, where + ": takes no value");
          options.exact = true;
        } else {
          // Once one item is known, every item must be; one unknown item fails the whole argument.
          return Fail(error, "unknown replay option \"" + key + "\"; known: " + kKnown);
        }
      }
    }
  }
  // E.g. "?exact" alone leaves no file.
  if (options.file.empty()) return Fail(error, "--frame replay: needs a capture file");
  // Defaults are appended after the user's rules; exact drops only the defaults, so any ignore=
  // rules still apply.
  if (!options.exact) {
    for (IgnoreRule& rule : DefaultIgnoreRules()) options.ignore.push_back(rule);
  }
  return options;
}

std::optional<std::size_t> FirstDifference(const Report& captured, const Report& written,
                                           const std::vector<IgnoreRule>& rules) {
  // A differing byte is skipped only when it lies in a rule's range and both reports begin with
  // that rule's prefix.
  for (std::size_t i = 0; i < kReportSize; ++i) {
    if (captured[i] == written[i]) continue;
    const bool ignored = std::any_of(rules.begin(), rules.end(), [&](const IgnoreRule& r) {
      return i >= r.from && i <= r.to &&
             std::equal(r.prefix.begin(), r.prefix.end(), captured.begin()) &&
             std::equal(r.prefix.begin(), r.prefix.end(), written.begin());
    });
    if (!ignored) return i;
  }
  return std::nullopt;
}

// E.g. count 3 gives "FD A3 00 ..."; a count of kReportSize or more prints the whole report with
// no trailing dots.
std::string ReportStart(const Report& report, std::size_t count) {
  std::string out;
  const std::size_t n = std::min(count, kReportSize);
  for (std::size_t i = 0; i < n; ++i) {
    char byte[5];
    std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", report[i]);
    out.append(byte);
  }
  if (n < kReportSize) out.append(" ...");
  return out;
}

}  // namespace ostrel::capture
