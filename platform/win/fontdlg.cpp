// The font dialog: the test hook's answer, the display's dialog, or, when
// nobody can answer, the line `fontdialog` on standard error and the script's
// answer (`fontdialog "FACE" SIZE [bold] [italic] [underline]` or
// `fontdialog cancel`), else a cancel.
#include "platform/win/fontdlg.h"

#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win/answers.h"

namespace {

win::FontDialog* g_dialog = nullptr;
win::FontDialogHook g_hook;

bool Answer(CHOOSEFONT* cf) {
  std::fprintf(stderr, "fontdialog\n");
  std::fflush(stderr);
  std::vector<std::string> w = win::SplitAnswer(win::TakeAnswer("fontdialog"));
  if (w.size() < 3) return false;   // no answer, or "cancel"
  LOGFONT& lf = *cf->lpLogFont;
  lf = LOGFONT{};
  std::strncpy(lf.lfFaceName, w[1].c_str(), sizeof lf.lfFaceName - 1);
  double points = std::atof(w[2].c_str());
  if (!(points > 0 && points < 1000)) return false;
  cf->iPointSize = int32_t(points * 10);
  lf.lfHeight = -int32_t(points * 96 / 72 + 0.5);
  lf.lfWeight = FW_NORMAL;
  for (size_t i = 3; i < w.size(); i++) {
    if (strcasecmp(w[i].c_str(), "bold") == 0) lf.lfWeight = FW_BOLD;
    if (strcasecmp(w[i].c_str(), "italic") == 0) lf.lfItalic = 1;
    if (strcasecmp(w[i].c_str(), "underline") == 0) lf.lfUnderline = 1;
  }
  return true;
}

}   // namespace

BOOL ChooseFont(CHOOSEFONT* cf) {
  if (!cf || !cf->lpLogFont) return 0;
  if (g_hook) return g_hook(cf) ? 1 : 0;
  if (g_dialog && !win::Unattended()) return g_dialog->Choose(cf) ? 1 : 0;
  return Answer(cf) ? 1 : 0;
}

namespace win {

void SetFontDialog(FontDialog* dialog) { g_dialog = dialog; }

void SetFontDialogHook(FontDialogHook hook) { g_hook = std::move(hook); }

}   // namespace win
