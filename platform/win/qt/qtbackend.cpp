#include "platform/win/qt/qtbackend.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include "platform/win/answers.h"
#include "platform/win/qt/codepage.h"
#include "platform/win/qt/qtbackend_p.h"
#include "platform/win/qt/qtcontrols.h"
#include "platform/win/qt/qtdialogs.h"
#include "platform/win/qt/qtembed.h"
#include "platform/win/qt/qtfont.h"
#include "platform/win/qt/qtprobe.h"
#include "platform/win/qt/qtsurface.h"

namespace winqt {
namespace {

constexpr int kCaretBlinkMs = 530;
// A caret left alone this long stops blinking, lit, until it moves: a program
// nobody uses is not woken twice a second for it.
constexpr int kCaretRestMs = 10000;

QtBackend* g_backend = nullptr;

// The cells a caret covers (a thin caret is drawn two pixels wide).
QRect CaretCells(const win::CaretState& c) { return QRect(c.x, c.y, std::max(c.width, 2), c.height); }
QApplication* g_app = nullptr;   // ours to delete when we made it

// Qt aborts the process when its platform cannot open the display, so the
// display is tried first. libxcb is what Qt's own X11 platform uses.
bool DisplayReachable(const char* display) {
  void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!xcb) return false;
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
  auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
  auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
  bool ok = false;
  if (connect && hasError && disconnect) {
    void* c = connect(display, nullptr);
    ok = c && hasError(c) == 0;
    if (c) disconnect(c);
  }
  dlclose(xcb);
  return ok;
}

QString FromAnsi(const char* s) {
  if (!s) return QString();
  return DecodeBytes(CodePage::Ansi1252, s, int(strlen(s)));
}

struct BoxButton {
  QMessageBox::StandardButton qt;
  int id;
};

std::vector<BoxButton> ButtonsFor(UINT type) {
  switch (type & 0x0F) {
    case MB_OKCANCEL:
      return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNOCANCEL:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    default:
      return {{QMessageBox::Ok, IDOK}};
  }
}

QMessageBox::Icon IconFor(UINT type) {
  switch (type & 0xF0) {
    case MB_ICONHAND:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
      return QMessageBox::Warning;
    case MB_ICONASTERISK:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

void DeleteNotifier(QSocketNotifier* n) {
  // It may be the notifier whose activation is running.
  n->setEnabled(false);
  n->deleteLater();
}

}   // namespace

QtBackend* Instance() { return g_backend; }

QtBackend::QtBackend() {
  caretTimer_.setInterval(kCaretBlinkMs);
  connect(&caretTimer_, &QTimer::timeout, this, [this] {
    FlushCaret();
    // A caret that moved lately stays lit for a whole blink before it blinks again.
    if (sinceCaretMove_.isValid() && sinceCaretMove_.elapsed() < kCaretBlinkMs) return;
    if (caretSeen_.blinkMs == INFINITE) return;   // its owner blinks it, if at all
    const bool rest = sinceCaretMove_.isValid() && sinceCaretMove_.elapsed() >= kCaretRestMs;
    if (rest) caretTimer_.stop();
    if (rest && caretOn_) return;
    caretOn_ = rest || !caretOn_;
    if (ClientArea* c = ClientFor(caretOwner_)) c->update(CaretCells(caretSeen_));
  });
  caretTimer_.start();
  sinceCaretMove_.start();
}

QtBackend::~QtBackend() {
  for (auto& [w, widget] : widgets_)
    if (widget && widget->topLevel()) delete widget.data();
  widgets_.clear();
  for (auto& [id, w] : watches_) LeaveEpoll(w);
  watches_.clear();
  epollNotifier_.reset();
  if (epoll_ >= 0) close(epoll_);
}

std::unique_ptr<win::Surface> QtBackend::CreateSurface(HWND w) {
  // Output flushes a window many times a frame: its client area is looked up once.
  return std::make_unique<QtSurface>(w, [this, w, client = QPointer<ClientArea>()]() mutable {
    if (!client) client = ClientFor(w);
    if (client) client->RequestSurfaceUpdate();
  });
}

SIZE QtBackend::TextExtent(HFONT font, const char* text, int count) {
  const uint32_t id = IdFromHandle(font ? font : GetStockObject(SYSTEM_FONT));
  if (!lastFont_ || id != lastFontId_) {
    lastFont_ = FontFor(font);
    lastFontId_ = id;
  }
  return SIZE{lastFont_->Width(text, count), lastFont_->height()};
}

WindowWidget* QtBackend::WidgetFor(HWND w) const {
  if (w && w == lastWindow_ && lastWidget_) return lastWidget_.data();
  auto it = widgets_.find(w);
  WindowWidget* ww = it == widgets_.end() ? nullptr : it->second.data();
  if (ww) {
    lastWindow_ = w;
    lastWidget_ = ww;
  }
  return ww;
}

ClientArea* QtBackend::ClientFor(HWND w) const {
  WindowWidget* ww = w ? WidgetFor(w) : nullptr;
  return ww ? ww->client() : nullptr;
}

QWidget* QtBackend::ControlFor(HWND w) const {
  auto it = controls_.find(w);
  return it == controls_.end() ? nullptr : it->second.data();
}

QtSurface* QtBackend::SurfaceFor(HWND w) const { return dynamic_cast<QtSurface*>(win::WindowSurface(w)); }

WindowWidget* QtBackend::EnsureWidget(HWND w) {
  if (!w) return nullptr;
  if (WindowWidget* ww = WidgetFor(w)) return ww;
  if (!::IsWindow(w)) return nullptr;
  const bool child = ::GetWindowStyle(w) & WS_CHILD;
  HWND parent = ::GetParent(w);
  WindowWidget* pw = parent ? EnsureWidget(parent) : nullptr;
  if (child && !pw) return nullptr;
  if (child && IsRealisedControl(w)) {
    if (!ControlFor(w)) {
      ApplyScope scope(this);
      controls_[w] = CreateControlWidget(this, w, pw->client());
    }
    return nullptr;
  }
  QWidget* host = child ? static_cast<QWidget*>(pw->client()) : static_cast<QWidget*>(pw);
  auto* ww = new WindowWidget(this, w, host, !child);
  widgets_[w] = ww;
  ww->Sync(~0u);
  return ww;
}

void QtBackend::DestroyWidget(HWND w) {
  if (auto c = controls_.find(w); c != controls_.end()) {
    QPointer<QWidget> widget = c->second;
    controls_.erase(c);
    if (lastFocus_ == w) lastFocus_ = nullptr;
    if (widget) {
      ApplyScope scope(this);
      widget->hide();
      widget->deleteLater();
    }
    return;
  }
  auto it = widgets_.find(w);
  if (it == widgets_.end()) return;
  QPointer<WindowWidget> ww = it->second;
  widgets_.erase(it);
  if (lastWindow_ == w) {
    lastWindow_ = nullptr;
    lastWidget_.clear();
  }
  if (caretOwner_ == w) {
    caretOwner_ = nullptr;
    caretOwnerHasWidget_ = false;
  }
  if (lastFocus_ == w) lastFocus_ = nullptr;
  if (!ww) return;
  ApplyScope scope(this);
  ww->hide();
  ww->deleteLater();
}

void QtBackend::AdoptWindows() {
  std::vector<HWND> pending = win::TopLevelWindows();
  while (!pending.empty()) {
    HWND w = pending.back();
    pending.pop_back();
    EnsureWidget(w);
    for (HWND c : win::ChildWindows(w)) pending.push_back(c);
  }
  FocusChanged();
  CaretChanged();
}

void QtBackend::WindowChanged(HWND w, unsigned changes) {
  if (changes & win::ChangeDestroyed) {
    DestroyWidget(w);
    return;
  }
  // The caret moves and hides with every line of output: a window that has its
  // widget has nothing else to bring up to date for it, and what the caret does
  // is shown by the next frame, so it is looked at once before then.
  if (changes == win::ChangeCaret && ((w && w == caretOwner_ && caretOwnerHasWidget_) || WidgetFor(w))) {
    caretPending_ = true;
    return;
  }
  if (QWidget* c = ControlFor(w)) {
    ApplyScope scope(this);
    SyncControlWidget(c, w, changes);
  } else if (WindowWidget* ww = WidgetFor(w)) {
    ww->Sync(changes);
  } else {
    EnsureWidget(w);
  }
  if (changes & win::ChangeFocus) FocusChanged();
  if (changes & win::ChangeCaret) CaretChanged();
}

void QtBackend::FocusChanged() {
  ApplyScope scope(this);
  if (HWND f = ::GetFocus()) lastFocus_ = f;
  QWidget* c = ControlFor(::GetFocus());
  if (!c) c = ClientFor(::GetFocus());
  if (!c) return;
  QWidget* top = c->window();
  // A shown window whose client area the program focused gets the keyboard;
  // without a window manager nobody else would give it.
  if (top->isVisible() && !top->isActiveWindow()) top->activateWindow();
  c->setFocus(Qt::OtherFocusReason);
}

void QtBackend::WindowActivated(HWND top) {
  if (applying() || !::IsWindow(top)) return;
  auto within = [top](HWND w) {
    for (; w; w = ::GetParent(w))
      if (w == top) return true;
    return false;
  };
  HWND f = ::GetFocus();
  if (f && within(f)) return;
  ::SetFocus(lastFocus_ && ::IsWindow(lastFocus_) && within(lastFocus_) ? lastFocus_ : top);
}

void QtBackend::FlushCaret() {
  if (!caretPending_) return;
  caretPending_ = false;
  CaretChanged();
}

void QtBackend::CaretChanged() {
  win::CaretState c = win::GetCaretState();
  const win::CaretState& was = caretSeen_;
  // A caret its owner blinks is lit from now on, and needs no timer here.
  if (c.blinkMs == INFINITE && !caretOn_) {
    caretOn_ = true;
    if (ClientArea* now = ClientFor(c.owner)) now->RequestUpdate(CaretCells(c));
  }
  if (c.blinkMs == INFINITE)
    caretTimer_.stop();
  else if (!caretTimer_.isActive())
    caretTimer_.start();
  const bool moved =
      c.owner != caretOwner_ || c.x != was.x || c.y != was.y || c.width != was.width || c.height != was.height;
  // Painting hides and shows the caret around every run of rows: that only needs
  // the next frame, which shows the caret as it is then.
  if (!moved) {
    if ((c.hideCount == 0) != (was.hideCount == 0))
      if (ClientArea* now = ClientFor(caretOwner_)) now->RequestUpdate(CaretCells(c));
    caretSeen_ = c;
    return;
  }
  const QRect wasCells = CaretCells(was);
  caretSeen_ = c;
  // Output moves the caret with every chunk: the repaint waits for the next frame
  // like any other, and the blink timer keeps running rather than being restarted.
  if (ClientArea* old = ClientFor(caretOwner_)) old->RequestUpdate(wasCells);
  caretOwner_ = c.owner;
  caretOwnerHasWidget_ = WidgetFor(caretOwner_) != nullptr;
  caretOn_ = true;   // a moved caret shows at once
  sinceCaretMove_.start();
  if (ClientArea* now = ClientFor(caretOwner_)) now->RequestUpdate(CaretCells(c));
}

// ---- waiting ---------------------------------------------------------------------

namespace {

uint32_t EpollEvents(short events) {
  return ((events & POLLIN) ? uint32_t(EPOLLIN) : 0u) | ((events & POLLOUT) ? uint32_t(EPOLLOUT) : 0u);
}

short PollEvents(uint32_t events) {
  short r = 0;
  if (events & EPOLLIN) r |= POLLIN;
  if (events & EPOLLOUT) r |= POLLOUT;
  if (events & EPOLLHUP) r |= POLLHUP;
  if (events & EPOLLERR) r |= POLLERR;
  return r;
}

}   // namespace

// False when epoll refuses the descriptor (one it cannot watch, or one closed
// already): the watch falls back to notifiers, which report what poll says.
bool QtBackend::SetInEpoll(int id, Watch& w, short events) {
  if (epoll_ < 0) {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) return false;
    epollNotifier_ = std::make_unique<QSocketNotifier>(epoll_, QSocketNotifier::Read);
    connect(epollNotifier_.get(), &QSocketNotifier::activated, this, [this] { RunEpoll(); });
  }
  epoll_event ev{};
  ev.events = EpollEvents(events);
  ev.data.u64 = uint64_t(uint32_t(id));
  if (w.inSet) return epoll_ctl(epoll_, EPOLL_CTL_MOD, w.dupFd >= 0 ? w.dupFd : w.fd, &ev) == 0;
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, w.fd, &ev) == 0) {
    w.inSet = true;
    return true;
  }
  if (errno != EEXIST) return false;
  w.dupFd = fcntl(w.fd, F_DUPFD_CLOEXEC, 0);
  if (w.dupFd >= 0 && epoll_ctl(epoll_, EPOLL_CTL_ADD, w.dupFd, &ev) == 0) {
    w.inSet = true;
    return true;
  }
  if (w.dupFd >= 0) close(w.dupFd);
  w.dupFd = -1;
  return false;
}

