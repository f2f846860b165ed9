// The application object: start-up, the message loop with its idle work, the
// command line, and the application's commands.
#include "platform/framework/app.h"

#include <strings.h>

#include <cstdlib>

#include "platform/framework/filedlg.h"
#include "platform/framework/frame.h"
#include "platform/framework/fwres.h"
#include "platform/win/resource.h"

namespace {

// Start-up, message loop and shutdown of a program, together with the document commands and
// helpers that find the application through g_app. Main keeps the arguments, calls InitInstance
// and enters Run, which alternates idle work with dispatching until the quit message and then
// calls ExitInstance. New and Open both go to the first registered document template, so templates
// have to be added before either is used.
CWinApp* g_app = nullptr;

// Messages after which the idle work runs again: anything a user or the
// program did, not the ticks and repaints that come all the time.
bool IsIdleMessage(const MSG& m) { return m.message != WM_TIMER && m.message != WM_PAINT && m.message != WM_NULL; }

// The whole rest of the word must match, so a path such as /home/x stays a file name, and so does
// a lone '-'.
bool IsSwitch(const std::string& word, const char* name) {
  return word.size() > 1 && (word[0] == '-' || word[0] == '/') && strcasecmp(word.c_str() + 1, name) == 0;
}

}   // namespace

CWinApp* GetApp() { return g_app; }

// An empty application string counts as not found, because LoadString then returns 0, and the
// framework's resources are tried next.
std::string LoadResourceString(UINT id) {
  char buf[1024];
  if (g_app && g_app->m_hInstance && LoadString(g_app->m_hInstance, int(id), buf, sizeof buf) > 0) return buf;
  if (LoadString(FrameworkInstance(), int(id), buf, sizeof buf) > 0) return buf;
  return "";
}

int AppMessageBox(const char* text, UINT type) {
  HWND owner = g_app && g_app->m_pMainWnd ? g_app->m_pMainWnd->m_hWnd : nullptr;
  const char* caption = g_app && g_app->m_pszAppName ? g_app->m_pszAppName : "";
  return MessageBox(owner, text ? text : "", caption, type);
}

int AppMessageBox(UINT stringId, UINT type) { return AppMessageBox(LoadResourceString(stringId).c_str(), type); }

// Words collected as a file name leave m_nShellCommand as it was; only the three switches change
// it.
void CCommandLineInfo::Parse(int argc, const char* const* argv) {
  for (int i = 1; i < argc; i++) {
    std::string word = argv[i] ? argv[i] : "";
    if (IsSwitch(word, "Embedding")) {
      m_bRunEmbedded = true;
      m_nShellCommand = FileNothing;
    } else if (IsSwitch(word, "Automation")) {
      m_bRunAutomated = true;
      m_nShellCommand = FileNothing;
    } else if (IsSwitch(word, "into")) {
      // In place inside the container's window: the window's number follows.
      m_bRunInPlace = true;
      m_bRunEmbedded = true;
      m_nShellCommand = FileNothing;
      // The ++i consumes the window's number, so it does not also end up in m_strFileName.
      m_strContainerWindow = i + 1 < argc && argv[i + 1] ? argv[++i] : "";
      char* end = nullptr;
      unsigned long long id = m_strContainerWindow.empty() ? 0 : strtoull(m_strContainerWindow.c_str(), &end, 0);
      // The number must fill the whole word: "0x1a" gives 26, while "12ab" stops at 'a' and gives
      // 0. An empty word leaves end null, which also gives 0.
      m_nContainerWindow = end && *end == '\0' ? uint64_t(id) : 0;
    } else if (!word.empty()) {
      if (!m_strFileName.empty()) m_strFileName += ' ';
      m_strFileName += word;
    }
  }
}

BEGIN_COMMAND_TABLE(CWinApp, CCmdTarget)
Command<&CWinApp::OnAppExit>(ID_APP_EXIT), END_COMMAND_TABLE(CWinApp, CCmdTarget)

                                               CWinApp::CWinApp(const char* appName)
    : m_pszAppName(appName) {
  g_app = this;
}

CWinApp::~CWinApp() {
  // A later application object may have replaced this one, and its registration must survive.
  if (g_app == this) g_app = nullptr;
}

bool CWinApp::InitInstance() { return true; }

int CWinApp::Main(int argc, char** argv) {
  m_args.assign(argv, argv + argc);
  m_lpCmdLine.clear();
  for (int i = 1; i < argc; i++) {
    if (i > 1) m_lpCmdLine += ' ';
    m_lpCmdLine += argv[i];
  }
  // Only the pointer is kept, so the name has to outlive this object; argv[0] does.
  if (!m_pszAppName) m_pszAppName = argc > 0 ? argv[0] : "";
  if (!InitInstance()) {
    // ExitInstance also runs after a failed start, so overrides must cope with a partly
    // initialised application.
    ExitInstance();
    return 1;
  }
  return Run();
}

