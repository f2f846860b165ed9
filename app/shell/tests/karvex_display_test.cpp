// karvex as a user sees it on an X server, driven with real keys and mouse
// actions (xdotool): the main window, its menus, tool bar and status bar, the
// size lock, and the menu commands against a pseudo-terminal on COM1.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/shell/tests/display_session.h"

namespace {

using kt::Pause;

// What the clipboard holds once it has changed from `before`, or after 5 s of
// waiting (a loaded machine takes its time over a copy).
template <class Session>
std::string ClipboardAfter(Session& s, const std::string& before) {
  std::string now;
  for (int i = 0; i < 50; ++i) {
    now = s.ClipboardText();
    if (now != before) break;
    Pause(100);
  }
  return now;
}

// Waits until done() holds, up to timeoutMs; whether it did.
template <class F>
bool Eventually(F done, int timeoutMs = 5000) {
  for (int waited = 0; !done(); waited += 100) {
    if (waited >= timeoutMs) return false;
    Pause(100);
  }
  return true;
}

// Whether the process has the file open.
bool HoldsOpen(pid_t pid, const std::string& path) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code ignored;
    if (std::filesystem::read_symlink(e.path(), ignored) == path) return true;
  }
  return false;
}

// The terminal's screen on the picture: the rows and columns that are mostly
// black (menu and tool-bar labels are black too, but short).
struct Box {
  int left = -1, top = -1, right = -1, bottom = -1;
};

Box BlackBox(const QImage& img) {
  constexpr int kLong = 200;
  auto black = [&](int x, int y) { return (img.pixel(x, y) & 0xFFFFFF) == 0; };
  Box b;
  for (int y = 0; y < img.height(); ++y) {
    int run = 0, best = 0, bestEnd = 0;
    for (int x = 0; x < img.width(); ++x) {
      run = black(x, y) ? run + 1 : 0;
      if (run > best) best = run, bestEnd = x + 1;
    }
    if (best < kLong) continue;
    if (b.top < 0) b.top = y, b.left = bestEnd - best, b.right = bestEnd;
    b.left = std::min(b.left, bestEnd - best);
    b.right = std::max(b.right, bestEnd);
    b.bottom = y + 1;
  }
  return b;
}

// Pixels that are not black in the terminal's first rows: its text.
int LitPixels(const QImage& img, const Box& term, int rows) {
  int bottom = term.top + (term.bottom - term.top) * rows / 25, n = 0;
  for (int y = term.top; y < bottom && y < img.height(); ++y)
    for (int x = term.left; x < term.right && x < img.width(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) != 0;
  return n;
}

std::string FileText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class KarvexOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!display_.Start(&why)) GTEST_SKIP() << why;
  }

  // Starts karvex and waits for its main window.
  std::string StartMain(const std::vector<std::string>& args = {}) {
    EXPECT_TRUE(s_.Start(display_.name(), args));
    auto windows = s_.Windows("Tarnwick( - .*)?");
    if (windows.empty()) {
      ADD_FAILURE() << "no main window; stderr:\n" << s_.Stderr();
      return "";
    }
    EXPECT_TRUE(Eventually([&] {
      Box b = BlackBox(s_.Screen());
      return b.right - b.left > 300;
    })) << "the terminal was not painted";
    return windows.front();
  }

  // Starts karvex in an emulation and opens the port with Settings > Open Port
  // (with the keyboard, before Alt belongs to the line); the main window, or
  // empty when either failed.
  std::string StartWithPortOpen(const char* emulation) {
    s_.dir().Write("settings.ini", kt::SettingsText({{"Emulate", emulation}}));
    std::string main = StartMain();
    if (main.empty()) return main;
    s_.Keys(main, {"alt+s", "Return"});
    std::string sent = s_.line().Read(5, 5000);
    if (sent == "ATZ\n\r") return main;
    ADD_FAILURE() << "the port did not open: " << tt::Quote(sent);
    return "";
  }

  // Where a window is on the screen; xdotool counts a window manager's frame
  // twice, xwininfo does not.
  kt::Session::Geometry Placed(const std::string& window) {
    kt::Session::Geometry g;
    std::istringstream info(kt::RunProgram({"xwininfo", "-id", window}, {"DISPLAY=" + display_.name()}));
    for (std::string l; std::getline(info, l);) {
      auto value = [&](const char* key, int* v) {
        if (size_t at = l.find(key); at != std::string::npos) *v = std::atoi(l.c_str() + at + strlen(key));
      };
      value("Absolute upper-left X:", &g.x);
      value("Absolute upper-left Y:", &g.y);
      value("Width:", &g.width);
      value("Height:", &g.height);
    }
    return g;
  }

  kt::VirtualDisplay display_;
  kt::Session s_;
};