void QtBackend::LeaveEpoll(Watch& w) {
  if (w.inSet) epoll_ctl(epoll_, EPOLL_CTL_DEL, w.dupFd >= 0 ? w.dupFd : w.fd, nullptr);
  if (w.dupFd >= 0) close(w.dupFd);
  w.inSet = false;
  w.dupFd = -1;
}

void QtBackend::SyncWatches() {
  const std::vector<win::DescriptorWatch> watches = win::DescriptorWatches();
  std::set<int> live;
  for (const win::DescriptorWatch& d : watches) live.insert(d.id);
  // The ended ones leave the set first: a new watch may have their descriptor.
  for (auto it = watches_.begin(); it != watches_.end();) {
    if (live.count(it->first)) {
      ++it;
    } else {
      LeaveEpoll(it->second);
      it = watches_.erase(it);
    }
  }
  for (const win::DescriptorWatch& d : watches) {
    Watch& w = watches_[d.id];
    if (w.fd != d.fd) {
      LeaveEpoll(w);
      w.read.reset();
      w.write.reset();
      w.fd = d.fd;
      w.events = 0;
    }
    const bool notifiers = w.read || w.write;
    if (w.events == d.events && (w.inSet || notifiers || !d.events)) continue;
    w.events = d.events;
    if (!notifiers) {
      if (!d.events) {
        LeaveEpoll(w);
        continue;
      }
      if (SetInEpoll(d.id, w, d.events)) continue;
      LeaveEpoll(w);
    }
    const int id = d.id;
    auto make = [&](QSocketNotifier::Type type) {
      std::unique_ptr<QSocketNotifier, void (*)(QSocketNotifier*)> n(new QSocketNotifier(d.fd, type), DeleteNotifier);
      connect(n.get(), &QSocketNotifier::activated, this, [this, id] { RunWatch(id); });
      return n;
    };
    if (d.events & POLLIN) {
      if (!w.read) w.read = make(QSocketNotifier::Read);
    } else {
      w.read.reset();
    }
    if (d.events & POLLOUT) {
      if (!w.write) w.write = make(QSocketNotifier::Write);
    } else {
      w.write.reset();
    }
  }
}

