// karvex's resources: the ids of its menus, dialogs, strings and commands, and
// the table the program registers at start-up.
#pragma once

#include <string>

#include "platform/win/win.h"

namespace karvex {

// Resource set 2: the main menu, accelerator table, icon, toolbar bitmap and
// document string of the terminal document.
constexpr int IDR_MAINFRAME = 2;
constexpr int IDR_VT220_KEYS = 7;      // the accelerators while the terminal is a VT220 (Emulation 5)
constexpr int IDD_TERMINAL_FORM = 2;   // the view's form
// Compound documents: menus and accelerators in place inside another program
// (4, with tool-bar bitmap 4), embedded in one (5), and while an object
// inserted into the terminal is active in place (6).
constexpr int IDR_SRVR_INPLACE = 4;
constexpr int IDR_SRVR_EMBEDDED = 5;
constexpr int IDR_CNTR_INPLACE = 6;
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDC_COMM1 = 1000;   // the terminal control on the form

// Message strings.
constexpr int IDS_IDLE_MESSAGE_VT220 = 32870;   // the idle text while F1 belongs to the line
constexpr int IDP_OLE_INIT_FAILED = 100;
constexpr int IDP_FAILED_TO_CREATE = 102;

// The program's own commands (32768-32801); the framework's standard ids serve
// File, Edit, View and Help.
enum : int {
  ID_CANCEL_EDIT_CNTR = 32768,
  ID_SETTINGS_OPENPORT = 32771,
  ID_SETTINGS_COMMUNICATION = 32773,
  ID_EDIT_COPYBUFFER = 32776,
  ID_SETTINGS_FILETRANSFER = 32778,
  ID_SETTINGS_HOSTINFO = 32779,
  ID_UTILITIES_NOTEPAD = 32780,
  ID_UTILITIES_FILEMANAGER = 32781,
  ID_UTILITIES_RECORDER = 32782,
  ID_UTILITIES_CONTROLPANEL = 32783,
  ID_FILE_RECEIVE = 32785,
  ID_FILE_SEND = 32786,
  ID_EDIT_PASTELINK_DATA = 32787,
  ID_SETTINGS_MODEM = 32788,
  ID_SETTINGS_SAVE = 32790,
  ID_SETTINGS_SAVEAS = 32791,
  ID_UTILITIES_DIALER = 32792,
  ID_SETTINGS_CALLERID = 32794,
  ID_SETTINGS_AUTOFAX = 32795,
  ID_PREFERENCES_COLORS = 32798,
  ID_PREFERENCES_FONT = 32799,
  ID_VIEW_SCROLLBAR = 32800,
  ID_FILE_LOG = 32801,
  ID_VIEW_ALWAYSONTOP = 32860,
};

// Status bar panes beside the message pane: the port and its state, the modem
// lines, a capture or transfer that runs. Their strings size the panes.
enum : int {
  ID_INDICATOR_PORT = 32840,
  ID_INDICATOR_LINES = 32841,
  ID_INDICATOR_ACTIVITY = 32842,
};

// The Line menu: break, the handshake lines, local echo.
enum : int {
  ID_LINE_BREAK = 32843,
  ID_LINE_DTR = 32844,
  ID_LINE_RTS = 32845,
  ID_LINE_ECHO = 32846,
};

// View > Hex, Edit > Send Hex and its dialog.
enum : int {
  ID_VIEW_HEX = 32847,
  ID_EDIT_SENDHEX = 32848,
  IDD_SENDHEX = 110,
  IDC_SENDHEX_TEXT = 1101,
};

// View > Timestamps and File > Timestamps in Log.
enum : int {
  ID_VIEW_TIMESTAMPS = 32849,
  ID_FILE_LOGSTAMPS = 32850,
};

// Registers the resources under the module name "karvex" (once; later calls
// return the same instance).
HINSTANCE RegisterResources();
// Menu 2 and accelerator table 2, and the initial values of the form's control,
// registered under the resources' instance.
void RegisterMenus(HINSTANCE instance);
// The key that gives a command in accelerator table 2 or in the VT220's ("Ctrl+Shift+C"),
// empty when none does.
std::string ShortcutText(UINT command, bool vt220);
void RegisterFormInit(HINSTANCE instance);

}   // namespace karvex
