// karvex's resource table: strings, the view's form and the About box, the
// toolbar bitmap and the icon. Menus and accelerators are in menus.cpp.
#include "app/res/karvex_res.h"

#include "app/res/pictures.h"
#include "platform/win/resource.h"

namespace karvex {
namespace {

#define COUNT(a) int(sizeof(a) / sizeof((a)[0]))

const StringResource kStrings[] = {
    // The document string: window title, document type name, new document name,
    // filter name, filter extension, registry file type id and name.
    {IDR_MAINFRAME, "Tarnwick\nTarnwick Project\nTarnwick\n\n\nTarnwick\nTarnwick"},
    // The in-place frame's title, which a container such as tabbed shows on its tab.
    {IDR_SRVR_INPLACE, "Tarnwick"},
    {IDP_OLE_INIT_FAILED, "OLE 2.0 initialization failed.  Make sure that the OLE libraries are the correct version."},
    {IDP_FAILED_TO_CREATE, "Failed to create object.  Make sure the object is entered in the system registry."},
    // Status bar: idle text and the indicators.
    {57345, "For Help, press F1"},
    {IDS_IDLE_MESSAGE_VT220, "Shift+F1 for Help"},
    {59137, "CAP"},
    {59138, "NUM"},
    {59139, "SCRL"},
    // The panes are sized by these texts: the frame is as wide as an 80-column
    // terminal, and the message pane keeps the rest.
    {ID_INDICATOR_PORT, "COM99 921600 8N1"},
    {ID_INDICATOR_LINES, "+CTS +DSR +DCD +RI  "},
    {ID_INDICATOR_ACTIVITY, "Xfer 100%"},
    // Prompts of the menu items, by command id.
    {ID_SETTINGS_OPENPORT, "Open the communications port, and reset it."},
    {ID_SETTINGS_COMMUNICATION, "Modify the serial port, and terminal settings"},
    {ID_EDIT_COPYBUFFER, "Copy the entire contents of the screen."},
    {ID_SETTINGS_FILETRANSFER, "Set the file transfer protocol."},
    {ID_FILE_RECEIVE, "Recieve, or download a file."},
    {ID_FILE_SEND, "Send, or upload a file."},
    {ID_EDIT_PASTELINK_DATA, "Link data from another application"},
    {ID_SETTINGS_MODEM, "Set the modem initialization string, etc."},
    {ID_PREFERENCES_COLORS, "Set the colors for the terminal window."},
    {ID_PREFERENCES_FONT, "Set the font for the terminal window."},
    {ID_VIEW_SCROLLBAR, "Enable/Disable scroll back bar"},
    {ID_FILE_LOG, "Log a file to disk."},
    {57600, "Log the terminal activity to disk."},
    {ID_LINE_BREAK, "Send a break on the line (its length is BreakLength in the settings)."},
    {ID_LINE_DTR, "Raise or drop the DTR line."},
    {ID_LINE_RTS, "Raise or drop the RTS line."},
    {ID_LINE_ECHO, "Show typed characters on the screen as well as sending them."},
    {57665, "Quit the application."},
    {ID_VIEW_HEX, "Show what arrives as a hex dump instead of the terminal screen."},
    {ID_EDIT_SENDHEX, "Send bytes typed as hex, such as 2F 3F 21 0D 0A."},
    {ID_VIEW_TIMESTAMPS, "Show beside each row when its first byte arrived."},
    {ID_FILE_LOGSTAMPS, "Start each line of the log with the time it arrived."},
};

// The view's form: one terminal control, which the host creates from its text
// (library, class, and the form's name for it).
const DialogItemTemplate kTerminalFormItems[] = {
    {"VBControl", "QUORREL.DLL;VixComm;Comm2", IDC_COMM1, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 12, 14},
};

const DialogItemTemplate kAboutItems[] = {
    {"static", "2", -1, WS_CHILD | WS_VISIBLE | SS_ICON, 10, 10, 20, 20},
    {"static", "Tarnwick serial terminal, version 2.10.7", -1, WS_CHILD | WS_VISIBLE | SS_LEFT, 40, 10, 170, 8},
    {"static", "The Tarnwick developers", -1, WS_CHILD | WS_VISIBLE | SS_LEFT, 40, 22, 170, 8},
    {"static", "Mail: tarnwick@example.org", -1, WS_CHILD | WS_VISIBLE | SS_LEFT, 40, 32, 170, 8},
    {"static", "Telephone: none; write to the address above", -1, WS_CHILD | WS_VISIBLE | SS_LEFT, 40, 42, 170, 8},
    {"button", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 176, 58, 40, 14},
};

const DialogItemTemplate kSendHexItems[] = {
    {"static", "&Bytes in hex (such as 2F 3F 21 0D 0A):", -1, WS_CHILD | WS_VISIBLE | SS_LEFT, 7, 7, 200, 8},
    {"edit", "", IDC_SENDHEX_TEXT, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 18, 200, 12},
    {"button", "Send", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 104, 36, 48, 14},
    {"button", "Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 159, 36, 48, 14},
};

const DialogTemplateResource kDialogs[] = {
    {"2", nullptr, WS_CHILD, 0, 0, 323, 150, "MS Sans Serif", 8, kTerminalFormItems, COUNT(kTerminalFormItems)},
    {"100", "Tarnwick", WS_POPUP | WS_CAPTION | WS_SYSMENU, 34, 22, 224, 80, "MS Sans Serif", 8, kAboutItems,
     COUNT(kAboutItems)},
    {"110", "Send Hex", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 214, 57, "MS Sans Serif", 8, kSendHexItems,
     COUNT(kSendHexItems)},
};

const ImageResource kIcons[] = {kProgramIcon};
const ImageResource kBitmaps[] = {kToolbarBitmap, kInPlaceToolbarBitmap};

const ResourceTable kTable = {
    kIcons, COUNT(kIcons), kBitmaps, COUNT(kBitmaps), kDialogs, COUNT(kDialogs), kStrings, COUNT(kStrings),
};

}   // namespace

HINSTANCE RegisterResources() {
  static HINSTANCE instance = RegisterModuleResources("karvex", &kTable);
  return instance;
}

}   // namespace karvex
