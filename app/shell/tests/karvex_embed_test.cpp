// karvex inside another program's window, on an X server of the test's own:
// in the tabbing program tabbed as a user runs it, and in a small embedder
// written here on plain xcb that checks the XEmbed messages one by one. The
// serial line is a pseudo-terminal whose slave only karvex holds, so the test
// sees the line hang up when karvex lets the port go.
#include <signal.h>
#include <sys/types.h>
#include <xcb/xcb.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/tests/display_session.h"
#include "tests/support/pty_pair.h"
#include "tests/support/wayland_compositor.h"

namespace {

using kt::Pause;

template <class F>
bool Eventually(F done, int timeoutMs = 10000) {
  for (int waited = 0; !done(); waited += 50) {
    if (waited >= timeoutMs) return false;
    Pause(50);
  }
  return true;
}

// A process that has ended (gone, or a zombie nobody reaped yet).
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z';
}

// Plain xcb on the test's display: a stand-in container and the looks at
// windows the tests need.
class X {
 public:
  explicit X(const std::string& display) {
    c_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c_)) return;
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    xembed_ = Atom("_XEMBED");
    xembedInfo_ = Atom("_XEMBED_INFO");
    protocols_ = Atom("WM_PROTOCOLS");
    deleteWindow_ = Atom("WM_DELETE_WINDOW");
  }
  ~X() {
    while (!events_.empty()) {
      free(events_.back());
      events_.pop_back();
    }
    xcb_disconnect(c_);
  }
  bool ok() const { return screen_ != nullptr; }
  xcb_connection_t* c() const { return c_; }
  uint32_t xembed() const { return xembed_; }

  uint32_t Atom(const char* name) {
    auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(strlen(name)), name), nullptr);
    uint32_t a = r ? r->atom : 0;
    free(r);
    return a;
  }

  // A mapped top-level window that reports what happens to its children.
  uint32_t Container(int width, int height) {
    uint32_t w = xcb_generate_id(c_);
    const uint32_t values[] = {screen_->white_pixel,
                               XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen_->root, 0, 0, uint16_t(width), uint16_t(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    xcb_map_window(c_, w);
    xcb_flush(c_);
    return w;
  }

  std::vector<uint32_t> Children(uint32_t w) {
    std::vector<uint32_t> out;
    auto* r = xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr);
    if (!r) return out;
    xcb_window_t* kids = xcb_query_tree_children(r);
    out.assign(kids, kids + xcb_query_tree_children_length(r));
    free(r);
    return out;
  }

  uint32_t Parent(uint32_t w) {
    auto* r = xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr);
    uint32_t p = r ? r->parent : 0;
    free(r);
    return p;
  }

  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
  };
  Geometry GeometryOf(uint32_t w) {
    Geometry g;
    if (auto* r = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr)) {
      g = {r->x, r->y, r->width, r->height};
      free(r);
    }
    return g;
  }

  bool Viewable(uint32_t w) {
    auto* r = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
    bool v = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    free(r);
    return v;
  }

  std::vector<uint32_t> Cardinals(uint32_t w, uint32_t property) {
    std::vector<uint32_t> out;
    auto* r =
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 16), nullptr);
    if (r && r->format == 32) {
      auto* v = static_cast<uint32_t*>(xcb_get_property_value(r));
      out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    free(r);
    return out;
  }

  int Pid(uint32_t w) {
    std::vector<uint32_t> v = Cardinals(w, Atom("_NET_WM_PID"));
    return v.empty() ? -1 : int(v[0]);
  }

  void SendXEmbed(uint32_t to, uint32_t message, uint32_t detail = 0, uint32_t data1 = 0, uint32_t data2 = 0) {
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
    xcb_flush(c_);
  }

  // What a window manager's close button sends.
  void SendDeleteWindow(uint32_t to) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = to;
    ev.type = protocols_;
    ev.data.data32[0] = deleteWindow_;
    ev.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c_, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    xcb_flush(c_);
  }

  void Resize(uint32_t w, int width, int height) {
    const uint32_t size[] = {uint32_t(width), uint32_t(height)};
    xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(c_);
  }

  // The next event that pred accepts, within timeoutMs; events passed over
  // are kept for later calls. Null on time-out. The caller frees it.
  template <class Pred>
  xcb_generic_event_t* Next(Pred pred, int timeoutMs = 10000) {
    for (int waited = 0;; waited += 20) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) events_.push_back(e);
      for (size_t i = 0; i < events_.size(); ++i)
        if (pred(events_[i])) {
          xcb_generic_event_t* e = events_[i];
          events_.erase(events_.begin() + long(i));
          return e;
        }
      if (waited >= timeoutMs) return nullptr;
      Pause(20);
    }
  }

  // The next XEmbed message sent to window `to`: its message number, -1 on time-out.
  int NextXEmbed(uint32_t to, int timeoutMs = 10000) {
    xcb_generic_event_t* e = Next(
        [&](xcb_generic_event_t* event) {
          if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
          auto* m = reinterpret_cast<xcb_client_message_event_t*>(event);
          return m->type == xembed_ && m->window == to;
        },
        timeoutMs);
    if (!e) return -1;
    int message = int(reinterpret_cast<xcb_client_message_event_t*>(e)->data.data32[1]);
    free(e);
    return message;
  }

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  uint32_t xembed_ = 0, xembedInfo_ = 0, protocols_ = 0, deleteWindow_ = 0;
  std::vector<xcb_generic_event_t*> events_;
};

