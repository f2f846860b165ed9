#include "platform/win/qt/qtwindow.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <QWindow>

#include "platform/win/backend.h"
#include "platform/win/bars.h"
#include "platform/win/menu.h"
#include "platform/win/qt/codepage.h"
#include "platform/win/qt/qtbackend_p.h"
#include "platform/win/qt/qtbars.h"
#include "platform/win/qt/qtcontrols.h"
#include "platform/win/qt/qtinput.h"
#include "platform/win/qt/qtmenu.h"
#include "platform/win/qt/qtsurface.h"
#include "platform/win/resource.h"
#include "platform/win/wndicon.h"

namespace winqt {
namespace {

// Serves both as the timer's delay and as the least age of the last paint before ShowWaitingFrames
// may draw early.
constexpr int kFrameMs = 16;
constexpr int kWheelLines = 3;
constexpr int kThinCaret = 2;

// The int16_t step keeps negative coordinates, which a captured drag left of or above the window
// gives: x = -5 travels as 0xFFFB and reads back as -5 when the word is taken as signed.
LPARAM PointParam(int x, int y) { return MAKELONG(uint16_t(int16_t(x)), uint16_t(int16_t(y))); }

// Writes the released state as well as the pressed one, so a modifier let go while another
// application had the keyboard is corrected by the next event.
void SyncModifiers(Qt::KeyboardModifiers mods) {
  win::SetKeyState(VK_SHIFT, mods & Qt::ShiftModifier);
  win::SetKeyState(VK_CONTROL, mods & Qt::ControlModifier);
  win::SetKeyState(VK_MENU, mods & Qt::AltModifier);
}

// The modifiers as the key message carries them; a modifier key itself counts
// as held when pressed and as let go when released.
LPARAM CarriedModifiers(const QKeyEvent& e, bool pressed) {
  Qt::KeyboardModifiers mods = e.modifiers();
  const auto own = [&](Qt::KeyboardModifier m) { mods = pressed ? mods | m : mods & ~m; };
  if (e.key() == Qt::Key_Shift) own(Qt::ShiftModifier);
  if (e.key() == Qt::Key_Control) own(Qt::ControlModifier);
  if (e.key() == Qt::Key_Alt) own(Qt::AltModifier);
  return win::KeyModifiersCarried | ((mods & Qt::ShiftModifier) ? win::KeyShiftDown : 0) |
         ((mods & Qt::ControlModifier) ? win::KeyCtrlDown : 0) | ((mods & Qt::AltModifier) ? win::KeyAltDown : 0);
}

WPARAM MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  WPARAM f = 0;
  if (buttons & Qt::LeftButton) f |= MK_LBUTTON;
  if (buttons & Qt::RightButton) f |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) f |= MK_MBUTTON;
  if (mods & Qt::ShiftModifier) f |= MK_SHIFT;
  if (mods & Qt::ControlModifier) f |= MK_CONTROL;
  return f;
}

}   // namespace

// ---- client area -------------------------------------------------------------------

ClientArea::ClientArea(QtBackend* backend, HWND w, QWidget* parent) : QWidget(parent), backend_(backend), hwnd_(w) {
  setFocusPolicy(Qt::NoFocus);   // focus follows the window layer's SetFocus
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  updateTimer_.setSingleShot(true);
  connect(&updateTimer_, &QTimer::timeout, this, [this] { ShowFrame(); });
  sincePaint_.start();
}

namespace {

// Client areas with drawing not yet shown, each once, in the order they asked.
std::vector<QPointer<ClientArea>>& Waiting() {
  // A QPointer turns null when its widget is deleted, so a client area can go away without being
  // taken off the list.
  static std::vector<QPointer<ClientArea>> waiting;
  return waiting;
}

}   // namespace

// Output arrives a chunk at a time, and the loop that writes it looks for
// waiting messages between chunks, which runs the event loop. Showing a frame
// there would show the first chunk of a burst and the rest a frame later; so a
// frame is shown a frame's time after it was asked for, or sooner when the
// event loop is about to sleep (ShowWaitingFrames), which is when the burst is
// over. Frames stay at least a frame's time apart.
void ClientArea::RequestUpdate() { RequestUpdate(rect()); }

void ClientArea::RequestUpdate(const QRect& area) {
  extra_ |= area;
  RequestSurfaceUpdate();
}

