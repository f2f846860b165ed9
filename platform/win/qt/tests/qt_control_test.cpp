// The terminal control itself on the display: libquorrel.so loaded through the
// host into a shown form, the Qt backend on Qt's offscreen platform, COM1 the
// slave of a pseudo-terminal. Real Qt key and mouse events on the control's
// widget must do what the same window messages sent straight to the control do
// (the way tstcon drives it without a display), and both what the user expects:
// the bytes at the far end of the line, the text a drag selects.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include "platform/vbhost/host.h"
#include "platform/vbhost/vbapi.h"
#include "platform/win/backend.h"
#include "platform/win/qt/qtbackend.h"
#include "platform/win/qt/qtprobe.h"
#include "platform/win/win.h"
#include "tests/support/pty_pair.h"
#include "tests/support/qt_offscreen.h"
#include "tests/support/tstcon_driver.h"

namespace {

constexpr char kMarker = '~';   // typed after each key: what came before it is the key's

void Pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

LRESULT FormProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProc(w, msg, wp, lp); }

class QtControl : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.MapPort(1, pty_.slavePath());
    setenv("TARNWICK_WINDIR", dir_.path().c_str(), 1);
    ASSERT_TRUE(tt::InstallOffscreenQt("winqt_control_test"));
    std::string error;
    ASSERT_TRUE(vbhost::LoadControlLibrary(std::string(TARNWICK_LIB_DIR) + "/libquorrel.so", &error)) << error;
    vbhost::SetEventHandler([](HCTL, const std::string&) {});
    WNDCLASS wc{};
    wc.lpfnWndProc = FormProc;
    wc.lpszClassName = "ControlTestForm";
    RegisterClass(&wc);
    form_ = CreateWindow("ControlTestForm", "control test", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, 0, nullptr,
                         nullptr);
    control_ = vbhost::CreateControl("VixComm", form_, false, 0, 0, 500, 300);
    ASSERT_TRUE(control_);
    window_ = HostControlWindow(control_);
    ShowWindow(form_, SW_SHOW);
    client_ = winqt::ClientWidgetOf(window_);
    ASSERT_TRUE(client_);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(winqt::WindowWidgetOf(form_)));
    SetFocus(window_);
    Pump();
  }
  void TearDown() override {
    if (control_) {
      vbhost::SetProperty(control_, "PortOpen", vbhost::Value::Num(0));
      vbhost::DestroyControl(control_);
    }
    if (form_) DestroyWindow(form_);
    Pump();
  }

  void Set(const char* name, int32_t value) {
    ASSERT_EQ(vbhost::SetProperty(control_, name, vbhost::Value::Num(value)), 0) << name << " = " << value;
  }
  int32_t Number(const char* name) {
    vbhost::Value v;
    EXPECT_EQ(vbhost::GetProperty(control_, name, &v), 0) << name;
    return v.number;
  }
  std::string Text(const char* name) {
    vbhost::Value v;
    EXPECT_EQ(vbhost::GetProperty(control_, name, &v), 0) << name;
    return v.text;
  }

  // Types the marker straight to the control and returns what reached the
  // master before it, running the loop meanwhile.
  std::string SentSoFar() {
    Pump();
    SendMessage(window_, WM_CHAR, kMarker, MAKELONG(1, 0));
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      Pump();
      char buf[256];
      ssize_t n = read(pty_.master(), buf, sizeof buf);
      if (n > 0) got.append(buf, size_t(n));
      if (!got.empty() && got.back() == kMarker) {
        got.pop_back();
        return got;
      }
      if (n <= 0) win::CurrentBackend()->Wait(2);
    }
    ADD_FAILURE() << "the marker never arrived; got " << tt::Quote(got);
    return got;
  }

  // Whether the cell is drawn highlighted: its pixels differ from the same cell unselected.
  bool IsSelectedCell(int row, int col) {
    const int cw = client_->width() / 80, ch = client_->height() / 25;
    const QImage img = client_->grab().toImage();
    const QRgb background = img.pixel(70 * cw + cw / 2, 12 * ch + ch / 2);   // a blank cell
    int lit = 0;
    for (int y = row * ch + 1; y < (row + 1) * ch - 1; ++y)
      for (int x = col * cw + 1; x < (col + 1) * cw - 1; ++x) lit += img.pixel(x, y) != background;
    return lit * 2 > (cw - 2) * (ch - 2);   // mostly the highlight's colour
  }

  tt::WinDir dir_;
  tt::PtyPair pty_;
  HWND form_ = nullptr, window_ = nullptr;
  HCTL control_ = 0;
  QWidget* client_ = nullptr;
};

