// Menus and accelerator tables: menus as data, the menu bar of a top-level
// window, menu resources, and what choosing from a menu sends to its window.
#include "platform/win/menu.h"

#include <strings.h>

#include <map>

#include "platform/win/winimpl.h"

namespace {

using namespace win::impl;

// Keeps menus as records in a map and hands out their ids as handles, so a stale handle is simply
// not found. A popup belongs to one parent and a bar to at most one window, which forms a tree:
// changes climb it to reach the owning window, and freeing goes down it. Resources registered for
// a module are built into fresh menus and accelerator tables on loading. The functions at the end
// replay the messages that a user working the menu would cause, and they post the chosen command.
struct Item {
  UINT id = 0;
  UINT flags = 0;
  std::string text;
  uint32_t popup = 0;
};

struct Menu {
  bool bar = false;
  std::vector<Item> items;
  uint32_t parent = 0;    // the menu holding this popup
  HWND owner = nullptr;   // the window whose bar this is
  // Raised by Relayout when items or their texts change, but not when an item is checked or
  // greyed.
  uint32_t version = 0;
};

struct AccelTable {
  std::vector<ACCEL> entries;
};

// The arrays are borrowed, not copied, so they must stay in place for as long as the module is
// registered.
struct ModuleMenus {
  const MenuResource* menus;
  int menuCount;
  const AcceleratorResource* accels;
  int accelCount;
};

struct MenuState {
  std::map<uint32_t, Menu> menus;
  // Ids count upwards and are not handed out again after a menu is freed.
  uint32_t nextMenu = 0x100;
  std::map<uint32_t, AccelTable> accels;
  uint32_t nextAccel = 0x100;
  std::map<uint32_t, ModuleMenus> modules;   // by instance id
};

MenuState& M() {
  static MenuState s;
  return s;
}

// The pointer stays good while other menus come and go, since map nodes do not move, but it dies
// with its own menu.
Menu* FindMenu(HMENU h) {
  auto it = M().menus.find(IdFromHandle(h));
  return it == M().menus.end() ? nullptr : &it->second;
}

HMENU MenuHandle(uint32_t id) { return HandleFromId<HMENU>(id); }

HMENU NewMenu(bool bar) {
  uint32_t id = M().nextMenu++;
  M().menus[id].bar = bar;
  return MenuHandle(id);
}

// Climbs from a popup towards the bar until a menu has an owner. A tree not attached to a window
// gives nullptr.
HWND OwnerOf(const Menu* m) {
  while (m && !m->owner && m->parent) {
    auto it = M().menus.find(m->parent);
    m = it == M().menus.end() ? nullptr : &it->second;
  }
  return m ? m->owner : nullptr;
}

void Changed(Menu* m) {
  if (HWND w = OwnerOf(m); w && IsWindow(w)) win::CurrentBackend()->WindowChanged(w, win::ChangeMenu);
}

// For changes that can alter the layout. A change in a popup nested two deep raises its own
// version, its parent's and the bar's by one each; sibling popups keep theirs.
void Relayout(Menu* m) {
  ++m->version;
  for (Menu* x = m; x;) {   // the bar's version moves with any of its popups
    if (x != m) ++x->version;
    auto it = M().menus.find(x->parent);
    x = it == M().menus.end() ? nullptr : &it->second;
  }
  Changed(m);
}

// The item of a menu by position, or by command anywhere below it.
struct Found {
  // Both pointers borrow from the map, and item is lost as soon as menu's item vector grows or
  // shrinks.
  Menu* menu = nullptr;
  Item* item = nullptr;
  int position = -1;
};

// A position counts in this menu alone. A command is searched depth first and the first match
// wins, so the menu found may be a popup further down. Separators and items that open popups are
// not matched by id.
Found FindItem(Menu* m, UINT item, UINT flags) {
  if (!m) return {};
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return {};
    return {m, &m->items[item], int(item)};
  }
  for (size_t i = 0; i < m->items.size(); i++) {
    Item& it = m->items[i];
    if (it.popup) {
      if (Found f = FindItem(FindMenu(MenuHandle(it.popup)), item, flags); f.item) return f;
    } else if (!(it.flags & MF_SEPARATOR) && it.id == item) {
      return {m, &it, int(i)};
    }
  }
  return {};
}

// Frees a menu and the popups below it. The parent's item and the owner window's menu field are
// left alone, so callers must clear those themselves.
void FreeMenu(uint32_t id) {
  auto it = M().menus.find(id);
  if (it == M().menus.end()) return;
  // The popup ids are gathered first because erasing the menu destroys its items.
  std::vector<uint32_t> popups;
  for (const Item& i : it->second.items)
    if (i.popup) popups.push_back(i.popup);
  M().menus.erase(it);
  for (uint32_t p : popups) FreeMenu(p);
}

