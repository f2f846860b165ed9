/*
 * Supplies the small application that the framework tests run: its resources, its document, view,
 * frame and application commands, and the set-up and tear-down around each test. SetUp resets the
 * window layer and the shared globals before it builds the application; StartDocument then runs
 * File New, and Pump works off the queued messages as a main loop would. The handlers and the
 * tests communicate through the globals, so a test reads there what ran and sets there what a
 * handler should see or store.
 */
#include "platform/framework/tests/fixture.h"

#include "platform/win/resource.h"

// These globals are shared by handlers and tests and outlive a single test, which is why SetUp
// puts each of them back.
std::vector<std::string> g_ran;
bool g_gateOpen = false;
int g_initialUpdates = 0;
std::string g_saved;

namespace {

// The IDR_TEST text is a list of seven fields split by newlines; the two empty ones hold their
// places and must stay. The ID_FILE_NEW row replaces the framework's prompt of the same id and,
// unlike that one, has no tip part.
const StringResource kStrings[] = {
    {IDR_TEST, "Tarnwick\nMaker\nTarnwick\n\n\nTarnwick\nTarnwick"},
    {ID_VIEW_ONLY, "Done by the view.\nView"},
    {ID_FILE_NEW, "Start afresh."},
};

const MenuItemResource kFile[] = {
    {"&New\tCtrl+N", ID_FILE_NEW, 0, nullptr, 0}, {"&Save\tCtrl+S", ID_FILE_SAVE, 0, nullptr, 0},
    {"&Print...", ID_FILE_PRINT, 0, nullptr, 0},  {"Print Pre&view", ID_FILE_PRINT_PREVIEW, 0, nullptr, 0},
    {nullptr, 0, MF_SEPARATOR, nullptr, 0},       {"E&xit", ID_APP_EXIT, 0, nullptr, 0},
};
// The items are there to test routing. View, Doc, Frame and App each have a handler in one class,
// Shared has one in both the view and the frame, and Nobody has none in the tables below.
const MenuItemResource kCommands[] = {
    {"View", ID_VIEW_ONLY, 0, nullptr, 0},   {"Doc", ID_DOC_ONLY, 0, nullptr, 0},
    {"Frame", ID_FRAME_ONLY, 0, nullptr, 0}, {"App", ID_APP_ONLY, 0, nullptr, 0},
    {"Shared", ID_SHARED, 0, nullptr, 0},    {"Nobody", ID_NOBODY, 0, nullptr, 0},
    {"Toggle", ID_TOGGLE, 0, nullptr, 0},    {"Gated", ID_GATED, 0, nullptr, 0},
};
const MenuItemResource kHelp[] = {
    {"&Index", ID_HELP_INDEX, 0, nullptr, 0},
    {"&About", ID_APP_ABOUT, 0, nullptr, 0},
};
const MenuItemResource kBar[] = {
    {"&File", 0, MF_POPUP, kFile, int(std::size(kFile))},
    {"&Commands", 0, MF_POPUP, kCommands, int(std::size(kCommands))},
    {"&Help", 0, MF_POPUP | MF_HELP, kHelp, int(std::size(kHelp))},
};
const MenuResource kMenus[] = {{IDR_TEST, kBar, int(std::size(kBar))}};

// Ctrl+Q leads to the command without a handler and Ctrl+G to the gated one, so that keys can be
// tested on commands that may be unavailable.
const ACCEL kKeys[] = {
    {FVIRTKEY | FCONTROL, 'N', ID_FILE_NEW},     {FVIRTKEY | FCONTROL, 'S', ID_FILE_SAVE},
    {FVIRTKEY | FSHIFT, VK_F1, ID_CONTEXT_HELP}, {FVIRTKEY, VK_F1, ID_HELP},
    {FVIRTKEY | FCONTROL, 'Q', ID_NOBODY},       {FVIRTKEY | FCONTROL, 'G', ID_GATED},
};
const AcceleratorResource kAccels[] = {{IDR_TEST, kKeys, int(std::size(kKeys))}};

// Three 16 x 15 images side by side, each a flat colour.
uint32_t g_strip[48 * 15];
// The pixels are not constant data: g_strip stays zero until TestResources fills it.
const ImageResource kBitmaps[] = {{IDR_TEST, 48, 15, g_strip}};

// The text names the control file and the class within it; the tests load and look up the same two
// names. The id 1000 is repeated in kInitRecords and in TermForm and must agree in the three
// places.
const DialogItemTemplate kFormItems[] = {
    {"VBControl", "QUORREL.DLL;VixComm;Comm2", 1000, WS_TABSTOP, 0, 0, 12, 14},
};
const DialogItemTemplate kPlainItems[] = {
    {"static", "Nothing here", 1001, 0, 4, 4, 60, 10},
};
const DialogTemplateResource kDialogs[] = {
    {"2", "", WS_CHILD, 0, 0, 323, 150, "MS Sans Serif", 8, kFormItems, int(std::size(kFormItems))},
    {"3", "", WS_CHILD, 0, 0, 100, 50, "MS Sans Serif", 8, kPlainItems, int(std::size(kPlainItems))},
};

const VBInitValue kInitValues[] = {
    InitString("Name", "IDC_COMM1"), InitNumber("InBufferSize", 8192), InitNumber("Interval", 55),
    InitNumber("Columns", 80),       InitNumber("Rows", 25),           InitNumber("ForeColor", 15),
    InitNumber("BackColor", 0),      InitBool("RTSEnable", true),      InitBool("FastScroll", true),
    InitString("NoSuchThing", "x"),   // refused silently
};
// Ties the values to item 1000 of a form; kInits below then ties the record to the form IDD_FORM.
const DialogInitRecord kInitRecords[] = {{1000, kDialogInitVBProperties, kInitValues, int(std::size(kInitValues))}};
const DialogInitResource kInits[] = {{IDD_FORM, kInitRecords, int(std::size(kInitRecords))}};

const ResourceTable kTable = {nullptr,  0,
                              kBitmaps, int(std::size(kBitmaps)),
                              kDialogs, int(std::size(kDialogs)),
                              kStrings, int(std::size(kStrings))};

// Three commands and three pictures in the strip: the separator takes no picture, so the counts
// match.
const UINT kButtons[] = {ID_VIEW_ONLY, ID_SEPARATOR, ID_NOBODY, ID_GATED};
const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};

}   // namespace

