// Dialog controls realised as Qt widgets: the widget shows the control's state,
// and what a user does with the widget (click, type, pick, Tab, Enter, Escape,
// access keys) reaches the dialog as the control's own messages.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/win/qt/tests/qt_fixture.h"
#include "platform/win/resource.h"

namespace {

using namespace qtt;

// Builds a modeless dialog from a template held in memory and compares its controls with the Qt
// widgets that stand for them. kItems feeds kDialogs and kTable, which SetUp registers as a
// module's resources before creating "Form" from them. A test changes one side, calls Run to let
// Qt events and window messages cross over, then reads the other side. FormProc is a plain
// function, so it records WM_COMMAND in the global g_commands, which SetUp empties for each test.
constexpr uint32_t kTab = WS_TABSTOP;
// Order matters here: a label comes directly before the control its access key leads to, and
// WS_GROUP on 16 and again on OK makes 16 and 17 one radio group. Positions and sizes are in
// dialog units, not pixels.
const DialogItemTemplate kItems[] = {
    {"button", "&Options", 10, BS_GROUPBOX, 4, 4, 120, 80},
    {"static", "&Name:", 11, uint32_t(SS_RIGHT) | WS_GROUP, 8, 16, 30, 10},
    {"edit", "", 12, WS_BORDER | kTab, 42, 14, 70, 12},
    {"static", "&Rate:", 13, SS_RIGHT, 8, 32, 30, 10},
    {"combobox", "", 14, uint32_t(CBS_DROPDOWNLIST) | WS_VSCROLL | kTab, 42, 30, 70, 40},
    {"button", "&Echo", 15, BS_AUTOCHECKBOX | kTab, 8, 48, 60, 10},
    {"button", "One", 16, uint32_t(BS_AUTORADIOBUTTON) | WS_GROUP | kTab, 8, 60, 40, 10},
    {"button", "Two", 17, BS_AUTORADIOBUTTON, 52, 60, 40, 10},
    {"button", "OK", IDOK, uint32_t(BS_DEFPUSHBUTTON) | WS_GROUP | kTab, 130, 8, 40, 14},
    {"button", "Cancel", IDCANCEL, uint32_t(BS_PUSHBUTTON) | kTab, 130, 26, 40, 14},
};
const DialogTemplateResource kDialogs[] = {
    {"Form", "Form", WS_POPUP | WS_CAPTION | WS_SYSMENU, 10, 10, 180, 90, "MS Sans Serif", 8, kItems,
     int(sizeof kItems / sizeof kItems[0])},
};
const ResourceTable kTable = {nullptr, 0, nullptr, 0, kDialogs, 1, nullptr, 0};

std::vector<std::pair<int, int>> g_commands;   // id, notification
BOOL FormProc(HWND, UINT msg, WPARAM wp, LPARAM lp) {
  // The id is the low word of wp read as signed, and the notification is the high word of lp, so a
  // click on the check box is stored as {15, BN_CLICKED}.
  if (msg == WM_COMMAND) g_commands.push_back({int(int16_t(wp)), int(HIWORD(lp))});
  // TRUE for WM_INITDIALOG lets the dialog manager choose the first focus. Commands are only
  // recorded, so OK and Cancel leave the dialog open.
  return msg == WM_INITDIALOG;
}

class QtDialog : public QtFixture {
 protected:
  void SetUp() override {
    QtFixture::SetUp();
    g_commands.clear();
    HINSTANCE inst = RegisterModuleResources("qtdialogtest", &kTable);
    dlg_ = CreateDialogParam(inst, "Form", nullptr, FormProc, 0);
    ASSERT_TRUE(dlg_);
    ShowWindow(dlg_, SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(winqt::WindowWidgetOf(dlg_)));
    Run();
  }
  // The loop of a dialog: its keyboard interface first.
  void Run() {
    // Handling a window message can queue Qt events and the other way round, so one pass may not
    // settle both. The fixed count also ends the loop if one side keeps producing work.
    for (int round = 0; round < 5; round++) {
      QCoreApplication::processEvents();
      MSG m;
      while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        // A message that the dialog manager has used must not be dispatched again, or a Tab would
        // also reach the control.
        if (IsDialogMessage(dlg_, &m)) continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
      }
    }
  }
  template <class W>
  W* Widget(int id) {
    // The cast gives null for a widget of another class, so the type a test names is itself
    // checked.
    auto* w = qobject_cast<W*>(winqt::ControlWidgetOf(GetDlgItem(dlg_, id)));
    EXPECT_TRUE(w) << id;
    return w;
  }
  HWND dlg_ = nullptr;
};

