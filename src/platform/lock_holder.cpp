/*
 * Names the process that holds an flock on a file. FlockHolder stats the file for its device and
 * inode, reads /proc/locks through ReadUserFile with a size cap, and lets FlockHolderIn find the
 * matching line. It then names that pid from /proc/PID/comm. Any failed step gives nullopt, except
 * an unreadable comm, which only leaves the program name empty.
 */
#include "platform/lock_holder.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <sstream>

#include "platform/user_file.h"

namespace ostrel {
namespace {

constexpr std::size_t kMaxLocksText = 8 << 20;
constexpr std::size_t kMaxCommText = 256;

}  // namespace

std::optional<int> FlockHolderIn(const std::string& locks, unsigned major, unsigned minor,
                                 unsigned long inode) {
  // "1: FLOCK  ADVISORY  WRITE 2027 fe:00:10953147 0 EOF"; a waiter reads "1: -> FLOCK ...".
  std::istringstream lines(locks);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string id, type, mode, access, where;
    int pid = 0;
    // A waiter's line has "->" as its second word, so it fails this test and only holders match;
    // POSIX and other lock types are skipped too.
    if (!(words >> id >> type) || type != "FLOCK") continue;
    if (!(words >> mode >> access >> pid >> where)) continue;
    unsigned maj = 0, min = 0;
    unsigned long ino = 0;
    char end = 0;
    // The field is major:minor:inode with major and minor in hex, so "fe:00:10953147" gives 254, 0
    // and 10953147; any character after the inode fills `end`, makes the count 4 and rejects the
    // line.
    if (std::sscanf(where.c_str(), "%x:%x:%lu%c", &maj, &min, &ino, &end) != 3) continue;
    if (maj == major && min == minor && ino == inode && pid > 0) return pid;
  }
  return std::nullopt;
}

std::optional<LockHolder> FlockHolder(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  const UserFile locks = ReadUserFile("/proc/locks", kMaxLocksText);
  if (!locks) return std::nullopt;
  const auto pid = FlockHolderIn(locks.Text(), ::major(st.st_dev), ::minor(st.st_dev),
                                 static_cast<unsigned long>(st.st_ino));
  if (!pid) return std::nullopt;
  LockHolder holder;
  holder.pid = *pid;
  // A missing comm leaves the program empty but the holder is still returned; comm ends in a
  // newline, which is trimmed.
  if (const UserFile comm = ReadUserFile("/proc/" + std::to_string(*pid) + "/comm", kMaxCommText)) {
    holder.program = comm.Text();
    while (!holder.program.empty() && holder.program.back() == '\n') holder.program.pop_back();
  }
  return holder;
}

}  // namespace ostrel
