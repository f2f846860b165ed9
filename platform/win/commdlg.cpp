// The common dialogs: through the display backend's dialogs when somebody can
// answer them, else logged and answered from the script (answers.h). Printer
// device contexts and the page calls on them.
#include "platform/win/commdlg.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <map>

#include "platform/win/answers.h"
#include "platform/win/winhooks.h"
#include "platform/win/winimpl.h"

namespace {

using namespace win::impl;

// Answers the file and print dialogs through g_dialogs when a user is there, and otherwise logs
// the request to stderr and takes a scripted answer. Printing yields a device context tied to a
// PrintJob in the Printers map. The caller then goes through StartDoc, StartPage and EndPage for
// each page, EndDoc and at last DeleteDC. Without a display, RecordingJob collects the drawing,
// which LastPrintedPages returns.
win::CommonDialogs* g_dialogs = nullptr;

// The map entry owns the job, and being in the map is what makes a device context a printer's.
struct PrinterDC {
  std::unique_ptr<win::PrintJob> job;
  bool started = false;   // StartDoc
  int pages = 0;          // StartPage calls
};

std::map<uint32_t, PrinterDC>& Printers() {
  static std::map<uint32_t, PrinterDC> m;
  return m;
}

PrinterDC* PrinterOf(HDC dc) {
  auto it = Printers().find(IdFromHandle(dc));
  return it == Printers().end() ? nullptr : &it->second;
}

std::vector<std::vector<win::DrawOp>>& LastPages() {
  static std::vector<std::vector<win::DrawOp>> pages;
  return pages;
}

// Headless printing: every page's drawing is kept, for tests to read.
class RecordingJob : public win::PrintJob {
 public:
  RecordingJob() : surface_(win::HeadlessBackend()->CreateSurface(nullptr)) { surface_->Resize(816, 1056); }
  win::Surface* surface() override { return surface_.get(); }
  bool BeginDocument(const DOCINFO&) override {
    pages_.clear();
    surface_->ops.clear();
    return true;
  }
  bool NewPage() override {
    // A page is stored when the next one begins, and the last one in EndDocument: three pages make
    // two NewPage calls and one final push. The clear after each move gives ops a known empty
    // state.
    pages_.push_back(std::move(surface_->ops));
    surface_->ops.clear();
    return true;
  }
  void EndDocument(bool aborted) override {
    // An aborted document leaves the pages of the last finished one in place.
    if (aborted) return;
    pages_.push_back(std::move(surface_->ops));
    surface_->ops.clear();
    LastPages() = std::move(pages_);
  }

 private:
  std::unique_ptr<win::Surface> surface_;
  std::vector<std::vector<win::DrawOp>> pages_;
};

bool Attended() { return g_dialogs && !win::Unattended(); }

std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[PATH_MAX];
  // If the current directory can't be read, the path stays relative.
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

BOOL ChooseFile(OPENFILENAME* ofn, bool save) {
  if (!ofn) return FALSE;
  if (Attended()) return g_dialogs->ChooseFile(ofn, save) ? TRUE : FALSE;
  std::string title = !ofn->title.empty() ? ofn->title : save ? "Save As" : "Open";
  std::fprintf(stderr, "filedialog %s %s\n", save ? "save" : "open", win::QuoteBytes(title).c_str());
  std::fflush(stderr);
  std::string line = win::TakeAnswer("filedialog");
  std::vector<std::string> w = win::SplitAnswer(line);
  if (w.size() < 2 || w[1] == "cancel" || w[1].empty()) return FALSE;
  // Accepts the caller's proposed name unchanged, without the extension or full path added below;
  // with no proposal it counts as cancelled.
  if (w[1] == "proposed") return ofn->file.empty() ? FALSE : TRUE;
  std::string path = w[1];
  // Only the part after the last slash is searched, so "/a.b/note" with "txt" becomes
  // "/a.b/note.txt". Without a slash, npos + 1 wraps to 0 and the whole name is searched.
  if (!ofn->defaultExt.empty() && path.find('.', path.rfind('/') + 1) == std::string::npos)
    path += "." + ofn->defaultExt;
  ofn->file = Absolute(path);
  return TRUE;
}

}   // namespace

BOOL GetOpenFileName(OPENFILENAME* ofn) { return ChooseFile(ofn, false); }
BOOL GetSaveFileName(OPENFILENAME* ofn) { return ChooseFile(ofn, true); }

