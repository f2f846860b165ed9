/*
 * Polls a condition with a fixed pause; the condition is asked before the clock, so one that holds
 * at the deadline still counts.
 */
#include "tests/support/wait.h"

#include <chrono>
#include <thread>

namespace tt {

bool WaitUntil(const std::function<bool()>& done, int timeoutMs, int stepMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
  }
}

}   // namespace tt