enum : uint32_t {
  XEMBED_EMBEDDED_NOTIFY = 0,
  XEMBED_WINDOW_ACTIVATE = 1,
  XEMBED_WINDOW_DEACTIVATE = 2,
  XEMBED_REQUEST_FOCUS = 3,
  XEMBED_FOCUS_IN = 4,
  XEMBED_FOCUS_OUT = 5,
};

// Rows of the picture inside the rectangle whose pixels are mostly black: the
// terminal's screen. Its top and bottom row, -1 when there is none.
std::pair<int, int> BlackRows(const QImage& img, int left, int top, int width, int height) {
  int first = -1, last = -1;
  for (int y = top; y < top + height && y < img.height(); ++y) {
    int black = 0;
    for (int x = left; x < left + width && x < img.width(); ++x) black += (img.pixel(x, y) & 0xFFFFFF) == 0;
    if (black > width / 2) {
      if (first < 0) first = y;
      last = y;
    }
  }
  return {first, last};
}

class KarvexEmbedded : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!display_.Start(&why)) GTEST_SKIP() << why;
    x_ = std::make_unique<X>(display_.name());
    ASSERT_TRUE(x_->ok()) << "no connection to " << display_.name();
    s_.dir().MapPort(1, line_.slavePath());
  }

  // Settings > Open Port with the keyboard; the modem's initialisation string
  // shows that the port opened.
  void OpenPort(const std::string& window) {
    s_.Keys(window, {"alt+s", "Return"});
    EXPECT_NE(line_.ReadUntil("ATZ").find("ATZ"), std::string::npos) << "the port did not open; stderr:\n"
                                                                     << s_.Stderr();
  }

  // What an embedder does to give its client the keyboard: the X focus and
  // the protocol's activation and focus-in.
  void GiveFocus(uint32_t client) {
    xcb_set_input_focus(x_->c(), XCB_INPUT_FOCUS_PARENT, client, XCB_CURRENT_TIME);
    x_->SendXEmbed(client, XEMBED_WINDOW_ACTIVATE);
    x_->SendXEmbed(client, XEMBED_FOCUS_IN, 0);
  }

  // The container went: the line hangs up and the program ends.
  void ExpectEndWithThePortClosed(pid_t karvex) {
    EXPECT_TRUE(line_.WaitHangUp(10000)) << "the port stayed open";
    EXPECT_TRUE(Eventually([&] { return Ended(karvex); })) << "karvex went on running";
  }

  kt::VirtualDisplay display_;
  std::unique_ptr<X> x_;
  tt::PtyPair line_{tt::PtyPair::Slave::Released};
  kt::Session s_;
};

// As a user runs it: tabbed starts karvex with its window's number appended.
TEST_F(KarvexEmbedded, InsideTabbedTypesResizesAndEndsWithIt) {
  s_.prefix = {"dbus-run-session", "--", "tabbed", "-c"};
  ASSERT_TRUE(s_.Start(display_.name(), {"-Embedding", "-into"}));

  uint32_t tabbed = 0, frame = 0;
  ASSERT_TRUE(Eventually([&] {
    std::istringstream ids(s_.Xdo({"search", "--onlyvisible", "--class", "tabbed"}));
    for (uint32_t id; ids >> id;)
      for (uint32_t child : x_->Children(id))
        if (x_->Viewable(child)) tabbed = id, frame = child;
    return frame != 0;
  })) << "no window inside tabbed's; stderr:\n"
      << s_.Stderr();
  const pid_t karvex = x_->Pid(frame);
  ASSERT_GT(karvex, 0);

  // The frame fills tabbed's window below its tab bar: menu, tool bar, then
  // the terminal's black screen.
  X::Geometry outer = x_->GeometryOf(tabbed), inner = x_->GeometryOf(frame);
  EXPECT_EQ(inner.width, outer.width);
  EXPECT_GT(inner.y, 0);   // the tab bar
  EXPECT_EQ(inner.y + inner.height, outer.height);
  std::pair<int, int> rows;
  ASSERT_TRUE(Eventually([&] {
    rows = BlackRows(s_.Screen(), 0, inner.y, 300, inner.height);
    return rows.first >= 0 && rows.second - rows.first > 200;
  })) << "the terminal was not painted inside tabbed";
  EXPECT_GT(rows.first, inner.y + 30) << "no menu and tool bar above the terminal";
  s_.Shot("in_place_tabbed");

  const std::string window = std::to_string(tabbed);
  OpenPort(window);
  s_.Type(window, "hello");
  EXPECT_NE(line_.ReadUntil("hello").find("hello"), std::string::npos) << "typed keys did not reach the line";

  // tabbed sizes its client to its own window; the frame follows.
  s_.Xdo({"windowsize", window, "900", "700"});
  EXPECT_TRUE(Eventually([&] {
    X::Geometry g = x_->GeometryOf(frame);
    return g.width == 900 && g.y + g.height == 700;
  })) << "the frame did not follow tabbed's size";
  // The resize bar along the bottom edge moved with it: hatching, black and white.
  EXPECT_TRUE(Eventually([&] {
    QImage img = s_.Screen();
    int dark = 0, light = 0;
    for (int x = 100; x < 880; ++x) {
      uint32_t p = img.pixel(x, 697) & 0xFFFFFF;
      dark += p == 0x606060;
      light += p == 0xFFFFFF;
    }
    return dark > 100 && light > 100;
  })) << "no resize bar at the new bottom edge";
  s_.Shot("in_place_tabbed_resized");

  // Closing tabbed (as a window manager's close button does) closes the port and ends karvex.
  x_->SendDeleteWindow(tabbed);
  ExpectEndWithThePortClosed(karvex);
}

