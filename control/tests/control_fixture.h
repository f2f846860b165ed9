// A terminal control created through the host in the test process, with helpers
// to read and write its properties by name and to look at its screen buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control/core/model.h"
#include "control/terminal/screen.h"
#include "platform/vbhost/host.h"
#include "platform/win/winhooks.h"

namespace ctest {

inline void RegisterQuorrelOnce() {
  static const bool registered = VBINITCC(VB_VERSION, 1) != 0;
  ASSERT_TRUE(registered);
}

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterQuorrelOnce();
    vbhost::SetHostVersion(VB_VERSION);
    control = Create(false);
    ASSERT_NE(control, 0u);
  }
  void TearDown() override {
    if (vbhost::ControlExists(control)) vbhost::DestroyControl(control);
    vbhost::SetHostVersion(VB_VERSION);
  }

  static HCTL Create(bool design, bool applyDefaults = false) {
    return vbhost::CreateControl("VixComm", nullptr, design, 0, 0, 640, 400, applyDefaults);
  }

  ControlRecord* rec() const { return Rec(control); }
  Ctl ctl() const { return MakeCtl(control); }
  HWND window() const { return HostControlWindow(control); }

  ERR Set(const std::string& name, int32_t v) { return vbhost::SetProperty(control, name, vbhost::Value::Num(v)); }
  ERR SetText(const std::string& name, const std::string& v) {
    return vbhost::SetProperty(control, name, vbhost::Value::Str(v));
  }
  int32_t Num(const std::string& name) {
    vbhost::Value v;
    EXPECT_EQ(vbhost::GetProperty(control, name, &v), 0) << name;
    return v.number;
  }
  std::string Str(const std::string& name) {
    vbhost::Value v;
    EXPECT_EQ(vbhost::GetProperty(control, name, &v), 0) << name;
    return v.text;
  }
  ERR GetError(const std::string& name) {
    vbhost::Value v;
    return vbhost::GetProperty(control, name, &v);
  }

  // Bytes straight into the plain output, bypassing the interpreters.
  void Tty(const std::string& bytes) {
    TtyOutput(ctl(), reinterpret_cast<const uint8_t*>(bytes.data()), uint16_t(bytes.size()));
  }
  // A screen row (r >= 0) or scroll-back row (r < 0) as stored.
  std::string Row(int r) const {
    const ControlRecord* p = rec();
    const uint8_t* base = r >= 0 ? p->screenChars + r * p->Columns : p->scrollChars + (p->ScrollRows + r) * p->Columns;
    return std::string(reinterpret_cast<const char*>(base), size_t(p->Columns));
  }
  std::string Trimmed(int r) const {
    std::string s = Row(r);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  std::pair<int, int> Cursor() const { return {rec()->cursorRow, rec()->cursorCol}; }

  HCTL control = 0;
};

// A control with a screen: TTY emulation on a small screen.
class ScreenTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    ASSERT_EQ(Set("Emulation", 1), 0);
    ASSERT_NE(rec()->screenChars, nullptr);
  }
};

}   // namespace ctest