HINSTANCE TestResources() {
  // Column i % 48 divided by 16 gives picture 0, 1 or 2, and the shift moves 0x40 by one byte for
  // each: 0xFF000040, 0xFF004000, 0xFF400000. Column 20, for example, is in picture 1. Repeated
  // calls write the same pixels again.
  for (int i = 0; i < 48 * 15; i++) g_strip[i] = 0xFF000000u | (0x40u << (8 * ((i % 48) / 16)));
  HINSTANCE inst = RegisterModuleResources("frameworktest", &kTable);
  // Menus, accelerators and the initial values have no place in ResourceTable, so they are
  // registered separately under the handle just obtained.
  RegisterModuleMenus(inst, kMenus, int(std::size(kMenus)), kAccels, int(std::size(kAccels)));
  RegisterDialogInit(inst, kInits, int(std::size(kInits)));
  return inst;
}

void TestDoc::Serialize(CArchive& ar) {
  // Stores g_saved byte for byte, so an empty string makes an empty file. Loading reads nothing,
  // which lets a test open a file with any content.
  if (ar.IsStoring()) ar.Write(g_saved.data(), UINT(g_saved.size()));
}

BEGIN_COMMAND_TABLE(TestDoc, CDocument)
Command<&TestDoc::OnDocOnly>(ID_DOC_ONLY), END_COMMAND_TABLE(TestDoc, CDocument)

                                               void TestView::OnToggle() {
  // The check mark is the menu's: read it there and flip it.
  CFrameWnd* f = GetParentFrame();
  HMENU m = f->GetMenu();
  bool on = GetMenuState(m, ID_TOGGLE, MF_BYCOMMAND) & MF_CHECKED;
  CheckMenuItem(m, ID_TOGGLE, MF_BYCOMMAND | (on ? MF_UNCHECKED : MF_CHECKED));
  // Records the new state, not the old: an unchecked item gives "view toggle on".
  g_ran.push_back(std::string("view toggle ") + (on ? "off" : "on"));
}

void TestView::OnDraw(CDC* dc) { TextOut(dc->m_hDC, 10, 10, "terminal", 8); }

