/*
 * Moves records from the station's local store to the PostgreSQL server in batches, and runs that
 * on a background thread. Forward keeps one server connection across calls and opens a new one
 * when the old one breaks. The forwarder thread opens the local store on first use and calls
 * Forward after each Wake and after every retry interval. The flags and the last result are shared
 * under mutex_, which is released while a pass runs so Wake and Last do not wait on the network.
 */
#include "records/outbox.h"

#include <vector>

namespace ostrel::records {

ForwardResult Outbox::Forward(SqliteStore& local) {
  ForwardResult result;
  constexpr std::size_t kBatch = 64;
  for (;;) {
    std::vector<BoardRecord> pending;
    // Batches of 64 records each; the loop repeats until a batch comes back empty or a step fails.
    if (!local.Pending(kBatch, pending, &result.error)) break;
    if (pending.empty()) return result;
    if (server_ && !server_->Connected()) server_.reset();
    if (!server_) {
      server_ = PostgresStore::Open(location_, &result.error, timeoutS_);
      if (!server_) break;
    }
    for (const BoardRecord& r : pending) {
      if (!server_->Add(r, &result.error)) {
        server_.reset();  // a new connection next time: this one may be broken
        break;
      }
      if (!local.MarkSent(r.uid, &result.error)) break;
      ++result.sent;
    }
    if (!result.error.empty()) break;
  }
  std::string ignored;
  // left is counted on success and on failure alike; an error from the count is dropped so it
  // cannot overwrite the send error.
  local.PendingCount(result.left, &ignored);
  return result;
}

OutboxForwarder::OutboxForwarder(std::string localPath, std::string serverLocation,
                                 std::chrono::milliseconds retry)
    : localPath_(std::move(localPath)), outbox_(std::move(serverLocation)), retry_(retry) {
  thread_ = std::thread([this] { Loop(); });
}

OutboxForwarder::~OutboxForwarder() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void OutboxForwarder::Wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
    idle_ = false;
  }
  wake_.notify_all();
}

bool OutboxForwarder::Drain(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return done_.wait_for(lock, limit, [&] { return idle_ && !woken_; });
}

ForwardResult OutboxForwarder::Last() const {
  std::lock_guard lock(mutex_);
  return last_;
}

void OutboxForwarder::Loop() {
  std::unique_ptr<SqliteStore> local;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // Returns on Wake, on stop, or after retry_ with neither, so a pass also runs unwoken; woken_
    // starts true, so the first pass runs at once.
    wake_.wait_for(lock, retry_, [&] { return woken_ || stopping_; });
    if (stopping_) break;
    woken_ = false;
    lock.unlock();
    ForwardResult result;
    if (!local) local = SqliteStore::Open(localPath_, &result.error);
    if (local) result = outbox_.Forward(*local);
    lock.lock();
    last_ = result;
    // Only a pass that left nothing owed sets idle_ and wakes Drain; Wake clears idle_ again.
    if (result.error.empty() && result.left == 0) {
      idle_ = true;
      done_.notify_all();
    }
  }
}

}  // namespace ostrel::records