void ClientArea::RequestSurfaceUpdate() {
  if (updateQueued_) return;
  updateQueued_ = true;
  if (!listed_) {
    listed_ = true;
    Waiting().emplace_back(this);
  }
  updateTimer_.start(kFrameMs);
}

void ClientArea::ShowWaitingFrames() {
  std::vector<QPointer<ClientArea>>& waiting = Waiting();
  if (waiting.empty()) return;
  std::vector<QPointer<ClientArea>> now;
  now.swap(waiting);
  for (QPointer<ClientArea>& c : now) {
    if (!c) continue;
    if (c->updateQueued_ && c->updateTimer_.isActive() && c->sincePaint_.elapsed() < kFrameMs) {
      // Its timer shows it, a frame's time after the last frame (not after the
      // request: a typed key's echo would wait a whole frame for nothing).
      const int left = int(kFrameMs - c->sincePaint_.elapsed());
      if (c->updateTimer_.remainingTime() > left) c->updateTimer_.start(std::max(left, 1));
      waiting.push_back(c);
      continue;
    }
    c->listed_ = false;
    if (c->updateQueued_ && c->updateTimer_.isActive()) {
      c->updateTimer_.stop();
      c->ShowFrame();
    }
  }
}

// The frame repaints what the surface drew into since the last one and what was
// asked for besides (the caret's cells), not the whole client area. When the
// whole picture scrolled, the shown pixels are moved by as much first, so a
// frame of streaming output repaints the rows that came in, not the screen.
// The frame is painted here and now: the pixels moved and the rows painted come
// from one picture, whatever arrives before the event loop would have painted.
void ClientArea::ShowFrame() {
  QRegion area(extra_);
  extra_ = QRect();
  if (QtSurface* s = backend_->SurfaceFor(hwnd_)) {
    const QtSurface::Damage d = s->TakeDamage();
    if (d.scrolled != 0 && isVisible()) {
      const QRect picture = QRect(QPoint(0, 0), s->size()) & rect();
      scroll(0, d.scrolled, picture);
      const QRegion caretMoved = (caretShown_ & picture).translated(0, d.scrolled) & picture;
      caretShown_ = caretShown_.subtracted(picture) + caretMoved;
      area += caretMoved + (ahead_.translated(0, d.scrolled) & picture);
    } else if (d.scrolled != 0) {
      area += rect();
    }
    ahead_ = QRegion();
    area += d.region;
  }
  if (area.isEmpty() || !isVisible()) {
    updateQueued_ = false;   // nothing to show: no paint will come to say the frame is done
    if (!area.isEmpty()) update(area);
    return;
  }
  repaint(area);
}

bool ClientArea::event(QEvent* e) {
  // Alt with a key is a menu's access key unless the window types with it.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    const bool modifierOnly = k->key() == Qt::Key_Alt || k->key() == Qt::Key_Shift || k->key() == Qt::Key_Control ||
                              k->key() == Qt::Key_Meta || k->key() == Qt::Key_AltGr;
    HWND target = ::GetFocus() ? ::GetFocus() : hwnd_;
    if ((mods & Qt::AltModifier) && !modifierOnly && (::SendMessage(target, WM_GETDLGCODE, 0, 0) & DLGC_WANTSYSCHARS)) {
      e->accept();
      return true;
    }
  }
  // Tab belongs to the window procedure (dialog navigation is the window
  // layer's), not to Qt's focus chain.
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      keyPressEvent(k);
      return true;
    }
  }
  return QWidget::event(e);
}

void ClientArea::paintEvent(QPaintEvent* e) {
  // Only frames keep frames apart: a paint nobody queued (the caret's blink, an
  // expose) must not hold back the frame after it, such as a typed key's echo.
  if (updateQueued_) sincePaint_.restart();
  updateQueued_ = false;
  QPainter p(this);
  QSize drawn;
  const QRegion& region = e->region();
  caretShown_ -= region;
  if (QtSurface* s = backend_->SurfaceFor(hwnd_)) {
    s->Render();
    for (const QRect& r : region) s->PaintTo(p, r);
    drawn = s->size();
    if (s->scrollPending()) ahead_ += region;   // shows a picture the rest of the pixels have not moved to yet
  }
  if (drawn.width() < width()) p.fillRect(drawn.width(), 0, width() - drawn.width(), height(), palette().window());
  if (drawn.height() < height())
    p.fillRect(0, drawn.height(), std::min(drawn.width(), width()), height() - drawn.height(), palette().window());
  win::CaretState c = win::GetCaretState();
  if (c.owner == hwnd_ && c.hideCount == 0 && backend_->caretVisible()) {
    const QRect caret(c.x, c.y, c.width > 0 ? c.width : kThinCaret, c.height);
    p.setCompositionMode(QPainter::CompositionMode_Difference);
    p.fillRect(caret, Qt::white);
    caretShown_ += region & caret;
  }
}