// Under a window manager, as a desktop runs it.
class KarvexUnderWindowManager : public KarvexOnDisplay {
 protected:
  void SetUp() override {
    std::string why;
    if (!display_.Start(&why, "openbox")) GTEST_SKIP() << why;
  }
};

TEST_F(KarvexOnDisplay, MainWindowMenusAndTheSizeLock) {
  std::string main = StartMain();
  ASSERT_FALSE(main.empty());
  s_.Shot("main_window");
  auto g = s_.WindowGeometry(main);
  Box term = BlackBox(s_.Screen());
  ASSERT_GT(term.right - term.left, 300) << "no terminal on the screen";
  // The frame is fitted to the control: the terminal fills the window's width.
  EXPECT_EQ(term.left, g.x);
  EXPECT_EQ(term.right - term.left, g.width);
  // The tool bar's pictures above the terminal and the status bar's texts
  // below it: colours that are neither the terminal's black nor white.
  QImage screen = s_.Screen();
  auto drawnIn = [&](int top, int bottom, bool coloured) {
    for (int y = std::max(0, top); y < bottom && y < screen.height(); ++y)
      for (int x = term.left; x < term.right; ++x) {
        QRgb p = screen.pixel(x, y);
        bool grey = qRed(p) == qGreen(p) && qGreen(p) == qBlue(p);
        if (coloured ? !grey : (p & 0xFFFFFF) != 0 && (p & 0xFFFFFF) != 0xFFFFFF) return true;
      }
    return false;
  };
  // The menu bar is grey; only the tool bar's pictures have colours.
  EXPECT_TRUE(drawnIn(term.top - 24, term.top - 1, true)) << "no tool bar right above the terminal";
  EXPECT_TRUE(drawnIn(term.bottom + 9, term.bottom + 30, false)) << "no status bar below the terminal";

  // Topmost: the window asks the window manager to keep it above the others.
  EXPECT_NE(kt::RunProgram({"xprop", "-id", main, "_NET_WM_STATE"}, {"DISPLAY=" + display_.name()})
                .find("_NET_WM_STATE_ABOVE"),
            std::string::npos);

  // Each menu opened with its access key, shown, then closed.
  for (const char* m : {"f", "e", "v", "s", "u", "h"}) {
    s_.Keys(main, {std::string("alt+") + m});
    Pause(300);
    s_.Shot(std::string("menu_") + m);
    s_.Keys(main, {"Escape", "Escape"});
  }
  s_.Keys(main, {"alt+s", "p"});   // the Preferences submenu
  Pause(300);
  s_.Shot("menu_s_preferences");
  s_.Keys(main, {"Escape", "Escape", "Escape"});

  // Larger snaps back to the control's size; smaller stays.
  s_.Xdo({"windowsize", main, std::to_string(g.width + 120), std::to_string(g.height + 90)});
  Eventually([&] { return s_.WindowGeometry(main).width == g.width; });
  auto back = s_.WindowGeometry(main);
  EXPECT_EQ(back.width, g.width);
  EXPECT_EQ(back.height, g.height);
  s_.Xdo({"windowsize", main, std::to_string(g.width - 100), std::to_string(g.height - 80)});
  Pause(800);   // time enough to snap back, if it did
  auto smaller = s_.WindowGeometry(main);
  EXPECT_EQ(smaller.width, g.width - 100);
  EXPECT_EQ(smaller.height, g.height - 80);
  s_.Shot("main_window_smaller");
  EXPECT_TRUE(s_.Alive());
}

