// Exchanges between a dialog's controls and its values: towards the controls
// when the dialog opens, back into the values on OK.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/win.h"

void ExchangeCheck(HWND dlg, int id, int16_t& value, bool fromControl);
void ExchangeText(HWND dlg, int id, std::string& value, bool fromControl);
// A list by its selected index (-1 none).
void ExchangeListIndex(HWND dlg, int id, int16_t& value, bool fromControl);
// A list by the selected item's text.
void ExchangeListText(HWND dlg, int id, std::string& value, bool fromControl);
// A radio group by the position of its checked button in ids. A position
// outside the group checks none; with none checked the value is kept.
void ExchangeRadio(HWND dlg, const int* ids, int count, int16_t& position, bool fromControls);
