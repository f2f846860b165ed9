#include "app/shell/cntritem.h"

#include "app/shell/termdoc.h"
#include "app/shell/termform.h"
#include "platform/win/embed.h"
#include "platform/win/winloop.h"

LRESULT CItemSite::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case win::WM_EMBEDNOTIFY:
      if (m_pItem) m_pItem->OnEmbedNotify(wp);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(m_hWnd, &ps);
      RECT r;
      GetClientRect(&r);
      CDC cdc(dc);
      if (m_pItem && !m_pItem->IsInPlaceActive()) m_pItem->Draw(&cdc, r);
      EndPaint(m_hWnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (auto* form = m_pItem ? dynamic_cast<CTerminalForm*>(m_pItem->m_pView) : nullptr;
          form && !m_pItem->IsInPlaceActive()) {
        if (msg == WM_LBUTTONDOWN)
          form->m_pSelection = m_pItem;
        else
          form->ActivateItem(m_pItem);   // the object's primary verb, Show
      }
      return 0;
    default:
      return CWnd::WindowProc(msg, wp, lp);
  }
}

CTermCntrItem::CTermCntrItem(CTermDoc* doc) : m_pDoc(doc) {}

// The view may be gone already (the document goes after its frame): only the
// item's own window and program are touched here.
CTermCntrItem::~CTermCntrItem() {
  if (m_bActive && m_pSite && m_pSite->m_hWnd) win::FocusEmbeddedClient(m_pSite->m_hWnd, false);
  win::EndEmbeddedProgram(m_nPid);
  if (m_pSite) {
    m_pSite->m_pItem = nullptr;
    if (m_pSite->m_hWnd) m_pSite->DestroyWindow();
  }
}

CFrameWnd* CTermCntrItem::Frame() const { return m_pView ? m_pView->GetParentFrame() : nullptr; }

bool CTermCntrItem::CanActivate() const {
  CWinApp* app = GetApp();
  return !(app && dynamic_cast<COleIPFrameWnd*>(app->m_pMainWnd));
}

bool CTermCntrItem::CreateNewItem(const COleObjectClass& kind, CWnd* view) {
  if (!view || !view->m_hWnd || !CanActivate()) return false;
  m_pView = view;
  m_strName = kind.m_strName;
  m_strCommand = kind.m_strCommand;
  m_pSite = std::make_unique<CItemSite>(this);
  if (!m_pSite->CreateEx("", WS_CHILD, m_rect, view, 0)) return false;
  return Run();
}

bool CTermCntrItem::Run() {
  if (!m_pSite || !m_pSite->m_hWnd || !CanActivate()) return false;
  const win::ForeignWindow site = win::CreateEmbedSite(m_pSite->m_hWnd);
  std::vector<std::string> argv = site ? EmbedCommandLine(m_strCommand, site) : std::vector<std::string>{};
  m_bArrived = false;
  m_nPid = argv.empty() ? -1 : win::StartEmbeddedProgram(argv);
  if (m_nPid <= 0) return false;
  // Its window, the program's end, or the time-out, whichever comes first.
  const uint32_t end = GetTickCount() + kCreateTimeoutMs;
  MSG m;
  while (!m_bArrived && win::EmbeddedProgramRunning(m_nPid) && int32_t(end - GetTickCount()) > 0) {
    while (!m_bArrived && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    if (!m_bArrived) win::WaitForWork(20);
  }
  if (m_bArrived && win::EmbeddedProgramRunning(m_nPid)) return true;
  win::EndEmbeddedProgram(m_nPid);
  m_nPid = -1;
  return false;
}

bool CTermCntrItem::DoVerbShow() {
  if (!m_pSite || !m_pSite->m_hWnd) return false;
  if (!IsRunning() && !Run()) return false;
  m_pSite->ShowWindow(SW_SHOW);
  win::ShowEmbeddedClient(m_pSite->m_hWnd, true);
  if (CFrameWnd* frame = Frame(); frame && !m_bActive) {
    if (CDocTemplate* t = m_pDoc ? m_pDoc->GetDocTemplate() : nullptr; t && t->m_nIDContainerResource)
      frame->UseResourceSet(t->m_nIDContainerResource);
  }
  m_bActive = true;
  win::FocusEmbeddedClient(m_pSite->m_hWnd, true);
  OnChange();
  return true;
}

// The object is hidden (its program goes on running until it is closed) and
// the view shows its picture in its place.
void CTermCntrItem::OnDeactivateUI() {
  if (!m_bActive) return;
  if (IsRunning()) UpdatePicture();
  m_bActive = false;
  if (m_pSite && m_pSite->m_hWnd) {
    win::FocusEmbeddedClient(m_pSite->m_hWnd, false);
    win::ShowEmbeddedClient(m_pSite->m_hWnd, false);
    m_pSite->Invalidate();
  }
  if (CFrameWnd* frame = Frame()) {
    if (CDocTemplate* t = m_pDoc ? m_pDoc->GetDocTemplate() : nullptr) frame->UseResourceSet(t->GetResourceId());
  }
  if (m_pView && m_pView->m_hWnd) m_pView->SetFocus();
}

void CTermCntrItem::UpdatePicture() {
  int w = 0, h = 0;
  std::vector<uint32_t> pixels;
  if (m_pSite && m_pSite->m_hWnd && win::CaptureEmbeddedClient(m_pSite->m_hWnd, &w, &h, &pixels)) {
    m_nPictureWidth = w;
    m_nPictureHeight = h;
    m_picture = std::move(pixels);
  }
}

void CTermCntrItem::Close() {
  OnDeactivateUI();
  win::EndEmbeddedProgram(m_nPid);
  m_nPid = -1;
  OnChange();
}

void CTermCntrItem::Draw(CDC* dc, const RECT& rect) const {
  HDC hdc = dc ? dc->GetSafeHdc() : nullptr;
  if (!hdc) return;
  if (!m_picture.empty()) {
    StretchPixels(hdc, &rect, m_nPictureWidth, m_nPictureHeight, m_picture.data());
    return;
  }
  HBRUSH frame = CreateSolidBrush(RGB(128, 128, 128)), inside = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(hdc, &rect, frame);
  const RECT inner = {rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
  FillRect(hdc, &inner, inside);
  DeleteObject(frame);
  DeleteObject(inside);
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, RGB(0, 0, 0));
  TextOut(hdc, inner.left + 4, inner.top + 4, m_strName.c_str(), int(m_strName.size()));
}

void CTermCntrItem::OnChange() {
  if (m_pSite && m_pSite->m_hWnd) m_pSite->Invalidate();
  if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
}

bool CTermCntrItem::OnChangeItemPosition(const RECT& rect) {
  m_rect = rect;
  if (m_pSite && m_pSite->m_hWnd)
    m_pSite->MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  OnChange();
  return true;
}

void CTermCntrItem::OnEmbedNotify(WPARAM what) {
  switch (what) {
    case win::EMBED_CLIENT_ARRIVED:
      m_bArrived = true;
      break;
    case win::EMBED_CLIENT_WANTS_FOCUS:
      if (m_bActive && m_pSite) win::FocusEmbeddedClient(m_pSite->m_hWnd, true);
      break;
    case win::EMBED_CLIENT_GONE:
      // The program closed its window (or ended): the item stays, not running.
      if (m_bArrived) {
        OnDeactivateUI();
        win::EndEmbeddedProgram(m_nPid);
        m_nPid = -1;
        OnChange();
      }
      break;
    default:
      break;
  }
}
