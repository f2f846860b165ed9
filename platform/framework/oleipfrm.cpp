/*
 * Lets a document's frame live inside another program's window, with a bar to resize it and a
 * target for dropped text. The frame is first created as usual and then moved into the container's
 * window; if either step fails, creation fails and the reason is kept as text. The resize bar
 * never sizes the frame itself: it measures a drag and sends the wanted size to the container as a
 * request.
 */
#include "platform/framework/oleipfrm.h"

#include <cinttypes>
#include <cstdio>

#include "platform/framework/app.h"

// ---- resize bar ----------------------------------------------------------------------------

bool COleResizeBar::Create(CWnd* parent, uint32_t style, UINT id) {
  if (!parent || !parent->m_hWnd || m_hWnd) return false;
  // The edge flags are taken out of the window style and kept in m_dwStyle instead. The empty
  // rectangle is enough, since the frame's layout places the bar.
  if (!CreateEx("", (style & ~(CBRS_TOP | CBRS_BOTTOM)) | WS_CHILD, RECT{0, 0, 0, 0}, parent, id)) return false;
  m_dwStyle = style & (CBRS_TOP | CBRS_BOTTOM);
  m_pFrame = dynamic_cast<CFrameWnd*>(parent);
  if (m_pFrame) {
    m_pFrame->AddControlBar(this);
    m_pFrame->RecalcLayout();
  }
  return true;
}

// Diagonal hatching, drawn as short runs so that it needs no pattern brush.
void COleResizeBar::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  RECT c;
  GetClientRect(&c);
  HBRUSH light = CreateSolidBrush(RGB(255, 255, 255)), dark = CreateSolidBrush(RGB(96, 96, 96));
  FillRect(dc, &c, light);
  constexpr int kStep = 4;
  // Each row starts one pixel further left, which makes the slant: dots at 0, 4 in row 0, at 3, 7
  // in row 1, at 2, 6 in row 2. The run starting at -1 is clipped to nothing and skipped.
  for (int y = c.top; y < c.bottom; ++y)
    for (int x = c.left - (y % kStep); x < c.right; x += kStep) {
      RECT dot{std::max(x, int(c.left)), y, std::min(x + 1, int(c.right)), y + 1};
      if (dot.left < dot.right) FillRect(dc, &dot, dark);
    }
  DeleteObject(light);
  DeleteObject(dark);
  EndPaint(m_hWnd, &ps);
}

LRESULT COleResizeBar::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  // The coordinates are signed, as a captured mouse can be left of or above the bar. Screen
  // positions stay comparable even if the bar moves during the drag.
  auto at = [&] {
    POINT p{int16_t(lp & 0xFFFF), int16_t((lp >> 16) & 0xFFFF)};
    ClientToScreen(m_hWnd, &p);
    return p;
  };
  switch (msg) {
    case WM_LBUTTONDOWN: {
      if (!m_pFrame || !m_pFrame->m_hWnd) break;
      RECT bar, frame;
      GetClientRect(&bar);
      m_pFrame->GetWindowRect(&frame);
      // In a bar 200 wide the corner begins at 200 - 18 = 182.
      m_bCorner = int16_t(lp & 0xFFFF) >= bar.right - kCorner;
      m_start = at();
      m_startSize = SIZE{frame.right - frame.left, frame.bottom - frame.top};
      m_bTracking = true;
      // Without the capture, a button released outside the bar would not be reported here and the
      // drag would not end.
      SetCapture(m_hWnd);
      return 0;
    }
    case WM_LBUTTONUP: {
      if (!m_bTracking) break;
      m_bTracking = false;
      ReleaseCapture();
      const POINT end = at();
      // From 300 x 200, a corner drag by +40, -170 asks for 340 x 60, because 30 is below
      // kSmallest. Away from the corner the width stays as it was.
      const int cx = m_bCorner ? std::max(kSmallest, int(m_startSize.cx + end.x - m_start.x)) : int(m_startSize.cx);
      const int cy = std::max(kSmallest, int(m_startSize.cy + end.y - m_start.y));
      if (m_pFrame && (cx != m_startSize.cx || cy != m_startSize.cy))
        win::RequestEmbeddedSize(m_pFrame->m_hWnd, cx, cy);
      return 0;
    }
    default:
      break;
  }
  return CControlBar::WindowProc(msg, wp, lp);
}

// ---- drop target -----------------------------------------------------------------------------

COleDropTarget::~COleDropTarget() { Revoke(); }

bool COleDropTarget::Register(CWnd* wnd) {
  if (!wnd || !wnd->m_hWnd || !win::AcceptDroppedText(wnd->m_hWnd, true)) return false;
  // Set after the display has agreed, so a refused first registration leaves nothing for Revoke to
  // undo.
  m_pWnd = wnd;
  return true;
}

void COleDropTarget::Revoke() {
  // The CWnd object must still exist here, since its handle is read through the pointer; a window
  // already destroyed has a null handle and is passed over.
  if (m_pWnd && m_pWnd->m_hWnd) win::AcceptDroppedText(m_pWnd->m_hWnd, false);
  m_pWnd = nullptr;
}

// ---- in-place frame ------------------------------------------------------------------------

int COleIPFrameWnd::OnCreate(CREATESTRUCT* cs) {
  if (CFrameWnd::OnCreate(cs) == -1) {
    m_strCreateError = "the view could not be created";
    return -1;
  }
  char number[32];
  std::snprintf(number, sizeof number, "0x%" PRIx64, m_containerWindow);
  // m_containerWindow has to be set before the frame is created, because it is used during
  // creation.
  switch (win::EmbedIntoForeignWindow(m_hWnd, m_containerWindow)) {
    case win::EmbedDone:
      return 0;
    case win::EmbedUnsupported:
      m_strCreateError = "this display cannot put windows into another program's";
      break;
    case win::EmbedNoWindow:
      m_strCreateError = std::string("there is no window ") + number + " to be embedded in";
      break;
    default:
      m_strCreateError = std::string("the frame could not be put into window ") + number;
      break;
  }
  return -1;
}
