// karvex in-process on Qt's offscreen platform: the main frame's menus, tool
// bar, status bar and size, and the view's commands chosen through the menu,
// with the port on a pseudo-terminal and the dialogs answered from a script.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/res/karvex_res.h"
#include "app/settings/settings.h"
#include "app/shell/factories.h"
#include "app/shell/mainfrm.h"
#include "app/shell/termapp.h"
#include "app/shell/termdoc.h"
#include "app/shell/termform.h"
#include "app/shell/tests/display_session.h"
#include "control/base/line_messages.h"
#include "platform/comm/comm.h"
#include "platform/framework/framework.h"
#include "platform/vbhost/host.h"
#include "platform/win/answers.h"
#include "platform/win/backend.h"
#include "platform/win/bars.h"
#include "platform/win/commdlg.h"
#include "platform/win/qt/qtbackend.h"
#include "platform/win/qt/qtbars.h"
#include "platform/win/qt/qtdialogs.h"
#include "platform/win/qt/qtprobe.h"
#include "platform/win/winhooks.h"
#include "tests/support/pty_pair.h"
#include "tests/support/qt_offscreen.h"
#include "tests/support/tstcon_driver.h"

namespace {

using namespace karvex;

struct Box {
  std::string caption, text;
};

// Runs the message loop for at least ms milliseconds. The do-while makes at least one pass, so
// messages already queued are handled even with ms at 0.
void Pump(int ms = 50) {
  // The end tick may wrap past 32 bits, so the loop tests the signed difference and not which tick
  // is larger. Starting at 0xFFFFFFF0 with ms 50, end is 0x22; at tick 0xFFFFFFF8 the difference
  // is 0x2A, 42 ms left, and the loop goes on.
  uint32_t end = GetTickCount() + uint32_t(ms);
  MSG m;
  do {
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      // The application sees a message first, as in the framework's own loop. One that it consumes
      // must not be dispatched as well, or a key used as a shortcut would also reach the focused
      // window.
      if (CWinApp* app = GetApp(); app && app->PreTranslateMessage(&m)) continue;
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    win::CurrentBackend()->Wait(5);
  } while (int32_t(end - GetTickCount()) > 0);
}

class KarvexFrame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(tt::InstallOffscreenQt("karvex"));
    win::SetUnattended(true);
  }

  void SetUp() override {
    dir_.MapPort(1, line_.slavePath());
    dir_.Write("settings.ini", kt::SettingsText());
    setenv("TARNWICK_WINDIR", dir_.path().c_str(), 1);
    boxes_.clear();
    win::SetMessageBoxHook([this](HWND, const char* text, const char* caption, UINT) {
      boxes_.push_back({caption ? caption : "", text ? text : ""});
      return boxAnswer_;
    });
    Start({"karvex"});
  }

  // Runs the program's start-up with this command line.
  void Start(const std::vector<std::string>& args) {
    app_ = std::make_unique<CTermApp>();
    // The arguments go in before InitInstance, which is where start-up happens; args[0] is the
    // program name, as in argv.
    app_->m_args = args;
    ASSERT_TRUE(app_->InitInstance());
    // The casts yield null for a window of another type, so the assertions check the classes of
    // the frame and the view as well as their existence.
    frame_ = dynamic_cast<CMainFrame*>(app_->m_pMainWnd);
    ASSERT_NE(frame_, nullptr);
    view_ = dynamic_cast<CTerminalForm*>(frame_->GetActiveView());
    ASSERT_NE(view_, nullptr);
    ASSERT_NE(view_->m_pComm, nullptr);
    Pump();
  }

  // Ends the program in order: destroy the main window, let the resulting messages run while the
  // application object still exists, then ExitInstance, then delete it. The checks allow a second
  // call, or a call after a failed start. frame_ and view_ are not reset, so they must not be used
  // until Start has filled them again.
  void Stop() {
    if (app_ && app_->m_pMainWnd) app_->m_pMainWnd->DestroyWindow();
    Pump();
    if (app_) app_->ExitInstance();
    app_.reset();
  }

  // The hook stays in place until Stop is done, so boxes shown while closing are still caught.
  // Emptying the answers keeps unused ones from reaching the next test.
  void TearDown() override {
    Stop();
    win::SetMessageBoxHook(nullptr);
    win::SetAnswers({});
  }

  HMENU Menu() const { return ::GetMenu(frame_->m_hWnd); }
  bool Checked(UINT id) const { return GetMenuState(Menu(), id, MF_BYCOMMAND) & MF_CHECKED; }
  // Chooses an item as the user does; false when it is disabled.
  bool Choose(UINT id) {
    // The result says only that the item could be chosen, not that its command succeeded. It is
    // kept before pumping, which gives the command's queued work 100 ms to run before the test
    // looks at the outcome.
    bool ok = win::ChooseMenuCommand(frame_->m_hWnd, id);
    Pump(100);
    return ok;
  }
  // Boolean properties come back as numbers too: -1 for true and 0 for false, as with PortOpen and
  // AutoSize.
  int32_t Num(const char* name) { return view_->m_pComm->GetNumProperty(name); }
  // Joins caption and text as "caption: text", so that a whole list of boxes can be compared at
  // once and printed when an expectation fails.
  std::vector<std::string> Texts(const std::vector<Box>& boxes) {
    std::vector<std::string> out;
    for (const Box& b : boxes) out.push_back(b.caption + ": " + b.text);
    return out;
  }

  tt::WinDir dir_;
  tt::PtyPair line_;
  std::vector<Box> boxes_;
  int boxAnswer_ = IDOK;   // what every message box is answered with
  std::unique_ptr<CTermApp> app_;
  // Both pointers are borrowed, not owned; they are good from a successful Start until the next
  // Stop.
  CMainFrame* frame_ = nullptr;
  CTerminalForm* view_ = nullptr;
};

struct ExpectedItem {
  const char* text;
  UINT id;   // 0: a popup or a separator
  bool enabled;
};

TEST_F(KarvexFrame, MenusInOrderWithTheirStates) {
  SetClipboardText("");
  struct ExpectedMenu {
    const char* title;
    std::vector<ExpectedItem> items;
  };
  const std::vector<ExpectedMenu> menus = {
      // Each item shows the key that gives its command in accelerator table 2.
      {"&File",
       {{"&Log...", ID_FILE_LOG, true},
        {"&Receive...", ID_FILE_RECEIVE, true},
        {"&Send...", ID_FILE_SEND, true},
        {"&Timestamps in Log", ID_FILE_LOGSTAMPS, true},
        {"", 0, true},
        {"&Print...\tCtrl+P", ID_FILE_PRINT, true},
        {"Print Pre&view", ID_FILE_PRINT_PREVIEW, true},
        {"P&rint Setup...", ID_FILE_PRINT_SETUP, true},
        {"", 0, true},
        {"E&xit", ID_APP_EXIT, true}}},
      {"&Edit",
       {{"&Undo\tAlt+Backspace", ID_EDIT_UNDO, false},
        {"", 0, true},
        {"&Copy\tCtrl+Ins", ID_EDIT_COPY, true},
        {"&Paste\tCtrl+V", ID_EDIT_PASTE, false},
        {"Paste &Link", ID_EDIT_PASTELINK_DATA, false},
        {"", 0, true},
        {"Copy Entire &Buffer\tCtrl+B", ID_EDIT_COPYBUFFER, true},
        {"", 0, true},
        {"Send &Hex...", ID_EDIT_SENDHEX, true},
        {"", 0, true},
        {"Insert New &Object...", ID_OLE_INSERT_NEW, true}}},
      {"&View",
       {{"Scroll Bar", ID_VIEW_SCROLLBAR, true},
        {"Always on &Top", ID_VIEW_ALWAYSONTOP, true},
        {"&Hex", ID_VIEW_HEX, true},
        {"Time&stamps", ID_VIEW_TIMESTAMPS, true}}},
      {"&Settings",
       {{"Open Port", ID_SETTINGS_OPENPORT, true},
        {"Communication", ID_SETTINGS_COMMUNICATION, true},
        {"Prefrences ", 0, true},
        {"File Transfer", ID_SETTINGS_FILETRANSFER, true},
        {"Host Information", ID_SETTINGS_HOSTINFO, false},
        {"Modem", ID_SETTINGS_MODEM, true},
        {"AutoFax Switch", ID_SETTINGS_AUTOFAX, false},
        {"Caller ID", ID_SETTINGS_CALLERID, false},
        {"Save", ID_SETTINGS_SAVE, false},
        {"Save As..", ID_SETTINGS_SAVEAS, false}}},
      {"&Line",
       {{"Send &Break", ID_LINE_BREAK, false},
        {"", 0, true},
        {"&DTR", ID_LINE_DTR, true},
        {"&RTS", ID_LINE_RTS, true},
        {"", 0, true},
        {"Local &Echo", ID_LINE_ECHO, true}}},
      {"&Utilities",
       {{"Notepad", ID_UTILITIES_NOTEPAD, true},
        {"File Manager", ID_UTILITIES_FILEMANAGER, true},
        {"Macro Recorder", ID_UTILITIES_RECORDER, true},
        {"Control Panel", ID_UTILITIES_CONTROLPANEL, true},
        {"Dialer", ID_UTILITIES_DIALER, true}}},
      {"&Help",
       {{"&Index", ID_HELP_INDEX, true},
        {"&Using Help", ID_HELP_USING, true},
        {"", 0, true},
        {"&About Tarnwick", ID_APP_ABOUT, true}}},
  };
  EXPECT_EQ(GetWindowText(frame_->m_hWnd), "Tarnwick - offline");
  auto bar = win::MenuItems(Menu());
  ASSERT_EQ(bar.size(), menus.size());
  for (size_t i = 0; i < menus.size(); ++i) {
    SCOPED_TRACE(menus[i].title);
    EXPECT_EQ(bar[i].text, menus[i].title);
    EXPECT_EQ(bool(bar[i].flags & MF_HELP), i + 1 == menus.size()) << "only Help stands at the right";
    win::OpenMenuPopup(frame_->m_hWnd, bar[i].popup);
    auto items = win::MenuItems(bar[i].popup);
    win::CloseMenu(frame_->m_hWnd);
    ASSERT_EQ(items.size(), menus[i].items.size());
    for (size_t k = 0; k < items.size(); ++k) {
      const ExpectedItem& want = menus[i].items[k];
      SCOPED_TRACE(want.text);
      EXPECT_EQ(items[k].text, want.text);
      EXPECT_EQ(items[k].id, want.id);
      EXPECT_EQ(!(items[k].flags & (MF_GRAYED | MF_DISABLED)), want.enabled);
    }
  }
  auto prefs = win::MenuItems(win::MenuItems(bar[3].popup)[2].popup);
  ASSERT_EQ(prefs.size(), 2u);
  EXPECT_EQ(prefs[0].text, "Colors...");
  EXPECT_EQ(prefs[1].text, "Font...");

  // Paste sends text: enabled as soon as the clipboard holds some.
  SetClipboardText("ls\r");
  win::OpenMenuPopup(frame_->m_hWnd, bar[1].popup);
  EXPECT_FALSE(GetMenuState(bar[1].popup, ID_EDIT_PASTE, MF_BYCOMMAND) & MF_GRAYED);
  win::CloseMenu(frame_->m_hWnd);
}

