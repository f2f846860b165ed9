// The Qt backend object behind winqt::Install.
#pragma once

#include <map>
#include <memory>
#include <unordered_map>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/win/backend.h"
#include "platform/win/qt/qtwindow.h"

class QApplication;

namespace winqt {

class QtSurface;
class QtFont;
class XEmbed;

class QtBackend : public QObject, public win::Backend {
  Q_OBJECT
 public:
  QtBackend();
  ~QtBackend() override;

  std::unique_ptr<win::Surface> CreateSurface(HWND w) override;
  SIZE TextExtent(HFONT font, const char* text, int count) override;
  void WindowChanged(HWND w, unsigned changes) override;
  void Wait(int timeoutMs) override;
  void Wake() override;
  int MessageBox(HWND owner, const char* text, const char* caption, UINT type) override;
  void Beep() override;
  void SetClipboardText(const std::string& text) override;
  std::string GetClipboardText() override;
  bool Screen(RECT* screen, RECT* workArea) override;
  void SetDesktopText(bool primary, const std::string& text, bool utf8) override;
  std::string GetDesktopText(bool primary, bool utf8) override;
  bool ClipboardHasText() override;
  // Windows of other programs and drops (qtembed.cpp).
  bool CanEmbed() override;
  int EmbedIntoForeign(HWND w, uint64_t container) override;
  uint64_t CreateEmbedSite(HWND w) override;
  uint64_t EmbeddedClient(HWND w) override;
  bool FocusEmbedded(HWND w, bool focus) override;
  bool ShowEmbedded(HWND w, bool show) override;
  bool AcceptDrops(HWND w, bool accept) override;
  bool CaptureEmbedded(HWND w, int* width, int* height, std::vector<uint32_t>* pixels) override;
  bool EmbeddedWantedSize(HWND w, SIZE* size) override;
  bool RequestEmbeddedSize(HWND w, int width, int height) override;

  WindowWidget* WidgetFor(HWND w) const;
  // The window a box or dialog of owner stands over (so it is never hidden behind
  // it): owner's top-level window, else the active one, else the first shown.
  QWidget* TransientParent(HWND owner);
  ClientArea* ClientFor(HWND w) const;
  QWidget* ControlFor(HWND w) const;
  QtSurface* SurfaceFor(HWND w) const;
  // Creates the widgets of existing windows (those made before the backend).
  void AdoptWindows();
  // While the backend applies the window layer's state to widgets, the echoes
  // Qt sends back (resize, focus) are not reported to the window layer.
  bool applying() const { return applying_ > 0; }
  bool caretVisible() {
    FlushCaret();
    return caretOn_;
  }
  // A top-level window became the active one: the keyboard goes back to the
  // window inside it that last had the focus, or to the window itself.
  void WindowActivated(HWND top);

 private:
  // A descriptor is watched through the backend's one epoll set, whose own
  // descriptor is all the Qt loop watches: starting or stopping a watch then
  // costs one epoll_ctl, where a notifier of its own would wake the loop each
  // time (a flood starts and stops the line's watch with every chunk). A
  // descriptor epoll refuses gets notifiers of its own.
  struct Watch {
    int fd = -1;
    short events = 0;
    bool inSet = false;   // in the epoll set (under fd, or under dupFd)
    int dupFd = -1;       // a duplicate, for a descriptor another watch has in the set already
    std::unique_ptr<QSocketNotifier, void (*)(QSocketNotifier*)> read{nullptr, nullptr};
    std::unique_ptr<QSocketNotifier, void (*)(QSocketNotifier*)> write{nullptr, nullptr};
  };
  bool SetInEpoll(int id, Watch& w, short events);
  void LeaveEpoll(Watch& w);
  void RunEpoll();
  void RebuildEpoll();
  int epoll_ = -1;
  std::unique_ptr<QSocketNotifier> epollNotifier_;
  WindowWidget* EnsureWidget(HWND w);
  void DestroyWidget(HWND w);
  void FocusChanged();
  void CaretChanged();
  // Acts on the caret changes told since it last did (WindowChanged only notes them).
  void FlushCaret();
  void SyncWatches();
  void RunWatch(int id);

  std::unordered_map<HWND, QPointer<WindowWidget>> widgets_;
  // The window last looked up: output asks for the same one many times a line.
  mutable HWND lastWindow_ = nullptr;
  mutable QPointer<WindowWidget> lastWidget_;
  uint32_t lastFontId_ = 0;
  std::shared_ptr<const QtFont> lastFont_;
  std::unordered_map<HWND, QPointer<QWidget>> controls_;   // dialog controls as Qt widgets
  std::map<int, Watch> watches_;
  QTimer caretTimer_;
  QElapsedTimer sinceCaretMove_;
  bool caretOn_ = true;
  HWND caretOwner_ = nullptr;
  bool caretOwnerHasWidget_ = false;
  bool caretPending_ = false;   // the caret changed since CaretChanged last looked
  win::CaretState caretSeen_;   // as of the last change that was acted on
  HWND lastFocus_ = nullptr;
  int applying_ = 0;
  int waitDepth_ = 0;
  int clipboardText_ = -1;   // ClipboardHasText's answer until the clipboard changes; -1 unknown
  QMetaObject::Connection watchingClipboard_;
  std::unique_ptr<XEmbed> xembed_;   // made on the first use, on X11 only
  XEmbed* Embedder();
  friend class ApplyScope;
};

// Marks a stretch where the backend applies the window layer's state.
class ApplyScope {
 public:
  explicit ApplyScope(QtBackend* b) : b_(b) { ++b_->applying_; }
  ~ApplyScope() { --b_->applying_; }

 private:
  QtBackend* b_;
};

QtBackend* Instance();
// The display's font dialog for ChooseFont (qtfontdialog.cpp).
void InstallFontDialog(bool on);

}   // namespace winqt
