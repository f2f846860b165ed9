// What the window layer asks of a display backend, and the hooks through which
// tools and tests watch the services that have no display of their own headless
// (message boxes, beep, help, dialogs) and read what was drawn.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "win.h"

struct ImageResource;

namespace win {

// One drawing operation as the headless surface records it.
struct DrawOp {
  enum Kind { Text, Fill, Scroll, Icon, Bitmap } kind = Text;
  RECT rect{};        // Text: the clip/opaque rectangle (or the text's own box); Fill, Scroll: the area
  int x = 0, y = 0;   // Text, Icon, Bitmap: origin
  int dx = 0, dy = 0; // Scroll
  std::string chars;  // Text: the bytes as given
  COLORREF fg = 0, bg = 0;   // Text: colours; Fill: bg
  bool opaque = false;
  uint32_t handle = 0;       // Icon, Bitmap: resource handle id; Text: font id
  // Field by field, not zeroed whole first: a terminal records several ops a row.
  DrawOp() {}
};

// The pixels of one window. The headless surface only records; the Qt surface
// paints into a backing image and records too.
class Surface {
 public:
  virtual ~Surface() = default;
  virtual void Resize(int width, int height) = 0;
  virtual void DrawText(int x, int y, const RECT* clip, bool opaque, const char* text, int count,
                        HFONT font, COLORREF fg, COLORREF bg) = 0;
  virtual void Fill(const RECT& r, COLORREF c) = 0;
  virtual void Scroll(int dx, int dy, const RECT& area) = 0;
  virtual void DrawIcon(int x, int y, HICON icon) = 0;
  virtual void DrawBitmap(int x, int y, HBITMAP bmp) = 0;
  // Drawing through a device context ended (EndPaint, ReleaseDC): show it.
  virtual void Flush() {}
  // Recorded since the last ClearOps, the latest ones only: when the list is full
  // the older half goes at once, so a session that nobody reads stays bounded.
  static constexpr size_t kKeptOps = 32768;   // at least these many are kept
  std::vector<DrawOp> ops;
  DrawOp& NewOp() {
    if (ops.size() >= 2 * kKeptOps) DropOlderOps();
    return ops.emplace_back();
  }
  void DropOlderOps();
  // The text buffers of cleared ops, for recording the next ones without allocating.
  std::vector<std::string> spareText;
  std::string TakeTextBuffer() {
    if (spareText.empty()) return {};
    std::string s = std::move(spareText.back());
    spareText.pop_back();
    return s;
  }
};

// What changed about a window, for WindowChanged.
enum Change : unsigned {
  ChangeCreated = 1, ChangeDestroyed = 2, ChangeGeometry = 4, ChangeVisible = 8,
  ChangeTitle = 16, ChangeScrollBars = 32, ChangeCaret = 64, ChangeFocus = 128, ChangeCapture = 256,
  ChangeContent = 512,   // a dialog control's check, list, selection or style
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::unique_ptr<Surface> CreateSurface(HWND w) = 0;
  // Extent of count bytes in a font (headless: 8 x 16 per byte for every font).
  virtual SIZE TextExtent(HFONT font, const char* text, int count) = 0;
  virtual void WindowChanged(HWND w, unsigned changes) = 0;
  // Wait up to timeoutMs (-1: no limit) for input or a watched descriptor, run the
  // descriptor callbacks that are ready and turn input into posted messages.
  // Returns early when Wake is called.
  virtual void Wait(int timeoutMs) = 0;
  virtual void Wake() = 0;
  virtual int MessageBox(HWND owner, const char* text, const char* caption, UINT type) = 0;
  virtual void Beep() = 0;
  virtual void SetClipboardText(const std::string& text) = 0;
  virtual std::string GetClipboardText() = 0;
};

// The backend in use; the headless one until another is installed.
Backend* CurrentBackend();
void SetBackend(Backend* b);   // nullptr: back to headless
Backend* HeadlessBackend();

// ---- descriptors ---------------------------------------------------------------
// events: POLLIN / POLLOUT. The callback runs from the message loop's wait.
using DescriptorCallback = std::function<void(int fd, short revents)>;
int WatchDescriptor(int fd, short events, DescriptorCallback cb);   // watch id > 0
void ChangeDescriptorEvents(int watchId, short events);
void UnwatchDescriptor(int watchId);
// For backends: the watches and their callbacks.
struct DescriptorWatch { int id; int fd; short events; };
std::vector<DescriptorWatch> DescriptorWatches();
void RunDescriptorCallback(int watchId, short revents);

// ---- time ------------------------------------------------------------------------
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t NowMs() = 0;
};
void SetClock(Clock* c);   // nullptr: the real monotonic clock
// Milliseconds until the next timer is due (-1: no timer), for backends.
int NextTimerDueIn();
// Posts WM_TIMER for every due timer (at most one pending per timer), for backends.
void PostDueTimers();

// ---- surfaces and window state, for backends and tests -----------------------------
Surface* WindowSurface(HWND w);   // null when the window was never drawn
void ClearOps(HWND w);
struct ScrollBarState { int min = 0, max = 0, pos = 0; bool shown() const { return max > min; } };
ScrollBarState GetScrollBarState(HWND w, int bar);
struct CaretState { HWND owner = nullptr; int width = 0, height = 0, x = 0, y = 0; int hideCount = 0; };
CaretState GetCaretState();
std::vector<HWND> TopLevelWindows();
std::vector<HWND> ChildWindows(HWND parent);

// ---- hooks ---------------------------------------------------------------------------
// Headless, a message box is written to standard error and answered with its
// default button unless a hook answers it.
using MessageBoxHook = std::function<int(HWND owner, const char* text, const char* caption, UINT type)>;
void SetMessageBoxHook(MessageBoxHook hook);
using BeepHook = std::function<void(UINT type)>;
void SetBeepHook(BeepHook hook);
// WinHelp calls; the default opens the HTML help with xdg-open.
using HelpHook = std::function<void(const char* file, UINT command, const void* data)>;
void SetHelpHook(HelpHook hook);
// Modal dialogs headless: the hook sees the dialog after WM_INITDIALOG and may drive
// its controls; returning without ending it ends it with its default button.
using DialogHook = std::function<void(HWND dialog, const char* templateName)>;
void SetDialogHook(DialogHook hook);
// Bytes in the quoted form that the headless log and tstcon print: printable
// ASCII other than '"' and '\' as itself, else \\ \" \r \n \t or \xHH (lowercase).
std::string QuoteBytes(std::string_view bytes);

// ---- keyboard --------------------------------------------------------------------------
// The key-state table GetKeyState reads; backends (and tests) keep it current.
void SetKeyState(int vk, bool down);
// Set in a WM_KEYDOWN's long parameter by a backend that posts the key's WM_CHAR
// itself; TranslateMessage then leaves the key alone. Without it TranslateMessage
// makes WM_CHAR from the key with a US layout and the key-state table.
constexpr LPARAM KeyCharPosted = 0x02000000;

// ---- resources, for backends ------------------------------------------------------------
// The image behind an icon or bitmap handle (LoadIcon, LoadBitmap); null when none.
const ImageResource* ImageOfHandle(uint32_t handleId);

// Resets the whole window layer (all windows, classes, timers, queue, hooks); tests only.
void ResetForTests();

}  // namespace win
