// The font dialog. A display backend shows its own (fixed-pitch faces only with
// CF_FIXEDPITCHONLY); without one, or when nobody can answer, the dialog is
// written to standard error as the line `fontdialog` and answered by the test
// hook, or cancelled.
#pragma once

#include <functional>

#include "platform/win/win.h"

enum : uint32_t {
  CF_SCREENFONTS = 0x0001,
  CF_INITTOLOGFONTSTRUCT = 0x0040,
  CF_EFFECTS = 0x0100,
  CF_FIXEDPITCHONLY = 0x4000,
};
enum : int32_t { FW_NORMAL = 400, FW_BOLD = 700 };

struct CHOOSEFONT {
  HWND hwndOwner = nullptr;
  LOGFONT* lpLogFont = nullptr;   // out: the chosen font; in with CF_INITTOLOGFONTSTRUCT
  int32_t iPointSize = 0;         // out: the size in tenths of a point
  uint32_t Flags = 0;
  COLORREF rgbColors = 0;   // with CF_EFFECTS: the chosen colour
};
BOOL ChooseFont(CHOOSEFONT* cf);   // FALSE: cancelled

namespace win {

class FontDialog {
 public:
  virtual ~FontDialog() = default;
  virtual bool Choose(CHOOSEFONT* cf) = 0;
};
// Installed by a display backend that has a screen; nullptr: none.
void SetFontDialog(FontDialog* dialog);
// Tests: answers the font dialog instead of the backend.
using FontDialogHook = std::function<bool(CHOOSEFONT* cf)>;
void SetFontDialogHook(FontDialogHook hook);

}   // namespace win
