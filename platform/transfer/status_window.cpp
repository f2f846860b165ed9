#include "platform/transfer/status_window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win/cp1252.h"
#include "platform/win/resource.h"
#include "platform/win/win.h"
#include "platform/win/winloop.h"

#ifdef TARNWICK_HAVE_QT
#include "platform/win/qt/qtbackend.h"
#endif

namespace xfer {

#ifdef TARNWICK_HAVE_QT
namespace {

constexpr const char* kClassName = "TransferStatus";
constexpr int kFileLine = 101, kBytesLine = 102;   // apart from IDCANCEL
// The client area's layout, in pixels: two lines of text, the progress bar and
// Cancel at the lower right.
constexpr int kWidth = 360, kHeight = 112;
constexpr RECT kBar = {10, 54, kWidth - 10, 70};
constexpr int kButtonWidth = 80, kButtonHeight = 24;
constexpr int kLineHeight = 18;
constexpr size_t kMostReasonLines = 12;   // a reason longer still ends where the window does

using Clock = std::chrono::steady_clock;
constexpr auto kSuccessShown = std::chrono::milliseconds(1500);
constexpr auto kFailureShownAtMost = std::chrono::minutes(5);

std::string Amount(double bytes) {
  char text[32];
  if (bytes < 10000)
    snprintf(text, sizeof text, "%lld bytes", (long long)bytes);
  else if (bytes < 10e6)
    snprintf(text, sizeof text, "%.1f KB", bytes / 1024);
  else
    snprintf(text, sizeof text, "%.1f MB", bytes / (1024 * 1024));
  return text;
}

std::string Duration(double seconds) {
  const long long s = (long long)(seconds + 0.5);
  char text[32];
  if (s < 60)
    snprintf(text, sizeof text, "%lld s", s);
  else if (s < 3600)
    snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  else
    snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

bool HaveDisplay() {
  // QApplication ends the process when it cannot reach a display, so this is asked first; an empty
  // variable counts as unset.
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* d = std::getenv(v);
    if (d && *d) return true;
  }
  return false;
}

// The window's texts are in the window layer's 8-bit set (Windows-1252); file
// names arrive in UTF-8. Characters the set lacks become "?". A label takes
// "&" for an access key, so one that is meant is doubled.
std::string LabelText(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = b;
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > utf8.size()) {
      out += '?';   // not UTF-8: a byte of its own
      ++i;
      continue;
    }
    if (len > 1) {
      cp = b & (0x7F >> len);
      for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += len;
    const int byte = win::UnicodeToCp1252(cp);
    const char c = byte < 0 ? '?' : char(byte);
    if (c == '&') out += '&';
    out += c;
  }
  return out;
}

// The lines text takes at most width pixels wide in the device context's font,
// broken between words; a word wider than the width (a long path) is broken
// after a '/' where it can be, else where it must.
std::vector<std::string> WrapToWidth(HDC dc, const std::string& text, int width) {
  auto wide = [&](const std::string& t) { return GetTextExtent(dc, t.data(), int(t.size())).cx; };
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(i, end - i);
    const std::string joined = line.empty() ? word : line + " " + word;
    if (wide(joined) <= width) {
      line = joined;
      i = end + 1;
      continue;
    }
    if (!line.empty()) {   // the word starts the next line
      lines.push_back(line);
      line.clear();
      continue;
    }
    // A word alone too wide: as much as fits, up to its last '/' if it has one.
    size_t fit = 1;
    while (fit < word.size() && wide(word.substr(0, fit + 1)) <= width) ++fit;
    if (size_t slash = word.rfind('/', fit - 1); slash != std::string::npos && slash > 0) fit = slash + 1;
    lines.push_back(word.substr(0, fit));
    i += fit;
  }
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

struct State {
  bool cancelled = false;
  int64_t size = -1;   // of the file under way; < 0: unknown
  int64_t bytes = 0;
  int grown = 0;   // pixels the reason's extra lines pushed the bar and the button down
};

RECT BarRect(const State* state) {
  const int down = state ? state->grown : 0;
  return RECT{kBar.left, kBar.top + down, kBar.right, kBar.bottom + down};
}

LRESULT StatusProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  auto* state = reinterpret_cast<State*>(GetWindowLongPtr(w, 0));
  switch (msg) {
    case WM_COMMAND:
      if (LOWORD(intptr_t(wp)) == IDCANCEL && state) state->cancelled = true;
      return 0;
    case WM_CLOSE:   // it goes when the transfer has ended
      if (state) state->cancelled = true;
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      HBRUSH frame = CreateSolidBrush(RGB(128, 128, 128)), trough = CreateSolidBrush(RGB(255, 255, 255)),
             done = CreateSolidBrush(RGB(0, 0, 128));
      const RECT bar = BarRect(state);
      FillRect(dc, &bar, frame);
      RECT inner = {bar.left + 1, bar.top + 1, bar.right - 1, bar.bottom - 1};
      FillRect(dc, &inner, trough);
      if (state && state->size > 0) {
        const int64_t span = inner.right - inner.left;
        RECT part = inner;
        part.right = inner.left + int(std::min<int64_t>(span, state->bytes * span / state->size));
        FillRect(dc, &part, done);
      }
      DeleteObject(frame);
      DeleteObject(trough);
      DeleteObject(done);
      EndPaint(w, &ps);
      return 0;
    }
  }
  return DefWindowProc(w, msg, wp, lp);
}

