// The font dialog: the backend's, the test hook's, or a logged cancel.
#include "fontdlg.h"

#include <cstdio>

namespace {

win::FontDialog* g_dialog = nullptr;
win::FontDialogHook g_hook;

}  // namespace

BOOL ChooseFont(CHOOSEFONT* cf) {
  if (!cf || !cf->lpLogFont) return 0;
  if (g_hook) return g_hook(cf) ? 1 : 0;
  if (g_dialog) return g_dialog->Choose(cf) ? 1 : 0;
  std::fprintf(stderr, "fontdialog\n");
  std::fflush(stderr);
  return 0;
}

namespace win {

void SetFontDialog(FontDialog* dialog) { g_dialog = dialog; }

void SetFontDialogHook(FontDialogHook hook) { g_hook = std::move(hook); }

}  // namespace win