// A container of our own: the client's side of the protocol, message by
// message, then the container going away.
TEST_F(KarvexEmbedded, TheProtocolWithAnEmbedderOfOurOwn) {
  const uint32_t container = x_->Container(700, 520);
  s_.prefix = {"dbus-run-session", "--"};
  ASSERT_TRUE(s_.Start(display_.name(), {"-Embedding", "-into", std::to_string(container)}));

  // The client comes as a child (created there or re-parented into it) and says
  // it speaks version 0 and wants to be mapped.
  xcb_generic_event_t* arrived = x_->Next([&](xcb_generic_event_t* e) {
    const int type = e->response_type & 0x7F;
    if (type == XCB_REPARENT_NOTIFY) return reinterpret_cast<xcb_reparent_notify_event_t*>(e)->parent == container;
    if (type == XCB_CREATE_NOTIFY) return reinterpret_cast<xcb_create_notify_event_t*>(e)->parent == container;
    return false;
  });
  ASSERT_NE(arrived, nullptr) << "no client window arrived; stderr:\n" << s_.Stderr();
  const int type = arrived->response_type & 0x7F;
  const uint32_t client = type == XCB_REPARENT_NOTIFY ? reinterpret_cast<xcb_reparent_notify_event_t*>(arrived)->window
                                                      : reinterpret_cast<xcb_create_notify_event_t*>(arrived)->window;
  free(arrived);
  std::vector<uint32_t> info;
  ASSERT_TRUE(Eventually([&] { return (info = x_->Cardinals(client, x_->Atom("_XEMBED_INFO"))).size() == 2; }));
  EXPECT_EQ(info[0], 0u);
  EXPECT_EQ(info[1] & 1u, 1u) << "XEMBED_MAPPED";

  // It starts at the container's size.
  EXPECT_TRUE(Eventually([&] {
    X::Geometry g = x_->GeometryOf(client);
    return g.x == 0 && g.y == 0 && g.width == 700 && g.height == 520;
  }));

  // The embedder's notice; the client is then mapped.
  x_->SendXEmbed(client, XEMBED_EMBEDDED_NOTIFY, 0, container, 0);
  EXPECT_TRUE(Eventually([&] { return x_->Viewable(client); })) << "not mapped after the embedder's notice";

  // The embedder gives it the keyboard: the X focus and the protocol's
  // focus-in. Keys then reach the line.
  GiveFocus(client);
  const std::string window = std::to_string(client);
  OpenPort(window);
  s_.Type(window, "abc");
  EXPECT_NE(line_.ReadUntil("abc").find("abc"), std::string::npos);

  // The embedder takes it back; a click into the terminal then makes the
  // client ask for it, and once given, keys reach the line again.
  x_->SendXEmbed(client, XEMBED_FOCUS_OUT);
  x_->SendXEmbed(client, XEMBED_WINDOW_DEACTIVATE);
  xcb_set_input_focus(x_->c(), XCB_INPUT_FOCUS_PARENT, container, XCB_CURRENT_TIME);
  xcb_flush(x_->c());
  Pause(300);
  s_.Xdo({"mousemove", "--window", window, "200", "200", "click", "1"});
  EXPECT_EQ(x_->NextXEmbed(container), int(XEMBED_REQUEST_FOCUS));
  GiveFocus(client);
  Pause(300);
  s_.Xdo({"type", "--delay", "20", "xyz"});
  EXPECT_NE(line_.ReadUntil("xyz").find("xyz"), std::string::npos);

  // The embedder decides the size.
  x_->Resize(client, 640, 400);
  EXPECT_TRUE(Eventually([&] {
    QImage img = s_.Screen();
    return (img.pixel(320, 397) & 0xFFFFFF) == 0x606060 || (img.pixel(321, 397) & 0xFFFFFF) == 0x606060;
  })) << "the frame's resize bar is not at the new bottom edge";
  s_.Shot("in_place_own_embedder");

  // Dragging the resize bar down asks for a taller frame; this container lets
  // its client size itself, so the frame grows and the bar moves down with it.
  s_.Xdo({"mousemove", "320", "397", "mousedown", "1"});
  for (int y = 417; y <= 477; y += 20) s_.Xdo({"mousemove", "320", std::to_string(y)});
  s_.Xdo({"mouseup", "1"});
  EXPECT_TRUE(Eventually([&] {
    X::Geometry g = x_->GeometryOf(client);
    return g.width == 640 && g.height == 480;
  })) << "the drag did not ask for 640 x 480";
  EXPECT_TRUE(Eventually([&] {
    QImage img = s_.Screen();
    return (img.pixel(320, 477) & 0xFFFFFF) == 0x606060 || (img.pixel(321, 477) & 0xFFFFFF) == 0x606060;
  })) << "the frame's resize bar did not move to its new bottom edge";
  s_.Shot("in_place_resize_bar_dragged");

  // The container's window goes: the port closes and the program ends.
  const pid_t karvex = x_->Pid(client);
  ASSERT_GT(karvex, 0);
  xcb_destroy_window(x_->c(), container);
  xcb_flush(x_->c());
  ExpectEndWithThePortClosed(karvex);
}

