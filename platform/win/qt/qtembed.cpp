/*
 * Places a window of the layer inside another program's X window, and takes other programs'
 * windows into sites within its own, all over Qt's X connection. The backend's methods forward to
 * one XEmbed object, made on first use; without it they report failure. XEmbed keeps one list of
 * windows placed in foreign containers and one of sites. Its methods send X requests, and
 * nativeEventFilter follows what the server reports, updates the lists and posts messages to the
 * window concerned. CreateSite has to come before focus, show or capture on a window. Dropped text
 * takes a separate path, through an event filter on the widget.
 */
#include "platform/win/qt/qtembed.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QWindow>

#include "platform/win/embed.h"
#include "platform/win/qt/codepage.h"
#include "platform/win/qt/qtbackend_p.h"

namespace winqt {
namespace {

// The protocol's numbers.
constexpr uint32_t kXEmbedVersion = 0;
// These travel in the second data word of an _XEMBED client message: Send writes them there and
// nativeEventFilter reads them there.
enum : uint32_t {
  XEMBED_EMBEDDED_NOTIFY = 0,
  XEMBED_WINDOW_ACTIVATE = 1,
  XEMBED_WINDOW_DEACTIVATE = 2,
  XEMBED_REQUEST_FOCUS = 3,
  XEMBED_FOCUS_IN = 4,
  XEMBED_FOCUS_OUT = 5,
};
constexpr uint32_t XEMBED_FOCUS_CURRENT = 0;
// Key events carry keycodes, which differ between keyboards, so EscapeKeycode searches the
// keyboard mapping for this symbol.
constexpr uint32_t kKeysymEscape = 0xff1b;

// Waits for the server's answer. The 0 asks it to create the atom if nobody has yet; XCB_NONE
// means that the request failed. Replies are allocated by xcb and freed by the caller, here and
// below.
xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
  xcb_atom_t a = r ? r->atom : XCB_NONE;
  free(r);
  return a;
}

xcb_connection_t* QtConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// Text dropped on a window that takes drops goes to its procedure as WM_DROPTEXT.
class DropFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    auto* ww = qobject_cast<WindowWidget*>(o);
    if (!ww) return false;
    switch (e->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // Enter and move events derive from QDropEvent, so one cast serves both. They have to be
        // accepted, or Qt delivers no drop afterwards.
        auto* d = static_cast<QDropEvent*>(e);
        if (!d->mimeData() || !d->mimeData()->hasText()) return false;
        d->acceptProposedAction();
        return true;
      }
      case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        if (!d->mimeData() || !d->mimeData()->hasText()) return false;
        QString dropped = d->mimeData()->text();
        // A NUL separates the two forms of the text in the message below, so the text itself must
        // not contain one.
        if (qsizetype nul = dropped.indexOf(QChar(0)); nul >= 0) dropped.truncate(nul);
        // The source may fail to hand its data over (it is busy, or went): nothing was dropped then.
        if (dropped.isEmpty()) {
          d->ignore();
          return true;
        }
        // The message carries the text twice, as ANSI and then as UTF-8, each ended by a NUL: "ab"
        // becomes 61 62 00 61 62 00, the last byte being the one c_str supplies. The buffer lives
        // only until SendMessage returns, so a receiver has to copy what it keeps.
        std::string text = EncodeAnsi(dropped);
        text += '\0';
        text += dropped.toUtf8().toStdString();
        d->acceptProposedAction();
        ::SendMessage(ww->hwnd(), win::WM_DROPTEXT, 0, LPARAM(text.c_str()));
        return true;
      }
      default:
        return false;
    }
  }
};

// One filter serves all windows, since it finds the window from the object the event is for. The
// application object owns it.
DropFilter* Drops() {
  static DropFilter* filter = new DropFilter(qGuiApp);
  return filter;
}

}   // namespace

// ---- the backend's side ------------------------------------------------------------------

