// View > Hex over the terminal, and Edit > Send Hex.
#include <cctype>

#include "app/res/karvex_res.h"
#include "app/shell/termform.h"

using namespace karvex;

namespace {

constexpr const char* kSendHexCaption = "Send Hex";

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  ch = char(tolower(static_cast<unsigned char>(ch)));
  return ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
}

class CSendHexDlg : public CDialog {
 public:
  CSendHexDlg() : CDialog(IDD_SENDHEX) {}
  std::string m_strText;

 protected:
  bool OnInitDialog() override {
    SetDlgItemText(m_hWnd, IDC_SENDHEX_TEXT, m_strText.c_str());
    return CDialog::OnInitDialog();
  }
  // Nothing is checked here: OnEditSendHex parses m_strText after the dialog closes, and on a
  // mistake runs the same object again, whose OnInitDialog puts the text back.
  void OnOK() override {
    m_strText = GetDlgItemText(m_hWnd, IDC_SENDHEX_TEXT);
    EndDialog(IDOK);
  }
};

}   // namespace

// Splits the text at white space and commas. A token may hold several bytes, so "0x2F3f, 0D" gives
// 2F 3F 0D. On false, bytes may already hold what came before the bad token, so use it only after
// true.
bool ParseHexBytes(const std::string& text, std::string* bytes, std::string* error) {
  bytes->clear();
  size_t i = 0;
  while (i < text.size()) {
    if (isspace(static_cast<unsigned char>(text[i])) || text[i] == ',') {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && !isspace(static_cast<unsigned char>(text[end])) && text[end] != ',') ++end;
    std::string token = text.substr(i, end - i);
    std::string digits = token;
    // The prefix goes only when something follows it. A bare "0x" keeps its x and fails as a
    // digit; "0x1" leaves one digit and fails as an odd count.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.erase(0, 2);
    bool good = !digits.empty() && digits.size() % 2 == 0;
    for (char ch : digits) good = good && HexDigit(ch) >= 0;
    if (!good) {
      *error = "\"" + token +
               "\" is not hex bytes: write each byte as two digits 0-9 or A-F, separated by spaces "
               "(such as 2F 3F 21 0D 0A).";
      return false;
    }
    for (size_t k = 0; k < digits.size(); k += 2)
      bytes->push_back(char(HexDigit(digits[k]) * 16 + HexDigit(digits[k + 1])));
    i = end;
  }
  if (bytes->empty()) {
    *error = "Nothing to send: type the bytes in hex, such as 2F 3F 21 0D 0A.";
    return false;
  }
  return true;
}

void CTerminalForm::OnViewHex() {
  if (!m_pComm) return;
  HWND control = m_pComm->GetSafeHwnd();
  if (m_pHexView) {
    m_pHexView.reset();
    ::ShowWindow(control, SW_SHOW);
    ::SetFocus(control);
    RememberViewChoice("Hex", false);
    return;
  }
  m_pHexView = std::make_unique<CHexView>(m_hWnd, control);
  // The terminal is hidden only after the hex view has its window, so a failure here leaves the
  // screen showing and the remembered choice unchanged.
  if (!m_pHexView->Window()) {
    m_pHexView.reset();
    return;
  }
  ::ShowWindow(control, SW_HIDE);
  ::SetFocus(m_pHexView->Window());
  RememberViewChoice("Hex", true);
}

void CTerminalForm::OnUpdateViewHex(CCmdUI* ui) {
  ui->Enable(m_pComm != nullptr);
  ui->SetCheck(m_pHexView ? 1 : 0);
}

// The text typed stays in the dialog after a mistake, so that it can be mended.
void CTerminalForm::OnEditSendHex() {
  if (!m_pComm) return;
  CSendHexDlg dlg;
  for (;;) {
    if (dlg.DoModal() != IDOK) return;
    std::string bytes, error;
    if (ParseHexBytes(dlg.m_strText, &bytes, &error)) {
      // Asked after parsing, so mistakes in the text are reported even with the port closed. A
      // closed port ends the command, and the typed text goes with the dialog.
      if (!m_pComm->GetNumProperty("PortOpen")) {
        MessageBox("The port is not open: open it first (Settings > Open Port).", kSendHexCaption, MB_OK);
        return;
      }
      m_pComm->SetStrProperty("Output", bytes);
      return;
    }
    MessageBox(error.c_str(), kSendHexCaption, MB_OK);
  }
}
