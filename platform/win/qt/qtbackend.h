// The Qt 6 display backend: installs itself as the window layer's backend so
// that windows become real top-level and child widgets.
#pragma once

namespace winqt {

// Creates the QApplication (platform from QT_QPA_PLATFORM or the display) and
// installs the backend. False when no platform could be opened.
bool Install(int& argc, char** argv);
void Uninstall();

}  // namespace winqt