XEmbed* QtBackend::Embedder() {
  // A null result is not remembered, so the next call tries again.
  if (!xembed_) xembed_.reset(XEmbed::Create(this));
  return xembed_.get();
}

bool QtBackend::CanEmbed() { return Embedder() != nullptr; }

int QtBackend::EmbedIntoForeign(HWND w, uint64_t container) {
  XEmbed* x = Embedder();
  if (!x) return win::EmbedUnsupported;
  // X window ids have 32 bits and 0 is no window. Larger values are refused here because the cast
  // below would turn 0x100000001 into window 1.
  if (container == 0 || container > 0xFFFFFFFFu) return win::EmbedNoWindow;
  return x->EmbedInto(w, uint32_t(container));
}

uint64_t QtBackend::CreateEmbedSite(HWND w) { return Embedder() ? Embedder()->CreateSite(w) : 0; }
uint64_t QtBackend::EmbeddedClient(HWND w) { return Embedder() ? Embedder()->ClientOf(w) : 0; }
bool QtBackend::FocusEmbedded(HWND w, bool focus) { return Embedder() && Embedder()->Focus(w, focus); }
bool QtBackend::ShowEmbedded(HWND w, bool show) { return Embedder() && Embedder()->Show(w, show); }
bool QtBackend::CaptureEmbedded(HWND w, int* width, int* height, std::vector<uint32_t>* pixels) {
  return Embedder() && Embedder()->Capture(w, width, height, pixels);
}

bool QtBackend::EmbeddedWantedSize(HWND w, SIZE* size) { return Embedder() && Embedder()->WantedSize(w, size); }
bool QtBackend::RequestEmbeddedSize(HWND w, int width, int height) {
  return Embedder() && Embedder()->RequestSize(w, width, height);
}

bool QtBackend::AcceptDrops(HWND w, bool accept) {
  WindowWidget* ww = WidgetFor(w);
  if (!ww) return false;
  ww->setAcceptDrops(accept);
  if (accept) {
    // Installing the same filter again does not make it run twice, so repeated calls with accept
    // set do no harm.
    ww->installEventFilter(Drops());
  } else {
    ww->removeEventFilter(Drops());
  }
  return true;
}

// ---- XEmbed ---------------------------------------------------------------------------------

XEmbed* XEmbed::Create(QtBackend* backend) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  xcb_connection_t* c = QtConnection();
  return c ? new XEmbed(backend, c) : nullptr;
}

XEmbed::XEmbed(QtBackend* backend, xcb_connection_t* c) : backend_(backend), c_(c) {
  xembed_ = Intern(c_, "_XEMBED");
  xembedInfo_ = Intern(c_, "_XEMBED_INFO");
  // From here on every X event that Qt reads passes through nativeEventFilter before Qt acts on
  // it.
  qGuiApp->installNativeEventFilter(this);
}

XEmbed::~XEmbed() {
  // At exit the application object may already be gone.
  if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
  for (Site& s : sites_) xcb_destroy_window(c_, s.window);
  xcb_flush(c_);
}

