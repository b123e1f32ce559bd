#include "platform/whole_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace ostrel {

namespace {

std::string SystemError(const std::string& path, int err) {
  return path + ": " + std::strerror(err != 0 ? err : EIO);
}

// The temporary files that exist now, for the signal handler: a slot is claimed (1), filled,
// then published (2); the handler only reads published slots.
struct TempSlot {
  std::atomic<int> state{0};
  char path[PATH_MAX] = {};
};
std::array<TempSlot, 32> gTempSlots;

int ClaimSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (std::size_t i = 0; i < gTempSlots.size(); ++i) {
    int free = 0;
    if (!gTempSlots[i].state.compare_exchange_strong(free, 1)) continue;
    std::memcpy(gTempSlots[i].path, path.c_str(), path.size() + 1);
    gTempSlots[i].state.store(2, std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;  // more writers at once than slots: written all the same, just not cleaned up
}

void ReleaseSlot(int slot) {
  if (slot >= 0) gTempSlots[static_cast<std::size_t>(slot)].state.store(0);
}

void OnEndingSignal(int sig) {
  RemoveTemporaryFiles();
  // SA_RESETHAND gave the signal its default action back: it ends the program on return.
  ::raise(sig);
}

// Where a signal that ends the program still has its default action, it first removes the
// temporary files; a file-size limit makes a write fail instead of killing the program. A
// program that handles a signal itself keeps its handler.
void InstallSignalCleanup() {
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction sa {};
    sa.sa_handler = OnEndingSignal;
    sa.sa_flags = static_cast<int>(SA_RESETHAND);
    ::sigaction(sig, &sa, nullptr);
  }
  struct sigaction old {};
  if (::sigaction(SIGXFSZ, nullptr, &old) == 0 && (old.sa_flags & SA_SIGINFO) == 0 &&
      old.sa_handler == SIG_DFL) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, nullptr);
  }
}

// 0666 less the process's umask, read without changing it (umask() would race with other
// threads).
mode_t PlainCreateMode() {
  mode_t mask = 022;
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        break;
      }
    }
    std::fclose(f);
  }
  return 0666 & ~mask;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// So that the rename survives a power cut, not just the data.
void SyncFolder(const std::string& path) {
  const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Puts `from` at `to`; without `replace` an existing `to` is never touched. 0 or errno.
int PlaceFile(const std::string& from, const std::string& to, bool replace) {
  if (replace) return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // A file system without the no-replace rename: a hard link fails on an existing name too.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

std::string LinkText(const std::string& path) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string("?");
}

}  // namespace

void RemoveTemporaryFiles() noexcept {
  for (TempSlot& slot : gTempSlots) {
    if (slot.state.load(std::memory_order_acquire) == 2) ::unlink(slot.path);
  }
}

bool WholeFileWriter::Open(const std::string& path, Existing existing, std::string& error) {
  Abandon();
  if (path.empty()) {
    error = "no file name given";
    return false;
  }
  // Through a symbolic link to the file it names, so that the link stays a link. A link to
  // nothing is refused: where its file would go is not what the user named.
  std::string target = path;
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
      error = errno == ENOENT ? path + ": a symbolic link to " + LinkText(path) +
                                    ", which does not exist; name the file itself"
                              : SystemError(path, errno);
      return false;
    }
    target = resolved;
    std::free(resolved);
  }
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    error = path + ": not a regular file";
    return false;
  }
  if (exists && existing == kKeep) {
    error = path + " already exists and is kept";
    return false;
  }
  InstallSignalCleanup();
  std::string temp = target + ".XXXXXX";
  // The name is made in the slot the signal handler reads, so that the file never exists
  // without the handler knowing it: a signal between creating and noting it would leave it.
  const int slot = ClaimSlot(temp);
  char* name = slot >= 0 ? gTempSlots[static_cast<std::size_t>(slot)].path : temp.data();
  const int fd = ::mkostemp(name, O_CLOEXEC);
  if (fd < 0) {
    error = SystemError(path, errno);
    ReleaseSlot(slot);
    return false;
  }
  temp = name;
  fd_ = fd;
  slot_ = slot;
  existing_ = existing;
  mode_ = exists ? (st.st_mode & 07777) : PlainCreateMode();
  path_ = path;
  target_ = target;
  temp_ = temp;
  failure_ = 0;
  return true;
}

bool WholeFileWriter::Write(std::string_view bytes) {
  if (fd_ < 0 || failure_ != 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure_ = n < 0 ? errno : ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool WholeFileWriter::Commit(std::string& error) {
  if (fd_ < 0) {
    error = "no file is open for writing";
    return false;
  }
  int err = failure_;
  if (err == 0 && ::fchmod(fd_, static_cast<mode_t>(mode_)) != 0) err = errno;
  if (err == 0 && ::fsync(fd_) != 0) err = errno;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0) err = PlaceFile(temp_, target_, existing_ == kReplace);
  if (err != 0) {
    ::unlink(temp_.c_str());
    ReleaseSlot(std::exchange(slot_, -1));
    error = err == EEXIST ? path_ + " already exists and is kept" : SystemError(path_, err);
    return false;
  }
  ReleaseSlot(std::exchange(slot_, -1));
  SyncFolder(target_);
  return true;
}

void WholeFileWriter::Abandon() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(temp_.c_str());
  ReleaseSlot(std::exchange(slot_, -1));
}

bool WriteFileWhole(const std::string& path, std::string_view contents, std::string& error) {
  WholeFileWriter writer;
  if (!writer.Open(path, WholeFileWriter::kReplace, error)) return false;
  writer.Write(contents);
  return writer.Commit(error);
}

}  // namespace ostrel
