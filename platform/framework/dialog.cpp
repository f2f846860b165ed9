// Dialogs from templates: modal runs, modeless creation, OK and Cancel, the
// dialogs' background colour.
#include "platform/framework/dialog.h"

#include "platform/framework/app.h"
#include "platform/framework/wndimpl.h"
#include "platform/win/resource.h"

CDialog::CDialog(UINT nIDTemplate, CWnd* parent) : m_pParentWnd(parent), m_nIDTemplate(nIDTemplate) {
  // Help defaults to the template number; a dialog made by name keeps 0 until it is set.
  m_nIDHelp = nIDTemplate;
}

CDialog::CDialog(const char* templateName, CWnd* parent)
    : m_pParentWnd(parent), m_strTemplateName(templateName ? templateName : "") {}

CDialog::~CDialog() {
  if (m_hWnd && IsWindow(m_hWnd)) {
    // Detached first, so that messages from the window's destruction do not reach an object
    // already being destroyed.
    HWND h = Detach();
    ::DestroyWindow(h);
  }
}

const char* CDialog::TemplateName() const {
  if (!m_strTemplateName.empty()) return m_strTemplateName.c_str();
  // The number travels in the pointer itself, as with MAKEINTRESOURCE, so the result must not be
  // read as a string unconditionally.
  return reinterpret_cast<const char*>(uintptr_t(m_nIDTemplate));
}

int CDialog::DoModal() {
  HINSTANCE inst = m_hInstance ? m_hInstance : AppInstance();
  CWnd* owner = m_pParentWnd;
  if (!owner && GetApp()) owner = GetApp()->m_pMainWnd;
  return DialogBoxFor(this, inst, TemplateName(), owner ? owner->m_hWnd : nullptr);
}

// Unlike DoModal this does not fall back to the main window; without a parent here or from the
// constructor, a null one is passed on.
bool CDialog::Create(CWnd* parent) {
  if (parent) m_pParentWnd = parent;
  HINSTANCE inst = m_hInstance ? m_hInstance : AppInstance();
  return CreateDialogFor(this, inst, TemplateName(), m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr) != nullptr;
}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

bool CDialog::UpdateData(bool saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  // A failure undoes nothing: members stored by earlier steps keep their new values.
  return !dx.m_bFailed;
}

void CDialog::DoDataExchange(CDataExchange*) {}

bool CDialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void CDialog::OnOK() {
  // A failed check leaves the dialog open, so the user can correct the entry.
  if (!UpdateData(true)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

bool CDialog::OnCommand(WPARAM wp, LPARAM lp) {
  // The control id is the whole of wp, the notification code the high word of lp.
  if (wp == IDOK && HIWORD(lp) == BN_CLICKED) {
    OnOK();
    return true;
  }
  if (wp == IDCANCEL && HIWORD(lp) == BN_CLICKED) {
    OnCancel();
    return true;
  }
  return CWnd::OnCommand(wp, lp);
}

LRESULT CDialog::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      return OnInitDialog() ? 1 : 0;
    case WM_ERASEBKGND: {
      // Every dialog of the program in the application's dialog colour.
      CWinApp* app = GetApp();
      // Without an application object there is no colour to use, and the base class handles the
      // message.
      if (!app) break;
      RECT r;
      GetClientRect(&r);
      HBRUSH b = CreateSolidBrush(app->m_crDialogBk);
      FillRect(HandleFromId<HDC>(uint32_t(wp)), &r, b);
      DeleteObject(b);
      return 1;
    }
    default:
      break;
  }
  return CWnd::WindowProc(msg, wp, lp);
}
