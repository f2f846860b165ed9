/*
 * Shows the bytes arriving at a terminal control as a scrolling hex dump in a window laid over it.
 * A timer asks the control for its arrivals count, fetches what is new into one byte string, and
 * drops whole lines from the front when that grows too long. Dump lines are not stored: painting
 * formats the visible ones from the bytes, using the offset of the first byte kept. Scrolling and
 * new data both change the top line and then rely on Layout to bring it into range and set the
 * scroll bar.
 */
#include "app/shell/hex_view.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "app/shell/child_paint.h"
#include "control/base/line_messages.h"

namespace {

constexpr const char* kClassName = "TarnwickHexView";
constexpr UINT kLookTimerId = 1;
constexpr UINT kLookMs = 50;
constexpr COLORREF kText = 0x00C0C0C0, kBack = 0x00000000;

// Finds the object for a window handle. Messages that come before the constructor adds its entry,
// or after the destructor removes it, get the default handling in Dispatch.
std::map<HWND, CHexView*>& Views() {
  static std::map<HWND, CHexView*> views;
  return views;
}

void RegisterOnce() {
  static bool done = false;
  if (done) return;
  WNDCLASS wc{};
  wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT { return CHexView::Dispatch(w, m, wp, lp); };
  wc.lpszClassName = kClassName;
  RegisterClass(&wc);
  done = true;
}

}   // namespace

std::string HexDumpLine(uint64_t offset, const uint8_t* bytes, size_t count) {
  char out[96];
  int n = snprintf(out, sizeof out, "%08llx ", static_cast<unsigned long long>(offset));
  std::string line(out, size_t(n));
  std::string text;
  for (size_t i = 0; i < 16; ++i) {
    if (i == 8) line += ' ';
    if (i < count) {
      snprintf(out, sizeof out, " %02x", bytes[i]);
      line += out;
      text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? char(bytes[i]) : '.';
    } else {
      // A short last line is padded by three columns for each absent byte, so its text part starts
      // in the same column as on full lines.
      line += "   ";
    }
  }
  return line + " |" + text + "|";
}

CHexView::CHexView(HWND parent, HWND control) : m_hControl(control) {
  RegisterOnce();
  RECT r{};
  GetWindowRect(control, &r);
  POINT at{r.left, r.top};
  ScreenToClient(parent, &at);
  // Everything shown starts now: bytes that arrived before are the screen's.
  ArrivalsQuery q;
  ::SendMessage(control, CM_ARRIVALS, 0, LPARAM(&q));
  m_nNext = q.total;
  const SIZE cell = ControlCell(control, SIZE{m_cx, m_cy});
  m_cx = int(cell.cx);
  m_cy = int(cell.cy);
  m_hWnd = CreateWindow(kClassName, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, at.x, at.y, r.right - r.left,
                        r.bottom - r.top, parent, 0, nullptr, nullptr);
  if (!m_hWnd) return;
  // From here on messages reach Handle. The size message sent during creation came too early for
  // that, which is why Layout is called directly below.
  Views()[m_hWnd] = this;
  SetTimer(m_hWnd, kLookTimerId, kLookMs, nullptr);
  Layout();
}

CHexView::~CHexView() {
  if (!m_hWnd) return;
  KillTimer(m_hWnd, kLookTimerId);
  // Removed before DestroyWindow, so the messages it sends no longer reach an object that is going
  // away.
  Views().erase(m_hWnd);
  DestroyWindow(m_hWnd);
}

