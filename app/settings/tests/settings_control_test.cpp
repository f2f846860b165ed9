// The settings dialogs on the real terminal control: libquorrel.so in a form on
// the Qt backend (offscreen), COM1 the slave of a pseudo-terminal. What the
// dialogs store must reach the line (termios read back at the slave), the
// screen (the painted colours, the cell size) and the far end of the line (the
// modem string).
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include <gtest/gtest.h>

#include "app/settings/settings.h"
#include "app/settings/settings_ids.h"
#include "platform/vbhost/host.h"
#include "platform/vbhost/vbapi.h"
#include "platform/win/fontdlg.h"
#include "platform/win/qt/qtbackend.h"
#include "platform/win/resource.h"
#include "platform/win/winhooks.h"
#include "platform/win/winloop.h"
#include "tests/support/pty_pair.h"
#include "tests/support/qt_offscreen.h"
#include "tests/support/tstcon_driver.h"

namespace {

void Pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

LRESULT FormProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProc(w, msg, wp, lp); }

// The control as the view's wrapper gives it to the settings code.
class HostProperties : public CTermProperties {
 public:
  explicit HostProperties(HCTL c) : c_(c) {}
  void SetNumProperty(const char* name, int32_t v) override { vbhost::SetProperty(c_, name, vbhost::Value::Num(v)); }
  void SetStrProperty(const char* name, const std::string& v) override {
    vbhost::SetProperty(c_, name, vbhost::Value::Str(v));
  }
  void SetFloatProperty(const char* name, float v) override { vbhost::SetProperty(c_, name, vbhost::Value::Flt(v)); }
  int32_t GetNumProperty(const char* name) override {
    vbhost::Value v;
    vbhost::GetProperty(c_, name, &v);
    return v.number;
  }

 private:
  HCTL c_;
};

void PickPrefix(HWND dlg, int id, const char* prefix) {
  HWND c = GetDlgItem(dlg, id);
  int i = int(SendMessage(c, CB_FINDSTRING, 0xFFFF, LPARAM(prefix)));
  ASSERT_GE(i, 0) << prefix;
  SendMessage(c, CB_SETCURSEL, WPARAM(i), 0);
}

class SettingsOnControl : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.MapPort(1, pty_.slavePath());
    setenv("TARNWICK_WINDIR", dir_.path().c_str(), 1);
    ASSERT_TRUE(tt::InstallOffscreenQt("settings_control_test"));
    std::string error;
    ASSERT_TRUE(vbhost::LoadControlLibrary(std::string(TARNWICK_LIB_DIR) + "/libquorrel.so", &error)) << error;
    vbhost::SetEventHandler([](HCTL, const std::string&) {});
    win::SetMessageBoxHook([this](HWND, const char* text, const char* caption, UINT) {
      boxes_.push_back(std::string(caption) + ": " + text);
      return IDOK;
    });
    WNDCLASS wc{};
    wc.lpfnWndProc = FormProc;
    wc.lpszClassName = "SettingsTestForm";
    RegisterClass(&wc);
    form_ = CreateWindow("SettingsTestForm", "settings test", WS_OVERLAPPEDWINDOW, 0, 0, 900, 700, nullptr, 0, nullptr,
                         nullptr);
    control_ = vbhost::CreateControl("VixComm", form_, false, 0, 0, 500, 300);
    ASSERT_TRUE(control_);
    window_ = HostControlWindow(control_);
    ShowWindow(form_, SW_SHOW);
    props_ = std::make_unique<HostProperties>(control_);
    props_->SetNumProperty("AutoSize", -1);
    ASSERT_TRUE(InstallDefaultSettings());
    WritePrivateProfileString(kCommSection, "Emulate", "4", kSettingsFile);         // these tests drive a VT100
    WritePrivateProfileString(kModemSection, "InitString", "ATZ", kSettingsFile);   // and a modem
    // The view's start-up load: font, then the line settings, no dialog.
    LoadFontSettings(*props_, "");
    startup_.ApplyCommSettings(*props_, "", false, nullptr);
    Pump();
  }
  void TearDown() override {
    win::SetDialogHook(nullptr);
    win::SetFontDialogHook(nullptr);
    win::SetMessageBoxHook(nullptr);
    if (control_) {
      vbhost::SetProperty(control_, "PortOpen", vbhost::Value::Num(0));
      vbhost::DestroyControl(control_);
    }
    if (form_) DestroyWindow(form_);
    Pump();
  }
  std::string Received(size_t want) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.size() < want && std::chrono::steady_clock::now() < end) {
      Pump();
      char buf[256];
      ssize_t n = read(pty_.master(), buf, sizeof buf);
      if (n > 0)
        got.append(buf, size_t(n));
      else
        win::CurrentBackend()->Wait(5);
    }
    return got;
  }

  tt::WinDir dir_;
  tt::PtyPair pty_;
  HWND form_ = nullptr, window_ = nullptr;
  HCTL control_ = 0;
  std::unique_ptr<HostProperties> props_;
  std::vector<std::string> boxes_;
  CTermSettingsDlg startup_;
};

