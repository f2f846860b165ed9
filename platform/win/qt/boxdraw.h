// Line, block and shade characters of code page 437 drawn as pixels of their
// cell, so that neighbouring cells join up whatever the face's glyphs look like.
#pragma once

#include <QColor>
#include <QPainter>

namespace winqt {

// True when the byte is one of them (0xB0-0xDF).
bool IsCellGraphic(unsigned char b);
// Draws it into the w x h cell at x, y in fg; the background is left alone.
void DrawCellGraphic(QPainter& p, unsigned char b, int x, int y, int w, int h, const QColor& fg);

// The same for Unicode: box drawing (U+2500-U+257F, light, heavy and double),
// block elements and shades (U+2580-U+259F) and the scan lines (U+23BA-U+23BD).
bool IsUnicodeCellGraphic(char32_t u);
void DrawUnicodeCellGraphic(QPainter& p, char32_t u, int x, int y, int w, int h, const QColor& fg);

}   // namespace winqt