// Queues one protocol message and leaves the flush to the caller. With an empty event mask the
// server delivers it to the program that created the window, whatever events that program has
// selected.
void XEmbed::Send(uint32_t to, uint32_t message, uint32_t detail, uint32_t data1, uint32_t data2) {
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = to;
  ev.type = xembed_;
  ev.data.data32[0] = XCB_CURRENT_TIME;
  ev.data.data32[1] = message;
  ev.data.data32[2] = detail;
  ev.data.data32[3] = data1;
  ev.data.data32[4] = data2;
  xcb_send_event(c_, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
}

// Qt's X11 platform is the client side of the protocol once a window has a
// foreign parent: it maps itself on the embedder's notice, takes the keyboard
// on its focus messages and asks for the focus with one. What is left is to
// start at the container's size and to notice when the container goes.
int XEmbed::EmbedInto(HWND w, uint32_t container) {
  // Asking for the geometry also tests whether the container exists.
  xcb_get_geometry_reply_t* geo = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, container), nullptr);
  if (!geo) return win::EmbedNoWindow;
  const int width = geo->width, height = geo->height;
  free(geo);
  WindowWidget* ww = backend_->WidgetFor(w);
  QWindow* foreign = ww && ww->topLevel() ? QWindow::fromWinId(WId(container)) : nullptr;
  if (!foreign) return win::EmbedFailed;
  // winId creates the native window if there is none yet, so it has to come before windowHandle.
  const uint32_t own = uint32_t(ww->winId());
  ww->windowHandle()->setParent(foreign);
  // Brings us the container's destroy notice, on which ContainerGone relies. Event masks are kept
  // for each X client separately, so the other program's own selection is not disturbed.
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(c_, container, XCB_CW_EVENT_MASK, &mask);
  // The X id is stored because notices name windows by it.
  inside_.push_back({w, own, container});
  xcb_flush(c_);
  ::SetWindowPos(w, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  return win::EmbedDone;
}

