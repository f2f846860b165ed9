// Keyboard, mouse, scroll-bar and focus input on the display, driven with
// synthesised Qt events: the window procedure must get the messages headless
// input gives.
#include <QScrollBar>
#include <QWheelEvent>

#include "platform/win/qt/tests/qt_fixture.h"

namespace {

using qtt::Got;
using qtt::Log;
using qtt::Messages;
using qtt::Pump;

// Sends synthesised Qt events to the widgets behind the fixture's "Recorder" windows and checks
// the messages their procedure logged. MakeWindows creates the top window and its child, a Qt
// event goes to a client widget or scroll bar, Pump dispatches what was posted, and Messages picks
// one kind out of the shared Log. Tests clear the log between steps when earlier messages would
// spoil a count. Focus and capture belong to the window layer, so the window that gets a message
// may differ from the widget that got the event.
class QtInput : public qtt::QtFixture {};

// A row gives the Qt event to send and the messages expected from it. Where layerKnows is set, the
// same key is also put through TranslateMessage, and both ways must give the same character.
struct KeyCase {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers mods;
  QString text;      // what Qt reports the key types
  uint16_t vk;       // 0: no key-down
  int ch;            // -1: no character
  bool layerKnows;   // TranslateMessage has the same key on its US layout
};

// Control characters are the letter's code less 0x40, so Ctrl+Z expects 0x5A - 0x40 = 26 even when
// Qt reports no text. Delete expects no character although Qt reports one. The last two rows have
// no virtual key and expect a character alone; the euro sign arrives as its Windows-1252 byte,
// 0x80.
const KeyCase kKeys[] = {
    {"letter", Qt::Key_A, Qt::NoModifier, "a", 'A', 'a', true},
    {"shifted letter", Qt::Key_A, Qt::ShiftModifier, "A", 'A', 'A', true},
    {"ctrl letter", Qt::Key_C, Qt::ControlModifier, "\x03", 'C', 3, true},
    {"ctrl letter, no text", Qt::Key_Z, Qt::ControlModifier, "", 'Z', 26, true},
    {"enter", Qt::Key_Return, Qt::NoModifier, "\r", VK_RETURN, 13, true},
    {"keypad enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", VK_RETURN, 13, false},
    {"backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", VK_BACK, 8, true},
    {"escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", VK_ESCAPE, 27, true},
    {"tab", Qt::Key_Tab, Qt::NoModifier, "\t", VK_TAB, 9, true},
    {"space", Qt::Key_Space, Qt::NoModifier, " ", VK_SPACE, ' ', true},
    {"shifted digit", Qt::Key_Exclam, Qt::ShiftModifier, "!", '1', '!', true},
    {"ctrl bracket", Qt::Key_BracketLeft, Qt::ControlModifier, "\x1b", 0xDB, 27, true},
    {"up", Qt::Key_Up, Qt::NoModifier, "", VK_UP, -1, true},
    {"page down", Qt::Key_PageDown, Qt::NoModifier, "", VK_NEXT, -1, true},
    {"f1", Qt::Key_F1, Qt::NoModifier, "", VK_F1, -1, true},
    {"f12", Qt::Key_F12, Qt::NoModifier, "", VK_F12, -1, true},
    {"delete types nothing", Qt::Key_Delete, Qt::NoModifier, "\x7f", VK_DELETE, -1, true},
    {"latin-1 letter", Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("\xc3\xa9"), 0, 0xE9, false},
    {"euro sign", Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\xe2\x82\xac"), 0, 0x80, false},
};

// Pumping after each event lets the recorder sample the key state before the next event changes
// it.
void SendKey(QWidget* w, QTest::KeyAction action, Qt::Key key, const QString& text, Qt::KeyboardModifiers mods) {
  QTest::sendKeyEvent(action, w, key, text, mods);
  Pump();
}

TEST_F(QtInput, KeysGiveKeyDownCharacterAndKeyUp) {
  MakeWindows();
  // Key messages go to the window layer's focus window, so the child must have the focus before
  // any key is sent.
  SetFocus(child_);
  QWidget* client = Client(child_);
  for (const KeyCase& k : kKeys) {
    SCOPED_TRACE(k.name);
    Log().clear();
    const bool shift = k.mods & Qt::ShiftModifier, ctrl = k.mods & Qt::ControlModifier;
    // QTest presses and releases the modifiers around the key.
    SendKey(client, QTest::Press, k.key, k.text, k.mods);
    SendKey(client, QTest::Release, k.key, k.text, k.mods);

    // One character at most: TranslateMessage adds none of its own.
    auto keysOnly = [](std::vector<Got> got) {
      // The modifiers make key messages of their own: Shift+A gives a key-down for Shift and one
      // for A, and only the second is counted.
      std::erase_if(got, [](const Got& g) { return g.wp == VK_SHIFT || g.wp == VK_CONTROL; });
      return got;
    };
    std::vector<Got> downs = keysOnly(Messages(WM_KEYDOWN)), chars = Messages(WM_CHAR);
    std::vector<Got> ups = keysOnly(Messages(WM_KEYUP));
    size_t keyMsgs = k.vk ? 1 : 0;
    ASSERT_EQ(downs.size(), keyMsgs);
    // These size checks stop the test before an empty vector is indexed below.
    ASSERT_EQ(chars.size(), k.ch >= 0 ? 1u : 0u);
    ASSERT_EQ(ups.size(), keyMsgs);
    if (k.vk) {
      EXPECT_EQ(downs[0].w, child_);
      EXPECT_EQ(downs[0].wp, k.vk);
      EXPECT_EQ(downs[0].shiftDown, shift);
      EXPECT_EQ(downs[0].ctrlDown, ctrl);
      EXPECT_EQ(ups[0].wp, k.vk);
    }
    if (k.ch >= 0) {
      EXPECT_EQ(chars[0].wp, k.ch);
    }
    if (k.layerKnows && k.vk) {
      // Headless, the same key-down with the same key state makes the same character.
      Log().clear();
      win::SetKeyState(VK_SHIFT, shift);
      win::SetKeyState(VK_CONTROL, ctrl);
      // The lp of 1 is a repeat count of one. The key-down itself is not dispatched, so the
      // character made by TranslateMessage is all that is looked for in the log.
      MSG m{child_, WM_KEYDOWN, k.vk, 1, 0};
      TranslateMessage(&m);
      Pump();
      // The key state outlives this row, so a Shift left down would change the characters of the
      // rows after it.
      win::SetKeyState(VK_SHIFT, false);
      win::SetKeyState(VK_CONTROL, false);
      std::vector<Got> headless = Messages(WM_CHAR);
      ASSERT_EQ(headless.size(), k.ch >= 0 ? 1u : 0u);
      if (k.ch >= 0) {
        EXPECT_EQ(headless[0].wp, k.ch);
      }
    }
  }
}

TEST_F(QtInput, KeysGoToTheFocusWindowAndRepeatAsKeyDowns) {
  MakeWindows();
  // The events below go to the child's widget while the focus is on the top window, which shows
  // that the window layer's focus decides who gets the key.
  SetFocus(top_);
  QTest::sendKeyEvent(QTest::Press, Client(child_), Qt::Key_B, "b", Qt::NoModifier);
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b", true);
  QApplication::sendEvent(Client(child_), &repeat);
  // Qt sends a release before each repeated press when a key is held. Windows reports only the
  // final one, so two releases here must give a single WM_KEYUP.
  QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_B, Qt::NoModifier, "b", true);
  QApplication::sendEvent(Client(child_), &repeatUp);
  QTest::sendKeyEvent(QTest::Release, Client(child_), Qt::Key_B, "b", Qt::NoModifier);
  Pump();
  std::vector<Got> downs = Messages(WM_KEYDOWN);
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(downs[0].w, top_);
  // Bit 30 of lp is the previous key state: clear on the first press, set on a repeat.
  EXPECT_FALSE(downs[0].lp & (1 << 30));
  EXPECT_TRUE(downs[1].lp & (1 << 30));   // the key was down before
  EXPECT_EQ(Messages(WM_CHAR).size(), 2u);
  EXPECT_EQ(Messages(WM_KEYUP).size(), 1u);
  // GetKeyState is negative while a key is down, so zero or more means B has been released.
  EXPECT_GE(GetKeyState('B'), 0);
}

TEST_F(QtInput, MouseButtonAndMovesWithCaptureOutsideTheWindow) {
  MakeWindows();
  // The recorder now takes the capture on a button press, and it gives it up on the release, which
  // is why GetCapture is null at the end.
  qtt::CaptureOnPress() = true;
  QWidget* client = Client(child_);
  QTest::mousePress(client, Qt::LeftButton, Qt::ShiftModifier, QPoint(30, 40));
  Pump();
  EXPECT_EQ(GetCapture(), child_);
  QTest::mouseMove(client, QPoint(-20, 250));   // beyond the child, inside the top window
  QTest::mouseMove(client, QPoint(700, 500));   // beyond the top window too
  QTest::mouseRelease(client, Qt::LeftButton, Qt::NoModifier, QPoint(700, 500));
  Pump();

  std::vector<Got> down = Messages(WM_LBUTTONDOWN), moves = Messages(WM_MOUSEMOVE), up = Messages(WM_LBUTTONUP);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].w, child_);
  EXPECT_EQ(down[0].wp, MK_LBUTTON | MK_SHIFT);
  EXPECT_EQ(down[0].x(), 30);
  EXPECT_EQ(down[0].y(), 40);
  // More moves than the two sent are allowed, so the ones to check are counted from the end of the
  // list.
  ASSERT_GE(moves.size(), 2u);
  const Got& outside = moves[moves.size() - 2];
  const Got& far = moves.back();
  EXPECT_EQ(outside.w, child_);
  EXPECT_EQ(outside.wp & MK_LBUTTON, MK_LBUTTON);
  // Coordinates travel as 16-bit words: -20 is sent as 0xFFEC, and Got::x reads it back as signed.
  EXPECT_EQ(outside.x(), -20);
  EXPECT_EQ(outside.y(), 250);
  EXPECT_EQ(far.w, child_);
  EXPECT_EQ(far.x(), 700);
  EXPECT_EQ(far.y(), 500);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].w, child_);
  // The wp of a button message gives the state after the change, so the released button is no
  // longer in it.
  EXPECT_EQ(up[0].wp & MK_LBUTTON, 0);
  EXPECT_EQ(up[0].x(), 700);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(QtInput, CaptureHeldByAnotherWindowTakesTheMoves) {
  MakeWindows();
  // No button is pressed here: the capture alone must redirect a move over the child to the top
  // window, with the point converted to that window's coordinates.
  SetCapture(top_);
  QTest::mouseMove(Client(child_), QPoint(5, 5));
  Pump();
  std::vector<Got> moves = Messages(WM_MOUSEMOVE);
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back().w, top_);
  EXPECT_EQ(moves.back().x(), 15);   // the child sits at 10, 20 in the top window's client area
  EXPECT_EQ(moves.back().y(), 25);
}

