// The common dialogs as objects: choosing a file to open or save, and the
// printer dialog.
#pragma once

#include <string>

#include "platform/framework/wnd.h"
#include "platform/win/commdlg.h"

class CFileDialog {
 public:
  // open: the open form, else the save form. defaultExt without the dot; filter
  // as "Name|*.ext|...".
  CFileDialog(bool open, const char* defaultExt = nullptr, const char* fileName = nullptr, uint32_t flags = 0,
              const char* filter = nullptr, CWnd* parent = nullptr);
  int DoModal();   // IDOK or IDCANCEL
  std::string GetPathName() const { return m_ofn.file; }
  std::string GetFileName() const;
  OPENFILENAME m_ofn;

 private:
  bool m_bOpenFileDialog;
};

class CPrintDialog {
 public:
  explicit CPrintDialog(bool printSetupOnly, CWnd* parent = nullptr);
  ~CPrintDialog();
  int DoModal();   // IDOK or IDCANCEL
  HDC GetPrinterDC() const { return m_pd.hDC; }
  HDC TakePrinterDC();   // the caller releases it with DeleteDC
  PRINTDLG m_pd;
};
