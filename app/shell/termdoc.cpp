#include "app/shell/termdoc.h"

#include <cstdlib>

#include "app/shell/cntritem.h"
#include "app/shell/termform.h"

// The view's Paste (text to the line) comes first in the route, so the
// document's rule is asked only where the view has none.
BEGIN_COMMAND_TABLE(CTermDoc, CDocument)
Update<&CTermDoc::OnUpdatePasteMenu>(ID_EDIT_PASTE), Update<&CTermDoc::OnUpdatePasteLinkMenu>(ID_EDIT_PASTE_LINK),
    Command<&CTermDoc::OnObjectVerb>(ID_OLE_VERB_FIRST), Update<&CTermDoc::OnUpdateObjectVerbMenu>(ID_OLE_VERB_FIRST),
    Update<&CTermDoc::OnUpdateEditLinksMenu>(ID_OLE_EDIT_LINKS),
    Update<&CTermDoc::OnUpdateObjectConvertMenu>(ID_OLE_EDIT_CONVERT),
    END_COMMAND_TABLE(CTermDoc, CDocument)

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
  m_items.clear();   // their programs end with them
  std::exit(0);
}

// A new or re-opened document starts without inserted objects; theirs end.
void CTermDoc::DeleteContents() {
  if (CTerminalForm* view = GetTerminalView()) view->m_pSelection = nullptr;
  for (const auto& item : m_items)
    if (item->IsInPlaceActive()) item->OnDeactivateUI();   // the frame's own menu back, while it is there
  m_items.clear();
  CDocument::DeleteContents();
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

// The desktop's clipboard carries no embeddable objects, and links are never
// made: only the verbs of an inserted object are ever on offer.
void CTermDoc::OnUpdatePasteMenu(CCmdUI* ui) { ui->Enable(false); }
void CTermDoc::OnUpdatePasteLinkMenu(CCmdUI* ui) { ui->Enable(false); }
void CTermDoc::OnUpdateEditLinksMenu(CCmdUI* ui) { ui->Enable(false); }
void CTermDoc::OnUpdateObjectVerbMenu(CCmdUI* ui) { ui->Enable(FirstItem() != nullptr); }
// Every kind of object is its own program: there is nothing to convert to.
void CTermDoc::OnUpdateObjectConvertMenu(CCmdUI* ui) { ui->Enable(false); }

void CTermDoc::OnObjectVerb() {
  CTerminalForm* view = GetTerminalView();
  if (CTermCntrItem* item = FirstItem(); item && view) view->ActivateItem(item);
}

bool CTermDoc::OnNewDocument() { return CDocument::OnNewDocument(); }

// The terminal keeps nothing in the document: a saved file is empty and an
// opened one changes nothing.
void CTermDoc::Serialize(CArchive&) {}

bool CTermDoc::SaveModified() { return true; }
