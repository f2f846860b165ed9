// Menus of the window layer: the menu bar's band above the client area, items
// found by command through popups, what a popup's state says, and menus going
// with their window.
#include <gtest/gtest.h>

#include "platform/win/menu.h"
#include "platform/win/winhooks.h"

namespace {

class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    win::ResetForTests();
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Plain";
    RegisterClass(&wc);
    top = CreateWindow("Plain", "t", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, 0, nullptr, nullptr);
    bar = CreateMenu();
    file = CreatePopupMenu();
    sub = CreatePopupMenu();
    AppendMenu(sub, MF_STRING, 3, "Deep");
    AppendMenu(file, MF_STRING, 1, "One");
    AppendMenu(file, MF_SEPARATOR, 0, nullptr);
    AppendMenu(file, MF_POPUP, IdFromHandle(sub), "More");
    AppendMenu(bar, MF_POPUP, IdFromHandle(file), "&File");
  }
  void TearDown() override { win::ResetForTests(); }
  HWND top = nullptr;
  HMENU bar = nullptr, file = nullptr, sub = nullptr;
};

TEST_F(Menus, TheBarTakesItsBandAboveTheClientArea) {
  RECT before, after;
  GetClientRect(top, &before);
  ASSERT_TRUE(SetMenu(top, bar));
  GetClientRect(top, &after);
  EXPECT_EQ(before.bottom - after.bottom, GetSystemMetrics(SM_CYMENU));
  EXPECT_EQ(GetMenu(top), bar);
  EXPECT_EQ(win::MenuOwner(sub), top);
  EXPECT_FALSE(SetMenu(top, file));   // a popup is no bar
}

TEST_F(Menus, ItemsAreFoundByCommandThroughPopups) {
  EXPECT_EQ(CheckMenuItem(bar, 3, MF_BYCOMMAND | MF_CHECKED), 0);
  EXPECT_EQ(GetMenuState(sub, 3, MF_BYCOMMAND), UINT(MF_CHECKED));
  EXPECT_EQ(EnableMenuItem(bar, 1, MF_BYCOMMAND | MF_GRAYED), 0);
  EXPECT_EQ(EnableMenuItem(bar, 1, MF_BYCOMMAND | MF_ENABLED), int(MF_GRAYED));
  EXPECT_EQ(EnableMenuItem(bar, 99, MF_BYCOMMAND | MF_GRAYED), -1);
  EXPECT_EQ(GetMenuState(bar, 99, MF_BYCOMMAND), kMenuStateError);
  // A popup's state carries its item count in the high byte.
  EXPECT_EQ(GetMenuState(file, 2, MF_BYPOSITION), UINT(MF_POPUP | (1 << 8)));
  EXPECT_EQ(GetMenuItemID(file, 2), 0xFFFFFFFFu);
  EXPECT_EQ(GetSubMenu(file, 2), sub);
  EXPECT_FALSE(AppendMenu(bar, MF_POPUP, IdFromHandle(sub), "Twice"));   // a popup has one place
}

TEST_F(Menus, StateChangesKeepTheLayoutAndRetitlingMovesIt) {
  uint32_t v = win::MenuLayoutVersion(bar);
  CheckMenuItem(bar, 1, MF_BYCOMMAND | MF_CHECKED);
  EXPECT_EQ(win::MenuLayoutVersion(bar), v);
  ModifyMenuText(bar, 3, MF_BYCOMMAND, "Deeper");
  EXPECT_NE(win::MenuLayoutVersion(bar), v);
  EXPECT_EQ(GetMenuString(bar, 3, MF_BYCOMMAND), "Deeper");
}

TEST_F(Menus, MenusGoWithTheirWindow) {
  SetMenu(top, bar);
  DestroyWindow(top);
  EXPECT_FALSE(IsMenu(bar));
  EXPECT_FALSE(IsMenu(file));
  EXPECT_FALSE(IsMenu(sub));
}

std::vector<std::pair<UINT, WPARAM>> g_seen;
LRESULT Recorder(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CHAR || msg == WM_COMMAND) g_seen.push_back({msg, wp});
  return DefWindowProc(w, msg, wp, lp);
}

TEST(Accelerators, AKeyThatIsACommandTypesNothing) {
  win::ResetForTests();
  g_seen.clear();
  WNDCLASS wc{};
  wc.lpfnWndProc = Recorder;
  wc.lpszClassName = "Recorder";
  RegisterClass(&wc);
  HWND w = CreateWindow("Recorder", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, 0, nullptr, nullptr);
  const ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'V', 57637}};
  HACCEL table = CreateAcceleratorTable(keys, 1);
  // As a display backend delivers Ctrl+V, then a plain 'x': each key with its
  // character right behind it.
  PostMessage(w, WM_KEYDOWN, 'V', 1 | win::KeyCharPosted);
  PostMessage(w, WM_CHAR, 0x16, 1);
  PostMessage(w, WM_KEYDOWN, 'X', 1 | win::KeyCharPosted);
  PostMessage(w, WM_CHAR, 'x', 1);
  win::SetKeyState(VK_CONTROL, true);
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    bool command = TranslateAccelerator(w, table, &m);
    win::SetKeyState(VK_CONTROL, false);   // released after the V
    if (!command) DispatchMessage(&m);
  }
  EXPECT_EQ(g_seen, (std::vector<std::pair<UINT, WPARAM>>{{WM_COMMAND, 57637}, {WM_CHAR, 'x'}}));
  win::ResetForTests();
}

}   // namespace
