#include "app/desktop_options.h"

#include "app/frame_option.h"

namespace ostrel {

namespace {

std::optional<DesktopOptions> Fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return std::nullopt;
}

}  // namespace

std::optional<DesktopOptions> ParseDesktopOptions(const std::vector<std::string>& args,
                                                  std::string* error) {
  DesktopOptions out;
  out.frame = DefaultFrameOption();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out.help = true;
    } else if (a == "--version") {
      out.version = true;
    } else if (a == "--frame") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        return Fail(error, "--frame needs a value");
      }
      out.frame = args[++i];
    } else if (a.rfind("--frame=", 0) == 0) {
      out.frame = a.substr(8);
      if (out.frame.empty()) return Fail(error, "--frame needs a value");
    } else if (a == "--lang" || a.rfind("--lang=", 0) == 0) {
      std::string value;
      if (a == "--lang") {
        if (i + 1 >= args.size()) return Fail(error, "--lang needs a value: zh or en");
        value = args[++i];
      } else {
        value = a.substr(7);
      }
      out.language = ParseLanguageName(value);
      if (!out.language) return Fail(error, "--lang takes zh or en, not \"" + value + "\"");
    } else if (a == "--screenshot") {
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
  if (!ParseFrameOption(out.frame, &frameError)) return Fail(error, frameError);
  return out;
}

}  // namespace ostrel
