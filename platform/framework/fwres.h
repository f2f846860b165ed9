// The framework's own resources (inside the framework; not public).
#pragma once

#include "platform/win/win.h"

HINSTANCE FrameworkInstance();
