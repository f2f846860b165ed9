// Resources compiled into a module: icons, bitmaps, dialog templates, strings.
// A module registers its table under its instance when it is loaded; LoadIcon,
// LoadBitmap, DialogBoxParam and LoadString find them by instance and id or name.
#pragma once

#include <cstdint>

#include "win.h"

struct ImageResource {
  int id;
  int width, height;
  const uint32_t* pixels;   // width x height, 0xAARRGGBB, row-major from the top
};

struct DialogItemTemplate {
  const char* className;    // "button", "static", "edit", "combobox", "listbox", "scrollbar"
  const char* text;
  int id;
  uint32_t style;           // WS_* and the class's own style bits (BS_*, SS_*, ES_*)
  int x, y, cx, cy;         // dialog units
};

struct DialogTemplateResource {
  const char* name;
  const char* caption;
  uint32_t style;
  int x, y, cx, cy;         // dialog units
  const char* fontName;     // e.g. "Helv"
  int fontPointSize;
  const DialogItemTemplate* items;
  int itemCount;
};

struct StringResource {
  int id;
  const char* text;
};

struct ResourceTable {
  const ImageResource* icons; int iconCount;
  const ImageResource* bitmaps; int bitmapCount;
  const DialogTemplateResource* dialogs; int dialogCount;
  const StringResource* strings; int stringCount;
};

// Registers a module's resources; the returned instance identifies the module.
HINSTANCE RegisterModuleResources(const char* moduleName, const ResourceTable* table);
int LoadString(HINSTANCE inst, int id, char* out, int size);

// Button styles and notifications used by dialog templates.
enum : uint32_t {
  BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2, BS_AUTOCHECKBOX = 0x3,
  BS_RADIOBUTTON = 0x4, BS_AUTORADIOBUTTON = 0x9, BS_GROUPBOX = 0x7, BS_OWNERDRAW = 0xB,
  SS_LEFT = 0x0, SS_CENTER = 0x1, SS_ICON = 0x3,
};
enum : UINT { BN_CLICKED = 0 };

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
