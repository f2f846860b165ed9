// The window layer: windows, messages, timers, drawing, input state, profiles,
// files and the other system services the control and the application call.
//
// Handles are small integers dressed as opaque pointers; a handle is never
// reused within a process, so a stale window handle simply stops matching.
// Everything runs on one thread. Waiting (for input, descriptors and timers) is
// done by the backend: headless by default, Qt when a display backend is
// installed (see backend.h). Code that waits outside GetMessage uses winloop.h;
// tools and tests hook and inspect the layer through winhooks.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct HWND__;
using HWND = HWND__*;
struct HDC__;
using HDC = HDC__*;
struct HGDIOBJ__;
using HGDIOBJ = HGDIOBJ__*;
using HFONT = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using HBITMAP = HGDIOBJ;
struct HICON__;
using HICON = HICON__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

using UINT = uint32_t;       // message numbers, flags
using WPARAM = uint16_t;     // the 16-bit word parameter
using LPARAM = intptr_t;     // the long parameter; wide enough for a native pointer
using LRESULT = int32_t;     // the 32-bit result
using COLORREF = uint32_t;   // 0x00bbggrr
using BOOL = int;

constexpr COLORREF RGB(int r, int g, int b) {
  return COLORREF(r & 0xFF) | (COLORREF(g & 0xFF) << 8) | (COLORREF(b & 0xFF) << 16);
}
constexpr int GetRValue(COLORREF c) { return c & 0xFF; }
constexpr int GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }

constexpr uint16_t LOWORD(intptr_t v) { return uint16_t(uintptr_t(v) & 0xFFFF); }
constexpr uint16_t HIWORD(intptr_t v) { return uint16_t((uintptr_t(v) >> 16) & 0xFFFF); }
constexpr int32_t MAKELONG(uint16_t lo, uint16_t hi) { return int32_t(uint32_t(lo) | (uint32_t(hi) << 16)); }

// Handle <-> integer id (ids fit in 32 bits; GDI object ids fit in 16 bits).
template <class H>
inline H HandleFromId(uint32_t id) {
  return reinterpret_cast<H>(uintptr_t(id));
}
template <class H>
inline uint32_t IdFromHandle(H h) {
  return uint32_t(reinterpret_cast<uintptr_t>(h));
}

struct POINT {
  int32_t x, y;
};
struct SIZE {
  int32_t cx, cy;
};
struct RECT {
  int32_t left, top, right, bottom;
};
// WM_GETMINMAXINFO: filled in with the system's limits before the window is asked.
struct MINMAXINFO {
  POINT ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  uint32_t time;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT, uint32_t);

// ---- window messages -------------------------------------------------------
enum : UINT {
  WM_NULL = 0x0000,
  WM_CREATE = 0x0001,
  WM_DESTROY = 0x0002,
  WM_MOVE = 0x0003,
  WM_SIZE = 0x0005,
  WM_SETFOCUS = 0x0007,
  WM_KILLFOCUS = 0x0008,
  WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010,
  WM_QUIT = 0x0012,
  WM_ERASEBKGND = 0x0014,
  WM_PRINTCLIENT = 0x0318,   // lParam: a device context to draw the client area into
  WM_SHOWWINDOW = 0x0018,
  WM_GETMINMAXINFO = 0x0024,   // lp: MINMAXINFO*, the sizes the user may give a top-level window
  WM_SETFONT = 0x0030,
  WM_GETFONT = 0x0031,
  WM_DRAWITEM = 0x002B,
  WM_COMMNOTIFY = 0x0044,
  WM_GETDLGCODE = 0x0087,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_SYSCHAR = 0x0106,   // a character typed with Alt held
  WM_UNICHAR = 0x0109,   // a typed character: lp its Unicode code point (wp is too narrow); wp UNICODE_NOCHAR asks
                         // whether it is wanted
  WM_INITDIALOG = 0x0110,
  WM_COMMAND = 0x0111,
  WM_TIMER = 0x0113,
  WM_HSCROLL = 0x0114,
  WM_VSCROLL = 0x0115,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_LBUTTONDBLCLK = 0x0203,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  // The wheel: the word parameter is the turn (signed, 120 a notch, away from the
  // user positive; the keys held are GetKeyState's), the long parameter the point
  // in client coordinates. A window that takes the turn returns nonzero; otherwise
  // the window's vertical scroll bar, if shown, scrolls.
  WM_MOUSEWHEEL = 0x020A,
  WM_COPY = 0x0301,    // a control puts its selected text on the clipboard (wp 1, ours: all it shows)
  WM_PASTE = 0x0302,   // a control sends the clipboard's text as if typed
  WM_USER = 0x0400,
};

