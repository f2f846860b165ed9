// Menus and accelerator tables of the window layer. A menu is data kept here;
// a top-level window that has a menu bar (SetMenu) gets a band of SM_CYMENU
// pixels above its client area, which a display backend fills with the bar.
//
// Before a popup opens its owner receives WM_INITMENUPOPUP, so that it can set
// the items' enabled and check state; while the user moves over the items the
// owner receives WM_MENUSELECT, and a chosen item becomes WM_COMMAND.
#pragma once

#include <string>
#include <vector>

#include "platform/win/win.h"

struct HMENU__;
using HMENU = HMENU__*;
struct HACCEL__;
using HACCEL = HACCEL__*;

enum : UINT {
  WM_INITMENUPOPUP = 0x0117,   // wp: the popup (its id), lp: MAKELONG(position, 0)
  WM_MENUSELECT = 0x011F,   // wp: item id (or position of a popup), lp: MAKELONG(flags, menu id); flags 0xFFFF: closed
};

// Item flags (AppendMenu, GetMenuState, EnableMenuItem, CheckMenuItem).
enum : UINT {
  MF_STRING = 0x0000,
  MF_ENABLED = 0x0000,
  MF_UNCHECKED = 0x0000,
  MF_BYCOMMAND = 0x0000,
  MF_GRAYED = 0x0001,
  MF_DISABLED = 0x0002,
  MF_CHECKED = 0x0008,
  MF_POPUP = 0x0010,
  MF_SEPARATOR = 0x0800,
  MF_BYPOSITION = 0x0400,
  MF_HELP = 0x4000,   // the item and those after it stand at the right end of a menu bar
};
constexpr UINT kMenuStateError = 0xFFFFFFFF;   // GetMenuState of an item that does not exist

HMENU CreateMenu();   // a menu bar
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);   // with its popups; a menu set on a window goes with the window
BOOL IsMenu(HMENU menu);
// With MF_POPUP, idOrPopup is the popup's handle (IdFromHandle) and the popup
// becomes part of this menu.
BOOL AppendMenu(HMENU menu, UINT flags, uintptr_t idOrPopup, const char* text);
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);   // 0xFFFFFFFF for a popup or no item
HMENU GetSubMenu(HMENU menu, int position);
// For a popup item the high byte holds the popup's item count.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
std::string GetMenuString(HMENU menu, UINT item, UINT flags);
BOOL ModifyMenuText(HMENU menu, UINT item, UINT flags, const char* text);
// Return the previous state (MF_GRAYED/MF_DISABLED resp. MF_CHECKED), or -1 when
// there is no such item. By command, the item is searched in popups too.
int EnableMenuItem(HMENU menu, UINT item, UINT flags);
int CheckMenuItem(HMENU menu, UINT item, UINT flags);
BOOL SetMenu(HWND w, HMENU menu);   // the old menu, if any, is not destroyed
HMENU GetMenu(HWND w);
BOOL DrawMenuBar(HWND w);

// ---- menu resources ----------------------------------------------------------------
struct MenuItemResource {
  const char* text;                // null with MF_SEPARATOR
  UINT id;                         // command id; 0 for a popup
  UINT flags;                      // MF_POPUP, MF_GRAYED, MF_CHECKED, MF_SEPARATOR, MF_HELP
  const MenuItemResource* items;   // a popup's items
  int itemCount;
};
struct MenuResource {
  int id;
  const MenuItemResource* items;
  int itemCount;
};

// ---- accelerators ------------------------------------------------------------------
enum : uint8_t { FVIRTKEY = 0x01, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10 };
struct ACCEL {
  uint8_t fVirt;   // FVIRTKEY and the modifiers; without FVIRTKEY key is a character code
  uint16_t key;
  uint16_t cmd;
};
struct AcceleratorResource {
  int id;
  const ACCEL* entries;
  int count;
};

// Registers a module's menus and accelerator tables beside its other resources.
void RegisterModuleMenus(HINSTANCE inst, const MenuResource* menus, int menuCount, const AcceleratorResource* accels,
                         int accelCount);
HMENU LoadMenu(HINSTANCE inst, int id);            // a new menu bar built from the resource
HACCEL LoadAccelerators(HINSTANCE inst, int id);   // null when there is none
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// A key message that matches an entry (virtual key and the state of Shift, Ctrl
// and Alt) becomes WM_COMMAND(cmd, MAKELONG(0, 1)) sent to w; true when it did.
BOOL TranslateAccelerator(HWND w, HACCEL table, const MSG* m);

namespace win {

// ---- for backends and tests ----------------------------------------------------------
struct MenuItemInfo {
  UINT id = 0;      // 0 for popups and separators
  UINT flags = 0;   // MF_* of the item
  std::string text;
  HMENU popup = nullptr;
};
std::vector<MenuItemInfo> MenuItems(HMENU menu);
// Counts every change of the menu's items (added, removed, retitled) but not of
// their enabled or check state; a backend rebuilds when it moved.
uint32_t MenuLayoutVersion(HMENU menu);
// The window whose menu bar holds menu (directly or through popups), or null.
HWND MenuOwner(HMENU menu);

// The user opens a popup of w's menu, points at items and chooses one. These send
// what the display would send: WM_INITMENUPOPUP, WM_MENUSELECT, then WM_COMMAND
// posted for an item that is enabled. ChooseMenuCommand finds the item by id
// anywhere in the bar, opens its popup and chooses it; false when it is missing,
// grayed or disabled (nothing is posted then).
void OpenMenuPopup(HWND w, HMENU popup);
void HoverMenuItem(HWND w, HMENU menu, UINT id);
void CloseMenu(HWND w);
BOOL ChooseMenuCommand(HWND w, UINT id);

// A window's menu changed (items or their state): for the backend.
constexpr unsigned ChangeMenu = 0x10000;

}   // namespace win