class KarvexInPlace : public KarvexEmbedded {
 protected:
  // karvex in place in a plain container of the test's, mapped, with the
  // keyboard and the port open: its window.
  uint32_t StartWithThePortOpen() {
    const uint32_t container = x_->Container(700, 520);
    s_.prefix = {"dbus-run-session", "--"};
    if (!s_.Start(display_.name(), {"-Embedding", "-into", std::to_string(container)})) return 0;
    uint32_t client = 0;
    if (!Eventually([&] {
          std::vector<uint32_t> kids = x_->Children(container);
          client = kids.empty() ? 0 : kids.front();
          return client != 0 && x_->Viewable(client);
        }))
      return 0;
    GiveFocus(client);
    OpenPort(std::to_string(client));
    return client;
  }

  // A real drag of text from another program (a small Qt drag source),
  // dropped on the in-place frame, until what the line got holds want
  // (returned). A heavily loaded display can lose a drop's data on the way:
  // the target then takes nothing, and the user drags again.
  std::string DropText(const std::string& text, const std::string& want);
  bool SourceHeardItWasDropped() {
    std::istringstream out(s_.dir().Read("drag.out"));
    for (std::string line; std::getline(out, line);)
      if (line == "dropped") return true;
    return false;
  }
};

std::string KarvexInPlace::DropText(const std::string& text, const std::string& want) {
  pid_t drag = -1;
  struct EndAtExit {
    pid_t& pid;
    ~EndAtExit() {
      if (pid > 0) kill(pid, SIGTERM);
    }
  } endDrag{drag};
  {
    std::vector<std::string> env = {"DISPLAY=" + display_.name(), "QT_QPA_PLATFORM=xcb"};
    std::string cmd;
    for (const std::string& e : env) cmd += e + " ";
    cmd += std::string(DRAG_SOURCE) + " 900 700 '" + text + "' > " + s_.dir().path() + "/drag.out 2>&1 & echo $!";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "";
    const bool started = fscanf(p, "%d", &drag) == 1;
    pclose(p);
    if (!started) return "";
  }
  if (!Eventually([&] { return !s_.Xdo({"search", "--onlyvisible", "--name", "^drag_source$"}).empty(); })) return "";
  // The source's verdicts, one line a drag.
  auto verdicts = [&] {
    std::ifstream f(s_.dir().path() + "/drag.out");
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);)
      if (line == "dropped" || line == "not dropped") lines.push_back(line);
    return lines;
  };
  Pause(300);
  std::string got;
  for (size_t attempt = 1; attempt <= 3; ++attempt) {
    s_.Xdo({"mousemove", "980", "740", "mousedown", "1"});
    for (int step = 1; step <= 10; ++step) {
      s_.Xdo({"mousemove", std::to_string(980 - step * 70), std::to_string(740 - step * 50)});
      Pause(50);
    }
    s_.Xdo({"mousemove", "300", "250"});
    Pause(200);
    s_.Xdo({"mouseup", "1"});
    // The source's verdict first: the drag is over then.
    if (!Eventually([&] { return verdicts().size() >= attempt; })) break;
    got += line_.ReadUntil(want, 3000);
    if (got.find(want) != std::string::npos) break;
  }
  return got;
}

// Text dragged from another program and dropped on the in-place frame goes to
// the line, as Edit > Paste sends it.
TEST_F(KarvexInPlace, TextDroppedOnTheFrameIsSentToTheLine) {
  ASSERT_NE(StartWithThePortOpen(), 0u) << s_.Stderr();
  EXPECT_NE(DropText("dropped text", "dropped text").find("dropped text"), std::string::npos)
      << "the drop did not reach the line";
  EXPECT_TRUE(SourceHeardItWasDropped()) << "the drag source was not told the drop was taken";
}