// WM_COMMNOTIFY flags (low word of the long parameter)
enum : uint16_t { CN_RECEIVE = 1, CN_TRANSMIT = 2, CN_EVENT = 4 };

// scroll-bar request codes
enum : uint16_t {
  SB_LINEUP = 0,
  SB_LINEDOWN = 1,
  SB_PAGEUP = 2,
  SB_PAGEDOWN = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_TOP = 6,
  SB_BOTTOM = 7,
  SB_ENDSCROLL = 8,
};
enum : int { SB_HORZ = 0, SB_VERT = 1, SB_BOTH = 3 };

// mouse-message key flags (word parameter)
enum : uint16_t {
  MK_LBUTTON = 0x0001,
  MK_RBUTTON = 0x0002,
  MK_SHIFT = 0x0004,
  MK_CONTROL = 0x0008,
  MK_MBUTTON = 0x0010
};

// WM_GETDLGCODE
enum : LRESULT {
  DLGC_WANTARROWS = 1,
  DLGC_WANTTAB = 2,
  DLGC_WANTALLKEYS = 4,
  DLGC_HASSETSEL = 8,
  DLGC_DEFPUSHBUTTON = 0x10,
  DLGC_UNDEFPUSHBUTTON = 0x20,
  DLGC_RADIOBUTTON = 0x40,
  DLGC_WANTCHARS = 0x80,
  DLGC_STATIC = 0x100,
  DLGC_BUTTON = 0x2000,
  DLGC_WANTSYSCHARS = 0x8000,   // Alt with a key types (WM_SYSCHAR) instead of choosing a menu
};
constexpr WPARAM UNICODE_NOCHAR = 0xFFFF;

// virtual keys
enum : uint16_t {
  VK_LBUTTON = 0x01,
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_PRIOR = 0x21,
  VK_NEXT = 0x22,
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_INSERT = 0x2D,
  VK_DELETE = 0x2E,
  VK_F1 = 0x70,
  VK_F2,
  VK_F3,
  VK_F4,
  VK_F5,
  VK_F6,
  VK_F7,
  VK_F8,
  VK_F9,
  VK_F10,
  VK_F11,
  VK_F12,
};

// ---- window classes and windows --------------------------------------------
enum : uint32_t {
  WS_OVERLAPPED = 0x00000000,
  WS_POPUP = 0x80000000,
  WS_CHILD = 0x40000000,
  WS_MINIMIZE = 0x20000000,
  WS_VISIBLE = 0x10000000,
  WS_DISABLED = 0x08000000,
  WS_BORDER = 0x00800000,
  WS_CAPTION = 0x00C00000,
  WS_VSCROLL = 0x00200000,
  WS_HSCROLL = 0x00100000,
  WS_SYSMENU = 0x00080000,
  WS_THICKFRAME = 0x00040000,
  WS_GROUP = 0x00020000,
  WS_TABSTOP = 0x00010000,
  WS_OVERLAPPEDWINDOW = 0x00CF0000,
};
constexpr int CW_USEDEFAULT = int(0x80000000);

struct WNDCLASS {
  uint32_t style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  uintptr_t hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
};

// The long parameter of WM_CREATE points at this.
struct CREATESTRUCT {
  void* lpCreateParams;
  HINSTANCE hInstance;
  uintptr_t hMenu;
  HWND hwndParent;
  int32_t cy, cx, y, x;
  uint32_t style;
  const char* lpszName;
  const char* lpszClass;
};