// The menus name only keys that give their command, in the table the
// emulation has: a VT220 leaves every key to the line, its commands on Ctrl+Shift.
TEST_F(KarvexFrame, MenusShowTheShortcutsOfTheEmulation) {
  struct Shown {
    UINT id;
    const char* vt100;
    const char* vt220;
  };
  const Shown shown[] = {
      {ID_FILE_LOG, "&Log...", "&Log..."},
      {ID_EDIT_UNDO, "&Undo\tAlt+Backspace", "&Undo"},
      {ID_EDIT_COPY, "&Copy\tCtrl+Ins", "&Copy\tCtrl+Shift+C"},
      {ID_EDIT_PASTE, "&Paste\tCtrl+V", "&Paste\tCtrl+Shift+V"},
      {ID_EDIT_COPYBUFFER, "Copy Entire &Buffer\tCtrl+B", "Copy Entire &Buffer\tCtrl+Shift+B"},
      {ID_HELP_INDEX, "&Index", "&Index\tShift+F1"},
  };
  HWND status = frame_->m_wndStatusBar.m_hWnd;
  for (int emulation : {5, 4, 5}) {
    ASSERT_TRUE(view_->m_pComm->SetNumProperty("Emulation", emulation));
    app_->OnIdle(0);   // as the loop does once the queue is empty
    for (const Shown& s : shown) {
      SCOPED_TRACE(std::to_string(emulation) + ": " + s.vt100);
      EXPECT_EQ(GetMenuString(Menu(), s.id, MF_BYCOMMAND), emulation == 5 ? s.vt220 : s.vt100);
    }
    // The idle text names the key that gives help, there too after a menu.
    const char* idle = emulation == 5 ? "Shift+F1 for Help" : "For Help, press F1";
    EXPECT_EQ(win::GetStatusPanes(status)[0].text, idle) << emulation;
    win::HoverMenuItem(frame_->m_hWnd, Menu(), ID_SETTINGS_OPENPORT);
    win::CloseMenu(frame_->m_hWnd);
    EXPECT_EQ(win::GetStatusPanes(status)[0].text, idle) << emulation;
  }
  // The keys themselves: Ctrl+Shift+B copies the screen in Emulation 5; Ctrl+B is the line's.
  view_->m_pComm->SetStrProperty("Disp", "on the screen");
  SetClipboardText("");
  auto press = [&](UINT vk, bool shift) {
    win::SetKeyState(VK_CONTROL, true);
    win::SetKeyState(VK_SHIFT, shift);
    PostMessage(view_->m_pComm->GetSafeHwnd(), WM_KEYDOWN, vk, 1);
    Pump();
    win::SetKeyState(VK_CONTROL, false);
    win::SetKeyState(VK_SHIFT, false);
  };
  press('B', false);
  EXPECT_EQ(GetClipboardText(), "");
  press('B', true);
  EXPECT_EQ(GetClipboardText().substr(0, 13), "on the screen");
}

// Settings that are missing are reported, and the frame still holds a
// terminal of the form's 80 x 25 cells: a file without an emulation gets VT100.
TEST_F(KarvexFrame, MissingSettingsStillGiveAUsableTerminal) {
  for (const char* text : {"", "[communications_settings]\r\nEmulate=0\r\n"}) {
    SCOPED_TRACE(text);
    Stop();
    dir_.Write("settings.ini", text);
    boxes_.clear();
    Start({"karvex"});
    const bool none = std::string(text).find("Emulate=0") != std::string::npos;
    EXPECT_FALSE(boxes_.empty()) << "the missing keys are reported";
    EXPECT_EQ(Num("Emulation"), none ? 0 : 4);
    if (none) continue;   // None, as the file says: the terminal is an icon
    RECT fr{};
    GetWindowRect(frame_->m_hWnd, &fr);
    EXPECT_EQ(fr.right - fr.left, 2 * GetSystemMetrics(SM_CXFRAME) + Num("Width"));
    EXPECT_GE(Num("Width"), 80 * 6);
    EXPECT_GE(Num("Height"), 25 * 8);
  }
}

// Each pane beside the message pane holds the longest text it is sized for,
// in the font it is drawn in. A frame too narrow for them all keeps the port
// and the message pane and leaves out panes at the right end, never squeezing
// their texts into each other.
TEST_F(KarvexFrame, StatusPanesHoldTheirLongestTexts) {
  HWND status = GetDlgItem(frame_->m_hWnd, IDW_STATUS_BAR);
  ASSERT_NE(status, nullptr);
  QWidget* window = winqt::WindowWidgetOf(status);
  auto* bar = window ? window->findChild<winqt::StatusBarWidget*>() : nullptr;
  ASSERT_NE(bar, nullptr);
  const char* longest[] = {"COM99 921600 8N1", "+CTS +DSR +DCD +RI", "Xfer 100%", "CAP", "NUM", "SCRL"};
  for (int i = 0; i < int(std::size(longest)); ++i) frame_->m_wndStatusBar.SetPaneText(i + 1, longest[i]);
  const std::string message = "Transfer Unsuccessful: the far end went silent";
  frame_->ShowStatus(message);
  RECT fitted{};
  GetWindowRect(frame_->m_hWnd, &fitted);
  for (int width : {int(fitted.right - fitted.left), 420}) {
    SCOPED_TRACE(width);
    MoveWindow(frame_->m_hWnd, fitted.left, fitted.top, width, fitted.bottom - fitted.top, true);
    Pump();
    EXPECT_TRUE(bar->pane(0)->isVisible());
    EXPECT_TRUE(bar->pane(1)->isVisible()) << "no port pane";
    // The message is cut at the message pane's end, and shown whole under the pointer.
    EXPECT_EQ(bar->pane(0)->toolTip().toStdString(), message);
    int right = bar->pane(0)->geometry().right();
    bool shown = true;
    for (int i = 1; i <= int(std::size(longest)); ++i) {
      QLabel* pane = bar->pane(i);
      ASSERT_NE(pane, nullptr);
      EXPECT_EQ(pane->text().toStdString(), longest[i - 1]);
      EXPECT_TRUE(shown || !pane->isVisible()) << longest[i - 1] << " shown after a pane left out";
      shown = shown && pane->isVisible();
      if (!pane->isVisible()) continue;
      EXPECT_LE(pane->geometry().right(), bar->contentsRect().right()) << longest[i - 1] << " is past the end";
      EXPECT_GE(pane->contentsRect().width(), pane->fontMetrics().horizontalAdvance(pane->text()))
          << longest[i - 1] << " is cut";
      EXPECT_GT(pane->geometry().left(), right) << longest[i - 1] << " overlaps the pane before it";
      right = pane->geometry().right();
    }
  }
  MoveWindow(frame_->m_hWnd, fitted.left, fitted.top, fitted.right - fitted.left, fitted.bottom - fitted.top, true);
  frame_->ShowStatus("");
  Pump();
  EXPECT_EQ(bar->pane(0)->toolTip().toStdString(), "") << "a text that fits has no tip";
}

