// The application: its command line, the one document through File New, Open
// and Save, and the boxes and dialogs answered without a screen.
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/framework/tests/fixture.h"
#include "platform/win/resource.h"

namespace {

// One command line and what Parse must make of it. args leaves out the program's name, which the
// test puts in front.
struct CommandLineCase {
  std::vector<const char*> args;
  bool embedded, automated;
  CCommandLineInfo::Shell shell;
  std::string text;
};

// The cases show that a switch counts with either - or /, in any mixture of case, but just as a
// whole word: "-Automationx" is ordinary text. Either switch turns the shell command from FileNew
// to FileNothing.
TEST(CommandLine, SwitchesInBothFormsAndTheRestKeptAsText) {
  const CommandLineCase cases[] = {
      {{}, false, false, CCommandLineInfo::FileNew, ""},
      {{"-Embedding"}, true, false, CCommandLineInfo::FileNothing, ""},
      {{"/embedding"}, true, false, CCommandLineInfo::FileNothing, ""},
      {{"-Automation"}, false, true, CCommandLineInfo::FileNothing, ""},
      {{"/AUTOMATION"}, false, true, CCommandLineInfo::FileNothing, ""},
      // Any other text names the settings file; it is not opened as a document.
      {{"my settings.ini"}, false, false, CCommandLineInfo::FileNew, "my settings.ini"},
      {{"a.ini", "-x", "b"}, false, false, CCommandLineInfo::FileNew, "a.ini -x b"},
      {{"-Automationx"}, false, false, CCommandLineInfo::FileNew, "-Automationx"},
      {{"/Automation", "other.ini"}, false, true, CCommandLineInfo::FileNothing, "other.ini"},
  };
  for (const CommandLineCase& c : cases) {
    // Parse gets an argv as main does, with the program's name first. For a.ini, -x, b it must
    // skip that name and join the rest with single spaces to "a.ini -x b".
    std::vector<const char*> argv{"karvex"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    CCommandLineInfo info;
    info.Parse(int(argv.size()), argv.data());
    std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(info.m_bRunEmbedded, c.embedded) << what;
    EXPECT_EQ(info.m_bRunAutomated, c.automated) << what;
    EXPECT_EQ(info.m_nShellCommand, c.shell) << what;
    EXPECT_EQ(info.m_strFileName, c.text) << what;
  }
}

// Gives each test a temporary folder of its own and collects message boxes as "caption: text", so
// a test can compare exactly what the user would have been told.
class Documents : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    char tmpl[] = "/tmp/tarnwick-fw-XXXXXX";
    // mkdtemp fills in the X's inside tmpl and returns a pointer to it; the string takes a copy
    // that outlives this function.
    dir = mkdtemp(tmpl);
    // Installed after the base SetUp, which resets the window layer. The hook writes to this
    // object's boxes and answers OK at once, so no box waits for a user.
    win::SetMessageBoxHook([this](HWND, const char* text, const char* caption, UINT) {
      boxes.push_back(std::string(caption) + ": " + text);
      return IDOK;
    });
  }
  void TearDown() override {
    // The base class goes first, so that the application and its document are gone before their
    // folder is deleted.
    FrameworkTest::TearDown();
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  std::string dir;
  std::vector<std::string> boxes;
};

// A second File New must keep the same frame, view and document objects and just initialise the
// view again: the counter goes from 1 to 2 while the pointers and the single top-level window
// stay.
TEST_F(Documents, FileNewMakesOneDocumentAndReusesFrameAndView) {
  TestFrame* frame = StartDocument();
  ASSERT_NE(frame, nullptr);
  CView* view = frame->GetActiveView();
  CDocument* doc = view->GetDocument();
  EXPECT_EQ(doc->GetTitle(), "Tarnwick");
  EXPECT_TRUE(IsWindowVisible(frame->m_hWnd));
  EXPECT_EQ(g_initialUpdates, 1);

  app->OnFileNew();
  EXPECT_EQ(app->m_pMainWnd, frame);
  EXPECT_EQ(frame->GetActiveView(), view);
  EXPECT_EQ(view->GetDocument(), doc);
  EXPECT_EQ(g_initialUpdates, 2);
  EXPECT_EQ(win::TopLevelWindows().size(), 1u);
}

TEST_F(Documents, FileOpenAsksForAFileAndReinitialisesTheView) {
  StartDocument();
  std::string path = dir + "/session.trm";
  std::ofstream(path) << "anything";
  // The answers are used up in order, one for each dialog: the first OnFileOpen is cancelled, the
  // second gets the path. The path is quoted so that it is read as one piece.
  win::SetAnswers({"filedialog cancel", "filedialog \"" + path + "\""});
  app->OnFileOpen();   // cancelled: nothing happens
  EXPECT_EQ(g_initialUpdates, 1);
  app->OnFileOpen();
  EXPECT_EQ(g_initialUpdates, 2);
  CDocument* doc = app->FirstDocTemplate()->GetDocument();
  EXPECT_EQ(doc->GetPathName(), path);
  EXPECT_EQ(doc->GetTitle(), "session.trm");
  EXPECT_TRUE(boxes.empty());
}

// The failure must produce exactly one box, and the main window and a document must still be there
// afterwards.
TEST_F(Documents, FileOpenOfAMissingFileSaysSoAndKeepsTheProgram) {
  TestFrame* frame = StartDocument();
  win::SetAnswers({"filedialog \"" + dir + "/missing.trm\""});
  app->OnFileOpen();
  EXPECT_EQ(boxes, (std::vector<std::string>{"Tarnwick: Failed to open document."}));
  EXPECT_EQ(app->m_pMainWnd, frame);
  EXPECT_NE(app->FirstDocTemplate()->GetDocument(), nullptr);
}

TEST_F(Documents, FileSaveWritesWhatTheDocumentStores) {
  TestFrame* frame = StartDocument();
  std::string path = dir + "/out.trm";
  // There is a single answer for two saves. The first save has no path yet and asks; if the second
  // asked too, no answer would be left and "stored" would not reach the file.
  win::SetAnswers({"filedialog \"" + path + "\""});
  // The command goes through the menu and not by a direct call, so the test also covers the
  // routing to its handler. Pump then works off what is queued before the file is looked at.
  EXPECT_TRUE(win::ChooseMenuCommand(frame->m_hWnd, ID_FILE_SAVE));
  Pump();
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good());
  EXPECT_EQ(in.peek(), EOF);   // a document that stores nothing: an empty file