TEST_F(SettingsOnControl, TheLineTakesWhatTheTerminalSettingsDialogStores) {
  win::SetDialogHook([](HWND dlg, const char*) {
    PickPrefix(dlg, kPortList, "COM 1  ");
    PickPrefix(dlg, kBaudList, "2400");
    PickPrefix(dlg, kDataBitsList, "7");
    PickPrefix(dlg, kParityList, "Even");
    PickPrefix(dlg, kStopBitsList, "2");
    SendDlgItemMessage(dlg, IDOK, BM_CLICK, 0, 0);
  });
  CTermSettingsDlg dlg;
  dlg.ApplyCommSettings(*props_, "", true, form_);
  EXPECT_EQ(boxes_, std::vector<std::string>{});
  props_->SetNumProperty("PortOpen", -1);
  ASSERT_EQ(props_->GetNumProperty("PortOpen"), -1);
  // A pseudo-terminal keeps the speed and stop bits it is given; its kernel
  // driver always reports 8 data bits and no parity, so those are read back
  // from the control.
  termios t{};
  ASSERT_EQ(tcgetattr(pty_.slaveFd(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), speed_t(B2400));
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  vbhost::Value settings;
  ASSERT_EQ(vbhost::GetProperty(control_, "Settings", &settings), 0);
  EXPECT_EQ(settings.text, "2400,e,7,2");
  EXPECT_EQ(props_->GetNumProperty("CommPort"), 1);
  // Open Port's modem string: the init string and LF, then CR on its own.
  CModemDlg modem;
  modem.LoadSettings();
  SendModemInit(*props_, modem.m_strInitString);
  EXPECT_EQ(Received(5), "ATZ\n\r");
}

// Values as long as a read gives (79 characters each): the control refuses the
// Settings text they make, keeps its line settings, and nothing overflows.
TEST_F(SettingsOnControl, LongValuesFromTheFileAreRefusedWhole) {
  std::string longField(79, '9');
  for (const char* key : {"DataBits", "StopBits"})
    ASSERT_TRUE(WritePrivateProfileString(kCommSection, key, longField.c_str(), "settings.ini"));
  vbhost::Value before;
  ASSERT_EQ(vbhost::GetProperty(control_, "Settings", &before), 0);
  CTermSettingsDlg dlg;
  dlg.ApplyCommSettings(*props_, "", false, nullptr);
  EXPECT_EQ(dlg.SettingsText().size(), 4 + 1 + 1 + 1 + 79 + 1 + 79);
  vbhost::Value after;
  ASSERT_EQ(vbhost::GetProperty(control_, "Settings", &after), 0);
  EXPECT_EQ(after.text, before.text);
}

TEST_F(SettingsOnControl, ColorsRepaintTheTerminalInTheChosenColours) {
  win::SetDialogHook([](HWND dlg, const char*) {
    SendDlgItemMessage(dlg, kForegroundList, CB_SETCURSEL, 14, 0);   // Yellow
    SendDlgItemMessage(dlg, kBackgroundList, CB_SETCURSEL, 1, 0);    // Blue
    SendDlgItemMessage(dlg, kColorsOk, BM_CLICK, 0, 0);
  });
  ColorsCommand(*props_, form_);
  EXPECT_EQ(props_->GetNumProperty("ForeColor"), 14);
  EXPECT_EQ(props_->GetNumProperty("BackColor"), 1);
  vbhost::SetProperty(control_, "Disp", vbhost::Value::Str("colour"));
  InvalidateRect(window_, nullptr, 1);
  UpdateWindow(window_);
  Pump();
  win::Surface* s = win::WindowSurface(window_);
  ASSERT_TRUE(s);
  bool yellowOnBlue = false;
  for (const win::DrawOp& op : s->ops)
    if (op.kind == win::DrawOp::Text && op.chars.find("colour") != std::string::npos)
      yellowOnBlue = op.fg == RGB(255, 255, 0) && op.bg == RGB(0, 0, 128);
  EXPECT_TRUE(yellowOnBlue);
}

TEST_F(SettingsOnControl, AChosenFontChangesTheCellsAndTheControlsSize) {
  LoadFontSettings(*props_, "");
  Pump();
  int32_t width = props_->GetNumProperty("Width"), height = props_->GetNumProperty("Height");
  win::SetFontDialogHook([](CHOOSEFONT* cf) {
    std::strcpy(cf->lpLogFont->lfFaceName, "DejaVu Sans Mono");
    cf->iPointSize = 200;
    return true;
  });
  ASSERT_TRUE(FontCommand(*props_, form_));
  Pump();
  EXPECT_GT(props_->GetNumProperty("Width"), width * 3 / 2);
  EXPECT_GT(props_->GetNumProperty("Height"), height * 3 / 2);
  // A missing Font section at the next start gives a usable font, not 0 pixels.
  WritePrivateProfileString("Font", nullptr, nullptr, "settings.ini");
  LoadFontSettings(*props_, "");
  Pump();
  EXPECT_EQ(boxes_.size(), 5u);
  EXPECT_NEAR(props_->GetNumProperty("Width"), width, width / 10);
  EXPECT_GT(props_->GetNumProperty("Height"), 0);
}

}   // namespace
