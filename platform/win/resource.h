// Resources compiled into a module: icons, bitmaps, dialog templates, strings.
// A module registers its table under its instance when it is loaded; LoadIcon,
// LoadBitmap, DialogBoxParam and LoadString find them by instance and id or name.
#pragma once

#include <cstdint>

#include "platform/win/win.h"

struct ImageResource {
  int id;
  int width, height;
  const uint32_t* pixels;   // width x height, 0xAARRGGBB, row-major from the top
};

struct DialogItemTemplate {
  const char* className;   // "button", "static", "edit", "combobox", "listbox", "scrollbar"
  const char* text;
  int id;
  uint32_t style;     // WS_* and the class's own style bits (BS_*, SS_*, ES_*)
  int x, y, cx, cy;   // dialog units
};

struct DialogTemplateResource {
  const char* name;
  const char* caption;
  uint32_t style;
  int x, y, cx, cy;       // dialog units
  const char* fontName;   // e.g. "Helv"
  int fontPointSize;
  const DialogItemTemplate* items;
  int itemCount;
};

struct StringResource {
  int id;
  const char* text;
};

struct ResourceTable {
  const ImageResource* icons;
  int iconCount;
  const ImageResource* bitmaps;
  int bitmapCount;
  const DialogTemplateResource* dialogs;
  int dialogCount;
  const StringResource* strings;
  int stringCount;
};

// Registers a module's resources; the returned instance identifies the module.
HINSTANCE RegisterModuleResources(const char* moduleName, const ResourceTable* table);
int LoadString(HINSTANCE inst, int id, char* out, int size);

// Button styles and notifications used by dialog templates.
enum : uint32_t {
  BS_PUSHBUTTON = 0x0,
  BS_DEFPUSHBUTTON = 0x1,
  BS_CHECKBOX = 0x2,
  BS_AUTOCHECKBOX = 0x3,
  BS_RADIOBUTTON = 0x4,
  BS_AUTORADIOBUTTON = 0x9,
  BS_GROUPBOX = 0x7,
  BS_OWNERDRAW = 0xB,
  SS_LEFT = 0x0,
  SS_CENTER = 0x1,
  SS_RIGHT = 0x2,
  SS_ICON = 0x3,
};
enum : UINT { BN_CLICKED = 0 };

// The template registered under a module's instance by name ("AboutDlg"), or by
// number (a small integer cast to the name, matching "#N" or "N"); null when none.
const DialogTemplateResource* FindDialogTemplate(HINSTANCE inst, const char* name);

// Messages and notifications of the dialog controls.
enum : UINT {
  BM_GETCHECK = 0x00F0,
  BM_SETCHECK = 0x00F1,
  BM_GETSTATE = 0x00F2,
  BM_SETSTATE = 0x00F3,
  BM_SETSTYLE = 0x00F4,
  BM_CLICK = 0x00F5,
  EM_LIMITTEXT = 0x00C5,
  EM_GETLIMITTEXT = 0x00D5,
  CB_LIMITTEXT = 0x0141,
  CB_ADDSTRING = 0x0143,
  CB_DELETESTRING = 0x0144,
  CB_GETCOUNT = 0x0146,
  CB_GETCURSEL = 0x0147,
  CB_GETLBTEXT = 0x0148,
  CB_GETLBTEXTLEN = 0x0149,
  CB_INSERTSTRING = 0x014A,
  CB_RESETCONTENT = 0x014B,
  CB_FINDSTRING = 0x014C,
  CB_SELECTSTRING = 0x014D,
  CB_SETCURSEL = 0x014E,
  CB_GETITEMDATA = 0x0150,
  CB_SETITEMDATA = 0x0151,
  CB_FINDSTRINGEXACT = 0x0158,
  LB_ADDSTRING = 0x0180,
  LB_INSERTSTRING = 0x0181,
  LB_DELETESTRING = 0x0182,
  LB_RESETCONTENT = 0x0184,
  LB_SETCURSEL = 0x0186,
  LB_GETCURSEL = 0x0188,
  LB_GETTEXT = 0x0189,
  LB_GETTEXTLEN = 0x018A,
  LB_GETCOUNT = 0x018B,
  LB_SELECTSTRING = 0x018C,
  LB_FINDSTRING = 0x018F,
  LB_GETITEMDATA = 0x0199,
  LB_SETITEMDATA = 0x019A,
  LB_FINDSTRINGEXACT = 0x01A2,
};
enum : int { CB_ERR = -1, LB_ERR = -1 };
enum : UINT { BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2 };
// Notification codes (high word of WM_COMMAND's long parameter).
enum : UINT { EN_CHANGE = 0x0300, CBN_SELCHANGE = 1, CBN_EDITCHANGE = 5, LBN_SELCHANGE = 1 };
// Combo box and edit styles.
enum : uint32_t {
  CBS_SIMPLE = 0x1,
  CBS_DROPDOWN = 0x2,
  CBS_DROPDOWNLIST = 0x3,
  CBS_SORT = 0x100,
  LBS_SORT = 0x2,
  ES_PASSWORD = 0x20,
  ES_AUTOHSCROLL = 0x80,
  ES_READONLY = 0x800
};
// Owner-draw kinds and actions.
enum : UINT {
  ODT_BUTTON = 4,
  ODA_DRAWENTIRE = 1,
  ODA_SELECT = 2,
  ODA_FOCUS = 4,
  ODS_SELECTED = 1,
  ODS_DISABLED = 4,
  ODS_FOCUS = 0x10
};

// WM_DRAWITEM's long parameter points at this.
struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  uintptr_t itemData;
};
