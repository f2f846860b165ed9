// Scripts that wait: WaitFor(text, timeout_ms) and WaitQuiet(quiet_ms,
// timeout_ms) on the Terminal object.
#pragma once

#include "platform/ole/dispatch.h"

namespace karvex {

void AddWaitMembers(ole::DispatchTable& t);

}   // namespace karvex