TEST_F(KarvexOnDisplay, MenuCommandsWithKeysAndMouse) {
  std::string main = StartMain();
  ASSERT_FALSE(main.empty());
  tt::PtyPair& line = s_.line();

  // Settings > Open Port: the modem initialisation string, LF, then CR.
  s_.Keys(main, {"alt+s", "Return"});   // its first item
  EXPECT_EQ(line.Read(5, 5000), "ATZ\n\r");

  // What the host writes shows on the screen (the cursor alone lights one cell).
  Box shown = BlackBox(s_.Screen());
  line.Write("\x1b[2J\x1b[Hhello world\r\nsecond row\r\n");
  EXPECT_TRUE(Eventually([&] { return LitPixels(s_.Screen(), shown, 2) > 250; })) << "the text did not show";

  // File > Log: a file dialog, then capture; Log again stops it without asking.
  std::string log = s_.dir().path() + "/session.log";
  s_.Keys(main, {"alt+f", "l"});
  auto dialogs = s_.Windows("Open", 1, 5000);
  ASSERT_EQ(dialogs.size(), 1u) << "no file dialog";
  s_.Shot("log_file_dialog");
  s_.Type(dialogs[0], log);
  s_.Keys(dialogs[0], {"Return"});
  ASSERT_TRUE(Eventually([&] { return HoldsOpen(s_.pid(), log); })) << "capture did not start";
  line.Write("captured text\r\n");
  EXPECT_TRUE(Eventually([&] { return FileText(log).find("captured text") != std::string::npos; }));
  s_.Keys(main, {"alt+f", "l"});
  EXPECT_TRUE(Eventually([&] { return !HoldsOpen(s_.pid(), log); })) << "capture did not stop";
  EXPECT_TRUE(s_.Windows("Open", 1, 0).empty()) << "the second Log asked for a file";
  line.Write("after the log\r\n");
  Pause(600);
  std::string logged = FileText(log);
  EXPECT_NE(logged.find("captured text"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("after the log"), std::string::npos) << logged;

  // View > Scroll Bar: a scroll-back bar, the frame re-fitted around it; again: gone.
  auto before = s_.WindowGeometry(main);
  s_.Keys(main, {"alt+v", "Return"});
  EXPECT_TRUE(Eventually([&] { return s_.WindowGeometry(main).width > before.width; })) << "not re-fitted";
  s_.Shot("scroll_bar_on");
  s_.Keys(main, {"alt+v", "Return"});
  Eventually([&] { return s_.WindowGeometry(main).width == before.width; });
  EXPECT_EQ(s_.WindowGeometry(main).width, before.width);

  // A mouse selection of "hello", then Edit > Copy.
  Box term = BlackBox(s_.Screen());
  ASSERT_GT(term.right, term.left);
  double cellW = (term.right - term.left) / 80.0, cellH = (term.bottom - term.top) / 25.0;
  auto at = [&](double col, double row) {
    return std::vector<std::string>{std::to_string(int(term.left + col * cellW)),
                                    std::to_string(int(term.top + row * cellH))};
  };
  auto from = at(0.3, 0.5), to = at(4.6, 0.5);   // the middle of the last letter
  s_.Xdo({"mousemove", from[0], from[1]});
  s_.Xdo({"mousedown", "1"});
  s_.Xdo({"mousemove", at(2.5, 0.5)[0], to[1]});
  s_.Xdo({"mousemove", to[0], to[1]});
  s_.Xdo({"mouseup", "1"});
  Pause(300);
  s_.Shot("selection");
  const std::string beforeCopy = s_.ClipboardText();
  s_.Keys(main, {"alt+e", "c"});
  EXPECT_EQ(ClipboardAfter(s_, beforeCopy), "hello");

  // Edit > Copy Entire Buffer: every screen row, on the desktop with LF.
  s_.Keys(main, {"ctrl+b"});
  std::string buffer = ClipboardAfter(s_, "hello");
  EXPECT_EQ(buffer.substr(0, 23), "hello world\nsecond row\n");
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), '\n'), 25);

  // Edit > Paste sends the clipboard's text to the port.
  line.Drain(200);
  s_.SetClipboardText("echo pasted");
  ASSERT_EQ(s_.ClipboardText(), "echo pasted");
  s_.Keys(main, {"alt+e", "p"});
  EXPECT_EQ(line.Read(11, 5000), "echo pasted");
  // Ctrl+V is the same command and types nothing itself: no ^V behind the text.
  s_.SetClipboardText("ls -l");
  ASSERT_EQ(s_.ClipboardText(), "ls -l");
  // Another program's text is only asked about, not fetched, each time the
  // menus and buttons are brought up to date (here after every mouse move).
  int fetched = s_.ClipboardRequests();
  for (int i = 0; i < 30; ++i) {
    auto p = at(10 + i, 3.5 + (i % 2));
    s_.Xdo({"mousemove", p[0], p[1]});
  }
  Pause(300);
  EXPECT_LE(s_.ClipboardRequests() - fetched, 2);
  s_.Keys(main, {"ctrl+v"});
  EXPECT_EQ(line.Read(5, 5000), "ls -l");
  EXPECT_EQ(line.Drain(500), "");

  // Utilities > Dialer does nothing: no window, nothing sent.
  s_.Keys(main, {"alt+u", "Up", "Return"});
  Pause(500);
  EXPECT_EQ(s_.Windows("Tarnwick( - .*)?", 2, 0).size(), 1u);
  EXPECT_EQ(line.Drain(300), "");

  // Ctrl+N runs the initial update again: a larger font from the settings
  // file, and the frame follows the control.
  auto g = s_.WindowGeometry(main);
  s_.dir().Write("settings.ini", kt::SettingsText({{"Size", "16"}}));
  s_.Keys(main, {"ctrl+n"});
  Eventually([&] { return s_.WindowGeometry(main).width > g.width; });
  auto bigger = s_.WindowGeometry(main);
  EXPECT_GT(bigger.width, g.width);
  EXPECT_GT(bigger.height, g.height);
  EXPECT_TRUE(s_.Windows("Open", 1, 0).empty()) << "Ctrl+N asked for a log file";

  // Help > About with the mouse: a click on the menu's title, the last one at
  // the right end of the menu bar, then on its last item: dialog 100.
  auto click = [&](int x, int y) {
    s_.Xdo({"mousemove", std::to_string(x), std::to_string(y)});
    Pause(100);
    s_.Xdo({"click", "1"});
    Pause(400);
  };
  auto frame = s_.WindowGeometry(main);
  QImage closed = s_.Screen();
  int helpRight = -1;
  for (int x = frame.x + frame.width - 1; x > frame.x && helpRight < 0; --x)
    for (int y = frame.y; y < frame.y + 18; ++y)
      if (qGray(closed.pixel(x, y)) < 96) {
        helpRight = x;
        break;
      }
  ASSERT_GT(helpRight, frame.x + frame.width - 60) << "no Help title at the right of the menu bar";
  click(helpRight - 10, frame.y + 9);
  // The menu drops down under its title (the terminal's blinking cursor, far
  // to the left, changes pixels too).
  Box popup;
  int lastBottom = -1;   // drawn whole once two pictures agree
  Eventually([&] {
    QImage opened = s_.Screen();
    lastBottom = popup.bottom;
    popup = Box{};
    for (int y = frame.y + 20; y < opened.height(); ++y)
      for (int x = helpRight - 40; x < opened.width(); ++x)
        if (opened.pixel(x, y) != closed.pixel(x, y)) {
          if (popup.top < 0) popup.top = y, popup.left = popup.right = x;
          popup.left = std::min(popup.left, x);
          popup.right = std::max(popup.right, x + 1);
          popup.bottom = y + 1;
        }
    return popup.bottom - popup.top > 40 && popup.bottom == lastBottom;
  });
  ASSERT_GT(popup.bottom - popup.top, 40) << "the Help menu did not open";
  s_.Shot("menu_h_mouse");
  click((popup.left + popup.right) / 2, popup.bottom - 8);
  auto about = s_.Windows("Tarnwick( - .*)?", 2, 5000);
  ASSERT_EQ(about.size(), 2u) << "no About box";
  s_.Shot("about_box");
  std::string box = about[0] == main ? about[1] : about[0];
  // The dialog colour behind its texts too: grey, not the black of a label
  // that paints no background of its own.
  {
    auto a = s_.WindowGeometry(box);
    QImage shot = s_.Screen();
    int grey = 0, black = 0, all = 0;
    for (int y = a.y; y < a.y + a.height && y < shot.height(); ++y)
      for (int x = a.x; x < a.x + a.width && x < shot.width(); ++x, ++all) {
        QRgb p = shot.pixel(x, y) & 0xFFFFFF;
        grey += p == 0xC0C0C0;
        black += p == 0;
      }
    ASSERT_GT(all, 0);
    EXPECT_GT(grey * 10, all * 7) << grey << " of " << all << " pixels grey";
    EXPECT_LT(black * 20, all) << black << " of " << all << " pixels black";
  }
  s_.Keys(box, {"Return"});
  EXPECT_TRUE(Eventually([&] { return s_.Windows("Tarnwick( - .*)?", 2, 0).size() == 1; })) << "the box stayed";

  // The tool bar's About button, the one before the last picture: the box again.
  QImage bar = s_.Screen();
  int barY = BlackBox(bar).top - 12;
  QRgb plain = bar.pixel(frame.x + frame.width - 4, barY);
  std::vector<std::pair<int, int>> pictures;   // [first, last] columns of each
  for (int x = frame.x, start = -1; x <= frame.x + frame.width; ++x) {
    bool drawn = false;
    for (int y = barY - 7; y <= barY + 7 && x < frame.x + frame.width; ++y) drawn |= bar.pixel(x, y) != plain;
    if (drawn && start < 0) start = x;
    if (!drawn && start >= 0) {
      if (x - start >= 8) pictures.emplace_back(start, x - 1);
      start = -1;
    }
  }
  ASSERT_GE(pictures.size(), 6u) << "no tool-bar pictures";
  auto [first, last] = pictures[pictures.size() - 2];
  click((first + last) / 2, barY);
  about = s_.Windows("Tarnwick( - .*)?", 2, 5000);
  ASSERT_EQ(about.size(), 2u) << "the tool bar's About button showed no box";
  box = about[0] == main ? about[1] : about[0];
  s_.Keys(box, {"Return"});
  EXPECT_TRUE(Eventually([&] { return s_.Windows("Tarnwick( - .*)?", 2, 0).size() == 1; })) << "the box stayed";
  EXPECT_TRUE(s_.Alive());
}