// In place as a VT220, Ctrl+V and Ctrl+B are the line's (the commands are on
// Ctrl+Shift), and a drop is pasted as the VT220 pastes: in UTF-8, bracketed
// once the program on the line asked for that.
TEST_F(KarvexInPlace, AsAVt220CtrlVAndCtrlBReachTheLineAndADropIsBracketed) {
  s_.dir().Write("settings.ini", kt::SettingsText({{"Emulate", "5"}}));
  ASSERT_NE(StartWithThePortOpen(), 0u) << s_.Stderr();
  s_.Xdo({"key", "ctrl+v", "ctrl+b"});
  EXPECT_NE(line_.ReadUntil("\x16\x02").find("\x16\x02"), std::string::npos)
      << "Ctrl+V and Ctrl+B did not reach the line";
  // Paste is on Ctrl+Shift+V now.
  s_.SetClipboardText("from the clipboard");
  s_.Xdo({"key", "ctrl+shift+v"});
  EXPECT_NE(line_.ReadUntil("from the clipboard").find("from the clipboard"), std::string::npos)
      << "Ctrl+Shift+V did not paste";
  s_.Shot("in_place_vt220");
  line_.Write("\x1b[?2004h");
  const std::string text = "dropped \xe2\x94\x80 text";   // a box-drawing line, not in the 8-bit set
  const std::string want = "\x1b[200~" + text + "\x1b[201~";
  const std::string got = DropText(text, want);
  EXPECT_NE(got.find(want), std::string::npos) << "the drop was not pasted bracketed: " << testing::PrintToString(got);
  EXPECT_TRUE(SourceHeardItWasDropped());
}

// A start in place that cannot be made ends at once with one line saying why,
// and leaves no window.
TEST_F(KarvexEmbedded, AStartThatCannotBeMadeSaysWhy) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"-Embedding", "-into", "0x7ffffff0"},
       "karvex: cannot start in place: there is no window 0x7ffffff0 to be embedded in"},
      {{"/Embedding", "/into", "twelve"}, "karvex: -into needs the number of the container's window, not \"twelve\""},
      {{"-Embedding", "-into"}, "karvex: -into needs the number of the container's window, not \"\""},
  };
  for (const Case& c : cases) {
    kt::Session s;
    s.prefix = {"dbus-run-session", "--"};
    ASSERT_TRUE(s.Start(display_.name(), c.args));
    EXPECT_EQ(s.Wait(15000), 1) << c.line;
    EXPECT_NE(s.Stderr().find(c.line + "\n"), std::string::npos) << s.Stderr();
    EXPECT_TRUE(s.Windows("Tarnwick( - .*)?", 1, 0).empty());
  }
}

// Without X there is nothing to be embedded in: on Wayland (a headless
// compositor of the test's own) and on Qt's offscreen platform the program
// says so in one line and starts as a normal window.
TEST_F(KarvexEmbedded, WithoutX11ItSaysSoAndStartsAsANormalWindow) {
  tt::WaylandCompositor wayland;
  struct Case {
    const char* name;
    std::vector<std::string> env;
  };
  std::vector<Case> cases = {{"offscreen", {}}};
  if (wayland.up())
    cases.push_back({"wayland",
                     {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=" + wayland.socket(),
                      "XDG_RUNTIME_DIR=" + wayland.runtimeDir(), "DISPLAY="}});
  else
    ADD_FAILURE() << "no Wayland compositor could start";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kt::Session s;
    s.prefix = {"dbus-run-session", "--"};
    ASSERT_TRUE(s.Start("", {"-Embedding", "-into", "12345"}, c.env));
    EXPECT_TRUE(Eventually([&] {
      return s.Stderr().find(
                 "karvex: -into needs an X11 display, which can hold other programs' windows; "
                 "starting as a normal window\n") != std::string::npos;
    })) << s.Stderr();
    Pause(500);
    EXPECT_TRUE(s.Alive()) << s.Stderr();
  }
}

// ---- objects inserted into the terminal -------------------------------------------------

// Processes whose parent is pid and whose program is name.
std::vector<pid_t> ChildrenNamed(pid_t pid, const std::string& name) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string n = e.path().filename().string();
    if (n.empty() || !std::isdigit(static_cast<unsigned char>(n[0]))) continue;
    std::ifstream stat(e.path() / "stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == pid && text.substr(open + 1, close - open - 1) == name && state != 'Z')
      out.push_back(pid_t(std::stoi(n)));
  }
  return out;
}

