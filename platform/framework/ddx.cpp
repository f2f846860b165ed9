// Data exchange between dialog members and controls, and its checks.
#include <cerrno>
#include <cstdlib>

#include "platform/framework/dialog.h"
#include "platform/framework/vbcontrol.h"
#include "platform/framework/view.h"
#include "platform/win/resource.h"

HWND CDataExchange::PrepareCtrl(int id) {
  HWND c = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(id) : nullptr;
  // The flag is raised here and no DDX or DDV step clears it, so one missing control fails the
  // whole exchange even if later steps succeed.
  if (!c) m_bFailed = true;
  return c;
}

void CDataExchange::Fail(int id, const char* message) {
  if (message) m_pDlgWnd->MessageBox(message, nullptr, MB_OK | MB_ICONEXCLAMATION);
  if (HWND c = m_pDlgWnd->GetDlgItem(id)) SetFocus(c);
  m_bFailed = true;
}

void DDX_Text(CDataExchange* dx, int id, std::string& value) {
  HWND c = dx->PrepareCtrl(id);
  if (!c) return;
  if (dx->m_bSaveAndValidate)
    value = GetWindowText(c);
  else
    SetWindowText(c, value.c_str());
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
  HWND c = dx->PrepareCtrl(id);
  if (!c) return;
  if (!dx->m_bSaveAndValidate) {
    SetWindowText(c, std::to_string(value).c_str());
    return;
  }
  std::string t = GetWindowText(c);
  char* end = nullptr;
  // strtol sets errno on overflow but does not reset it, so an old error would otherwise reject a
  // good number.
  errno = 0;
  long v = std::strtol(t.c_str(), &end, 10);
  while (end && *end == ' ') end++;
  // Text left after the number fails it: "12 " passes, "12a" stops at the a. The range test
  // matters where long is wider than int. On failure value keeps its old content.
  if (t.empty() || errno || !end || *end || v < INT32_MIN || v > INT32_MAX) {
    dx->Fail(id, "Please enter an integer.");
    return;
  }
  value = int(v);
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND c = dx->PrepareCtrl(id);
  if (!c) return;
  if (dx->m_bSaveAndValidate)
    value = int(SendMessage(c, BM_GETCHECK, 0, 0));
  else
    SendMessage(c, BM_SETCHECK, WPARAM(value), 0);
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
  HWND first = dx->PrepareCtrl(id);
  if (!first) return;
  // The group: this button and the radio buttons after it up to the next WS_GROUP.
  std::vector<HWND> group;
  bool in = false;
  for (HWND c : win::ChildWindows(dx->m_pDlgWnd->m_hWnd)) {
    if (c == first)
      in = true;
    else if (in && (GetWindowStyle(c) & WS_GROUP))
      break;
    if (in) group.push_back(c);
  }
  if (dx->m_bSaveAndValidate) {
    value = -1;
    for (size_t i = 0; i < group.size(); i++)
      if (SendMessage(group[i], BM_GETCHECK, 0, 0)) value = int(i);
  } else {
    for (size_t i = 0; i < group.size(); i++) SendMessage(group[i], BM_SETCHECK, int(i) == value, 0);
  }
}

// On the way to the control a matching list entry is selected; if there is none, the text is set
// directly.
void DDX_CBString(CDataExchange* dx, int id, std::string& value) {
  HWND c = dx->PrepareCtrl(id);
  if (!c) return;
  if (dx->m_bSaveAndValidate) {
    value = GetWindowText(c);
  } else if (SendMessage(c, CB_SELECTSTRING, WPARAM(-1), LPARAM(value.c_str())) == CB_ERR) {
    SetWindowText(c, value.c_str());
  }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& value) {
  HWND c = dx->PrepareCtrl(id);
  if (!c) return;
  if (dx->m_bSaveAndValidate)
    value = int(SendMessage(c, CB_GETCURSEL, 0, 0));
  else
    SendMessage(c, CB_SETCURSEL, WPARAM(value), 0);
}

void DDX_LBIndex(CDataExchange* dx, int id, int& value) {
  HWND c = dx->PrepareCtrl(id);
  if (!c) return;
  if (dx->m_bSaveAndValidate)
    value = int(SendMessage(c, LB_GETCURSEL, 0, 0));
  else
    SendMessage(c, LB_SETCURSEL, WPARAM(value), 0);
}

// The direction is not looked at: the pointer is bound on load as well as on save, and left as it
// was if the dialog is no CFormView or has no such control.
void DDX_VBControl(CDataExchange* dx, int id, CVBControl*& control) {
  auto* form = dynamic_cast<CFormView*>(dx->m_pDlgWnd);
  CVBControl* c = form ? form->GetVBControl(id) : nullptr;
  if (!c) {
    dx->m_bFailed = true;
    return;
  }
  control = c;
}

void DDV_MaxChars(CDataExchange* dx, const std::string& value, int count) {
  // Belongs after the DDX step that fills value. The size counts bytes.
  if (dx->m_bSaveAndValidate && int(value.size()) > count) {
    std::string m = "Enter no more than " + std::to_string(count) + " characters.";
    dx->Fail(0, m.c_str());
  }
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue) {
  if (dx->m_bSaveAndValidate && (value < minValue || value > maxValue)) {
    std::string m =
        "Please enter an integer between " + std::to_string(minValue) + " and " + std::to_string(maxValue) + ".";
    dx->Fail(0, m.c_str());
  }
}
