/*
 * Reads the desktop tool's arguments left to right into DesktopOptions, starting from the
 * environment's defaults for the frame and the capture. A later option of the same kind therefore
 * overrides an earlier one. The first bad argument stops parsing with a message; --help and
 * --version only set flags and do not end the loop. The frame value, given or defaulted, is
 * checked last, so a bad OSTREL_FRAME fails here too.
 */
#include "app/desktop_options.h"

#include "app/frame_option.h"

namespace ostrel {

namespace {

// Shared failure path: the message is stored only when the caller passed somewhere to put it.
std::optional<DesktopOptions> Fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return std::nullopt;
}

// "--name VALUE" or "--name=VALUE" at args[i]: nullopt when args[i] is another word; else the
// value, empty when it is missing (i moves past a separate value).
std::optional<std::string> OptionValue(const std::vector<std::string>& args, std::size_t& i,
                                       const std::string& name) {
  const std::string& a = args[i];
  // A separate value is taken as it stands, even if it starts with "--": "--frame --help" makes
  // "--help" the frame, which the final check then rejects. At the end of the list the value comes
  // back empty.
  if (a == name) return i + 1 < args.size() ? args[++i] : std::string();
  if (a.rfind(name + "=", 0) == 0) return a.substr(name.size() + 1);
  return std::nullopt;
}

}  // namespace

std::optional<DesktopOptions> ParseDesktopOptions(const std::vector<std::string>& args,
                                                  std::string* error) {
  DesktopOptions out;
  out.frame = DefaultFrameOption();
  out.capture = DefaultCaptureOption();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out.help = true;
    } else if (a == "--version") {
      out.version = true;
    } else if (auto frame = OptionValue(args, i, "--frame")) {
      if (frame->empty()) return Fail(error, "--frame needs a value");
      out.frame = *frame;
    } else if (auto capture = OptionValue(args, i, "--capture")) {
      if (capture->empty()) return Fail(error, "--capture needs a file");
      out.capture = *capture;
    } else if (auto lang = OptionValue(args, i, "--lang")) {
      if (lang->empty()) return Fail(error, "--lang needs a value: zh or en");
      out.language = ParseLanguageName(*lang);
      if (!out.language) return Fail(error, "--lang takes zh or en, not \"" + *lang + "\"");
    } else if (a == "--screenshot") {
      // Both following words must exist and be non-empty. They are consumed even when they look
      // like options.
      if (i + 2 >= args.size() || args[i + 1].empty() || args[i + 2].empty()) {
        return Fail(error, "--screenshot needs a window name and an output file");
      }
      out.screenshotName = args[++i];
      out.screenshotPath = args[++i];
    } else {
      return Fail(error, "unknown argument " + a + " (see ostrel-test --help)");
    }
  }
  std::string frameError;
  // This only validates: the parsed FrameChoice is discarded and the text itself is kept.
  if (!ParseFrameOption(out.frame, &frameError)) return Fail(error, frameError);
  return out;
}

}  // namespace ostrel
