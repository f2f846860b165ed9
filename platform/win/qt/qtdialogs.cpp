/*
 * Shows the file, page set-up, print and preview dialogs through Qt, and draws printer pages.
 * InstallCommonDialogs gives the window layer one QtCommonDialogs object, whose methods run a Qt
 * dialog through RunModal and copy the answer into the caller's structure. A print job holds the
 * painter, and its surface draws with that painter in screen pixels. BeginDocument has to succeed
 * before anything is drawn, because it is what opens the painter on the printer and sets the
 * scale.
 */
#include "platform/win/qt/qtdialogs.h"

#include <QFileDialog>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "platform/win/backend.h"
#include "platform/win/qt/codepage.h"
#include "platform/win/qt/qtbackend_p.h"
#include "platform/win/qt/qtfont.h"
#include "platform/win/resource.h"

namespace winqt {

namespace {

QString Text(const std::string& s) { return DecodeBytes(CodePage::Ansi1252, s.data(), int(s.size())); }

// Null without a backend; the dialog then opens with no parent.
QWidget* OwnerWidget(HWND owner) {
  QtBackend* b = Instance();
  return b ? b->TransientParent(owner) : nullptr;
}

// Runs a Qt dialog modally while the window layer's messages keep flowing.
int RunModal(QDialog& dlg) {
  bool done = false;
  // The dialog can finish while GetMessage below is waiting, so an empty message is posted to wake
  // the loop and let it test done again.
  QObject::connect(&dlg, &QDialog::finished, &dlg, [&done] {
    done = true;
    ::PostMessage(nullptr, WM_NULL, 0, 0);
  });
  dlg.setWindowModality(Qt::ApplicationModal);
  // Unlike exec, open returns at once, which leaves the waiting to the loop below.
  dlg.open();
  MSG m{};
  while (!done) {
    // A quit message ends the dialog as if it had been cancelled, so callers change nothing on the
    // way out.
    if (!::GetMessage(&m, nullptr, 0, 0)) {
      ::PostQuitMessage(int(m.wParam));   // the outer loop must see it too
      dlg.reject();
      return QDialog::Rejected;
    }
    ::TranslateMessage(&m);
    ::DispatchMessage(&m);
  }
  return dlg.result();
}

// "Name|*.a;*.b|Other|*.c|" as Qt's "Name (*.a *.b);;Other (*.c)".
QString Filters(const std::string& filter) {
  // Dropping empty parts removes the tail after a closing bar: "Text|*.txt;*.log|All|*.*|" splits
  // into four parts and gives "Text (*.txt *.log);;All (*.*)". A last name without a pattern is
  // left out.
  QStringList parts = Text(filter).split('|', Qt::SkipEmptyParts);
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) out << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  return out.join(";;");
}

QColor Colour(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Drawing on a printer page; the window layer's pixels are screen pixels
// (96 per inch), scaled to the printer's resolution.
class PrinterSurface : public win::Surface {
 public:
  explicit PrinterSurface(QPainter* painter) : p_(painter) {}
  void Resize(int, int) override {}
  void DrawText(int x, int y, const RECT* clip, bool opaque, const char* text, int count, HFONT font, COLORREF fg,
                COLORREF bg) override {
    Clipped(clip, opaque, bg, [&] { FontFor(font)->Draw(*p_, x, y, text, count, Colour(fg)); });
  }
  void DrawCellText(int x, int y, const RECT* clip, bool opaque, const char* utf8, int bytes, HFONT font, COLORREF fg,
                    COLORREF bg) override {
    Clipped(clip, opaque, bg, [&] { FontFor(font)->DrawCells(*p_, x, y, utf8, bytes, Colour(fg)); });
  }
  // The right and bottom edges are exclusive: left 10 and right 30 fill 20 pixels.
  void Fill(const RECT& r, COLORREF c) override {
    p_->fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), Colour(c));
  }
  void Scroll(int, int, const RECT&) override {}
  void DrawIcon(int x, int y, HICON icon) override { DrawImage(x, y, IdFromHandle(icon)); }
  void DrawBitmap(int x, int y, HBITMAP bmp) override { DrawImage(x, y, IdFromHandle(bmp)); }
  void DrawPixels(const RECT& dest, int width, int height, const uint32_t* pixels) override {
    // The image only wraps the caller's pixels, which is enough since it is drawn before this
    // returns; drawImage stretches it to dest.
    const QImage i(reinterpret_cast<const uchar*>(pixels), width, height, width * 4, QImage::Format_ARGB32);
    p_->drawImage(QRect(dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top), i);
  }

 private:
  // Text drawn inside its clip, on the clip filled with the background when opaque.
  template <typename Draw>
  void Clipped(const RECT* clip, bool opaque, COLORREF bg, Draw draw) {
    // Without a clip there is no box to fill, so opaque has an effect only together with one. Save
    // and restore keep the clip and the pen set by draw from reaching the next call.
    const QRect box = clip ? QRect(clip->left, clip->top, clip->right - clip->left, clip->bottom - clip->top) : QRect();
    if (opaque && clip) p_->fillRect(box, Colour(bg));
    p_->save();
    if (clip) p_->setClipRect(box);
    draw();
    p_->restore();
  }
  void DrawImage(int x, int y, uint32_t handle) {
    const ImageResource* img = win::ImageOfHandle(handle);
    if (!img) return;
    QImage i(reinterpret_cast<const uchar*>(img->pixels), img->width, img->height, img->width * 4,
             QImage::Format_ARGB32);
    p_->drawImage(x, y, i);
  }
  // Borrowed from the print job, which declares its painter before its surface so that the painter
  // outlives it.
  QPainter* p_;
};

