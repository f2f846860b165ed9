// The frame: its resource set, layout, command routing and update rules through
// menus, keys and tool-bar buttons, the status bar's prompts and indicators, help.
#include "platform/framework/tests/fixture.h"

namespace {

// Gives the tests a started document: its frame, and the frame's menu handle fetched once for the
// whole test. Popup 0 of that menu is File and popup 1 holds the commands. The handlers only
// append to g_ran, so a test acts, calls Pump and compares that list.
class Frame : public FrameworkTest {
 protected:
  // The base SetUp comes first because StartDocument needs the application it makes. A failed
  // ASSERT here keeps the test body from running, so the tests use frame unchecked.
  void SetUp() override {
    FrameworkTest::SetUp();
    frame = StartDocument();
    ASSERT_NE(frame, nullptr);
    menu = frame->GetMenu();
  }
  // The item's state after its popup opened (the frame's update pass).
  UINT StateAfterOpen(UINT id) {
    // Both popups are opened because the id may sit in either: ID_APP_EXIT is looked up the same
    // way as the view's commands. MF_BYCOMMAND then finds the item from the top menu.
    HMENU commands = GetSubMenu(menu, 1);
    win::OpenMenuPopup(frame->m_hWnd, commands);
    HMENU file = GetSubMenu(menu, 0);
    win::OpenMenuPopup(frame->m_hWnd, file);
    return GetMenuState(menu, id, MF_BYCOMMAND);
  }
  // Posts only the key-down, to the window with the focus or else to the frame. The modifiers have
  // to stay down until Pump has dispatched the message, since an accelerator is matched against
  // the key state at that time.
  void Key(int vk, bool ctrl = false, bool shift = false) {
    if (ctrl) win::SetKeyState(VK_CONTROL, true);
    if (shift) win::SetKeyState(VK_SHIFT, true);
    PostMessage(GetFocus() ? GetFocus() : frame->m_hWnd, WM_KEYDOWN, WPARAM(vk), 0);
    Pump();
    // Both are let go whatever was pressed, so that no modifier carries over to the next Key call.
    win::SetKeyState(VK_CONTROL, false);
    win::SetKeyState(VK_SHIFT, false);
  }
  TestFrame* frame = nullptr;
  HMENU menu = nullptr;
};

TEST_F(Frame, TakesTitleMenuAndLayoutFromItsResourceSet) {
  EXPECT_EQ(frame->GetWindowText(), "Tarnwick");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetMenuString(menu, 0, MF_BYPOSITION), "&File");
  EXPECT_TRUE(GetMenuState(menu, 2, MF_BYPOSITION) & MF_HELP);

  // Tool bar at the top, status bar at the bottom, the view between them; the
  // menu bar takes its band above the client area.
  RECT wr, cr, tb, sb, vw;
  frame->GetWindowRect(&wr);
  frame->GetClientRect(&cr);
  // Window height less client height, here 48, is everything outside the client area, the menu's
  // band included.
  EXPECT_EQ((wr.bottom - wr.top) - cr.bottom, 2 * 4 + 20 + 20);
  GetWindowRect(frame->m_wndToolBar.m_hWnd, &tb);
  GetWindowRect(frame->m_wndStatusBar.m_hWnd, &sb);
  GetWindowRect(frame->GetActiveView()->m_hWnd, &vw);
  // GetWindowRect answers in screen coordinates and GetClientRect in client ones, so the client
  // origin is mapped to the screen before the two are compared.
  POINT origin{0, 0};
  ClientToScreen(frame->m_hWnd, &origin);
  EXPECT_EQ(tb.top, origin.y);
  EXPECT_EQ(tb.bottom - tb.top, CToolBar::kButtonHeight + 6);
  EXPECT_EQ(vw.top, tb.bottom);
  EXPECT_EQ(vw.bottom, sb.top);
  EXPECT_EQ(sb.bottom, origin.y + cr.bottom);
  EXPECT_EQ(vw.right - vw.left, cr.right);
}

