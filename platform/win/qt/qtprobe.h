// What the Qt backend made of a window, for tests and tools that look at the
// display side: the widgets and the surface's picture.
#pragma once

#include <QImage>

#include "platform/win/win.h"

class QScrollBar;
class QWidget;

namespace winqt {

QWidget* WindowWidgetOf(HWND w);   // the whole window (a top-level: the Qt window)
QWidget* ClientWidgetOf(HWND w);   // its client area; takes the window's input
QScrollBar* ScrollBarOf(HWND w, int bar);
QWidget* ControlWidgetOf(HWND w);   // a dialog control realised as a Qt widget
// What the window's surface holds, rows in order (null before anything was drawn).
QImage WindowImage(HWND w);

}   // namespace winqt
