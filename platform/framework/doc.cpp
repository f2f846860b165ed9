// Documents, their store and load through an archive, and the single-document
// template that makes, re-uses and closes the one document with its frame and view.
#include "platform/framework/doc.h"

#include "platform/framework/app.h"
#include "platform/framework/cmdids.h"
#include "platform/framework/filedlg.h"
#include "platform/framework/frame.h"
#include "platform/framework/oleipfrm.h"
#include "platform/framework/view.h"

// ---- archive ----------------------------------------------------------------------------

bool CArchive::Write(const void* data, UINT n) {
  // The first failure sticks: later writes are refused, so Serialize may ignore the results and
  // the caller checks Failed() once at the end.
  if (m_bFailed || !IsStoring()) return false;
  if (n && _lwrite(m_hFile, data, n) != n) m_bFailed = true;
  return !m_bFailed;
}

UINT CArchive::Read(void* data, UINT n) {
  if (m_bFailed || !IsLoading()) return 0;
  UINT got = n ? _lread(m_hFile, data, n) : 0;
  // 0xFFFF is taken as the error return of _lread. Getting fewer bytes than asked for is no
  // failure, so the caller must compare the count with n.
  if (got == 0xFFFF) {
    m_bFailed = true;
    return 0;
  }
  return got;
}

// ---- document ----------------------------------------------------------------------------

BEGIN_COMMAND_TABLE(CDocument, CCmdTarget)
Command<&CDocument::OnFileSave>(ID_FILE_SAVE), Command<&CDocument::OnFileSaveAs>(ID_FILE_SAVE_AS),
    END_COMMAND_TABLE(CDocument, CCmdTarget)

        CDocument::CDocument() = default;

CDocument::~CDocument() {
  // Views are not deleted here; their back pointers are cleared so that none refers to a destroyed
  // document.
  for (CView* v : m_views) v->m_pDocument = nullptr;
}

void CDocument::SetTitle(const std::string& title) { m_strTitle = title; }

void CDocument::SetPathName(const std::string& path) {
  m_strPathName = path;
  // For "/docs/a.txt" the title becomes "a.txt"; a path without a slash is the title as it stands.
  size_t slash = path.find_last_of('/');
  SetTitle(slash == std::string::npos ? path : path.substr(slash + 1));
}

void CDocument::AddView(CView* view) {
  if (!view || std::find(m_views.begin(), m_views.end(), view) != m_views.end()) return;
  m_views.push_back(view);
  view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view) {
  std::erase(m_views, view);
  if (view && view->m_pDocument == this) view->m_pDocument = nullptr;
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint) {
  // The loop runs over a copy, since an OnUpdate that adds or removes a view would invalidate
  // iterators into m_views.
  for (CView* v : std::vector<CView*>(m_views))
    if (v != sender) v->OnUpdate(sender, hint);
}

bool CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.clear();
  SetModifiedFlag(false);
  return true;
}