void ClientArea::keyPressEvent(QKeyEvent* e) {
  SyncModifiers(e->modifiers());
  altAlone_ = e->key() == Qt::Key_Alt && (e->modifiers() & ~Qt::AltModifier) == Qt::NoModifier;
  HWND target = ::GetFocus() ? ::GetFocus() : hwnd_;
  uint16_t vk = VirtualKey(*e);
  uint32_t scan = uint32_t(e->nativeScanCode() & 0xFF) << 16;
  if (vk) {
    win::SetKeyState(vk, true);
    // The characters are posted here, so TranslateMessage leaves the key alone.
    LPARAM lp = LPARAM(1 | scan | (e->isAutoRepeat() ? 1u << 30 : 0)) | win::KeyCharPosted | CarriedModifiers(*e, true);
    ::PostMessage(target, WM_KEYDOWN, vk, lp);
  }
  PostTyped(target, *e, scan);
}

// Characters typed with Alt go as WM_SYSCHAR to a window that wants them, else
// nowhere (Alt and a letter is a menu's access key). Characters that Windows-1252
// lacks reach a window that takes WM_UNICHAR whole, and the others as the code
// page's bytes.
void ClientArea::PostTyped(HWND target, const QKeyEvent& e, uint32_t scan) {
  const std::u32string codes = TypedCodes(e);
  if (codes.empty()) return;
  const LPARAM carried = CarriedModifiers(e, true);
  if (e.modifiers() & Qt::AltModifier) {
    if (!(::SendMessage(target, WM_GETDLGCODE, 0, 0) & DLGC_WANTSYSCHARS)) return;
    for (char c : EncodeAnsi(QString::fromStdU32String(codes)))
      ::PostMessage(target, WM_SYSCHAR, WPARAM(static_cast<unsigned char>(c)), LPARAM(1 | scan) | carried);
    return;
  }
  bool unicode = false;
  for (char32_t code : codes) unicode |= code >= 0x80;
  if (unicode) unicode = ::SendMessage(target, WM_UNICHAR, UNICODE_NOCHAR, 0) != 0;
  for (char32_t code : codes) {
    if (unicode && code >= 0x80) {
      ::PostMessage(target, WM_UNICHAR, 0, LPARAM(code));
      continue;
    }
    for (char c : EncodeAnsi(QString::fromStdU32String(std::u32string(1, code))))
      ::PostMessage(target, WM_CHAR, WPARAM(static_cast<unsigned char>(c)), LPARAM(1 | scan) | carried);
  }
}

void ClientArea::keyReleaseEvent(QKeyEvent* e) {
  if (e->isAutoRepeat()) return;   // a held key repeats its key-down only
  SyncModifiers(e->modifiers());
  // Alt pressed and let go alone puts the keyboard on the menu bar.
  if (e->key() == Qt::Key_Alt && altAlone_) {
    altAlone_ = false;
    if (auto* top = qobject_cast<WindowWidget*>(window()); top && top->menuBar()) top->menuBar()->HighlightFromKeyboard();
  }
  uint16_t vk = VirtualKey(*e);
  if (!vk) return;
  win::SetKeyState(vk, false);
  HWND target = ::GetFocus() ? ::GetFocus() : hwnd_;
  uint32_t scan = uint32_t(e->nativeScanCode() & 0xFF) << 16;
  ::PostMessage(target, WM_KEYUP, vk, LPARAM(1 | scan | (1u << 30) | (1u << 31)) | CarriedModifiers(*e, false));
}

