// karvex in-process on Qt's offscreen platform: the main frame's menus, tool
// bar, status bar and size, and the view's commands chosen through the menu,
// with the port on a pseudo-terminal and the dialogs answered from a script.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/answers.h"
#include "platform/win/backend.h"
#include "platform/win/bars.h"
#include "platform/framework/framework.h"
#include "app/res/karvex_res.h"
#include "app/shell/mainfrm.h"
#include "tests/support/pty_pair.h"
#include "platform/win/qt/qtbackend.h"
#include "app/shell/tests/display_session.h"
#include "app/shell/termapp.h"
#include "app/shell/termform.h"
#include "tests/support/qt_offscreen.h"
#include "tests/support/tstcon_driver.h"
#include "platform/win/winhooks.h"

namespace {

using namespace karvex;

struct Box { std::string caption, text; };

void Pump(int ms = 50) {
  uint32_t end = GetTickCount() + uint32_t(ms);
  MSG m;
  do {
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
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
      return IDOK;
    });
    Start({"karvex"});
  }

  // Runs the program's start-up with this command line.
  void Start(const std::vector<std::string>& args) {
    app_ = std::make_unique<CTermApp>();
    app_->m_args = args;
    ASSERT_TRUE(app_->InitInstance());
    frame_ = dynamic_cast<CMainFrame*>(app_->m_pMainWnd);
    ASSERT_NE(frame_, nullptr);
    view_ = dynamic_cast<CTerminalForm*>(frame_->GetActiveView());
    ASSERT_NE(view_, nullptr);
    ASSERT_NE(view_->m_pComm, nullptr);
    Pump();
  }

  void Stop() {
    if (app_ && app_->m_pMainWnd) app_->m_pMainWnd->DestroyWindow();
    Pump();
    if (app_) app_->ExitInstance();
    app_.reset();
  }

  void TearDown() override {
    Stop();
    win::SetMessageBoxHook(nullptr);
    win::SetAnswers({});
  }

  HMENU Menu() const { return ::GetMenu(frame_->m_hWnd); }
  bool Checked(UINT id) const { return GetMenuState(Menu(), id, MF_BYCOMMAND) & MF_CHECKED; }
  // Chooses an item as the user does; false when it is disabled.
  bool Choose(UINT id) {
    bool ok = win::ChooseMenuCommand(frame_->m_hWnd, id);
    Pump(100);
    return ok;
  }
  int32_t Num(const char* name) { return view_->m_pComm->GetNumProperty(name); }
  std::vector<std::string> Texts(const std::vector<Box>& boxes) {
    std::vector<std::string> out;
    for (const Box& b : boxes) out.push_back(b.caption + ": " + b.text);
    return out;
  }

  tt::WinDir dir_;
  tt::PtyPair line_;
  std::vector<Box> boxes_;
  std::unique_ptr<CTermApp> app_;
  CMainFrame* frame_ = nullptr;
  CTerminalForm* view_ = nullptr;
};

struct ExpectedItem {
  const char* text;
  UINT id;           // 0: a popup or a separator
  bool enabled;
};

