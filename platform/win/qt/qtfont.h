// The window layer's fonts as Qt fonts: a LOGFONT mapped through fontconfig,
// the OEM fixed font as a monospace face drawing code page 437.
#pragma once

#include <array>
#include <memory>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRawFont>

#include "platform/win/qt/codepage.h"
#include "platform/win/win.h"

namespace winqt {

class QtFont {
 public:
  explicit QtFont(const LOGFONT& lf, bool oem);

  // Width of count bytes; a fixed-pitch font is count cells.
  int Width(const char* text, int count) const {
    return fixed_ ? (count > 0 ? count * cellWidth_ : 0) : ProportionalWidth(text, count);
  }
  int height() const { return height_; }
  int ascent() const { return ascent_; }
  int cellWidth() const { return cellWidth_; }
  bool fixed() const { return fixed_; }
  CodePage codePage() const { return cp_; }
  const QFont& font() const { return font_; }

  // Draws the bytes with their top-left cell corner at x, y.
  void Draw(QPainter& p, int x, int y, const char* text, int count, const QColor& fg) const;
  // Draws UTF-8 text one character a cell from x, y (ETO_CELLS), and the width it takes.
  void DrawCells(QPainter& p, int x, int y, const char* utf8, int bytes, const QColor& fg) const;
  int CellsWidth(const char* utf8, int bytes) const;

 private:
  int ProportionalWidth(const char* text, int count) const;

  QFont font_;
  QFontMetrics metrics_;
  QRawFont raw_;
  CodePage cp_;
  bool fixed_ = false;
  int cellWidth_ = 0, height_ = 0, ascent_ = 0;
  std::array<quint32, 256> glyphs_{};        // fixed-pitch fonts: glyph of each byte, 0 when missing
  std::array<quint32, 128> asciiGlyphs_{};   // glyphs of ASCII, for cell text; 0 when missing
};

// The Qt font of a window-layer font handle (null: the system font). Fonts are
// kept for the life of the process; handles are never reused.
std::shared_ptr<const QtFont> FontFor(HFONT font);

}   // namespace winqt