struct KeyCase {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers mods;
  const char* qtText;   // what the keyboard reports the key types
  uint16_t vk;
  int ch;              // the character the key types, -1: none
  std::string vt100;   // sent with VT100 translation
  std::string plain;   // sent otherwise
};

const std::string kNone;
const KeyCase kKeys[] = {
    {"letter", Qt::Key_A, Qt::NoModifier, "a", 'A', 'a', "a", "a"},
    {"shifted letter", Qt::Key_Q, Qt::ShiftModifier, "Q", 'Q', 'Q', "Q", "Q"},
    {"ctrl c", Qt::Key_C, Qt::ControlModifier, "\x03", 'C', 3, "\x03", "\x03"},
    {"enter", Qt::Key_Return, Qt::NoModifier, "\r", VK_RETURN, 13, "\r", "\r"},
    {"backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", VK_BACK, 8, "\b", "\b"},
    {"escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", VK_ESCAPE, 27, "\x1b", "\x1b"},
    {"tab", Qt::Key_Tab, Qt::NoModifier, "\t", VK_TAB, 9, "\t", "\t"},
    {"up", Qt::Key_Up, Qt::NoModifier, "", VK_UP, -1, "\x1b[A", std::string("\0H", 2)},
    {"down", Qt::Key_Down, Qt::NoModifier, "", VK_DOWN, -1, "\x1b[B", std::string("\0P", 2)},
    {"right", Qt::Key_Right, Qt::NoModifier, "", VK_RIGHT, -1, "\x1b[C", std::string("\0M", 2)},
    {"left", Qt::Key_Left, Qt::NoModifier, "", VK_LEFT, -1, "\x1b[D", std::string("\0K", 2)},
    {"keypad up", Qt::Key_Up, Qt::KeypadModifier, "", VK_UP, -1, "\x1b[A", std::string("\0H", 2)},
    {"f1", Qt::Key_F1, Qt::NoModifier, "", VK_F1, -1, "\x1bOP", kNone},
    {"f4", Qt::Key_F4, Qt::NoModifier, "", VK_F4, -1, "\x1bOS", kNone},
    {"f5", Qt::Key_F5, Qt::NoModifier, "", VK_F5, -1, kNone, kNone},
    {"keypad delete", Qt::Key_Delete, Qt::KeypadModifier, "\x7f", VK_DELETE, -1, "\xff", kNone},
    {"home", Qt::Key_Home, Qt::NoModifier, "", VK_HOME, -1, kNone, kNone},
};