  // Saving again goes to the same path without asking.
  g_saved = "stored";
  EXPECT_TRUE(win::ChooseMenuCommand(frame->m_hWnd, ID_FILE_SAVE));
  Pump();
  std::stringstream ss;
  // The stream is opened afresh because the second save has replaced the content since in was
  // opened.
  ss << std::ifstream(path, std::ios::binary).rdbuf();
  EXPECT_EQ(ss.str(), "stored");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Documents, SavingWhereNoFileCanBeMadeIsReported) {
  TestFrame* frame = StartDocument();
  win::SetAnswers({"filedialog \"" + dir + "/no/such/dir/out.trm\""});
  EXPECT_TRUE(win::ChooseMenuCommand(frame->m_hWnd, ID_FILE_SAVE));
  Pump();
  EXPECT_EQ(boxes, (std::vector<std::string>{"Tarnwick: Failed to save document."}));
  // After a failed save the document must not take on the path, as no file exists there.
  EXPECT_TRUE(app->FirstDocTemplate()->GetDocument()->GetPathName().empty());
}

// Covers a failure deep inside File New: the view fails, so the frame around it fails too, and
// neither main window, document nor stray top-level window may remain.
TEST_F(Documents, AFrameThatCannotBeMadeLeavesNoWindowAndSaysSo) {
  // A template whose view cannot be made (its form template is missing).
  class BrokenView : public CFormView {
   public:
    BrokenView() : CFormView(99) {}
  };
  // Replaces the application made by SetUp, because this test needs BrokenView in the first
  // document template and FirstDocTemplate must find that one. The resources have to be set again
  // on the new object.
  app = std::make_unique<TestApp>();
  app->m_hInstance = TestResources();
  app->AddDocTemplate(
      new CSingleDocTemplate(IDR_TEST, RUNTIME_CLASS(TestDoc), RUNTIME_CLASS(TestFrame), RUNTIME_CLASS(BrokenView)));
  app->OnFileNew();
  EXPECT_EQ(app->m_pMainWnd, nullptr);
  EXPECT_EQ(app->FirstDocTemplate()->GetDocument(), nullptr);
  EXPECT_TRUE(win::TopLevelWindows().empty());
  EXPECT_EQ(boxes, (std::vector<std::string>{"Tarnwick: Failed to create empty document."}));
}

// Without a hook, boxes and dialogs take their answers from the script.
class Unattended : public FrameworkTest {};