// While a window holds the capture, the mouse is its: positions are given in its
// client coordinates, outside it too.
void ClientArea::PostMouse(UINT msg, QMouseEvent* e) {
  SyncModifiers(e->modifiers());
  altAlone_ = false;
  win::SetKeyState(VK_LBUTTON, e->buttons() & Qt::LeftButton);
  HWND target = hwnd_;
  QWidget* area = this;
  if (HWND cap = ::GetCapture()) {
    if (ClientArea* c = backend_->ClientFor(cap)) {
      target = cap;
      area = c;
    }
  }
  QPoint at = area->mapFromGlobal(e->globalPosition().toPoint());
  ::PostMessage(target, msg, MouseFlags(e->buttons(), e->modifiers()), PointParam(at.x(), at.y()));
}

void ClientArea::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) PostMouse(WM_LBUTTONDOWN, e);
  if (e->button() == Qt::RightButton) PostMouse(WM_RBUTTONDOWN, e);
  if (e->button() == Qt::MiddleButton) PostMouse(WM_MBUTTONDOWN, e);
}

void ClientArea::mouseDoubleClickEvent(QMouseEvent* e) {
  // The second press is a press, except for a window whose class asks for double clicks.
  if (e->button() == Qt::LeftButton) PostMouse(win::WantsDoubleClicks(hwnd_) ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, e);
}

void ClientArea::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) PostMouse(WM_LBUTTONUP, e);
  if (e->button() == Qt::RightButton) PostMouse(WM_RBUTTONUP, e);
  if (e->button() == Qt::MiddleButton) PostMouse(WM_MBUTTONUP, e);
}

void ClientArea::mouseMoveEvent(QMouseEvent* e) { PostMouse(WM_MOUSEMOVE, e); }

void ClientArea::wheelEvent(QWheelEvent* e) {
  // The window may take the turn itself (a terminal whose program asked for the
  // mouse); asked at once, so that the scroll bar's default follows its answer.
  SyncModifiers(e->modifiers());
  const QPoint at = e->position().toPoint();
  const WPARAM turn = WPARAM(uint16_t(int16_t(std::clamp(e->angleDelta().y(), -32768, 32767))));
  if (e->angleDelta().y() != 0 && ::SendMessage(hwnd_, WM_MOUSEWHEEL, turn, PointParam(at.x(), at.y()))) {
    e->accept();
    return;
  }
  WindowWidget* w = backend_->WidgetFor(hwnd_);
  if (w && w->Wheel(e->angleDelta().y())) {
    e->accept();
  } else {
    e->ignore();   // on to the parent window
  }
}

void ClientArea::focusInEvent(QFocusEvent*) {
  // The second test ends the round trip when the layer already has the focus here.
  if (backend_->applying() || ::GetFocus() == hwnd_) return;
  ::SetFocus(hwnd_);
}

void ClientArea::focusOutEvent(QFocusEvent* e) {
  if (backend_->applying()) return;
  // Focus moving to another window of the layer is that window's SetFocus; the
  // application losing the keyboard is a kill-focus with no successor.
  QWidget* next = QApplication::focusWidget();
  if (next && (qobject_cast<ClientArea*>(next) || ControlWindowOf(next))) return;
  // A popup such as a menu borrows Qt's focus for a while, so the window keeps the layer's focus
  // meanwhile. If the layer has already moved the focus elsewhere, it is left alone.
  if (::GetFocus() == hwnd_ && e->reason() != Qt::PopupFocusReason) ::SetFocus(nullptr);
}

// ---- window ------------------------------------------------------------------------

WindowWidget::WindowWidget(QtBackend* backend, HWND w, QWidget* parent, bool topLevel)
    : QWidget(parent, topLevel ? (parent ? Qt::Dialog : Qt::Window) : Qt::Widget),
      backend_(backend),
      hwnd_(w),
      topLevel_(topLevel) {
  client_ = new ClientArea(backend, w, this);
  vbar_ = new QScrollBar(Qt::Vertical, this);
  hbar_ = new QScrollBar(Qt::Horizontal, this);
  for (QScrollBar* b : {vbar_, hbar_}) {
    b->setFocusPolicy(Qt::NoFocus);
    b->hide();
    b->setPageStep(1);
    b->installEventFilter(this);
  }
  connect(vbar_, &QScrollBar::actionTriggered, this, [this](int a) { ScrollAction(SB_VERT, a); });
  connect(hbar_, &QScrollBar::actionTriggered, this, [this](int a) { ScrollAction(SB_HORZ, a); });
  connect(vbar_, &QScrollBar::sliderReleased, this,
          [this] { PostScroll(SB_VERT, SB_THUMBPOSITION, vbar_->sliderPosition()); });
  connect(hbar_, &QScrollBar::sliderReleased, this,
          [this] { PostScroll(SB_HORZ, SB_THUMBPOSITION, hbar_->sliderPosition()); });
  setAttribute(Qt::WA_DeleteOnClose, false);
  if (!topLevel_) barWidget_ = MakeBarWidget(w, client_);
}

