/*
 * Runs a program as a child process with posix_spawn, with standard input from /dev/null and
 * standard output and error read through two nonblocking pipes into strings. Start spawns the
 * child once; Pump waits briefly with poll and appends whatever either pipe holds; Wait loops
 * between reaping and pumping until the child exits or the deadline passes, kills it at the
 * deadline, then returns its status and both outputs in a ChildResult. RunChild joins Start and
 * Wait, and EnvironmentWith builds an environment from the test's own. A child that was started
 * and not reaped is killed and reaped when its object is destroyed.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace ostrel::clitest {
namespace {

using Clock = std::chrono::steady_clock;

// Must run right after the failing call, before anything else can change errno.
std::string SystemError(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Appends what is readable now; closes the descriptor at end of file.
void Drain(int& fd, std::string& into) {
  char buf[4096];
  // Reads until the pipe is empty for now or closed.
  while (fd >= 0) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // EAGAIN means the pipe is empty but its writer is still open, so the descriptor stays; end
      // of file or any other error closes it and marks it -1 so it is no longer polled.
      if (n == 0 || errno != EAGAIN) {
        ::close(fd);
        fd = -1;
      }
      return;
    }
  }
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
  CloseFds();
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         std::string* error) {
  // Each object starts at most one child.
  if (pid_ > 0) {
    *error = "this child was started already";
    return false;
  }
  if (argv.empty()) {
    *error = "no program given";
    return false;
  }
  int outPipe[2], errPipe[2];
  // O_CLOEXEC keeps these pipe ends out of the child; only the ends given by dup2 as 1 and 2 stay,
  // since dup2 does not copy the close-on-exec flag.
  if (::pipe2(outPipe, O_CLOEXEC) != 0) {
    *error = SystemError("pipe");
    return false;
  }
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    *error = SystemError("pipe");
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return false;
  }
  // The pointers point into the strings of argv and env, which outlive the posix_spawn call.
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input reads /dev/null, so a child reading it sees end of file instead of sharing the
  // test's input.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  // posix_spawn does not search PATH, so argv[0] must be a path; it returns its error instead of
  // setting errno, hence strerror(rc) below.
  const int rc = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (rc != 0) {
    pid_ = -1;
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    *error = "cannot start " + argv[0] + ": " + std::strerror(rc);
    return false;
  }
  outFd_ = outPipe[0];
  errFd_ = errPipe[0];
  ::fcntl(outFd_, F_SETFL, ::fcntl(outFd_, F_GETFL) | O_NONBLOCK);
  ::fcntl(errFd_, F_SETFL, ::fcntl(errFd_, F_GETFL) | O_NONBLOCK);
  return true;
}

void ChildProcess::Pump(std::chrono::milliseconds limit) {
  pollfd fds[2];
  nfds_t n = 0;
  for (int fd : {outFd_, errFd_}) {
    if (fd >= 0) fds[n++] = pollfd{fd, POLLIN, 0};
  }
  if (n == 0) return;
  // A timeout or poll error reads nothing.
  if (::poll(fds, n, static_cast<int>(limit.count())) <= 0) return;
  // Both pipes are drained whichever one was ready; reading an empty nonblocking pipe just returns
  // EAGAIN.
  Drain(outFd_, out_);
  Drain(errFd_, err_);
}

bool ChildProcess::Reap(bool block) {
  if (reaped_) return true;
  if (pid_ <= 0) return false;
  for (;;) {
    // With WNOHANG, 0 means the child is still running and the result is false.
    const pid_t r = ::waitpid(pid_, &status_, block ? 0 : WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      return true;
    }
    if (r < 0 && errno == EINTR) continue;
    return false;
  }
}

bool ChildProcess::Running() {
  // Reaps as a side effect; the status it keeps is what Wait later turns into the result.
  return pid_ > 0 && !Reap(false);
}

void ChildProcess::Signal(int signal) const {
  if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

ChildResult ChildProcess::Wait(std::chrono::milliseconds limit) {
  ChildResult result;
  const auto deadline = Clock::now() + limit;
  // The child may leave its pipes open to a descendant, so its end is watched apart from
  // the end of its output.
  while (!Reap(false)) {
    if (Clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      Reap(true);
      result.timedOut = true;
      break;
    }
    Pump(std::chrono::milliseconds(20));
    if (outFd_ < 0 && errFd_ < 0) {
      ::usleep(2000);  // output closed: the child is on its way out
    }
  }
  // A last drain picks up output written just before the exit.
  Drain(outFd_, out_);
  Drain(errFd_, err_);
  CloseFds();
  // exitCode is set only for a normal exit and signal only for a death by signal; otherwise they
  // keep ChildResult's defaults.
  if (WIFEXITED(status_)) result.exitCode = WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) result.signal = WTERMSIG(status_);
  result.out = out_;
  result.err = err_;
  return result;
}

void ChildProcess::CloseFds() {
  for (int* fd : {&outFd_, &errFd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

// A child that cannot start yields a result whose err holds the reason.
ChildResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     std::chrono::milliseconds limit) {
  ChildProcess child;
  std::string error;
  if (!child.Start(argv, env, &error)) {
    ChildResult failed;
    failed.err = error;
    return failed;
  }
  return child.Wait(limit);
}

// Entries are dropped by the prefix "NAME=", e.g. dropping PATH removes "PATH=/usr/bin" but not
// "PATHX=1"; extra entries are appended after the kept ones.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& drop,
                                         const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool dropped = false;
    for (const std::string& name : drop) dropped = dropped || entry.rfind(name + "=", 0) == 0;
    if (!dropped) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

}  // namespace ostrel::clitest
