#include "app/shell/termapp.h"

#include "app/shell/factories.h"
#include "app/res/karvex_res.h"
#include "app/shell/mainfrm.h"
#include "app/shell/oleserver.h"
#include "app/settings/settings.h"
#include "app/shell/termdoc.h"
#include "app/shell/termform.h"

namespace {

karvex::COleServer* g_oleServer = nullptr;

constexpr UINT kContainerInPlaceResources = 6, kEmbeddedResources = 5, kServerInPlaceResources = 4;

}  // namespace

namespace karvex {
void SetOleServer(COleServer* server) { g_oleServer = server; }
COleServer* GetOleServer() { return g_oleServer; }
}  // namespace karvex

BEGIN_COMMAND_TABLE(CTermApp, CWinApp)
  Command<&CTermApp::OnAppAbout>(ID_APP_ABOUT),
  Command<&CWinApp::OnFileNew>(ID_FILE_NEW),
  Command<&CWinApp::OnFileOpen>(ID_FILE_OPEN),
  Command<&CWinApp::OnFilePrintSetup>(ID_FILE_PRINT_SETUP),
END_COMMAND_TABLE(CTermApp, CWinApp)

CTermApp::CTermApp() : CWinApp("Tarnwick") {}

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

  auto* docTemplate = new CSingleDocTemplate(karvex::IDR_MAINFRAME, RUNTIME_CLASS(CTermDoc),
                                             RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CTerminalForm));
  docTemplate->SetContainerInfo(kContainerInPlaceResources);
  // No in-place frame yet: the server roles have no handlers.
  docTemplate->SetServerInfo(kEmbeddedResources, kServerInPlaceResources, nullptr);
  AddDocTemplate(docTemplate);
  if (server) server->ConnectTemplate(docTemplate);

  CCommandLineInfo cmdInfo;
  ParseCommandLine(cmdInfo);
  // The text after the switches names the settings file; it is never opened as a document.
  SetSettingsCommandLine(cmdInfo.m_strFileName);
  // A new user's first start, also one started for a client: the shipped settings.
  InstallDefaultSettings();

  if (cmdInfo.m_bRunEmbedded || cmdInfo.m_bRunAutomated) {
    if (server) server->RegisterClassObjects();
    return true;   // no window until a client asks for an object
  }

  if (server) server->UpdateRegistry();
  OnFileNew();
  if (!m_pMainWnd) return false;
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

}  // namespace karvex

bool CTermApp::OnIdle(long count) {
  if (count == 0)
    if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd); frame && frame->m_hWnd) {
      frame->SyncKeyboard();
      if (auto* view = dynamic_cast<CTerminalForm*>(frame->GetActiveView())) view->KeepCursorRowInView();
    }
  return CWinApp::OnIdle(count);
}