TEST_F(QtInput, ScrollBarRequestsCarryTheirCodes) {
  MakeWindows();
  // The child was created without a scroll bar style; giving it a range is what makes the bar
  // appear.
  SetScrollRange(child_, SB_VERT, -10, 20, 1);
  SetScrollPos(child_, SB_VERT, 5, 1);
  QScrollBar* bar = winqt::ScrollBarOf(child_, SB_VERT);
  ASSERT_TRUE(bar && bar->isVisible());
  EXPECT_EQ(bar->minimum(), -10);
  EXPECT_EQ(bar->maximum(), 20);
  EXPECT_EQ(bar->value(), 5);
  EXPECT_EQ(bar->geometry(), QRect(184, 0, 16, 100));   // beside the client area, which gave up its strip
  // The bar's 16 pixels come out of the child's width: 200 - 16 = 184.
  EXPECT_EQ(Client(child_)->width(), 184);

  struct {
    QAbstractSlider::SliderAction action;
    uint16_t code;
  } cases[] = {
      {QAbstractSlider::SliderSingleStepSub, SB_LINEUP}, {QAbstractSlider::SliderSingleStepAdd, SB_LINEDOWN},
      {QAbstractSlider::SliderPageStepSub, SB_PAGEUP},   {QAbstractSlider::SliderPageStepAdd, SB_PAGEDOWN},
      {QAbstractSlider::SliderToMinimum, SB_TOP},        {QAbstractSlider::SliderToMaximum, SB_BOTTOM},
  };
  for (auto& c : cases) {
    Log().clear();
    // Qt would normally move the slider itself on such an action. Here it becomes a request to the
    // window, and as the recorder only logs it, the value must stay at 5 for every case.
    bar->triggerAction(c.action);
    Pump();
    std::vector<Got> got = Messages(WM_VSCROLL);
    ASSERT_EQ(got.size(), 1u) << c.code;
    EXPECT_EQ(got[0].w, child_);
    EXPECT_EQ(got[0].wp, c.code);
    EXPECT_EQ(bar->value(), 5) << "the bar moves when the window procedure moves it";
  }

  Log().clear();
  // Imitates a drag: moving the held slider gives SB_THUMBTRACK, and letting go gives
  // SB_THUMBPOSITION. The code is in wp and the position in the low word of lp, where -7 has to be
  // read back as signed.
  bar->setSliderDown(true);
  bar->setSliderPosition(-7);
  bar->setSliderDown(false);
  Pump();
  std::vector<Got> got = Messages(WM_VSCROLL);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].wp, SB_THUMBTRACK);
  EXPECT_EQ(int16_t(LOWORD(got[0].lp)), -7);
  EXPECT_EQ(got[1].wp, SB_THUMBPOSITION);
  EXPECT_EQ(int16_t(LOWORD(got[1].lp)), -7);

  SetScrollPos(child_, SB_VERT, 9, 1);
  EXPECT_EQ(bar->value(), 9);
  // A range with equal ends leaves nothing to scroll, so the bar is hidden and the client area
  // gets its strip back, 184 + 16 = 200.
  SetScrollRange(child_, SB_VERT, 0, 0, 1);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(Client(child_)->width(), 200);
}

