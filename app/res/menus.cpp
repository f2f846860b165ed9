// Menu 2 and accelerator table 2 of the main frame, and sets 4, 5 and 6 for
// compound documents.
#include "app/res/karvex_res.h"

#include <string>
#include <vector>

#include "platform/win/menu.h"

namespace karvex {
namespace {

// Works on true arrays only: given a pointer it would divide the pointer's size and yield a wrong
// count. kFileItems gives 5, since its separator is an entry too.
#define COUNT(a) int(sizeof(a) / sizeof((a)[0]))

// The framework's standard commands used here.
enum : UINT {
  kFileNew = 57600,
  kFileOpen = 57601,
  kFileSave = 57603,
  kFilePrintSetup = 57606,
  kFilePrint = 57607,
  kFilePrintPreview = 57608,
  kEditCopy = 57634,
  kEditCut = 57635,
  kEditPaste = 57637,
  kEditUndo = 57643,
  kAppAbout = 57664,
  kAppExit = 57665,
  kHelpIndex = 57666,
  kHelpUsing = 57667,
  kContextHelp = 57668,
  kHelp = 57669,
  kNextPane = 57680,
  kPrevPane = 57681,
  kInsertNewObject = 57856,
};

// Copied by value into the lists below, so it has to be defined ahead of them. It has neither text
// nor command, yet takes a place in each count.
const MenuItemResource kSeparator = {nullptr, 0, MF_SEPARATOR, nullptr, 0};

const MenuItemResource kFileItems[] = {
    {"&Log...\tCtrl+N", ID_FILE_LOG, 0, nullptr, 0},
    {"&Receive...\tCtrl+D", ID_FILE_RECEIVE, 0, nullptr, 0},
    {"&Send...\tCtrl+U", ID_FILE_SEND, 0, nullptr, 0},
    {"&Timestamps in Log", ID_FILE_LOGSTAMPS, 0, nullptr, 0},
    kSeparator,
    {"&Print...\tCtrl+P", kFilePrint, 0, nullptr, 0},
    {"Print Pre&view", kFilePrintPreview, 0, nullptr, 0},
    {"P&rint Setup...", kFilePrintSetup, 0, nullptr, 0},
    kSeparator,
    {"E&xit", kAppExit, 0, nullptr, 0},
};

const MenuItemResource kEditItems[] = {
    {"&Undo\tCtrl+Z", kEditUndo, 0, nullptr, 0},
    kSeparator,
    {"&Copy\tCtrl+C", kEditCopy, 0, nullptr, 0},
    {"&Paste\tCtrl+V", kEditPaste, 0, nullptr, 0},
    {"Paste &Link", ID_EDIT_PASTELINK_DATA, 0, nullptr, 0},
    kSeparator,
    {"Copy Entire &Buffer", ID_EDIT_COPYBUFFER, 0, nullptr, 0},
    kSeparator,
    {"Send &Hex...", ID_EDIT_SENDHEX, 0, nullptr, 0},
    kSeparator,
    {"Insert New &Object...", kInsertNewObject, 0, nullptr, 0},
};

const MenuItemResource kViewItems[] = {
    {"Scroll Bar", ID_VIEW_SCROLLBAR, 0, nullptr, 0},
    {"Always on &Top", ID_VIEW_ALWAYSONTOP, 0, nullptr, 0},
    {"&Hex", ID_VIEW_HEX, 0, nullptr, 0},
    {"Time&stamps", ID_VIEW_TIMESTAMPS, 0, nullptr, 0},
};

// Stands before kSettingsItems because COUNT needs the finished array to take its size.
const MenuItemResource kPreferencesItems[] = {
    {"Colors...", ID_PREFERENCES_COLORS, 0, nullptr, 0},
    {"Font...", ID_PREFERENCES_FONT, 0, nullptr, 0},
};

// A row is either a command, with an id and no children, or a popup, with id 0, MF_POPUP and a
// child list with its count. The one popup here opens a third menu level.
const MenuItemResource kSettingsItems[] = {
    {"Open Port", ID_SETTINGS_OPENPORT, 0, nullptr, 0},
    {"Communication", ID_SETTINGS_COMMUNICATION, 0, nullptr, 0},
    {"Prefrences ", 0, MF_POPUP, kPreferencesItems, COUNT(kPreferencesItems)},
    {"File Transfer", ID_SETTINGS_FILETRANSFER, 0, nullptr, 0},
    {"Host Information", ID_SETTINGS_HOSTINFO, 0, nullptr, 0},
    {"Modem", ID_SETTINGS_MODEM, 0, nullptr, 0},
    {"AutoFax Switch", ID_SETTINGS_AUTOFAX, 0, nullptr, 0},
    {"Caller ID", ID_SETTINGS_CALLERID, 0, nullptr, 0},
    {"Save", ID_SETTINGS_SAVE, 0, nullptr, 0},
    {"Save As..", ID_SETTINGS_SAVEAS, 0, nullptr, 0},
};

const MenuItemResource kLineItems[] = {
    {"Send &Break", ID_LINE_BREAK, 0, nullptr, 0}, kSeparator, {"&DTR", ID_LINE_DTR, 0, nullptr, 0},
    {"&RTS", ID_LINE_RTS, 0, nullptr, 0},          kSeparator, {"Local &Echo", ID_LINE_ECHO, 0, nullptr, 0},
};

const MenuItemResource kUtilitiesItems[] = {
    {"Notepad", ID_UTILITIES_NOTEPAD, 0, nullptr, 0},
    {"File Manager", ID_UTILITIES_FILEMANAGER, 0, nullptr, 0},
    {"Macro Recorder", ID_UTILITIES_RECORDER, 0, nullptr, 0},
    {"Control Panel", ID_UTILITIES_CONTROLPANEL, 0, nullptr, 0},
    {"Dialer", ID_UTILITIES_DIALER, 0, nullptr, 0},
};

const MenuItemResource kHelpItems[] = {
    {"&Index", kHelpIndex, 0, nullptr, 0},
    {"&Using Help", kHelpUsing, 0, nullptr, 0},
    kSeparator,
    {"&About Tarnwick", kAppAbout, 0, nullptr, 0},
};

const MenuItemResource kMainMenu[] = {
    {"&File", 0, MF_POPUP, kFileItems, COUNT(kFileItems)},
    {"&Edit", 0, MF_POPUP, kEditItems, COUNT(kEditItems)},
    {"&View", 0, MF_POPUP, kViewItems, COUNT(kViewItems)},
    {"&Settings", 0, MF_POPUP, kSettingsItems, COUNT(kSettingsItems)},
    {"&Line", 0, MF_POPUP, kLineItems, COUNT(kLineItems)},
    {"&Utilities", 0, MF_POPUP, kUtilitiesItems, COUNT(kUtilitiesItems)},
    {"&Help", 0, MF_POPUP | MF_HELP, kHelpItems, COUNT(kHelpItems)},
};

// Set 4, in place inside another program: the terminal's own menus. X11 has
// no menu merging, so the frame shows them itself.
const MenuItemResource kInPlaceEditItems[] = {
    {"&Copy\tCtrl+Ins", kEditCopy, 0, nullptr, 0},
    {"&Paste\tCtrl+V", kEditPaste, 0, nullptr, 0},
    kSeparator,
    {"Copy Entire &Buffer\tCtrl+B", ID_EDIT_COPYBUFFER, 0, nullptr, 0},
};

const MenuItemResource kInPlaceMenu[] = {
    {"&Edit", 0, MF_POPUP, kInPlaceEditItems, COUNT(kInPlaceEditItems)},
    {"&Settings", 0, MF_POPUP, kSettingsItems, COUNT(kSettingsItems)},
    {"&Help", 0, MF_POPUP | MF_HELP, kHelpItems, COUNT(kHelpItems)},
};

// Set 5, embedded and opened in a window of its own: File ends with the return
// to the container.
const MenuItemResource kEmbeddedFileItems[] = {
    {"&Log...\tCtrl+N", ID_FILE_LOG, 0, nullptr, 0},   {"&Receive...\tCtrl+D", ID_FILE_RECEIVE, 0, nullptr, 0},
    {"&Send...\tCtrl+U", ID_FILE_SEND, 0, nullptr, 0}, kSeparator,
    {"E&xit && Return", kAppExit, 0, nullptr, 0},
};

const MenuItemResource kEmbeddedMenu[] = {
    {"&File", 0, MF_POPUP, kEmbeddedFileItems, COUNT(kEmbeddedFileItems)},
    {"&Edit", 0, MF_POPUP, kEditItems, COUNT(kEditItems)},
    {"&View", 0, MF_POPUP, kViewItems, COUNT(kViewItems)},
    {"&Settings", 0, MF_POPUP, kSettingsItems, COUNT(kSettingsItems)},
    {"&Help", 0, MF_POPUP | MF_HELP, kHelpItems, COUNT(kHelpItems)},
};

// Set 6, while an inserted object is active inside the terminal: the
// container's own File and Help; the object's menus are its own window's.
const MenuItemResource kContainerFileItems[] = {
    {"Print Set&up...", kFilePrintSetup, 0, nullptr, 0},
    kSeparator,
    {"E&xit", kAppExit, 0, nullptr, 0},
};

const MenuItemResource kContainerEditItems[] = {
    {"Insert New &Object...", kInsertNewObject, 0, nullptr, 0},
};

const MenuItemResource kContainerMenu[] = {
    {"&File", 0, MF_POPUP, kContainerFileItems, COUNT(kContainerFileItems)},
    {"&Edit", 0, MF_POPUP, kContainerEditItems, COUNT(kContainerEditItems)},
    {"&Help", 0, MF_POPUP | MF_HELP, kHelpItems, COUNT(kHelpItems)},
};

const MenuResource kMenus[] = {
    {IDR_MAINFRAME, kMainMenu, COUNT(kMainMenu)},
    {IDR_SRVR_INPLACE, kInPlaceMenu, COUNT(kInPlaceMenu)},
    {IDR_SRVR_EMBEDDED, kEmbeddedMenu, COUNT(kEmbeddedMenu)},
    {IDR_CNTR_INPLACE, kContainerMenu, COUNT(kContainerMenu)},
};

// Ctrl+N is File New although the Log item shows it; Ctrl+D and Ctrl+U, shown
// by Receive and Send, are no accelerators.
const ACCEL kMainAccelerators[] = {
    {FVIRTKEY | FCONTROL, 'B', ID_EDIT_COPYBUFFER},
    {FVIRTKEY | FCONTROL, 'N', kFileNew},
    {FVIRTKEY | FCONTROL, 'O', kFileOpen},
    {FVIRTKEY | FCONTROL, 'P', kFilePrint},
    {FVIRTKEY | FCONTROL, 'S', kFileSave},
    {FVIRTKEY | FCONTROL, 'V', kEditPaste},
    {FVIRTKEY | FALT, VK_BACK, kEditUndo},
    {FVIRTKEY | FSHIFT, VK_DELETE, kEditCut},
    {FVIRTKEY, VK_F1, kHelp},
    {FVIRTKEY | FSHIFT, VK_F1, kContextHelp},
    {FVIRTKEY, VK_F6, kNextPane},
    {FVIRTKEY | FSHIFT, VK_F6, kPrevPane},
    {FVIRTKEY | FCONTROL, VK_INSERT, kEditCopy},
    {FVIRTKEY | FCONTROL, 'X', kEditCut},
};

// In place: the editing keys and help; Esc belongs to the container.
const ACCEL kInPlaceAccelerators[] = {
    {FVIRTKEY | FCONTROL, 'B', ID_EDIT_COPYBUFFER}, {FVIRTKEY | FCONTROL, 'V', kEditPaste},
    {FVIRTKEY | FCONTROL, VK_INSERT, kEditCopy},    {FVIRTKEY, VK_F1, kHelp},
    {FVIRTKEY | FSHIFT, VK_F1, kContextHelp},
};

// A table's keys and Esc, which closes the active object.
template <size_t N>
std::vector<ACCEL> WithEscape(const ACCEL (&table)[N]) {
  std::vector<ACCEL> k(std::begin(table), std::end(table));
  k.push_back({FVIRTKEY, VK_ESCAPE, ID_CANCEL_EDIT_CNTR});
  return k;
}

// Embedded, and while an object is active inside the terminal: table 2's keys and Esc.
const std::vector<ACCEL>& EmbeddedAccelerators() {
  static const std::vector<ACCEL> keys = WithEscape(kMainAccelerators);
  return keys;
}

// Emulation 5: every key a program on the line may want goes to the line, so
// the commands move to Ctrl+Shift and Shift+Insert pastes, as on X terminals;
// help stays on the menu and Shift+F1.
const ACCEL kVt220Accelerators[] = {
    {FVIRTKEY | FCONTROL | FSHIFT, 'C', kEditCopy}, {FVIRTKEY | FCONTROL | FSHIFT, 'V', kEditPaste},
    {FVIRTKEY | FSHIFT, VK_INSERT, kEditPaste},     {FVIRTKEY | FCONTROL | FSHIFT, 'B', ID_EDIT_COPYBUFFER},
    {FVIRTKEY | FCONTROL | FSHIFT, 'X', kEditCut},  {FVIRTKEY | FCONTROL | FSHIFT, 'N', kFileNew},
    {FVIRTKEY | FCONTROL | FSHIFT, 'O', kFileOpen}, {FVIRTKEY | FCONTROL | FSHIFT, 'P', kFilePrint},
    {FVIRTKEY | FCONTROL | FSHIFT, 'S', kFileSave}, {FVIRTKEY | FSHIFT, VK_F1, kHelpIndex},
};

// In place while the terminal is a VT220: Ctrl+V and Ctrl+B are the line's, the
// editing keys move to Ctrl+Shift as in the main window's table 7.
const ACCEL kInPlaceVt220Accelerators[] = {
    {FVIRTKEY | FCONTROL | FSHIFT, 'C', kEditCopy}, {FVIRTKEY | FCONTROL | FSHIFT, 'V', kEditPaste},
    {FVIRTKEY | FSHIFT, VK_INSERT, kEditPaste},     {FVIRTKEY | FCONTROL | FSHIFT, 'B', ID_EDIT_COPYBUFFER},
    {FVIRTKEY | FSHIFT, VK_F1, kHelpIndex},
};

// Embedded, as a VT220: table 7's keys and Esc.
const std::vector<ACCEL>& EmbeddedVt220Accelerators() {
  static const std::vector<ACCEL> keys = WithEscape(kVt220Accelerators);
  return keys;
}

const AcceleratorResource kAccelerators[] = {
    {IDR_MAINFRAME, kMainAccelerators, COUNT(kMainAccelerators)},
    {IDR_SRVR_INPLACE, kInPlaceAccelerators, COUNT(kInPlaceAccelerators)},
    {IDR_SRVR_EMBEDDED, EmbeddedAccelerators().data(), int(EmbeddedAccelerators().size())},
    {IDR_CNTR_INPLACE, EmbeddedAccelerators().data(), int(EmbeddedAccelerators().size())},
    {IDR_VT220_KEYS, kVt220Accelerators, COUNT(kVt220Accelerators)},
    {IDR_SRVR_INPLACE_VT220_KEYS, kInPlaceVt220Accelerators, COUNT(kInPlaceVt220Accelerators)},
    {IDR_SRVR_EMBEDDED_VT220_KEYS, EmbeddedVt220Accelerators().data(), int(EmbeddedVt220Accelerators().size())},
};

struct KeyName {
  uint16_t vk;
  const char* name;
};
constexpr KeyName kKeyNames[] = {
    {VK_BACK, "Backspace"}, {VK_DELETE, "Del"}, {VK_INSERT, "Ins"}, {VK_F1, "F1"}, {VK_F6, "F6"},
};

std::string KeyText(const ACCEL& a) {
  std::string text;
  if (a.fVirt & FCONTROL) text += "Ctrl+";
  if (a.fVirt & FSHIFT) text += "Shift+";
  if (a.fVirt & FALT) text += "Alt+";
  for (const KeyName& k : kKeyNames)
    if (k.vk == a.key) return text + k.name;
  return text + char(a.key);
}

}   // namespace

std::string ShortcutText(UINT command, bool vt220) {
  const ACCEL* table = vt220 ? kVt220Accelerators : kMainAccelerators;
  const int count = vt220 ? COUNT(kVt220Accelerators) : COUNT(kMainAccelerators);
  for (int i = 0; i < count; ++i)
    if (table[i].cmd == command) return KeyText(table[i]);
  return {};
}

void ShowShortcutTexts(HMENU menu, int accelerators) {
  const AcceleratorResource* keys = nullptr;
  for (const AcceleratorResource& a : kAccelerators)
    if (a.id == accelerators) keys = &a;
  for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
    if (HMENU sub = GetSubMenu(menu, i)) {
      ShowShortcutTexts(sub, accelerators);
      continue;
    }
    const UINT id = GetMenuItemID(menu, i);
    if (id == 0 || id == 0xFFFFFFFF) continue;
    const std::string text = GetMenuString(menu, UINT(i), MF_BYPOSITION);
    std::string wanted = text.substr(0, text.find('\t'));
    for (int k = 0; keys && k < keys->count; ++k)
      if (keys->entries[k].cmd == id) {
        wanted += "\t" + KeyText(keys->entries[k]);
        break;
      }
    if (wanted != text) ModifyMenuText(menu, UINT(i), MF_BYPOSITION, wanted.c_str());
  }
}

// The tables handed over have static storage, so pointers into them stay valid after this returns.
void RegisterMenus(HINSTANCE instance) {
  RegisterModuleMenus(instance, kMenus, COUNT(kMenus), kAccelerators, COUNT(kAccelerators));
}

}   // namespace karvex