TEST_F(Frame, CommandsGoViewDocumentFrameApplication) {
  // Choosing a command only posts it; the handlers run in Pump, in the order chosen. ID_SHARED has
  // a handler in the view and in the frame, and its single entry in g_ran shows that routing stops
  // at the first one found.
  for (UINT id : {ID_VIEW_ONLY, ID_DOC_ONLY, ID_FRAME_ONLY, ID_APP_ONLY, ID_SHARED})
    EXPECT_TRUE(win::ChooseMenuCommand(frame->m_hWnd, id)) << id;
  Pump();
  EXPECT_EQ(g_ran, (std::vector<std::string>{"view 32800", "doc 32801", "frame 32802", "app 32803", "view 32804"}));
}

TEST_F(Frame, ACommandWithoutHandlerIsDisabledEverywhere) {
  EXPECT_TRUE(StateAfterOpen(ID_NOBODY) & MF_GRAYED);
  EXPECT_FALSE(StateAfterOpen(ID_VIEW_ONLY) & MF_GRAYED);
  EXPECT_FALSE(StateAfterOpen(ID_APP_EXIT) & MF_GRAYED);   // the application's own table
  // False means that the choice was refused, so no command is posted.
  EXPECT_FALSE(win::ChooseMenuCommand(frame->m_hWnd, ID_NOBODY));

  // Opening popups updates menu items only. The buttons get their state from the idle pass, which
  // the test runs itself before reading them.
  frame->OnIdleUpdateCmdUI();
  EXPECT_FALSE(SendMessage(frame->m_wndToolBar.m_hWnd, TB_GETSTATE, ID_NOBODY, 0) & TBSTATE_ENABLED);
  EXPECT_TRUE(SendMessage(frame->m_wndToolBar.m_hWnd, TB_GETSTATE, ID_VIEW_ONLY, 0) & TBSTATE_ENABLED);
  EXPECT_FALSE(SendMessage(frame->m_wndToolBar.m_hWnd, TB_CLICK, ID_NOBODY, 0));
  Key('Q', true);   // its accelerator does nothing either
  EXPECT_TRUE(g_ran.empty());
}

TEST_F(Frame, UpdateHandlerDecidesForMenuButtonAndKeyAlike) {
  // The gate has to be shut at the start. OnUpdateGated reads g_gateOpen, and the menu item, the
  // button and Ctrl+G must all follow that one answer.
  EXPECT_TRUE(StateAfterOpen(ID_GATED) & MF_GRAYED);
  frame->OnIdleUpdateCmdUI();
  EXPECT_FALSE(SendMessage(frame->m_wndToolBar.m_hWnd, TB_GETSTATE, ID_GATED, 0) & TBSTATE_ENABLED);
  Key('G', true);
  EXPECT_TRUE(g_ran.empty());

  // Changing the flag does not touch the item or the button by itself: each needs its own update
  // pass before it shows the new state.
  g_gateOpen = true;
  EXPECT_FALSE(StateAfterOpen(ID_GATED) & MF_GRAYED);
  frame->OnIdleUpdateCmdUI();
  EXPECT_TRUE(SendMessage(frame->m_wndToolBar.m_hWnd, TB_CLICK, ID_GATED, 0));
  Pump();
  Key('G', true);
  // One entry is from the button and one from Ctrl+G.
  EXPECT_EQ(g_ran, (std::vector<std::string>{"view 32807", "view 32807"}));
}

// The view sets this check mark itself, and the command has no update handler. The update pass
// that runs as a popup opens may therefore change whether the item is enabled, but must leave
// MF_CHECKED alone.
TEST_F(Frame, CheckMarksStayInTheMenuAcrossUpdates) {
  EXPECT_TRUE(win::ChooseMenuCommand(frame->m_hWnd, ID_TOGGLE));
  Pump();
  EXPECT_TRUE(StateAfterOpen(ID_TOGGLE) & MF_CHECKED);   // no update handler clears it
  EXPECT_TRUE(win::ChooseMenuCommand(frame->m_hWnd, ID_TOGGLE));
  Pump();
  EXPECT_FALSE(StateAfterOpen(ID_TOGGLE) & MF_CHECKED);
  EXPECT_EQ(g_ran, (std::vector<std::string>{"view toggle on", "view toggle off"}));
}

