// Drawing for the view's own child windows over and beside the terminal (the
// hex view, the timestamp gutter): text rows in the terminal's font.
#pragma once

#include <string>
#include <vector>

#include "platform/win/win.h"

// The cell of the terminal control's font; fallback when it cannot be measured.
SIZE ControlCell(HWND control, SIZE fallback);
// Paints w (between BeginPaint and EndPaint) with rows of text from the top,
// cy pixels apart, x from the left, in the font of fontSource.
void PaintTextRows(HWND w, HWND fontSource, const std::vector<std::string>& rows, int x, int cy, COLORREF text,
                   COLORREF back);