// Each key as Qt delivers it, and as the bare messages; both against the
// translation the settings ask for.
TEST_F(QtControl, KeysSendWhatTheMessagesSendAndTheTableSays) {
  Set("PortOpen", -1);
  for (int translation : {0, 1, 2})
    for (int emulation : {4, 2})
      for (int autoProcess : {2, 3}) {
        Set("KeyTranslation", translation);
        Set("Emulation", emulation);
        Set("AutoProcess", autoProcess);
        SetFocus(window_);
        const bool vt100 = translation == 2 && emulation == 4;
        for (const KeyCase& k : kKeys) {
          SCOPED_TRACE(std::string(k.name) + ", KeyTranslation " + std::to_string(translation) + ", Emulation " +
                       std::to_string(emulation) + ", AutoProcess " + std::to_string(autoProcess));
          QTest::sendKeyEvent(QTest::Click, client_, k.key, QString::fromLatin1(k.qtText), k.mods);
          const std::string viaQt = SentSoFar();

          win::SetKeyState(VK_SHIFT, k.mods & Qt::ShiftModifier);
          win::SetKeyState(VK_CONTROL, k.mods & Qt::ControlModifier);
          SendMessage(window_, WM_KEYDOWN, k.vk, MAKELONG(1, 0));
          if (k.ch >= 0) SendMessage(window_, WM_CHAR, WPARAM(k.ch), MAKELONG(1, 0));
          SendMessage(window_, WM_KEYUP, k.vk, MAKELONG(1, 0xC000));
          win::SetKeyState(VK_SHIFT, false);
          win::SetKeyState(VK_CONTROL, false);
          const std::string viaMessages = SentSoFar();

          EXPECT_EQ(tt::Quote(viaQt), tt::Quote(viaMessages));
          EXPECT_EQ(tt::Quote(viaQt), tt::Quote(vt100 ? k.vt100 : k.plain));
        }
      }
}

struct Cell {
  int col, row;
};

struct DragCase {
  const char* name;
  Cell from, to;
  bool shiftAtEnd;   // the end is a shift-click after a plain click at the start
  std::string text;
  int32_t start, length;
};

// A 40 x 6 screen; row 2 is blank.
const std::string kRow0 = std::string(30, 'x') + "ABCDE";
const std::string kScreen = kRow0 + "\r\nabcdefgh\r\n\r\nlast line";

const DragCase kDrags[] = {
    {"click", {2, 1}, {2, 1}, false, "", 42, 0},
    {"one row", {2, 1}, {5, 1}, false, "cdef", 42, 3},
    {"one row backwards", {5, 1}, {2, 1}, false, "cdef", 42, 3},
    {"past the row's text", {6, 1}, {30, 1}, false, "gh", 46, 24},
    {"shift-click", {2, 1}, {5, 1}, true, "cdef", 42, 3},
    {"two rows", {30, 0}, {3, 1}, false, "ABCDE\r\nabc", 30, 53},
    {"over a blank row", {30, 0}, {4, 3}, false, "ABCDE\r\nabcdefgh\r\n\r\nlast", 30, 134},
    {"up from below", {4, 3}, {32, 0}, false, "CDE\r\nabcdefgh\r\n\r\nlast", 32, 132},
};