// g_initialUpdates serves as the counter of File New: it stands at 1 after StartDocument, and a
// key that matches no accelerator leaves it there.
TEST_F(Frame, AcceleratorsNeedTheirExactModifiers) {
  Key('N');   // no Ctrl: a plain key for the view
  EXPECT_EQ(g_initialUpdates, 1);
  Key('N', true, true);   // Ctrl+Shift+N is no entry
  EXPECT_EQ(g_initialUpdates, 1);
  Key('N', true);   // Ctrl+N: File New re-initialises the one document
  EXPECT_EQ(g_initialUpdates, 2);
  // The same frame is used again for the new document; no second one takes its place.
  EXPECT_EQ(app->m_pMainWnd, frame);
}

// A separator takes a place among the buttons but no image, so the indexes part after it: buttons
// 2 and 3 show images 1 and 2.
TEST_F(Frame, ToolBarKeepsGapsAndTakesImagesInOrder) {
  win::ToolBarState s = win::GetToolBarState(frame->m_wndToolBar.m_hWnd);
  ASSERT_EQ(s.buttons.size(), 4u);
  EXPECT_EQ(s.imageWidth, 16);
  EXPECT_TRUE(s.bitmap);
  EXPECT_TRUE(s.buttons[1].fsStyle & TBSTYLE_SEP);
  EXPECT_EQ(s.buttons[0].iBitmap, 0);
  EXPECT_EQ(s.buttons[2].iBitmap, 1);
  EXPECT_EQ(s.buttons[3].iBitmap, 2);
  // The command's string holds both texts, "Done by the view." for the status bar and, after the
  // newline, "View" for the tip.
  EXPECT_EQ(s.tips[0], "View");   // the prompt's part after the newline
  EXPECT_EQ(s.tips[2], "");
  EXPECT_TRUE(SendMessage(frame->m_wndToolBar.m_hWnd, TB_CLICK, ID_VIEW_ONLY, 0));
  Pump();
  EXPECT_EQ(g_ran, (std::vector<std::string>{"view 32800"}));
}

TEST_F(Frame, StatusBarShowsIdleTextPromptsAndKeyIndicators) {
  CStatusBar& bar = frame->m_wndStatusBar;
  EXPECT_EQ(bar.GetPaneText(0), "For Help, press F1");
  std::vector<win::StatusPane> panes = win::GetStatusPanes(bar.m_hWnd);
  ASSERT_EQ(panes.size(), 4u);
  EXPECT_EQ(panes[0].width, -1);
  EXPECT_EQ(panes[1].text, "CAP");
  EXPECT_EQ(panes[2].text, "NUM");
  EXPECT_EQ(panes[3].text, "SCRL");

  // Pointing at items: their prompt (the text before the tip), or nothing.
  HMENU commands = GetSubMenu(menu, 1);
  win::HoverMenuItem(frame->m_hWnd, commands, ID_VIEW_ONLY);
  EXPECT_EQ(bar.GetPaneText(0), "Done by the view.");
  // An item without a prompt empties the pane, so the text of the item before it does not stay
  // behind.
  win::HoverMenuItem(frame->m_hWnd, commands, ID_NOBODY);
  EXPECT_EQ(bar.GetPaneText(0), "");
  win::CloseMenu(frame->m_hWnd);
  EXPECT_EQ(bar.GetPaneText(0), "For Help, press F1");

  // Caps Lock toggles on its press; the idle update follows it.
  frame->OnIdleUpdateCmdUI();
  EXPECT_TRUE(win::GetStatusPanes(bar.m_hWnd)[1].style & SBT_DISABLED);
  win::SetKeyState(0x14, true);
  win::SetKeyState(0x14, false);
  frame->OnIdleUpdateCmdUI();
  // The panes are fetched again because the vector is a copy taken before the key was pressed.
  panes = win::GetStatusPanes(bar.m_hWnd);
  EXPECT_FALSE(panes[1].style & SBT_DISABLED);
  EXPECT_TRUE(panes[2].style & SBT_DISABLED);
  EXPECT_TRUE(panes[3].style & SBT_DISABLED);
}