BOOL RegisterClass(const WNDCLASS* wc);   // 0 when the class name is taken
BOOL UnregisterClass(const char* className, HINSTANCE inst);
HWND CreateWindow(const char* className, const char* title, uint32_t style, int x, int y, int width, int height,
                  HWND parent, uintptr_t idOrMenu, HINSTANCE inst, void* param);
BOOL DestroyWindow(HWND w);
BOOL IsWindow(HWND w);
HWND GetParent(HWND w);
// The child windows of a window, in the order they were created.
namespace win {
std::vector<HWND> ChildWindows(HWND parent);
}
int GetDlgCtrlID(HWND w);
HWND GetDlgItem(HWND dialog, int id);
uint32_t GetWindowStyle(HWND w);
std::string GetClassName(HWND w);   // as registered; "" for no window
void SetWindowText(HWND w, const char* text);
std::string GetWindowText(HWND w);
LRESULT DefWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
WNDPROC GetWindowProc(HWND w);
WNDPROC SetWindowProc(HWND w, WNDPROC proc);   // subclassing; returns the old procedure
LRESULT CallWindowProc(WNDPROC proc, HWND w, UINT msg, WPARAM wp, LPARAM lp);
intptr_t GetWindowLongPtr(HWND w, int index);   // index 0.. into the window's extra slots
intptr_t SetWindowLongPtr(HWND w, int index, intptr_t v);

// ---- messages ----------------------------------------------------------------
LRESULT SendMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp);
BOOL PostMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp);   // w may be 0: a thread message
enum : UINT { PM_NOREMOVE = 0, PM_REMOVE = 1 };
BOOL PeekMessage(MSG* m, HWND w, UINT first, UINT last, UINT flags);
BOOL GetMessage(MSG* m, HWND w, UINT first, UINT last);   // 0 on WM_QUIT
BOOL TranslateMessage(const MSG* m);
LRESULT DispatchMessage(const MSG* m);
void PostQuitMessage(int exitCode);
UINT RegisterWindowMessage(const char* name);   // 0xC000..0xFFFF, same name same number

// ---- timers and time ---------------------------------------------------------
UINT SetTimer(HWND w, UINT id, UINT elapseMs, TIMERPROC proc);   // 0 on failure
BOOL KillTimer(HWND w, UINT id);
uint32_t GetTickCount();

// ---- geometry, visibility ---------------------------------------------------
BOOL GetWindowRect(HWND w, RECT* r);   // screen coordinates
BOOL GetClientRect(HWND w, RECT* r);   // 0,0,width,height of the client area
enum : UINT {
  SWP_NOSIZE = 0x0001,
  SWP_NOMOVE = 0x0002,
  SWP_NOZORDER = 0x0004,
  SWP_NOREDRAW = 0x0008,
  SWP_NOACTIVATE = 0x0010,
  SWP_SHOWWINDOW = 0x0040,
  SWP_HIDEWINDOW = 0x0080,
  SWP_FRAMECHANGED = 0x0020,   // the window's size limits (WM_GETMINMAXINFO) are asked again
};
// after: HWND_TOPMOST keeps a top-level window above the windows of other
// programs, HWND_NOTOPMOST ends that; other values leave the stacking alone.
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(intptr_t(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(intptr_t(-2));
BOOL SetWindowPos(HWND w, HWND after, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND w, int x, int y, int cx, int cy, BOOL repaint);
enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWNA = 8, SW_RESTORE = 9 };
BOOL ShowWindow(HWND w, int cmd);
BOOL IsWindowVisible(HWND w);
// A top-level window minimized (SW_MINIMIZE, or by the window manager) stays
// visible; what it holds is not seen until SW_RESTORE, which repaints it all.
BOOL IsIconic(HWND w);
void ClientToScreen(HWND w, POINT* p);
void ScreenToClient(HWND w, POINT* p);

// ---- painting and drawing -----------------------------------------------------
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
};
void InvalidateRect(HWND w, const RECT* r, BOOL erase);   // r null: whole client area
void ValidateRect(HWND w, const RECT* r);
void UpdateWindow(HWND w);   // paint now if anything is invalid
BOOL GetUpdateRect(HWND w, RECT* r, BOOL erase);
HDC BeginPaint(HWND w, PAINTSTRUCT* ps);
void EndPaint(HWND w, const PAINTSTRUCT* ps);
HDC GetDC(HWND w);
int ReleaseDC(HWND w, HDC dc);
// Scrolls the client area's pixels by dx, dy; the uncovered part becomes invalid.
void ScrollWindow(HWND w, int dx, int dy, const RECT* scroll, const RECT* clip);