class QtPrintJob : public win::PrintJob {
 public:
  QtPrintJob(QPrinter* printer, bool owned) : printer_(printer), owned_(owned), surface_(&painter_) {}
  ~QtPrintJob() override {
    // The painter has to let go of the printer before the printer is deleted; the member's own
    // destructor would run too late for that.
    if (painter_.isActive()) painter_.end();
    if (owned_) delete printer_;
  }
  win::Surface* surface() override { return &surface_; }
  bool BeginDocument(const DOCINFO& info) override {
    if (!info.docName.empty()) printer_->setDocName(Text(info.docName));
    if (!info.output.empty()) printer_->setOutputFileName(Text(info.output));
    // The name and output file are set first because the job starts here. Beginning also opens the
    // first page, so NewPage is needed from the second one on.
    if (!painter_.begin(printer_)) return false;
    // At 600 dots per inch the factor is 6.25, so 96 pixels cover 600 dots, which is one inch.
    const double scale = printer_->resolution() / 96.0;
    painter_.scale(scale, scale);
    return true;
  }
  bool NewPage() override { return printer_->newPage(); }
  void EndDocument(bool aborted) override {
    if (!painter_.isActive()) return;
    // Aborting comes before end, which would otherwise complete the job.
    if (aborted) printer_->abort();
    painter_.end();
  }

 private:
  QPrinter* printer_;
  bool owned_;
  QPainter painter_;
  PrinterSurface surface_;
};

class QtCommonDialogs : public win::CommonDialogs {
 public:
  bool ChooseFile(OPENFILENAME* ofn, bool save) override {
    QString title = !ofn->title.empty() ? Text(ofn->title) : save ? QStringLiteral("Save As") : QStringLiteral("Open");
    QFileDialog dlg(OwnerWidget(ofn->hwndOwner), title, Text(ofn->initialDir), Filters(ofn->filter));
    // Qt's own dialog: the same on every desktop, and driven by keys alike.
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A file to be saved need not exist yet, and neither need one to be opened unless the caller
    // demands it.
    dlg.setFileMode(save || !(ofn->flags & OFN_FILEMUSTEXIST) ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Qt asks before overwriting by default, so the flag's absence is what has to be passed on.
    if (!(ofn->flags & OFN_OVERWRITEPROMPT)) dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!ofn->defaultExt.empty()) dlg.setDefaultSuffix(Text(ofn->defaultExt));
    if (!ofn->file.empty()) dlg.selectFile(Text(ofn->file));
    if (RunModal(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    ofn->file = EncodeAnsi(dlg.selectedFiles().front());
    return true;
  }

  bool SetUpPrinter(HWND owner) override {
    // The dialog edits printer_ itself; StartPrinting and Preview later copy the page layout from
    // there.
    QPageSetupDialog dlg(&printer_, OwnerWidget(owner));
    return RunModal(dlg) == QDialog::Accepted;
  }

  std::unique_ptr<win::PrintJob> StartPrinting(PRINTDLG* pd, bool askUser) override {
    // Each job gets its own printer, so choices made in the print dialog leave printer_ as it was.
    auto* printer = new QPrinter(QPrinter::HighResolution);
    printer->setPageLayout(printer_.pageLayout());
    // An output path means a PDF file and no dialog, even when askUser is set.
    if (!pd->output.empty()) {
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setOutputFileName(Text(pd->output));
    } else {
      printer->setPrinterName(printer_.printerName());
      if (askUser) {
        QPrintDialog dlg(printer, OwnerWidget(pd->hwndOwner));
        dlg.setMinMax(pd->minPage, pd->maxPage);
        if (RunModal(dlg) != QDialog::Accepted) {
          delete printer;
          return nullptr;
        }
        // The caller's page range is overwritten only if the user picked one.
        if (printer->printRange() == QPrinter::PageRange) {
          pd->fromPage = printer->fromPage();
          pd->toPage = printer->toPage();
        }
        pd->copies = printer->copyCount();
      }
    }
    return std::make_unique<QtPrintJob>(printer, true);
  }

  bool Preview(HWND owner, const char* title, const PrintPages& pages) override {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(printer_.pageLayout());
    QPrintPreviewDialog dlg(&printer, OwnerWidget(owner));
    if (title && *title) dlg.setWindowTitle(Text(title));
    // The preview asks for its pages while RunModal runs, so the reference to pages is still
    // valid. The job must not delete the printer, which lives on this function's stack.
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&pages](QPrinter* p) {
      HDC dc = win::CreatePrinterDC(std::make_unique<QtPrintJob>(p, false));
      pages(dc);
      ::DeleteDC(dc);
    });
    RunModal(dlg);
    return true;
  }

 private:
  QPrinter printer_{QPrinter::HighResolution};   // the set-up the user chose
};

std::unique_ptr<QtCommonDialogs> g_dialogs;

}   // namespace

void InstallCommonDialogs(bool install) {
  if (install) {
    if (!g_dialogs) g_dialogs = std::make_unique<QtCommonDialogs>();
    win::SetCommonDialogs(g_dialogs.get());
  } else {
    // The window layer holds a plain pointer, so it is cleared before the object goes.
    win::SetCommonDialogs(nullptr);
    g_dialogs.reset();
  }
}

}   // namespace winqt
