#include "cli/cli.h"

#include <algorithm>
#include <cstdio>

#include "link/errors.h"
#include "link/touch_device.h"

namespace ostrel::cli {

bool Args::TakeFlag(const std::string& flag) {
  auto it = std::find(words.begin(), words.end(), flag);
  if (it == words.end()) return false;
  words.erase(it);
  return true;
}

bool Args::TakeValue(const std::string& name, std::string& value, std::string* error) {
  for (auto it = words.begin(); it != words.end(); ++it) {
    if (*it == name) {
      if (it + 1 == words.end()) {
        *error = name + " needs a value";
        return false;
      }
      value = *(it + 1);
      words.erase(it, it + 2);
    } else if (it->rfind(name + "=", 0) == 0) {
      value = it->substr(name.size() + 1);
      words.erase(it);
    } else {
      continue;
    }
    if (value.empty()) {
      *error = name + " needs a value";
      return false;
    }
    return true;
  }
  return true;
}

void Fail(const std::string& message) {
  std::fprintf(stderr, "ostrel: %s\n", message.c_str());
}

bool SetUpLink(const std::string& where, FrameTransport& out, std::string* error) {
  auto choice = ParseFrameOption(where, error);
  if (!choice) return false;
  out = MakeTransport(*choice, error);
  if (!out.transport) return false;
  LinkOptions options;
  options.transport = out.transport;
  ConfigureProcessLink(std::move(options));
  return true;
}

bool ParseWholeNumber(const std::string& text, int min, int max, int& out) {
  if (text.empty() || text.size() > 9) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < min || value > max) return false;
  out = value;
  return true;
}

void FailNoFrame(int code) {
  std::string message = "no frame answered: " + Describe(code);
  if (std::string problem = GetHidLink().LastOpenProblem(); !problem.empty()) message = problem;
  Fail(message);
}

std::string Describe(int code) {
  return std::string(ErrorName(code)) + " (" + std::to_string(code) + ")";
}

}  // namespace ostrel::cli
