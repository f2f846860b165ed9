// The common dialogs on the display: Qt's file dialog, printer dialogs and
// print preview, and printing through Qt's print support.
#pragma once

#include "platform/win/commdlg.h"

namespace winqt {

// Installs the dialogs as the window layer's common dialogs (nullptr: removes them).
void InstallCommonDialogs(bool install);

}   // namespace winqt
