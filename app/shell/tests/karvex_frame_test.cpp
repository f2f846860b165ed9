// karvex in-process on Qt's offscreen platform: the main frame's menus, tool
// bar, status bar and size, and the view's commands chosen through the menu,
// with the port on a pseudo-terminal and the dialogs answered from a script.
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
#include "tests/support/tstcon_driver.h"
#include "platform/win/winhooks.h"
#include "platform/vbhost/host.h"
#include "platform/comm/comm.h"
#include "app/settings/settings.h"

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
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "karvex";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(winqt::Install(argc, argv));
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

struct ItemSpec {
  const char* text;
  UINT id;           // 0: a popup or a separator
  bool enabled;
};

TEST_F(KarvexFrame, MenusInOrderWithTheirStates) {
  SetClipboardText("");
  struct PopupSpec { const char* title; std::vector<ItemSpec> items; };
  const std::vector<PopupSpec> menus = {
      {"&File", {{"&Log...\tCtrl+N", ID_FILE_LOG, true}, {"&Receive...\tCtrl+D", ID_FILE_RECEIVE, true},
                 {"&Send...\tCtrl+U", ID_FILE_SEND, true}, {"&Timestamps in Log", ID_FILE_LOGSTAMPS, true},
                 {"", 0, true}, {"E&xit", ID_APP_EXIT, true}}},
      {"&Edit", {{"&Undo\tCtrl+Z", ID_EDIT_UNDO, false}, {"", 0, true}, {"&Copy\tCtrl+C", ID_EDIT_COPY, true},
                 {"&Paste\tCtrl+V", ID_EDIT_PASTE, false}, {"Paste &Link", ID_EDIT_PASTELINK_DATA, false},
                 {"", 0, true}, {"Copy Entire &Buffer", ID_EDIT_COPYBUFFER, true}, {"", 0, true},
                 {"Send &Hex...", ID_EDIT_SENDHEX, true}}},
      {"&View", {{"Scroll Bar", ID_VIEW_SCROLLBAR, true}, {"&Hex", ID_VIEW_HEX, true},
                 {"&Timestamps", ID_VIEW_TIMESTAMPS, true}}},
      {"&Settings", {{"Open Port", ID_SETTINGS_OPENPORT, true}, {"Communication", ID_SETTINGS_COMMUNICATION, true},
                     {"Prefrences ", 0, true}, {"File Transfer", ID_SETTINGS_FILETRANSFER, true},
                     {"Host Information", ID_SETTINGS_HOSTINFO, false}, {"Modem", ID_SETTINGS_MODEM, true},
                     {"AutoFax Switch", ID_SETTINGS_AUTOFAX, false}, {"Caller ID", ID_SETTINGS_CALLERID, false},
                     {"Save", ID_SETTINGS_SAVE, false}, {"Save As..", ID_SETTINGS_SAVEAS, false}}},
      {"&Line", {{"Send &Break", ID_LINE_BREAK, false}, {"", 0, true}, {"&DTR", ID_LINE_DTR, true},
                 {"&RTS", ID_LINE_RTS, true}, {"", 0, true}, {"Local &Echo", ID_LINE_ECHO, true}}},
      {"&Utilities", {{"Notepad", ID_UTILITIES_NOTEPAD, true}, {"File Manager", ID_UTILITIES_FILEMANAGER, true},
                      {"Macro Recorder", ID_UTILITIES_RECORDER, true},
                      {"Control Panel", ID_UTILITIES_CONTROLPANEL, true}, {"Dialer", ID_UTILITIES_DIALER, true}}},
      {"&Help", {{"&Index", ID_HELP_INDEX, true}, {"&Using Help", ID_HELP_USING, true}, {"", 0, true},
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
      const ItemSpec& want = menus[i].items[k];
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

  for (const auto& [id, up] : {std::pair<UINT, bool (*)(comm::SimLine*)>{ID_LINE_DTR, comm::SimLineDtr},
                               {ID_LINE_RTS, comm::SimLineRts}}) {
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
  if (tz) setenv("TZ", savedTz.c_str(), 1); else unsetenv("TZ");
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
  EXPECT_EQ(HexDumpLine(0, bytes, 16),
            "00000000  48 65 6c 6c 6f 0d 0a 00  ff 7f 20 7e 41 42 43 44 |Hello..... ~ABCD|");
  EXPECT_EQ(HexDumpLine(0x1230, bytes + 16, 1),
            "00001230  78                                               |x|");
  const struct {
    const char* text;
    const char* bytes;   // null: refused
  } cases[] = {
      {"2F 3F 21 0D 0A", "/?!\r\n"}, {"2f3f", "/?"}, {"0x41,0x42  43", "ABC"}, {"  00 ", "\0"},
      {"2F 3G", nullptr}, {"2F 3", nullptr}, {"hello", nullptr}, {"", nullptr}, {" , ", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string got, error;
    const bool ok = ParseHexBytes(c.text, &got, &error);
    EXPECT_EQ(ok, c.bytes != nullptr);
    if (ok) EXPECT_EQ(got, std::string(c.bytes, std::max<size_t>(strlen(c.bytes), 1)));
    else EXPECT_FALSE(error.empty());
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
  if (tz) setenv("TZ", savedTz.c_str(), 1); else unsetenv("TZ");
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
  EXPECT_EQ(GetWindowText(frame_->m_hWnd), "Tarnwick - offline");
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
