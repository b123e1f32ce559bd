// Waiting for the event loop in GoogleTest tests. QTest's QTRY_ macros report to QTest's own
// log, not to GoogleTest, so tests use this and check its result.
#pragma once

#include <QTest>
#include <functional>

namespace ostrel::testing {

// Runs the event loop until `done` holds or `limitMs` passed; says whether it holds. The bound
// only counts when a test fails, so it is generous: a loaded machine or a sanitizer run may take
// many times longer than a quiet one.
inline bool WaitUntil(const std::function<bool()>& done, int limitMs = 20000) {
  return QTest::qWaitFor(done, limitMs);
}

}  // namespace ostrel::testing