BOOL PrintDlg(PRINTDLG* pd) {
  if (!pd) return FALSE;
  const bool setup = pd->flags & PD_PRINTSETUP;
  const bool askUser = !(pd->flags & PD_RETURNDEFAULT);
  if (setup) {
    if (Attended()) return g_dialogs->SetUpPrinter(pd->hwndOwner) ? TRUE : FALSE;
    std::fprintf(stderr, "printdialog setup\n");
    std::fflush(stderr);
    std::vector<std::string> w = win::SplitAnswer(win::TakeAnswer("printdialog"));
    // Set-up succeeds unless the script says cancel, whereas printing below needs an explicit ok.
    return w.size() > 1 && w[1] == "cancel" ? FALSE : TRUE;
  }
  std::unique_ptr<win::PrintJob> job;
  if (Attended()) {
    job = g_dialogs->StartPrinting(pd, askUser);
  } else {
    if (askUser) {
      std::fprintf(stderr, "printdialog print\n");
      std::fflush(stderr);
    }
    // Nobody chose a printer: printing goes ahead only when the script says where to.
    std::vector<std::string> w = win::SplitAnswer(win::TakeAnswer("printdialog"));
    if (w.size() < 2 || w[1] != "ok") return FALSE;
    if (w.size() > 2 && g_dialogs) {
      // A copy, so the scripted output path does not end up in the caller's structure.
      PRINTDLG into = *pd;
      into.output = Absolute(w[2]);
      job = g_dialogs->StartPrinting(&into, false);
    } else {
      job = std::make_unique<RecordingJob>();
    }
  }
  if (!job) return FALSE;
  if (pd->flags & PD_RETURNDC) pd->hDC = win::CreatePrinterDC(std::move(job));
  return TRUE;
}

int StartDoc(HDC dc, const DOCINFO* info) {
  PrinterDC* p = PrinterOf(dc);
  // A document already open on this device context refuses a second one; after EndDoc or AbortDoc
  // a new one may start.
  if (!p || p->started) return -1;
  DOCINFO none;
  if (!p->job->BeginDocument(info ? *info : none)) return -1;
  p->started = true;
  p->pages = 0;
  return 1;
}

int StartPage(HDC dc) {
  PrinterDC* p = PrinterOf(dc);
  if (!p || !p->started) return -1;
  // The first page is opened by BeginDocument, so NewPage is called only from the second StartPage
  // on.
  if (p->pages++ > 0 && !p->job->NewPage()) return -1;
  return 1;
}

int EndPage(HDC dc) {
  PrinterDC* p = PrinterOf(dc);
  // Changes nothing in the job; the page closes at the next StartPage or at EndDoc.
  return p && p->started ? 1 : -1;
}

int EndDoc(HDC dc) {
  PrinterDC* p = PrinterOf(dc);
  if (!p || !p->started) return -1;
  p->job->EndDocument(false);
  p->started = false;
  return 1;
}

int AbortDoc(HDC dc) {
  PrinterDC* p = PrinterOf(dc);
  if (!p || !p->started) return -1;
  p->job->EndDocument(true);
  p->started = false;
  return 1;
}

BOOL DeleteDC(HDC dc) {
  PrinterDC* p = PrinterOf(dc);
  if (!p) return FALSE;
  // A document still open is aborted. The device context is released before the erase, because
  // erasing frees the job whose surface it draws into.
  if (p->started) p->job->EndDocument(true);
  ReleaseSurfaceDC(dc);
  Printers().erase(IdFromHandle(dc));
  return TRUE;
}

BOOL PrintPreview(HWND owner, const char* title, PrintPages pages) {
  if (!pages) return FALSE;
  if (Attended()) return g_dialogs->Preview(owner, title ? title : "", pages) ? TRUE : FALSE;
  std::fprintf(stderr, "printdialog preview\n");
  std::fflush(stderr);
  HDC dc = win::CreatePrinterDC(std::make_unique<RecordingJob>());
  // Drawn once, into a recording; if pages leaves its document open, DeleteDC aborts it and no
  // pages are kept.
  pages(dc);
  DeleteDC(dc);
  return TRUE;
}

namespace win {

HDC CreatePrinterDC(std::unique_ptr<PrintJob> job) {
  // On failure the job is freed here, since the parameter owns it.
  if (!job || !job->surface()) return nullptr;
  HDC dc = NewSurfaceDC(job->surface());
  if (!dc) return nullptr;
  Printers()[IdFromHandle(dc)] = PrinterDC{std::move(job)};
  return dc;
}

// The pointer is only borrowed: the object must outlive its use here or be replaced with nullptr
// first.
void SetCommonDialogs(CommonDialogs* dialogs) { g_dialogs = dialogs; }

std::vector<std::vector<DrawOp>> LastPrintedPages() { return LastPages(); }

}   // namespace win