TEST_F(Frame, HelpGoesThroughTheHelpMapping) {
  std::vector<std::pair<UINT, uintptr_t>> asked;
  // The context number travels in the data pointer itself, so it is cast back and not
  // dereferenced. The comparison of asked below also proves how often the hook ran.
  win::SetHelpHook([&](const char* file, UINT command, const void* data) {
    EXPECT_STREQ(file, "quorrel.hlp");
    asked.push_back({command, uintptr_t(data)});
  });
  EXPECT_TRUE(win::ChooseMenuCommand(frame->m_hWnd, ID_HELP_INDEX));
  Pump();
  Key(VK_F1);                // the frame's own context
  Key(VK_F1, false, true);   // Shift+F1, then a command: help on that command
  EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), "Select an object on which to get Help");
  EXPECT_TRUE(win::ChooseMenuCommand(frame->m_hWnd, ID_VIEW_ONLY));
  Pump();
  EXPECT_TRUE(g_ran.empty());   // it did not run
  // The base tells the two kinds of context apart: the frame gives 0x20000 + 2 = 0x20002, the
  // command 0x10000 + 32800 = 0x18020.
  EXPECT_EQ(asked, (std::vector<std::pair<UINT, uintptr_t>>{
                       {HELP_INDEX, 0}, {HELP_CONTEXT, 0x20000 + IDR_TEST}, {HELP_CONTEXT, 0x10000 + ID_VIEW_ONLY}}));
  // Help mode lasts for one command, after which the idle text is back.
  EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), "For Help, press F1");
}

TEST_F(Frame, PrintingDrawsTheViewIntoThePrinterTheUserChose) {
  // Collects the text drawn on all pages of the last print, in drawing order; an empty list means
  // that nothing was printed.
  auto printed = [] {
    std::vector<std::string> texts;
    for (const auto& page : win::LastPrintedPages())
      for (const win::DrawOp& op : page)
        if (op.kind == win::DrawOp::Text) texts.push_back(op.chars);
    return texts;
  };
  testing::internal::CaptureStderr();
  frame->GetActiveView()->OnCmdMsg(ID_FILE_PRINT, CN_COMMAND, nullptr);   // nobody chose a printer
  EXPECT_TRUE(printed().empty());
  win::SetAnswers({"printdialog ok"});
  frame->GetActiveView()->OnCmdMsg(ID_FILE_PRINT, CN_COMMAND, nullptr);
  EXPECT_EQ(printed(), (std::vector<std::string>{"page 1", "terminal"}));
  frame->GetActiveView()->OnCmdMsg(ID_FILE_PRINT_PREVIEW, CN_COMMAND, nullptr);   // the preview draws the same
  EXPECT_EQ(printed(), (std::vector<std::string>{"page 1", "terminal"}));
  std::string err = testing::internal::GetCapturedStderr();
  // The first line belongs to the print that had no answer: the dialog is asked for even then, and
  // only the drawing is left out.
  EXPECT_EQ(err, "printdialog print\nprintdialog print\nprintdialog preview\n");
}

TEST_F(Frame, ClosingTheMainWindowEndsTheLoop) {
  EXPECT_TRUE(win::ChooseMenuCommand(frame->m_hWnd, ID_APP_EXIT));
  // There is no Pump before this: the posted exit command is handled inside Run, which returns
  // only if closing the main window ends the loop.
  EXPECT_EQ(app->Run(), 0);
  EXPECT_EQ(app->m_pMainWnd, nullptr);
  EXPECT_TRUE(win::TopLevelWindows().empty());
}

}   // namespace
