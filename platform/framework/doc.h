// Documents and the single-document template that ties one document to its
// frame and view.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/framework/cmdtarget.h"
#include "platform/framework/object.h"
#include "platform/win/win.h"

class CView;
class CFrameWnd;
class CDocTemplate;

// A file opened for a document's store or load.
class CArchive {
 public:
  enum Mode { store = 0, load = 1 };
  CArchive(HFILE file, Mode mode) : m_hFile(file), m_nMode(mode) {}
  bool IsStoring() const { return m_nMode == store; }
  bool IsLoading() const { return m_nMode == load; }
  // False (and the archive failed) when the file refused.
  bool Write(const void* data, UINT n);
  UINT Read(void* data, UINT n);
  bool Failed() const { return m_bFailed; }

 private:
  HFILE m_hFile;
  Mode m_nMode;
  bool m_bFailed = false;
};

class CDocument : public CCmdTarget {
 public:
  CDocument();
  ~CDocument() override;

  const std::string& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(const std::string& title);
  const std::string& GetPathName() const { return m_strPathName; }
  virtual void SetPathName(const std::string& path);
  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
  bool IsModified() const { return m_bModified; }
  void SetModifiedFlag(bool modified = true) { m_bModified = modified; }

  const std::vector<CView*>& Views() const { return m_views; }
  CView* GetFirstView() const { return m_views.empty() ? nullptr : m_views.front(); }
  void AddView(CView* view);
  void RemoveView(CView* view);
  void UpdateAllViews(CView* sender, LPARAM hint = 0);

  // New: empties the document. Open: empties it and loads the file through
  // Serialize. Save: stores it through Serialize into a new file.
  virtual bool OnNewDocument();
  virtual bool OnOpenDocument(const char* path);
  virtual bool OnSaveDocument(const char* path);
  virtual void OnCloseDocument();
  virtual void DeleteContents();
  virtual void Serialize(CArchive& ar);
  // True when the document may be closed: asks the user to save a modified one.
  virtual bool SaveModified();
  // File Save: the path it has, or asks for one (DoSave with none).
  bool DoSave(const char* path, bool replace = true);
  bool DoFileSave();

  bool OnCmdMsg(UINT id, int code, CCmdUI* ui) override;

 protected:
  void OnFileSave();
  void OnFileSaveAs();
  DECLARE_COMMAND_TABLE()

 protected:
  std::string m_strTitle;
  std::string m_strPathName;
  CDocTemplate* m_pDocTemplate = nullptr;
  bool m_bModified = false;
  std::vector<CView*> m_views;
  friend class CDocTemplate;
};

// What a frame needs to make its view.
struct CCreateContext {
  const CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
};

class CDocTemplate : public CCmdTarget {
 public:
  // The fields of the document string (string nIDResource), newline-separated.
  enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };

  CDocTemplate(UINT nIDResource, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
               const CRuntimeClass* viewClass);
  ~CDocTemplate() override;

  UINT GetResourceId() const { return m_nIDResource; }
  bool GetDocString(std::string& out, DocStringIndex index) const;
  // Resource sets used while an object is active in place (container) and while
  // the document is embedded or in place in another program (server).
  void SetContainerInfo(UINT idOleInPlaceContainer);
  void SetServerInfo(UINT idOleEmbedding, UINT idOleInPlaceServer, const CRuntimeClass* inPlaceFrameClass);
  UINT m_nIDContainerResource = 0, m_nIDServerResource = 0, m_nIDEmbeddingResource = 0;
  const CRuntimeClass* m_pInPlaceFrameClass = nullptr;

  virtual CDocument* OpenDocumentFile(const char* path, bool makeVisible = true) = 0;
  virtual CDocument* GetDocument() const = 0;
  CDocument* CreateNewDocument();
  CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
  void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, bool makeVisible = true);
  // Closes the template's documents (at the end of the program).
  virtual void CloseAllDocuments(bool endSession);

 protected:
  UINT m_nIDResource;
  const CRuntimeClass* m_pDocClass;
  const CRuntimeClass* m_pFrameClass;
  const CRuntimeClass* m_pViewClass;
  std::string m_strDocStrings;
};

// One document at a time: File New and File Open re-use its frame and view.
class CSingleDocTemplate : public CDocTemplate {
 public:
  using CDocTemplate::CDocTemplate;
  ~CSingleDocTemplate() override;
  CDocument* OpenDocumentFile(const char* path, bool makeVisible = true) override;
  CDocument* GetDocument() const override { return m_pOnlyDoc; }
  // The document made for editing in place inside the container program's
  // window: the in-place frame class (a COleIPFrameWnd) with the in-place
  // server resources. Null, with the reason in *error, when any part of it
  // could not be made; nothing is left then.
  CDocument* OpenDocumentInPlace(uint64_t containerWindow, std::string* error);
  void CloseAllDocuments(bool endSession) override;

 private:
  CDocument* m_pOnlyDoc = nullptr;
};
