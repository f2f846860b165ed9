/*
 * Turns a LOGFONT into a Qt font and draws byte or UTF-8 text with it. FontFor makes one QtFont
 * for a handle and caches it; the constructor picks the face, fits its size and, for a fixed-pitch
 * face, looks up the glyphs of the byte values in advance. Draw and DrawCells place characters on
 * a grid of cellWidth_, except that Draw leaves proportional faces to Qt's own text layout.
 * CellsWidth decodes just as DrawCells does, so measured and drawn widths agree.
 */
#include "platform/win/qt/qtfont.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include <QFontInfo>
#include <QGlyphRun>
#include <QStringList>

#include "platform/win/qt/boxdraw.h"

namespace winqt {
namespace {

constexpr const char* kMono = "DejaVu Sans Mono";
constexpr const char* kSans = "DejaVu Sans";
constexpr const char* kSerif = "DejaVu Serif";
constexpr uint8_t kFixedPitch = 0x01;
constexpr uint8_t kFamilyRoman = 0x10, kFamilyModern = 0x30;
constexpr int kDefaultCellHeight = 16;

// Face names of the original platform and the faces that stand in for them.
struct FaceAlias {
  const char* name;
  const char* face;
};
constexpr FaceAlias kFaceAliases[] = {
    {"courier", kMono},       {"courier new", kMono},    {"terminal", kMono}, {"fixedsys", kMono},
    {"system fixed", kMono},  {"lucida console", kMono}, {"helv", kSans},     {"helvetica", kSans},
    {"ms sans serif", kSans}, {"ms shell dlg", kSans},   {"arial", kSans},    {"system", kSans},
    {"small fonts", kSans},   {"tms rmn", kSerif},       {"times", kSerif},   {"times new roman", kSerif},
    {"ms serif", kSerif},
};

// Tries the OEM choice first, then the alias table, then the name as given, and only for an empty
// name the pitch and family bits. Case is ignored in the table: "Arial" is found as "arial" and
// becomes the sans face.
QString FaceFor(const LOGFONT& lf, bool oem) {
  if (oem) return kMono;
  // A name that fills the whole field has no closing NUL, so its length is bounded by the field.
  std::string name(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName));
  for (char& c : name) c = char(tolower(static_cast<unsigned char>(c)));
  for (const FaceAlias& a : kFaceAliases)
    if (name == a.name) return a.face;
  if (!name.empty()) return QString::fromLatin1(lf.lfFaceName, int(name.size()));
  if ((lf.lfPitchAndFamily & kFixedPitch) || (lf.lfPitchAndFamily & 0xF0) == kFamilyModern) return kMono;
  if ((lf.lfPitchAndFamily & 0xF0) == kFamilyRoman) return kSerif;
  return kSans;
}

// A positive height is the cell height: take the largest pixel size whose line
// fits it. A negative one is the character height, i.e. the pixel size.
void ApplyHeight(QFont& f, int lfHeight) {
  if (lfHeight < 0) {
    f.setPixelSize(-lfHeight);
    return;
  }
  int cell = lfHeight > 0 ? lfHeight : kDefaultCellHeight;
  int size = cell;
  // Starts at the cell height and goes down: for a cell of 16, if size 14 gives a line of 17 and
  // size 13 one of 16, 13 is taken. Size 4 is the floor and is used even if its line is too high.
  for (; size > 4; --size) {
    f.setPixelSize(size);
    if (QFontMetrics(f).height() <= cell) return;
  }
  f.setPixelSize(size);
}

}   // namespace

