// The font dialog on the display: Qt's own, fixed-pitch faces only when asked,
// modal to the user while the window layer's messages go on being dispatched.
#include <cstring>

#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>

#include "platform/win/qt/codepage.h"
#include "platform/win/fontdlg.h"
#include "platform/win/qt/qtbackend_p.h"

namespace winqt {
namespace {

// The face's upright, normal-weight style: a bare QFont would open the dialog
// on whichever style the face lists first ("Oblique" before "Book"). An oblique
// style is not italic to QFontDatabase::italic, so the style itself is asked.
QFont UprightFont(const QString& family, int points) {
  QFont f(family, points);
  for (const QString& style : QFontDatabase::styles(family)) {
    QFont candidate = QFontDatabase::font(family, style, points);
    if (candidate.style() == QFont::StyleNormal && candidate.weight() == QFont::Normal) {
      f.setStyleName(style);
      break;
    }
  }
  return f;
}

class QtFontDialog : public win::FontDialog {
 public:
  bool Choose(CHOOSEFONT* cf) override {
    QtBackend* b = Instance();
    WindowWidget* owner = b ? b->WidgetFor(cf->hwndOwner) : nullptr;
    QFontDialog dlg(owner ? owner->window() : nullptr);
    QFontDialog::FontDialogOptions options = QFontDialog::DontUseNativeDialog;
    if (cf->Flags & CF_FIXEDPITCHONLY) options |= QFontDialog::MonospacedFonts;
    if (cf->Flags & CF_SCREENFONTS) options |= QFontDialog::ScalableFonts;
    dlg.setOptions(options);
    // The family list was filled when the dialog was made; refill it under the
    // options (the writing-system choice is what refills it).
    for (QComboBox* box : dlg.findChildren<QComboBox*>()) emit box->activated(box->currentIndex());
    dlg.setCurrentFont(UprightFont(QStringLiteral("DejaVu Sans Mono"), 10));
    dlg.setWindowModality(Qt::ApplicationModal);
    bool done = false;
    QObject::connect(&dlg, &QDialog::finished, &dlg, [&done] {
      done = true;
      ::PostMessage(nullptr, WM_NULL, 0, 0);
    });
    dlg.open();
    MSG m{};
    while (!done) {
      if (!::GetMessage(&m, nullptr, 0, 0)) {
        ::PostQuitMessage(int(m.wParam));
        dlg.reject();
        return false;
      }
      ::TranslateMessage(&m);
      ::DispatchMessage(&m);
    }
    if (dlg.result() != QDialog::Accepted) return false;
    QFont f = dlg.selectedFont();
    LOGFONT& lf = *cf->lpLogFont;
    lf = LOGFONT{};
    std::string face = EncodeAnsi(QFontInfo(f).family());
    std::strncpy(lf.lfFaceName, face.c_str(), sizeof lf.lfFaceName - 1);
    double points = f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize() * 72.0 / 96.0;
    cf->iPointSize = int32_t(points * 10 + 0.5);
    lf.lfHeight = -int32_t(points * 96 / 72 + 0.5);
    lf.lfWeight = f.weight() >= QFont::Bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = f.italic() ? 1 : 0;
    lf.lfUnderline = f.underline() ? 1 : 0;
    lf.lfStrikeOut = f.strikeOut() ? 1 : 0;
    lf.lfPitchAndFamily = 0x01;   // fixed
    return true;
  }
};

}  // namespace

void InstallFontDialog(bool on) {
  static QtFontDialog dialog;
  win::SetFontDialog(on ? &dialog : nullptr);
}

}  // namespace winqt
