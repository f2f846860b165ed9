// The frame's menu bar, tool bar and status bar as Qt widgets on Qt's
// offscreen platform, driven as a user would: opening menus, pointing at
// items, pressing buttons.
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "platform/framework/tests/fixture.h"
#include "platform/win/qt/qtbackend.h"
#include "platform/win/qt/qtbars.h"
#include "platform/win/qt/qtmenu.h"
#include "platform/win/qt/qtprobe.h"
#include "tests/support/qt_offscreen.h"

namespace {

class QtFrame : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    ASSERT_TRUE(tt::InstallOffscreenQt("framework_qt_test"));
    frame = StartDocument();
    ASSERT_NE(frame, nullptr);
    Settle();
    top = winqt::WindowWidgetOf(frame->m_hWnd);
    ASSERT_NE(top, nullptr);
    menus = top->findChild<winqt::MenuBarWidget*>();
    ASSERT_NE(menus, nullptr);
  }
  // The Qt application stays for the next test, as Qt's fonts do.
  void Settle() {
    for (int i = 0; i < 5; i++) {
      QCoreApplication::processEvents();
      Pump();
    }
  }
  QAction* ActionTexted(QMenu* m, const QString& text) {
    for (QAction* a : m->actions())
      if (a->text().remove('&').startsWith(text)) return a;
    return nullptr;
  }
  TestFrame* frame = nullptr;
  QWidget* top = nullptr;
  winqt::MenuBarWidget* menus = nullptr;
};

TEST_F(QtFrame, MenuBarHasTheMenusInOrderWithHelpAtTheRight) {
  QStringList left, right;
  for (QAction* a : menus->left()->actions()) left << a->text();
  for (QAction* a : menus->right()->actions()) right << a->text();
  EXPECT_EQ(left, (QStringList{"&File", "&Commands"}));
  EXPECT_EQ(right, (QStringList{"&Help"}));
  EXPECT_TRUE(menus->right()->isVisible());
  EXPECT_GT(menus->right()->geometry().left(), menus->left()->geometry().left());
  EXPECT_EQ(menus->height(), GetSystemMetrics(SM_CYMENU));
  // The shortcut after the tab stays in the item's text, where Qt shows it.
  EXPECT_EQ(ActionTexted(menus->PopupTitled("File"), "New")->text(), "&New\tCtrl+N");
}

// Alt pressed and let go alone highlights the first title and opens nothing;
// Left and Right go along the bar, on to Help at the right and round; Return
// or a title's access key opens a menu. Esc, on the bar or in a menu, Alt
// again or a click give the keys back to the window.
TEST_F(QtFrame, AltAloneTakesTheKeyboardToTheMenuBar) {
  QWidget* client = winqt::ClientWidgetOf(frame->m_hWnd);
  ASSERT_NE(client, nullptr);
  client->setFocus();
  QMenu* file = menus->PopupTitled("File");
  QMenu* commands = menus->PopupTitled("Commands");
  QMenu* help = menus->PopupTitled("Help");
  ASSERT_TRUE(file && commands && help);
  auto altAlone = [&] {
    QTest::keyPress(client, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(client, Qt::Key_Alt, Qt::NoModifier);
    Settle();
  };
  auto key = [&](QWidget* to, Qt::Key k) {
    QTest::keyClick(to, k);
    Settle();
  };
  // A letter typed at the window reaches it (the layer saw its key go down).
  auto reachesTheWindow = [&] {
    QTest::keyPress(client, Qt::Key_X);
    const bool down = GetKeyState('X') < 0;
    QTest::keyRelease(client, Qt::Key_X);
    Settle();
    return down;
  };
  auto open = [&] { return file->isVisible() || commands->isVisible() || help->isVisible(); };

  altAlone();
  EXPECT_EQ(menus->highlighted(), file->menuAction());
  EXPECT_FALSE(open()) << "Alt alone opened a menu";
  const std::pair<Qt::Key, QMenu*> moves[] = {
      {Qt::Key_Right, commands}, {Qt::Key_Right, help}, {Qt::Key_Right, file}, {Qt::Key_Left, help}};
  for (auto [k, to] : moves) {
    key(client, k);
    EXPECT_EQ(menus->highlighted(), to->menuAction()) << to->title().toStdString();
    EXPECT_FALSE(open());
  }
  EXPECT_FALSE(reachesTheWindow()) << "the bar holds the keyboard";
  key(client, Qt::Key_Return);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(menus->highlighted(), nullptr);
  key(help, Qt::Key_Left);   // from an open menu across the bars
  EXPECT_TRUE(commands->isVisible());
  key(commands, Qt::Key_Escape);
  EXPECT_FALSE(open());
  EXPECT_TRUE(reachesTheWindow()) << "after Esc in a menu";

  altAlone();
  key(client, Qt::Key_Escape);
  EXPECT_EQ(menus->highlighted(), nullptr);
  EXPECT_TRUE(reachesTheWindow()) << "after Esc on the bar";
  altAlone();
  altAlone();
  EXPECT_EQ(menus->highlighted(), nullptr) << "Alt again";
  EXPECT_TRUE(reachesTheWindow()) << "after Alt again";
  altAlone();
  QTest::mouseClick(client, Qt::LeftButton);
  Settle();
  EXPECT_EQ(menus->highlighted(), nullptr) << "a click in the window";
  EXPECT_TRUE(reachesTheWindow()) << "after a click";

  altAlone();
  key(client, Qt::Key_C);   // Commands' access key
  EXPECT_TRUE(commands->isVisible());
  key(commands, Qt::Key_Escape);
  // Alt with a key is not Alt alone.
  QTest::keyPress(client, Qt::Key_Alt, Qt::AltModifier);
  QTest::keyClick(client, Qt::Key_X, Qt::AltModifier);
  QTest::keyRelease(client, Qt::Key_Alt, Qt::NoModifier);
  Settle();
  EXPECT_EQ(menus->highlighted(), nullptr);
  EXPECT_FALSE(open());
}

TEST_F(QtFrame, OpeningAMenuGreysCommandsWithoutHandlerAndShowsChecks) {
  CheckMenuItem(frame->GetMenu(), ID_TOGGLE, MF_BYCOMMAND | MF_CHECKED);
  QMenu* commands = menus->PopupTitled("Commands");
  ASSERT_NE(commands, nullptr);
  // popup returns at once, where exec would block the test until the menu closed.
  commands->popup(top->mapToGlobal(QPoint(10, 10)));
  Settle();
  EXPECT_FALSE(ActionTexted(commands, "Nobody")->isEnabled());
  EXPECT_FALSE(ActionTexted(commands, "Gated")->isEnabled());
  EXPECT_TRUE(ActionTexted(commands, "View")->isEnabled());
  EXPECT_TRUE(ActionTexted(commands, "Toggle")->isChecked());

  // Pointing at an item shows its prompt; choosing it runs the command.
  emit commands->hovered(ActionTexted(commands, "View"));
  Settle();
  auto* status = winqt::WindowWidgetOf(frame->m_wndStatusBar.m_hWnd)->findChild<winqt::StatusBarWidget*>();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->pane(0)->text(), "Done by the view.");
  ActionTexted(commands, "View")->trigger();
  // trigger runs the action without closing the popup, so the menu is hidden by hand before the
  // idle prompt is expected.
  commands->hide();
  Settle();
  EXPECT_EQ(g_ran, (std::vector<std::string>{"view 32800"}));
  EXPECT_EQ(status->pane(0)->text(), "For Help, press F1");
}