// An entry nobody watches any more: its descriptor was closed before its watch
// ended while another process still holds the file, so the set cannot drop it
// by name. A new set is made, or it would keep the loop awake.
void QtBackend::RebuildEpoll() {
  for (auto& [id, w] : watches_) {
    if (w.dupFd >= 0) close(w.dupFd);
    w.dupFd = -1;
    w.inSet = false;
    w.events = 0;
  }
  if (QSocketNotifier* n = epollNotifier_.release()) DeleteNotifier(n);   // it may be running
  close(epoll_);
  epoll_ = -1;
}

// What epoll found ready, each told exactly as poll would (hang-up and errors
// included); a watch that an earlier callback of the same round stopped or
// changed gets only what it still asks for.
void QtBackend::RunEpoll() {
  epoll_event ready[32];
  const int n = epoll_wait(epoll_, ready, 32, 0);
  bool ghost = false;
  for (int i = 0; i < n; ++i) {
    const int id = int(uint32_t(ready[i].data.u64));
    auto it = watches_.find(id);
    if (it == watches_.end() || !it->second.inSet) {
      ghost = true;
      continue;
    }
    const short revents = PollEvents(ready[i].events) & short(it->second.events | POLLHUP | POLLERR);
    if (revents) win::RunDescriptorCallback(id, revents);
  }
  if (ghost) RebuildEpoll();
  SyncWatches();
}

