#include "app/shell/termapp.h"

#include <sys/stat.h>

#include <cstdio>

#include "app/res/karvex_res.h"
#include "app/settings/settings.h"
#include "app/shell/factories.h"
#include "app/shell/ipframe.h"
#include "app/shell/mainfrm.h"
#include "app/shell/oleserver.h"
#include "app/shell/termdoc.h"
#include "app/shell/termform.h"
#include "platform/win/embed.h"

namespace {

karvex::COleServer* g_oleServer = nullptr;

// A command line that names a character device (and perhaps a rate) asks for
// that device, not for a settings file; so does a name under /dev that is not
// there (an adapter not plugged in, a typing error).
bool DeviceArgument(const std::string& text, std::string* device, std::string* rate) {
  size_t space = text.find(' ');
  std::string first = text.substr(0, space);
  struct stat st;
  bool there = !first.empty() && stat(first.c_str(), &st) == 0;
  if (there ? !S_ISCHR(st.st_mode) : first.rfind("/dev/", 0) != 0) return false;
  *device = first;
  std::string rest = space == std::string::npos ? "" : text.substr(space + 1);
  size_t b = rest.find_first_not_of(' '), e = rest.find_last_not_of(' ');
  *rate = b == std::string::npos ? "" : rest.substr(b, e - b + 1);
  return true;
}

constexpr UINT kContainerInPlaceResources = 6, kEmbeddedResources = 5, kServerInPlaceResources = 4;

}   // namespace

namespace karvex {
void SetOleServer(COleServer* server) { g_oleServer = server; }
COleServer* GetOleServer() { return g_oleServer; }
}   // namespace karvex

BEGIN_COMMAND_TABLE(CTermApp, CWinApp)
Command<&CTermApp::OnAppAbout>(ID_APP_ABOUT), Command<&CWinApp::OnFileNew>(ID_FILE_NEW),
    Command<&CWinApp::OnFileOpen>(ID_FILE_OPEN), Command<&CWinApp::OnFilePrintSetup>(ID_FILE_PRINT_SETUP),
    END_COMMAND_TABLE(CTermApp, CWinApp)

        CTermApp::CTermApp()
    : CWinApp("Tarnwick") {}

bool CTermApp::InitInstance() {
  karvex::COleServer* server = karvex::GetOleServer();
  if (server && !server->Initialize()) {
    AppMessageBox(karvex::IDP_OLE_INIT_FAILED);
    return false;
  }
  m_hInstance = karvex::RegisterResources();
  karvex::RegisterMenus(m_hInstance);
  karvex::RegisterFormInit(m_hInstance);

  SetDialogBkColor(RGB(192, 192, 192), RGB(0, 0, 0));
  LoadStdProfileSettings();
  EnableControlHosting();

  // The library must load; the view's form loads it for good when it makes the control.
  if (LoadVBXFile(kControlFile) <= 32) {
    AppMessageBox(kCannotLoad, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  UnloadVBXFile(kControlFile);

  auto* docTemplate = new CSingleDocTemplate(karvex::IDR_MAINFRAME, RUNTIME_CLASS(CTermDoc), RUNTIME_CLASS(CMainFrame),
                                             RUNTIME_CLASS(CTerminalForm));
  docTemplate->SetContainerInfo(kContainerInPlaceResources);
  docTemplate->SetServerInfo(kEmbeddedResources, kServerInPlaceResources, RUNTIME_CLASS(CInPlaceFrame));
  AddDocTemplate(docTemplate);
  if (server) server->ConnectTemplate(docTemplate);

  CCommandLineInfo cmdInfo;
  ParseCommandLine(cmdInfo);
  // The text after the switches names the settings file; it is never opened as a document.
  std::string device, rate;
  bool deviceGiven = DeviceArgument(cmdInfo.m_strFileName, &device, &rate);
  SetSettingsCommandLine(deviceGiven ? std::string() : cmdInfo.m_strFileName);
  // A new user's first start, also one started for a client: the shipped settings.
  InstallDefaultSettings();

  if (cmdInfo.m_bRunInPlace) {
    if (win::DisplayCanEmbed()) return StartInPlace(docTemplate, cmdInfo);
    // Wayland (and a program with no display) has no windows of other programs.
    std::fprintf(stderr,
                 "karvex: -into needs an X11 display, which can hold other programs' windows; "
                 "starting as a normal window\n");
    cmdInfo.m_bRunEmbedded = false;
  }

  if (cmdInfo.m_bRunEmbedded || cmdInfo.m_bRunAutomated) {
    if (server) server->RegisterClassObjects();
    return true;   // no window until a client asks for an object
  }

  if (server) server->UpdateRegistry();
  OnFileNew();
  if (!m_pMainWnd) return false;
  m_pszHelpFilePath = "quorrel.hlp";
  if (deviceGiven)
    if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd))
      if (auto* view = dynamic_cast<CTerminalForm*>(frame->GetActiveView())) view->OpenDevice(device, rate);
  return true;
}

// Inside the container's window: the document with the in-place frame, and
// the class factories on the bus for the container's other calls. Any piece
// that cannot be made ends the start with one line saying which.
bool CTermApp::StartInPlace(CSingleDocTemplate* docTemplate, const CCommandLineInfo& cmdInfo) {
  if (cmdInfo.m_nContainerWindow == 0) {
    std::fprintf(stderr, "karvex: -into needs the number of the container's window, not \"%s\"\n",
                 cmdInfo.m_strContainerWindow.c_str());
    return false;
  }
  std::string why;
  if (!docTemplate->OpenDocumentInPlace(cmdInfo.m_nContainerWindow, &why)) {
    std::fprintf(stderr, "karvex: cannot start in place: %s\n", why.c_str());
    return false;
  }
  if (karvex::COleServer* server = karvex::GetOleServer()) server->RegisterInPlace();
  m_pszHelpFilePath = "quorrel.hlp";
  return true;
}

void CTermApp::OnAppAbout() {
  CDialog about(karvex::IDD_ABOUTBOX, m_pMainWnd);
  about.DoModal();
}

CTermApp& TheTermApp() { return *static_cast<CTermApp*>(GetApp()); }

// ---- the class factories -------------------------------------------------------------

namespace karvex {

CTermDoc* CTermDocFactory::CreateDocument() {
  CDocTemplate* t = GetApp() ? GetApp()->FirstDocTemplate() : nullptr;
  if (!t) return nullptr;
  CDocument* doc = t->GetDocument();
  if (!doc) doc = t->OpenDocumentFile(nullptr, false);
  return dynamic_cast<CTermDoc*>(doc);
}

CTerminalForm* CTerminalFactory::CreateTerminal() { return new CTerminalForm; }

CTermDocFactory& TheDocumentFactory() {
  static CTermDocFactory factory;
  return factory;
}

CTerminalFactory& TheTerminalFactory() {
  static CTerminalFactory factory;
  return factory;
}

}   // namespace karvex

bool CTermApp::OnIdle(long count) {
  if (count == 0)
    if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd); frame && frame->m_hWnd) {
      frame->SyncKeyboard();
      if (auto* view = dynamic_cast<CTerminalForm*>(frame->GetActiveView())) view->KeepCursorRowInView();
    }
  return CWinApp::OnIdle(count);
}
