// Waiting in tests for something another process does: asked again every few
// milliseconds until it holds or the time is up.
#pragma once

#include <functional>

namespace tt {

// Asks `done` at once and then every stepMs until it holds or timeoutMs passed;
// whether it held. A time-out of 0 asks once.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs, int stepMs = 20);

}   // namespace tt
