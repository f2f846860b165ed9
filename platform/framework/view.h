// Views: the window inside a frame that shows a document. A form view is laid
// out from a dialog template, custom controls and their initial values included.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/framework/doc.h"
#include "platform/framework/wnd.h"

class CDataExchange;
class CVBControl;

// What a print run knows: its pages and the one being printed.
struct CPrintInfo {
  bool m_bPreview = false;
  bool m_bContinuePrinting = true;
  UINT m_nCurPage = 1;
  UINT m_nFromPage = 1, m_nToPage = 1;
  UINT m_nMinPage = 1, m_nMaxPage = 1;
  RECT m_rectDraw{};   // the page's printable area in device pixels
  std::string m_strDocName;
};

class CView : public CWnd {
 public:
  CView();
  ~CView() override;

  CDocument* GetDocument() const { return m_pDocument; }
  // Creates the view's window as a child of parent (the frame).
  virtual bool Create(CWnd* parent, UINT id, CCreateContext* context);
  // When the document was made or re-initialised (File New, File Open).
  virtual void OnInitialUpdate();
  virtual void OnUpdate(CView* sender, LPARAM hint);
  virtual void OnDraw(CDC* dc) = 0;
  virtual void OnActivateView(bool activate, CView* activated, CView* deactivated);

  // Printing: prepare (ask for the printer, DoPreparePrinting), begin, each page
  // (OnPrepareDC, OnPrint: draws the page with OnDraw by default), end.
  virtual bool OnPreparePrinting(CPrintInfo* info);
  virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info);
  virtual void OnPrepareDC(CDC* dc, CPrintInfo* info);
  virtual void OnPrint(CDC* dc, CPrintInfo* info);
  virtual void OnEndPrinting(CDC* dc, CPrintInfo* info);
  bool DoPreparePrinting(CPrintInfo* info);
  // Commands a view maps in its table.
  void OnFilePrint();
  void OnFilePrintPreview();

  // Routing: the view, then its document.
  bool OnCmdMsg(UINT id, int code, CCmdUI* ui) override;

 protected:
  void OnPaint() override;
  void OnDestroy() override;
  void PostNcDestroy() override;
  CDocument* m_pDocument = nullptr;
  friend class CDocument;

 private:
  void RunPrint(HDC dc, CPrintInfo* info);
  HDC m_hPrinterDC = nullptr;   // from DoPreparePrinting for the coming run
};

// A form view: the window is made from a dialog template of the application's
// resources (a child dialog); custom controls in it ("VBControl" items whose
// text is "LIBRARY;CLASS;NAME") are created by the control host with the
// template's initial values.
class CFormView : public CView {
 public:
  explicit CFormView(UINT nIDTemplate);
  ~CFormView() override;

  bool Create(CWnd* parent, UINT id, CCreateContext* context) override;
  // Binds and updates the form's controls (DoDataExchange); false when the
  // exchange failed.
  bool UpdateData(bool saveAndValidate = true);
  virtual void DoDataExchange(CDataExchange* dx);
  // The base: UpdateData(false).
  void OnInitialUpdate() override;
  void OnDraw(CDC* dc) override;
  // The template's size in pixels (dialog units scaled by its font).
  SIZE GetTotalSize() const { return m_totalSize; }
  // Fits the parent frame to the form; with shrinkOnly it only makes it smaller.
  void ResizeParentToFit(bool shrinkOnly = true);
  // The custom control with this dialog id, or null.
  CVBControl* GetVBControl(int id) const;
  UINT m_nIDTemplate;

 protected:
  void OnSize(UINT type, int cx, int cy) override;
  void OnSetFocus(HWND old) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  bool CreateCustomControls();
  void ScrollTo(int which, int pos, int* offset);
  // What the scroll bars must reach: the template, or further where a control
  // has grown past it (a control that sizes itself to its contents).
  SIZE ScrollExtent() const;
  SIZE m_totalSize{};
  int m_scrollX = 0, m_scrollY = 0;
  HWND m_hWndFocus = nullptr;
  std::vector<std::unique_ptr<CVBControl>> m_controls;
};