QtFont::QtFont(const LOGFONT& lf, bool oem) : metrics_(QFont()), cp_(oem ? CodePage::Oem437 : CodePage::Ansi1252) {
  QString face = FaceFor(lf, oem);
  bool wantFixed = oem || face == kMono || (lf.lfPitchAndFamily & kFixedPitch);
  // The second family steps in when the first is not installed, so fixed text stays in columns.
  font_.setFamilies(QStringList{face, wantFixed ? kMono : kSans});
  if (wantFixed) {
    font_.setStyleHint(QFont::Monospace);
    font_.setFixedPitch(true);
    font_.setHintingPreference(QFont::PreferFullHinting);
  }
  // A weight of 0 means no preference and becomes 400, normal.
  font_.setWeight(QFont::Weight(std::clamp(lf.lfWeight > 0 ? int(lf.lfWeight) : 400, 100, 900)));
  font_.setItalic(lf.lfItalic != 0);
  font_.setUnderline(lf.lfUnderline != 0);
  font_.setStrikeOut(lf.lfStrikeOut != 0);
  font_.setKerning(false);
  ApplyHeight(font_, lf.lfHeight);
  // Measured only now, since every setting above can change the metrics.
  metrics_ = QFontMetrics(font_);
  height_ = metrics_.height();
  ascent_ = metrics_.ascent();
  // Asks about the face that Qt actually matched, which may differ from the one requested.
  fixed_ = QFontInfo(font_).fixedPitch();
  cellWidth_ = std::max(1, metrics_.horizontalAdvance(QChar('x')));
  if (fixed_) {
    raw_ = QRawFont::fromFont(font_);
    // Index 0 stands for a missing glyph, and Draw then falls back to Qt's text drawing for that
    // character.
    for (int b = 0; b < 256; ++b) {
      QChar c(ByteToUnicode(cp_, static_cast<unsigned char>(b)));
      quint32 g = 0;
      int n = 1;
      if (raw_.isValid() && raw_.supportsCharacter(c)) raw_.glyphIndexesForChars(&c, 1, &g, &n);
      glyphs_[b] = g;
    }
    // DrawCells needs its own table because it looks glyphs up by Unicode value, without going
    // through cp_.
    for (int b = 0; b < 128; ++b) {
      QChar c{char16_t(b)};
      quint32 g = 0;
      int n = 1;
      if (raw_.isValid() && raw_.supportsCharacter(c)) raw_.glyphIndexesForChars(&c, 1, &g, &n);
      asciiGlyphs_[size_t(b)] = g;
    }
  }
}

int QtFont::ProportionalWidth(const char* text, int count) const {
  if (count <= 0) return 0;
  return metrics_.horizontalAdvance(DecodeBytes(cp_, text, count));
}

void QtFont::Draw(QPainter& p, int x, int y, const char* text, int count, const QColor& fg) const {
  if (count <= 0) return;
  p.setPen(fg);
  if (!fixed_ || !raw_.isValid()) {
    p.setFont(font_);
    // The caller's y is the top of the line while Qt draws from the baseline, hence the added
    // ascent.
    p.drawText(QPointF(x, y + ascent_), DecodeBytes(cp_, text, count));
    return;
  }
  // Cells of constant width: every glyph at its own cell, so that rounding of
  // the face's advance never drifts the columns.
  QVector<quint32> indexes;
  QVector<QPointF> positions;
  indexes.reserve(count);
  positions.reserve(count);
  for (int i = 0; i < count; ++i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    char16_t u = ByteToUnicode(cp_, b);
    // Blanks need no glyph, but they still take up their cell because positions come from i.
    if (u == 0x20 || u == 0xA0) continue;
    // With x at 10 and cells 8 wide, the character at index 3 starts at 34, however wide the
    // others are.
    int cx = x + i * cellWidth_;
    if (cp_ == CodePage::Oem437 && IsCellGraphic(b)) {
      DrawCellGraphic(p, b, cx, y, cellWidth_, height_, fg);
      continue;
    }
    if (quint32 g = glyphs_[b]) {
      indexes.push_back(g);
      positions.push_back(QPointF(cx, y + ascent_));
    } else {
      p.setFont(font_);
      p.drawText(QPointF(cx, y + ascent_), QString(QChar(u)));
    }
  }
  // Text of blanks alone still goes on if it has a line under or through it.
  if (indexes.isEmpty() && !font_.underline() && !font_.strikeOut()) return;
  QGlyphRun run;
  run.setRawFont(raw_);
  run.setGlyphIndexes(indexes);
  run.setPositions(positions);
  p.drawGlyphRun(QPointF(0, 0), run);
  // The glyph run is built without decorations, so the lines are drawn here across all cells.
  if (font_.underline() || font_.strikeOut()) {
    int w = count * cellWidth_;
    if (font_.underline())
      p.fillRect(x, y + ascent_ + metrics_.underlinePos(), w, std::max(1, metrics_.lineWidth()), fg);
    if (font_.strikeOut())
      p.fillRect(x, y + ascent_ - metrics_.strikeOutPos(), w, std::max(1, metrics_.lineWidth()), fg);
  }
}

