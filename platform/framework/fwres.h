// The framework's own resources (inside the framework; not public).
#pragma once

#include "win.h"

HINSTANCE FrameworkInstance();