// DEFAULT_GUI_FONT: the desktop's small sans-serif of bars.
enum : int { OEM_FIXED_FONT = 10, ANSI_FIXED_FONT = 11, ANSI_VAR_FONT = 12, SYSTEM_FONT = 13, DEFAULT_GUI_FONT = 17 };
HGDIOBJ GetStockObject(int which);
struct LOGFONT {
  int32_t lfHeight;   // pixels; negative: character height
  int32_t lfWidth;
  int32_t lfWeight;   // 400 normal, 700 bold
  uint8_t lfItalic, lfUnderline, lfStrikeOut, lfCharSet;
  uint8_t lfPitchAndFamily;
  char lfFaceName[32];
};
enum : uint8_t { ANSI_CHARSET = 0, OEM_CHARSET = 255 };
HFONT CreateFontIndirect(const LOGFONT* lf);
BOOL GetObjectFont(HFONT f, LOGFONT* out);   // the font's description
HBRUSH CreateSolidBrush(COLORREF c);
BOOL DeleteObject(HGDIOBJ obj);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);   // returns the previous object of that kind
COLORREF SetTextColor(HDC dc, COLORREF c);
COLORREF SetBkColor(HDC dc, COLORREF c);
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
int SetBkMode(HDC dc, int mode);
enum : UINT { ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004 };
// The text is UTF-8 and takes one cell of the font's character width per
// character, whatever the face's own advance (a wide character drawn alone spans
// the rectangle); line-drawing and block characters are drawn as cell graphics
// that join their neighbours, and characters the face lacks come from another face.
enum : UINT { ETO_CELLS = 0x10000 };
// Draws count bytes at x, y in the selected font and colours; with ETO_OPAQUE the
// rectangle is first filled with the background colour; ETO_CLIPPED clips to it.
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* r, const char* text, int count, const int* dx);
BOOL TextOut(HDC dc, int x, int y, const char* text, int count);
// Width and height of count bytes in the selected font.
SIZE GetTextExtent(HDC dc, const char* text, int count);
int FillRect(HDC dc, const RECT* r, HBRUSH brush);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
BOOL DrawBitmap(HDC dc, int x, int y, HBITMAP bmp);   // copies the bitmap at its own size
BOOL GetBitmapSize(HBITMAP bmp, SIZE* size);

// ---- caret -------------------------------------------------------------------
BOOL CreateCaret(HWND w, HBITMAP shape, int width, int height);   // width 0: the thin caret
BOOL DestroyCaret();
BOOL ShowCaret(HWND w);
BOOL HideCaret(HWND w);
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* p);
// How often the caret turns on and off, per caret (CreateCaret starts it at the
// display's own); INFINITE: it stays lit, and its owner may blink it with
// HideCaret and ShowCaret in step with something else.
constexpr UINT INFINITE = 0xFFFFFFFF;
UINT GetCaretBlinkTime();
BOOL SetCaretBlinkTime(UINT ms);

// ---- scroll bars ---------------------------------------------------------------
int SetScrollPos(HWND w, int bar, int pos, BOOL redraw);   // returns the old position
int GetScrollPos(HWND w, int bar);
void SetScrollRange(HWND w, int bar, int minPos, int maxPos, BOOL redraw);
void GetScrollRange(HWND w, int bar, int* minPos, int* maxPos);

// ---- focus, capture, keyboard ------------------------------------------------
HWND SetFocus(HWND w);
HWND GetFocus();
HWND SetCapture(HWND w);
void ReleaseCapture();
HWND GetCapture();
int16_t GetKeyState(int vk);   // high bit set while down

