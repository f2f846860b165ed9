// A Windows directory of its own, the "File Error" boxes and the control's
// property writes recorded in one sequence, and dialogs driven through the
// dialog hook (headless window layer).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <cstring>

#include "app/settings/settings.h"
#include "platform/win/fontdlg.h"
#include "platform/win/resource.h"
#include "platform/win/winhooks.h"

namespace st {

constexpr const char* kMissing = "msgbox File Error: Could not find the ?? set in the INI file";
constexpr const char* kNotWritten = "msgbox File Error: Could not write  the ?? set in the INI file";

// Every event in the order it happened: "msgbox CAPTION: TEXT", "set NAME=VALUE".
inline std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

class FakeControl : public CTermProperties {
 public:
  void SetNumProperty(const char* name, int32_t v) override {
    Events().push_back(std::string("set ") + name + "=" + std::to_string(v));
  }
  void SetStrProperty(const char* name, const std::string& v) override {
    Events().push_back(std::string("set ") + name + "=" + win::QuoteBytes(v));
  }
  void SetFloatProperty(const char* name, float v) override {
    std::ostringstream s;
    s << v;
    Events().push_back(std::string("set ") + name + "=" + s.str() + "f");
  }
  int32_t GetNumProperty(const char*) override { return 0; }
  LRESULT SendControlMessage(UINT msg, WPARAM wp, LPARAM) override {
    messages.push_back("msg " + std::to_string(msg) + " " + std::to_string(wp));
    return 0;
  }
  std::vector<std::string> messages;   // "msg MSG WPARAM", apart from the events
  int16_t LastError() override { return lastError; }
  int16_t lastError = 0;   // what every access reports
};

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    win::ResetForTests();
    char tmpl[] = "/tmp/tarnwick-settings-XXXXXX";
    dir = mkdtemp(tmpl);
    setenv("TARNWICK_WINDIR", dir.c_str(), 1);
    SetSettingsCommandLine("");
    Events().clear();
    win::SetMessageBoxHook([](HWND, const char* text, const char* caption, UINT) {
      Events().push_back(std::string("msgbox ") + caption + ": " + text);
      return IDOK;
    });
  }
  void TearDown() override {
    SetSettingsCommandLine("");
    unsetenv("TARNWICK_WINDIR");
    std::filesystem::remove_all(dir);
    win::ResetForTests();
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(dir + "/" + name); }
  // Each modal dialog in turn is handed to the next driver; without one it is
  // ended with its default button.
  void Drive(std::vector<std::function<void(HWND)>> drivers) {
    auto queue = std::make_shared<std::vector<std::function<void(HWND)>>>(std::move(drivers));
    win::SetDialogHook([queue](HWND dlg, const char* name) {
      Events().push_back(std::string("dialog ") + name);
      if (queue->empty()) return;
      auto d = queue->front();
      queue->erase(queue->begin());
      d(dlg);
    });
  }
  std::vector<std::string> Only(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& e : Events())
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
  }
  size_t Count(const std::string& event) { return size_t(std::count(Events().begin(), Events().end(), event)); }
  std::string dir;
  FakeControl control;
};

// Clicks a control as a user would: a press and release in its middle.
inline void Click(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  ASSERT_TRUE(c) << id;
  RECT r;
  GetClientRect(c, &r);
  LPARAM at = MAKELONG(uint16_t(r.right / 2), uint16_t(r.bottom / 2));
  SendMessage(c, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessage(c, WM_LBUTTONUP, 0, at);
}

// Selects a list item by its text, as a user picking it: the dialog hears of it.
inline void Pick(HWND dlg, int id, const char* text) {
  HWND c = GetDlgItem(dlg, id);
  int i = int(SendMessage(c, CB_FINDSTRINGEXACT, 0xFFFF, LPARAM(text)));
  ASSERT_GE(i, 0) << text;
  SendMessage(c, CB_SETCURSEL, WPARAM(i), 0);
  SendMessage(dlg, WM_COMMAND, WPARAM(id), MAKELONG(LOWORD(intptr_t(IdFromHandle(c))), CBN_SELCHANGE));
}

inline std::string Selected(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  int i = int(SendMessage(c, CB_GETCURSEL, 0, 0));
  if (i < 0) return "(none)";
  char buf[256];
  SendMessage(c, CB_GETLBTEXT, WPARAM(i), LPARAM(buf));
  return buf;
}

}   // namespace st
