// The Modem Settings dialog: nine plain texts in modem_settings, and the
// initialisation string that Open Port sends.
#include "app/settings/exchange.h"
#include "app/settings/settings.h"
#include "app/settings/settings_ids.h"

namespace {

struct ModemKey {
  const char* key;
  std::string CModemDlg::*value;
  int edit;
};
// In the order the load and save steps take them.
const ModemKey kKeys[] = {
    {"InitString", &CModemDlg::m_strInitString, kInitStringEdit},
    {"HighestBaud", &CModemDlg::m_strHighestBaud, kHighestBaudEdit},
    {"Attention", &CModemDlg::m_strAttention, kAttentionEdit},
    {"Busy", &CModemDlg::m_strBusy, kBusyEdit},
    {"Hangup", &CModemDlg::m_strHangup, kHangupEdit},
    {"ConnectMessage", &CModemDlg::m_strConnectMessage, kConnectEdit},
    {"Reset", &CModemDlg::m_strReset, kResetEdit},
    {"Answer", &CModemDlg::m_strAnswer, kAnswerEdit},
    {"DialPrefix", &CModemDlg::m_strDialPrefix, kDialPrefixEdit},
};

}   // namespace

// The modem keys always name settings.ini (the command line still redirects them).
// An empty InitString means the modem is sent nothing: it is read as empty,
// without the box of a missing key; a missing one is reported and stays empty
// rather than becoming "FALSE", which would go to the line.
void CModemDlg::LoadSettings() {
  for (const ModemKey& k : kKeys) {
    if (k.value == &CModemDlg::m_strInitString) {
      if (!SettingPresent(kSettingsFile, kModemSection, k.key, &m_strInitString)) {
        ReadSetting(kSettingsFile, kModemSection, k.key);
        m_strInitString.clear();
      }
      continue;
    }
    this->*k.value = ReadSetting(kSettingsFile, kModemSection, k.key);
  }
}

void CModemDlg::SaveSettings() {
  for (const ModemKey& k : kKeys) WriteSetting(kSettingsFile, kModemSection, k.key, this->*k.value);
}

void CModemDlg::Exchange(bool fromControls) {
  for (const ModemKey& k : kKeys) ExchangeText(m_hWnd, k.edit, this->*k.value, fromControls);
}

bool CModemDlg::OnInitDialog() {
  Exchange(false);
  return true;
}

void CModemDlg::OnOK() {
  Exchange(true);
  SaveSettings();
  EndDialog(IDOK);
}

void ModemCommand(HWND parent) {
  CModemDlg dlg;
  dlg.LoadSettings();
  dlg.DoModal(parent);
}

void SendModemInit(CTermProperties& control, const std::string& initString) {
  // On a boot loader's console an empty line repeats the last command.
  if (initString.empty()) return;
  control.SetStrProperty("Output", initString + "\n");
  control.SetStrProperty("Output", "\r");
}