// Drags with the Qt mouse and with the bare messages, at the middle of each
// cell, select the same text.
TEST_F(QtControl, MouseDragsSelectWhatTheMessagesSelect) {
  Set("Emulation", 1);
  Set("ScrollRows", 0);
  Set("Columns", 40);
  Set("Rows", 6);
  Set("AutoSize", -1);
  ASSERT_EQ(vbhost::SetProperty(control_, "Disp", vbhost::Value::Str(kScreen)), 0);
  Pump();
  // The window fits the screen, so the cells follow from its size.
  ASSERT_EQ(client_->width() % 40, 0);
  ASSERT_EQ(client_->height() % 6, 0);
  const int cw = client_->width() / 40, ch = client_->height() / 6;
  ASSERT_GT(cw, 0);
  auto at = [&](Cell c) { return QPoint(c.col * cw + cw / 2, c.row * ch + ch / 2); };
  auto param = [&](Cell c) { return LPARAM(MAKELONG(uint16_t(at(c).x()), uint16_t(at(c).y()))); };

  for (const DragCase& d : kDrags) {
    SCOPED_TRACE(d.name);
    const Qt::KeyboardModifiers endMods = d.shiftAtEnd ? Qt::ShiftModifier : Qt::NoModifier;
    Set("SelStart", 0);   // each way starts from nothing, so neither can pass on the other's selection
    QTest::mousePress(client_, Qt::LeftButton, Qt::NoModifier, at(d.from));
    if (d.shiftAtEnd) {
      QTest::mouseRelease(client_, Qt::LeftButton, Qt::NoModifier, at(d.from));
      QTest::mousePress(client_, Qt::LeftButton, endMods, at(d.to));
    } else {
      QTest::mouseMove(client_, at(d.to));
    }
    QTest::mouseRelease(client_, Qt::LeftButton, endMods, at(d.to));
    QTest::mouseMove(client_, at({20, 5}));   // released: moving changes nothing
    Pump();
    const std::string qtText = Text("SelText");
    const int32_t qtStart = Number("SelStart"), qtLength = Number("SelLength");
    EXPECT_EQ(GetCapture(), nullptr);

    Set("SelStart", 0);
    win::SetKeyState(VK_LBUTTON, true);
    SendMessage(window_, WM_LBUTTONDOWN, MK_LBUTTON, param(d.from));
    if (d.shiftAtEnd) {
      win::SetKeyState(VK_LBUTTON, false);
      SendMessage(window_, WM_LBUTTONUP, 0, param(d.from));
      win::SetKeyState(VK_LBUTTON, true);
      SendMessage(window_, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, param(d.to));
    } else {
      SendMessage(window_, WM_MOUSEMOVE, MK_LBUTTON, param(d.to));
    }
    win::SetKeyState(VK_LBUTTON, false);
    SendMessage(window_, WM_LBUTTONUP, d.shiftAtEnd ? MK_SHIFT : 0, param(d.to));
    SendMessage(window_, WM_MOUSEMOVE, 0, param({20, 5}));

    EXPECT_EQ(tt::Quote(qtText), tt::Quote(Text("SelText")));
    EXPECT_EQ(qtStart, Number("SelStart"));
    EXPECT_EQ(qtLength, Number("SelLength"));
    EXPECT_EQ(tt::Quote(qtText), tt::Quote(d.text));
    EXPECT_EQ(qtStart, d.start);
    EXPECT_EQ(qtLength, d.length);
  }
}

// Output written to the line at the far end, run through the control until the
// screen shows its last line.
void WriteLines(tt::PtyPair& pty, int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) text += std::to_string(i) + "\r\n";
  pty.Write(text);
}

// What the window shows as it was drawn piece by piece is what a full repaint
// draws: the scroll-back rows in view follow the rows that moved into it.
TEST_F(QtControl, TheScrollBackInViewShowsOnlyLinesOfTheBuffer) {
  for (int emulation : {5, 4}) {
    SCOPED_TRACE("Emulation " + std::to_string(emulation));
    vbhost::SetProperty(control_, "PortOpen", vbhost::Value::Num(0));
    Set("Emulation", emulation);
    Set("AutoProcess", 3);
    Set("ScrollRows", 0);   // an empty scroll-back, the view on the screen
    Set("ScrollRows", 100);
    Set("AutoSize", -1);
    Set("PortOpen", -1);
    auto settle = [&](const std::string& last) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (std::chrono::steady_clock::now() < end) {
        Pump();
        win::CurrentBackend()->Wait(5);
        if (Text("Text").find(last + "\r\n") != std::string::npos) break;
      }
      for (int i = 0; i < 10; ++i) {
        Pump();
        win::CurrentBackend()->Wait(5);
      }
    };
    WriteLines(pty_, 3000, 3300);
    settle("3300");
    // Two notches of the wheel up: six rows of the scroll-back in view.
    QWheelEvent wheel(QPointF(20, 20), client_->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(client_, &wheel);
    Pump();
    ASSERT_EQ(GetScrollPos(window_, SB_VERT), -6);
    WriteLines(pty_, 4000, 4300);
    settle("4300");
    SetFocus(nullptr);   // no blinking caret in the pictures
    Pump();
    const QImage drawn = client_->grab().toImage();
    InvalidateRect(window_, nullptr, 1);
    UpdateWindow(window_);
    const QImage repainted = client_->grab().toImage();
    ASSERT_EQ(drawn.size(), repainted.size());
    int rowsDiffering = 0;
    const int rowHeight = client_->height() / 25;
    for (int y = 0; y < drawn.height(); y += std::max(rowHeight, 1)) {
      bool differs = false;
      for (int yy = y; yy < std::min(y + rowHeight, drawn.height()) && !differs; ++yy)
        for (int x = 0; x < drawn.width() && !differs; ++x) differs = drawn.pixel(x, yy) != repainted.pixel(x, yy);
      rowsDiffering += differs;
    }
    EXPECT_EQ(rowsDiffering, 0) << "rows drawn with text that is no longer there";
    SetFocus(window_);
    // A key typed in Emulation 5 brings the view back to the screen.
    QTest::keyClick(client_, Qt::Key_X);
    Pump();
    EXPECT_EQ(GetScrollPos(window_, SB_VERT), emulation == 5 ? 0 : -6);
  }
}

