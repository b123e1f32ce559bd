// Waiting for the event loop in GoogleTest tests. QTest's QTRY_ macros report to QTest's own
// log, not to GoogleTest, so tests use this and check its result.
#pragma once

#include <QTest>
#include <functional>

namespace ostrel::testing {

// Runs the event loop until `done` holds or `limitMs` passed; says whether it holds.
inline bool WaitUntil(const std::function<bool()>& done, int limitMs = 5000) {
  return QTest::qWaitFor(done, limitMs);
}

}  // namespace ostrel::testing
