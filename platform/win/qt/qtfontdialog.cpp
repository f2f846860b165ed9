// The font dialog on the display: the faces the terminal can be drawn with
// (the fixed-pitch ones when asked, and "Terminal", the program's own face with
// the line-drawing set), a style, a size and underline, with a sample; modal to
// the user while the window layer's messages go on being dispatched.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>

#include "platform/win/fontdlg.h"
#include "platform/win/qt/codepage.h"
#include "platform/win/qt/qtbackend_p.h"

namespace winqt {
namespace {

// Offered in the list under this name, but UpdateSample swaps in kDefaultFace when it draws the
// sample.
constexpr const char* kTerminalFace = "Terminal";   // drawn as DejaVu Sans Mono with code page 437
constexpr const char* kDefaultFace = "DejaVu Sans Mono";
// Sizes in points. The two limits bound both the spin box and the size Choose takes from the
// caller's LOGFONT.
constexpr int kDefaultPoints = 10, kSmallest = 4, kLargest = 96;
// The values are row numbers of the style box, so their order must match the strings added to it
// in the constructor.
enum Style { kRegular, kBold, kItalic, kBoldItalic };

QStringList Faces(bool fixedOnly) {
  // Added ahead of the filters, so the list has at least this row whatever fonts are installed;
  // Select relies on that for its last fallback.
  QStringList faces{QString::fromLatin1(kTerminalFace)};
  for (const QString& f : QFontDatabase::families()) {
    if (QFontDatabase::isPrivateFamily(f)) continue;
    if (fixedOnly && !QFontDatabase::isFixedPitch(f)) continue;
    faces.push_back(f);
  }
  return faces;
}

// The dialog's widgets and the reading of them. Select must run before the dialog is shown, since
// the constructor picks no face; afterwards the getters read the choice straight from the widgets,
// with no copy kept.
class FontChooser : public QDialog {
 public:
  FontChooser(QWidget* parent, bool fixedOnly, bool effects) : QDialog(parent) {
    setObjectName(QStringLiteral("fontdialog"));
    setWindowTitle(QStringLiteral("Font"));
    auto* grid = new QGridLayout(this);
    families_ = new QListWidget(this);
    families_->addItems(Faces(fixedOnly));
    style_ = new QComboBox(this);
    style_->addItems(
        {QStringLiteral("Regular"), QStringLiteral("Bold"), QStringLiteral("Italic"), QStringLiteral("Bold Italic")});
    size_ = new QSpinBox(this);
    size_->setRange(kSmallest, kLargest);
    underline_ = new QCheckBox(QStringLiteral("&Underline"), this);
    // Hidden, the box still holds what Select put there, so an underline in the caller's font
    // comes back unchanged.
    underline_->setVisible(effects);
    sample_ = new QLabel(QStringLiteral("AaBbYyZz 0123 |{}"), this);
    sample_->setMinimumHeight(48);
    sample_->setFrameShape(QFrame::StyledPanel);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The buddy makes the label's Alt+letter move the focus to the control beside it.
    auto label = [this](const char* text, QWidget* buddy) {
      auto* l = new QLabel(QString::fromLatin1(text), this);
      l->setBuddy(buddy);
      return l;
    };
    grid->addWidget(label("&Face:", families_), 0, 0);
    grid->addWidget(families_, 1, 0, 4, 1);
    grid->addWidget(label("S&tyle:", style_), 0, 1);
    grid->addWidget(style_, 1, 1);
    grid->addWidget(label("&Size (points):", size_), 2, 1);
    grid->addWidget(size_, 3, 1);
    grid->addWidget(underline_, 4, 1, Qt::AlignTop);
    grid->addWidget(sample_, 5, 0, 1, 2);
    grid->addWidget(buttons, 6, 0, 1, 2);
    setTabOrder(families_, style_);
    setTabOrder(style_, size_);
    setTabOrder(size_, underline_);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected only once all the widgets exist, since each of these signals leads to
    // UpdateSample, which reads every control and writes to sample_.
    QObject::connect(families_, &QListWidget::currentRowChanged, this, [this] { UpdateSample(); });
    QObject::connect(style_, &QComboBox::currentIndexChanged, this, [this] { UpdateSample(); });
    QObject::connect(size_, &QSpinBox::valueChanged, this, [this] { UpdateSample(); });
    QObject::connect(underline_, &QCheckBox::toggled, this, [this] { UpdateSample(); });
    // Activating a face, by Enter or a double click for instance, counts as OK.
    QObject::connect(families_, &QListWidget::itemActivated, this, &QDialog::accept);
  }

  void Select(const QString& face, int points, bool bold, bool italic, bool underline) {
    // MatchFixedString compares the whole name without regard to case. An unknown face falls back
    // to kDefaultFace, and if that is not listed either, to the first row.
    QList<QListWidgetItem*> found = families_->findItems(face, Qt::MatchFixedString);
    if (found.isEmpty()) found = families_->findItems(QString::fromLatin1(kDefaultFace), Qt::MatchFixedString);
    families_->setCurrentItem(found.isEmpty() ? families_->item(0) : found.front());
    style_->setCurrentIndex(bold && italic ? kBoldItalic : bold ? kBold : italic ? kItalic : kRegular);
    size_->setValue(points);
    underline_->setChecked(underline);
    families_->setFocus();
    // The signals fire only for values that change, so the sample is brought up to date here even
    // when nothing did.
    UpdateSample();
  }

