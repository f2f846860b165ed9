// The form view: a child dialog from the application's template, whose custom
// controls the control host creates with the template's initial values; it
// scrolls when the frame is smaller than the form.
#include <strings.h>

#include "platform/win/bars.h"

#include <algorithm>

#include "platform/framework/app.h"
#include "platform/framework/dialog.h"
#include "platform/framework/frame.h"
#include "platform/framework/oleipfrm.h"
#include "platform/framework/vbcontrol.h"
#include "platform/framework/view.h"
#include "platform/framework/wndimpl.h"
#include "platform/win/resource.h"

namespace {

// Builds a view from a dialog template and keeps all of it reachable in a small frame. Create
// makes the dialog, records its client size, joins the document and swaps each placeholder child
// for a CVBControl. Afterwards OnSize and the scroll messages both end in ScrollTo, which moves
// the child windows and keeps m_scrollX and m_scrollY in step with the bars. UpdateData runs
// DoDataExchange in either direction, first at the initial update.
constexpr const char* kPlaceholderClass = "VBControl";

// The id is carried in the pointer value itself, so the result points at no text and must not be
// read as a string.
const char* TemplateName(UINT id) { return reinterpret_cast<const char*>(uintptr_t(id)); }

bool HasCustomControls(const DialogTemplateResource* t) {
  // A null template ends the loop at once and counts as having no custom controls.
  for (int i = 0; t && i < t->itemCount; i++)
    if (t->items[i].className && strcasecmp(t->items[i].className, kPlaceholderClass) == 0) return true;
  return false;
}

// The template's custom control items become windows of this class first; the
// form then puts the real controls in their place.
void RegisterPlaceholderClass() {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = kPlaceholderClass;
  RegisterClass(&wc);
}

}   // namespace

CFormView::CFormView(UINT nIDTemplate) : m_nIDTemplate(nIDTemplate) {}

CFormView::~CFormView() {
  // The controls' windows go with the form's; the wrappers release their libraries.
  m_controls.clear();
}

bool CFormView::Create(CWnd* parent, UINT, CCreateContext* context) {
  if (!parent || !parent->m_hWnd) return false;
  HINSTANCE inst = AppInstance();
  const DialogTemplateResource* t = FindDialogTemplate(inst, TemplateName(m_nIDTemplate));
  // Without WS_CHILD the dialog would not be a pane inside the frame, so the template is refused
  // before a window exists.
  if (!t || !(t->style & WS_CHILD)) return false;
  const bool custom = HasCustomControls(t);
  if (custom) {
    CWinApp* app = GetApp();
    if (!app || !app->m_bControlHosting) return false;
    RegisterPlaceholderClass();
  }
  if (!CreateDialogFor(this, inst, TemplateName(m_nIDTemplate), parent->m_hWnd)) return false;
  RECT c;
  GetClientRect(&c);
  // The frame has not laid the view out yet, so this is still the template's own size;
  // ScrollExtent and ResizeParentToFit measure against it.
  m_totalSize = SIZE{c.right, c.bottom};
  if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
  if (custom && !CreateCustomControls()) return false;   // the caller destroys the window
  ShowWindow(SW_SHOW);
  return true;
}

bool CFormView::CreateCustomControls() {
  const DialogInitResource* init = FindDialogInit(AppInstance(), int(m_nIDTemplate));
  for (HWND child : win::ChildWindows(m_hWnd)) {
    if (strcasecmp(::GetClassName(child).c_str(), kPlaceholderClass) != 0) continue;
    // Text, id and rectangle must be read before the placeholder is destroyed, since the real
    // control is created from them.
    std::string text = ::GetWindowText(child);
    int id = ::GetDlgCtrlID(child);
    RECT r;
    ::GetWindowRect(child, &r);
    POINT tl{r.left, r.top};
    ::ScreenToClient(m_hWnd, &tl);
    // Window rectangles are in screen coordinates and the new child needs client ones: a 100 by 40
    // placeholder whose corner maps to (10, 20) gives {10, 20, 110, 60}.
    RECT at{tl.x, tl.y, tl.x + (r.right - r.left), tl.y + (r.bottom - r.top)};
    ::DestroyWindow(child);
    auto ctl = std::make_unique<CVBControl>();
    if (!ctl->CreateFromText(text.c_str(), m_hWnd, at, id)) return false;
    for (int i = 0; init && i < init->count; i++) {
      const DialogInitRecord& rec = init->records[i];
      if (rec.controlId == id && rec.message == kDialogInitVBProperties) ctl->ApplyInitValues(rec.values, rec.count);
    }
    // The first control created becomes the one OnSetFocus prefers.
    if (!m_hWndFocus) m_hWndFocus = ctl->GetSafeHwnd();
    m_controls.push_back(std::move(ctl));
  }
  return true;
}

CVBControl* CFormView::GetVBControl(int id) const {
  for (const auto& c : m_controls)
    if (c->IsAlive() && ::GetDlgCtrlID(c->GetSafeHwnd()) == id) return c.get();
  return nullptr;
}

bool CFormView::UpdateData(bool saveAndValidate) {
  // The exchange object carries the direction in and the outcome back: a failure recorded in
  // m_bFailed during DoDataExchange makes this return false.
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return !dx.m_bFailed;
}

