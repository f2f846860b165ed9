// Dialogs from the application's templates, modal or modeless, with data
// exchange between members and controls.
#pragma once

#include <string>

#include "platform/framework/wnd.h"

class CVBControl;

// One exchange between a dialog's controls and members: to the controls
// (m_bSaveAndValidate false) or back into the members.
class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, bool saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  CWnd* m_pDlgWnd;
  bool m_bSaveAndValidate;
  bool m_bFailed = false;
  // The control's window; marks the exchange failed when it is missing.
  HWND PrepareCtrl(int id);
  // A bad value: says so in a message box, focuses the control, fails the exchange.
  void Fail(int id, const char* message);
};

void DDX_Text(CDataExchange* dx, int id, std::string& value);
void DDX_Text(CDataExchange* dx, int id, int& value);               // a whole number, else a message
void DDX_Check(CDataExchange* dx, int id, int& value);              // 0, 1 (2: indeterminate)
void DDX_Radio(CDataExchange* dx, int id, int& value);              // id: the group's first button; -1 none
void DDX_CBString(CDataExchange* dx, int id, std::string& value);   // the edit text of a combo box
void DDX_CBIndex(CDataExchange* dx, int id, int& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& value);
// Binds a custom control of a form to a wrapper pointer (the form owns it).
void DDX_VBControl(CDataExchange* dx, int id, CVBControl*& control);
void DDV_MaxChars(CDataExchange* dx, const std::string& value, int count);
void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue);

class CDialog : public CWnd {
 public:
  // A dialog from template nIDTemplate (a number) or name of the application's resources.
  explicit CDialog(UINT nIDTemplate, CWnd* parent = nullptr);
  explicit CDialog(const char* templateName, CWnd* parent = nullptr);
  ~CDialog() override;

  // Runs the dialog; returns IDOK, IDCANCEL (or the EndDialog value), -1 when
  // the template is missing.
  virtual int DoModal();
  // A modeless dialog.
  bool Create(CWnd* parent = nullptr);
  void EndDialog(int result);

  bool UpdateData(bool saveAndValidate = true);
  virtual void DoDataExchange(CDataExchange* dx);
  // WM_INITDIALOG: the base runs UpdateData(false); true lets the dialog
  // manager focus the first control.
  virtual bool OnInitDialog();
  // The OK button: UpdateData(true), then EndDialog(IDOK) when it worked.
  virtual void OnOK();
  virtual void OnCancel();

  HINSTANCE m_hInstance = nullptr;   // null: the application's resources
  UINT m_nIDHelp = 0;

 protected:
  bool OnCommand(WPARAM wp, LPARAM lp) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  const char* TemplateName() const;
  CWnd* m_pParentWnd;
  UINT m_nIDTemplate = 0;
  std::string m_strTemplateName;

 private:
  friend BOOL DialogThunk(HWND, UINT, WPARAM, LPARAM);
};