// What each key sends, read at the far end of the line: VT100 keeps table 2's
// accelerators, a VT220 (Emulation 5) leaves every key to the line.
struct KeyRow {
  const char* key;     // xdotool's name
  const char* vt100;   // null: not pressed there (it opens a dialog, the help or a menu)
  const char* vt220;
};

const KeyRow kKeyRows[] = {
    {"a", "a", "a"},
    {"ctrl+b", "", "\x02"},        // Copy Entire Buffer in table 2
    {"ctrl+n", nullptr, "\x0e"},   // File New
    {"ctrl+o", nullptr, "\x0f"},   // File Open
    {"ctrl+p", nullptr, "\x10"},
    {"ctrl+s", nullptr, "\x13"},
    {"ctrl+v", nullptr, "\x16"},   // Paste
    {"ctrl+x", "", "\x18"},        // Cut
    {"F1", nullptr, "\x1bOP"},
    {"F6", "", "\x1b[17~"},
    {"shift+F6", "", "\x1b[17;2~"},
    {"shift+Delete", "", "\x1b[3;2~"},
    {"alt+BackSpace", "", "\x1b\x08"},
    {"alt+x", "", "\x1bx"},
    {"alt+f", nullptr,
     "\x1b"
     "f"},   // the File menu's access key in VT100
    {"shift+Tab", "\t", "\x1b[Z"},
    {"ctrl+Left", "\x1b[D", "\x1b[1;5D"},
    {"ctrl+Up", "\x1b[A", "\x1b[1;5A"},
    {"alt+Right", "\x1b[C", "\x1b[1;3C"},
    {"shift+F2", "\x1bOQ", "\x1b[1;2Q"},
    {"udiaeresis", "\xfc", "\xc3\xbc"},
    {"EuroSign", "\x80", "\xe2\x82\xac"},
    {"Greek_omega", nullptr, "\xcf\x89"},      // none of the 8-bit set has it
    {"U1F600", nullptr, "\xf0\x9f\x98\x80"},   // past the 16 bits of a word parameter
};

