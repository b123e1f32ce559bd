/*
 * Hands out one process-wide event, built on first use and shared by every caller.
 */
#include "platform/manual_reset_event.h"

namespace ostrel {

ManualResetEvent& WorkerStoppedEvent() {
  static ManualResetEvent event;  // "EVENT"
  return event;
}

}  // namespace ostrel
