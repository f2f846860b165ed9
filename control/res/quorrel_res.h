// The control's resources, compiled in: icon 1, the toolbox pictures, the About
// pictures and the About dialog. Registered under the library's instance at load.
#pragma once

#include "platform/win/resource.h"

enum : int {
  IDI_CONTROL = 1,
  IDB_TOOLBOX_UP = 8000,
  IDB_TOOLBOX_DOWN = 8001,
  IDB_TOOLBOX_MONO = 8003,
  IDB_TOOLBOX_EGA_UP = 8004,
  IDB_TOOLBOX_EGA_DOWN = 8006,
  IDB_TOOLBOX_EGA_MONO = 8007,
  IDB_ABOUT_VGA = 5000,
  IDB_ABOUT_EGA = 5003,
  IDB_ABOUT_MONO = 5006,
  IDC_ABOUT_PICTURE = 1000,
  IDC_ABOUT_LINE2 = 2000,
  IDC_ABOUT_VERSION = 2001,
};

extern const ResourceTable kQuorrelResources;