TEST_F(KarvexOnDisplay, EveryKeySendsWhatItsEmulationSays) {
  for (const char* emulation : {"4", "5"}) {
    SCOPED_TRACE(std::string("Emulation ") + emulation);
    std::string main = StartWithPortOpen(emulation);
    ASSERT_FALSE(main.empty());
    tt::PtyPair& line = s_.line();
    line.Drain(300);
    const bool vt220 = emulation[0] == '5';
    for (const KeyRow& k : kKeyRows) {
      const char* want = vt220 ? k.vt220 : k.vt100;
      if (!want) continue;
      SCOPED_TRACE(k.key);
      s_.Keys(main, {k.key, "asciitilde"});   // the tilde ends what the key sent
      std::string got;
      for (int i = 0; i < 40 && (got.empty() || got.back() != '~'); ++i) got += line.Read(1, 100);
      ASSERT_FALSE(got.empty()) << "the marker never arrived";
      ASSERT_EQ(got.back(), '~') << tt::Quote(got);
      got.pop_back();
      EXPECT_EQ(tt::Quote(got), tt::Quote(want));
    }
    EXPECT_TRUE(s_.Windows("Open", 1, 0).empty()) << "a key opened a file dialog";
    s_.Shot(std::string("keys_emulation_") + emulation);
    s_.Stop();
  }
}

