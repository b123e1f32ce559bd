// The PostgreSQL server of the tests: the shared one that ctest starts (its folder in
// OSTREL_TEST_PG_DIR), with a database of its own for each test, and private servers for
// tests that stop theirs mid-run. A missing server fails the test; nothing is skipped.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>

#include "support/test_paths.h"

namespace ostrel::testing {

inline const std::string kPgScript = ostrel::testing::SourcePath("/scripts/pg-test-server.sh");

// The connection string of the server in `dir`, as the script makes it.
inline std::string PgUrl(const std::string& dir, const std::string& database = "postgres") {
  const char* self = std::getenv("USER");
  const std::string user = ::getuid() == 0 ? "postgres" : std::string(self ? self : "");
  return "postgresql:///" + database + "?host=" + dir + "&user=" + user;
}

inline bool PgExec(const std::string& url, const std::string& sql, std::string* error = nullptr) {
  PGconn* c = PQconnectdb(url.c_str());
  bool ok = PQstatus(c) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(c, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
  }
  if (!ok && error) *error = PQerrorMessage(c);
  PQfinish(c);
  return ok;
}

// A database of its own on the shared server, dropped at the end.
class PgDatabase {
 public:
  PgDatabase() {
    const char* dir = std::getenv("OSTREL_TEST_PG_DIR");
    if (dir == nullptr || dir[0] == '\0') {
      ADD_FAILURE() << "OSTREL_TEST_PG_DIR is not set: run the tests through ctest, which starts "
                       "the PostgreSQL server (scripts/pg-test-server.sh)";
      return;
    }
    dir_ = dir;
    std::random_device rd;
    name_ = "t" + std::to_string(rd()) + std::to_string(::getpid());
    std::string error;
    if (!PgExec(PgUrl(dir_), "CREATE DATABASE " + name_, &error)) {
      ADD_FAILURE() << "the test server in " << dir_ << " does not answer: " << error;
      name_.clear();
    }
  }
  ~PgDatabase() {
    if (!name_.empty()) PgExec(PgUrl(dir_), "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  }
  PgDatabase(const PgDatabase&) = delete;
  PgDatabase& operator=(const PgDatabase&) = delete;

  bool Ok() const { return !name_.empty(); }
  std::string Url() const { return PgUrl(dir_, name_); }

 private:
  std::string dir_;
  std::string name_;
};

// A server of the test's own, for tests that stop it and start it again. Its folder sits in
// /tmp itself, where the server's own user may enter.
class PrivatePgServer {
 public:
  PrivatePgServer() {
    static int count = 0;
    dir_ = "/tmp/ostrel-pgp-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
    ok_ = Run("start");
    if (!ok_) ADD_FAILURE() << "could not start a PostgreSQL server in " << dir_;
  }
  ~PrivatePgServer() { Run("stop"); }
  PrivatePgServer(const PrivatePgServer&) = delete;
  PrivatePgServer& operator=(const PrivatePgServer&) = delete;

  bool Ok() const { return ok_; }
  std::string Url() const { return PgUrl(dir_); }
  bool Halt() { return Run("halt"); }
  bool Resume() { return Run("resume"); }

 private:
  bool Run(const char* action) {
    const std::string command = kPgScript + " " + action + " " + dir_;
    return std::system(command.c_str()) == 0;
  }
  std::string dir_;
  bool ok_ = false;
};

}  // namespace ostrel::testing
