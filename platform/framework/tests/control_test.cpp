// Custom controls through the framework: control files loaded by name, a form
// view that creates the terminal control from its template with the initial
// values, and the wrapper's reads, writes and last error.
#include "platform/framework/tests/fixture.h"

namespace {

// A form whose one item is the terminal control. m_pComm stays null until the data exchange has
// run, so the tests check it before use.
class TermForm : public CFormView {
 public:
  TermForm() : CFormView(IDD_FORM) {}
  CVBControl* m_pComm = nullptr;
  // 1000 is the item's id in the fixture's form template; the exchange points m_pComm at the
  // control created there.
  void DoDataExchange(CDataExchange* dx) override { DDX_VBControl(dx, 1000, m_pComm); }
};

class Controls : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    // Answers each box with OK and records nothing; a failed File New reports itself with a box,
    // as AFormWithControlsNeedsControlHosting brings about.
    win::SetMessageBoxHook([](HWND, const char*, const char*, UINT) { return IDOK; });
  }
  // A program whose view is the form; File New makes it.
  TermForm* StartForm(bool hosting = true) {
    // Takes the place of SetUp's application, whose template has a different view. Hosting must be
    // switched on before OnFileNew, since that call already creates the form. The result is null
    // when no frame came up or its view is not a TermForm.
    app = std::make_unique<TestApp>();
    app->m_hInstance = TestResources();
    if (hosting) app->EnableControlHosting();
    app->AddDocTemplate(
        new CSingleDocTemplate(IDR_TEST, RUNTIME_CLASS(TestDoc), RUNTIME_CLASS(TestFrame), RUNTIME_CLASS(TermForm)));
    app->OnFileNew();
    auto* frame = dynamic_cast<CFrameWnd*>(app->m_pMainWnd);
    return frame ? dynamic_cast<TermForm*>(frame->GetActiveView()) : nullptr;
  }
};

TEST_F(Controls, ControlFilesLoadByNameAndGoWithTheirLastUnload) {
  // A result up to 32 means failure, a larger one is the handle of the loaded file.
  EXPECT_LE(LoadVBXFile("nosuch.dll"), 32u);
  UINT first = LoadVBXFile("quorrel.dll");
  ASSERT_GT(first, 32u);
  // The second load returns the same handle but counts as another use. So the first unload goes
  // from 2 to 1 and leaves the class known, the second reaches 0 and removes it, and the third has
  // nothing to unload and returns false.
  EXPECT_EQ(LoadVBXFile("QUORREL.DLL"), first);   // one file, whatever the case
  EXPECT_TRUE(UnloadVBXFile("quorrel.dll"));
  EXPECT_NE(vbhost::FindModel("VixComm"), nullptr);   // still one use left
  EXPECT_TRUE(UnloadVBXFile("Quorrel.dll"));
  EXPECT_EQ(vbhost::FindModel("VixComm"), nullptr);
  EXPECT_FALSE(UnloadVBXFile("quorrel.dll"));
  // Loaded again after it went: its class works again.
  ASSERT_GT(LoadVBXFile("quorrel.dll"), 32u);
  CVBControl c;
  EXPECT_TRUE(c.Create("VixComm", nullptr, RECT{0, 0, 100, 100}, 0));
  // The control goes before the file whose class it belongs to is unloaded.
  c.Destroy();
  EXPECT_TRUE(UnloadVBXFile("quorrel.dll"));
}