// Alt pressed and let go alone puts the keyboard on the menu bar with File
// highlighted and no menu open; Right goes along the bar to Help at the right
// end, Return opens it. Esc, in a menu or on the bar, and a click in the
// terminal give the keys back: what is typed next reaches the line (a bar that
// kept the keyboard took "s" and "o" as the access keys of Settings and Open Port).
TEST_F(KarvexUnderWindowManager, AltAloneHighlightsTheMenuBarAndEscGivesTheKeysBack) {
  for (const char* emulation : {"4", "5"}) {
    SCOPED_TRACE(std::string("Emulation ") + emulation);
    std::string main = StartWithPortOpen(emulation);
    ASSERT_FALSE(main.empty());
    tt::PtyPair& line = s_.line();
    line.Drain(300);
    s_.Xdo({"mousemove", "1270", "1010"});   // the pointer away from the menus
    const kt::Session::Geometry frame = Placed(main);
    // The program's menus that are open: its shown windows but the main one.
    auto popups = [&] {
      std::vector<kt::Session::Geometry> open;
      std::istringstream ids(s_.Xdo({"search", "--onlyvisible", "--pid", std::to_string(s_.pid())}));
      for (std::string id; ids >> id;)
        if (id != main) open.push_back(Placed(id));
      return open;
    };
    // The first and last columns of the menu bar filled with colour (the
    // highlighted title; the bar is grey with black texts, whose edges may
    // be tinted), -1 for none.
    auto highlight = [&] {
      QImage img = s_.Screen();
      std::pair<int, int> cols{-1, -1};
      for (int x = frame.x; x < frame.x + frame.width && x < img.width(); ++x) {
        int coloured = 0;
        for (int y = frame.y + 3; y < frame.y + 15 && y < img.height(); ++y) {
          QRgb p = img.pixel(x, y);
          coloured += std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) > 60;
        }
        if (coloured < 8) continue;
        if (cols.first < 0) cols.first = x;
        cols.second = x;
      }
      return cols;
    };
    auto fileLit = [&] {
      auto h = highlight();
      return h.first >= 0 && h.second < frame.x + 60;
    };
    // What typing "so" sends, read up to the tilde typed after it.
    auto typed = [&] {
      s_.Type(main, "so~");
      std::string got;
      for (int i = 0; i < 50 && (got.empty() || got.back() != '~'); ++i) got += line.Read(1, 100);
      if (!got.empty() && got.back() == '~') got.pop_back();
      return tt::Quote(got);
    };
    const std::string so = tt::Quote("so");

    ASSERT_EQ(highlight().first, -1) << "colour in the menu bar before Alt";
    s_.Keys(main, {"alt"});
    ASSERT_TRUE(Eventually(fileLit)) << "File is not highlighted";
    s_.Shot(std::string("alt_alone_") + emulation);
    EXPECT_TRUE(popups().empty()) << "Alt alone opened a menu";
    // Past Utilities, the last menu at the left, to Help at the right end.
    s_.Xdo({"key", "Right", "Right", "Right", "Right", "Right", "Right"});
    EXPECT_TRUE(Eventually([&] { return highlight().first > frame.x + frame.width - 60; }))
        << "Help is not highlighted";
    EXPECT_TRUE(popups().empty());
    s_.Xdo({"key", "Return"});
    ASSERT_TRUE(Eventually([&] { return popups().size() == 1; })) << "Return opened no menu";
    s_.Shot(std::string("alt_help_open_") + emulation);
    EXPECT_GT(popups().front().x, frame.x + frame.width / 2) << "not the Help menu";
    s_.Xdo({"key", "Escape"});
    ASSERT_TRUE(Eventually([&] { return popups().empty(); })) << "Esc left the menu open";
    EXPECT_EQ(typed(), so) << "after Esc in a menu";

    s_.Keys(main, {"alt"});
    ASSERT_TRUE(Eventually(fileLit));
    s_.Keys(main, {"Escape"});
    EXPECT_TRUE(Eventually([&] { return highlight().first < 0; })) << "Esc left the bar highlighted";
    EXPECT_EQ(typed(), so) << "after Esc on the bar";

    s_.Keys(main, {"alt"});
    ASSERT_TRUE(Eventually(fileLit));
    s_.Xdo({"mousemove", std::to_string(frame.x + frame.width / 2), std::to_string(frame.y + frame.height / 2)});
    s_.Xdo({"click", "1"});
    s_.Xdo({"mousemove", "1270", "1010"});
    EXPECT_TRUE(Eventually([&] { return highlight().first < 0; })) << "a click left the bar highlighted";
    EXPECT_EQ(typed(), so) << "after a click in the terminal";

    if (emulation[0] == '4') {   // Alt and a letter is the menus' there
      s_.Keys(main, {"alt+s"});
      ASSERT_TRUE(Eventually([&] { return popups().size() == 1; })) << "Alt+S opened no menu";
      s_.Xdo({"key", "Escape"});
      ASSERT_TRUE(Eventually([&] { return popups().empty(); }));
      EXPECT_EQ(typed(), so) << "after Esc in a menu opened with its access key";
    }
    EXPECT_TRUE(s_.Windows("Open", 1, 0).empty());
    s_.Stop();
  }
}

