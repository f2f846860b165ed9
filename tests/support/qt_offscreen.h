// The Qt backend on Qt's offscreen platform, for tests that run the window layer
// in-process: windows, input and painting are Qt's, and nothing is shown.
#pragma once

#include <cstdlib>
#include <cstring>

#include "platform/win/qt/qtbackend.h"

namespace tt {

// Installs the backend (once a process: the application object and its fonts stay
// for the next test). False when Qt could not start.
inline bool InstallOffscreenQt(const char* program) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static char name[64];   // Qt keeps argv for the application's life
  static char* argv[] = {name, nullptr};
  static int argc = 1;
  if (!name[0]) std::strncpy(name, program, sizeof name - 1);
  return winqt::Install(argc, argv);
}

}   // namespace tt
