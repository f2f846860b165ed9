// What the window layer asks of a display backend (a surface per window, text
// metrics, waiting, message boxes, beep, clipboard), and what the layer offers a
// backend to implement it: the watched descriptors, due timers, window state,
// the key-state table and the images behind handles.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win/win.h"
#include "platform/win/winloop.h"

struct ImageResource;

namespace win {

// One drawing operation as the headless surface records it.
struct DrawOp {
  enum Kind { Text, Fill, Scroll, Icon, Bitmap } kind = Text;
  RECT rect{};               // Text: the clip/opaque rectangle (or the text's own box); Fill, Scroll: the area
  int x = 0, y = 0;          // Text, Icon, Bitmap: origin
  int dx = 0, dy = 0;        // Scroll
  std::string chars;         // Text: the bytes as given
  COLORREF fg = 0, bg = 0;   // Text: colours; Fill: bg
  bool opaque = false;
  uint32_t handle = 0;   // Icon, Bitmap: resource handle id; Text: font id
  // Field by field, not zeroed whole first: a terminal records several ops a row.
  DrawOp() {}
};

// The pixels of one window. The headless surface only records; the Qt surface
// paints into a backing image and records too.
class Surface {
 public:
  virtual ~Surface() = default;
  virtual void Resize(int width, int height) = 0;
  virtual void DrawText(int x, int y, const RECT* clip, bool opaque, const char* text, int count, HFONT font,
                        COLORREF fg, COLORREF bg) = 0;
  // UTF-8 text one character a cell (ETO_CELLS); recorded as DrawText records
  // its bytes, which is all a surface without pixels does.
  virtual void DrawCellText(int x, int y, const RECT* clip, bool opaque, const char* utf8, int bytes, HFONT font,
                            COLORREF fg, COLORREF bg) {
    DrawText(x, y, clip, opaque, utf8, bytes, font, fg, bg);
  }
  virtual void Fill(const RECT& r, COLORREF c) = 0;
  virtual void Scroll(int dx, int dy, const RECT& area) = 0;
  virtual void DrawIcon(int x, int y, HICON icon) = 0;
  virtual void DrawBitmap(int x, int y, HBITMAP bmp) = 0;
  // Drawing through a device context ended (EndPaint, ReleaseDC): show it.
  virtual void Flush() {}
  // Recorded since the last ClearOps, the latest ones only: when the list is full
  // the older half goes at once, so a session that nobody reads stays bounded.
  // At least these many are kept: many screens' worth, yet small enough that a
  // flood recording into the list stays in the processor's cache.
  static constexpr size_t kKeptOps = 4096;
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
  ChangeCreated = 1,
  ChangeDestroyed = 2,
  ChangeGeometry = 4,
  ChangeVisible = 8,
  ChangeTitle = 16,
  ChangeScrollBars = 32,
  ChangeCaret = 64,
  ChangeFocus = 128,
  ChangeCapture = 256,
  ChangeContent = 512,      // a dialog control's check, list, selection or style
  ChangeZOrder = 0x40000,   // the window became topmost or stopped being so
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
  // Returns early when Wake is called. Callers use win::WaitForWork.
  virtual void Wait(int timeoutMs) = 0;
  virtual void Wake() = 0;
  virtual int MessageBox(HWND owner, const char* text, const char* caption, UINT type) = 0;
  virtual void Beep() = 0;
  // The screen and its work area (without panels and docks), when the backend
  // has a display; GetSystemMetrics answers from them.
  virtual bool Screen(RECT* screen, RECT* workArea) {
    (void)screen, (void)workArea;
    return false;
  }
  virtual void SetClipboardText(const std::string& text) = 0;
  virtual std::string GetClipboardText() = 0;
  virtual bool ClipboardHasText() { return !GetClipboardText().empty(); }
  // The clipboard (primary false) or the PRIMARY selection, with the text in the
  // layer's form (CR LF; Windows-1252, or UTF-8 when utf8): a desktop backend
  // converts it to and from the desktop's (UTF-8, LF).
  virtual void SetDesktopText(bool primary, const std::string& text, bool utf8) {
    (void)utf8;
    (primary ? primary_ : clipboard_) = text;
  }
  virtual std::string GetDesktopText(bool primary, bool utf8) {
    (void)utf8;
    return primary ? primary_ : clipboard_;
  }

