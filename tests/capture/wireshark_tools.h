// tshark and editcap, the Wireshark tools the tests hold the captures against (Debian packages
// tshark and wireshark-common, which the test command installs).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli/child_process.h"

namespace ostrel::capture::testing {

// The program's path on PATH; a test failure when it is not there.
inline std::string Tool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  ADD_FAILURE() << name << " is not installed (scripts/install-deps.sh installs it)";
  return "/nonexistent/" + name;
}

inline clitest::ChildResult RunTool(const std::string& name, std::vector<std::string> args) {
  args.insert(args.begin(), Tool(name));
  return clitest::RunChild(args, clitest::EnvironmentWith({}, {}), std::chrono::seconds(120));
}

// tshark's reading of a capture: one line per packet with the fields asked for, tab-separated.
inline std::vector<std::string> TsharkFields(const std::string& file,
                                             const std::vector<std::string>& fields,
                                             const std::string& filter = "") {
  std::vector<std::string> args{"-r", file, "-T", "fields"};
  if (!filter.empty()) args.insert(args.end(), {"-Y", filter});
  for (const std::string& f : fields) args.insert(args.end(), {"-e", f});
  const clitest::ChildResult r = RunTool("tshark", args);
  EXPECT_EQ(r.exitCode, 0) << "tshark -r " << file << ":\n" << r.err;
  // tshark says "Running as user root ..." when it is; anything else is a complaint.
  std::istringstream err(r.err);
  for (std::string line; std::getline(err, line);) {
    EXPECT_NE(line.find("Running as user"), std::string::npos)
        << "tshark on " << file << ": " << line;
  }
  std::vector<std::string> lines;
  std::istringstream out(r.out);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  return lines;
}

}  // namespace ostrel::capture::testing
