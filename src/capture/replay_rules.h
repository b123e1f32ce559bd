// How a replay matches what the tool writes against what the capture shows it writing, and the
// options of `--frame replay:FILE?OPTIONS`: which device is the frame, which bytes vary from
// run to run by nature, and how far the tool may write requests in another order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/frame_traffic.h"
#include "transport/report.h"

namespace ostrel::capture {

// Bytes from..to (0-based, inclusive) of the requests that begin with `prefix` are not compared.
struct IgnoreRule {
  std::vector<std::uint8_t> prefix;  // one to three bytes: target, group, sub-command
  std::size_t from = 0;
  std::size_t to = 0;
  friend bool operator==(const IgnoreRule&, const IgnoreRule&) = default;
};

// "FB.A0.01:36-54" (hexadecimal bytes, decimal offsets; one offset alone is one byte).
std::optional<IgnoreRule> ParseIgnoreRule(const std::string& text);

// What varies by nature: the date and time the firmware header carries (FB A0 01, bytes 36..54).
std::vector<IgnoreRule> DefaultIgnoreRules();

struct ReplayOptions {
  std::string file;
  std::optional<DeviceAddress> device;  // device=BUS.DEV
  std::vector<IgnoreRule> ignore;       // ignore=RULE, more than once; and the defaults...
  bool exact = false;                   // ...unless exact: every byte compared
  std::size_t window = 1;               // window=N: a request may match any of the next N
};

// "FILE" or "FILE?device=1.5&ignore=FB.A0.01:36-54&window=4&exact". The text after the last
// '?' is options only when it names known ones; else it is part of the file's name.
std::optional<ReplayOptions> ParseReplayArgument(const std::string& text, std::string* error);

// The first byte where `written` differs from `captured` outside the rules; nullopt when none.
std::optional<std::size_t> FirstDifference(const Report& captured, const Report& written,
                                           const std::vector<IgnoreRule>& rules);

// "FD A3 00 05 ...": the first `count` bytes in hexadecimal.
std::string ReportStart(const Report& report, std::size_t count);

}  // namespace ostrel::capture
