// The Qt 6 display backend: installs itself as the window layer's backend so
// that windows become real top-level and child widgets.
#pragma once

namespace winqt {

// Creates the QApplication (platform from QT_QPA_PLATFORM or the display) and
// installs the backend. False when no platform could be opened.
bool Install(int& argc, char** argv);
void Uninstall();

// Whether windows keep a record of their drawing (the window layer's ops, which
// tools and tests read) besides their pixels; on unless turned off. A program
// that nobody inspects turns it off, so that output costs only its pixels.
void KeepDrawOps(bool keep);

}   // namespace winqt
