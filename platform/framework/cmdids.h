// The framework's standard command, window and string ids. Application ids of
// its own lie below 0xE000.
#pragma once

#include <cstdint>

enum : uint16_t {
  ID_FILE_NEW = 57600,
  ID_FILE_OPEN = 57601,
  ID_FILE_CLOSE = 57602,
  ID_FILE_SAVE = 57603,
  ID_FILE_SAVE_AS = 57604,
  ID_FILE_PAGE_SETUP = 57605,
  ID_FILE_PRINT_SETUP = 57606,
  ID_FILE_PRINT = 57607,
  ID_FILE_PRINT_PREVIEW = 57608,

  ID_EDIT_CLEAR = 57632,
  ID_EDIT_CLEAR_ALL = 57633,
  ID_EDIT_COPY = 57634,
  ID_EDIT_CUT = 57635,
  ID_EDIT_FIND = 57636,
  ID_EDIT_PASTE = 57637,
  ID_EDIT_PASTE_LINK = 57638,
  ID_EDIT_PASTE_SPECIAL = 57639,
  ID_EDIT_REPEAT = 57640,
  ID_EDIT_REPLACE = 57641,
  ID_EDIT_SELECT_ALL = 57642,
  ID_EDIT_UNDO = 57643,
  ID_EDIT_REDO = 57644,

  ID_APP_ABOUT = 57664,
  ID_APP_EXIT = 57665,
  ID_HELP_INDEX = 57666,
  ID_HELP_USING = 57667,
  ID_CONTEXT_HELP = 57668,
  ID_HELP = 57669,
  ID_DEFAULT_HELP = 57670,

  ID_NEXT_PANE = 57680,
  ID_PREV_PANE = 57681,

  ID_OLE_INSERT_NEW = 57856,
  ID_OLE_EDIT_LINKS = 57857,
  ID_OLE_EDIT_CONVERT = 57858,
  ID_OLE_VERB_FIRST = 57872,
  ID_OLE_VERB_LAST = 57887,

  ID_VIEW_TOOLBAR = 59392,
  ID_VIEW_STATUS_BAR = 59393,

  ID_INDICATOR_EXT = 59136,
  ID_INDICATOR_CAPS = 59137,
  ID_INDICATOR_NUM = 59138,
  ID_INDICATOR_SCRL = 59139,
  ID_INDICATOR_OVR = 59140,
  ID_INDICATOR_REC = 59141,

  ID_SEPARATOR = 0,   // a gap in a tool bar's button list; the message pane in a status bar's
};

// Child window ids of a frame.
enum : uint16_t {
  IDW_TOOLBAR = 59392,
  IDW_STATUS_BAR = 59393,
  IDW_RESIZE_BAR = 59395,
  IDW_PANE_FIRST = 59648,   // the view
};

// The framework's own strings (in the framework's resources; an application's
// string of the same id wins).
enum : uint16_t {
  IDS_IDLE_MESSAGE = 57345,           // "For Help, press F1"
  IDS_HELP_MODE_MESSAGE = 57346,      // "Select an object on which to get Help"
  IDS_FAILED_TO_CREATE_DOC = 61440,   // "Failed to create empty document."
  IDS_FAILED_TO_OPEN_DOC = 61441,
  IDS_FAILED_TO_SAVE_DOC = 61442,
  IDS_FILE_OPEN_TITLE = 61443,      // "Open"
  IDS_FILE_SAVE_AS_TITLE = 61444,   // "Save As"
  IDS_UNTITLED = 61445,             // "Untitled"
};

// Help contexts: a menu item or tool-bar button is its command id plus
// kHelpCommandBase, a window or dialog its resource id plus kHelpWindowBase.
constexpr uint32_t kHelpCommandBase = 0x10000;
constexpr uint32_t kHelpWindowBase = 0x20000;