TEST_F(KarvexFrame, ToolBarStatusBarAndTheFittedTopmostFrame) {
  HWND tool = GetDlgItem(frame_->m_hWnd, IDW_TOOLBAR), status = GetDlgItem(frame_->m_hWnd, IDW_STATUS_BAR);
  ASSERT_TRUE(tool && status);
  win::ToolBarState tb = win::GetToolBarState(tool);
  const std::vector<int> ids = {ID_FILE_LOG,  ID_FILE_RECEIVE, ID_FILE_SEND,  0,
                                ID_EDIT_CUT,  ID_EDIT_COPY,    ID_EDIT_PASTE, 0,
                                ID_APP_ABOUT, ID_CONTEXT_HELP};
  ASSERT_EQ(tb.buttons.size(), ids.size());
  int image = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(tb.buttons[i].idCommand, ids[i]);
    EXPECT_EQ(tb.buttons[i].iBitmap, ids[i] ? image++ : -1);
  }
  SIZE strip{};
  ASSERT_TRUE(GetBitmapSize(tb.bitmap, &strip));
  EXPECT_EQ(strip.cx, 8 * tb.imageWidth);
  frame_->OnIdleUpdateCmdUI();
  EXPECT_EQ(SendMessage(tool, TB_GETSTATE, ID_EDIT_CUT, 0) & TBSTATE_ENABLED, 0) << "Cut has no handler";
  EXPECT_NE(SendMessage(tool, TB_GETSTATE, ID_FILE_LOG, 0) & TBSTATE_ENABLED, 0);

  auto panes = win::GetStatusPanes(status);
  ASSERT_EQ(panes.size(), 7u);
  EXPECT_EQ(panes[0].text, "For Help, press F1");
  win::HoverMenuItem(frame_->m_hWnd, Menu(), ID_SETTINGS_OPENPORT);
  EXPECT_EQ(win::GetStatusPanes(status)[0].text, "Open the communications port, and reset it.");
  win::CloseMenu(frame_->m_hWnd);
  EXPECT_EQ(win::GetStatusPanes(status)[0].text, "For Help, press F1");

  // The frame is exactly the control plus frame, caption, menu, bars and 8.
  RECT fr{}, tr{}, sr{};
  GetWindowRect(frame_->m_hWnd, &fr);
  GetWindowRect(tool, &tr);
  GetWindowRect(status, &sr);
  EXPECT_GT(tr.bottom - tr.top, 0);
  EXPECT_GT(sr.bottom - sr.top, 0);
  EXPECT_EQ(view_->m_nToolBarHeight, tr.bottom - tr.top);
  EXPECT_EQ(view_->m_nStatusBarHeight, sr.bottom - sr.top);
  EXPECT_EQ(fr.right - fr.left, 2 * GetSystemMetrics(SM_CXFRAME) + Num("Width"));
  EXPECT_EQ(fr.bottom - fr.top, 2 * GetSystemMetrics(SM_CYFRAME) + Num("Height") + GetSystemMetrics(SM_CYCAPTION) +
                                    GetSystemMetrics(SM_CYMENU) + (tr.bottom - tr.top) + (sr.bottom - sr.top) + 8);
  EXPECT_TRUE(win::IsTopmost(frame_->m_hWnd));
  EXPECT_EQ(Num("AutoSize"), -1);
  EXPECT_EQ(view_->m_pComm->GetStrProperty("Name"), "IDC_COMM1") << "the form's initial values were not applied";
  EXPECT_EQ(Num("Columns"), 80);
  EXPECT_EQ(Num("Rows"), 25);
  EXPECT_EQ(Num("CommPort"), 1);
  EXPECT_EQ(view_->m_pComm->GetStrProperty("Settings"), "9600,n,8,1");
}

// The check mark follows the port: a port that did not open leaves it clear,
// so the next choice tries to open again instead of reporting a failed close.
TEST_F(KarvexFrame, OpenPortIsCheckedOnlyWhenThePortOpened) {
  // Nothing exists at this path inside the test's own directory, so opening port 1 is certain to
  // fail.
  dir_.MapPort(1, dir_.path() + "/no-such-device");
  ASSERT_TRUE(Choose(ID_SETTINGS_OPENPORT));
  EXPECT_FALSE(Checked(ID_SETTINGS_OPENPORT));
  EXPECT_EQ(Num("PortOpen"), 0);
  ASSERT_TRUE(Choose(ID_SETTINGS_OPENPORT));
  // Two identical boxes prove that the second choice tried to open again. Had the first failure
  // left the item checked, the second choice would have taken the closing path.
  EXPECT_EQ(Texts(boxes_), (std::vector<std::string>{"COM Port Error: Could not Open comm port",
                                                     "COM Port Error: Could not Open comm port"}));
  boxes_.clear();

  dir_.MapPort(1, line_.slavePath());
  ASSERT_TRUE(Choose(ID_SETTINGS_OPENPORT));
  EXPECT_TRUE(Checked(ID_SETTINGS_OPENPORT));
  EXPECT_EQ(Num("PortOpen"), -1);
  // The five bytes sent on opening are read here, on the other end of the pseudo-terminal.
  EXPECT_EQ(line_.Read(5), "ATZ\n\r");
  EXPECT_EQ(Num("KeyTranslation"), 2);
  EXPECT_EQ(Num("AutoProcess"), 3);
  ASSERT_TRUE(Choose(ID_SETTINGS_OPENPORT));
  EXPECT_FALSE(Checked(ID_SETTINGS_OPENPORT));
  EXPECT_EQ(Num("PortOpen"), 0);
  // The streamed text is evaluated only when the expectation fails, and then boxes_ has at least
  // one entry, so index 0 is valid. The same form is used in the later tests.
  EXPECT_TRUE(boxes_.empty()) << Texts(boxes_)[0];
}

// The title and the status bar say where the user is: offline, then the port
// and its line; a device that goes away is said at once in the message pane
// and the port pane, and keys typed at it are refused with a carrier-lost
// event instead of vanishing.
TEST_F(KarvexFrame, TitleAndStatusBarFollowThePortAndItsDevice) {
  auto device = std::make_unique<tt::PtyPair>();
  dir_.MapPort(1, device->slavePath());
  HWND status = GetDlgItem(frame_->m_hWnd, IDW_STATUS_BAR);
  auto pane = [&](int i) { return win::GetStatusPanes(status)[size_t(i)].text; };
  frame_->OnIdleUpdateCmdUI();
  EXPECT_EQ(GetWindowText(frame_->m_hWnd), "Tarnwick - offline");
  EXPECT_EQ(pane(1), "COM1 offline");
  EXPECT_EQ(pane(2), "");

  ASSERT_TRUE(Choose(ID_SETTINGS_OPENPORT));
  ASSERT_EQ(Num("PortOpen"), -1);
  frame_->OnIdleUpdateCmdUI();
  EXPECT_EQ(GetWindowText(frame_->m_hWnd), "Tarnwick - COM1 9600 8N1");
  EXPECT_EQ(pane(1), "COM1 9600 8N1");
  EXPECT_EQ(pane(2), "-CTS -DSR -DCD -RI");   // a pseudo-terminal has no modem lines
  EXPECT_EQ(pane(3), "");
  EXPECT_EQ(pane(0), "For Help, press F1");

  device.reset();
  Pump(400);   // the frame looks on its own timer: no command or key is needed
  EXPECT_EQ(pane(0), "COM1: device disconnected");
  EXPECT_EQ(pane(1), "COM1 disconnected");
  EXPECT_EQ(GetWindowText(frame_->m_hWnd), "Tarnwick - COM1 disconnected");
  std::vector<int16_t> events;
  vbhost::SetEventHandler([&](HCTL, const std::string& name) {
    if (name == "OnComm") events.push_back(int16_t(Num("CommEvent")));
  });
  SendMessage(view_->m_pComm->GetSafeHwnd(), WM_CHAR, 'x', 0);
  vbhost::SetEventHandler(nullptr);
  EXPECT_EQ(events, std::vector<int16_t>{1007});
  win::HoverMenuItem(frame_->m_hWnd, Menu(), ID_SETTINGS_OPENPORT);
  win::CloseMenu(frame_->m_hWnd);
  EXPECT_EQ(pane(0), "COM1: device disconnected") << "a menu wiped the message";

  ASSERT_TRUE(Choose(ID_SETTINGS_OPENPORT));
  EXPECT_EQ(Num("PortOpen"), 0);
  EXPECT_EQ(GetWindowText(frame_->m_hWnd), "Tarnwick - offline");
  EXPECT_EQ(pane(1), "COM1 offline");
  EXPECT_TRUE(boxes_.empty()) << Texts(boxes_)[0];
}

// The Line menu on a simulated line, whose far end shows the break and the
// handshake lines: the break lasts the stored length, DTR and RTS follow their
// items with check marks, and local echo shows typed keys on the screen.
TEST_F(KarvexFrame, LineMenuDrivesBreakHandshakeLinesAndEcho) {
  comm::SimLine* sim = comm::CreateSimLine("karvex-line");
  ASSERT_NE(sim, nullptr);
  dir_.MapPort(1, "sim:karvex-line");
  ASSERT_TRUE(WriteSetting(dir_.path() + "/settings.ini", kCommSection, "BreakLength", "600"));
  ASSERT_TRUE(Choose(ID_SETTINGS_OPENPORT));
  ASSERT_EQ(Num("PortOpen"), -1);
  auto checked = [&](UINT id) {
    HMENU line = win::MenuItems(Menu())[4].popup;
    win::OpenMenuPopup(frame_->m_hWnd, line);
    bool on = GetMenuState(line, id, MF_BYCOMMAND) & MF_CHECKED;
    win::CloseMenu(frame_->m_hWnd);
    return on;
  };
  EXPECT_EQ(checked(ID_LINE_DTR), comm::SimLineDtr(sim));

  const uint32_t start = GetTickCount();
  ASSERT_TRUE(Choose(ID_LINE_BREAK));
  EXPECT_TRUE(comm::SimLineBreak(sim));
  EXPECT_FALSE(Choose(ID_LINE_BREAK)) << "a second break while one runs";
  while (comm::SimLineBreak(sim) && GetTickCount() - start < 3000) Pump(10);
  EXPECT_FALSE(comm::SimLineBreak(sim));
  EXPECT_GE(GetTickCount() - start, 550u);

  for (const auto& [id, up] :
       {std::pair<UINT, bool (*)(comm::SimLine*)>{ID_LINE_DTR, comm::SimLineDtr}, {ID_LINE_RTS, comm::SimLineRts}}) {
    SCOPED_TRACE(id);
    const bool before = up(sim);
    ASSERT_TRUE(Choose(id));
    EXPECT_EQ(up(sim), !before);
    EXPECT_EQ(checked(id), !before);
    ASSERT_TRUE(Choose(id));
    EXPECT_EQ(up(sim), before);
    EXPECT_EQ(checked(id), before);
  }

  EXPECT_FALSE(checked(ID_LINE_ECHO));
  ASSERT_TRUE(Choose(ID_LINE_ECHO));
  EXPECT_TRUE(checked(ID_LINE_ECHO));
  SendMessage(view_->m_pComm->GetSafeHwnd(), WM_CHAR, 'q', 0);
  EXPECT_EQ(view_->m_pComm->GetStrProperty("Text").substr(0, 1), "q");
  char sent[8] = {};
  EXPECT_GE(comm::SimTakeSent(sim, sent, sizeof sent), 1);
  EXPECT_NE(std::string(sent).find('q'), std::string::npos);

  ASSERT_TRUE(Choose(ID_SETTINGS_OPENPORT));
  comm::DestroySimLine(sim);
}