// ---- clipboard -----------------------------------------------------------------
// Text goes in and comes out with CR LF line ends and in Windows-1252; on the
// desktop it is UTF-8 with LF line ends, converted on the way.
BOOL SetClipboardText(const std::string& text);
std::string GetClipboardText();
// Whether the clipboard offers text, asked without fetching the text (which
// may be large and held by another program).
BOOL ClipboardHasText();
// The same clipboard in UTF-8 (for text kept as Unicode); line ends as above.
BOOL SetClipboardUtf8(const std::string& text);
std::string GetClipboardUtf8();
// The X PRIMARY selection: what was last selected, pasted with the middle button.
BOOL SetPrimaryText(const std::string& text, bool utf8 = false);
std::string GetPrimaryText(bool utf8 = false);

// ---- message boxes, beep, help ---------------------------------------------------
enum : UINT {
  MB_OK = 0x0000,
  MB_OKCANCEL = 0x0001,
  MB_YESNOCANCEL = 0x0003,
  MB_YESNO = 0x0004,
  MB_ICONHAND = 0x0010,
  MB_ICONQUESTION = 0x0020,
  MB_ICONEXCLAMATION = 0x0030,
  MB_ICONASTERISK = 0x0040,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
BOOL MessageBeep(UINT type);
enum : UINT {
  HELP_CONTEXT = 0x0001,
  HELP_QUIT = 0x0002,
  HELP_INDEX = 0x0003,
  HELP_HELPONHELP = 0x0004,
  HELP_KEY = 0x0101,
  HELP_MULTIKEY = 0x0201
};
// HELP_MULTIKEY: data points at {uint16_t size; char key letter; char keyword[]}.
BOOL WinHelp(HWND w, const char* helpFile, UINT command, const void* data);

// ---- system metrics -----------------------------------------------------------
enum : int {
  SM_CXSCREEN = 0,
  SM_CYSCREEN = 1,
  SM_CXVSCROLL = 2,
  SM_CYHSCROLL = 3,
  SM_CYCAPTION = 4,
  SM_CXFRAME = 32,
  SM_CYFRAME = 33,
  SM_CXICON = 11,
  SM_CYICON = 12,
  SM_CYMENU = 15,
  SM_CXFULLSCREEN = 16,
  SM_CYFULLSCREEN = 17,
  SM_CYVSCROLL = 20,
};
int GetSystemMetrics(int which);
// SPI_GETWORKAREA: the primary screen's work area (screen coordinates) into
// *(RECT*)pv; the only action there is.
enum : UINT { SPI_GETWORKAREA = 0x0030 };
BOOL SystemParametersInfo(UINT action, UINT param, void* pv, UINT winIni);
enum : int { BITSPIXEL = 12, PLANES = 14, NUMCOLORS = 24, HORZRES = 8, VERTRES = 10, LOGPIXELSX = 88, LOGPIXELSY = 90 };
int GetDeviceCaps(HDC dc, int what);

// ---- resources -------------------------------------------------------------------
// Resources are data compiled into the module that owns them; a module registers
// them under its instance (see resource.h).
HICON LoadIcon(HINSTANCE inst, int id);
HBITMAP LoadBitmap(HINSTANCE inst, int id);

// ---- private-profile files (the Windows directory is TARNWICK_WINDIR) ---------------
std::string GetWindowsDirectory();
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def, char* out, uint32_t size,
                                 const char* file);
UINT GetPrivateProfileInt(const char* section, const char* key, int def, const char* file);
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);
uint32_t GetProfileString(const char* section, const char* key, const char* def, char* out,
                          uint32_t size);   // win.ini