// The request goes to the X server, not through Qt: an embedder that redirects
// its children's configuration (tabbed) decides, one that does not lets it
// happen; either way Qt hears the outcome as a configure notice.
bool XEmbed::RequestSize(HWND w, int width, int height) {
  // Entries whose container has gone stay in the list and are passed over. True means that the
  // request was sent, not that the size was granted.
  for (const Inside& in : inside_)
    if (in.hwnd == w && !in.gone) {
      const uint32_t size[] = {uint32_t(width), uint32_t(height)};
      xcb_configure_window(c_, in.own, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
      xcb_flush(c_);
      return true;
    }
  return false;
}

// One loss can be reported more than once, by a reparent and by a destroy notice of either window;
// the flag lets only the first ask the window to close. The window may itself have been destroyed
// already, hence the IsWindow test.
void XEmbed::ContainerGone(Inside& in) {
  if (in.gone) return;
  in.gone = true;
  if (::IsWindow(in.hwnd)) ::PostMessage(in.hwnd, WM_CLOSE, 0, 0);
}

// The pointer leads into sites_, so it must not be kept across anything that adds or removes a
// site.
XEmbed::Site* XEmbed::SiteOf(HWND w) {
  for (Site& s : sites_)
    if (s.hwnd == w) return &s;
  return nullptr;
}

const XEmbed::Site* XEmbed::SiteOf(HWND w) const {
  for (const Site& s : sites_)
    if (s.hwnd == w) return &s;
  return nullptr;
}

// The site is a window of our own inside the client area, so that what it
// listens to is ours alone and not Qt's.
uint32_t XEmbed::CreateSite(HWND w) {
  // A window has at most one site; asking again returns the same id.
  if (Site* s = SiteOf(w)) return s->window;
  ClientArea* area = backend_->ClientFor(w);
  if (!area) return 0;
  const uint32_t parent = uint32_t(area->winId());
  const xcb_setup_t* setup = xcb_get_setup(c_);
  xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
  const uint32_t id = xcb_generate_id(c_);
  // The values must stand in the order of their mask bits, background before events. Substructure
  // events report the windows that are created in, moved into or leave the site; structure events
  // report the site's own end.
  const uint32_t values[] = {screen ? screen->black_pixel : 0,
                             XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  // X rejects a window of zero width or height, so an empty client area still gets one pixel.
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, id, parent, 0, 0, uint16_t(std::max(1, area->width())),
                    uint16_t(std::max(1, area->height())), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  xcb_map_window(c_, id);
  // The caller may pass the id to another program straight away, so the request must not stay in
  // our buffer.
  xcb_flush(c_);
  sites_.push_back({w, id});
  // Lets eventFilter see the area's resizes and fit the site to them.
  area->installEventFilter(this);
  return id;
}

uint32_t XEmbed::ClientOf(HWND w) const {
  const Site* s = SiteOf(w);
  return s ? s->client : 0;
}

// Gives the site the client area's size and puts the client at its corner with the same size. The
// server answers with a configure notice for the client, from which nativeEventFilter learns
// whether the size was taken.
void XEmbed::FitClient(Site& s) {
  ClientArea* area = backend_->ClientFor(s.hwnd);
  if (!area) return;
  const uint32_t size[] = {uint32_t(std::max(1, area->width())), uint32_t(std::max(1, area->height()))};
  xcb_configure_window(c_, s.window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  if (s.client) {
    const uint32_t g[] = {0, 0, size[0], size[1]};
    xcb_configure_window(c_, s.client,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         g);
  }
  xcb_flush(c_);
}

// Clearing fitted makes the sizes a new client starts with count as something to correct, not as
// wishes. The client is sized and told of its embedder before it is mapped, so it does not first
// appear at a size of its own. On a hidden site it stays unmapped until Show.
void XEmbed::Adopt(Site& s, uint32_t client) {
  s.client = client;
  s.fitted = false;
  s.wantedW = s.wantedH = 0;
  FitClient(s);
  Send(client, XEMBED_EMBEDDED_NOTIFY, 0, s.window, kXEmbedVersion);
  if (s.shown) xcb_map_window(c_, client);
  xcb_flush(c_);
  ::PostMessage(s.hwnd, win::WM_EMBEDNOTIFY, win::EMBED_CLIENT_ARRIVED, 0);
}

void XEmbed::Lose(Site& s) {
  if (!s.client) return;
  // Focus does nothing for a site without a client, so the key grab and the X focus have to be
  // given back before client is cleared.
  if (s.focused) Focus(s.hwnd, false);
  s.client = 0;
  ::PostMessage(s.hwnd, win::WM_EMBEDNOTIFY, win::EMBED_CLIENT_GONE, 0);
}

// The mapping is a flat table with a fixed number of symbols for each keycode. With a first
// keycode of 8 and 7 symbols each, a match at index 7 is row 1, hence keycode 9. A found code is
// kept for later calls; 0 means none was found, as real keycodes start at 8.
uint8_t XEmbed::EscapeKeycode() {
  if (escape_) return escape_;
  const xcb_setup_t* setup = xcb_get_setup(c_);
  const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
  xcb_get_keyboard_mapping_reply_t* r =
      xcb_get_keyboard_mapping_reply(c_, xcb_get_keyboard_mapping(c_, uint8_t(first), uint8_t(count)), nullptr);
  if (!r) return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
  const int per = r->keysyms_per_keycode;
  for (int k = 0; k < count && !escape_; ++k)
    for (int j = 0; j < per; ++j)
      if (syms[k * per + j] == kKeysymEscape) {
        escape_ = uint8_t(first + k);
        break;
      }
  free(r);
  return escape_;
}

// The client gets the X focus itself (programs such as xterm take keys only
// so), and the protocol's messages tell it that it is active. Escape stays the
// program's, through a grab on the site.
bool XEmbed::Focus(HWND w, bool focus) {
  Site* s = SiteOf(w);
  if (!s || !s->client) return false;
  const uint8_t esc = EscapeKeycode();
  if (focus) {
    // Should the client's window vanish, the focus falls back to its parent instead of to nothing.
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, s->client, XCB_CURRENT_TIME);
    Send(s->client, XEMBED_WINDOW_ACTIVATE);
    Send(s->client, XEMBED_FOCUS_IN, XEMBED_FOCUS_CURRENT);
    // The grab sits on the site, an ancestor of the focused client, so Escape reaches
    // nativeEventFilter as an event of the site's window. It holds with any modifiers down.
    if (esc) xcb_grab_key(c_, 0, s->window, XCB_MOD_MASK_ANY, esc, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  } else if (s->focused) {
    // Done only if the site had the focus, so that an extra call cannot pull the X focus away from
    // another window.
    if (esc) xcb_ungrab_key(c_, esc, s->window, XCB_MOD_MASK_ANY);
    Send(s->client, XEMBED_FOCUS_OUT);
    Send(s->client, XEMBED_WINDOW_DEACTIVATE);
    if (WindowWidget* ww = backend_->WidgetFor(w))
      xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, uint32_t(ww->window()->winId()), XCB_CURRENT_TIME);
  }
  s->focused = focus;
  xcb_flush(c_);
  return true;
}

// The site goes with its client: hidden, it leaves w's own painting to be seen.
bool XEmbed::Show(HWND w, bool show) {
  Site* s = SiteOf(w);
  if (!s) return false;
  // Remembered even without a client, because Adopt uses it to decide whether to map one that
  // arrives later.
  s->shown = show;
  if (show) {
    FitClient(*s);
    xcb_map_window(c_, s->window);
    if (s->client) xcb_map_window(c_, s->client);
  } else {
    if (s->client) xcb_unmap_window(c_, s->client);
    xcb_unmap_window(c_, s->window);
  }
  xcb_flush(c_);
  return true;
}

// What the client shows, read from the server while it is mapped (a 24- or
// 32-bit visual, as the display's windows have).
bool XEmbed::Capture(HWND w, int* width, int* height, std::vector<uint32_t>* pixels) {
  Site* s = SiteOf(w);
  if (!s || !s->client || !s->shown) return false;
  // The client's own size is read, as it may differ from the site's.
  xcb_get_geometry_reply_t* geo = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, s->client), nullptr);
  if (!geo) return false;
  const int cw = geo->width, ch = geo->height, depth = geo->depth;
  free(geo);
  if (depth != 24 && depth != 32) return false;
  xcb_get_image_reply_t* img = xcb_get_image_reply(
      c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, s->client, 0, 0, uint16_t(cw), uint16_t(ch), ~0u), nullptr);
  if (!img) return false;
  const uint8_t* data = xcb_get_image_data(img);
  const int length = xcb_get_image_data_length(img);
  // Guards the reads below: a picture of 2 by 1 needs 8 bytes. On failure the caller's values are
  // left untouched.
  bool ok = length >= cw * ch * 4;
  if (ok) {
    pixels->resize(size_t(cw) * size_t(ch));
    for (int i = 0; i < cw * ch; ++i) {
      // The pad byte carries no alpha, so each pixel is made opaque: bytes 30 20 10 00 become
      // 0xFF102030.
      const uint8_t* p = data + size_t(i) * 4;   // blue, green, red, pad
      (*pixels)[size_t(i)] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    *width = cw;
    *height = ch;
  }
  free(img);
  return ok;
}

