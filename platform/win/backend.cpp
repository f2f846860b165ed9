// The backend switch: the headless backend until a display backend is installed.
#include "platform/win/winimpl.h"

namespace win {

namespace {

Backend* g_backend = nullptr;

}   // namespace

Backend* CurrentBackend() { return g_backend ? g_backend : HeadlessBackend(); }
void SetBackend(Backend* b) { g_backend = b; }

}   // namespace win