// ---- file functions ------------------------------------------------------------------
using HFILE = int;
constexpr HFILE HFILE_ERROR = -1;
enum : UINT {
  OF_READ = 0x0000,
  OF_WRITE = 0x0001,
  OF_READWRITE = 0x0002,
  OF_SHARE_EXCLUSIVE = 0x0010,
  OF_SHARE_DENY_WRITE = 0x0020,
  OF_SHARE_DENY_NONE = 0x0040,
  OF_CREATE = 0x1000,
  OF_EXIST = 0x4000,
};
// Opens (or with OF_CREATE creates/truncates) a file. Names without a directory
// are looked up in the Windows directory ignoring case. OF_SHARE_DENY_WRITE and
// OF_SHARE_EXCLUSIVE take an advisory lock that makes a second such opener fail.
HFILE OpenFile(const char* name, UINT mode);
HFILE _lcreat(const char* name, int attributes);
HFILE _lopen(const char* name, UINT mode);
UINT _lread(HFILE f, void* buf, UINT n);                // 0xFFFF on error
UINT _lwrite(HFILE f, const void* buf, UINT n);         // 0xFFFF on error
int32_t _llseek(HFILE f, int32_t offset, int origin);   // origin 0 set, 1 current, 2 end
HFILE _lclose(HFILE f);
// Maps a file name as the file functions do (Windows directory, case-insensitive).
std::string ResolveFileName(const char* name);
// The user's download folder: XDG_DOWNLOAD_DIR of user-dirs.dirs, else
// ~/Downloads (which may not exist yet); "" without a home.
std::string UserDownloadFolder();

// ---- starting programs ---------------------------------------------------------------
// Starts a program by the original platform's command line, without a shell. Known
// names map to Linux programs; an unknown name fails. Returns > 31 on success.
UINT WinExec(const char* commandLine, UINT show);

// ---- dialogs -------------------------------------------------------------------------
using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);
struct DialogTemplate;   // resource.h
int DialogBoxParam(HINSTANCE inst, const char* templateName, HWND owner, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, int result);
// The dialog's keyboard interface (Tab, arrows, Enter, Escape, access keys) for
// m; TRUE when m was used and must not be dispatched.
BOOL IsDialogMessage(HWND dialog, MSG* m);
// A modeless dialog from a template (a child when its style has WS_CHILD).
HWND CreateDialogParam(HINSTANCE inst, const char* templateName, HWND parent, DLGPROC proc, LPARAM param);
// Dialog units to pixels with the dialog's font.
BOOL MapDialogRect(HWND dialog, RECT* r);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wp, LPARAM lp);
void SetDlgItemText(HWND dialog, int id, const char* text);
std::string GetDlgItemText(HWND dialog, int id);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL EnableWindow(HWND w, BOOL enable);   // returns whether it was disabled before
BOOL IsWindowEnabled(HWND w);

// ---- libraries -------------------------------------------------------------------------
// "NAME.DLL" (any case) maps to libNAME.so in the application's library directory.
HINSTANCE LoadLibrary(const char* name);   // < 32 on failure
BOOL FreeLibrary(HINSTANCE lib);
void* GetProcAddress(HINSTANCE lib, const char* name);
HINSTANCE GetModuleInstance(const char* moduleName);   // the instance of a loaded module

// ---- messages to another process ---------------------------------------------------
// A program started by WinExec reaches the windows of the process that started it
// through a socket named in its environment. The message is handled there by
// SendMessage; registered message numbers travel by name. With data, the long
// parameter points at a copy of the size bytes in the receiving process, and the
// copy comes back into data afterwards; pointerOffsets name the places inside the
// block that hold pointers into the block itself (relocated on both sides).
// Returns 0 when there is no such process or window.
LRESULT SendMessageToStarter(HWND w, UINT msg, WPARAM wp, LPARAM lp);
// The starting side hears only the registered messages it names here; any
// other message from a started program ends its connection.
void PermitMessageFromStarted(const char* registeredName);
LRESULT SendMessageToStarterWithData(HWND w, UINT msg, WPARAM wp, void* data, size_t size, const size_t* pointerOffsets,
                                     int pointerCount);

// A started program may borrow a descriptor that a window of its starter holds
// (a port), named by the window and a key. The starter's lender decides: it
// returns a descriptor to hand over (closed here afterwards) or -1, and may add
// bytes that belong in front of what the descriptor will deliver.
using DescriptorLender = int (*)(HWND w, int key, std::string* pending);
void SetDescriptorLender(DescriptorLender lender);
// The started side: the borrowed descriptor (close-on-exec), or -1; *pending
// receives the bytes to take before reading it.
int BorrowDescriptorFromStarter(HWND w, int key, std::string* pending);

// WinExec's result above 32 names the started program: once it has ended, msg is
// posted to w with the program in the word parameter. FALSE for no such program.
BOOL NotifyProgramEnd(UINT program, HWND w, UINT msg);
