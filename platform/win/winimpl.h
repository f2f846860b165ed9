// Private state of the window layer, shared by its source files. Nothing outside
// platform/win includes this.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/backend.h"
#include "platform/win/resource.h"
#include "platform/win/win.h"
#include "platform/win/winhooks.h"
#include "platform/win/winloop.h"

namespace win::impl {

using namespace win;
constexpr BOOL TRUE = 1, FALSE = 0;

struct WindowClass {
  std::string name;
  WNDCLASS wc{};
  bool builtIn = false;
};

// Per-window data of the dialog manager and the dialog controls.
struct DialogData {
  DLGPROC proc = nullptr;
  bool modal = false, ended = false;
  int result = 0;
  int baseX = 8, baseY = 16;   // dialog base units in pixels
  HFONT font = nullptr;
  std::string templateName;
};
struct ControlData {
  UINT check = 0;   // buttons
  bool pushed = false;
  int limit = 0;                                         // edits: 0 = no limit
  std::vector<std::pair<std::string, intptr_t>> items;   // combo and list boxes
  int selection = -1;
  HFONT font = nullptr;
};

struct Window {
  uint32_t id = 0;
  std::string className;
  WNDPROC proc = nullptr;
  HINSTANCE inst = nullptr;
  uint32_t style = 0;
  HWND parent = nullptr;   // the parent of a child, the owner of a top-level
  std::vector<uint32_t> children;
  RECT rect{};   // children: in the parent's client area; others: screen
  std::string title;
  int ctrlId = 0;
  std::vector<intptr_t> extra;
  bool visible = false;
  bool topmost = false;   // kept above other programs' windows
  bool destroying = false;
  ScrollBarState bars[2];   // SB_HORZ, SB_VERT
  bool invalid = false, erase = false;
  RECT update{};
  bool sizeSent = false;
  SIZE lastClient{-1, -1};
  std::unique_ptr<Surface> surface;
  std::unique_ptr<DialogData> dialog;
  std::unique_ptr<ControlData> control;
  uint32_t classStyle = 0;
  HBRUSH background = nullptr;
  uint32_t menu = 0;   // the menu bar of a top-level window (menu.cpp)
};

struct Timer {
  HWND hwnd;
  UINT id;
  UINT elapse;
  TIMERPROC proc;
  uint32_t due;
  bool pending;     // a WM_TIMER is waiting to be taken
  bool suspended;   // asleep: never due until resumed (SuspendTimer)
};

enum class GdiKind { Font, Brush, Bitmap, Icon };
struct GdiObject {
  GdiKind kind;
  LOGFONT font{};
  COLORREF color = 0;
  const ImageResource* image = nullptr;
  bool stock = false;
};

struct DeviceContext {
  uint32_t id = 0;   // the handle's id
  HWND hwnd = nullptr;
  Surface* surface = nullptr;   // hwnd's, once drawn into; contexts go before their window
  HFONT font = nullptr;
  HBRUSH brush = nullptr;
  HBITMAP bitmap = nullptr;
  COLORREF fg = RGB(0, 0, 0), bg = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  bool paint = false;
};

struct Watch {
  int fd;
  short events;
  DescriptorCallback cb;
};

struct State {
  std::map<std::string, WindowClass> classes;   // key: lower-case name
  std::map<uint32_t, std::unique_ptr<Window>> windows;
  Window* lastFound = nullptr;         // Find's last answer; cleared whenever windows changes
  Window* lastParentFound = nullptr;   // GetWindowRect's parent of lastFound; cleared with it
  uint32_t nextWindowId = 0x10;
  std::deque<MSG> posted;
  bool quitPosted = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  UINT nextThreadTimerId = 0x7F00;
  std::map<uint32_t, GdiObject> gdi;
  uint32_t nextGdiId = 0x100;
  std::vector<std::unique_ptr<DeviceContext>> dcs;   // the live ones, few at a time
  uint32_t nextDcId = 0x10;
  std::map<int, Watch> watches;
  int nextWatchId = 1;
  std::map<std::string, UINT> registered;   // key: lower-case name
  std::map<UINT, std::string> registeredNames;
  UINT nextRegistered = 0xC000;
  HWND focus = nullptr, capture = nullptr;
  CaretState caret;
  bool caretBlinkShown = false;
  uint8_t keys[256] = {};
  std::string clipboard;
  int waitDepth = 0;
  MessageBoxHook messageBoxHook;
  BeepHook beepHook;
  HelpHook helpHook;
  DialogHook dialogHook;
};

// The state, made on first use; inline, as every call of the layer asks for it.
extern State* g_state;
State& MakeState();
inline State& S() { return g_state ? *g_state : MakeState(); }
Window* FindSlow(HWND w);
// Windows are looked up by handle on every call; the last one found is answered at once.
inline Window* Find(HWND w) {
  State& s = S();
  if (w && s.lastFound && s.lastFound->id == IdFromHandle(w)) return s.lastFound;
  if (w && s.lastParentFound && s.lastParentFound->id == IdFromHandle(w)) return s.lastParentFound;
  return FindSlow(w);
}
// The system's metrics (GetSystemMetrics answers these); inline, so the window
// layer's own geometry, asked on every paint, folds them into constants.
constexpr int Metric(int which) {
  switch (which) {
    case SM_CXSCREEN:
      return 1024;
    case SM_CYSCREEN:
      return 768;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
      return 16;
    case SM_CYCAPTION:
    case SM_CYMENU:
      return 20;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 4;
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    case SM_CXFULLSCREEN:
      return 1024;
    case SM_CYFULLSCREEN:
      return 740;
    default:
      return 0;
  }
}
inline HWND H(uint32_t id) { return HandleFromId<HWND>(id); }
inline uint32_t Id(HWND w) { return IdFromHandle(w); }

// Shared helpers between the source files.
std::string Lower(const std::string& s);
RECT ClientRectOf(const Window& w);   // 0,0,cx,cy
RECT ClientInsets(const Window& w);   // frame and bars: left, top, right, bottom
POINT ClientOriginOnScreen(const Window& w);
void RecomputeClient(HWND w);   // sends WM_SIZE when the client size changed
void NoteWork();                // wakes the backend when it is waiting
uint32_t Now();
void RegisterBuiltInClasses();
void RegisterBarClasses();   // bars.cpp
void ResetDialogs();
void ReapChildren();
void ForgetWindowTimers(HWND w);
void ForgetWindowPaint(HWND w);
const GdiObject* Gdi(HGDIOBJ h);
uint32_t NewGdiObject(const GdiObject& o);   // 0 when the 16-bit ids ran out
void ResetGdi();
void ResetFiles();
void ResetResources();
// "QUORREL.DLL", "libquorrel.so", "/x/libquorrel.so" -> "quorrel".
std::string ModuleKey(const char* name);
void ResetRemote();
// Menus (menu.cpp): a destroyed window's menu goes with it; tests start afresh.
void ForgetWindowMenu(HWND w);
void ResetMenus();
// A device context drawing into a surface of no window (printing, paint.cpp).
HDC NewSurfaceDC(Surface* surface);
bool ReleaseSurfaceDC(HDC dc);
const std::string& ExecutableDir();
// Starts a program without a shell, standard streams on /dev/null unless keepStdio;
// the child is reaped by the message loop. Returns the pid, or -1.
// With messages, the program may send messages to the starter's windows (the
// socket listens while such a program runs).
int Spawn(const std::vector<std::string>& argv, bool keepStdio, bool messages = false);
// Starts argv as Spawn does (standard error dropped); ended gets its exit status
// (0 when it could not be known, -1 when a signal ended it), from the loop.
int SpawnWatched(const std::vector<std::string>& argv, std::function<void(int status)> ended);
// The environment a started program gets (with messages: the socket's path and token).
std::vector<std::string> ChildEnvironment(bool withMessages = true);
// The socket's users: a program given it started, and ended.
void StartedProgramWithMessages();
void StartedProgramWithMessagesEnded();
UINT RegisteredMessageOf(const std::string& name);   // 0 when not registered
std::string RegisteredNameOf(UINT msg);              // "" when not registered

}   // namespace win::impl