// Copy takes what the highlight shows; the screen's clearing takes the highlight.
TEST_F(QtControl, TheSelectionIsWhatIsHighlightedUntilTheScreenIsCleared) {
  for (int emulation : {1, 4, 5}) {
    SCOPED_TRACE("Emulation " + std::to_string(emulation));
    Set("Emulation", emulation);
    Set("ScrollRows", 0);
    Set("AutoSize", -1);
    const std::string home = emulation == 1 ? "" : "\x1b[H";
    ASSERT_EQ(vbhost::SetProperty(control_, "Disp", vbhost::Value::Str(home + "first second third\r\n")), 0);
    Pump();
    const int cw = client_->width() / 80, ch = client_->height() / 25;
    // From the middle of "t" to the middle of the last letter of "third".
    QTest::mousePress(client_, Qt::LeftButton, Qt::NoModifier, QPoint(13 * cw + cw / 2, ch / 2));
    QTest::mouseMove(client_, QPoint(17 * cw + cw / 2, ch / 2));
    QTest::mouseRelease(client_, Qt::LeftButton, Qt::NoModifier, QPoint(17 * cw + cw / 2, ch / 2));
    Pump();
    EXPECT_EQ(Text("SelText"), "third");
    EXPECT_TRUE(IsSelectedCell(0, 17));
    const std::string clear = emulation == 1 ? "\x0c" : "\x1b[2J";
    ASSERT_EQ(vbhost::SetProperty(control_, "Disp", vbhost::Value::Str(clear)), 0);
    Pump();
    EXPECT_EQ(Number("SelLength"), 0) << "a cleared screen keeps no selection";
    EXPECT_FALSE(IsSelectedCell(0, 17));
  }
}

// A key's modifiers travel with its message: Shift let go before the key's
// turn in the queue still makes Shift+F2 (and Ctrl+Left) what was pressed.
TEST_F(QtControl, ModifiersLetGoBeforeTheKeysTurnStillCount) {
  Set("PortOpen", -1);
  Set("Emulation", 5);
  Set("KeyTranslation", 2);
  Set("AutoProcess", 3);
  SetFocus(window_);
  Pump();
  struct Chord {
    Qt::Key modifier;
    Qt::KeyboardModifier flag;
    Qt::Key key;
    const char* sent;
  };
  // (No sequence ending in the marker, '~'.)
  for (const Chord& k : {Chord{Qt::Key_Shift, Qt::ShiftModifier, Qt::Key_F2, "\x1b[1;2Q"},
                         Chord{Qt::Key_Control, Qt::ControlModifier, Qt::Key_Left, "\x1b[1;5D"}}) {
    SCOPED_TRACE(k.sent + 1);
    QTest::keyPress(client_, k.modifier, Qt::NoModifier);
    QTest::keyPress(client_, k.key, k.flag);
    QTest::keyRelease(client_, k.key, k.flag);
    QTest::keyRelease(client_, k.modifier, k.flag);   // all before the loop runs
    EXPECT_EQ(tt::Quote(SentSoFar()), tt::Quote(k.sent));
  }
}

}   // namespace