// Traces one script through four dialogs and two kinds of answer. "msgbox no" serves the first
// box; the second box finds a file answer next, leaves it in place and takes its default, No; the
// save dialog then uses that answer. "msgbox retry" meets a box with just OK, and the last dialog
// finds nothing.
TEST_F(Unattended, BoxesTakeTheirOwnKindOfAnswerInOrder) {
  // Capturing starts before the first box, since each box and dialog writes a line to the error
  // stream that is checked at the end.
  testing::internal::CaptureStderr();
  win::SetAnswers({"msgbox no", "filedialog \"/tmp/x.log\"", "msgbox retry"});
  EXPECT_EQ(AppMessageBox("Overwrite?", MB_YESNO), IDNO);
  // The next line is for a file dialog: this box takes its default.
  EXPECT_EQ(AppMessageBox("Really?", MB_YESNOCANCEL | 0x100), IDNO);
  CFileDialog save(false, "log");
  EXPECT_EQ(save.DoModal(), IDOK);
  EXPECT_EQ(save.GetPathName(), "/tmp/x.log");
  // A button the box does not have: its default, and a word about the script.
  EXPECT_EQ(AppMessageBox("Fine.", MB_OK), IDOK);
  CFileDialog open(true);
  EXPECT_EQ(open.DoModal(), IDCANCEL);   // no answer left: cancelled
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("msgbox \"Tarnwick\" \"Overwrite?\"\n"), std::string::npos);
  EXPECT_NE(err.find("filedialog save \"Save As\"\n"), std::string::npos);
  EXPECT_NE(err.find("answer \"msgbox retry\": the box has no such button"), std::string::npos);
  EXPECT_NE(err.find("filedialog open \"Open\"\n"), std::string::npos);
}

// Runs the same dialog three times: confirmed by script, cancelled by script, and with no script
// left. Each run uses a new object, so each starts from "start" and 0.
TEST_F(Unattended, DialogScriptSetsControlsAndPressesItsButton) {
  // These tables are static so that the pointers registered below stay valid after the test
  // returns.
  static const DialogItemTemplate items[] = {
      {"edit", "", 10, WS_TABSTOP, 4, 4, 80, 12},
      {"button", "Echo", 11, uint32_t(BS_AUTOCHECKBOX) | WS_TABSTOP, 4, 20, 80, 12},
      {"button", "OK", IDOK, uint32_t(BS_DEFPUSHBUTTON) | WS_TABSTOP, 4, 36, 40, 14},
      {"button", "Cancel", IDCANCEL, uint32_t(BS_PUSHBUTTON) | WS_TABSTOP, 50, 36, 40, 14},
  };
  static const DialogTemplateResource dialogs[] = {
      {"Ask", "Ask Me", WS_POPUP | WS_CAPTION, 0, 0, 100, 60, "Helv", 8, items, int(std::size(items))}};
  static const ResourceTable table = {nullptr, 0, nullptr, 0, dialogs, 1, nullptr, 0};
  class AskDlg : public CDialog {
   public:
    AskDlg() : CDialog("Ask") {}
    std::string name = "start";
    int echo = 0;
    // The same calls serve both directions, members to controls at the start and controls to
    // members on OK; cancelling skips the second, which is why "lost" never reaches b.name.
    void DoDataExchange(CDataExchange* dx) override {
      DDX_Text(dx, 10, name);
      DDX_Check(dx, 11, echo);
    }
  };
  HINSTANCE inst = RegisterModuleResources("asktest", &table);
  // In the first answer, the click on control 11 flips the automatic check box from 0 to 1, and ok
  // then stores both values.
  win::SetAnswers({"dialog set 10 \"COM2 at 9600\" click 11 ok", "dialog set 10 \"lost\" check 11 0 cancel"});
  AskDlg a;
  // Must be set before DoModal: the template "Ask" is registered under this handle, not under the
  // application's.
  a.m_hInstance = inst;
  EXPECT_EQ(a.DoModal(), IDOK);
  EXPECT_EQ(a.name, "COM2 at 9600");
  EXPECT_EQ(a.echo, 1);
  AskDlg b;
  b.m_hInstance = inst;
  EXPECT_EQ(b.DoModal(), IDCANCEL);
  EXPECT_EQ(b.name, "start");   // cancelled: the members keep their values
  AskDlg c;                     // no answer left: the default button, OK
  c.m_hInstance = inst;
  EXPECT_EQ(c.DoModal(), IDOK);
  EXPECT_EQ(c.name, "start");
}

}   // namespace