// The window manager's stacking, bottom first, as the decimal ids xdotool gives.
std::vector<std::string> Stacking(const std::string& display) {
  std::string text = kt::RunProgram({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"}, {"DISPLAY=" + display});
  std::vector<std::string> ids;
  for (size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2))
    ids.push_back(std::to_string(std::stoul(text.substr(at), nullptr, 16)));
  return ids;
}

// The window a window is transient for (decimal), empty for none.
std::string TransientFor(const std::string& display, const std::string& window) {
  std::string text = kt::RunProgram({"xprop", "-id", window, "WM_TRANSIENT_FOR"}, {"DISPLAY=" + display});
  size_t at = text.find("0x");
  return at == std::string::npos ? "" : std::to_string(std::stoul(text.substr(at), nullptr, 16));
}

// The boxes and dialogs stand over the frame, which stays on top of the
// others: the program's own are transient for it, and a second instance's box
// at start-up, with no window of its own yet, stays on top too.
TEST_F(KarvexUnderWindowManager, BoxesAreNeverHiddenBehindTheFrame) {
  std::string main = StartMain();
  ASSERT_FALSE(main.empty());
  auto above = [&](const std::string& box, const std::string& under) {
    return Eventually([&] {
      std::vector<std::string> order = Stacking(display_.name());
      auto b = std::find(order.begin(), order.end(), box), u = std::find(order.begin(), order.end(), under);
      return b != order.end() && u != order.end() && b > u;
    });
  };

  // Help > About: a dialog of the window layer.
  s_.Keys(main, {"alt+h", "a"});
  auto windows = s_.Windows("Tarnwick( - .*)?", 2, 5000);
  ASSERT_EQ(windows.size(), 2u) << "no About box";
  std::string about = windows[0] == main ? windows[1] : windows[0];
  EXPECT_EQ(TransientFor(display_.name(), about), main);
  EXPECT_TRUE(above(about, main)) << "the About box is behind the frame";
  s_.Shot("about_over_the_frame");
  s_.Keys(about, {"Return"});
  ASSERT_TRUE(Eventually([&] { return s_.Windows("Tarnwick( - .*)?", 2, 0).size() == 1; }));

  // File > Log into a folder that is not there: a message box.
  s_.Keys(main, {"alt+f", "l"});
  auto dialogs = s_.Windows("Open", 1, 5000);
  ASSERT_EQ(dialogs.size(), 1u) << "no file dialog";
  EXPECT_EQ(TransientFor(display_.name(), dialogs[0]), main);
  s_.Type(dialogs[0], s_.dir().path() + "/no/such/folder/x.log");
  s_.Keys(dialogs[0], {"Return"});
  auto boxes = s_.Windows("File Error", 1, 5000);
  ASSERT_EQ(boxes.size(), 1u) << "no File Error box";
  EXPECT_EQ(TransientFor(display_.name(), boxes[0]), main);
  EXPECT_TRUE(above(boxes[0], main)) << "the File Error box is behind the frame";
  s_.Keys(boxes[0], {"Return"});
  ASSERT_TRUE(Eventually([&] { return s_.Windows("File Error", 1, 0).empty(); }));

  // A second instance with a settings file that lacks every key, while the
  // first one's frame has the keyboard: its first File Error box is on top.
  s_.Keys(main, {"a"});
  kt::Session second;
  second.dir().Write("settings.ini", "");
  ASSERT_TRUE(second.Start(display_.name()));
  boxes = second.Windows("File Error", 1, 10000);
  ASSERT_FALSE(boxes.empty()) << "the second instance showed no box";
  EXPECT_TRUE(above(boxes[0], main)) << "the second instance's box is behind the first's frame";
  s_.Shot("second_instance_box");
  second.Stop();
  EXPECT_TRUE(s_.Alive());
}

// A drag puts the highlighted text on the PRIMARY selection and the middle
// button pastes it; the desktop's clipboard has UTF-8 with LF line ends, the
// line gets the text as typed.
TEST_F(KarvexOnDisplay, SelectionAndClipboardInTheDesktopsForm) {
  for (const char* emulation : {"4", "5"}) {
    SCOPED_TRACE(std::string("Emulation ") + emulation);
    std::string main = StartWithPortOpen(emulation);
    ASSERT_FALSE(main.empty());
    tt::PtyPair& line = s_.line();
    Box shown = BlackBox(s_.Screen());
    line.Write("\x1b[2J\x1b[Hfirst second third\r\nnext row\r\n");
    ASSERT_TRUE(Eventually([&] { return LitPixels(s_.Screen(), shown, 2) > 250; })) << "the text did not show";
    Box term = BlackBox(s_.Screen());
    const double cellW = (term.right - term.left) / 80.0, cellH = (term.bottom - term.top) / 25.0;
    auto at = [&](double col, double row) {
      return std::vector<std::string>{std::to_string(int(term.left + col * cellW)),
                                      std::to_string(int(term.top + row * cellH))};
    };
    // From "second" to the middle of the last letter of "next".
    s_.Xdo({"mousemove", at(6.5, 0.5)[0], at(6.5, 0.5)[1]});
    s_.Xdo({"mousedown", "1"});
    s_.Xdo({"mousemove", at(3.5, 1.5)[0], at(3.5, 1.5)[1]});
    s_.Xdo({"mouseup", "1"});
    Pause(300);
    s_.Shot(std::string("primary_selection_") + emulation);
    EXPECT_EQ(s_.ClipboardText("primary"), "second third\nnex");
    // Edit > Copy with its shortcut: the same text on the clipboard.
    s_.Keys(main, {emulation[0] == '5' ? "ctrl+shift+c" : "ctrl+Insert"});
    EXPECT_EQ(ClipboardAfter(s_, ""), "second third\nnex");

    line.Drain(200);
    s_.SetClipboardText("echo middle\nls", "primary");
    s_.Xdo({"mousemove", at(40, 10)[0], at(40, 10)[1]});
    s_.Xdo({"click", "2"});
    EXPECT_EQ(tt::Quote(line.Read(14, 5000)), tt::Quote("echo middle\rls"));
    // Paste from another program's clipboard: CR LF in VT100, as typed in a VT220.
    s_.SetClipboardText("a\nb");
    s_.Keys(main, {emulation[0] == '5' ? "shift+Insert" : "ctrl+v"});
    EXPECT_EQ(tt::Quote(line.Read(emulation[0] == '5' ? 3 : 4, 5000)),
              tt::Quote(emulation[0] == '5' ? "a\rb" : "a\r\nb"));
    s_.Stop();
  }
}

// View > Always on Top: on by default, off on request and so after a restart.
TEST_F(KarvexOnDisplay, AlwaysOnTopIsKept) {
  auto above = [&](const std::string& window) {
    return kt::RunProgram({"xprop", "-id", window, "_NET_WM_STATE"}, {"DISPLAY=" + display_.name()})
               .find("_NET_WM_STATE_ABOVE") != std::string::npos;
  };
  std::string main = StartMain();
  ASSERT_FALSE(main.empty());
  EXPECT_TRUE(above(main));
  s_.Keys(main, {"alt+v", "t"});   // View > Always on Top
  EXPECT_TRUE(Eventually([&] { return !above(main); })) << "still on top";
  EXPECT_NE(s_.dir().Read("settings.ini").find("AlwaysOnTop=FALSE"), std::string::npos);
  s_.Stop();
  main = StartMain();
  ASSERT_FALSE(main.empty());
  Pause(500);
  EXPECT_FALSE(above(main)) << "the choice was not kept";
}

// A program on the line that switches to 132 columns (DECCOLM, which win.ini
// allows) gets a window that shows the whole wider screen, and its 80 columns
// back in the window it had.
TEST_F(KarvexUnderWindowManager, TheWindowFollowsTheColumnMode) {
  s_.dir().Write("win.ini", "[ports]\nCOM1=" + s_.line().slavePath() + "\n[VT220]\nColumnMode=1\n");
  std::string main = StartWithPortOpen("5");
  ASSERT_FALSE(main.empty());
  tt::PtyPair& line = s_.line();
  // Where the cursor stops on the first row: the screen's last column.
  auto lastColumn = [&] {
    line.Drain(100);
    line.Write("\x1b[1;300H\x1b[6n");
    return tt::Quote(line.ReadUntil("R", 10000));
  };
  ASSERT_EQ(lastColumn(), tt::Quote("\x1b[1;80R"));
  const kt::Session::Geometry narrow = s_.WindowGeometry(main);
  const Box narrowTerm = BlackBox(s_.Screen());

  line.Write("\x1b[?3h");
  EXPECT_TRUE(Eventually([&] { return s_.WindowGeometry(main).width > narrow.width; }, 20000)) << "no wider window";
  EXPECT_EQ(lastColumn(), tt::Quote("\x1b[1;132R"));
  Box wideTerm;
  EXPECT_TRUE(Eventually(
      [&] {
        wideTerm = BlackBox(s_.Screen());
        return (wideTerm.right - wideTerm.left) * 80 == (narrowTerm.right - narrowTerm.left) * 132;
      },
      20000))
      << "the terminal shows " << wideTerm.right - wideTerm.left << " pixels of 132 columns, "
      << narrowTerm.right - narrowTerm.left << " of 80";
  const kt::Session::Geometry wide = s_.WindowGeometry(main);
  EXPECT_LE(wideTerm.right, wide.x + wide.width) << "the last column is inside the window";
  EXPECT_EQ(wide.height, narrow.height);
  s_.Shot("columns_132");

  line.Write("\x1b[?3l");
  EXPECT_TRUE(Eventually([&] { return s_.WindowGeometry(main).width == narrow.width; }, 20000))
      << "the window stays " << s_.WindowGeometry(main).width << " wide";
  EXPECT_EQ(lastColumn(), tt::Quote("\x1b[1;80R"));
}

}   // namespace
