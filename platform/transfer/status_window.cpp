#include "platform/transfer/status_window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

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

struct State {
  bool cancelled = false;
  int64_t size = -1;   // of the file under way; < 0: unknown
  int64_t bytes = 0;
};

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
      FillRect(dc, &kBar, frame);
      RECT inner = {kBar.left + 1, kBar.top + 1, kBar.right - 1, kBar.bottom - 1};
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
    Child("static", "Waiting For Next File", kFileLine, 10, 8, kWidth - 20, 18);
    Child("static", "0 bytes", kBytesLine, 10, 30, kWidth - 20, 18);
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
    InvalidateRect(window_, &kBar, 0);
  }
  // The outcome in the title and the two lines (the reason on the second), and
  // Cancel becomes Close; a success is shown a moment, a failure until the
  // window is closed (a while at most), unless the user ended it.
  void ShowOutcome(bool success, const std::string& text, bool userEnded) override {
    if (userEnded) return;
    SetWindowText(window_, LabelText(text).c_str());
    const size_t colon = text.find(": ");
    SetText(colon == std::string::npos ? text : text.substr(0, colon));
    SetWindowText(GetDlgItem(window_, kBytesLine),
                  LabelText(colon == std::string::npos ? "" : text.substr(colon + 2)).c_str());
    if (success) {
      if (state_.size <= 0) state_.size = 1;
      state_.bytes = state_.size;
      InvalidateRect(window_, &kBar, 0);
    }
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
    CreateWindow(cls, text, WS_CHILD | WS_VISIBLE | (id == IDCANCEL ? uint32_t(WS_TABSTOP) : 0u), x, y, width, height,
                 window_, uintptr_t(id), nullptr, nullptr);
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