void BuildItems(HMENU menu, const MenuItemResource* items, int count) {
  for (int i = 0; i < count; i++) {
    const MenuItemResource& r = items[i];
    if (r.flags & MF_POPUP) {
      HMENU popup = CreatePopupMenu();
      // The popup is filled before it is attached, so its version changes do not yet climb into
      // the menu being built.
      BuildItems(popup, r.items, r.itemCount);
      AppendMenu(menu, r.flags, IdFromHandle(popup), r.text);
    } else {
      AppendMenu(menu, r.flags, r.id, r.text);
    }
  }
}

// The popup (of the bar or below it) that holds command id directly.
Menu* PopupHolding(Menu* m, UINT id, uint32_t* popupId) {
  for (Item& it : m->items) {
    if (!it.popup) continue;
    Menu* p = FindMenu(MenuHandle(it.popup));
    if (!p) continue;
    // The popup's own items are tried before anything nested in it.
    for (const Item& x : p->items)
      if (!x.popup && !(x.flags & MF_SEPARATOR) && x.id == id) {
        *popupId = it.popup;
        return p;
      }
    if (Menu* deeper = PopupHolding(p, id, popupId)) return deeper;
  }
  return nullptr;
}

// A menu without a parent gives 0, the same as the first position.
int PositionInParent(uint32_t popupId) {
  auto self = M().menus.find(popupId);
  if (self == M().menus.end()) return 0;
  auto parent = M().menus.find(self->second.parent);
  if (parent == M().menus.end()) return 0;
  for (size_t i = 0; i < parent->second.items.size(); i++)
    if (parent->second.items[i].popup == popupId) return int(i);
  return 0;
}

}   // namespace

namespace win::impl {

void ForgetWindowMenu(HWND w) {
  Window* win = Find(w);
  if (!win || !win->menu) return;
  FreeMenu(win->menu);
  win->menu = 0;
}

// Module registrations and the id counters survive, so resources can be loaded again and old
// handles do not name new menus.
void ResetMenus() {
  M().menus.clear();
  M().accels.clear();
}

}   // namespace win::impl

HMENU CreateMenu() { return NewMenu(true); }
HMENU CreatePopupMenu() { return NewMenu(false); }

BOOL DestroyMenu(HMENU menu) {
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  // The menu is unhooked from its window and from its parent before it is freed, so that neither
  // keeps an id that leads nowhere.
  if (HWND w = m->owner) {
    if (Window* win = Find(w); win && win->menu == IdFromHandle(menu)) {
      win->menu = 0;
      RecomputeClient(w);
    }
  }
  if (Menu* p = m->parent ? FindMenu(MenuHandle(m->parent)) : nullptr) {
    std::erase_if(p->items, [id = IdFromHandle(menu)](const Item& i) { return i.popup == id; });
    Relayout(p);
  }
  FreeMenu(IdFromHandle(menu));
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return FindMenu(menu) != nullptr; }

BOOL AppendMenu(HMENU menu, UINT flags, uintptr_t idOrPopup, const char* text) {
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  Item it;
  it.flags = flags;
  it.text = (flags & MF_SEPARATOR) || !text ? "" : text;
  if (flags & MF_POPUP) {
    Menu* p = FindMenu(MenuHandle(uint32_t(idOrPopup)));
    // A popup can hang in one place only, so one that has a parent or a window is refused, as is a
    // menu added to itself. Nothing has been changed at this point.
    if (!p || p->parent || p->owner || p == m) return FALSE;
    p->parent = IdFromHandle(menu);
    it.popup = uint32_t(idOrPopup);
  } else {
    it.id = UINT(idOrPopup);
  }
  m->items.push_back(std::move(it));
  Relayout(m);
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) {
  Found f = FindItem(FindMenu(menu), item, flags);
  if (!f.item) return FALSE;
  // Read before the erase, which invalidates f.item.
  uint32_t popup = f.item->popup;
  f.menu->items.erase(f.menu->items.begin() + f.position);
  if (popup) FreeMenu(popup);
  Relayout(f.menu);
  return TRUE;
}

