// Qt keyboard input as the window layer's key and character messages.
#pragma once

#include <cstdint>
#include <string>

class QKeyEvent;

namespace winqt {

// The virtual-key code of a key (0 when it has none).
uint16_t VirtualKey(const QKeyEvent& e);
// The characters the key types, one WM_CHAR each: control characters for Ctrl
// with a letter, Enter, Backspace, Escape and Tab; printable text as
// Windows-1252 bytes.
std::string TypedChars(const QKeyEvent& e);
// The same characters as code points, also while Alt is held (for WM_SYSCHAR)
// and beyond Windows-1252 (for WM_UNICHAR).
std::u32string TypedCodes(const QKeyEvent& e);

}   // namespace winqt
