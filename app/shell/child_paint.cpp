#include "app/shell/child_paint.h"

SIZE ControlCell(HWND control, SIZE fallback) {
  SIZE cell = fallback;
  if (HDC dc = GetDC(control)) {
    HGDIOBJ font = HGDIOBJ(uintptr_t(::SendMessage(control, WM_GETFONT, 0, 0)));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SIZE measured = GetTextExtent(dc, "0", 1);
    if (measured.cx > 0 && measured.cy > 0) cell = measured;
    if (old) SelectObject(dc, old);
    ReleaseDC(control, dc);
  }
  return cell;
}

void PaintTextRows(HWND w, HWND fontSource, const std::vector<std::string>& rows, int x, int cy, COLORREF text,
                   COLORREF back) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  RECT client{};
  GetClientRect(w, &client);
  HBRUSH brush = CreateSolidBrush(back);
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  HGDIOBJ font = HGDIOBJ(uintptr_t(::SendMessage(fontSource, WM_GETFONT, 0, 0)));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SetTextColor(dc, text);
  SetBkColor(dc, back);
  for (size_t row = 0; row < rows.size(); ++row)
    if (!rows[row].empty()) TextOut(dc, x, int(row) * cy, rows[row].data(), int(rows[row].size()));
  if (old) SelectObject(dc, old);
  EndPaint(w, &ps);
}