int GetMenuItemCount(HMENU menu) {
  Menu* m = FindMenu(menu);
  return m ? int(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  Menu* m = FindMenu(menu);
  // A popup item has no command id, so it is answered like a bad position.
  if (!m || position < 0 || size_t(position) >= m->items.size() || m->items[position].popup) return 0xFFFFFFFF;
  return m->items[position].id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  Menu* m = FindMenu(menu);
  if (!m || position < 0 || size_t(position) >= m->items.size()) return nullptr;
  uint32_t p = m->items[position].popup;
  return p ? MenuHandle(p) : nullptr;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  Found f = FindItem(FindMenu(menu), item, flags);
  if (!f.item) return kMenuStateError;
  UINT state = f.item->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR | MF_HELP);
  if (f.item->popup)
    if (Menu* p = FindMenu(MenuHandle(f.item->popup))) state |= UINT(std::min<size_t>(p->items.size(), 255)) << 8;
  return state;
}

std::string GetMenuString(HMENU menu, UINT item, UINT flags) {
  Found f = FindItem(FindMenu(menu), item, flags);
  return f.item ? f.item->text : std::string();
}

BOOL ModifyMenuText(HMENU menu, UINT item, UINT flags, const char* text) {
  Found f = FindItem(FindMenu(menu), item, flags);
  if (!f.item) return FALSE;
  f.item->text = text ? text : "";
  Relayout(f.menu);
  return TRUE;
}

// Returns the former grey and disabled bits, so 0 means that the item was enabled and -1 that it
// was not found. Neither bit in flags enables the item.
int EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  Found f = FindItem(FindMenu(menu), item, flags);
  if (!f.item) return -1;
  int old = int(f.item->flags & (MF_GRAYED | MF_DISABLED));
  UINT now = flags & (MF_GRAYED | MF_DISABLED);
  // The backend hears of real changes only.
  if (UINT(old) != now) {
    f.item->flags = (f.item->flags & ~(MF_GRAYED | MF_DISABLED)) | now;
    Changed(f.menu);
  }
  return old;
}

// Returns the former check bit, or -1 when there is no such item.
int CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  Found f = FindItem(FindMenu(menu), item, flags);
  if (!f.item) return -1;
  int old = int(f.item->flags & MF_CHECKED);
  if (UINT(old) != (flags & MF_CHECKED)) {
    f.item->flags = (f.item->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    Changed(f.menu);
  }
  return old;
}

BOOL SetMenu(HWND w, HMENU menu) {
  Window* win = Find(w);
  if (!win || (win->style & WS_CHILD)) return FALSE;
  Menu* m = menu ? FindMenu(menu) : nullptr;
  // Refuses popups that hang in another menu and bars that belong to another window.
  if (menu && (!m || m->parent || (m->owner && m->owner != w))) return FALSE;
  // The old bar is released but not freed. This comes before the new owner is set, so that setting
  // the same menu again leaves it owned.
  if (Menu* old = win->menu ? FindMenu(MenuHandle(win->menu)) : nullptr) old->owner = nullptr;
  win->menu = menu ? IdFromHandle(menu) : 0;
  if (m) m->owner = w;
  RecomputeClient(w);
  win::CurrentBackend()->WindowChanged(w, win::ChangeMenu | win::ChangeGeometry);
  return TRUE;
}

HMENU GetMenu(HWND w) {
  Window* win = Find(w);
  return win && win->menu ? MenuHandle(win->menu) : nullptr;
}

BOOL DrawMenuBar(HWND w) {
  if (!GetMenu(w)) return FALSE;
  win::CurrentBackend()->WindowChanged(w, win::ChangeMenu);
  return TRUE;
}

// ---- resources ----------------------------------------------------------------------

void RegisterModuleMenus(HINSTANCE inst, const MenuResource* menus, int menuCount, const AcceleratorResource* accels,
                         int accelCount) {
  M().modules[IdFromHandle(inst)] = ModuleMenus{menus, menuCount, accels, accelCount};
}

HMENU LoadMenu(HINSTANCE inst, int id) {
  auto it = M().modules.find(IdFromHandle(inst));
  if (it == M().modules.end()) return nullptr;
  for (int i = 0; i < it->second.menuCount; i++) {
    const MenuResource& r = it->second.menus[i];
    if (r.id != id) continue;
    // Built anew on each call, so two loads of one resource can be changed separately.
    HMENU bar = CreateMenu();
    BuildItems(bar, r.items, r.itemCount);
    return bar;
  }
  return nullptr;
}

HACCEL LoadAccelerators(HINSTANCE inst, int id) {
  auto it = M().modules.find(IdFromHandle(inst));
  if (it == M().modules.end()) return nullptr;
  for (int i = 0; i < it->second.accelCount; i++) {
    const AcceleratorResource& r = it->second.accels[i];
    if (r.id == id) return CreateAcceleratorTable(r.entries, r.count);
  }
  return nullptr;
}

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
  if (!entries || count <= 0) return nullptr;
  uint32_t id = M().nextAccel++;
  // The entries are copied, so the caller's array may go away afterwards.
  M().accels[id].entries.assign(entries, entries + count);
  return HandleFromId<HACCEL>(id);
}

