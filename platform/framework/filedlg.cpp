// The file and printer dialogs as objects over the window layer's common dialogs.
#include "platform/framework/filedlg.h"

// Each dialog object fills its parameter structure in the constructor, and DoModal passes that
// same structure to the common dialog, so callers can adjust the public structure in between and
// read the choice from it afterwards.
CFileDialog::CFileDialog(bool open, const char* defaultExt, const char* fileName, uint32_t flags, const char* filter,
                         CWnd* parent)
    : m_bOpenFileDialog(open) {
  m_ofn.hwndOwner = parent ? parent->m_hWnd : nullptr;
  m_ofn.defaultExt = defaultExt ? defaultExt : "";
  m_ofn.file = fileName ? fileName : "";
  m_ofn.flags = flags;
  m_ofn.filter = filter ? filter : "";
}

int CFileDialog::DoModal() {
  BOOL ok = m_bOpenFileDialog ? GetOpenFileName(&m_ofn) : GetSaveFileName(&m_ofn);
  return ok ? IDOK : IDCANCEL;
}

std::string CFileDialog::GetFileName() const {
  // "/docs/a.txt" gives "a.txt"; a name without a slash comes back whole.
  size_t slash = m_ofn.file.find_last_of('/');
  return slash == std::string::npos ? m_ofn.file : m_ofn.file.substr(slash + 1);
}

CPrintDialog::CPrintDialog(bool printSetupOnly, CWnd* parent) {
  m_pd.hwndOwner = parent ? parent->m_hWnd : nullptr;
  m_pd.flags = printSetupOnly ? PD_PRINTSETUP : PD_RETURNDC;
}

CPrintDialog::~CPrintDialog() {
  if (m_pd.hDC) DeleteDC(m_pd.hDC);
}

int CPrintDialog::DoModal() { return PrintDlg(&m_pd) ? IDOK : IDCANCEL; }

HDC CPrintDialog::TakePrinterDC() {
  // Clearing the field hands ownership to the caller; otherwise the destructor would delete the
  // same DC again.
  HDC dc = m_pd.hDC;
  m_pd.hDC = nullptr;
  return dc;
}
