// settings-dialogs COMMAND: runs one settings command of the terminal view
// (terminal, transfer, colors, font, modem) on the display, over a real
// terminal control in a form, with COM1 as TARNWICK_WINDIR's win.ini maps it.
// For a test that drives it with real key and mouse input, it prints
//   ready CAPTION                 once the dialog is up
//   rect ID X Y W H               each control of the dialog, screen pixels
// and when the command is over
//   file "SETTINGS.INI TEXT"
//   prop NAME VALUE               the control's properties the commands set
//   drawn FG BG                   colours of the text "colour" written afterwards
// With --open-port it then opens COM1 and sends the modem string, as Open Port does.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <QApplication>
#include <QWidget>

#include "app/settings/settings.h"
#include "platform/vbhost/host.h"
#include "platform/vbhost/vbapi.h"
#include "platform/win/backend.h"
#include "platform/win/qt/qtbackend.h"
#include "platform/win/qt/qtprobe.h"
#include "platform/win/winhooks.h"

namespace {

HCTL g_control = 0;

LRESULT FormProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProc(w, msg, wp, lp); }

class HostProperties : public CTermProperties {
 public:
  void SetNumProperty(const char* name, int32_t v) override {
    vbhost::SetProperty(g_control, name, vbhost::Value::Num(v));
  }
  void SetStrProperty(const char* name, const std::string& v) override {
    vbhost::SetProperty(g_control, name, vbhost::Value::Str(v));
  }
  void SetFloatProperty(const char* name, float v) override {
    vbhost::SetProperty(g_control, name, vbhost::Value::Flt(v));
  }
  int32_t GetNumProperty(const char* name) override {
    vbhost::Value v;
    vbhost::GetProperty(g_control, name, &v);
    return v.number;
  }
};

void Print(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

std::string Prop(const char* name) {
  vbhost::Value v;
  if (vbhost::GetProperty(g_control, name, &v) != 0) return "!";
  if (v.kind == vbhost::Value::String) return win::QuoteBytes(v.text);
  if (v.kind == vbhost::Value::Real) {
    std::ostringstream s;
    s << v.real;
    return s.str();
  }
  return std::to_string(v.number);
}

// Once a dialog is up: its caption and where its controls are on the screen.
void ReportDialog(HWND, UINT, UINT id, uint32_t) {
  for (HWND top : win::TopLevelWindows()) {
    if (!IsWindowVisible(top) || win::ChildWindows(top).empty() || GetClassName(top) != "#32770") continue;
    QWidget* shown = winqt::WindowWidgetOf(top);
    if (!shown || !shown->isVisible()) continue;
    KillTimer(nullptr, id);
    for (HWND c : win::ChildWindows(top)) {
      QWidget* w = winqt::ControlWidgetOf(c);
      if (!w) continue;
      QPoint at = w->mapToGlobal(QPoint(0, 0));
      Print("rect " + std::to_string(GetDlgCtrlID(c)) + " " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
            " " + std::to_string(w->width()) + " " + std::to_string(w->height()));
    }
    Print("ready " + GetWindowText(top));
    return;
  }
}

// The font dialog is a Qt dialog of the backend's: reported by its window title.
void ReportFontDialog(HWND, UINT, UINT id, uint32_t) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || w->objectName() != "fontdialog") continue;
    KillTimer(nullptr, id);
    QPoint at = w->mapToGlobal(QPoint(0, 0));
    Print("rect 0 " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " " + std::to_string(w->width()) + " " +
          std::to_string(w->height()));
    Print("ready " + w->windowTitle().toStdString());
    return;
  }
}

void Pump(int ms) {
  uint32_t end = GetTickCount() + uint32_t(ms);
  MSG m;
  while (GetTickCount() < end) {
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    win::CurrentBackend()->Wait(10);
  }
}

}   // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: settings-dialogs terminal|transfer|colors|font|modem [--open-port]\n");
    return 2;
  }
  std::string command = argv[1];
  bool openPort = argc > 2 && std::strcmp(argv[2], "--open-port") == 0;
  if (!winqt::Install(argc, argv)) return 1;
  std::string error;
  if (!vbhost::LoadControlLibrary(std::string(TARNWICK_LIB_DIR) + "/libquorrel.so", &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  vbhost::SetEventHandler([](HCTL, const std::string&) {});
  WNDCLASS wc{};
  wc.lpfnWndProc = FormProc;
  wc.lpszClassName = "SettingsToolForm";
  RegisterClass(&wc);
  HWND form =
      CreateWindow("SettingsToolForm", "Tarnwick", WS_OVERLAPPEDWINDOW, 0, 0, 700, 460, nullptr, 0, nullptr, nullptr);
  g_control = vbhost::CreateControl("VixComm", form, false, 0, 0, 640, 400);
  if (!g_control) return 1;
  HostProperties props;
  InstallDefaultSettings();
  WritePrivateProfileString(kCommSection, "Emulate", "4", kSettingsFile);         // the screens show a VT100
  WritePrivateProfileString(kModemSection, "InitString", "ATZ", kSettingsFile);   // and a modem
  props.SetNumProperty("AutoSize", -1);
  LoadFontSettings(props, "");
  CTermSettingsDlg settings;
  settings.ApplyCommSettings(props, "", false, form);
  ShowWindow(form, SW_SHOW);
  props.SetStrProperty("Disp", "Tarnwick settings\r\n");
  Pump(300);

  SetTimer(nullptr, 0, 100, command == "font" ? ReportFontDialog : ReportDialog);
  if (command == "terminal") {
    settings.ApplyCommSettings(props, "", true, form);
  } else if (command == "transfer") {
    FileTransferCommand(props, "", form);
  } else if (command == "colors") {
    ColorsCommand(props, form);
  } else if (command == "font") {
    FontCommand(props, form);
  } else if (command == "modem") {
    ModemCommand(form);
  }
  Pump(200);
  std::ifstream in(ResolveFileName("settings.ini"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Print("file " + win::QuoteBytes(text));
  for (const char* p : {"CommPort", "Settings", "DTREnable", "Emulation", "XferProtocol", "ForeColor", "BackColor",
                        "FontName", "FontSize", "FontItalic", "FontBold", "Width", "Height"})
    Print(std::string("prop ") + p + " " + Prop(p));
  HWND window = HostControlWindow(g_control);
  props.SetStrProperty("Disp", "colour");
  InvalidateRect(window, nullptr, 1);
  UpdateWindow(window);
  if (win::Surface* s = win::WindowSurface(window))
    for (const win::DrawOp& op : s->ops)
      if (op.kind == win::DrawOp::Text && op.chars.find("colour") != std::string::npos) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "drawn #%06x #%06x", op.fg, op.bg);
        Print(buf);
        break;
      }
  if (openPort) {
    CModemDlg modem;
    modem.LoadSettings();
    props.SetNumProperty("PortOpen", -1);
    SendModemInit(props, modem.m_strInitString);
    Print("prop PortOpen " + Prop("PortOpen"));
    Pump(300);
  }
  Pump(500);   // time for a last screenshot
  vbhost::SetProperty(g_control, "PortOpen", vbhost::Value::Num(0));
  vbhost::DestroyControl(g_control);
  DestroyWindow(form);
  winqt::Uninstall();
  return 0;
}