namespace {

// The next character of UTF-8 text; a byte that starts no character stands for itself.
char32_t NextUtf8(const unsigned char*& p, const unsigned char* end) {
  // The lead byte gives the number of bytes that follow and the mask for its own bits: E2 94 80
  // has two more, keeps 2 from the lead, and yields 0x2500. A sequence cut short by the end is
  // returned byte by byte. The caller must make sure that p is before end.
  const unsigned char b = *p++;
  int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  if (more == 0 || end - p < more) return b;
  char32_t code = b & (0x3F >> more);
  for (int i = 0; i < more; ++i) code = code << 6 | (p[i] & 0x3F);
  p += more;
  return code;
}

}   // namespace

int QtFont::CellsWidth(const char* utf8, int bytes) const {
  int n = 0;
  // A negative length counts as empty.
  for (const unsigned char *p = reinterpret_cast<const unsigned char*>(utf8), *end = p + std::max(bytes, 0); p < end;) {
    NextUtf8(p, end);
    ++n;
  }
  return n * cellWidth_;
}

void QtFont::DrawCells(QPainter& p, int x, int y, const char* utf8, int bytes, const QColor& fg) const {
  if (bytes <= 0) return;
  p.setPen(fg);
  QVector<quint32> indexes;
  QVector<QPointF> positions;
  int cells = 0;
  const unsigned char* at = reinterpret_cast<const unsigned char*>(utf8);
  const unsigned char* end = at + bytes;
  for (; at < end; ++cells) {
    const char32_t u = NextUtf8(at, end);
    const int cx = x + cells * cellWidth_;
    // Control characters and blanks draw nothing, yet the loop still counts a cell for each.
    if (u <= 0x20 || u == 0xA0 || (u >= 0x7F && u < 0xA0)) continue;
    if (IsUnicodeCellGraphic(u)) {
      DrawUnicodeCellGraphic(p, u, cx, y, cellWidth_, height_, fg);
      continue;
    }
    quint32 g = 0;
    if (raw_.isValid()) {
      if (u < 0x80) {
        g = asciiGlyphs_[u];
      } else {
        // Characters beyond the byte table are looked up as met; rare in a row.
        const QString one = QString::fromUcs4(&u, 1);
        int n = 2;
        // A character above 0xFFFF is two UTF-16 units, so there is room for two indexes; only a
        // single resulting glyph is used.
        quint32 found[2] = {0, 0};
        if (raw_.supportsCharacter(u) && raw_.glyphIndexesForChars(one.constData(), int(one.size()), found, &n) &&
            n == 1)
          g = found[0];
      }
    }
    if (g) {
      indexes.push_back(g);
      positions.push_back(QPointF(cx, y + ascent_));
    } else {
      // The face lacks it: QPainter's text goes through the font's fallback faces.
      p.setFont(font_);
      p.drawText(QPointF(cx, y + ascent_), QString::fromUcs4(&u, 1));
    }
  }
  if (!indexes.isEmpty()) {
    QGlyphRun run;
    run.setRawFont(raw_);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    p.drawGlyphRun(QPointF(0, 0), run);
  }
  const int w = cells * cellWidth_;
  if (font_.underline()) p.fillRect(x, y + ascent_ + metrics_.underlinePos(), w, std::max(1, metrics_.lineWidth()), fg);
  if (font_.strikeOut()) p.fillRect(x, y + ascent_ - metrics_.strikeOutPos(), w, std::max(1, metrics_.lineWidth()), fg);
}

std::shared_ptr<const QtFont> FontFor(HFONT font) {
  // Entries are never removed, so a handle's description is read just once, when the font is first
  // asked for.
  static std::unordered_map<uint32_t, std::shared_ptr<const QtFont>> cache;
  if (!font) font = GetStockObject(SYSTEM_FONT);
  uint32_t id = IdFromHandle(font);
  auto it = cache.find(id);
  if (it != cache.end()) return it->second;
  LOGFONT lf{};
  // A handle without a description still yields a usable font: 16 high, of normal weight and, as
  // no name is set, with a face chosen by FaceFor's defaults.
  if (!GetObjectFont(font, &lf)) {
    lf.lfHeight = kDefaultCellHeight;
    lf.lfWeight = 400;
  }
  bool oem = lf.lfCharSet == OEM_CHARSET || font == GetStockObject(OEM_FIXED_FONT);
  auto f = std::make_shared<const QtFont>(lf, oem);
  cache.emplace(id, f);
  return f;
}

}   // namespace winqt
