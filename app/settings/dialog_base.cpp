// The modal run shared by the settings dialogs, and the exchanges between a
// dialog's controls and its values.
#include "platform/win/resource.h"

#include "app/settings/exchange.h"
#include "app/settings/settings.h"

int CSettingsDialog::DoModal(HWND parent) {
  if (CWnd* owner = CWnd::FromHandle(parent)) m_pParentWnd = owner;
  return CDialog::DoModal();
}

// ---- exchanges ---------------------------------------------------------------------------

void ExchangeCheck(HWND dlg, int id, int16_t& value, bool fromControl) {
  if (fromControl)
    value = int16_t(IsDlgButtonChecked(dlg, id) ? 1 : 0);
  else
    CheckDlgButton(dlg, id, value ? BST_CHECKED : BST_UNCHECKED);
}

void ExchangeText(HWND dlg, int id, std::string& value, bool fromControl) {
  if (fromControl)
    value = GetDlgItemText(dlg, id);
  else
    SetDlgItemText(dlg, id, value.c_str());
}

void ExchangeListIndex(HWND dlg, int id, int16_t& value, bool fromControl) {
  if (fromControl)
    value = int16_t(SendDlgItemMessage(dlg, id, CB_GETCURSEL, 0, 0));
  else
    SendDlgItemMessage(dlg, id, CB_SETCURSEL, WPARAM(value < 0 ? 0xFFFF : value), 0);
}

void ExchangeListText(HWND dlg, int id, std::string& value, bool fromControl) {
  if (fromControl) {
    int i = int(SendDlgItemMessage(dlg, id, CB_GETCURSEL, 0, 0));
    value.clear();
    if (i >= 0) {
      int n = int(SendDlgItemMessage(dlg, id, CB_GETLBTEXTLEN, WPARAM(i), 0));
      if (n > 0) {
        value.resize(size_t(n) + 1);
        SendDlgItemMessage(dlg, id, CB_GETLBTEXT, WPARAM(i), LPARAM(value.data()));
        value.resize(size_t(n));
      }
    }
    return;
  }
  // The first item beginning with the value (any case); an empty value or one
  // that begins no item selects nothing.
  if (value.empty() || SendDlgItemMessage(dlg, id, CB_SELECTSTRING, 0xFFFF, LPARAM(value.c_str())) < 0)
    SendDlgItemMessage(dlg, id, CB_SETCURSEL, 0xFFFF, 0);
}

void ExchangeRadio(HWND dlg, const int* ids, int count, int16_t& position, bool fromControls) {
  if (fromControls) {
    for (int i = 0; i < count; i++)
      if (IsDlgButtonChecked(dlg, ids[i])) {
        position = int16_t(i);
        return;
      }
    return;   // none checked: the value stays what it was
  }
  for (int i = 0; i < count; i++) CheckDlgButton(dlg, ids[i], i == position ? BST_CHECKED : BST_UNCHECKED);
}
