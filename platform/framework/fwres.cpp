// The framework's own strings: idle text, standard prompts of its commands,
// indicator texts and its messages. An application's string of the same id wins.
#include "platform/framework/fwres.h"

#include "platform/framework/cmdids.h"
#include "platform/win/resource.h"

namespace {

// A command's prompt is stored under the command's own id, so no second id links the two; the IDS_
// rows carry plain text without a tip part. The tests compare some of these texts word for word: a
// File Open of a missing file must show exactly "Failed to open document.", so a changed wording
// has to be changed there as well.
const StringResource kStrings[] = {
    {IDS_IDLE_MESSAGE, "For Help, press F1"},
    {IDS_HELP_MODE_MESSAGE, "Select an object on which to get Help"},
    {IDS_FAILED_TO_CREATE_DOC, "Failed to create empty document."},
    {IDS_FAILED_TO_OPEN_DOC, "Failed to open document."},
    {IDS_FAILED_TO_SAVE_DOC, "Failed to save document."},
    {IDS_FILE_OPEN_TITLE, "Open"},
    {IDS_FILE_SAVE_AS_TITLE, "Save As"},
    {IDS_UNTITLED, "Untitled"},
    {ID_INDICATOR_EXT, "EXT"},
    {ID_INDICATOR_CAPS, "CAP"},
    {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"},
    {ID_INDICATOR_OVR, "OVR"},
    {ID_INDICATOR_REC, "REC"},
    // Prompts: the status-bar text, then after a newline the button's tip.
    {ID_FILE_NEW, "Create a new document\nNew"},
    {ID_FILE_OPEN, "Open an existing document\nOpen"},
    {ID_FILE_CLOSE, "Close the active document\nClose"},
    {ID_FILE_SAVE, "Save the active document\nSave"},
    {ID_FILE_SAVE_AS, "Save the active document with a new name\nSave As"},
    {ID_FILE_PRINT_SETUP, "Change the printer and printing options\nPrint Setup"},
    {ID_FILE_PRINT, "Print the active document\nPrint"},
    {ID_FILE_PRINT_PREVIEW, "Display full pages\nPrint Preview"},
    {ID_EDIT_CLEAR, "Erase the selection\nErase"},
    {ID_EDIT_COPY, "Copy the selection and put it on the Clipboard\nCopy"},
    {ID_EDIT_CUT, "Cut the selection and put it on the Clipboard\nCut"},
    {ID_EDIT_PASTE, "Insert Clipboard contents\nPaste"},
    {ID_EDIT_PASTE_LINK, "Insert Clipboard contents and a link to their source\nPaste Link"},
    {ID_EDIT_UNDO, "Undo the last action\nUndo"},
    {ID_EDIT_REDO, "Redo the previously undone action\nRedo"},
    {ID_APP_ABOUT, "Display program information, version number and copyright\nAbout"},
    {ID_APP_EXIT, "Quit the application; prompts to save documents\nExit"},
    {ID_HELP_INDEX, "List Help topics\nHelp Index"},
    {ID_HELP_USING, "Display instructions about how to use help\nHelp"},
    {ID_CONTEXT_HELP, "Display help for clicked on buttons, menus and windows\nHelp"},
    {ID_HELP, "Display help for current task or command\nHelp"},
    {ID_NEXT_PANE, "Switch to the next window pane\nNext Pane"},
    {ID_PREV_PANE, "Switch back to the previous window pane\nPrevious Pane"},
    {ID_OLE_INSERT_NEW, "Insert new embedded object\nNew Object"},
    {ID_OLE_EDIT_LINKS, "Edit linked objects\nEdit Links"},
    {ID_OLE_EDIT_CONVERT, "Convert object to different type\nConvert Object"},
    {ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle ToolBar"},
    {ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar"},
};

// Insert Object: the kinds of object the system can embed, one chosen.
const DialogItemTemplate kInsertObjectItems[] = {
    {"static", "Object &Type:", -1, WS_CHILD | WS_VISIBLE | SS_LEFT, 7, 7, 120, 8},
    {"listbox", "", 1001, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL, 7, 18, 150, 80},
    {"button", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 166, 18, 50, 14},
    {"button", "Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 166, 36, 50, 14},
};

// The name "OleInsertObject" is what COleInsertDialog passes to its base class, and the list box's
// id 1001 must stay equal to its IDC_OBJECT_TYPES. The sizes leave a margin of 8 units: the list
// ends at 18 + 80 = 98 of 106 down, the buttons at 166 + 50 = 216 of 224 across.
const DialogTemplateResource kDialogs[] = {
    {"OleInsertObject", "Insert Object", WS_POPUP | WS_CAPTION | WS_SYSMENU, 30, 30, 224, 106, "MS Sans Serif", 8,
     kInsertObjectItems, int(std::size(kInsertObjectItems))},
};

// The members are pairs of pointer and count, matched by position. The first two pairs are empty
// because the framework brings just dialogs and strings here. The counts come from std::size, so a
// new row in either array needs no edit in this table.
const ResourceTable kTable = {
    nullptr, 0, nullptr, 0, kDialogs, int(std::size(kDialogs)), kStrings, int(std::size(kStrings))};

}   // namespace

// Gives the handle under which the framework's resources are registered. COleInsertDialog sets it
// as its m_hInstance, so that its template is looked for here and not in the application.
HINSTANCE FrameworkInstance() {
  // The static local makes registration happen once, at the first call; later calls return the
  // same handle. kTable has static storage, so the address handed over stays valid.
  static HINSTANCE inst = RegisterModuleResources("tarnwick_framework", &kTable);
  return inst;
}
