// The common dialogs: choosing a file to open or save, printer set-up and
// printing, print preview. A display backend shows its own dialogs; headless, or
// when nobody can answer (see answers.h), each is written to standard error and
// answered from the test's script or, failing that, cancelled.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/backend.h"
#include "platform/win/win.h"

// ---- file dialog ----------------------------------------------------------------------
enum : uint32_t {
  OFN_OVERWRITEPROMPT = 0x0002,
  OFN_HIDEREADONLY = 0x0004,
  OFN_PATHMUSTEXIST = 0x0800,
  OFN_FILEMUSTEXIST = 0x1000,
};
struct OPENFILENAME {
  HWND hwndOwner = nullptr;
  std::string filter;       // "Text files|*.txt|All files|*.*"; empty: every file
  std::string defaultExt;   // without the dot; added to a name that has none
  std::string title;        // empty: "Open" or "Save As"
  std::string initialDir;
  std::string file;   // in: a proposed name; out: the chosen full path
  uint32_t flags = 0;
};
BOOL GetOpenFileName(OPENFILENAME* ofn);   // FALSE: cancelled
BOOL GetSaveFileName(OPENFILENAME* ofn);

// ---- printing ---------------------------------------------------------------------------
enum : uint32_t { PD_RETURNDC = 0x0100, PD_PRINTSETUP = 0x0040, PD_RETURNDEFAULT = 0x0400 };
struct PRINTDLG {
  HWND hwndOwner = nullptr;
  uint32_t flags = 0;
  HDC hDC = nullptr;   // out with PD_RETURNDC: a printer device context
  int fromPage = 1, toPage = 1, minPage = 1, maxPage = 0xFFFF, copies = 1;
  std::string output;   // in: print into this file (PDF) without asking
};
// Printer set-up (PD_PRINTSETUP) keeps the choice for the next print; printing
// returns the printer's device context, released with DeleteDC.
BOOL PrintDlg(PRINTDLG* pd);
struct DOCINFO {
  std::string docName;
  std::string output;   // a file to print into instead of the printer (PDF)
};
int StartDoc(HDC dc, const DOCINFO* info);   // > 0 on success
int StartPage(HDC dc);
int EndPage(HDC dc);
int EndDoc(HDC dc);
int AbortDoc(HDC dc);
BOOL DeleteDC(HDC dc);
// Shows a preview of a document; pages(dc) draws the whole document into dc
// between its own StartDoc and EndDoc, as often as the preview needs it.
using PrintPages = std::function<void(HDC dc)>;
BOOL PrintPreview(HWND owner, const char* title, PrintPages pages);

namespace win {

// ---- for backends ------------------------------------------------------------------------
// A document being printed: the surface a printer device context draws into,
// and the page breaks.
class PrintJob {
 public:
  virtual ~PrintJob() = default;
  virtual Surface* surface() = 0;
  virtual bool BeginDocument(const DOCINFO& info) = 0;
  virtual bool NewPage() = 0;   // from the second StartPage on
  virtual void EndDocument(bool aborted) = 0;
};
// A device context that draws into job; DeleteDC ends and frees it.
HDC CreatePrinterDC(std::unique_ptr<PrintJob> job);

// What a display backend offers for the common dialogs.
class CommonDialogs {
 public:
  virtual ~CommonDialogs() = default;
  virtual bool ChooseFile(OPENFILENAME* ofn, bool save) = 0;
  virtual bool SetUpPrinter(HWND owner) = 0;
  // Asks for the pages and copies (unless the default printer is wanted); null
  // when the user cancelled.
  virtual std::unique_ptr<PrintJob> StartPrinting(PRINTDLG* pd, bool askUser) = 0;
  virtual bool Preview(HWND owner, const char* title, const PrintPages& pages) = 0;
};
// Installed by a display backend; nullptr: headless (the unattended answers).
void SetCommonDialogs(CommonDialogs* dialogs);

// What headless printing produced: the drawing operations of each page of the
// last document printed without a display.
std::vector<std::vector<DrawOp>> LastPrintedPages();

}   // namespace win