class KarvexContainer : public KarvexEmbedded {
 protected:
  void SetUp() override {
    KarvexEmbedded::SetUp();
    if (IsSkipped()) return;
    const std::string apps = s_.dir().path() + "/xdg/applications";
    std::filesystem::create_directories(apps);
    auto entry = [&](const std::string& file, const std::string& name, const std::string& command) {
      std::ofstream(apps + "/" + file) << "[Desktop Entry]\nType=Application\nName=" << name
                                       << "\nExec=true\nX-Tarnwick-Embed=" << command << "\n";
    };
    entry("a-xterm.desktop", "A Terminal", "xterm -into %w -e /bin/sh");
    entry("b-missing.desktop", "B Missing", "/nonexistent/tarnwick-object -into %w");
    entry("c-sleeper.desktop", "C Sleeper", "sleep %w");
    entry("d-karvex.desktop", "D Tarnwick", std::string(TARNWICK_BIN_DIR) + "/karvex -Embedding -into %w");
    s_.prefix = {"dbus-run-session", "--"};
    ASSERT_TRUE(s_.Start(display_.name(), {}, {"XDG_DATA_DIRS=" + s_.dir().path() + "/xdg", "SHELL=/bin/sh"}));
    std::vector<std::string> w = s_.Windows("Tarnwick( - .*)?");
    ASSERT_FALSE(w.empty()) << s_.Stderr();
    main_ = w.front();
  }

  // Edit > Insert New Object, then the kind `down` rows below the first.
  void Insert(int down) {
    s_.Keys(main_, {"alt+e", "o"});
    std::vector<std::string> dialog = s_.Windows("Insert Object");
    ASSERT_FALSE(dialog.empty()) << "no Insert Object dialog; stderr:\n" << s_.Stderr();
    std::vector<std::string> keys(size_t(down), "Down");
    keys.push_back("Return");
    s_.Keys(dialog.front(), keys);
  }

  std::string main_;
};

TEST_F(KarvexContainer, AnInsertedXtermRunsInsideTheViewAndEscGivesTheKeysBack) {
  OpenPort(main_);
  // The menu bar's middle, where View, Settings and Utilities stand in the
  // main menu and nothing in the container's in-place menu (File, Edit, Help).
  const kt::Session::Geometry frame = s_.WindowGeometry(main_);
  auto middleOfMenuHasText = [&] {
    QImage img = s_.Screen();
    int dark = 0;
    for (int y = frame.y + 3; y < frame.y + 17; ++y)
      for (int x = frame.x + 100; x < frame.x + 250; ++x) dark += qGray(img.pixel(x, y)) < 100;
    return dark > 30;
  };
  EXPECT_TRUE(middleOfMenuHasText());
  Insert(0);
  uint32_t xterm = 0;
  ASSERT_TRUE(Eventually([&] {
    std::istringstream ids(s_.Xdo({"search", "--onlyvisible", "--class", "xterm"}));
    return bool(ids >> xterm);
  })) << "no xterm window; stderr:\n"
      << s_.Stderr();
  // Inside the main window, 200 x 200 at (10, 10) of the view.
  kt::Session::Geometry g = s_.WindowGeometry(std::to_string(xterm));
  EXPECT_EQ(g.width, 200);
  EXPECT_EQ(g.height, 200);
  uint32_t top = xterm;
  while (x_->Parent(top) && x_->Parent(top) != x_->Parent(uint32_t(std::stoul(main_)))) top = x_->Parent(top);
  EXPECT_EQ(top, uint32_t(std::stoul(main_))) << "the xterm is not inside the terminal's window";
  QImage shot = s_.Screen();
  // The view's top-left is the terminal's black screen's; the xterm (white) is 10 pixels in.
  EXPECT_EQ(shot.pixel(g.x - 1, g.y + 100) & 0xFFFFFF, 0u) << "the terminal left of the object";
  EXPECT_EQ(shot.pixel(g.x + 100, g.y + 190) & 0xFFFFFF, 0xFFFFFFu) << "the object's window";
  EXPECT_TRUE(Eventually([&] { return !middleOfMenuHasText(); })) << "the frame does not show the in-place menu";
  s_.Shot("inserted_xterm");
  const pid_t xtermPid = x_->Pid(xterm);
  ASSERT_GT(xtermPid, 0);

  // Keys go to the xterm while it is active.
  const std::string marker = s_.dir().path() + "/typed-in-xterm";
  s_.Xdo({"type", "--delay", "20", "touch " + marker});
  s_.Xdo({"key", "Return"});
  EXPECT_TRUE(Eventually([&] { return std::filesystem::exists(marker); })) << "keys did not reach the xterm";
  EXPECT_EQ(line_.ReadUntil("touch", 300).find("touch"), std::string::npos) << "keys reached the line instead";

  // Esc closes it and gives the keys back to the terminal.
  s_.Xdo({"key", "Escape"});
  EXPECT_TRUE(Eventually([&] { return Ended(xtermPid); })) << "the xterm went on running";
  EXPECT_TRUE(Eventually([&] { return middleOfMenuHasText(); })) << "the main menu did not come back";
  s_.Shot("inserted_xterm_closed");
  s_.Type(main_, "zz");
  EXPECT_NE(line_.ReadUntil("zz").find("zz"), std::string::npos) << "keys did not come back to the terminal";
}

