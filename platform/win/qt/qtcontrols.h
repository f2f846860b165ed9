// The dialog controls of the window layer (buttons, check boxes, radio buttons,
// group boxes, labels, edits, combo boxes, list boxes) as the desktop's own Qt
// widgets. The window layer keeps each control's state and remains the one the
// program talks to; the widget shows that state (Sync) and turns what the user
// does into the control's own messages, so a click, a typed text or a picked
// item reaches the dialog exactly as a message sent by code would. Tab, Enter,
// Escape, arrows between buttons and access keys without a widget of their own
// go to the dialog manager.
#pragma once

#include <QWidget>

#include "platform/win/win.h"

namespace winqt {

class QtBackend;

// True for the windows realised as Qt widgets (owner-drawn buttons and icons
// keep the window layer's own painting).
bool IsRealisedControl(HWND w);
// The widget for w inside parent.
QWidget* CreateControlWidget(QtBackend* backend, HWND w, QWidget* parent);
// Reads the control's state from the window layer into its widget.
void SyncControlWidget(QWidget* widget, HWND w, unsigned changes);
// The window a realised control widget stands for, or null.
HWND ControlWindowOf(const QWidget* widget);

}   // namespace winqt
