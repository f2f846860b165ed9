// The icon a top-level window shows in its title and task bar.
#pragma once

#include "platform/win/win.h"

HICON SetWindowIcon(HWND w, HICON icon);   // returns the old one
HICON GetWindowIcon(HWND w);               // null when none was set