int CWinApp::Run() {
  MSG m{};
  long idleCount = 0;
  bool idle = true;
  for (;;) {
    // The peek leaves the message queued for GetMessage. Once OnIdle returns false, the loop
    // blocks there until a message that passes IsIdleMessage starts idle work again from count 0.
    while (idle && !PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE))
      if (!OnIdle(idleCount++)) idle = false;
    if (!GetMessage(&m, nullptr, 0, 0)) break;
    if (!PreTranslateMessage(&m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    if (IsIdleMessage(m)) {
      idle = true;
      idleCount = 0;
    }
  }
  int code = ExitInstance();
  // GetMessage ended the loop on WM_QUIT, so wParam holds the posted exit code; a nonzero result
  // from ExitInstance takes precedence.
  return code ? code : int(m.wParam);
}

int CWinApp::ExitInstance() {
  // An override that does not call this version leaves the templates' documents open.
  for (auto& t : m_templates) t->CloseAllDocuments(true);
  return 0;
}

bool CWinApp::OnIdle(long count) {
  if (count == 0)
    if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd); frame && frame->m_hWnd) frame->OnIdleUpdateCmdUI();
  return false;
}

// From the window the message is for up to its top-level window; then the main
// window, when it was not on that way.
bool CWinApp::PreTranslateMessage(MSG* m) {
  bool mainSeen = false;
  // GetParent returns the owner for a popup, so the WS_CHILD test keeps the walk from climbing out
  // of a dialog into its owner.
  for (HWND h = m->hwnd; h; h = (GetWindowStyle(h) & WS_CHILD) ? GetParent(h) : nullptr) {
    CWnd* w = CWnd::FromHandle(h);
    if (w && m_pMainWnd && w == m_pMainWnd) mainSeen = true;
    if (w && w->PreTranslateMessage(m)) return true;
  }
  // Only messages without a window get here; one for another top-level window is not offered to
  // the main window.
  if (!mainSeen && m_pMainWnd && m_pMainWnd->m_hWnd && m->hwnd == nullptr) return m_pMainWnd->PreTranslateMessage(m);
  return false;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) const {
  std::vector<const char*> argv;
  // The pointers refer to strings in m_args and are used only during Parse. The program's name
  // stays at index 0, which Parse skips.
  for (const std::string& a : m_args) argv.push_back(a.c_str());
  info.Parse(int(argv.size()), argv.data());
}

bool CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
  switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
      OnFileNew();
      // Success is judged by whether a main window exists afterwards.
      return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen: {
      CDocTemplate* t = FirstDocTemplate();
      return t && t->OpenDocumentFile(info.m_strFileName.c_str()) && m_pMainWnd;
    }
    case CCommandLineInfo::FileNothing:
      return true;
  }
  return false;
}

void CWinApp::AddDocTemplate(CDocTemplate* tmpl) {
  if (tmpl) m_templates.emplace_back(tmpl);
}

void CWinApp::SetDialogBkColor(COLORREF background, COLORREF text) {
  m_crDialogBk = background;
  m_crDialogText = text;
}

void CWinApp::LoadStdProfileSettings(UINT maxRecent) {
  // The recent-file list of the framework's own profile (the documents of
  // this framework keep no other state there).
  std::string profile = std::string(m_pszAppName ? m_pszAppName : "app") + ".ini";
  m_recentFiles.clear();
  for (UINT i = 1; i <= maxRecent; i++) {
    char buf[512];
    std::string key = "File" + std::to_string(i);
    // Missing or empty entries are skipped, so File1 and File3 alone become two adjacent items.
    if (GetPrivateProfileString("Recent File List", key.c_str(), "", buf, sizeof buf, profile.c_str()) && *buf)
      m_recentFiles.push_back(buf);
  }
}

void CWinApp::EnableControlHosting() { m_bControlHosting = true; }

void CWinApp::OnFileNew() {
  CDocTemplate* t = FirstDocTemplate();
  if (t) t->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen() {
  CDocTemplate* t = FirstDocTemplate();
  if (!t) return;
  std::string filterName, filterExt;
  t->GetDocString(filterName, CDocTemplate::filterName);
  t->GetDocString(filterExt, CDocTemplate::filterExt);
  // For the name "Text" and the extension ".txt" this builds "Text|*.txt|".
  std::string filter = filterExt.empty() ? "" : filterName + "|*" + filterExt + "|";
  CFileDialog dlg(true, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                  filter.empty() ? nullptr : filter.c_str(), m_pMainWnd);
  dlg.m_ofn.title = LoadResourceString(IDS_FILE_OPEN_TITLE);
  if (dlg.DoModal() != IDOK) return;
  t->OpenDocumentFile(dlg.GetPathName().c_str());
}

void CWinApp::OnFilePrintSetup() {
  CPrintDialog dlg(true, m_pMainWnd);
  dlg.DoModal();
}

void CWinApp::OnAppExit() {
  // Closing goes through the window's own WM_CLOSE handling, so the window can still refuse.
  if (m_pMainWnd && m_pMainWnd->m_hWnd) m_pMainWnd->SendMessage(WM_CLOSE);
}

void CWinApp::WinHelp(uintptr_t data, UINT command) {
  HWND owner = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  ::WinHelp(owner, m_pszHelpFilePath.c_str(), command, reinterpret_cast<const void*>(data));
}

void CWinApp::OnHelpIndex() { WinHelp(0, HELP_INDEX); }
void CWinApp::OnHelpUsing() { WinHelp(0, HELP_HELPONHELP); }
void CWinApp::OnHelp() {
  auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd);
  // A frame with help id 0x80 asks for context 0x20080; without a frame the context is the bare
  // base, 0x20000.
  WinHelp(kHelpWindowBase + (frame ? frame->m_nIDHelp : 0), HELP_CONTEXT);
}

// The application passes the command to no further target: after its own and its base classes'
// tables, it is unhandled.
bool CWinApp::OnCmdMsg(UINT id, int code, CCmdUI* ui) { return DispatchOwn(id, code, ui); }