void WindowWidget::Sync(unsigned changes) {
  ApplyScope scope(backend_);
  if (changes & (win::ChangeCreated | win::ChangeTitle)) {
    if (topLevel_) {
      std::string title = ::GetWindowText(hwnd_);
      setWindowTitle(DecodeBytes(CodePage::Ansi1252, title.data(), int(title.size())));
      if (const ImageResource* img = win::ImageOfHandle(IdFromHandle(::GetWindowIcon(hwnd_)))) {
        QImage i(reinterpret_cast<const uchar*>(img->pixels), img->width, img->height, img->width * 4,
                 QImage::Format_ARGB32);
        setWindowIcon(QIcon(QPixmap::fromImage(i.copy())));
      }
    }
  }
  if (changes & (win::ChangeCreated | win::ChangeScrollBars)) {
    for (int which : {SB_VERT, SB_HORZ}) {
      win::ScrollBarState st = win::GetScrollBarState(hwnd_, which);
      QScrollBar* b = bar(which);
      b->blockSignals(true);
      b->setRange(st.shown() ? st.min : 0, st.shown() ? st.max : 0);
      if (!b->isSliderDown()) b->setValue(st.pos);
      b->blockSignals(false);
    }
  }
  if (topLevel_ && (changes & (win::ChangeCreated | win::ChangeMenu))) {
    const bool has = ::GetMenu(hwnd_) != nullptr;
    if (has && !menuBar_) {
      menuBar_ = new MenuBarWidget(hwnd_, this);
      menuBar_->show();
    } else if (menuBar_) {
      menuBar_->Sync();
      menuBar_->setVisible(has);
    }
  }
  if (barWidget_ && (changes & (win::ChangeCreated | win::ChangeBarContent))) SyncBarWidget(barWidget_);
  if (changes &
      (win::ChangeCreated | win::ChangeGeometry | win::ChangeScrollBars | win::ChangeVisible | win::ChangeMenu))
    Layout();
  if (topLevel_ && (changes & (win::ChangeCreated | win::ChangeGeometry | win::ChangeMenu))) ApplySizeLimits();
  if (changes & (win::ChangeCreated | win::ChangeVisible)) {
    uint32_t style = ::GetWindowStyle(hwnd_);
    setEnabled(!(style & WS_DISABLED));
    setVisible(style & WS_VISIBLE);
    if (topLevel_ && isVisible() && bool(style & WS_MINIMIZE) != isMinimized()) {
      if (style & WS_MINIMIZE)
        showMinimized();
      else
        showNormal();
    }
  }
  // Inside another program's window the stacking is that program's; changing
  // the flag would make a new native window outside it.
  const bool inForeignWindow = windowHandle() && windowHandle()->parent();
  if (topLevel_ && !inForeignWindow && (changes & (win::ChangeCreated | win::ChangeZOrder))) {
    const bool top = win::IsTopmost(hwnd_);
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) != top) {
      const bool shown = isVisible();
      setWindowFlag(Qt::WindowStaysOnTopHint, top);   // hides a shown window
      if (shown) show();
    }
  }
}