bool CDocument::OnOpenDocument(const char* path) {
  HFILE f = path ? _lopen(path, OF_READ) : HFILE_ERROR;
  if (f == HFILE_ERROR) {
    AppMessageBox(IDS_FAILED_TO_OPEN_DOC, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // Contents are dropped once the file is open, so a file that cannot be opened leaves the
  // document untouched.
  DeleteContents();
  CArchive ar(f, CArchive::load);
  Serialize(ar);
  _lclose(f);
  if (ar.Failed()) {
    AppMessageBox(IDS_FAILED_TO_OPEN_DOC, MB_OK | MB_ICONEXCLAMATION);
    DeleteContents();
    return false;
  }
  // Cleared after loading, because Serialize may have marked the document modified while filling
  // it.
  SetModifiedFlag(false);
  return true;
}

bool CDocument::OnSaveDocument(const char* path) {
  // _lcreat empties an existing file at once, before anything has been written.
  HFILE f = path ? _lcreat(path, 0) : HFILE_ERROR;
  if (f == HFILE_ERROR) {
    AppMessageBox(IDS_FAILED_TO_SAVE_DOC, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  CArchive ar(f, CArchive::store);
  Serialize(ar);
  // A failed close counts as a failed save, and the modified flag then stays set, so SaveModified
  // will ask again.
  bool closed = _lclose(f) != HFILE_ERROR;
  if (ar.Failed() || !closed) {
    AppMessageBox(IDS_FAILED_TO_SAVE_DOC, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  SetModifiedFlag(false);
  return true;
}

void CDocument::OnCloseDocument() { DeleteContents(); }

void CDocument::DeleteContents() {}

void CDocument::Serialize(CArchive&) {}

bool CDocument::SaveModified() {
  if (!IsModified()) return true;
  std::string prompt = "Save changes to " + (m_strTitle.empty() ? LoadResourceString(IDS_UNTITLED) : m_strTitle) + "?";
  switch (AppMessageBox(prompt.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
      return DoFileSave();
    case IDNO:
      return true;
    default:
      return false;
  }
}

bool CDocument::DoSave(const char* path, bool replace) {
  std::string target = path ? path : "";
  if (target.empty()) {
    std::string name = m_strPathName.empty() ? m_strTitle : m_strPathName;
    std::string ext;
    if (m_pDocTemplate) m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt);
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    CFileDialog dlg(false, ext.empty() ? nullptr : ext.c_str(), name.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    dlg.m_ofn.title = LoadResourceString(IDS_FILE_SAVE_AS_TITLE);
    if (dlg.DoModal() != IDOK) return false;
    target = dlg.GetPathName();
  }
  if (!OnSaveDocument(target.c_str())) return false;
  // Without replace the document keeps its old path and title, although the data went to target.
  if (replace) SetPathName(target);
  return true;
}

bool CDocument::DoFileSave() { return DoSave(m_strPathName.empty() ? nullptr : m_strPathName.c_str()); }

void CDocument::OnFileSave() { DoFileSave(); }
void CDocument::OnFileSaveAs() { DoSave(nullptr); }

bool CDocument::OnCmdMsg(UINT id, int code, CCmdUI* ui) { return DispatchOwn(id, code, ui); }

// ---- templates ---------------------------------------------------------------------------

CDocTemplate::CDocTemplate(UINT nIDResource, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
                           const CRuntimeClass* viewClass)
    : m_nIDResource(nIDResource), m_pDocClass(docClass), m_pFrameClass(frameClass), m_pViewClass(viewClass) {}

CDocTemplate::~CDocTemplate() = default;

// The resource string holds fields split by newlines, and index is the number of newlines to skip.
// From "Main\nUntitled\nText" index 1 starts at 5, ends at 13 and yields "Untitled". A missing
// field and an empty one both return false.
bool CDocTemplate::GetDocString(std::string& out, DocStringIndex index) const {
  std::string all = LoadResourceString(m_nIDResource);
  out.clear();
  size_t start = 0;
  for (int i = 0; i < int(index); i++) {
    size_t nl = all.find('\n', start);
    if (nl == std::string::npos) return false;
    start = nl + 1;
  }
  if (start > all.size()) return false;
  size_t end = all.find('\n', start);
  out = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return !out.empty();
}

void CDocTemplate::SetContainerInfo(UINT id) { m_nIDContainerResource = id; }

void CDocTemplate::SetServerInfo(UINT idEmbedding, UINT idInPlace, const CRuntimeClass* inPlaceFrameClass) {
  m_nIDEmbeddingResource = idEmbedding;
  m_nIDServerResource = idInPlace;
  m_pInPlaceFrameClass = inPlaceFrameClass;
}

CDocument* CDocTemplate::CreateNewDocument() {
  CObject* o = m_pDocClass ? m_pDocClass->CreateObject() : nullptr;
  auto* doc = dynamic_cast<CDocument*>(o);
  if (!doc) {
    delete o;
    return nullptr;
  }
  doc->m_pDocTemplate = this;
  return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd*) {
  CObject* o = m_pFrameClass ? m_pFrameClass->CreateObject() : nullptr;
  auto* frame = dynamic_cast<CFrameWnd*>(o);
  if (!frame) {
    delete o;
    return nullptr;
  }
  CCreateContext context;
  context.m_pNewViewClass = m_pViewClass;
  context.m_pCurrentDoc = doc;
  context.m_pNewDocTemplate = this;
  if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW, nullptr, &context)) {
    if (frame->m_hWnd) {
      frame->DestroyWindow();   // deletes it
    } else {
      delete frame;
    }
    return nullptr;
  }
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, bool makeVisible) {
  if (!frame) return;
  CView* view = frame->GetActiveView();
  if (!view && doc) view = doc->GetFirstView();
  if (view) {
    frame->SetActiveView(view);
    // The view is initialised before the frame is shown, so the first painting finds it ready; the
    // focus waits until ShowWindow has run.
    view->OnInitialUpdate();
  }
  if (makeVisible) {
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    if (view) view->SetFocus();
  }
}

void CDocTemplate::CloseAllDocuments(bool) {}

// Has to be called here: by the time the base destructor runs, a virtual call would reach the
// empty base version.
CSingleDocTemplate::~CSingleDocTemplate() { CloseAllDocuments(true); }

// A null path asks for a new document. An existing document is reused, with its frame if it has a
// view, once SaveModified has agreed.
CDocument* CSingleDocTemplate::OpenDocumentFile(const char* path, bool makeVisible) {
  CDocument* doc = m_pOnlyDoc;
  bool created = false;
  CFrameWnd* frame = nullptr;
  if (doc) {
    if (!doc->SaveModified()) return nullptr;
    if (CView* v = doc->GetFirstView()) frame = v->GetParentFrame();
  } else {
    doc = CreateNewDocument();
    if (!doc) {
      AppMessageBox(IDS_FAILED_TO_CREATE_DOC);
      return nullptr;
    }
    created = true;
    m_pOnlyDoc = doc;
  }
  auto undo = [&] {
    // A reused document and its frame are left alone; what this call created is taken back, the
    // frame before the document.
    if (!created) return;
    if (frame && frame->m_hWnd) frame->DestroyWindow();
    if (m_pOnlyDoc == doc) m_pOnlyDoc = nullptr;
    delete doc;
  };
  if (!frame) {
    frame = CreateNewFrame(doc, nullptr);
    if (!frame) {
      AppMessageBox(IDS_FAILED_TO_CREATE_DOC);
      undo();
      return nullptr;
    }
  }
  if (!path) {
    std::string title;
    if (!GetDocString(title, fileNewName)) title = LoadResourceString(IDS_UNTITLED);
    // Set before OnNewDocument, which in the base clears the path but leaves the title, so an
    // override can still change it.
    doc->SetTitle(title);
    if (!doc->OnNewDocument()) {
      AppMessageBox(IDS_FAILED_TO_CREATE_DOC);
      undo();
      return nullptr;
    }
  } else {
    if (!doc->OnOpenDocument(path)) {
      if (created) {
        undo();
        return nullptr;
      }
      // The one document stays, emptied, as a new one.
      std::string title;
      if (!GetDocString(title, fileNewName)) title = LoadResourceString(IDS_UNTITLED);
      doc->SetTitle(title);
      doc->OnNewDocument();
      InitialUpdateFrame(frame, doc, makeVisible);
      // Null is returned although the document lives on, since the requested file was not opened.
      return nullptr;
    }
    // Path and title change after a successful load, so a failed one does not leave the name of an
    // unread file.
    doc->SetPathName(path);
  }
  // Set before the initial update, so that code run from OnInitialUpdate can already find the main
  // window.
  if (CWinApp* app = GetApp(); app && !app->m_pMainWnd) app->m_pMainWnd = frame;
  InitialUpdateFrame(frame, doc, makeVisible);
  return doc;
}

CDocument* CSingleDocTemplate::OpenDocumentInPlace(uint64_t containerWindow, std::string* error) {
  std::string why;
  CObject* o = m_pInPlaceFrameClass && !m_pOnlyDoc ? m_pInPlaceFrameClass->CreateObject() : nullptr;
  auto* frame = dynamic_cast<COleIPFrameWnd*>(o);
  CDocument* doc = frame ? CreateNewDocument() : nullptr;
  if (!doc) {
    delete o;
    if (error) *error = m_pOnlyDoc ? "the document is open already" : "the program has no in-place frame";
    return nullptr;
  }
  frame->m_containerWindow = containerWindow;
  CCreateContext context;
  context.m_pNewViewClass = m_pViewClass;
  context.m_pCurrentDoc = doc;
  context.m_pNewDocTemplate = this;
  const UINT resources = m_nIDServerResource ? m_nIDServerResource : m_nIDResource;
  if (!frame->LoadFrame(resources, WS_POPUP, nullptr, &context)) {
    why = frame->m_strCreateError.empty() ? "the in-place frame could not be created" : frame->m_strCreateError;
    if (frame->m_hWnd) {
      frame->DestroyWindow();   // deletes it
    } else {
      delete frame;
    }
    delete doc;
    if (error) *error = why;
    return nullptr;
  }
  m_pOnlyDoc = doc;
  std::string title;
  if (!GetDocString(title, fileNewName)) title = LoadResourceString(IDS_UNTITLED);
  doc->SetTitle(title);
  if (!doc->OnNewDocument()) {
    frame->DestroyWindow();
    m_pOnlyDoc = nullptr;
    delete doc;
    if (error) *error = "the document could not be made";
    return nullptr;
  }
  if (CWinApp* app = GetApp()) app->m_pMainWnd = frame;
  InitialUpdateFrame(frame, doc, true);
  return doc;
}

void CSingleDocTemplate::CloseAllDocuments(bool) {
  CDocument* doc = m_pOnlyDoc;
  if (!doc) return;
  // Cleared first, so a nested call made while the document closes returns at once and does not
  // delete it twice. Nothing is asked about unsaved changes here.
  m_pOnlyDoc = nullptr;
  doc->OnCloseDocument();
  delete doc;
}