  // Windows of other programs and drops (embed.h); a backend without them keeps these.
  virtual bool CanEmbed() { return false; }
  virtual int EmbedIntoForeign(HWND, uint64_t) { return 1; }
  virtual uint64_t CreateEmbedSite(HWND) { return 0; }
  virtual uint64_t EmbeddedClient(HWND) { return 0; }
  virtual bool FocusEmbedded(HWND, bool) { return false; }
  virtual bool ShowEmbedded(HWND, bool) { return false; }
  virtual bool AcceptDrops(HWND, bool) { return false; }
  virtual bool CaptureEmbedded(HWND, int*, int*, std::vector<uint32_t>*) { return false; }

 private:
  std::string clipboard_, primary_;   // where a backend without a desktop keeps them
};

// The backend in use; the headless one until another is installed.
Backend* CurrentBackend();
void SetBackend(Backend* b);   // nullptr: back to headless
Backend* HeadlessBackend();

// ---- for backends: descriptors and timers ---------------------------------------------
struct DescriptorWatch {
  int id;
  int fd;
  short events;
};
std::vector<DescriptorWatch> DescriptorWatches();
void RunDescriptorCallback(int watchId, short revents);
// Posts WM_TIMER for every due timer (at most one pending per timer).
void PostDueTimers();

// ---- for backends (and tests): surfaces and window state ------------------------------
Surface* WindowSurface(HWND w);   // null when the window was never drawn
struct ScrollBarState {
  int min = 0, max = 0, pos = 0;
  bool shown() const { return max > min; }
};
ScrollBarState GetScrollBarState(HWND w, int bar);
struct CaretState {
  HWND owner = nullptr;
  int width = 0, height = 0, x = 0, y = 0;
  int hideCount = 0;
  UINT blinkMs = 0;   // 0: the display's own; INFINITE: steady
};
CaretState GetCaretState();
std::vector<HWND> TopLevelWindows();
// Whether a top-level window is kept above other programs' windows.
bool IsTopmost(HWND w);

// ---- keyboard --------------------------------------------------------------------------
// The key-state table GetKeyState reads; backends (and tests) keep it current.
void SetKeyState(int vk, bool down);
// Set in a WM_KEYDOWN's long parameter by a backend that posts the key's WM_CHAR
// itself; TranslateMessage then leaves the key alone. Without it TranslateMessage
// makes WM_CHAR from the key with a US layout and the key-state table.
constexpr LPARAM KeyCharPosted = 0x02000000;
// Set in a WM_KEYDOWN's long parameter when Shift was held with the key, for a
// key message that may be handled after Shift was let go (the dialog manager's
// Shift+Tab).
constexpr LPARAM KeyShiftDown = 0x10000000;
// With KeyModifiersCarried a key or character message carries Shift, Ctrl
// (KeyCtrlDown) and Alt (bit 29, the context code) as they were when the key
// was pressed; taking it from the queue sets the key-state table to them, so
// that GetKeyState answers for the message being handled, as on Windows, even
// when the modifier was let go before the message's turn came.
constexpr LPARAM KeyCtrlDown = 0x04000000;
constexpr LPARAM KeyModifiersCarried = 0x08000000;
constexpr LPARAM KeyAltDown = 0x20000000;

// ---- resources, for backends ------------------------------------------------------------
// The image behind an icon or bitmap handle (LoadIcon, LoadBitmap); null when none.
const ImageResource* ImageOfHandle(uint32_t handleId);

}   // namespace win
