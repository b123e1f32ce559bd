/*
 * Implements the fixture declared in cli_fixture.h and the free helpers the command-line tests
 * share. SetUp makes a fresh temporary directory with a private "run" folder inside it and takes
 * the machine test lock, and TearDown releases the lock and deletes the directory. Ostrel,
 * StartOstrel, MakeImage and StartServer all start their children with Env, so each child sees the
 * test's own runtime folder. Lines, LineStarting and Show turn captured output into lines and
 * failure messages.
 */
#include "cli_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/shared_lock_file.h"
#include "transport/socket_transport.h"

namespace ostrel::clitest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

}  // namespace

void CliTest::SetUp() {
  // mkdtemp rewrites the trailing six X's in place, so the template must be a writable buffer that
  // ends in exactly "XXXXXX".
  std::string base = (fs::temp_directory_path() / "ostrel-cli-XXXXXX").string();
  ASSERT_NE(::mkdtemp(base.data()), nullptr) << std::strerror(errno);
  dir_ = base;
  runtimeDir_ = dir_ + "/run";
  // Mode 0700 is what the XDG base directory rules ask of a runtime directory.
  ASSERT_EQ(::mkdir(runtimeDir_.c_str(), 0700), 0) << std::strerror(errno);

  std::string error;
  // exclusive_ is read here, so a test must set it before SetUp runs. After a failed ASSERT here,
  // googletest still calls TearDown, which removes the directory.
  ASSERT_TRUE(testLock_.Take(exclusive_, &error)) << error;
}

void CliTest::TearDown() {
  testLock_.Release();
  // dir_ stays empty only when mkdtemp failed. The error_code overload keeps a failed removal from
  // throwing out of TearDown.
  if (!dir_.empty()) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

std::vector<std::string> CliTest::Env() const {
  // XDG_RUNTIME_DIR is dropped and then added back, so the child sees it exactly once, holding the
  // test's value. The other two are dropped so that settings inherited from the caller cannot
  // steer the child.
  return EnvironmentWith({"XDG_RUNTIME_DIR", "OSTREL_FRAME", "OSTREL_CAPTURE"},
                         {"XDG_RUNTIME_DIR=" + runtimeDir_});
}

ChildResult CliTest::Ostrel(const std::vector<std::string>& args, milliseconds limit) {
  std::vector<std::string> argv{kOstrel};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildResult r = RunChild(argv, Env(), limit);
  // A timeout is only a non-fatal failure, and the result is still returned, so the caller's own
  // checks run and report too.
  EXPECT_FALSE(r.timedOut) << "ostrel did not end within " << limit.count() << " ms\n" << Show(r);
  return r;
}

bool CliTest::StartOstrel(ChildProcess& child, const std::vector<std::string>& args) {
  std::vector<std::string> argv{kOstrel};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string error;
  const bool started = child.Start(argv, Env(), &error);
  EXPECT_TRUE(started) << error;
  return started;
}

std::string CliTest::MakeImage(const std::string& name, const std::vector<std::string>& options) {
  std::vector<std::string> argv{kMkImage};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(Path(name));
  const ChildResult r = RunChild(argv, Env(), kChildLimit);
  // Both conditions are checked, so an exit status of 0 that leaves no file still fails.
  if (r.exitCode != 0 || !fs::exists(Path(name))) {
    ADD_FAILURE() << "ostrel-mkimage failed for " << name << "\n" << Show(r);
    return {};
  }
  return Path(name);
}

std::string CliTest::StartServer(ChildProcess& server, const std::string& profile) {
  const std::string socket = Path("frame.sock");
  if (!StartOstrel(server, {"virtual-frame", "--listen", socket, "--profile", profile})) return {};
  // The line comes after the socket listens, so a client started then is not refused.
  const auto deadline = Clock::now() + seconds(10);
  // Each round reads output for at most 20 ms. The server counts as up only when the socket file
  // exists and the banner line has been written.
  while (Clock::now() < deadline) {
    server.Pump(milliseconds(20));
    if (fs::exists(socket) && server.Out().find("serving virtual frame") != std::string::npos) {
      return socket;
    }
    // Running also reaps the child. A server that has ended will never print the banner, so the
    // loop stops now instead of waiting out the ten seconds.
    if (!server.Running()) break;
  }
  ADD_FAILURE() << "the virtual frame server did not come up on " << socket << "\nstdout:\n"
                << server.Out() << "stderr:\n"
                << server.Err();
  return {};
}

std::string FrameLockFile(const std::string& socket) {
  std::string error;
  // On failure the result is "", and a test failure has already been recorded.
  const auto file = SharedLockFile(MakeSocketTransport(socket)->LockName(), &error);
  EXPECT_TRUE(file) << error;
  return file.value_or("");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string LineStarting(const std::string& text, const std::string& prefix) {
  for (const std::string& line : Lines(text)) {
    // Only spaces are skipped, and lines that are empty or all spaces never match. For example, "
    // size 4" matches the prefix "size", and the line comes back whole, leading spaces included.
    const auto start = line.find_first_not_of(' ');
    if (start != std::string::npos && line.compare(start, prefix.size(), prefix) == 0) return line;
  }
  return {};
}

std::string Show(const ChildResult& r) {
  std::ostringstream s;
  s << "exit " << r.exitCode;
  if (r.signal != 0) s << " (signal " << r.signal << ")";
  if (r.timedOut) s << " (killed at the time limit)";
  s << "\n--- stdout\n" << r.out << "--- stderr\n" << r.err << "---";
  return s.str();
}

}  // namespace ostrel::clitest