void CFormView::DoDataExchange(CDataExchange*) {}

void CFormView::OnInitialUpdate() { UpdateData(false); }

void CFormView::OnDraw(CDC*) {}

void CFormView::ResizeParentToFit(bool shrinkOnly) {
  CFrameWnd* frame = GetParentFrame();
  if (!frame || !frame->m_hWnd) return;
  if (dynamic_cast<COleIPFrameWnd*>(frame)) return;   // in place the container sizes the frame
  RECT client;
  GetClientRect(&client);
  int dx = m_totalSize.cx - client.right, dy = m_totalSize.cy - client.bottom;
  if (shrinkOnly) {
    dx = std::min(dx, 0);
    dy = std::min(dy, 0);
  }
  if (!dx && !dy) return;
  RECT fr;
  frame->GetWindowRect(&fr);
  frame->SetWindowPos(nullptr, 0, 0, fr.right - fr.left + dx, fr.bottom - fr.top + dy,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE CFormView::ScrollExtent() const {
  SIZE extent = m_totalSize;
  for (HWND child : win::ChildWindows(m_hWnd)) {
    if (!::IsWindowVisible(child)) continue;
    RECT r;
    ::GetWindowRect(child, &r);
    POINT br{r.right, r.bottom};
    ::ScreenToClient(m_hWnd, &br);
    // Children sit at scrolled positions, so the offset is added back: a right edge seen at 380
    // with the form scrolled by 50 reaches 430.
    extent.cx = std::max<int32_t>(extent.cx, br.x + m_scrollX);
    extent.cy = std::max<int32_t>(extent.cy, br.y + m_scrollY);
  }
  return extent;
}

void CFormView::OnSize(UINT, int, int) {
  // Smaller than the form: scroll bars reach the rest of it. A bar that appears
  // takes its strip from the client area (and sends a size change of its own),
  // so each bar is set from the client area as it is then, the first once more
  // after the second.
  SIZE extent = ScrollExtent();
  auto bar = [&](int which) {
    RECT c;
    GetClientRect(&c);
    bool horz = which == SB_HORZ;
    int range = std::max(0, (horz ? extent.cx : extent.cy) - (horz ? c.right : c.bottom));
    SetScrollRange(m_hWnd, which, 0, range, 1);
    // When the window grows the range shrinks, and the old position may lie past its end; passing
    // the lowered position to ScrollTo brings the children back.
    int pos = std::min(GetScrollPos(m_hWnd, which), range);
    SetScrollPos(m_hWnd, which, pos, 1);
    ScrollTo(which, pos, horz ? &m_scrollX : &m_scrollY);
  };
  bar(SB_HORZ);
  bar(SB_VERT);
  bar(SB_HORZ);
}

void CFormView::ScrollTo(int which, int pos, int* offset) {
  // Only the difference is applied, so the offset must match how far the children have already
  // moved. Going from 0 to 64 gives -64, which shifts them left or up.
  int delta = *offset - pos;
  if (!delta) return;
  *offset = pos;
  for (HWND child : win::ChildWindows(m_hWnd)) {
    RECT r;
    ::GetWindowRect(child, &r);
    POINT tl{r.left, r.top};
    ::ScreenToClient(m_hWnd, &tl);
    ::SetWindowPos(child, nullptr, tl.x + (which == SB_HORZ ? delta : 0), tl.y + (which == SB_VERT ? delta : 0), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  Invalidate(true);
}

void CFormView::OnSetFocus(HWND) {
  // The remembered control may have been destroyed since; then the first visible, enabled child
  // takes the focus, and with none the focus stays as it is.
  HWND target = m_hWndFocus && IsWindow(m_hWndFocus) ? m_hWndFocus : nullptr;
  if (!target)
    for (HWND c : win::ChildWindows(m_hWnd))
      if (::IsWindowVisible(c) && ::IsWindowEnabled(c)) {
        target = c;
        break;
      }
  if (target) ::SetFocus(target);
}

LRESULT CFormView::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      return 0;   // the form sets its focus itself
    case WM_HSCROLL:
    case WM_VSCROLL: {
      int which = msg == WM_HSCROLL ? SB_HORZ : SB_VERT;
      int lo, hi;
      GetScrollRange(m_hWnd, which, &lo, &hi);
      int pos = GetScrollPos(m_hWnd, which), line = 16, page = 64;
      switch (wp) {
        case SB_LINEUP:
          pos -= line;
          break;
        case SB_LINEDOWN:
          pos += line;
          break;
        case SB_PAGEUP:
          pos -= page;
          break;
        case SB_PAGEDOWN:
          pos += page;
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          pos = int16_t(LOWORD(lp));
          break;
        case SB_TOP:
          pos = lo;
          break;
        case SB_BOTTOM:
          pos = hi;
          break;
        default:
          return 0;
      }
      pos = std::clamp(pos, lo, hi);
      SetScrollPos(m_hWnd, which, pos, 1);
      ScrollTo(which, pos, which == SB_HORZ ? &m_scrollX : &m_scrollY);
      return 0;
    }
    default:
      break;
  }
  return CView::WindowProc(msg, wp, lp);
}
