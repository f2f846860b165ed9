// Views: creation inside a frame, drawing, routing to the document, printing
// and print preview.
#include "platform/framework/view.h"

#include "platform/framework/app.h"
#include "platform/framework/filedlg.h"
#include "platform/framework/frame.h"

// Gives a view its window, links it to the document, and sends both painting and printing through
// OnDraw by default. OnFilePrint first runs OnPreparePrinting, which leaves a printer DC in
// m_hPrinterDC, and then hands that DC to RunPrint for the page loop. The preview skips the dialog
// and gives RunPrint the DC that PrintPreview supplies. With m_bAutoDelete set here, PostNcDestroy
// deletes the object once its window is gone, so a view has to be made with new.
CView::CView() { m_bAutoDelete = true; }

CView::~CView() {
  if (m_pDocument) m_pDocument->RemoveView(this);
  if (m_hPrinterDC) DeleteDC(m_hPrinterDC);
}

bool CView::Create(CWnd* parent, UINT id, CCreateContext* context) {
  if (!CreateEx("", WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, parent, id)) return false;
  // Linked only after CreateEx has returned, so this function has not yet attached the document
  // while WM_CREATE is being handled.
  if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
  return true;
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0); }

void CView::OnUpdate(CView*, LPARAM) { Invalidate(true); }

void CView::OnActivateView(bool activate, CView*, CView*) {
  if (activate && m_hWnd) SetFocus();
}

void CView::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  CDC cdc(dc);
  OnDraw(&cdc);
  EndPaint(m_hWnd, &ps);
}

void CView::OnDestroy() {
  // The frame must let go of its active view first, or it would keep a pointer to an object that
  // PostNcDestroy deletes.
  if (CFrameWnd* f = GetParentFrame(); f && f->GetActiveView() == this) f->SetActiveView(nullptr);
  if (m_pDocument) m_pDocument->RemoveView(this);
  Default(WM_DESTROY, 0, 0);
}

void CView::PostNcDestroy() {
  if (m_bAutoDelete) delete this;
}

bool CView::OnCmdMsg(UINT id, int code, CCmdUI* ui) {
  if (DispatchOwn(id, code, ui)) return true;
  return m_pDocument && m_pDocument->OnCmdMsg(id, code, ui);
}

// ---- printing ---------------------------------------------------------------------------

bool CView::OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }
void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}
void CView::OnPrepareDC(CDC*, CPrintInfo*) {}
void CView::OnPrint(CDC* dc, CPrintInfo*) { OnDraw(dc); }
void CView::OnEndPrinting(CDC*, CPrintInfo*) {}

bool CView::DoPreparePrinting(CPrintInfo* info) {
  if (info->m_bPreview) return true;   // the preview has its own printer
  CPrintDialog dlg(false, this);
  dlg.m_pd.minPage = info->m_nMinPage;
  dlg.m_pd.maxPage = info->m_nMaxPage;
  dlg.m_pd.fromPage = info->m_nFromPage;
  dlg.m_pd.toPage = info->m_nMaxPage;
  if (dlg.DoModal() != IDOK) return false;
  info->m_nFromPage = UINT(dlg.m_pd.fromPage);
  info->m_nToPage = UINT(dlg.m_pd.toPage);
  if (m_hPrinterDC) DeleteDC(m_hPrinterDC);
  m_hPrinterDC = dlg.TakePrinterDC();
  return m_hPrinterDC != nullptr;
}

void CView::RunPrint(HDC dc, CPrintInfo* info) {
  DOCINFO di;
  di.docName = info->m_strDocName;
  if (StartDoc(dc, &di) <= 0) return;
  CDC cdc(dc, true);
  info->m_rectDraw = RECT{0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
  OnBeginPrinting(&cdc, info);
  // Computed after OnBeginPrinting, so an override can still set m_nMaxPage there. Pages 2 to 9
  // with a maximum of 5 print 2, 3, 4 and 5.
  UINT last = std::min(info->m_nToPage, info->m_nMaxPage);
  for (UINT page = info->m_nFromPage; page <= last && info->m_bContinuePrinting; page++) {
    if (StartPage(dc) <= 0) break;
    info->m_nCurPage = page;
    OnPrepareDC(&cdc, info);
    OnPrint(&cdc, info);
    // A failed page only leaves the loop: OnEndPrinting and EndDoc still run to match
    // OnBeginPrinting and StartDoc.
    if (EndPage(dc) <= 0) break;
  }
  OnEndPrinting(&cdc, info);
  EndDoc(dc);
}

void CView::OnFilePrint() {
  CPrintInfo info;
  info.m_strDocName = m_pDocument ? m_pDocument->GetTitle() : "";
  if (!OnPreparePrinting(&info)) return;
  HDC dc = m_hPrinterDC;
  // Ownership moves to the local variable, so the destructor or a later DoPreparePrinting cannot
  // delete the same DC again.
  m_hPrinterDC = nullptr;
  if (!dc) return;
  RunPrint(dc, &info);
  DeleteDC(dc);
}

void CView::OnFilePrintPreview() {
  CPrintInfo info;
  info.m_bPreview = true;
  info.m_strDocName = m_pDocument ? m_pDocument->GetTitle() : "";
  if (!OnPreparePrinting(&info)) return;
  CFrameWnd* frame = GetTopLevelFrame();
  HWND owner = frame ? frame->m_hWnd : m_hWnd;
  PrintPreview(owner, info.m_strDocName.c_str(), [this, info](HDC dc) {
    // The captured copy is const and RunPrint writes to its info, so each call works on a fresh
    // copy.
    CPrintInfo run = info;
    RunPrint(dc, &run);
  });
}