void WindowWidget::Layout() {
  RECT wr{}, cr{};
  ::GetWindowRect(hwnd_, &wr);
  ::GetClientRect(hwnd_, &cr);
  POINT origin{0, 0};
  ::ClientToScreen(hwnd_, &origin);
  const int cw = cr.right - cr.left, ch = cr.bottom - cr.top;
  const bool v = win::GetScrollBarState(hwnd_, SB_VERT).shown();
  const bool h = win::GetScrollBarState(hwnd_, SB_HORZ).shown();
  const int vw = v ? ::GetSystemMetrics(SM_CXVSCROLL) : 0;
  const int hh = h ? ::GetSystemMetrics(SM_CYHSCROLL) : 0;
  // What remains of the window rectangle around client area and bars. A window at
  // (100,100)-(500,400) with client origin (104,123), a 376 x 273 client and a 16-wide vertical
  // bar gives left 4, top 23, right 500-104-376-16 = 4 and bottom 4.
  frame_.left = origin.x - wr.left;
  frame_.top = origin.y - wr.top;
  frame_.right = std::max(0, int(wr.right - origin.x - cw - vw));
  frame_.bottom = std::max(0, int(wr.bottom - origin.y - ch - hh));
  clientSize_ = QSize(cw, ch);
  border_ = !topLevel_ && (::GetWindowStyle(hwnd_) & WS_BORDER);

  menuHeight_ = topLevel_ && menuBar_ && ::GetMenu(hwnd_) ? ::GetSystemMetrics(SM_CYMENU) : 0;
  QPoint clientAt = topLevel_ ? QPoint(0, menuHeight_) : QPoint(frame_.left, frame_.top);
  if (topLevel_) {
    // Qt's geometry leaves out the window manager's frame, and the menu band lies above the client
    // origin: with origin y 123 and a menu 20 high, the widget starts at y 103.
    QRect g(origin.x, origin.y - menuHeight_, cw + vw, ch + hh + menuHeight_);
    if (geometry() != g) setGeometry(g);
    if (menuBar_) menuBar_->setGeometry(0, 0, cw + vw, menuHeight_);
  } else {
    HWND parent = ::GetParent(hwnd_);
    POINT at{wr.left, wr.top};
    if (parent) ::ScreenToClient(parent, &at);
    QRect g(at.x, at.y, wr.right - wr.left, wr.bottom - wr.top);
    if (geometry() != g) setGeometry(g);
  }
  client_->setGeometry(QRect(clientAt, clientSize_));
  if (barWidget_) barWidget_->setGeometry(0, 0, cw, ch);
  vbar_->setGeometry(clientAt.x() + cw, clientAt.y(), vw, ch);
  hbar_->setGeometry(clientAt.x(), clientAt.y() + ch, cw, hh);
  vbar_->setVisible(v);
  hbar_->setVisible(h);
  update();
}

// The largest size the window procedure allows becomes the window manager's
// maximum size, so that a drag stops there and maximizing follows from it.
void WindowWidget::ApplySizeLimits() {
  MINMAXINFO limits{};
  constexpr int kNone = QWIDGETSIZE_MAX;
  limits.ptMaxTrackSize = POINT{kNone, kNone};
  ::SendMessage(hwnd_, WM_GETMINMAXINFO, 0, LPARAM(&limits));
  QSize most(kNone, kNone);
  if (limits.ptMaxTrackSize.x < kNone)
    most.setWidth(std::max(1, int(limits.ptMaxTrackSize.x - frame_.left - frame_.right)));
  if (limits.ptMaxTrackSize.y < kNone)
    most.setHeight(std::max(1, int(limits.ptMaxTrackSize.y - frame_.top - frame_.bottom + menuHeight_)));
  if (maximumSize() != most) setMaximumSize(most);
}

void WindowWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPoint at = topLevel_ ? QPoint(0, 0) : QPoint(frame_.left, frame_.top);
  // The corner where the two bars meet belongs to neither of them.
  if (vbar_->isVisible() && hbar_->isVisible())
    p.fillRect(at.x() + clientSize_.width(), at.y() + clientSize_.height(), vbar_->width(), hbar_->height(),
               palette().button());
  if (border_) {
    p.setPen(Qt::black);
    // A one-pixel outline drawn with drawRect reaches one pixel past the given width and height,
    // hence the -1s to keep it inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

// The user resized or moved a top-level window: the window layer takes the new
// rectangle (and sends its size and move messages).
void WindowWidget::resizeEvent(QResizeEvent* e) {
  if (!topLevel_ || backend_->applying() || !e->spontaneous()) return;
  const int vw = vbar_->isVisible() ? vbar_->width() : 0, hh = hbar_->isVisible() ? hbar_->height() : 0;
  QSize client(width() - vw, height() - hh - menuHeight_);
  if (client == clientSize_) return;
  ::SetWindowPos(hwnd_, nullptr, 0, 0, width() + frame_.left + frame_.right,
                 height() - menuHeight_ + frame_.top + frame_.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowWidget::moveEvent(QMoveEvent* e) {
  if (!topLevel_ || backend_->applying() || !e->spontaneous()) return;
  QPoint at = geometry().topLeft() + QPoint(0, menuHeight_);
  RECT wr{};
  ::GetWindowRect(hwnd_, &wr);
  if (wr.left == at.x() - frame_.left && wr.top == at.y() - frame_.top) return;
  ::SetWindowPos(hwnd_, nullptr, at.x() - frame_.left, at.y() - frame_.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowWidget::closeEvent(QCloseEvent* e) {
  // The window procedure decides; by default WM_CLOSE destroys the window.
  e->ignore();
  // Posted, so the window is not destroyed inside its own Qt close event.
  if (::IsWindow(hwnd_)) ::PostMessage(hwnd_, WM_CLOSE, 0, 0);
}

void WindowWidget::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (topLevel_ && e->type() == QEvent::ActivationChange && isActiveWindow()) backend_->WindowActivated(hwnd_);
  // The window manager minimized or restored the window: the layer learns it.
  if (topLevel_ && e->type() == QEvent::WindowStateChange && isMinimized() != bool(::IsIconic(hwnd_)))
    ::ShowWindow(hwnd_, isMinimized() ? SW_MINIMIZE : SW_RESTORE);
}

bool WindowWidget::Wheel(int angleDelta) {
  if (!win::GetScrollBarState(hwnd_, SB_VERT).shown()) return false;
  // Fine-grained wheels send parts of a notch, which add up here. Three turns of 50 make 150: one
  // notch, three SB_LINEUP messages, 30 left over. Division truncates toward zero, so -150 gives
  // -1 and leaves -30.
  wheelRest_ += angleDelta;
  int notches = wheelRest_ / 120;
  wheelRest_ -= notches * 120;
  for (int i = 0; i < std::abs(notches) * kWheelLines; ++i)
    PostScroll(SB_VERT, notches > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
  if (notches) PostScroll(SB_VERT, SB_ENDSCROLL, 0);
  // True even when no full notch has built up, so the parent doesn't scroll on the remainder.
  return true;
}

void WindowWidget::wheelEvent(QWheelEvent* e) {
  if (Wheel(e->angleDelta().y())) {
    e->accept();
  } else {
    e->ignore();
  }
}

bool WindowWidget::eventFilter(QObject* watched, QEvent* e) {
  auto* b = qobject_cast<QScrollBar*>(watched);
  if (!b) return false;
  int which = b == vbar_ ? SB_VERT : SB_HORZ;
  if (e->type() == QEvent::MouseButtonRelease) {
    PostScroll(which, SB_ENDSCROLL, 0);
  } else if (e->type() == QEvent::Wheel) {
    // Returning true keeps the bar from stepping by itself; over the horizontal bar the turn is
    // swallowed without scrolling.
    if (which == SB_VERT) Wheel(static_cast<QWheelEvent*>(e)->angleDelta().y());
    return true;
  }
  return false;
}

// A scroll-bar request goes to the window procedure, which moves the bar itself
// (SetScrollPos); until then the bar stays where the window layer has it, except
// the thumb being dragged.
void WindowWidget::ScrollAction(int which, int action) {
  QScrollBar* b = bar(which);
  uint16_t code;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      code = SB_LINEUP;
      break;
    case QAbstractSlider::SliderSingleStepAdd:
      code = SB_LINEDOWN;
      break;
    case QAbstractSlider::SliderPageStepSub:
      code = SB_PAGEUP;
      break;
    case QAbstractSlider::SliderPageStepAdd:
      code = SB_PAGEDOWN;
      break;
    case QAbstractSlider::SliderToMinimum:
      code = SB_TOP;
      break;
    case QAbstractSlider::SliderToMaximum:
      code = SB_BOTTOM;
      break;
    case QAbstractSlider::SliderMove:
      PostScroll(which, SB_THUMBTRACK, b->sliderPosition());
      return;
    default:
      return;
  }
  PostScroll(which, code, 0);
  b->setSliderPosition(win::GetScrollBarState(hwnd_, which).pos);
}

// The code travels in wParam and the low 16 bits of the position in the low word of lParam; pos
// matters for the two thumb codes, the others pass 0.
void WindowWidget::PostScroll(int which, uint16_t code, int pos) {
  ::PostMessage(hwnd_, which == SB_VERT ? WM_VSCROLL : WM_HSCROLL, code, MAKELONG(uint16_t(int16_t(pos)), 0));
}

}   // namespace winqt
