// The hooks through which tools and tests watch the services that have no
// display of their own headless (message boxes, beep, help, dialogs), read what
// was drawn, and reset the layer between tests.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/win/backend.h"
#include "platform/win/win.h"

namespace win {

// Headless, a message box is written to standard error and answered with its
// default button unless a hook answers it.
using MessageBoxHook = std::function<int(HWND owner, const char* text, const char* caption, UINT type)>;
void SetMessageBoxHook(MessageBoxHook hook);
using BeepHook = std::function<void(UINT type)>;
void SetBeepHook(BeepHook hook);
// WinHelp calls; the default opens the HTML help with xdg-open.
using HelpHook = std::function<void(const char* file, UINT command, const void* data)>;
void SetHelpHook(HelpHook hook);
// Modal dialogs headless: the hook sees the dialog after WM_INITDIALOG and may drive
// its controls; returning without ending it ends it with its default button.
using DialogHook = std::function<void(HWND dialog, const char* templateName)>;
void SetDialogHook(DialogHook hook);

// Bytes in the quoted form that the headless log and tstcon print: printable
// ASCII other than '"' and '\' as itself, else \\ \" \r \n \t or \xHH (lowercase).
std::string QuoteBytes(std::string_view bytes);

// Forgets what a window's surface recorded (see WindowSurface in backend.h).
void ClearOps(HWND w);

// Resets the whole window layer (all windows, classes, timers, queue, hooks); tests only.
void ResetForTests();

}   // namespace win