bool XEmbed::WantedSize(HWND w, SIZE* size) const {
  const Site* s = SiteOf(w);
  // Zero means that no wish is open; a new client or a resize of the area resets it.
  if (!s || s->wantedW <= 0 || s->wantedH <= 0) return false;
  *size = SIZE{s->wantedW, s->wantedH};
  return true;
}

bool XEmbed::eventFilter(QObject* o, QEvent* e) {
  if (e->type() != QEvent::Resize) return false;
  for (Site& s : sites_)
    if (backend_->ClientFor(s.hwnd) == o) {
      // With a new site size the client may ask again for a size it was refused before. The event
      // is passed on, since the area needs it too.
      s.wantedW = s.wantedH = 0;
      FitClient(s);
    }
  return false;
}

bool XEmbed::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  auto* ev = static_cast<xcb_generic_event_t*>(message);
  // The top bit marks events sent by another program, so 0xA1 is read as 0x21, a client message.
  switch (ev->response_type & 0x7F) {
    case XCB_DESTROY_NOTIFY: {
      auto* gone = reinterpret_cast<xcb_destroy_notify_event_t*>(ev);
      for (Inside& in : inside_)
        if (gone->window == in.container || gone->window == in.own) ContainerGone(in);
      for (Site& s : sites_)
        if (s.client && gone->window == s.client) Lose(s);
      // If the site's own window is gone its entry goes too, and a later CreateSite starts afresh.
      // This comes after Lose, which still needs the entry.
      std::erase_if(sites_, [&](const Site& s) { return s.window == gone->window; });
      return false;
    }
    case XCB_REPARENT_NOTIFY: {
      auto* r = reinterpret_cast<xcb_reparent_notify_event_t*>(ev);
      // Our window has been moved out of the container, which counts as losing it even if the
      // container lives on.
      for (Inside& in : inside_)
        if (r->window == in.own && r->parent != in.container) ContainerGone(in);
      for (Site& s : sites_) {
        // A site takes one client at a time; further windows moved into it are not adopted.
        if (r->parent == s.window && !s.client) {
          Adopt(s, r->window);
        } else if (r->window == s.client && r->parent != s.window) {
          Lose(s);
        }
      }
      return false;
    }
    // A program given the site's id can also create its window directly inside, in which case no
    // reparent notice comes.
    case XCB_CREATE_NOTIFY: {
      auto* c = reinterpret_cast<xcb_create_notify_event_t*>(ev);
      for (Site& s : sites_)
        if (c->parent == s.window && !s.client) Adopt(s, c->window);
      return false;
    }
    case XCB_CONFIGURE_NOTIFY: {
      auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(ev);
      // Until the client has had the site's size it is given it; after that a
      // client that makes itself another size asks for it, and the site's
      // window decides (its next size, or a show, fits the client again).
      for (Site& s : sites_) {
        ClientArea* area = s.client == c->window ? backend_->ClientFor(s.hwnd) : nullptr;
        if (!area) continue;
        // In an area of 640 by 480, a notice of 640 by 480 at 0,0 marks the client as fitted. If
        // it then makes itself 800 by 600, that is stored and posted once. A wrong size before
        // fitting, or the right size at another position, leads to FitClient.
        const bool sized = c->width == area->width() && c->height == area->height();
        if (sized && c->x == 0 && c->y == 0) {
          s.fitted = true;
        } else if (s.fitted && !sized) {
          // Asked once per size until the site's size changes: a client that
          // insists on a size it was refused is left clipped by the site.
          if (c->width != s.wantedW || c->height != s.wantedH) {
            s.wantedW = c->width;
            s.wantedH = c->height;
            ::PostMessage(s.hwnd, win::WM_EMBEDNOTIFY, win::EMBED_CLIENT_WANTS_SIZE, 0);
          }
        } else {
          FitClient(s);
        }
      }
      return false;
    }
    case XCB_CLIENT_MESSAGE: {
      auto* m = reinterpret_cast<xcb_client_message_event_t*>(ev);
      if (m->type != xembed_ || m->format != 32) return false;
      // The request is only passed on; the focus moves when Focus is called.
      for (Site& s : sites_)
        if (m->window == s.window && m->data.data32[1] == XEMBED_REQUEST_FOCUS) {
          ::PostMessage(s.hwnd, win::WM_EMBEDNOTIFY, win::EMBED_CLIENT_WANTS_FOCUS, 0);
          return true;
        }
      return false;
    }
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
      auto* k = reinterpret_cast<xcb_key_press_event_t*>(ev);
      // Only the grab made in Focus is meant here, and escape_ stays 0 until Focus has looked it
      // up. Press and release events share one layout, so one cast does for both.
      for (Site& s : sites_)
        if (k->event == s.window && escape_ && k->detail == escape_) {
          // A release has the repeat count 1 plus bits 30 and 31, for a key that was down and is
          // now going up: 0xC0000001.
          const bool down = (ev->response_type & 0x7F) == XCB_KEY_PRESS;
          ::PostMessage(s.hwnd, down ? WM_KEYDOWN : WM_KEYUP, VK_ESCAPE,
                        down ? LPARAM(1) : LPARAM(1 | (1u << 30) | (1u << 31)));
          return true;
        }
      return false;
    }
    default:
      return false;
  }
}

}   // namespace winqt