TEST_F(QtInput, WheelScrollsThreeLinesPerNotchWhenThereIsABar) {
  MakeWindows();
  auto turn = [&](int delta) {
    // The angle delta is in eighths of a degree, and 120 is one notch of a common wheel; a
    // positive value turns away from the user and scrolls up.
    QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(Client(child_), &e);
    Pump();
  };
  turn(120);
  EXPECT_TRUE(Messages(WM_VSCROLL).empty());
  SetScrollRange(child_, SB_VERT, 0, 50, 1);
  turn(120);
  turn(-240);
  std::vector<uint16_t> codes;
  for (const Got& g : Messages(WM_VSCROLL)) codes.push_back(g.wp);
  // The codes are 0 for SB_LINEUP, 1 for SB_LINEDOWN and 8 for SB_ENDSCROLL. One notch up gives
  // three line-ups and an end; -240 is two notches, so 2 * 3 = 6 line-downs, with one end for the
  // whole turn.
  EXPECT_EQ(codes, (std::vector<uint16_t>{0, 0, 0, 8, 1, 1, 1, 1, 1, 1, 8}));
}

TEST_F(QtInput, FocusFollowsBothWays) {
  MakeWindows();
  HWND other = CreateWindow("Recorder", "", WS_CHILD | WS_VISIBLE, 220, 20, 100, 100, top_, 2, nullptr, nullptr);
  QWidget* top = winqt::WindowWidgetOf(top_);
  // QApplication::focusWidget answers only for the active window, so the top window must be active
  // before the focus is compared.
  top->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(top));
  SetFocus(child_);
  EXPECT_EQ(QApplication::focusWidget(), Client(child_));

  Log().clear();
  // The focus now changes from Qt's side. Nothing is pumped before the checks, so both focus
  // messages must have been sent directly and not posted.
  Client(other)->setFocus(Qt::MouseFocusReason);
  EXPECT_EQ(GetFocus(), other);
  std::vector<Got> kill = Messages(WM_KILLFOCUS), set = Messages(WM_SETFOCUS);
  ASSERT_EQ(kill.size(), 1u);
  EXPECT_EQ(kill[0].w, child_);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].w, other);

  // Another application window takes the keyboard, then gives it back.
  QWidget elsewhere;
  elsewhere.resize(50, 50);
  elsewhere.show();
  elsewhere.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
  // While another window of the application is active, the window layer has no focus window, yet
  // it must remember the old one to restore it below.
  EXPECT_EQ(GetFocus(), nullptr);
  top->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(top));
  EXPECT_EQ(GetFocus(), other);
}

// A window that the user activates while nothing in it has the focus takes the
// keyboard itself, so its procedure can pass it on.
TEST_F(QtInput, ActivatedWindowWithoutFocusTakesTheKeyboard) {
  MakeWindows();
  QWidget elsewhere;
  elsewhere.resize(50, 50);
  elsewhere.show();
  elsewhere.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
  // The case only counts if nothing has the focus yet; MakeWindows sets none.
  ASSERT_EQ(GetFocus(), nullptr);
  // Showing the windows may have logged messages, and the count below must cover only the
  // activation.
  Log().clear();
  QWidget* top = winqt::WindowWidgetOf(top_);
  top->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(top));
  EXPECT_EQ(GetFocus(), top_);
  std::vector<Got> set = Messages(WM_SETFOCUS);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].w, top_);
}

}   // namespace