class LayerStatusWindow : public StatusWindow {
 public:
  LayerStatusWindow(int mode, bool upload) {
    WNDCLASS wc{};
    wc.lpfnWndProc = StatusProc;
    wc.cbWndExtra = sizeof(intptr_t);
    wc.lpszClassName = kClassName;
    wc.hbrBackground = CreateSolidBrush(RGB(239, 239, 239));   // a dialog's face
    RegisterClass(&wc);
    window_ = CreateWindow(kClassName, upload ? "Sending" : "Receiving", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0, 0,
                           kWidth, kHeight, nullptr, 0, nullptr, nullptr);
    SetWindowLongPtr(window_, 0, intptr_t(&state_));
    // The frame around the client area is the desktop's; the client is what we lay out.
    RECT client{};
    GetClientRect(window_, &client);
    MoveWindow(window_, 0, 0, 2 * kWidth - client.right, 2 * kHeight - client.bottom, 0);
    Child("static", "Waiting For Next File", kFileLine, 10, 8, kWidth - 20, kLineHeight);
    Child("static", "0 bytes", kBytesLine, 10, 30, kWidth - 20, kLineHeight);
    Child("button", "Cancel", IDCANCEL, kWidth - 10 - kButtonWidth, kHeight - 8 - kButtonHeight, kButtonWidth,
          kButtonHeight);
    // Over the window the transfer was started from, and above it: that frame
    // keeps itself above others, so a window that did not would open behind it.
    RECT outer{};
    GetWindowRect(window_, &outer);
    int left = 0, top = 0, right = 0, bottom = 0;
    const char* over = std::getenv("TARNWICK_STARTER_RECT");
    if (over && std::sscanf(over, "%d,%d,%d,%d", &left, &top, &right, &bottom) == 4 && right > left && bottom > top) {
      const int w = outer.right - outer.left, h = outer.bottom - outer.top;
      MoveWindow(window_, std::max(0, left + (right - left - w) / 2), std::max(0, top + (bottom - top - h) / 2), w, h,
                 0);
    }
    (void)mode;
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ShowWindow(window_, SW_SHOWNA);   // the terminal keeps the keyboard
    Pump();
  }
  ~LayerStatusWindow() override {
    DestroyWindow(window_);
    Pump();
  }
  void SetFile(const std::string& name, int64_t size) override {
    SetText(name);
    state_.size = size;
    started_ = Clock::now();
    SetBytes(0);
  }
  // What has come, how fast, and how long the rest will take at that rate.
  void SetBytes(int64_t bytes) override {
    state_.bytes = bytes;
    std::string text = Amount(double(bytes));
    if (state_.size > 0) text += " of " + Amount(double(state_.size));
    const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    if (bytes > 0 && seconds >= 0.5) {
      const double rate = double(bytes) / seconds;
      text += "    " + Amount(rate) + "/s";
      if (state_.size > bytes) text += "    " + Duration(double(state_.size - bytes) / rate) + " left";
    }
    SetWindowText(GetDlgItem(window_, kBytesLine), text.c_str());
    const RECT bar = BarRect(&state_);
    InvalidateRect(window_, &bar, 0);
  }
  // The outcome in the title and the two lines (the reason on the second), and
  // Cancel becomes Close; a success is shown a moment, a failure until the
  // window is closed (a while at most), unless the user ended it.
  void ShowOutcome(bool success, const std::string& text, bool userEnded) override {
    if (userEnded) return;
    SetWindowText(window_, LabelText(text).c_str());
    const size_t colon = text.find(": ");
    SetText(colon == std::string::npos ? text : text.substr(0, colon));
    ShowReason(LabelText(colon == std::string::npos ? "" : text.substr(colon + 2)));
    if (success) {
      if (state_.size <= 0) state_.size = 1;
      state_.bytes = state_.size;
    }
    const RECT bar = BarRect(&state_);
    InvalidateRect(window_, &bar, 0);
    SetWindowText(GetDlgItem(window_, IDCANCEL), "Close");
    state_.cancelled = false;
    const auto end = Clock::now() + (success ? std::chrono::duration_cast<Clock::duration>(kSuccessShown)
                                             : std::chrono::duration_cast<Clock::duration>(kFailureShownAtMost));
    while (!state_.cancelled && Clock::now() < end) {
      Pump();
      win::WaitForWork(50);
    }
  }
  void SetText(const std::string& text) override {
    SetWindowText(GetDlgItem(window_, kFileLine), LabelText(text).c_str());
  }
  void Pump() override {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  bool Cancelled() const override { return state_.cancelled; }

 private:
  void Child(const char* cls, const char* text, int id, int x, int y, int width, int height) {
    HWND child = CreateWindow(cls, text, WS_CHILD | WS_VISIBLE | (id == IDCANCEL ? uint32_t(WS_TABSTOP) : 0u), x, y,
                              width, height, window_, uintptr_t(id), nullptr, nullptr);
    // The lines are drawn in the font they are measured in (ShowReason).
    if (id != IDCANCEL) SendMessage(child, WM_SETFONT, WPARAM(IdFromHandle(Font())), 0);
  }
  static HFONT Font() { return HFONT(GetStockObject(DEFAULT_GUI_FONT)); }

  // The reason on the second line, on as many lines as it takes: the line, the
  // bar, the button and the window grow downwards to hold them.
  void ShowReason(const std::string& reason) {
    HWND label = GetDlgItem(window_, kBytesLine);
    RECT at{};
    GetWindowRect(label, &at);
    const int width = at.right - at.left;
    HDC dc = GetDC(label);
    HGDIOBJ was = SelectObject(dc, Font());
    std::vector<std::string> lines = WrapToWidth(dc, reason, width);
    const int lineHeight = std::max(1, int(GetTextExtent(dc, "", 0).cy));
    SelectObject(dc, was);
    ReleaseDC(label, dc);
    if (lines.size() > kMostReasonLines) lines.resize(kMostReasonLines);
    std::string shown;
    for (const std::string& l : lines) shown += (shown.empty() ? "" : "\n") + l;
    SetWindowText(label, shown.c_str());
    const int grown = std::max(0, int(lines.size()) * lineHeight + 2 - kLineHeight);
    if (grown == state_.grown) return;
    const int by = grown - state_.grown;
    state_.grown = grown;
    POINT origin{0, 0};
    ClientToScreen(window_, &origin);
    MoveWindow(label, at.left - origin.x, at.top - origin.y, width, kLineHeight + grown, 1);
    HWND button = GetDlgItem(window_, IDCANCEL);
    RECT b{};
    GetWindowRect(button, &b);
    MoveWindow(button, b.left - origin.x, b.top - origin.y + by, b.right - b.left, b.bottom - b.top, 1);
    RECT outer{};
    GetWindowRect(window_, &outer);
    MoveWindow(window_, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top + by, 1);
    InvalidateRect(window_, nullptr, 1);
  }

  HWND window_ = nullptr;
  State state_;
  Clock::time_point started_ = Clock::now();
};

}   // namespace

std::unique_ptr<StatusWindow> StatusWindow::Open(int dialogMode, bool upload) {
  if (dialogMode != 1 && dialogMode != 2) return nullptr;
  if (!HaveDisplay()) return nullptr;
  static int argc = 1;
  static char name[] = "tarnwick-transfer";
  static char* argv[] = {name, nullptr};
  if (!winqt::Install(argc, argv)) return nullptr;
  winqt::KeepDrawOps(false);   // nobody reads what it drew, only its pixels
  return std::make_unique<LayerStatusWindow>(dialogMode, upload);
}
#else
std::unique_ptr<StatusWindow> StatusWindow::Open(int, bool) { return nullptr; }
#endif

}   // namespace xfer