  // Empty when no row is current; Choose treats that as no choice.
  QString Face() const { return families_->currentItem() ? families_->currentItem()->text() : QString(); }
  int Points() const { return size_->value(); }
  bool Bold() const { return style_->currentIndex() == kBold || style_->currentIndex() == kBoldItalic; }
  bool Italic() const { return style_->currentIndex() == kItalic || style_->currentIndex() == kBoldItalic; }
  bool Underline() const { return underline_->isChecked(); }

 private:
  void UpdateSample() {
    QString face = Face();
    // "Terminal" is this program's own name, so Qt is asked for the face that stands behind it.
    QFont f(face.compare(QLatin1String(kTerminalFace), Qt::CaseInsensitive) == 0 ? QString::fromLatin1(kDefaultFace)
                                                                                 : face);
    f.setPointSize(Points());
    f.setBold(Bold());
    f.setItalic(Italic());
    f.setUnderline(Underline());
    sample_->setFont(f);
  }

  // These widgets are children of the dialog, which deletes them.
  QListWidget* families_;
  QComboBox* style_;
  QSpinBox* size_;
  QCheckBox* underline_;
  QLabel* sample_;
};

// Keeps no state of its own: each call to Choose builds a new chooser, so one instance serves the
// whole process.
class QtFontDialog : public win::FontDialog {
 public:
  // Reads the starting font from cf and writes the chosen one back. On cancel or quit it returns
  // false with cf and its LOGFONT untouched.
  bool Choose(CHOOSEFONT* cf) override {
    QtBackend* b = Instance();
    WindowWidget* owner = b ? b->WidgetFor(cf->hwndOwner) : nullptr;
    FontChooser dlg(owner ? owner->window() : nullptr, cf->Flags & CF_FIXEDPITCHONLY, cf->Flags & CF_EFFECTS);
    LOGFONT& lf = *cf->lpLogFont;
    if ((cf->Flags & CF_INITTOLOGFONTSTRUCT) && lf.lfFaceName[0]) {
      // A negative height is a character height in pixels, taken at 96 to the inch against 72
      // points: -13 gives 9.75, rounded to 10. Zero or a positive height gives the default size.
      int points = lf.lfHeight < 0 ? int(std::lround(-lf.lfHeight * 72.0 / 96.0)) : kDefaultPoints;
      // strnlen stops at the end of the array, so a name that fills it without a terminator is not
      // read past.
      dlg.Select(DecodeBytes(CodePage::Ansi1252, lf.lfFaceName, int(strnlen(lf.lfFaceName, sizeof lf.lfFaceName))),
                 std::clamp(points, kSmallest, kLargest), lf.lfWeight >= FW_BOLD, lf.lfItalic, lf.lfUnderline);
    } else {
      dlg.Select(QString::fromLatin1(kDefaultFace), kDefaultPoints, false, false, false);
    }
    dlg.setWindowModality(Qt::ApplicationModal);
    bool done = false;
    // GetMessage may be waiting with an empty queue when the dialog closes; the empty message
    // wakes it so that the loop sees done.
    QObject::connect(&dlg, &QDialog::finished, &dlg, [&done] {
      done = true;
      ::PostMessage(nullptr, WM_NULL, 0, 0);
    });
    // open() returns at once, unlike exec(), which leaves the waiting to the loop below.
    dlg.open();
    MSG m{};
    while (!done) {
      // Zero means WM_QUIT, which this loop has now taken from the queue. It is posted again with
      // the same exit code so that the caller's own loop ends too, and the choice is dropped.
      if (!::GetMessage(&m, nullptr, 0, 0)) {
        ::PostQuitMessage(int(m.wParam));
        dlg.reject();
        return false;
      }
      ::TranslateMessage(&m);
      ::DispatchMessage(&m);
    }
    if (dlg.result() != QDialog::Accepted || dlg.Face().isEmpty()) return false;
    // Clearing first leaves the fields not set below at zero, and keeps the name terminated, since
    // strncpy writes at most one byte less than the array.
    lf = LOGFONT{};
    std::string face = EncodeAnsi(dlg.Face());
    std::strncpy(lf.lfFaceName, face.c_str(), sizeof lf.lfFaceName - 1);
    // iPointSize counts tenths of a point: 10 points is stored as 100.
    cf->iPointSize = dlg.Points() * 10;
    // The reverse of the conversion above: 10 points is 13.33 pixels, stored as -13, which reads
    // back as 10.
    lf.lfHeight = -int32_t(std::lround(dlg.Points() * 96.0 / 72.0));
    lf.lfWeight = dlg.Bold() ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = dlg.Italic() ? 1 : 0;
    lf.lfUnderline = dlg.Underline() ? 1 : 0;
    lf.lfPitchAndFamily = 0x01;   // fixed
    return true;
  }
};

}   // namespace

// The static object lives until the process exits, so the pointer handed over stays valid; passing
// false takes it out again.
void InstallFontDialog(bool on) {
  static QtFontDialog dialog;
  win::SetFontDialog(on ? &dialog : nullptr);
}

}   // namespace winqt