TEST_F(QtDialog, EachControlIsTheDesktopsWidgetShowingTheControlsState) {
  // Access keys are shown as the buttons show theirs.
  EXPECT_EQ(Widget<QGroupBox>(10)->title(), "&Options");
  QLabel* name = Widget<QLabel>(11);
  EXPECT_EQ(name->text(), "&Name:");
  // QLabel treats "&" as an access key mark only when it has a buddy; without one the ampersand
  // would be drawn as text.
  EXPECT_EQ(name->buddy(), name);
  EXPECT_TRUE(name->alignment() & Qt::AlignRight);
  QPushButton* ok = Widget<QPushButton>(IDOK);
  EXPECT_TRUE(ok->isDefault());
  EXPECT_FALSE(Widget<QPushButton>(IDCANCEL)->isDefault());
  // Placed where the dialog units put them, in the dialog's font.
  RECT r{42, 14, 112, 26};
  // The rectangle is the edit's entry in kItems written as edges: 42 + 70 = 112 and 14 + 12 = 26.
  MapDialogRect(dlg_, &r);
  EXPECT_EQ(Widget<QLineEdit>(12)->geometry(), QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
  // Changes made by code show in the widgets.
  for (const char* s : {"1200", "9600"}) SendDlgItemMessage(dlg_, 14, CB_ADDSTRING, 0, LPARAM(s));
  // The index counts from zero, so 1 selects "9600".
  SendDlgItemMessage(dlg_, 14, CB_SETCURSEL, 1, 0);
  CheckDlgButton(dlg_, 15, BST_CHECKED);
  // The window layer takes one byte per character here, and the widget must show byte E9 as
  // U+00E9.
  SetDlgItemText(dlg_, 12, "caf\xe9");
  Run();
  QComboBox* rate = Widget<QComboBox>(14);
  EXPECT_EQ(rate->count(), 2);
  EXPECT_EQ(rate->currentText(), "9600");
  EXPECT_EQ(rate->toolTip(), "");   // it fits
  // CB_ADDSTRING answers the index of the new entry, here 2 after the two rates, and that index
  // goes straight into the selection.
  SendDlgItemMessage(dlg_, 14, CB_SETCURSEL,
                     WPARAM(SendDlgItemMessage(dlg_, 14, CB_ADDSTRING, 0, LPARAM("COM 5  ttyUSB0  FT232R USB UART"))),
                     0);
  Run();
  EXPECT_EQ(rate->toolTip(), "COM 5  ttyUSB0  FT232R USB UART");   // cut in the box: shown whole
  EXPECT_TRUE(Widget<QCheckBox>(15)->isChecked());
  EXPECT_EQ(Widget<QLineEdit>(12)->text(), QString::fromUtf8("caf\u00e9"));
}

TEST_F(QtDialog, WhatTheUserDoesReachesTheDialogAsTheControlsMessages) {
  SendDlgItemMessage(dlg_, 14, CB_ADDSTRING, 0, LPARAM("1200"));
  SendDlgItemMessage(dlg_, 14, CB_ADDSTRING, 0, LPARAM("9600"));
  Run();
  QTest::mouseClick(Widget<QCheckBox>(15), Qt::LeftButton);
  Run();
  EXPECT_EQ(IsDlgButtonChecked(dlg_, 15), 1u);
  EXPECT_TRUE(Widget<QCheckBox>(15)->isChecked());
  QTest::mouseClick(Widget<QRadioButton>(17), Qt::LeftButton);
  Run();
  EXPECT_EQ(IsDlgButtonChecked(dlg_, 17), 1u);
  QTest::mouseClick(Widget<QRadioButton>(16), Qt::LeftButton);
  Run();
  EXPECT_EQ(IsDlgButtonChecked(dlg_, 16), 1u);
  EXPECT_EQ(IsDlgButtonChecked(dlg_, 17), 0u);   // the group is the window layer's
  EXPECT_FALSE(Widget<QRadioButton>(17)->isChecked());
  QLineEdit* edit = Widget<QLineEdit>(12);
  edit->setFocus();
  Run();
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg_, 12));
  QTest::keyClicks(edit, "ATZ");
  Run();
  EXPECT_EQ(GetDlgItemText(dlg_, 12), "ATZ");
  QComboBox* rate = Widget<QComboBox>(14);
  rate->setFocus();
  // Nothing is selected yet, so Down moves from no selection to entry 0.
  QTest::keyClick(rate, Qt::Key_Down);
  Run();
  EXPECT_EQ(SendDlgItemMessage(dlg_, 14, CB_GETCURSEL, 0, 0), 0);
  // The whole list is compared, so extra notifications fail too: three typed letters give three
  // EN_CHANGE, while filling the list and unchecking 17 through its group add nothing.
  std::vector<std::pair<int, int>> want = {{15, BN_CLICKED}, {17, BN_CLICKED}, {16, BN_CLICKED},   {12, EN_CHANGE},
                                           {12, EN_CHANGE},  {12, EN_CHANGE},  {14, CBN_SELCHANGE}};
  EXPECT_EQ(g_commands, want);
}

TEST_F(QtDialog, TabEnterEscapeAndAccessKeysGoToTheDialogManager) {
  SetFocus(GetDlgItem(dlg_, 12));
  Run();
  QWidget* focused = QApplication::focusWidget();
  ASSERT_EQ(focused, Widget<QLineEdit>(12));
  QTest::keyClick(focused, Qt::Key_Tab);
  Run();
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 14);
  EXPECT_EQ(QApplication::focusWidget(), Widget<QComboBox>(14));
  // A keyboard move: the style is to show where the focus is.
  EXPECT_TRUE(QApplication::focusWidget()->window()->testAttribute(Qt::WA_KeyboardFocusChange));
  // Going back to the edit first makes the next check meaningful, since Alt+R must then move the
  // focus to 14 again.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  Run();
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 12);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::AltModifier);   // "&Rate:" labels the list
  Run();
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 14);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);   // "&Echo" is pressed
  Run();
  EXPECT_EQ(IsDlgButtonChecked(dlg_, 15), 1u);
  // Drops the click that Alt+E caused, leaving only what Enter and Escape send.
  g_commands.clear();
  // Enter in the edit stands for the default button, hence IDOK, and Escape for IDCANCEL. Both can
  // be sent in one go because FormProc does not close the dialog on OK.
  QTest::keyClick(Widget<QLineEdit>(12), Qt::Key_Return);
  QTest::keyClick(Widget<QLineEdit>(12), Qt::Key_Escape);
  Run();
  EXPECT_EQ(g_commands, (std::vector<std::pair<int, int>>{{IDOK, BN_CLICKED}, {IDCANCEL, BN_CLICKED}}));
}

}   // namespace