// A notifier only says "something happened"; poll tells the callback exactly
// what, hang-up and errors included, as the headless wait does.
void QtBackend::RunWatch(int id) {
  auto it = watches_.find(id);
  if (it == watches_.end()) return;
  pollfd p{it->second.fd, it->second.events, 0};
  if (poll(&p, 1, 0) <= 0 || p.revents == 0) return;
  win::RunDescriptorCallback(id, p.revents);
  SyncWatches();
}

void QtBackend::Wait(int timeoutMs) {
  FlushCaret();   // before anything paints or blinks
  SyncWatches();
  ++waitDepth_;
  if (timeoutMs == 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  } else {
    ClientArea::ShowWaitingFrames();   // whatever was drawn before sleeping is shown
    QTimer timeout;
    if (timeoutMs > 0) {
      timeout.setSingleShot(true);
      timeout.setTimerType(Qt::PreciseTimer);
      timeout.start(timeoutMs);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  --waitDepth_;
  // Widgets of destroyed windows go once no event of theirs is being handled.
  if (waitDepth_ == 0) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  win::PostDueTimers();
}

// Work noted on the loop's own thread is noted by code the event loop is running:
// the loop is not asleep, and returns to the window layer once that code is done.
// Waking it would only cost a write now and an extra round of polling after.
void QtBackend::Wake() {
  if (QThread::currentThread() == thread()) return;
  if (auto* d = QAbstractEventDispatcher::instance()) d->wakeUp();
}

// ---- message boxes, beep, clipboard ------------------------------------------------

QWidget* QtBackend::TransientParent(HWND owner) {
  if (WindowWidget* ow = owner ? WidgetFor(owner) : nullptr) return ow->window();
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (qobject_cast<WindowWidget*>(top) && top->isVisible()) return top;
  return nullptr;
}

// The box is modal to the user, but the window layer's messages (timers, the
// port's notifications) go on being dispatched while it is up.
int QtBackend::MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  QWidget* over = TransientParent(owner);
  QMessageBox box(IconFor(type), caption ? FromAnsi(caption) : QStringLiteral("Error"), FromAnsi(text),
                  QMessageBox::NoButton, over);
  std::vector<BoxButton> buttons = ButtonsFor(type);
  for (const BoxButton& b : buttons) box.addButton(b.qt);
  box.setDefaultButton(buttons.front().qt);
  box.setEscapeButton(buttons.size() == 1 ? buttons.front().qt : buttons.back().qt);
  box.setWindowModality(Qt::ApplicationModal);   // sets the box's window flags afresh
  // Above a frame that stays on top; with no shown window of ours to stand over
  // (a box at start-up), above everything, or another instance's frame could hide it.
  if (!over || !over->isVisible() || (over->windowFlags() & Qt::WindowStaysOnTopHint))
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  bool done = false;
  connect(&box, &QMessageBox::finished, &box, [&done] {
    done = true;
    ::PostMessage(nullptr, WM_NULL, 0, 0);
  });
  box.open();
  MSG m{};
  while (!done) {
    if (!::GetMessage(&m, nullptr, 0, 0)) {
      // Quitting: the box goes, the quit stays for the outer loop.
      ::PostQuitMessage(int(m.wParam));
      box.close();
      return buttons.back().id;
    }
    ::TranslateMessage(&m);
    ::DispatchMessage(&m);
  }
  auto* clicked = box.clickedButton();
  for (const BoxButton& b : buttons)
    if (clicked && box.standardButton(clicked) == b.qt) return b.id;
  return buttons.back().id;
}

void QtBackend::Beep() { QApplication::beep(); }

// An empty text leaves nothing on the clipboard, so nothing is offered for pasting.
void QtBackend::SetClipboardText(const std::string& text) { SetDesktopText(false, text, false); }

std::string QtBackend::GetClipboardText() { return GetDesktopText(false, false); }

// The desktop's text has LF line ends, ours CR LF; a CR of its own stays.
void QtBackend::SetDesktopText(bool primary, const std::string& text, bool utf8) {
  const QClipboard::Mode mode = primary ? QClipboard::Selection : QClipboard::Clipboard;
  QClipboard* board = QGuiApplication::clipboard();
  if (primary && !board->supportsSelection()) return;
  if (text.empty()) {
    board->clear(mode);
    return;
  }
  std::string lf;
  lf.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
  board->setText(utf8 ? QString::fromUtf8(lf.data(), qsizetype(lf.size()))
                      : DecodeBytes(CodePage::Ansi1252, lf.data(), int(lf.size())),
                 mode);
}

std::string QtBackend::GetDesktopText(bool primary, bool utf8) {
  QClipboard* board = QGuiApplication::clipboard();
  if (primary && !board->supportsSelection()) return {};
  const QString text = board->text(primary ? QClipboard::Selection : QClipboard::Clipboard);
  const std::string lf = utf8 ? text.toUtf8().toStdString() : EncodeAnsi(text);
  std::string crlf;
  crlf.reserve(lf.size() + lf.size() / 16);
  for (size_t i = 0; i < lf.size(); ++i) {
    if (lf[i] == '\n' && (i == 0 || lf[i - 1] != '\r')) crlf += '\r';
    crlf += lf[i];
  }
  return crlf;
}

// Qt's offscreen platform has a screen of its own choosing: there the fixed
// metrics hold, as they do headless.
bool QtBackend::Screen(RECT* screen, RECT* workArea) {
  const QScreen* s = QGuiApplication::primaryScreen();
  if (!s || QGuiApplication::platformName() == QLatin1String("offscreen")) return false;
  const QRect all = s->geometry(), work = s->availableGeometry();
  *screen = RECT{all.left(), all.top(), all.left() + all.width(), all.top() + all.height()};
  *workArea = RECT{work.left(), work.top(), work.left() + work.width(), work.top() + work.height()};
  return true;
}

// The menus ask after every message whether there is text to paste. Asking Qt
// costs a trip to the X server each time (who owns the clipboard) and a look
// through the formats on offer, so the answer is kept until the clipboard
// changes: Qt tells of every change, ours and other programs'.
bool QtBackend::ClipboardHasText() {
  QClipboard* board = QGuiApplication::clipboard();
  if (clipboardText_ < 0) {
    if (!watchingClipboard_)
      watchingClipboard_ = connect(board, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard) clipboardText_ = -1;
      });
    const QMimeData* data = board->mimeData();
    clipboardText_ = data && data->hasText() ? 1 : 0;
  }
  return clipboardText_ == 1;
}