TEST_F(Controls, FormCreatesTheControlFromItsTemplateWithTheInitialValues) {
  TermForm* form = StartForm();
  ASSERT_NE(form, nullptr);
  ASSERT_NE(form->m_pComm, nullptr);
  CVBControl& c = *form->m_pComm;
  EXPECT_EQ(GetParent(c.GetSafeHwnd()), form->m_hWnd);
  EXPECT_EQ(GetDlgCtrlID(c.GetSafeHwnd()), 1000);
  EXPECT_EQ(GetDlgItem(form->m_hWnd, 1000), c.GetSafeHwnd());   // the placeholder is gone
  // The values come from the fixture's kInitValues. The name is the one set there, not the Comm2
  // in the template's text. Its unknown property must not stop the others from being set.
  EXPECT_EQ(c.GetStrProperty("Name"), "IDC_COMM1");
  EXPECT_EQ(c.GetNumProperty("InBufferSize"), 8192);
  EXPECT_EQ(c.GetNumProperty("Columns"), 80);
  EXPECT_EQ(c.GetNumProperty("Rows"), 25);
  EXPECT_EQ(c.GetNumProperty("ForeColor"), 15);
  // A property set to true reads back as the number -1, not 1.
  EXPECT_EQ(c.GetNumProperty("RTSEnable"), -1);
  EXPECT_EQ(c.GetNumProperty("FastScroll"), -1);
  // The form is the template's size in pixels (dialog units in its font).
  EXPECT_GT(form->GetTotalSize().cx, 323);
  EXPECT_GT(form->GetTotalSize().cy, 150);
}

// Without hosting the whole creation must fail: no view is returned and no half-made window stays
// behind.
TEST_F(Controls, AFormWithControlsNeedsControlHosting) {
  EXPECT_EQ(StartForm(false), nullptr);
  EXPECT_TRUE(win::TopLevelWindows().empty());
}

TEST_F(Controls, WrapperReportsRefusalsAndWrongNamesOrKinds) {
  TermForm* form = StartForm();
  ASSERT_TRUE(form && form->m_pComm);
  CVBControl& c = *form->m_pComm;
  struct Case {
    const char* what;
    std::function<void()> access;
    int16_t error;
  };
  // The order matters, as the cases share one control and its last error. The refused Output
  // leaves 68, and the good read of Rows after it must bring the error back to 0.
  const Case cases[] = {
      {"read of no property", [&] { EXPECT_EQ(c.GetNumProperty("NoSuch"), 0); }, 422},
      {"number property read as string", [&] { EXPECT_EQ(c.GetStrProperty("Columns"), ""); }, 422},
      {"string property written as number", [&] { EXPECT_FALSE(c.SetNumProperty("FontName", 3)); }, 422},
      {"real property read as number", [&] { EXPECT_EQ(c.GetNumProperty("FontSize"), 0); }, 422},
      {"array index", [&] { EXPECT_EQ(c.GetNumProperty("Columns", 1), 0); }, 422},
      {"sending while the port is closed", [&] { EXPECT_FALSE(c.SetStrProperty("Output", "x")); }, 68},
      {"a good read clears it", [&] { EXPECT_EQ(c.GetNumProperty("Rows"), 25); }, 0},
      {"a good write", [&] { EXPECT_TRUE(c.SetNumProperty("Rows", 24)); }, 0},
      {"a value the control refuses", [&] { EXPECT_FALSE(c.SetStrProperty("Settings", "bogus")); }, 380},
      {"read-only at run time", [&] { EXPECT_FALSE(c.SetStrProperty("Name", "X")); }, 383},
  };
  for (const Case& k : cases) {
    k.access();
    EXPECT_EQ(c.GetLastError(), k.error) << k.what;
  }
  // The two refused writes that came after Rows was set to 24 must not have disturbed it.
  EXPECT_EQ(c.GetNumProperty("Rows"), 24);
  EXPECT_TRUE(c.SetFloatProperty("FontSize", 12.0f));
  EXPECT_GT(c.GetFloatProperty("FontSize"), 0.0f);
  EXPECT_EQ(c.GetLastError(), 0);
}

TEST_F(Controls, ExtentsAreInPixels) {
  TermForm* form = StartForm();
  ASSERT_TRUE(form && form->m_pComm);
  CVBControl& c = *form->m_pComm;
  ASSERT_TRUE(c.SetNumProperty("Emulation", 1));   // not the icon
  ASSERT_TRUE(c.SetNumProperty("AutoSize", -1));
  RECT r;
  GetWindowRect(c.GetSafeHwnd(), &r);
  EXPECT_EQ(c.GetNumProperty("Width"), r.right - r.left);
  EXPECT_EQ(c.GetNumProperty("Height"), r.bottom - r.top);
  // The form's initial values set 80 columns, so at 8 pixels a cell the width must be at least
  // 640.
  EXPECT_GE(c.GetNumProperty("Width"), 80 * 8);   // 80 cells of the headless font
}

}   // namespace
