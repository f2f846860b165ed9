#include "app/shell/termdoc.h"

#include <cstdlib>

#include "app/shell/cntritem.h"
#include "app/shell/termform.h"

CTermDoc::CTermDoc() = default;
CTermDoc::~CTermDoc() = default;

CTerminalForm* CTermDoc::GetTerminalView() {
  CWinApp* app = GetApp();
  auto* frame = app ? dynamic_cast<CFrameWnd*>(app->m_pMainWnd) : nullptr;
  return frame ? dynamic_cast<CTerminalForm*>(frame->GetActiveView()) : nullptr;
}

CTerminalForm* CTermDoc::Terminal() {
  m_pTerminalView = GetTerminalView();
  return m_pTerminalView;
}

void CTermDoc::Exit() {
  if (CTerminalForm* view = GetTerminalView(); view && view->m_pComm) view->m_pComm->SetNumProperty("PortOpen", 0);
  std::exit(0);
}

bool CTermDoc::Show() {
  CWinApp* app = GetApp();
  auto* frame = app ? dynamic_cast<CFrameWnd*>(app->m_pMainWnd) : nullptr;
  if (!frame || !frame->m_hWnd) return false;
  // In place the container shows the frame; its set stays.
  if (!dynamic_cast<COleIPFrameWnd*>(frame) && m_pDocTemplate && m_pDocTemplate->m_nIDEmbeddingResource)
    frame->UseResourceSet(m_pDocTemplate->m_nIDEmbeddingResource);
  frame->ShowWindow(SW_SHOW);
  frame->UpdateWindow();
  if (CTerminalForm* view = GetTerminalView()) {
    view->FitFrameToControl();
    view->SetFocus();
  }
  return true;
}

bool CTermDoc::OnNewDocument() { return CDocument::OnNewDocument(); }

// The terminal keeps nothing in the document: a saved file is empty and an
// opened one changes nothing.
void CTermDoc::Serialize(CArchive&) {}

bool CTermDoc::SaveModified() { return true; }
