/*
 * Sends each board record to up to three places: a SQLite file always, a server through the outbox
 * forwarder when the location names one, and a JSON-lines report file when a path is given. Open
 * picks the file, opens the store, sets up forwarding, then opens the report; any failure returns
 * null with the reason. Write adds to the local store first, wakes the forwarder, then appends the
 * report line. Every other method uses the local store, so only an object from a successful Open
 * may be used.
 */
#include "station/station_records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

namespace ostrel::station {

std::unique_ptr<StationRecords> StationRecords::Open(const std::string& location,
                                                     const std::string& reportPath,
                                                     std::string* error) {
  auto r = std::unique_ptr<StationRecords>(new StationRecords());
  const bool server = records::IsServerLocation(location);
  // An empty location and a server location both use the default file; the forwarder then sends
  // records from that same file.
  const std::string path = location.empty() || server ? records::DefaultRecordsPath() : location;
  if (path.empty()) {
    if (error) *error = "no place for the records: set XDG_DATA_HOME or HOME, or give --records";
    return nullptr;
  }
  r->local_ = records::SqliteStore::Open(path, error);
  if (!r->local_) return nullptr;
  if (server) {
    r->server_ = location;
    r->local_->QueueForServer(true);
    r->forwarder_ = std::make_unique<records::OutboxForwarder>(path, location);
  }
  if (!reportPath.empty()) {
    // Appended to, never truncated; only a regular file (a FIFO would block the station).
    r->report_ =
        ::open(reportPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    struct stat st {};
    // O_NONBLOCK makes opening a FIFO with no reader fail instead of waiting, and fstat rejects
    // anything that opened but is not a regular file.
    if (r->report_ < 0 || ::fstat(r->report_, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (error) {
        *error = reportPath + ": " + (r->report_ < 0 ? std::strerror(errno) : "not a regular file");
      }
      return nullptr;
    }
    r->reportPath_ = reportPath;
  }
  return r;
}

StationRecords::~StationRecords() {
  if (report_ >= 0) ::close(report_);
}

bool StationRecords::Write(const records::BoardRecord& record, std::string* error) {
  // The store comes first: if the report fails afterwards, the error says the record is kept in
  // the store.
  if (!local_->Add(record, error)) return false;
  if (forwarder_) forwarder_->Wake();
  if (report_ >= 0) {
    // One write per line: a line is whole in the file or not there.
    const std::string line =
        records::RecordJson(record).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
        "\n";
    // A short write counts as a failure too, and fdatasync must succeed before the line counts as
    // stored.
    if (::write(report_, line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
        ::fdatasync(report_) != 0) {
      if (error) {
        *error = reportPath_ + ": " + std::strerror(errno) + " (the record is in " +
                 local_->Describe() + ", not in the report)";
      }
      return false;
    }
  }
  return true;
}

std::int64_t StationRecords::NextBoardNumber(const std::string& station) {
  std::int64_t next = 1;
  std::string ignored;
  // A failed query is ignored and numbering starts at 1.
  local_->NextBoardNumber(station, next, &ignored);
  return next;
}

std::string StationRecords::Describe() const {
  std::string text = local_->Describe();
  if (!server_.empty()) text += " \u2192 " + records::MaskPassword(server_);
  return text;
}

std::int64_t StationRecords::Owed() {
  std::int64_t n = 0;
  std::string ignored;
  local_->PendingCount(n, &ignored);
  return n;
}

bool StationRecords::Drain(std::chrono::milliseconds limit) {
  // With no server nothing is owed, so draining succeeds at once.
  if (!forwarder_) return true;
  forwarder_->Wake();
  return forwarder_->Drain(limit);
}

}  // namespace ostrel::station