// Asks the control twice: first without a buffer for the total, then for the bytes from m_nNext
// on, at most kArrivalsKept of them. The control answers with where the bytes really start and how
// many there are, and m_nNext follows that answer.
bool CHexView::TakeArrivals() {
  ArrivalsQuery q;
  ::SendMessage(m_hControl, CM_ARRIVALS, 0, LPARAM(&q));   // how much there is
  if (q.total <= m_nNext) return false;
  std::string got(size_t(std::min<uint64_t>(q.total - m_nNext, kArrivalsKept)), '\0');
  q = ArrivalsQuery{};
  q.from = m_nNext;
  q.buffer = reinterpret_cast<uint8_t*>(got.data());
  q.size = uint32_t(got.size());
  if (!::SendMessage(m_hControl, CM_ARRIVALS, 0, LPARAM(&q)) || q.size == 0) return false;
  // Bytes that left the control's store before they were looked at still
  // take their place in the offsets.
  if (q.from > m_nNext && m_bytes.empty()) m_nFirst = q.from - (m_nNext - m_nFirst);
  m_nNext = q.from + q.size;
  // Has to be worked out before the append changes the line count. A view at the end follows new
  // data; one scrolled back stays on the lines being read.
  const bool atBottom = m_nTop + PageLines() >= LineCount();
  m_bytes.append(got.data(), q.size);
  if (m_bytes.size() > kMaxBytes) {
    // One byte too many gives (1 + 15) / 16 * 16 = 16, a full line. Dropping whole lines keeps the
    // rows aligned, and moving m_nFirst and m_nTop along keeps the offsets and the lines in view
    // the same.
    const size_t drop = (m_bytes.size() - kMaxBytes + 15) / 16 * 16;   // whole lines
    m_bytes.erase(0, drop);
    m_nFirst += drop;
    m_nTop = std::max(0, m_nTop - int(drop / 16));
  }
  if (atBottom) m_nTop = std::max(0, LineCount() - PageLines());
  Layout();
  InvalidateRect(m_hWnd, nullptr, 0);
  return true;
}

std::vector<std::string> CHexView::Lines() const {
  std::vector<std::string> lines;
  for (size_t at = 0; at < m_bytes.size(); at += 16)
    lines.push_back(HexDumpLine(m_nFirst + at, reinterpret_cast<const uint8_t*>(m_bytes.data()) + at,
                                std::min<size_t>(16, m_bytes.size() - at)));
  return lines;
}

int CHexView::PageLines() const {
  RECT r{};
  GetClientRect(m_hWnd, &r);
  // At least one line even in a window lower than a row, so that paging always moves.
  return std::max(1, int(r.bottom - r.top) / m_cy);
}

void CHexView::Layout() {
  // With 100 lines and 24 to a page the last top line is 76, which puts the final line at the
  // bottom.
  const int last = std::max(0, LineCount() - PageLines());
  m_nTop = std::clamp(m_nTop, 0, last);
  SetScrollRange(m_hWnd, SB_VERT, 0, last, 0);
  SetScrollPos(m_hWnd, SB_VERT, m_nTop, 1);
}

// The cases may push m_nTop outside the dump, as SB_BOTTOM does on purpose; Layout clamps it
// before anything is painted.
void CHexView::Scroll(int code, int pos) {
  switch (code) {
    case SB_LINEUP:
      m_nTop -= 1;
      break;
    case SB_LINEDOWN:
      m_nTop += 1;
      break;
    case SB_PAGEUP:
      m_nTop -= PageLines();
      break;
    case SB_PAGEDOWN:
      m_nTop += PageLines();
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      m_nTop = pos;
      break;
    case SB_TOP:
      m_nTop = 0;
      break;
    case SB_BOTTOM:
      m_nTop = LineCount();
      break;
    default:
      return;
  }
  Layout();
  InvalidateRect(m_hWnd, nullptr, 0);
}

void CHexView::Paint() {
  std::vector<std::string> rows;
  const auto* bytes = reinterpret_cast<const uint8_t*>(m_bytes.data());
  // The <= allows one row beyond the full page, for the part of a line that shows at the bottom
  // edge.
  for (int row = 0, line = m_nTop; row <= PageLines() && line < LineCount(); ++row, ++line) {
    const size_t at = size_t(line) * 16;
    rows.push_back(HexDumpLine(m_nFirst + at, bytes + at, std::min<size_t>(16, m_bytes.size() - at)));
  }
  PaintTextRows(m_hWnd, m_hControl, rows, 1, m_cy, kText, kBack);
}

LRESULT CHexView::Dispatch(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  auto it = Views().find(w);
  if (it != Views().end()) return it->second->Handle(msg, wp, lp);
  return DefWindowProc(w, msg, wp, lp);
}

LRESULT CHexView::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_TIMER:
      if (wp == kLookTimerId) TakeArrivals();
      return 0;
    case WM_SIZE:
      Layout();
      return 0;
    case WM_VSCROLL:
      Scroll(LOWORD(wp), int(int16_t(HIWORD(wp))));
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(m_hControl);
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      return ::SendMessage(m_hControl, msg, wp, lp);
  }
  return DefWindowProc(m_hWnd, msg, wp, lp);
}
