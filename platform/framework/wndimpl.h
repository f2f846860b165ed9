// Inside the framework: making dialog windows whose messages reach an object.
#pragma once

#include "platform/framework/wnd.h"

// A modeless (child) dialog from a template, its messages to w from the first on.
HWND CreateDialogFor(CWnd* w, HINSTANCE inst, const char* templateName, HWND parent);
// A modal dialog run for w; the result of DialogBoxParam.
int DialogBoxFor(CWnd* w, HINSTANCE inst, const char* templateName, HWND owner);
// The application's resources, else the framework's.
HINSTANCE AppInstance();
