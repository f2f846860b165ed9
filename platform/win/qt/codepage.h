// The two character sets a window draws bytes in: code page 437 for the OEM
// fixed font (box drawing, blocks, lines) and Windows-1252 for every other font.
#pragma once

#include <QString>

namespace winqt {

enum class CodePage { Oem437, Ansi1252 };

// The Unicode character a byte stands for.
char16_t ByteToUnicode(CodePage cp, unsigned char b);
QString DecodeBytes(CodePage cp, const char* bytes, int count);
// Windows-1252 bytes for typed or pasted text; characters it lacks are dropped.
std::string EncodeAnsi(const QString& text);

}   // namespace winqt