// Puts the page number on paper at height 40, clear of the word that OnDraw writes at 10, so a
// test can tell the pages apart.
void TestView::OnPrint(CDC* dc, CPrintInfo* info) {
  std::string page = "page " + std::to_string(info->m_nCurPage);
  TextOut(dc->m_hDC, 10, 40, page.data(), int(page.size()));
  CView::OnPrint(dc, info);
}

// Commands are matched by id, and the base class's print handlers take part just because they are
// listed here. Gated is the one command with an update handler as well, which goes with
// g_gateOpen.
BEGIN_COMMAND_TABLE(TestView, CView)
Command<&TestView::OnViewOnly>(ID_VIEW_ONLY), Command<&TestView::OnShared>(ID_SHARED),
    Command<&TestView::OnToggle>(ID_TOGGLE), Command<&TestView::OnGated>(ID_GATED),
    Update<&TestView::OnUpdateGated>(ID_GATED), Command<&CView::OnFilePrint>(ID_FILE_PRINT),
    Command<&CView::OnFilePrintPreview>(ID_FILE_PRINT_PREVIEW),
    END_COMMAND_TABLE(TestView, CView)

        int TestFrame::OnCreate(CREATESTRUCT* cs) {
  // The base class comes first, as the bars need the frame's window as their parent. Returning -1
  // from any step makes the creation of the frame fail.
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  if (!m_wndToolBar.Create(this) || !m_wndToolBar.LoadBitmap(IDR_TEST) ||
      !m_wndToolBar.SetButtons(kButtons, int(std::size(kButtons))))
    return -1;
  if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(kIndicators, int(std::size(kIndicators))))
    return -1;
  return 0;
}

BEGIN_COMMAND_TABLE(TestFrame, CFrameWnd)
Command<&TestFrame::OnFrameOnly>(ID_FRAME_ONLY), Command<&TestFrame::OnShared>(ID_SHARED),
    Command<&CFrameWnd::OnHelp>(ID_HELP), Command<&CFrameWnd::OnContextHelp>(ID_CONTEXT_HELP),
    Command<&CFrameWnd::OnHelpIndex>(ID_HELP_INDEX),
    END_COMMAND_TABLE(TestFrame, CFrameWnd)

        BEGIN_COMMAND_TABLE(TestApp, CWinApp) Command<&TestApp::OnAppOnly>(ID_APP_ONLY),
    Command<&CWinApp::OnFileNew>(ID_FILE_NEW), Command<&CWinApp::OnFileOpen>(ID_FILE_OPEN),
    END_COMMAND_TABLE(TestApp, CWinApp)

        void FrameworkTest::SetUp() {
  // The reset comes before anything is built, so that no window or script answer of an earlier
  // test is carried over.
  win::ResetForTests();
  win::SetAnswers({});
  g_ran.clear();
  g_gateOpen = false;
  g_initialUpdates = 0;
  g_saved.clear();
  app = std::make_unique<TestApp>();
  app->m_hInstance = TestResources();
  app->m_pszHelpFilePath = "quorrel.hlp";
  app->AddDocTemplate(
      new CSingleDocTemplate(IDR_TEST, RUNTIME_CLASS(TestDoc), RUNTIME_CLASS(TestFrame), RUNTIME_CLASS(TestView)));
}

void FrameworkTest::TearDown() {
  // The window is destroyed while the application object still exists, then the application is
  // ended and freed, and the window layer is reset last. The check is needed because some tests
  // end without a main window.
  if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
  app->ExitInstance();
  app.reset();
  win::SetAnswers({});
  win::ResetForTests();
}

TestFrame* FrameworkTest::StartDocument() {
  app->OnFileNew();
  // Null when File New failed or the main window is of another class, so callers check it with
  // ASSERT_NE or go on without it.
  return dynamic_cast<TestFrame*>(app->m_pMainWnd);
}

void FrameworkTest::Pump() {
  MSG m;
  // PeekMessage does not wait, so the loop ends as soon as the queue is empty, including messages
  // posted by the handlers it runs.
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) break;
    // A message taken here, such as an accelerator key, is finished; dispatching it too would
    // handle it twice.
    if (app->PreTranslateMessage(&m)) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}
