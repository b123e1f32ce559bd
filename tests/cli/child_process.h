// Runs a program as a child process with its standard output and error on pipes, under a hard
// time limit: a child that hangs is killed, so a hang fails a test instead of blocking the run.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace ostrel::clitest {

struct ChildResult {
  bool timedOut = false;  // killed at the time limit
  int exitCode = -1;      // -1 when the child ended by a signal
  int signal = 0;         // the signal that ended it, 0 when it exited
  std::string out;
  std::string err;
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // kills and reaps a child that still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (a path) with `argv` and exactly the environment `env` ("NAME=VALUE"),
  // standard input from /dev/null. False with *error set when it cannot be started.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             std::string* error);

  // Collects output until the child has ended, at most `limit`; then kills it (SIGKILL).
  ChildResult Wait(std::chrono::milliseconds limit);

  // Reads what the child has written so far, waiting at most `limit` for more.
  void Pump(std::chrono::milliseconds limit);
  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }

  // True while the child has not ended (reaps it when it has).
  bool Running();
  void Signal(int signal) const;
  pid_t Pid() const { return pid_; }

 private:
  void CloseFds();
  bool Reap(bool block);

  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string out_;
  std::string err_;
};

// Starts a child and waits for it.
ChildResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     std::chrono::milliseconds limit);

// This process's environment without the named variables, plus `extra`.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& drop,
                                         const std::vector<std::string>& extra);

}  // namespace ostrel::clitest