// ---- installation and probes ---------------------------------------------------------

bool Install(int& argc, char** argv) {
  if (g_backend) {   // again, e.g. after the window layer was reset
    InstallFontDialog(true);
    win::SetBackend(g_backend);
    g_backend->AdoptWindows();
    return true;
  }
  if (!QCoreApplication::instance()) {
    // Qt chooses the platform whenever there is a display to show on, X or
    // Wayland; with neither the windows live offscreen.
    const char* display = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    const bool x = display && *display, way = wayland && *wayland;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
      if (!x && !way) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
      } else if (x && !way && !DisplayReachable(display)) {
        fprintf(stderr, "cannot open display %s\n", display);
        return false;
      }
    }
    g_app = new QApplication(argc, argv);
  }
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  QApplication::setQuitOnLastWindowClosed(false);
  // A platform without a screen: nobody answers boxes and dialogs.
  const QString platform = QGuiApplication::platformName();
  win::SetUnattended(platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"));
  InstallCommonDialogs(true);
  InstallFontDialog(true);
  g_backend = new QtBackend;
  win::SetBackend(g_backend);
  g_backend->AdoptWindows();
  return true;
}

void Uninstall() {
  if (!g_backend) return;
  InstallCommonDialogs(false);
  InstallFontDialog(false);
  win::SetUnattended(false);
  win::SetBackend(nullptr);
  delete g_backend;
  g_backend = nullptr;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete g_app;
  g_app = nullptr;
}

QWidget* WindowWidgetOf(HWND w) { return g_backend ? g_backend->WidgetFor(w) : nullptr; }

QWidget* ClientWidgetOf(HWND w) { return g_backend ? g_backend->ClientFor(w) : nullptr; }

QWidget* ControlWidgetOf(HWND w) { return g_backend ? g_backend->ControlFor(w) : nullptr; }

QScrollBar* ScrollBarOf(HWND w, int bar) {
  WindowWidget* ww = g_backend ? g_backend->WidgetFor(w) : nullptr;
  return ww ? ww->bar(bar) : nullptr;
}

QImage WindowImage(HWND w) {
  QtSurface* s = g_backend ? g_backend->SurfaceFor(w) : nullptr;
  return s ? s->Snapshot() : QImage();
}

}   // namespace winqt