TEST_F(QtFrame, ToolBarShowsTheStripsImagesWithGapsAndFollowsTheUpdateRules) {
  auto* bar = winqt::WindowWidgetOf(frame->m_wndToolBar.m_hWnd)->findChild<winqt::ToolBarWidget*>();
  ASSERT_NE(bar, nullptr);
  QList<QAction*> actions = bar->actions();
  // Index 1 is the gap, so the three buttons sit at 0, 2 and 3.
  ASSERT_EQ(actions.size(), 4);
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_FALSE(actions[0]->icon().isNull());
  // Each button's picture is its own slice of the strip.
  QImage first = actions[0]->icon().pixmap(16, 15).toImage(), second = actions[2]->icon().pixmap(16, 15).toImage();
  EXPECT_NE(first.pixel(8, 7), second.pixel(8, 7));

  app->OnIdle(0);
  Settle();
  EXPECT_TRUE(actions[0]->isEnabled());
  EXPECT_FALSE(actions[2]->isEnabled());   // no handler
  EXPECT_FALSE(actions[3]->isEnabled());   // its update handler says no
  g_gateOpen = true;
  app->OnIdle(0);
  Settle();
  EXPECT_TRUE(actions[3]->isEnabled());

  auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(actions[0]));
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  Settle();
  EXPECT_EQ(g_ran, (std::vector<std::string>{"view 32800"}));
}

TEST_F(QtFrame, StatusBarHasTheMessagePaneAndGreyedIndicators) {
  auto* status = winqt::WindowWidgetOf(frame->m_wndStatusBar.m_hWnd)->findChild<winqt::StatusBarWidget*>();
  ASSERT_NE(status, nullptr);
  app->OnIdle(0);
  Settle();
  EXPECT_EQ(status->pane(0)->text(), "For Help, press F1");
  EXPECT_EQ(status->pane(1)->text(), "CAP");
  EXPECT_EQ(status->pane(2)->text(), "NUM");
  EXPECT_EQ(status->pane(3)->text(), "SCRL");
  EXPECT_FALSE(status->pane(1)->isEnabled());
  EXPECT_GT(status->pane(0)->width(), status->pane(1)->width());
  // Pressing and releasing the key leaves CAP lit, so the pane follows the toggle state and not
  // the key being held.
  win::SetKeyState(0x14, true);
  win::SetKeyState(0x14, false);
  app->OnIdle(0);
  Settle();
  EXPECT_TRUE(status->pane(1)->isEnabled());
  EXPECT_FALSE(status->pane(2)->isEnabled());
}

}   // namespace

namespace {

TEST_F(QtFrame, PrintingWithoutAScreenWritesTheScriptsPdf) {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char tmpl[] = "/tmp/tarnwick-print-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string pdf = dir + "/out.pdf";
  win::SetAnswers({"printdialog ok \"" + pdf + "\""});
  testing::internal::CaptureStderr();
  frame->GetActiveView()->OnCmdMsg(ID_FILE_PRINT, CN_COMMAND, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "printdialog print\n");
  FILE* f = fopen(pdf.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // One byte more than is read: the zeroed fifth ends the string for EXPECT_STREQ.
  char head[5] = {};
  EXPECT_EQ(fread(head, 1, 4, f), 4u);
  fclose(f);
  EXPECT_STREQ(head, "%PDF");
  std::string cmd = "rm -rf '" + dir + "'";
  EXPECT_EQ(system(cmd.c_str()), 0);
}

}   // namespace