// The share of pixels of the rectangle at (x, y) that are the same in both pictures.
double SameShare(const QImage& a, const QImage& b, int x, int y, int width, int height) {
  int same = 0;
  for (int row = y; row < y + height; ++row)
    for (int col = x; col < x + width; ++col) same += a.pixel(col, row) == b.pixel(col, row);
  return double(same) / double(width * height);
}

// Closed, the object stays where it ran as the picture it last showed; a
// double click on that picture starts its program again in the same place,
// with the keyboard.
TEST_F(KarvexContainer, AClosedObjectShowsItsPictureAndADoubleClickStartsItAgain) {
  auto visibleXterm = [&] {
    uint32_t id = 0;
    std::istringstream ids(s_.Xdo({"search", "--onlyvisible", "--class", "xterm"}));
    ids >> id;
    return id;
  };
  OpenPort(main_);
  Insert(0);
  uint32_t xterm = 0;
  ASSERT_TRUE(Eventually([&] { return (xterm = visibleXterm()) != 0; })) << "no xterm window; stderr:\n" << s_.Stderr();
  const kt::Session::Geometry g = s_.WindowGeometry(std::to_string(xterm));
  ASSERT_EQ(g.width, 200);
  const pid_t first = x_->Pid(xterm);
  ASSERT_GT(first, 0);
  // Something of its own on its screen, so that its picture is told from any other.
  const std::string marker = s_.dir().path() + "/first-run";
  s_.Xdo({"type", "--delay", "20", "echo picture; touch " + marker});
  s_.Xdo({"key", "Return"});
  ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(marker); })) << "keys did not reach the xterm";
  QImage running;
  // The xterm has drawn the echo once two looks a moment apart agree.
  ASSERT_TRUE(Eventually([&] {
    QImage before = s_.Screen();
    Pause(200);
    running = s_.Screen();
    return SameShare(before, running, g.x, g.y, g.width, g.height) == 1.0;
  }));

  s_.Xdo({"key", "Escape"});
  ASSERT_TRUE(Eventually([&] { return Ended(first); })) << "the xterm went on running";
  // Its picture, not the terminal's black screen, at its place.
  EXPECT_TRUE(Eventually([&] { return SameShare(running, s_.Screen(), g.x, g.y, g.width, g.height) > 0.95; }))
      << "the closed object's picture is not shown where it ran";
  s_.Shot("inserted_xterm_picture");
  s_.Type(main_, "zz");
  EXPECT_NE(line_.ReadUntil("zz").find("zz"), std::string::npos) << "keys did not come back to the terminal";

  // A double click, given again should a loaded machine have made two clicks of it.
  auto doubleClickUntil = [&](auto done) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      s_.Xdo({"mousemove", std::to_string(g.x + 100), std::to_string(g.y + 100), "click", "--repeat", "2", "--delay",
              "60", "1"});
      if (Eventually(done, 10000)) return true;
    }
    return false;
  };
  uint32_t again = 0;
  ASSERT_TRUE(doubleClickUntil([&] { return (again = visibleXterm()) != 0 && x_->Pid(again) != first; }))
      << "the double click did not start the object again; stderr:\n"
      << s_.Stderr();
  const kt::Session::Geometry g2 = s_.WindowGeometry(std::to_string(again));
  EXPECT_EQ(g2.x, g.x);
  EXPECT_EQ(g2.y, g.y);
  EXPECT_EQ(g2.width, 200);
  EXPECT_EQ(g2.height, 200);
  const std::string second = s_.dir().path() + "/second-run";
  s_.Xdo({"type", "--delay", "20", "touch " + second});
  s_.Xdo({"key", "Return"});
  EXPECT_TRUE(Eventually([&] { return std::filesystem::exists(second); })) << "keys did not reach the new xterm";
  s_.Shot("inserted_xterm_again");
  const pid_t secondPid = x_->Pid(again);

  // A click on the terminal beside it takes its user interface away: the
  // object is hidden, not ended, its picture stands in for it, and the keys
  // (typed with no window chosen) go to the line.
  const QImage active = s_.Screen();
  s_.Xdo({"mousemove", std::to_string(g.x + 400), std::to_string(g.y + 100), "click", "1"});
  EXPECT_TRUE(Eventually([&] { return visibleXterm() == 0; })) << "the object was not hidden";
  EXPECT_FALSE(Ended(secondPid)) << "deactivating the object ended it";
  EXPECT_GT(SameShare(active, s_.Screen(), g.x, g.y, g.width, g.height), 0.95) << "no picture in its place";
  s_.Shot("inserted_xterm_hidden");
  s_.Xdo({"type", "--delay", "20", "yy"});
  EXPECT_NE(line_.ReadUntil("yy").find("yy"), std::string::npos) << "the click did not give the keys back";
  // Shown again, it is the same program.
  EXPECT_TRUE(doubleClickUntil([&] { return visibleXterm() == again; })) << "the hidden object was not shown again";
  s_.Xdo({"key", "Escape"});
  EXPECT_TRUE(Eventually([&] { return Ended(secondPid); }));
}