// File > Log proposes a name of its own, by port and time, in the log folder
// of the settings; the home folder without one.
TEST_F(KarvexFrame, LogProposesANameByPortAndTime) {
  const char* tz = getenv("TZ");
  const std::string savedTz = tz ? tz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  const std::time_t when = 1799051100;   // 2027-01-04 08:25:00 UTC
  EXPECT_EQ(ProposedLogName(2, when, "/var/log/term/"), "/var/log/term/tarnwick-COM2-2027-01-04T08-25-00.log");
  const std::string home = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(ProposedLogName(11, when, ""), "/home/someone/tarnwick-COM11-2027-01-04T08-25-00.log");
  setenv("HOME", home.c_str(), 1);
  if (tz)
    setenv("TZ", savedTz.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();

  ASSERT_TRUE(WriteSetting(dir_.path() + "/settings.ini", "Log", "Folder", dir_.path()));
  win::SetAnswers({"filedialog proposed"});
  ASSERT_TRUE(Choose(ID_FILE_LOG));
  EXPECT_TRUE(Checked(ID_FILE_LOG));
  const std::string chosen = view_->m_pComm->GetStrProperty("CaptureFilename");
  const std::string prefix = dir_.path() + "/tarnwick-COM1-";
  ASSERT_EQ(chosen.substr(0, prefix.size()), prefix);
  EXPECT_EQ(chosen.size(), prefix.size() + std::string("2027-01-04T08-25-00.log").size());
  EXPECT_EQ(chosen.substr(chosen.size() - 4), ".log");
  ASSERT_TRUE(Choose(ID_FILE_LOG));
}

TEST(HexText, DumpLinesAndTypedBytes) {
  const uint8_t bytes[] = {'H', 'e', 'l', 'l', 'o', '\r', '\n', 0, 0xff, 0x7f, ' ', '~', 'A', 'B', 'C', 'D', 'x'};
  EXPECT_EQ(HexDumpLine(0, bytes, 16), "00000000  48 65 6c 6c 6f 0d 0a 00  ff 7f 20 7e 41 42 43 44 |Hello..... ~ABCD|");
  EXPECT_EQ(HexDumpLine(0x1230, bytes + 16, 1), "00001230  78                                               |x|");
  const struct {
    const char* text;
    const char* bytes;   // null: refused
  } cases[] = {
      {"2F 3F 21 0D 0A", "/?!\r\n"},
      {"2f3f", "/?"},
      {"0x41,0x42  43", "ABC"},
      {"  00 ", "\0"},
      {"2F 3G", nullptr},
      {"2F 3", nullptr},
      {"hello", nullptr},
      {"", nullptr},
      {" , ", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string got, error;
    const bool ok = ParseHexBytes(c.text, &got, &error);
    EXPECT_EQ(ok, c.bytes != nullptr);
    if (ok)
      EXPECT_EQ(got, std::string(c.bytes, std::max<size_t>(strlen(c.bytes), 1)));
    else
      EXPECT_FALSE(error.empty());
  }
  std::string got, error;
  ParseHexBytes("2F 3G", &got, &error);
  EXPECT_NE(error.find("\"3G\""), std::string::npos) << error;
}

// View > Hex shows what arrives from the moment it is turned on, while the
// terminal goes on interpreting behind it; Edit > Send Hex sends typed bytes
// and says what is wrong with bad ones.
TEST_F(KarvexFrame, HexViewShowsArrivalsAndSendHexSendsBytes) {
  comm::SimLine* sim = comm::CreateSimLine("karvex-hex");
  ASSERT_NE(sim, nullptr);
  dir_.MapPort(1, "sim:karvex-hex");
  ASSERT_TRUE(Choose(ID_SETTINGS_OPENPORT));
  ASSERT_EQ(Num("PortOpen"), -1);
  comm::SimReceive(sim, "before\r\n", 8);
  Pump(200);
  ASSERT_TRUE(Choose(ID_VIEW_HEX));
  ASSERT_NE(view_->HexView(), nullptr);
  HWND control = view_->m_pComm->GetSafeHwnd();
  EXPECT_FALSE(IsWindowVisible(control));
  EXPECT_TRUE(IsWindowVisible(view_->HexView()->Window()));
  const std::string stream = std::string("Hello\r\n\0\xff\x7f ~ABCDx", 17) + "after";
  comm::SimReceive(sim, stream.data(), int(stream.size()));
  Pump(300);
  EXPECT_EQ(view_->HexView()->Lines(),
            (std::vector<std::string>{"00000000  48 65 6c 6c 6f 0d 0a 00  ff 7f 20 7e 41 42 43 44 |Hello..... ~ABCD|",
                                      "00000010  78 61 66 74 65 72                                |xafter|"}));
  EXPECT_NE(view_->m_pComm->GetStrProperty("Text").find("Hello"), std::string::npos) << "the terminal stopped";
  ASSERT_TRUE(Choose(ID_VIEW_HEX));
  EXPECT_EQ(view_->HexView(), nullptr);
  EXPECT_TRUE(IsWindowVisible(control));

  char init[64];
  comm::SimTakeSent(sim, init, sizeof init);   // the modem init string of Open Port
  win::SetAnswers({"dialog set 1101 \"2F 3G\" ok", "dialog set 1101 \"2F 3F 21 0D 0A\" ok"});
  ASSERT_TRUE(Choose(ID_EDIT_SENDHEX));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "Send Hex");
  EXPECT_NE(boxes_[0].text.find("\"3G\""), std::string::npos) << boxes_[0].text;
  boxes_.clear();
  char sent[16] = {};
  EXPECT_EQ(comm::SimTakeSent(sim, sent, sizeof sent), 5);
  EXPECT_EQ(std::string(sent, 5), "/?!\r\n");

  ASSERT_TRUE(Choose(ID_SETTINGS_OPENPORT));
  comm::DestroySimLine(sim);
}

TEST(TimeGutterText, EachModeOfTheGutter) {
  const uint32_t open = 5000, anchor = 5000;
  const int64_t wall = int64_t(1799051100) * 1000;   // 08:25:00.000 UTC at tick 5000
  const char* tz = getenv("TZ");
  const std::string savedTz = tz ? tz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(GutterText(GutterMode::Clock, 6234, 0, open, anchor, wall), "08:25:01.234");
  EXPECT_EQ(GutterText(GutterMode::SinceOpen, 6234, 0, open, anchor, wall), "1.234");
  EXPECT_EQ(GutterText(GutterMode::SincePrevious, 6234, 6000, open, anchor, wall), "+0.234");
  EXPECT_EQ(GutterText(GutterMode::SincePrevious, 6234, 0, open, anchor, wall), "+0.000");
  EXPECT_EQ(GutterText(GutterMode::Clock, 0, 0, open, anchor, wall), "");
  EXPECT_EQ(GutterModeNamed("since-open"), GutterMode::SinceOpen);
  EXPECT_EQ(GutterModeNamed("since-previous"), GutterMode::SincePrevious);
  EXPECT_EQ(GutterModeNamed("bogus"), GutterMode::Clock);
  if (tz)
    setenv("TZ", savedTz.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// View > Timestamps puts the gutter left of the terminal, which moves right
// while the frame grows by as much; each row shows when it arrived.
TEST_F(KarvexFrame, TimestampGutterShowsWhenEachRowArrived) {
  comm::SimLine* sim = comm::CreateSimLine("karvex-stamps");
  ASSERT_NE(sim, nullptr);
  dir_.MapPort(1, "sim:karvex-stamps");
  ASSERT_TRUE(WriteSetting(dir_.path() + "/settings.ini", "Timestamps", "Mode", "since-open"));
  ASSERT_TRUE(Choose(ID_SETTINGS_OPENPORT));
  RECT before{};
  GetWindowRect(frame_->m_hWnd, &before);
  ASSERT_TRUE(Choose(ID_VIEW_TIMESTAMPS));
  ASSERT_NE(view_->TimeGutter(), nullptr);
  RECT after{}, control{}, gutter{};
  GetWindowRect(frame_->m_hWnd, &after);
  GetWindowRect(view_->m_pComm->GetSafeHwnd(), &control);
  GetWindowRect(view_->TimeGutter()->Window(), &gutter);
  const int width = view_->GutterWidth();
  EXPECT_GT(width, 0);
  EXPECT_EQ((after.right - after.left) - (before.right - before.left), width);
  EXPECT_EQ(control.left, gutter.right);

  SendMessage(view_->m_pComm->GetSafeHwnd(), WM_CHAR, '\r', 0);   // the modem init's echo aside
  Pump(100);
  const uint32_t first = GetTickCount();
  comm::SimReceive(sim, "\x1b[2J\x1b[Hone\r\n", 12);
  Pump(400);
  comm::SimReceive(sim, "two\r\n", 5);
  Pump(300);
  const uint32_t second = GetTickCount();
  view_->TimeGutter()->Refresh();
  const auto& texts = view_->TimeGutter()->Texts();
  ASSERT_GE(texts.size(), 3u);
  ASSERT_FALSE(texts[0].empty());
  ASSERT_FALSE(texts[1].empty());
  EXPECT_EQ(texts[2], "");
  auto ms = [](const std::string& t) { return long(std::stod(t) * 1000 + 0.5); };
  EXPECT_GE(ms(texts[1]) - ms(texts[0]), 350) << texts[0] << " " << texts[1];
  EXPECT_LE(ms(texts[1]) - ms(texts[0]), long(second - first));
  EXPECT_EQ(texts[0].find('.'), texts[0].size() - 4) << "seconds with milliseconds";

  ASSERT_TRUE(Choose(ID_VIEW_TIMESTAMPS));
  EXPECT_EQ(view_->TimeGutter(), nullptr);
  GetWindowRect(frame_->m_hWnd, &after);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  ASSERT_TRUE(Choose(ID_SETTINGS_OPENPORT));
  comm::DestroySimLine(sim);
}

// Reconnecting on (as settings.ini stores it): the adapter pulled and plugged
// back under its by-id name is opened again, and the status line says both.
TEST_F(KarvexFrame, AReturningDeviceIsReopenedAndTheStatusLineSaysSo) {
  char tmpl[] = "/tmp/tarnwick-karvex-byid-XXXXXX";
  const std::string byId = mkdtemp(tmpl);
  const std::string link = byId + "/usb-Test_Adapter-if00-port0";
  auto device = std::make_unique<tt::PtyPair>();
  std::filesystem::create_symlink(device->slavePath(), link);
  dir_.MapPort(1, link);
  ASSERT_TRUE(WriteSetting(dir_.path() + "/settings.ini", kCommSection, "Reconnect", "TRUE"));
  view_->OnCommunication();   // the dialog answered with OK: the settings reach the control again
  ASSERT_TRUE(Choose(ID_SETTINGS_OPENPORT));
  ASSERT_EQ(Num("PortOpen"), -1);
  HWND status = GetDlgItem(frame_->m_hWnd, IDW_STATUS_BAR);
  auto pane = [&](int i) { return win::GetStatusPanes(status)[size_t(i)].text; };

  device.reset();
  std::filesystem::remove(link);
  Pump(400);
  EXPECT_EQ(pane(0), "COM1: device disconnected");
  EXPECT_EQ(pane(1), "COM1 waiting");
  tt::PtyPair back;
  std::filesystem::create_symlink(back.slavePath(), link);
  for (int i = 0; i < 40 && pane(0) != "COM1: device reconnected"; ++i) Pump(50);
  EXPECT_EQ(pane(0), "COM1: device reconnected");
  EXPECT_EQ(pane(1), "COM1 9600 8N1");
  EXPECT_EQ(Num("PortOpen"), -1);
  SendMessage(view_->m_pComm->GetSafeHwnd(), WM_CHAR, 'k', 0);
  EXPECT_EQ(back.Read(1), "k");
  ASSERT_TRUE(Choose(ID_SETTINGS_OPENPORT));
  std::filesystem::remove_all(byId);
}

TEST_F(KarvexFrame, LogAsksOnceAndScrollBarRefitsTheFrame) {
  std::string log = dir_.path() + "/capture.txt";
  // The answers are used in order: the first choice of Log is cancelled and must leave the item
  // clear, the second names the file. The third choice turns logging off, and no answer is left
  // for it because it must not ask.
  win::SetAnswers({"filedialog cancel", "filedialog \"" + log + "\""});
  ASSERT_TRUE(Choose(ID_FILE_LOG));
  EXPECT_FALSE(Checked(ID_FILE_LOG));
  ASSERT_TRUE(Choose(ID_FILE_LOG));
  EXPECT_TRUE(Checked(ID_FILE_LOG));
  EXPECT_EQ(view_->m_pComm->GetStrProperty("CaptureFilename"), log);
  ASSERT_TRUE(Choose(ID_FILE_LOG));
  EXPECT_FALSE(Checked(ID_FILE_LOG));
  EXPECT_EQ(view_->m_pComm->GetStrProperty("CaptureFilename"), "");

  RECT before{}, after{};
  GetWindowRect(frame_->m_hWnd, &before);
  int width = Num("Width");
  ASSERT_TRUE(Choose(ID_VIEW_SCROLLBAR));
  EXPECT_TRUE(Checked(ID_VIEW_SCROLLBAR));
  EXPECT_EQ(Num("ScrollRows"), 100);
  GetWindowRect(frame_->m_hWnd, &after);
  // The frame must grow by exactly as much as the control: if the control went from 640 to 656,
  // the frame would be 16 wider. The next check rules out that both simply stayed the same.
  EXPECT_EQ(after.right - after.left, (before.right - before.left) + (Num("Width") - width));
  EXPECT_GT(Num("Width"), width);
  ASSERT_TRUE(Choose(ID_VIEW_SCROLLBAR));
  EXPECT_FALSE(Checked(ID_VIEW_SCROLLBAR));
  EXPECT_EQ(Num("ScrollRows"), 0);
  GetWindowRect(frame_->m_hWnd, &after);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
}

TEST_F(KarvexFrame, LogToAPlaceThatCannotBeWrittenSaysWhyAndStaysUnticked) {
  struct Case {
    std::string path, reason;
  } cases[] = {
      {dir_.path() + "/no-such-folder/capture.txt", "the folder " + dir_.path() + "/no-such-folder does not exist"},
      {dir_.path(), "it is a folder"},
  };
  for (const Case& c : cases) {
    boxes_.clear();
    win::SetAnswers({"filedialog \"" + c.path + "\""});
    ASSERT_TRUE(Choose(ID_FILE_LOG));
    EXPECT_FALSE(Checked(ID_FILE_LOG)) << c.path;
    EXPECT_EQ(view_->m_pComm->GetStrProperty("CaptureFilename"), "") << c.path;
    ASSERT_EQ(boxes_.size(), 1u) << c.path;
    EXPECT_EQ(boxes_[0].caption, "File Error");
    EXPECT_EQ(boxes_[0].text, "Cannot log to " + c.path + ": " + c.reason + ".");
  }
  // The next choice asks again, and a good name then logs.
  std::string log = dir_.path() + "/capture.txt";
  win::SetAnswers({"filedialog \"" + log + "\""});
  ASSERT_TRUE(Choose(ID_FILE_LOG));
  EXPECT_TRUE(Checked(ID_FILE_LOG));
  EXPECT_EQ(view_->m_pComm->GetStrProperty("CaptureFilename"), log);
}

// Another port chosen while one is open: the open one stays until Open Port
// closes it, and the next Open Port opens the chosen one at its speed.
TEST_F(KarvexFrame, OpenPortOpensThePortTheSettingsName) {
  tt::PtyPair second;
  dir_.MapPort(2, second.slavePath());
  ASSERT_TRUE(Choose(ID_SETTINGS_OPENPORT));
  EXPECT_EQ(line_.Read(5), "ATZ\n\r");
  win::SetAnswers({"dialog select 544 \"COM 2\" select 545 \"19200\" ok"});
  ASSERT_TRUE(Choose(ID_SETTINGS_COMMUNICATION));
  EXPECT_EQ(Num("CommPort"), 1);
  EXPECT_EQ(Num("PortOpen"), -1);
  char port[8] = "";
  GetPrivateProfileString("communications_settings", "Port", "", port, sizeof port, "settings.ini");
  EXPECT_STREQ(port, "2");
  ASSERT_TRUE(Choose(ID_SETTINGS_OPENPORT));   // closes COM1
  ASSERT_TRUE(Choose(ID_SETTINGS_OPENPORT));
  EXPECT_TRUE(Checked(ID_SETTINGS_OPENPORT));
  EXPECT_EQ(Num("CommPort"), 2);
  EXPECT_EQ(second.Read(5), "ATZ\n\r");
  EXPECT_EQ(line_.Drain(200), "");
  termios t{};
  ASSERT_EQ(tcgetattr(second.slaveFd(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
  EXPECT_TRUE(boxes_.empty()) << Texts(boxes_)[0];
}

TEST_F(KarvexFrame, OpenPortSendsTheInitStringOnlyWhenOneIsSet) {
  struct Case {
    const char* value;   // nullptr: no such key
    std::string sent;
    size_t boxes;
  } cases[] = {{"AT&F", "AT&F\n\r", 0}, {"", "", 0}, {nullptr, "", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "missing");
    WritePrivateProfileString("modem_settings", "InitString", c.value, "settings.ini");
    boxes_.clear();
    ASSERT_TRUE(Choose(ID_SETTINGS_OPENPORT));
    EXPECT_EQ(Num("PortOpen"), -1);
    EXPECT_EQ(line_.Drain(300), c.sent);
    ASSERT_TRUE(Choose(ID_SETTINGS_OPENPORT));
    EXPECT_EQ(boxes_.size(), 2 * c.boxes) << "a missing key is reported, on opening and on closing";
  }
}

// Print and Print Preview draw what the terminal shows, in its colours: the
// printer here is the window layer's own, which keeps what each page drew.
TEST_F(KarvexFrame, PrintAndPreviewDrawTheTerminalInItsColours) {
  view_->m_pComm->SetStrProperty("Disp", "plain \x1b[31;44mred on blue\x1b[0m\r\nsecond row");
  winqt::InstallCommonDialogs(false);
  struct Restore {
    ~Restore() { winqt::InstallCommonDialogs(true); }
  } restore;
  struct Run {
    std::string text;
    COLORREF fg, bg;
    bool operator==(const Run&) const = default;
  };
  auto printed = [] {
    std::vector<Run> runs;
    for (const auto& page : win::LastPrintedPages())
      for (const win::DrawOp& op : page)
        if (op.kind == win::DrawOp::Text && op.chars.find_first_not_of(' ') != std::string::npos)
          runs.push_back({op.chars.substr(0, op.chars.find_last_not_of(' ') + 1), op.fg, op.bg});
    return runs;
  };
  auto find = [](const std::vector<Run>& runs, const std::string& text) {
    for (const Run& r : runs)
      if (r.text == text) return r;
    return Run{"<not printed>", 0, 0};
  };
  win::SetAnswers({"printdialog ok"});
  ASSERT_TRUE(Choose(ID_FILE_PRINT));
  EXPECT_EQ(win::LastPrintedPages().size(), 1u);
  std::vector<Run> page = printed();
  Run plain = find(page, "plain"), coloured = find(page, "red on blue"), second = find(page, "second row");
  EXPECT_EQ(plain.text, "plain");
  EXPECT_EQ(second.text, "second row");
  EXPECT_EQ(coloured.text, "red on blue");
  EXPECT_NE(coloured.fg, plain.fg);
  EXPECT_EQ(coloured.bg, RGB(0, 0, 128)) << "blue";
  EXPECT_EQ(GetRValue(coloured.fg) > 0 && GetGValue(coloured.fg) == 0 && GetBValue(coloured.fg) == 0, true) << "red";
  ASSERT_TRUE(Choose(ID_FILE_PRINT_PREVIEW));
  EXPECT_EQ(printed(), page);
  EXPECT_TRUE(Choose(ID_FILE_PRINT_SETUP));
}

// Receive onto a file that exists asks first: No starts nothing, Yes receives
// and replaces the file with what arrived.
TEST_F(KarvexFrame, ReceiveOntoAnExistingFileAsksBeforeReplacingIt) {
  setenv("TARNWICK_TRANSFER", TARNWICK_BIN_DIR "/tarnwick-transfer", 1);
  // The transfer program's window is not for a display this test may run beside.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  const std::string path = dir_.path() + "/old.bin";
  std::ofstream(path) << "old";
  ASSERT_TRUE(view_->m_pComm->SetNumProperty("XferProtocol", 5));
  view_->SetPortOpen(true);
  ASSERT_EQ(Num("PortOpen"), -1);

  win::SetAnswers({"filedialog \"" + path + "\""});
  boxAnswer_ = IDNO;
  ASSERT_TRUE(Choose(ID_FILE_RECEIVE));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "Receive");
  EXPECT_EQ(boxes_[0].text, path + " already exists.\nDo you want to replace it?");
  EXPECT_EQ(view_->m_pComm->GetStrProperty("XferMessage"), "") << "nothing started";

  // The far end: sz on the pseudo-terminal's other side, behind a raw line of
  // its own (sz's own tty modes would otherwise flush what it said last).
  const std::string sent = dir_.path() + "/new.bin";
  std::ofstream(sent) << std::string(5000, 'n');
  line_.Drain(50);
  pid_t sz = fork();
  if (sz == 0) {
    dup2(line_.master(), 0);
    dup2(line_.master(), 1);
    fcntl(0, F_SETFL, 0);
    execl(TARNWICK_BIN_DIR "/../tests/slowpeer", "slowpeer", "0", "sz", "-q", sent.c_str(), nullptr);
    _exit(127);
  }
  win::SetAnswers({"filedialog \"" + path + "\""});
  boxAnswer_ = IDYES;
  ASSERT_TRUE(Choose(ID_FILE_RECEIVE));
  EXPECT_EQ(boxes_.size(), 2u);
  for (int i = 0; i < 400 && view_->m_pComm->GetStrProperty("XferMessage") != "Transfer Successful"; ++i) Pump(25);
  EXPECT_EQ(view_->m_pComm->GetStrProperty("XferMessage"), "Transfer Successful");
  int status = 0;
  waitpid(sz, &status, 0);
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(5000, 'n'));
  unsetenv("TARNWICK_TRANSFER");
}

// A ZModem sender on the line starts a receive by itself in Emulation 5, into
// the download folder, with the sender's names made harmless; a name that
// points outside is refused with the reason. The status bar says how each
// ended, and the protocol of the settings is back afterwards.
TEST_F(KarvexFrame, AZmodemSenderStartsAReceiveIntoTheDownloadFolder) {
  setenv("TARNWICK_TRANSFER", TARNWICK_BIN_DIR "/tarnwick-transfer", 1);
  // The transfer program's window is not for a display this test may run beside.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  const std::string home = dir_.path() + "/home", sendDir = dir_.path() + "/send";
  mkdir(home.c_str(), 0700);
  mkdir(sendDir.c_str(), 0700);
  mkdir((sendDir + "/a").c_str(), 0700);
  mkdir((sendDir + "/a/b").c_str(), 0700);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  const std::string hostile = "e\x1b]0;pwned\a\nrm -rf ~";
  std::ofstream(sendDir + "/" + hostile) << "hostile";
  std::ofstream(sendDir + "/x") << "up there";
  Stop();
  dir_.Write("settings.ini", kt::SettingsText({{"Emulate", "5"}}));
  Start({"karvex"});
  ASSERT_EQ(Num("Emulation"), 5);
  ASSERT_EQ(Num("XferProtocol"), 2);
  view_->SetPortOpen(true);
  ASSERT_EQ(Num("PortOpen"), -1);
  HWND status = GetDlgItem(frame_->m_hWnd, IDW_STATUS_BAR);
  std::string pane;   // the status bar's message when the session said its outcome
  auto session = [&](const std::string& script, const std::string& name) {
    pid_t sz = fork();
    if (sz == 0) {
      dup2(line_.master(), 0);
      dup2(line_.master(), 1);
      fcntl(0, F_SETFL, 0);
      if (chdir((sendDir + "/a/b").c_str()) != 0) _exit(126);
      execl(TARNWICK_BIN_DIR "/../tests/slowpeer", "slowpeer", "0", "sh", "-c", script.c_str(), "sz", name.c_str(),
            nullptr);
      _exit(127);
    }
    // The receive starts by itself, then says its outcome ("Preparing File" and
    // the like come before it); what it said is read at once, before anything
    // else the far end sends can start another.
    for (int i = 0; i < 2400 && Num("XferStatus") <= 0; ++i) Pump(25);
    auto ended = [&] { return view_->m_pComm->GetStrProperty("XferMessage").rfind("Transfer ", 0) == 0; };
    for (int i = 0; i < 2400 && (Num("XferStatus") > 0 || !ended()); ++i) Pump(25);
    // A failure's reason follows its first words; the outcome is what the message
    // and the status bar agree on for half a second.
    std::string said = view_->m_pComm->GetStrProperty("XferMessage");
    for (int i = 0, steady = 0; i < 400 && steady < 20; ++i) {
      Pump(25);
      const std::string now = view_->m_pComm->GetStrProperty("XferMessage");
      pane = win::GetStatusPanes(status)[0].text;
      steady = now == said && pane == said ? steady + 1 : 0;
      said = now;
    }
    for (int i = 0; i < 400 && waitpid(sz, nullptr, WNOHANG) == 0; ++i) Pump(25);
    if (waitpid(sz, nullptr, WNOHANG) == 0) kill(sz, SIGKILL);
    waitpid(sz, nullptr, 0);
    for (int i = 0; i < 400 && Num("XferStatus") > 0; ++i) Pump(25);
    Pump(300);   // the last words of the transfer program
    return said;
  };
  auto listing = [](const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
      names.push_back(std::filesystem::relative(e.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
  };

  EXPECT_EQ(session("exec sz -q \"$1\"", "../../" + hostile), "Transfer Successful");
  EXPECT_EQ(pane, "Transfer Successful");
  const std::string safe = "e_]0;pwned__rm -rf ~";
  EXPECT_EQ(listing(home), (std::vector<std::string>{"Downloads", "Downloads/" + safe}));
  EXPECT_EQ(Num("XferProtocol"), 2);

  for (const std::string& name : {std::string("../../x"), sendDir + "/x"}) {
    view_->m_pComm->SetStrProperty("XferMessage", "");
    const std::string said = session("exec sz -q -f \"$1\"", name);
    EXPECT_NE(said.find("outside the receiving folder"), std::string::npos) << said;
    EXPECT_EQ(pane, said);
    EXPECT_EQ(listing(home), (std::vector<std::string>{"Downloads", "Downloads/" + safe})) << name;
    EXPECT_EQ(listing(sendDir), (std::vector<std::string>{"a", "a/b", hostile, "x"}));
    EXPECT_EQ(Num("XferProtocol"), 2);
  }
  unsetenv("TARNWICK_TRANSFER");
  unsetenv("XDG_CONFIG_HOME");
}

TEST_F(KarvexFrame, ClipboardCommands) {
  SetClipboardText("old");
  ASSERT_TRUE(Choose(ID_EDIT_COPY));
  EXPECT_EQ(GetClipboardText(), "") << "nothing selected copies an empty text";

  view_->m_pComm->SetStrProperty("Disp", "first row\r\nsecond");
  ASSERT_TRUE(Choose(ID_EDIT_COPYBUFFER));
  std::string all = GetClipboardText();
  EXPECT_EQ(all.substr(0, 19), "first row\r\nsecond\r\n");
  EXPECT_EQ(all.size(), 19u + 23 * 2);

  dir_.MapPort(1, line_.slavePath());
  view_->SetPortOpen(true);
  ASSERT_EQ(Num("PortOpen"), -1);
  line_.Drain(100);
  SetClipboardText(std::string("date\r\0ignored", 13));
  ASSERT_TRUE(Choose(ID_EDIT_PASTE));
  EXPECT_EQ(line_.Read(5), "date\r");
  EXPECT_EQ(line_.Drain(200), "");

  // A VT220 whose program asked for bracketed paste gets the text marked, as typed.
  ASSERT_TRUE(view_->m_pComm->SetNumProperty("Emulation", 5));
  line_.Write("\x1b[?2004h");
  for (int i = 0; i < 20; ++i) Pump();
  SetClipboardText("ls\nrm x");
  ASSERT_TRUE(Choose(ID_EDIT_PASTE));
  EXPECT_EQ(line_.Read(19), "\x1b[200~ls\rrm x\x1b[201~");

  // A VT220's text reaches the desktop whole, what the 8-bit set lacks included.
  view_->m_pComm->SetStrProperty("Disp", "\x1b[2J\x1b[H\xe2\x82\xac \xe2\x94\x80\xe2\x94\x80 \xce\xa9\r\nnext");
  ASSERT_TRUE(Choose(ID_EDIT_COPYBUFFER));
  EXPECT_EQ(GetClipboardUtf8().substr(0, 21), "\xe2\x82\xac \xe2\x94\x80\xe2\x94\x80 \xce\xa9\r\nnext\r\n");
  view_->m_pComm->SetNumProperty("SelStart", 0);
  view_->m_pComm->SetNumProperty("SelLength", 4);
  ASSERT_TRUE(Choose(ID_EDIT_COPY));
  EXPECT_EQ(GetClipboardUtf8(), "\xe2\x82\xac \xe2\x94\x80\xe2\x94\x80");
}

}   // namespace

namespace {

// The document keeps nothing: File Save writes an empty file, File New and
// File Open never ask about changes and run the initial update again on the
// same frame and view.
TEST_F(KarvexFrame, DocumentStoresNothingAndNeverAsksToSave) {
  std::string saved = dir_.path() + "/saved.trm";
  // One answer is for File Save and the other for File Open; File New uses none.
  win::SetAnswers({"filedialog \"" + saved + "\"", "filedialog \"" + saved + "\""});
  // The document is marked as changed before each command, so that a question about saving would
  // have a reason to appear and would show up in boxes_.
  view_->GetDocument()->SetModifiedFlag(true);
  // The File menu has no Save, New or Open item, so these commands are sent straight to the frame
  // and not through Choose.
  SendMessage(frame_->m_hWnd, WM_COMMAND, ID_FILE_SAVE, 0);
  Pump();
  EXPECT_EQ(dir_.Read("saved.trm"), "");
  // An empty result alone does not show that a file was written; opening it does.
  EXPECT_TRUE(std::ifstream(saved).good());

  // The larger size is written while the program runs, so a wider control after File New shows
  // that the settings were read again.
  dir_.Write("settings.ini", kt::SettingsText({{"Size", "16"}}));
  int width = Num("Width");
  view_->GetDocument()->SetModifiedFlag(true);
  SendMessage(frame_->m_hWnd, WM_COMMAND, ID_FILE_NEW, 0);
  Pump();
  EXPECT_EQ(frame_->GetActiveView(), view_);
  EXPECT_GT(Num("Width"), width) << "the initial update read the larger font";
  RECT fr{};
  GetWindowRect(frame_->m_hWnd, &fr);
  EXPECT_EQ(fr.right - fr.left, 2 * GetSystemMetrics(SM_CXFRAME) + Num("Width"));

  view_->GetDocument()->SetModifiedFlag(true);
  SendMessage(frame_->m_hWnd, WM_COMMAND, ID_FILE_OPEN, 0);
  Pump();
  EXPECT_EQ(frame_->GetActiveView(), view_);
  EXPECT_TRUE(boxes_.empty()) << Texts(boxes_)[0];
}

// Fitted, the view needs no scroll bars; made smaller than the terminal, it
// scrolls over the whole terminal, which has grown past the form's template.
TEST_F(KarvexFrame, ASmallerWindowScrollsOverTheWholeTerminal) {
  HWND view = view_->m_hWnd, control = view_->m_pComm->GetSafeHwnd();
  // The length of the scroll range in one direction; 0 means that there is nothing to scroll.
  auto range = [&](int which) {
    int lo = 0, hi = 0;
    GetScrollRange(view, which, &lo, &hi);
    return hi - lo;
  };
  // Gives a corner of the control in the view's client coordinates, so the result moves with the
  // scroll position and can be compared directly with the client rectangle.
  auto controlCorner = [&](bool bottomRight) {
    RECT r{};
    GetWindowRect(control, &r);
    POINT p = bottomRight ? POINT{r.right, r.bottom} : POINT{r.left, r.top};
    ScreenToClient(view, &p);
    return p;
  };
  EXPECT_EQ(range(SB_HORZ), 0);
  EXPECT_EQ(range(SB_VERT), 0);

  RECT fr{};
  GetWindowRect(frame_->m_hWnd, &fr);
  SetWindowPos(frame_->m_hWnd, nullptr, 0, 0, fr.right - fr.left - 300, fr.bottom - fr.top - 250,
               SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  RECT now{};
  GetWindowRect(frame_->m_hWnd, &now);
  // Fatal, because the rest of the test needs a window smaller than the terminal; if the frame
  // fitted itself again there would be nothing to scroll.
  ASSERT_EQ(now.right - now.left, fr.right - fr.left - 300) << "a smaller window stays smaller";
  EXPECT_GT(range(SB_HORZ), 0);
  EXPECT_GT(range(SB_VERT), 0);

  RECT client{};
  // Taken after shrinking, so it is the area that remains beside the scroll bars. Scrolled to the
  // end, the control's bottom right corner must meet this rectangle's corner exactly, with no part
  // cut off and no gap.
  GetClientRect(view, &client);
  SendMessage(view, WM_HSCROLL, SB_BOTTOM, 0);
  SendMessage(view, WM_VSCROLL, SB_BOTTOM, 0);
  POINT br = controlCorner(true);
  EXPECT_EQ(br.x, client.right) << "the terminal's last column can be reached";
  EXPECT_EQ(br.y, client.bottom) << "the terminal's last row can be reached";
  SendMessage(view, WM_HSCROLL, SB_TOP, 0);
  SendMessage(view, WM_VSCROLL, SB_TOP, 0);
  POINT tl = controlCorner(false);
  EXPECT_EQ(tl.x, 0);
  EXPECT_EQ(tl.y, 0);
}

// The size lock is the frame's largest size, which the window manager is given;
// in Emulation 5 there is none, and the terminal takes what the window holds.
TEST_F(KarvexFrame, TheSizeLockIsTheLargestSizeOutsideEmulation5) {
  auto largest = [&] {
    MINMAXINFO limits{};
    limits.ptMaxTrackSize = POINT{100000, 100000};
    SendMessage(frame_->m_hWnd, WM_GETMINMAXINFO, 0, LPARAM(&limits));
    return limits.ptMaxTrackSize;
  };
  RECT fr{};
  GetWindowRect(frame_->m_hWnd, &fr);
  EXPECT_EQ(largest().x, fr.right - fr.left);
  EXPECT_EQ(largest().y, fr.bottom - fr.top);

  ASSERT_TRUE(view_->m_pComm->SetNumProperty("Emulation", 5));
  app_->OnIdle(0);
  EXPECT_EQ(largest().x, 100000);
  const int32_t cellWidth = Num("Width") / 80, cellHeight = Num("Height") / 25;
  SetWindowPos(frame_->m_hWnd, nullptr, 0, 0, fr.right - fr.left + 10 * cellWidth, fr.bottom - fr.top + 4 * cellHeight,
               SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  EXPECT_EQ(Num("Columns"), 90);
  EXPECT_EQ(Num("Rows"), 29);
  GetWindowRect(frame_->m_hWnd, &fr);
  SetWindowPos(frame_->m_hWnd, nullptr, 0, 0, fr.right - fr.left - 20 * cellWidth, fr.bottom - fr.top - 9 * cellHeight,
               SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  EXPECT_EQ(Num("Columns"), 70);
  EXPECT_EQ(Num("Rows"), 20);
  RECT view{};
  GetClientRect(view_->m_hWnd, &view);
  EXPECT_LE(Num("Width"), view.right) << "the terminal fits the smaller window";

  // Back in VT100 the lock holds at the terminal's new size.
  ASSERT_TRUE(view_->m_pComm->SetNumProperty("Emulation", 4));
  app_->OnIdle(0);
  GetWindowRect(frame_->m_hWnd, &fr);
  EXPECT_EQ(largest().x, fr.right - fr.left);
  EXPECT_EQ(fr.right - fr.left, 2 * GetSystemMetrics(SM_CXFRAME) + Num("Width"));
}

// A program on the line asks for 132 columns (DECCOLM, allowed in win.ini) that
// the screen is too narrow for: the frame takes the work area's width, moved
// into it, and the terminal keeps its 132 columns and rows, scrolled to reach
// the last column, until the user gives the window a width of their own.
TEST_F(KarvexFrame, ColumnsAProgramAsksForKeepTheirWidth) {
  dir_.Write("win.ini", dir_.Read("win.ini") + "[VT220]\nColumnMode=1\n");
  ASSERT_TRUE(view_->m_pComm->SetNumProperty("Emulation", 5));
  app_->OnIdle(0);
  HWND view = view_->m_hWnd, control = view_->m_pComm->GetSafeHwnd();
  RECT work{}, fr{};
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  const int cellWidth = LOWORD(SendMessage(control, CM_CELLSIZE, 0, 0));
  ASSERT_GT(132 * cellWidth, work.right - work.left) << "the screen is wide enough for 132 columns";
  GetWindowRect(frame_->m_hWnd, &fr);
  SetWindowPos(frame_->m_hWnd, nullptr, work.right - 300, fr.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  Pump();
  const int32_t rows = Num("Rows");

  view_->m_pComm->SetStrProperty("Disp", "\x1b[?3h");
  Pump();
  GetWindowRect(frame_->m_hWnd, &fr);
  EXPECT_EQ(fr.left, work.left);
  EXPECT_EQ(fr.right, work.right);
  EXPECT_EQ(Num("Columns"), 132);
  EXPECT_EQ(Num("Rows"), rows);
  SendMessage(view, WM_HSCROLL, SB_BOTTOM, 0);
  RECT client{}, term{};
  GetClientRect(view, &client);
  GetWindowRect(control, &term);
  POINT right{term.right, term.bottom};
  ScreenToClient(view, &right);
  EXPECT_EQ(right.x, client.right) << "the last column can be reached";

  SetWindowPos(frame_->m_hWnd, nullptr, 0, 0, fr.right - fr.left - 10 * cellWidth, fr.bottom - fr.top,
               SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  EXPECT_LT(Num("Columns"), 132) << "the user's width decides again";
  EXPECT_LE(Num("Width"), client.right) << "the terminal fits the window";

  view_->m_pComm->SetStrProperty("Disp", "\x1b[?3l");
  Pump();
  EXPECT_EQ(Num("Columns"), 80);
  GetWindowRect(frame_->m_hWnd, &fr);
  EXPECT_EQ(fr.right - fr.left, 2 * GetSystemMetrics(SM_CXFRAME) + Num("Width"));
}

// Made smaller than the terminal, the window keeps the cursor's row in view as
// the cursor moves down the screen.
TEST_F(KarvexFrame, ASmallerWindowKeepsTheCursorRowInView) {
  HWND view = view_->m_hWnd, control = view_->m_pComm->GetSafeHwnd();
  SetFocus(control);
  RECT fr{};
  GetWindowRect(frame_->m_hWnd, &fr);
  SetWindowPos(frame_->m_hWnd, nullptr, 0, 0, fr.right - fr.left - 200, fr.bottom - fr.top - 200,
               SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  auto caretShown = [&] {
    POINT caret{};
    EXPECT_TRUE(GetCaretPos(&caret));
    ClientToScreen(control, &caret);
    ScreenToClient(view, &caret);
    RECT client{};
    GetClientRect(view, &client);
    return caret.y >= 0 && caret.y + Num("Height") / 25 <= client.bottom;
  };
  for (const char* text : {"\x1b[25;1Hbottom", "\x1b[1;1Htop", "\x1b[20;1Hrow 20"}) {
    SCOPED_TRACE(text);
    view_->m_pComm->SetStrProperty("Disp", text);
    app_->OnIdle(0);
    EXPECT_TRUE(caretShown());
  }
}

// The protocol the File Transfer dialog stored is the one the next transfer
// uses after a restart; a file without one (or with no protocol's number)
// leaves the control's own and reports nothing.
TEST_F(KarvexFrame, TheStoredProtocolIsTheOneATransferUses) {
  // SetUp has already started the program with the default settings, so that run has to end before
  // another begins with this file.
  Stop();
  dir_.Write("proto.ini", kt::SettingsText({{"Protocol", "6"}}));
  Start({"karvex", dir_.path() + "/proto.ini"});
  EXPECT_EQ(Num("XferProtocol"), 6);
  EXPECT_TRUE(boxes_.empty()) << Texts(boxes_)[0];

  std::string without = kt::SettingsText({});
  const std::string section = "[FileTransfer]\nProtocol=2\n";
  // Guards the erase below: if the default text ever changed and the section were not found, erase
  // would throw for a position past the end.
  ASSERT_NE(without.find(section), std::string::npos);
  without.erase(without.find(section), section.size());
  for (const std::string& text : {without, kt::SettingsText({{"Protocol", "99"}})}) {
    Stop();
    dir_.Write("proto.ini", text);
    Start({"karvex", dir_.path() + "/proto.ini"});
    EXPECT_EQ(Num("XferProtocol"), 0) << "the control's own protocol";
    EXPECT_TRUE(boxes_.empty()) << Texts(boxes_)[0];
  }
}

// A name on the command line is the settings file, never a document to open.
TEST_F(KarvexFrame, TheCommandLineNamesTheSettingsFile) {
  Stop();
  dir_.Write("other.ini", kt::SettingsText({{"Baud", "2400"}}));
  Start({"karvex", dir_.path() + "/other.ini"});
  EXPECT_EQ(view_->m_pComm->GetStrProperty("Settings"), "2400,n,8,1");
  EXPECT_EQ(view_->GetDocument()->GetPathName(), "");
  EXPECT_EQ(GetWindowText(frame_->m_hWnd), "Tarnwick - offline");
  EXPECT_TRUE(boxes_.empty()) << Texts(boxes_)[0];
}

}   // namespace

namespace {

// The message pane shows each item's prompt while the item is under the mouse.
TEST_F(KarvexFrame, StatusBarPromptsOfTheItems) {
  // Prompts are compared letter for letter with the text the program shows. Paste Link is in the
  // list although it is disabled at start: a disabled item still shows its prompt. The colour and
  // font items sit in the popup nested under Settings.
  const std::vector<std::pair<UINT, std::string>> prompts = {
      {ID_SETTINGS_OPENPORT, "Open the communications port, and reset it."},
      {ID_SETTINGS_COMMUNICATION, "Modify the serial port, and terminal settings"},
      {ID_EDIT_COPYBUFFER, "Copy the entire contents of the screen."},
      {ID_SETTINGS_FILETRANSFER, "Set the file transfer protocol."},
      {ID_FILE_RECEIVE, "Recieve, or download a file."},
      {ID_FILE_SEND, "Send, or upload a file."},
      {ID_EDIT_PASTELINK_DATA, "Link data from another application"},
      {ID_SETTINGS_MODEM, "Set the modem initialization string, etc."},
      {ID_PREFERENCES_COLORS, "Set the colors for the terminal window."},
      {ID_PREFERENCES_FONT, "Set the font for the terminal window."},
      {ID_VIEW_SCROLLBAR, "Enable/Disable scroll back bar"},
      {ID_FILE_LOG, "Log a file to disk."},
      {ID_APP_EXIT, "Quit the application."},
  };
  HWND status = GetDlgItem(frame_->m_hWnd, IDW_STATUS_BAR);
  for (const auto& [id, text] : prompts) {
    win::HoverMenuItem(frame_->m_hWnd, Menu(), id);
    EXPECT_EQ(win::GetStatusPanes(status)[0].text, text) << id;
  }
  win::CloseMenu(frame_->m_hWnd);
  EXPECT_EQ(win::GetStatusPanes(status)[0].text, "For Help, press F1");
}

// A Utilities program that is not installed is simply not started.
TEST_F(KarvexFrame, UtilitiesWithoutTheirProgramsReportNothing) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", dir_.path().c_str(), 1);
  for (UINT id : {ID_UTILITIES_NOTEPAD, ID_UTILITIES_FILEMANAGER, ID_UTILITIES_RECORDER, ID_UTILITIES_CONTROLPANEL,
                  ID_UTILITIES_DIALER})
    EXPECT_TRUE(Choose(id)) << id;
  setenv("PATH", path.c_str(), 1);
  EXPECT_TRUE(boxes_.empty()) << Texts(boxes_)[0];
  EXPECT_TRUE(IsWindow(frame_->m_hWnd));
}

}   // namespace

// Started for a client (embedded, not in place), the program has no window
// until the client's document asks to be shown; then the frame shows the
// embedding set: File ends with the return to the container, no Utilities.
TEST_F(KarvexFrame, AnEmbeddedDocumentShownForItsClientHasMenuFive) {
  Stop();
  app_ = std::make_unique<CTermApp>();
  app_->m_args = {"karvex", "-Embedding"};
  ASSERT_TRUE(app_->InitInstance());
  EXPECT_EQ(app_->m_pMainWnd, nullptr);
  CTermDoc* doc = karvex::TheDocumentFactory().CreateDocument();
  ASSERT_NE(doc, nullptr);
  auto* frame = dynamic_cast<CFrameWnd*>(app_->m_pMainWnd);
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(IsWindowVisible(frame->m_hWnd));

  ASSERT_TRUE(doc->Show());
  Pump();
  EXPECT_TRUE(IsWindowVisible(frame->m_hWnd));
  HMENU bar = ::GetMenu(frame->m_hWnd);
  std::vector<std::string> names;
  for (int i = 0; i < GetMenuItemCount(bar); ++i) names.push_back(GetMenuString(bar, UINT(i), MF_BYPOSITION));
  EXPECT_EQ(names, (std::vector<std::string>{"&File", "&Edit", "&View", "&Settings", "&Help"}));
  HMENU file = GetSubMenu(bar, 0);
  EXPECT_EQ(GetMenuString(file, UINT(GetMenuItemCount(file) - 1), MF_BYPOSITION), "E&xit && Return");
  // The view's commands still work from the new menu.
  frame_ = dynamic_cast<CMainFrame*>(frame);
  ASSERT_NE(frame_, nullptr);
  view_ = dynamic_cast<CTerminalForm*>(frame->GetActiveView());
  ASSERT_NE(view_, nullptr);
  EXPECT_TRUE(Choose(ID_SETTINGS_OPENPORT));
  EXPECT_TRUE(Checked(ID_SETTINGS_OPENPORT));
}

// A display that cannot hold other programs' windows (here offscreen, as on
// Wayland): Insert New Object gives string 102 and leaves no item.
TEST_F(KarvexFrame, InsertNewObjectWithoutEmbeddingGivesString102) {
  const std::string data = dir_.path() + "/xdg";
  std::filesystem::create_directories(data + "/applications");
  std::ofstream(data + "/applications/xterm.desktop")
      << "[Desktop Entry]\nName=XTerm\nX-Tarnwick-Embed=xterm -into %w\n";
  setenv("XDG_DATA_HOME", (dir_.path() + "/nothing").c_str(), 1);
  setenv("XDG_DATA_DIRS", data.c_str(), 1);
  win::SetAnswers({"dialog ok"});
  EXPECT_TRUE(Choose(ID_OLE_INSERT_NEW));
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_DATA_DIRS");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Failed to create object.  Make sure the object is entered in the system registry.");
  auto* doc = dynamic_cast<CTermDoc*>(view_->GetDocument());
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->m_items.empty());
  EXPECT_EQ(view_->m_pSelection, nullptr);
}