BOOL DestroyAcceleratorTable(HACCEL table) { return M().accels.erase(IdFromHandle(table)) ? TRUE : FALSE; }

BOOL TranslateAccelerator(HWND w, HACCEL table, const MSG* m) {
  if (!w || !m || (m->message != WM_KEYDOWN && m->message != WM_CHAR)) return FALSE;
  auto it = M().accels.find(IdFromHandle(table));
  if (it == M().accels.end()) return FALSE;
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
  for (const ACCEL& a : it->second.entries) {
    bool match;
    if (a.fVirt & FVIRTKEY) {
      match = m->message == WM_KEYDOWN && a.key == m->wParam && bool(a.fVirt & FSHIFT) == shift &&
              bool(a.fVirt & FCONTROL) == ctrl && bool(a.fVirt & FALT) == alt;
    } else {
      match = m->message == WM_CHAR && a.key == m->wParam && bool(a.fVirt & FALT) == alt;
    }
    if (!match) continue;
    // A backend that posts the key's character itself posted it right behind
    // the key: the key was a command, so it types nothing (before the command
    // runs, as it may pump messages).
    if (m->message == WM_KEYDOWN && (m->lParam & win::KeyCharPosted)) {
      MSG next;
      if (PeekMessage(&next, nullptr, 0, 0, PM_NOREMOVE) && next.message == WM_CHAR && next.hwnd == m->hwnd)
        PeekMessage(&next, m->hwnd, WM_CHAR, WM_CHAR, PM_REMOVE);
    }
    SendMessage(w, WM_COMMAND, WPARAM(a.cmd), MAKELONG(0, 1));
    return TRUE;
  }
  return FALSE;
}

// ---- for backends and tests -------------------------------------------------------------

namespace win {

std::vector<MenuItemInfo> MenuItems(HMENU menu) {
  std::vector<MenuItemInfo> out;
  if (Menu* m = FindMenu(menu))
    for (const Item& i : m->items) out.push_back({i.id, i.flags, i.text, i.popup ? MenuHandle(i.popup) : nullptr});
  return out;
}

// Backends can compare this with a remembered value to see whether the layout has changed. An
// unknown menu gives 0, and so does a new one with no items yet.
uint32_t MenuLayoutVersion(HMENU menu) {
  Menu* m = FindMenu(menu);
  return m ? m->version : 0;
}

HWND MenuOwner(HMENU menu) { return OwnerOf(FindMenu(menu)); }

void OpenMenuPopup(HWND w, HMENU popup) {
  if (!FindMenu(popup)) return;
  SendMessage(w, WM_INITMENUPOPUP, WPARAM(IdFromHandle(popup)),
              MAKELONG(uint16_t(PositionInParent(IdFromHandle(popup))), 0));
}

void HoverMenuItem(HWND w, HMENU menu, UINT id) {
  UINT flags = GetMenuState(menu, id, MF_BYCOMMAND);
  // The error value would otherwise be sent as flags.
  if (flags == kMenuStateError) flags = 0;
  SendMessage(w, WM_MENUSELECT, WPARAM(id), MAKELONG(uint16_t(flags), uint16_t(IdFromHandle(menu))));
}

// Flags of 0xFFFF with no menu tell the window that the menu has closed.
void CloseMenu(HWND w) { SendMessage(w, WM_MENUSELECT, 0, MAKELONG(0xFFFF, 0)); }

// Replays opening, hovering, closing and choosing. FALSE means that the command is in no popup of
// the bar or cannot be chosen.
BOOL ChooseMenuCommand(HWND w, UINT id) {
  Menu* bar = FindMenu(GetMenu(w));
  if (!bar) return FALSE;
  uint32_t popupId = 0;
  if (!PopupHolding(bar, id, &popupId)) return FALSE;
  OpenMenuPopup(w, MenuHandle(popupId));
  HoverMenuItem(w, MenuHandle(popupId), id);
  // Read after WM_INITMENUPOPUP, since its handler may enable or grey the item. The popup is
  // looked up again by handle in case the handler removed it.
  UINT state = GetMenuState(MenuHandle(popupId), id, MF_BYCOMMAND);
  CloseMenu(w);
  if (state == kMenuStateError || (state & (MF_GRAYED | MF_DISABLED))) return FALSE;
  // Posted rather than sent, so the command runs from the message loop after this call.
  PostMessage(w, WM_COMMAND, WPARAM(id), 0);
  return TRUE;
}

}   // namespace win