// An object that makes itself another size (karvex in place, its resize bar
// dragged by the corner) gets it: its place in the view grows, and it is
// fitted to that.
TEST_F(KarvexContainer, AnObjectThatAsksForAnotherSizeGetsIt) {
  Insert(3);
  uint32_t inner = 0;
  kt::Session::Geometry g{};
  ASSERT_TRUE(Eventually([&] {
    std::istringstream ids(s_.Xdo({"search", "--onlyvisible", "--class", "karvex"}));
    for (uint32_t id; ids >> id;)
      if (id != uint32_t(std::stoul(main_)) && (g = s_.WindowGeometry(std::to_string(id))).width == 200) inner = id;
    return inner != 0;
  })) << "no karvex inside the terminal; stderr:\n"
      << s_.Stderr();
  ASSERT_EQ(g.height, 200);
  // The inner frame's resize bar is its bottom 6 rows; its right end is the corner.
  ASSERT_TRUE(Eventually([&] { return (s_.Screen().pixel(g.x + 195, g.y + 197) & 0xFFFFFF) != 0; }));
  s_.Xdo({"mousemove", std::to_string(g.x + 195), std::to_string(g.y + 197), "mousedown", "1"});
  for (int step = 1; step <= 5; ++step)
    s_.Xdo({"mousemove", std::to_string(g.x + 195 + 30 * step), std::to_string(g.y + 197 + 20 * step)});
  s_.Xdo({"mouseup", "1"});
  EXPECT_TRUE(Eventually([&] {
    kt::Session::Geometry now = s_.WindowGeometry(std::to_string(inner));
    return now.x == g.x && now.y == g.y && now.width == 350 && now.height == 300;
  })) << "the object did not get the size it asked for";
  // Its resize bar runs along the whole new bottom edge.
  EXPECT_TRUE(Eventually([&] {
    QImage img = s_.Screen();
    int dark = 0;
    for (int x = g.x + 250; x < g.x + 345; ++x) dark += (img.pixel(x, g.y + 297) & 0xFFFFFF) == 0x606060;
    return dark > 10;
  })) << "the object's resize bar was not drawn along its new width";
  s_.Shot("inserted_karvex_resized");
  const pid_t innerPid = x_->Pid(inner);
  s_.Xdo({"key", "Escape"});
  EXPECT_TRUE(Eventually([&] { return Ended(innerPid); }));
}

// A kind whose program is missing, or one that never brings a window, gives
// string 102; nothing of it stays running.
TEST_F(KarvexContainer, AnObjectThatCannotBeMadeGivesString102AndLeavesNothing) {
  const pid_t karvex = x_->Pid(uint32_t(std::stoul(main_)));
  ASSERT_GT(karvex, 0);
  for (int row : {1, 2}) {
    Insert(row);
    if (row == 2) {
      EXPECT_TRUE(Eventually([&] { return !ChildrenNamed(karvex, "sleep").empty(); }, 3000));
    }
    std::vector<std::string> boxes;
    ASSERT_TRUE(Eventually([&] { return (boxes = s_.Windows("Tarnwick( - .*)?", 2, 0)).size() == 2; }, 12000))
        << "no message box for row " << row;
    s_.Shot(row == 1 ? "insert_missing_program" : "insert_no_window");
    EXPECT_TRUE(ChildrenNamed(karvex, "sleep").empty()) << "the program was left running";
    for (const std::string& b : boxes)
      if (b != main_) s_.Keys(b, {"Return"});
    EXPECT_TRUE(Eventually([&] { return s_.Windows("Tarnwick( - .*)?", 2, 0).size() == 1; }));
  }
}

// tabbed ending without a word (killed): its window goes, and karvex inside
// it closes the port and ends too.
TEST_F(KarvexEmbedded, WhenTabbedIsKilledKarvexEndsWithThePortClosed) {
  s_.prefix = {"dbus-run-session", "--", "tabbed", "-c"};
  ASSERT_TRUE(s_.Start(display_.name(), {"-Embedding", "-into"}));
  uint32_t frame = 0;
  ASSERT_TRUE(Eventually([&] {
    std::istringstream ids(s_.Xdo({"search", "--onlyvisible", "--class", "tabbed"}));
    for (uint32_t id; ids >> id;)
      for (uint32_t child : x_->Children(id))
        if (x_->Viewable(child)) frame = child;
    return frame != 0;
  })) << s_.Stderr();
  const pid_t karvex = x_->Pid(frame);
  ASSERT_GT(karvex, 0);
  OpenPort(std::to_string(frame));
  std::vector<pid_t> tabbed = ChildrenNamed(s_.pid(), "tabbed");
  ASSERT_EQ(tabbed.size(), 1u);
  kill(tabbed.front(), SIGKILL);
  ExpectEndWithThePortClosed(karvex);
}

}   // namespace
