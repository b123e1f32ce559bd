// The outbox: records a station made wait in its own file until the line's server holds them,
// and are sent once each, oldest first. A record counts as sent only once the server committed
// it; one sent again after a crash between the commit and its leaving the outbox is known to the
// server by its uid and kept once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "records/postgres_store.h"
#include "records/sqlite_store.h"

namespace ostrel::records {

struct ForwardResult {
  std::int64_t sent = 0;
  std::int64_t left = 0;  // still owed (after a failure)
  std::string error;      // why sending stopped, "" when everything went
};

class Outbox {
 public:
  explicit Outbox(std::string serverLocation, int connectTimeoutS = 5)
      : location_(std::move(serverLocation)), timeoutS_(connectTimeoutS) {}

  // Sends what `local` owes the server; connects (again) as needed.
  ForwardResult Forward(SqliteStore& local);

 private:
  std::string location_;
  int timeoutS_;
  std::unique_ptr<PostgresStore> server_;
};

// Runs an outbox on a thread of its own over its own connection to the station's file: woken
// after each record, and every `retry` while records wait, so a server that comes back gets
// them without a new board.
class OutboxForwarder {
 public:
  OutboxForwarder(std::string localPath, std::string serverLocation,
                  std::chrono::milliseconds retry = std::chrono::seconds(5));
  ~OutboxForwarder();  // sends nothing more; a send under way finishes first

  void Wake();
  // Waits until nothing is owed or `limit` passed; true when nothing is owed.
  bool Drain(std::chrono::milliseconds limit);
  // The last outcome, for the station's status.
  ForwardResult Last() const;

 private:
  void Loop();

  const std::string localPath_;
  Outbox outbox_;
  const std::chrono::milliseconds retry_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  bool woken_ = true;
  bool stopping_ = false;
  bool idle_ = false;
  ForwardResult last_;
  std::thread thread_;
};

}  // namespace ostrel::records