TEST_F(KarvexFrame, MenusInOrderWithTheirStates) {
  SetClipboardText("");
  struct ExpectedMenu { const char* title; std::vector<ExpectedItem> items; };
  const std::vector<ExpectedMenu> menus = {
      // Each item shows the key that gives its command in accelerator table 2.
      {"&File", {{"&Log...", ID_FILE_LOG, true}, {"&Receive...", ID_FILE_RECEIVE, true},
                 {"&Send...", ID_FILE_SEND, true}, {"", 0, true}, {"E&xit", ID_APP_EXIT, true}}},
      {"&Edit", {{"&Undo\tAlt+Backspace", ID_EDIT_UNDO, false}, {"", 0, true}, {"&Copy\tCtrl+Ins", ID_EDIT_COPY, true},
                 {"&Paste\tCtrl+V", ID_EDIT_PASTE, false}, {"Paste &Link", ID_EDIT_PASTELINK_DATA, false},
                 {"", 0, true}, {"Copy Entire &Buffer\tCtrl+B", ID_EDIT_COPYBUFFER, true}}},
      {"&View", {{"Scroll Bar", ID_VIEW_SCROLLBAR, true}, {"Always on &Top", ID_VIEW_ALWAYSONTOP, true}}},
      {"&Settings", {{"Open Port", ID_SETTINGS_OPENPORT, true}, {"Communication", ID_SETTINGS_COMMUNICATION, true},
                     {"Prefrences ", 0, true}, {"File Transfer", ID_SETTINGS_FILETRANSFER, true},
                     {"Host Information", ID_SETTINGS_HOSTINFO, false}, {"Modem", ID_SETTINGS_MODEM, true},
                     {"AutoFax Switch", ID_SETTINGS_AUTOFAX, false}, {"Caller ID", ID_SETTINGS_CALLERID, false},
                     {"Save", ID_SETTINGS_SAVE, false}, {"Save As..", ID_SETTINGS_SAVEAS, false}}},
      {"&Utilities", {{"Notepad", ID_UTILITIES_NOTEPAD, true}, {"File Manager", ID_UTILITIES_FILEMANAGER, true},
                      {"Macro Recorder", ID_UTILITIES_RECORDER, true},
                      {"Control Panel", ID_UTILITIES_CONTROLPANEL, true}, {"Dialer", ID_UTILITIES_DIALER, true}}},
      {"&Help", {{"&Index", ID_HELP_INDEX, true}, {"&Using Help", ID_HELP_USING, true}, {"", 0, true},
                 {"&About Tarnwick", ID_APP_ABOUT, true}}},
  };
  EXPECT_EQ(GetWindowText(frame_->m_hWnd), "Tarnwick");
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
  struct Shown { UINT id; const char* vt100; const char* vt220; };
  const Shown shown[] = {
      {ID_FILE_LOG, "&Log...", "&Log..."},
      {ID_EDIT_UNDO, "&Undo\tAlt+Backspace", "&Undo"},
      {ID_EDIT_COPY, "&Copy\tCtrl+Ins", "&Copy\tCtrl+Shift+C"},
      {ID_EDIT_PASTE, "&Paste\tCtrl+V", "&Paste\tCtrl+Shift+V"},
      {ID_EDIT_COPYBUFFER, "Copy Entire &Buffer\tCtrl+B", "Copy Entire &Buffer\tCtrl+Shift+B"},
      {ID_HELP_INDEX, "&Index", "&Index\tShift+F1"},
  };
  for (int emulation : {5, 4, 5}) {
    ASSERT_TRUE(view_->m_pComm->SetNumProperty("Emulation", emulation));
    app_->OnIdle(0);   // as the loop does once the queue is empty
    for (const Shown& s : shown) {
      SCOPED_TRACE(std::to_string(emulation) + ": " + s.vt100);
      EXPECT_EQ(GetMenuString(Menu(), s.id, MF_BYCOMMAND), emulation == 5 ? s.vt220 : s.vt100);
    }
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

TEST_F(KarvexFrame, ToolBarStatusBarAndTheFittedTopmostFrame) {
  HWND tool = GetDlgItem(frame_->m_hWnd, IDW_TOOLBAR), status = GetDlgItem(frame_->m_hWnd, IDW_STATUS_BAR);
  ASSERT_TRUE(tool && status);
  win::ToolBarState tb = win::GetToolBarState(tool);
  const std::vector<int> ids = {ID_FILE_LOG, ID_FILE_RECEIVE, ID_FILE_SEND, 0, ID_EDIT_CUT,
                                ID_EDIT_COPY, ID_EDIT_PASTE, 0, ID_APP_ABOUT, ID_CONTEXT_HELP};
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
  ASSERT_EQ(panes.size(), 4u);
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
  dir_.MapPort(1, dir_.path() + "/no-such-device");
  ASSERT_TRUE(Choose(ID_SETTINGS_OPENPORT));
  EXPECT_FALSE(Checked(ID_SETTINGS_OPENPORT));
  EXPECT_EQ(Num("PortOpen"), 0);
  ASSERT_TRUE(Choose(ID_SETTINGS_OPENPORT));
  EXPECT_EQ(Texts(boxes_), (std::vector<std::string>{"COM Port Error: Could not Open comm port",
                                                     "COM Port Error: Could not Open comm port"}));
  boxes_.clear();

  dir_.MapPort(1, line_.slavePath());
  ASSERT_TRUE(Choose(ID_SETTINGS_OPENPORT));
  EXPECT_TRUE(Checked(ID_SETTINGS_OPENPORT));
  EXPECT_EQ(Num("PortOpen"), -1);
  EXPECT_EQ(line_.Read(5), "ATZ\n\r");
  EXPECT_EQ(Num("KeyTranslation"), 2);
  EXPECT_EQ(Num("AutoProcess"), 3);
  ASSERT_TRUE(Choose(ID_SETTINGS_OPENPORT));
  EXPECT_FALSE(Checked(ID_SETTINGS_OPENPORT));
  EXPECT_EQ(Num("PortOpen"), 0);
  EXPECT_TRUE(boxes_.empty()) << Texts(boxes_)[0];
}

TEST_F(KarvexFrame, LogAsksOnceAndScrollBarRefitsTheFrame) {
  std::string log = dir_.path() + "/capture.txt";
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
  EXPECT_EQ(after.right - after.left, (before.right - before.left) + (Num("Width") - width));
  EXPECT_GT(Num("Width"), width);
  ASSERT_TRUE(Choose(ID_VIEW_SCROLLBAR));
  EXPECT_FALSE(Checked(ID_VIEW_SCROLLBAR));
  EXPECT_EQ(Num("ScrollRows"), 0);
  GetWindowRect(frame_->m_hWnd, &after);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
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

}  // namespace

namespace {

// The document keeps nothing: File Save writes an empty file, File New and
// File Open never ask about changes and run the initial update again on the
// same frame and view.
TEST_F(KarvexFrame, DocumentStoresNothingAndNeverAsksToSave) {
  std::string saved = dir_.path() + "/saved.trm";
  win::SetAnswers({"filedialog \"" + saved + "\"", "filedialog \"" + saved + "\""});
  view_->GetDocument()->SetModifiedFlag(true);
  SendMessage(frame_->m_hWnd, WM_COMMAND, ID_FILE_SAVE, 0);
  Pump();
  EXPECT_EQ(dir_.Read("saved.trm"), "");
  EXPECT_TRUE(std::ifstream(saved).good());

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
  auto range = [&](int which) {
    int lo = 0, hi = 0;
    GetScrollRange(view, which, &lo, &hi);
    return hi - lo;
  };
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
  ASSERT_EQ(now.right - now.left, fr.right - fr.left - 300) << "a smaller window stays smaller";
  EXPECT_GT(range(SB_HORZ), 0);
  EXPECT_GT(range(SB_VERT), 0);

  RECT client{};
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
  Stop();
  dir_.Write("proto.ini", kt::SettingsText({{"Protocol", "6"}}));
  Start({"karvex", dir_.path() + "/proto.ini"});
  EXPECT_EQ(Num("XferProtocol"), 6);
  EXPECT_TRUE(boxes_.empty()) << Texts(boxes_)[0];

  std::string without = kt::SettingsText({});
  const std::string section = "[FileTransfer]\nProtocol=2\n";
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
  EXPECT_EQ(GetWindowText(frame_->m_hWnd), "Tarnwick");
  EXPECT_TRUE(boxes_.empty()) << Texts(boxes_)[0];
}

}  // namespace

namespace {

// The message pane shows each item's prompt while the item is under the mouse.
TEST_F(KarvexFrame, StatusBarPromptsOfTheItems) {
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
  for (UINT id : {ID_UTILITIES_NOTEPAD, ID_UTILITIES_FILEMANAGER, ID_UTILITIES_RECORDER,
                  ID_UTILITIES_CONTROLPANEL, ID_UTILITIES_DIALER})
    EXPECT_TRUE(Choose(id)) << id;
  setenv("PATH", path.c_str(), 1);
  EXPECT_TRUE(boxes_.empty()) << Texts(boxes_)[0];
  EXPECT_TRUE(IsWindow(frame_->m_hWnd));
}

}  // namespace
